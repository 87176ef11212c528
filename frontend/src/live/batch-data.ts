// The live batch's records as the panel keeps them: what LiveRun admitted,
// the answers carried from one tab to the others ("live:propagated"), and
// what the user may do with a tab in each phase.

export interface Refusal {
  jobId: string;
  message: string;
}

export interface Admission {
  started: string[];
  queued: string[];
  refused: Refusal[];
}

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string" && x !== "") : []);
const text = (v: unknown): string => (typeof v === "string" ? v : "");
const record = (v: unknown): Record<string, unknown> => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const records = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.map(record) : []);

// LiveRun's answer; lists the program leaves out (or sends as null) are empty.
export function admissionOf(raw: unknown): Admission {
  const o = record(raw);
  return {
    started: strings(o.started),
    queued: strings(o.queued),
    refused: records(o.refused)
      .map((r) => ({ jobId: text(r.jobId), message: text(r.message) }))
      .filter((r) => r.jobId !== ""),
  };
}

export interface CarriedFill {
  jobId: string;
  ref: string;
  company: string;
  value: string;
}

export interface CarriedTab {
  jobId: string;
  company: string;
}

export interface CarriedUpdatable {
  jobId: string;
  ref: string;
  company: string;
}

// One answer the user gave in one tab, and where it went.
export interface Carried {
  batch: string;
  from: string;
  fromCompany: string;
  label: string;
  fills: CarriedFill[];
  pending: CarriedTab[];
  updatable: CarriedUpdatable[];
}

// A "live:propagated" payload; null when it names no batch.
export function carriedOf(raw: unknown): Carried | null {
  const o = record(raw);
  const batch = text(o.batch);
  if (!batch) return null;
  return {
    batch,
    from: text(o.from),
    fromCompany: text(o.fromCompany),
    label: text(o.label),
    fills: records(o.fills)
      .map((f) => ({ jobId: text(f.jobId), ref: text(f.ref), company: text(f.company), value: text(f.value) }))
      .filter((f) => f.jobId !== "" && f.ref !== ""),
    pending: records(o.pending)
      .map((p) => ({ jobId: text(p.jobId), company: text(p.company) }))
      .filter((p) => p.jobId !== ""),
    updatable: records(o.updatable)
      .map((u) => ({ jobId: text(u.jobId), ref: text(u.ref), company: text(u.company) }))
      .filter((u) => u.jobId !== "" && u.ref !== ""),
  };
}

const sameField = (a: { jobId: string; ref: string }, b: { jobId: string; ref: string }) => a.jobId === b.jobId && a.ref === b.ref;

// A new event joins the list. A batch reported again (a tab that was still
// filling has finished) keeps its place: its fills and updatable fields are
// added without repeats, and a tab that got fills or was planned no longer
// waits. Newest batches first.
export function addCarried(list: Carried[], ev: Carried): Carried[] {
  const i = list.findIndex((c) => c.batch === ev.batch);
  if (i < 0) return [ev, ...list];
  const old = list[i];
  const fills = [...old.fills.filter((f) => !ev.fills.some((n) => sameField(f, n))), ...ev.fills];
  const updatable = [...old.updatable.filter((u) => !ev.updatable.some((n) => sameField(u, n))), ...ev.updatable];
  // A later report for a tab is its planning after the fill: it waits no more.
  const planned = new Set([...ev.fills, ...ev.updatable].map((x) => x.jobId));
  const pending = [
    ...old.pending.filter((p) => !planned.has(p.jobId) && !ev.pending.some((n) => n.jobId === p.jobId)),
    ...ev.pending.filter((p) => !planned.has(p.jobId)),
  ];
  const merged: Carried = {
    ...old,
    label: old.label || ev.label,
    fromCompany: old.fromCompany || ev.fromCompany,
    fills,
    pending,
    updatable,
  };
  return list.map((c, k) => (k === i ? merged : c));
}

// After an undo: the whole batch (no job), one tab (no ref) or one field.
// An undone batch no longer waits for any tab; updates of undone fields are
// dropped too. A batch left with nothing to show leaves the list.
export function undoCarried(list: Carried[], batch: string, jobId = "", ref = ""): Carried[] {
  const hit = (x: { jobId: string; ref: string }) => (jobId === "" || x.jobId === jobId) && (ref === "" || x.ref === ref);
  return list
    .map((c) =>
      c.batch !== batch
        ? c
        : {
            ...c,
            fills: c.fills.filter((f) => !hit(f)),
            updatable: c.updatable.filter((u) => !hit(u)),
            pending: jobId === "" && ref === "" ? [] : c.pending,
          },
    )
    .filter((c) => c.fills.length > 0 || c.pending.length > 0 || c.updatable.length > 0);
}

// After an update: the updatable fields now carry this batch's answer.
export function updateCarried(list: Carried[], batch: string): Carried[] {
  return list.map((c) => {
    if (c.batch !== batch) return c;
    const moved = c.updatable.map((u) => ({ jobId: u.jobId, ref: u.ref, company: u.company, value: "" }));
    const fills = [...c.fills.filter((f) => !moved.some((m) => sameField(f, m))), ...moved];
    return { ...c, fills, updatable: [] };
  });
}

// A tab that closed takes its carried fields with it.
export function dropTabCarried(list: Carried[], jobId: string): Carried[] {
  return list
    .map((c) => ({
      ...c,
      fills: c.fills.filter((f) => f.jobId !== jobId),
      pending: c.pending.filter((p) => p.jobId !== jobId),
      updatable: c.updatable.filter((u) => u.jobId !== jobId),
    }))
    .filter((c) => c.fills.length > 0 || c.pending.length > 0 || c.updatable.length > 0);
}

export interface TabActions {
  send: boolean;
  save: boolean;
  rerun: boolean;
  // The whole view ended under the tab (a sign-in window took the apply
  // browser): filling it again opens the view anew with the job in a tab.
  refill: boolean;
}

// What the panel offers for a tab in a phase: a send and a save for later
// only while the tab waits for the user (saving also while the user holds
// the page or it stopped at a wall), a rerun once no fill runs, and a fill
// in a new view once the view was closed.
export function tabActions(phase: string): TabActions {
  const waiting = phase === "ready" || phase === "needs_you";
  const filling = phase === "launching" || phase === "filling" || phase === "sending";
  return {
    send: waiting,
    save: waiting || phase === "takeover" || phase === "wall",
    rerun: !filling && phase !== "sent" && phase !== "" && phase !== "closed" && phase !== "popped_out",
    refill: phase === "closed",
  };
}

// The send gate's reason codes the panel has words for; anything else reads
// as "busy".
export const ReasonCodes = ["busy", "may_have_been_sent", "cap", "needs_fill", "fields_left", "answer_not_shown", "site_not_cleared"] as const;
export type Reason = (typeof ReasonCodes)[number];

export function reasonOf(code: unknown): Reason {
  return (ReasonCodes as readonly string[]).includes(code as string) ? (code as Reason) : "busy";
}

// The send gate's answer ("LiveSendCheck"): whether the tab may send, and
// when not, the reason and the fields that hold it back: open ones still to
// answer, and unshown ones whose answer given in the question inbox since
// the fill the tab does not show.
// Whenever the program could read the page: the fields it shows otherwise
// than the tab was filled (whoever changed them), and the digest of what
// the panel shows, which the send carries ("LiveSubmit").
export interface Gate {
  allowed: boolean;
  reason: Reason;
  open: string[];
  unshown: string[];
  changed: PageChange[];
  shown: string;
  // Beside the unshown ones, what the tab shows and the answer, for the
  // user to choose between.
  answers: PageAnswer[];
}

export interface PageAnswer {
  ref: string;
  label: string;
  value: string;
  answer: string;
}

// A field the page shows otherwise than the tab was filled: its value now
// and what the fill put there; "added" for a field the fill did not list.
export interface PageChange {
  ref: string;
  label: string;
  value: string;
  filled: string;
  added: boolean;
}

export function gateOf(raw: unknown): Gate {
  const o = record(raw);
  return {
    allowed: o.allowed === true,
    reason: reasonOf(o.reason),
    open: strings(o.open),
    unshown: strings(o.unshown),
    changed: records(o.changed)
      .map((r) => ({ ref: text(r.ref), label: text(r.label), value: text(r.value), filled: text(r.filled), added: r.added === true }))
      .filter((c) => c.ref !== "" || c.label !== ""),
    shown: text(o.shown),
    answers: records(o.answers)
      .map((r) => ({ ref: text(r.ref), label: text(r.label), value: text(r.value), answer: text(r.answer) }))
      .filter((a) => a.ref !== ""),
  };
}

// Whether the gate's reason names fields the panel asks the gate for.
export function namesFields(reason: Reason): boolean {
  return reason === "fields_left" || reason === "answer_not_shown";
}

// The ids still to add to the batch: selected ones that have no tab and
// are not waiting yet.
export function notInBatch(selected: string[], tabs: { jobId: string }[], queue: { jobId: string }[]): string[] {
  const known = new Set([...tabs.map((t) => t.jobId), ...queue.map((q) => q.jobId)]);
  return selected.filter((id) => !known.has(id));
}

const stillOpen = (t: { phase: string }) => t.phase !== "closed" && t.phase !== "popped_out";

// The panel's line of how many started and how many wait, read from the
// tabs as they stand rather than from this panel's own LiveRun answers: a
// panel shown again over running tabs (after another screen) never saw
// those answers. Started: the tabs open now (a tab closed, or the whole
// view ended under it, no longer counts); waiting: the queue.
export function tabCounts(tabs: { jobId: string; phase: string }[], queue: { jobId: string }[]): { started: number; queued: number } {
  const open = new Set(tabs.filter(stillOpen).map((t) => t.jobId));
  return { started: open.size, queued: queue.filter((q) => !open.has(q.jobId)).length };
}

// Tabs that still run or wait for the user: the view is worth coming back
// to while there is one.
export function openTabs(tabs: { phase: string }[]): number {
  return tabs.filter(stillOpen).length;
}
