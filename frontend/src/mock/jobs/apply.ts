// The mock's applying: a dry run fills a sample form for each job (one
// required field left unfilled for jobs whose id ends in "-gap" or that the
// "gap" parameter names; the AI's answer required for jobs that the
// "aidraft" parameter names), with progress events; a submit sends only jobs
// whose newest dry run, with the job's drafts laid over it, left no
// required field blank, and records each send, so the page tests can count
// them. Every run is kept for the job's page, newest first, as the program
// stores them; the page shows the newest dry run as the user left it.
type Emit = (name: string, payload: unknown) => void;
type Rec = Record<string, unknown>;

export interface MockApplyState {
  sends: string[];
  applyRuns: Record<string, Rec[]>;
  // Each job's drafts (values the user gave its form since the dry run),
  // by field key: "<question key of the label>|<field type>|<intent>".
  drafts: Record<string, Record<string, string>>;
  // The review tab each job's dry run left open in the apply browser (none:
  // closed, or the program restarted), as the program keeps them.
  kept: Record<string, MockKeptTab>;
  // The labels of drafts for fields no dry run listed (the user filled them
  // in the form), by job, then field key.
  draftLabels?: Record<string, Record<string, string>>;
  // When each draft was given (by job, then field key) and when the
  // profile's answers last changed, on the mock's one counter, and the
  // answers as last seen (see noteDrafted).
  draftAt?: Record<string, Record<string, number>>;
  answersAt?: number;
  answersSeen?: string;
  // The required controls a job's site adds to its form only when it is
  // sent (label, field type, intent), by job: page tests set it. A send
  // whose review does not list one is turned away at the page.
  sendAdds?: Record<string, Rec[]>;
  // The labels of the controls a job's site no longer has when it is sent,
  // by job: page tests set it. A send whose review fills one is turned away
  // at the page, and the review drops it.
  sendLacks?: Record<string, string[]>;
  // The AI's whole answer to "Why this team?" for a job's next dry run,
  // longer than its box takes: page tests set it. The run types what the
  // box takes of it and keeps the whole, as the program's fill does.
  aiWhole?: Record<string, string>;
}

export interface MockKeptTab {
  // The stored dry run the tab belongs to.
  run: number;
  // What the form holds now, by label, where it holds other than the run
  // filled: page tests set it (a label the run never listed is a text field
  // it did not list). Every other field holds the run's fill.
  edits: Record<string, string>;
  // What the last read-back found, by field key, as the program remembers
  // it for the review's marks and the next read.
  reads?: Record<string, MockKeptRead>;
  // The labels of controls no send can type (a kind no filler sets): page
  // tests set it; a change there is shown, never taken.
  fixed?: string[];
  // Set when the tab went by another's doing, as the program notes it
  // ("another_application", "closed_in_browser", "browser_restarted"):
  // page tests set it; the tab is no longer open then. A live tab's fill
  // has "live_tab" while its tab is open, "live_tab_closed" after.
  gone?: string;
}

export interface MockKeptRead {
  label: string;
  // The control read: its step and its ordinal among the step's controls
  // with its label.
  step: number;
  ordinal: number;
  fieldType: string;
  form: string;
  agreed: string;
  filled: string;
  listed: boolean;
  taken: boolean;
  // A newer answer the form's value disagrees with.
  answer?: string;
  // The form holds another value in a control no send can type.
  unsettable?: boolean;
  // A required control the send's page added, empty: a row of the review
  // to answer.
  appeared?: boolean;
  // A control of the review the send's page no longer had: dropped.
  gone?: boolean;
}

// A digest of what a send from the review carries (64 hex characters, as
// the program gives; the program's is SHA-256, the mock's a plain hash of
// the same parts).
export function reviewDigest(review: Rec): string {
  const parts = [String(review.id ?? 0)];
  for (const f of (review.fields as Rec[]) ?? []) parts.push(fieldKey(f), s(f.value), s(f.source));
  const text = parts.map((p) => `${p.length}:${p}`).join("");
  let out = "";
  for (let seed = 0; seed < 8; seed++) {
    let h = (0x811c9dc5 ^ (seed * 0x9e3779b1)) >>> 0;
    for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193) >>> 0;
    out += h.toString(16).padStart(8, "0");
  }
  return out;
}

// A dry run's review as the Apply tab is given it: whether its tab is still
// open, and how the form there differs from what the run filled.
export function showKept(state: MockApplyState, run: Rec): Rec {
  const tab = state.kept[s(run.jobId)];
  if (!tab || tab.run !== run.id) return run;
  if (tab.gone) return { ...run, keptGone: tab.gone };
  const reads = tab.reads ?? {};
  const corrected: string[] = [];
  const fields = ((run.fields as Rec[]) ?? []).map((f) => {
    const m = reads[fieldKey(f)];
    if (!m) return f;
    const shown = s(f.value).trim();
    if (m.answer !== undefined && same(s(f.fieldType), shown, m.answer) && !same(s(f.fieldType), m.form, shown)) {
      return { ...f, formChange: "differs", formValue: m.form, ...(m.filled ? { filledValue: m.filled } : {}) };
    }
    if (m.unsettable && !same(s(f.fieldType), m.form, shown)) {
      return { ...f, formChange: "unsettable", formValue: m.form, ...(m.filled ? { filledValue: m.filled } : {}) };
    }
    if (m.taken && s(f.source) === "draft" && same(s(f.fieldType), shown, m.form)) {
      if (!corrected.includes(s(f.label))) corrected.push(s(f.label));
      return { ...f, formChange: m.listed ? "changed" : "added", ...(m.filled ? { filledValue: m.filled } : {}) };
    }
    return f;
  });
  return corrected.length > 0 ? { ...run, fields, keptOpen: true, corrected } : { ...run, fields, keptOpen: true };
}

// Text as typed; a choice by its words, case aside.
function same(fieldType: string, a: string, b: string): boolean {
  return fieldType === "text" || fieldType === "textarea" ? a === b : a.toLowerCase() === b.toLowerCase();
}

// Before a send, and when the window asks, as the program reads the tab
// back: every field whose value in the form moved (since the last read, or
// from the run's fill) while the review did not becomes the job's draft;
// where the review moved on by an answer and the form holds a value of its
// own, the two disagree and neither is taken. The labels changed, and
// those newly in disagreement.
function readBack(state: MockApplyState, jobId: string, raw: Rec): { changed: string[]; disagree: string[] } {
  const tab = state.kept[jobId];
  const out = { changed: [] as string[], disagree: [] as string[] };
  if (!tab || tab.run !== raw.id || tab.gone) return out;
  const review = overlayDrafts(raw, shownDrafts(state, jobId, raw), state.draftLabels?.[jobId]);
  const shownOf = new Map(((review.fields as Rec[]) ?? []).map((f) => [fieldKey(f), s(f.value).trim()]));
  const listed = [...((raw.fields as Rec[]) ?? []), ...((raw.unfilled as Rec[]) ?? [])];
  const controls: Rec[] = listed.map((f) => f);
  for (const label of Object.keys(tab.edits)) {
    if (!listed.some((f) => s(f.label) === label)) controls.push({ label, fieldType: "text", value: "", intent: "" });
  }
  const before = tab.reads ?? {};
  const reads: Record<string, MockKeptRead> = {};
  for (const f of controls) {
    const key = fieldKey(f);
    if (s(f.fieldType) === "file" || key in reads) continue;
    const type = s(f.fieldType);
    const isListed = listed.includes(f);
    const fill = isListed ? s(f.value).trim() : "";
    const now = (s(f.label) in tab.edits ? tab.edits[s(f.label)] : s(f.value)).trim();
    const review = shownOf.get(key) ?? "";
    const last = before[key];
    const was = last ? last.form : fill;
    const agreed = last ? last.agreed : fill;
    const read: MockKeptRead = { label: s(f.label), step: whole(f.step), ordinal: whole(f.ordinal), fieldType: type, form: now, agreed: review, filled: fill, listed: isListed, taken: Boolean(last?.taken && same(type, last.form, now)) };
    const formMoved = !same(type, now, was);
    const reviewMoved = !same(type, review, agreed);
    if (tab.fixed?.includes(s(f.label))) {
      // No send can type it: shown, and the review keeps its value.
      reads[key] = { ...read, taken: false, agreed: review, ...(same(type, now, review) ? {} : { unsettable: true }) };
      continue;
    }
    if (same(type, now, review)) {
      // The review shows the form.
    } else if (formMoved && !reviewMoved) {
      // Shown on the review, never the job's draft until a send from a
      // review showing it is confirmed.
      if (!isListed) state.draftLabels = { ...state.draftLabels, [jobId]: { ...(state.draftLabels?.[jobId] ?? {}), [key]: s(f.label) } };
      read.taken = true;
      read.agreed = now;
      if (!out.changed.includes(s(f.label))) out.changed.push(s(f.label));
    } else if (!formMoved && !reviewMoved) {
      read.agreed = agreed;
    } else if (!formMoved && same(type, now, fill) && !read.taken) {
      // The form still holds the fill: the answer stands.
    } else {
      read.agreed = agreed;
      read.answer = review;
      if (last?.answer === undefined) out.disagree.push(s(f.label));
    }
    reads[key] = read;
  }
  // What the send's own page added stays a row the tab never had, and what
  // it no longer had stays dropped.
  for (const [key, m] of Object.entries(before)) if (m.gone || (m.appeared && !(key in reads))) reads[key] = m;
  tab.reads = reads;
  return out;
}

// The run as the send's page showed it, as the program shows it: each
// control that page added is a required field left unfilled until
// answered, and each it no longer had leaves the run, named in "dropped".
function withAppeared(state: MockApplyState, jobId: string, run: Rec): Rec {
  const tab = state.kept[jobId];
  if (!tab || tab.run !== run.id) return run;
  const reads = Object.entries(tab.reads ?? {});
  const gone = new Set(reads.filter(([, m]) => m.gone).map(([key]) => key));
  const dropped = reads.filter(([, m]) => m.gone).map(([, m]) => m.label);
  const keep = (list: unknown) => ((list as Rec[]) ?? []).filter((f) => !gone.has(fieldKey(f)));
  const rows = new Set([...keep(run.fields), ...keep(run.unfilled)].map(fieldKey));
  const added: Rec[] = [];
  for (const [key, m] of reads) {
    if (!m.appeared || rows.has(key)) continue;
    const [, fieldType, intent] = key.split("|");
    added.push({ label: m.label, fieldType, value: "", required: true, intent, formChange: "appeared" });
  }
  if (added.length === 0 && dropped.length === 0) return run;
  // In both lists, as the fill reports a required field it left blank.
  const out = { ...run, fields: [...keep(run.fields), ...added], unfilled: [...keep(run.unfilled), ...added] };
  return dropped.length > 0 ? { ...out, dropped } : out;
}

const quoted = (labels: string[]) => labels.map((l) => JSON.stringify(l)).join(", ");

function changedMessage(labels: string[], lang: "en" | "pt-BR"): string {
  return lang === "pt-BR"
    ? `o formulário no navegador de candidaturas tem valores que a revisão aqui não mostrava (${quoted(labels)}), então nada foi enviado: a revisão mostra agora os valores do formulário; confira e envie de novo`
    : `the form in the apply browser holds values the review here did not show (${quoted(labels)}), so nothing was sent: the review shows the form's values now; check it and send again`;
}

function disagreeMessage(labels: string[], lang: "en" | "pt-BR"): string {
  return lang === "pt-BR"
    ? `o formulário no navegador de candidaturas e uma resposta mais recente diferem em ${quoted(labels)}, então nada foi enviado: escolha na revisão qual valor enviar e envie de novo`
    : `the form in the apply browser and a newer answer differ for ${quoted(labels)}, so nothing was sent: choose in the review which value to send, then send again`;
}

function newerMessage(labels: string[], lang: "en" | "pt-BR"): string {
  return lang === "pt-BR"
    ? `suas respostas dão uma resposta mais recente que a desta vaga em ${quoted(labels)}, então nada foi enviado: escolha na revisão qual enviar e envie de novo`
    : `your answers give a newer answer than this job's for ${quoted(labels)}, so nothing was sent: choose in the review which one to send, then send again`;
}

function unconfirmedMessage(given: string, lang: "en" | "pt-BR"): string {
  if (given === "") {
    return lang === "pt-BR"
      ? "este envio não disse qual revisão foi confirmada, então nada foi enviado: confira a revisão e envie de novo"
      : "this send did not say which review was confirmed, so nothing was sent: check the review and send again";
  }
  return lang === "pt-BR"
    ? "a revisão mudou depois que você a confirmou, então nada foi enviado: confira a revisão como está agora e envie de novo"
    : "the review changed after you confirmed it, so nothing was sent: check the review as it stands now and send again";
}

const s = (v: unknown) => (typeof v === "string" ? v : "");
const rec = (v: unknown): Rec => (v && typeof v === "object" ? (v as Rec) : {});
const whole = (v: unknown) => (typeof v === "number" && Number.isInteger(v) && v > 0 ? v : 0);
export const questionKey = (label: string) => label.replace(/\s+/g, " ").trim().toLowerCase().replace(/[ *:]+$/, "");
export const fieldKey = (f: Rec) => `${questionKey(s(f.label))}|${s(f.fieldType)}|${s(f.intent)}`;
const looseKey = (key: string) => key.slice(0, key.lastIndexOf("|"));

// The drafts over a dry run, as the program lays them: a field takes its
// draft (by its key, else without the intent), file fields never; a field
// the run left unfilled joins the fields; what stays unfilled is every
// required field still blank. A draft no field takes, for a field the user
// filled in the form (its label in `labels`), joins the fields too, named
// in "added".
export function overlayDrafts(run: Rec, drafts: Record<string, string>, labels: Record<string, string> = {}): Rec {
  const keys = Object.keys(drafts);
  if (keys.length === 0) return run;
  const loose = new Map(keys.filter((k) => k.lastIndexOf("|") > 0).map((k) => [looseKey(k), drafts[k]]));
  const take = (f: Rec): Rec => {
    if (s(f.fieldType) === "file") return f;
    const key = fieldKey(f);
    const d = key in drafts ? drafts[key] : loose.get(looseKey(key));
    if (d === undefined || d === s(f.value)) return f;
    return { ...f, value: d, source: "draft", err: "", needsReview: f.required === true && d === "" };
  };
  const fields = ((run.fields as Rec[]) ?? []).map(take);
  const seen = new Set(fields.map(fieldKey));
  for (const u of (run.unfilled as Rec[]) ?? []) if (!seen.has(fieldKey(u))) fields.push(take(u));
  const listed = new Set(fields.flatMap((f) => [fieldKey(f), looseKey(fieldKey(f))]));
  const added: string[] = [];
  for (const key of keys) {
    const label = labels[key];
    if (!label || !drafts[key].trim() || listed.has(key) || listed.has(looseKey(key))) continue;
    const [, fieldType, intent] = key.split("|");
    if (fieldType === "file") continue;
    fields.push({ label, fieldType, value: drafts[key], source: "draft", required: false, needsReview: false, err: "", intent });
    if (!added.includes(label)) added.push(label);
  }
  const out = { ...run, fields, unfilled: fields.filter((f) => f.required === true && !s(f.value).trim()) };
  return added.length > 0 ? { ...out, added } : out;
}

// The job's newest dry run without an error, as stored.
function newestDryRun(state: MockApplyState, jobId: string): Rec | null {
  return (state.applyRuns[jobId] ?? []).find((r) => r.mode === "dry_run" && r.error === "") ?? null;
}

// What reads of the run's kept form found and nobody confirmed yet, by
// field key.
function pendingReads(state: MockApplyState, jobId: string, run: Rec): Record<string, string> {
  const tab = state.kept[jobId];
  if (!tab || tab.run !== run.id) return {};
  const out: Record<string, string> = {};
  for (const [key, m] of Object.entries(tab.reads ?? {})) if (m.taken) out[key] = m.form;
  return out;
}

// The drafts a review of the run shows: the job's, then those reads.
function shownDrafts(state: MockApplyState, jobId: string, run: Rec): Record<string, string> {
  return { ...(state.drafts[jobId] ?? {}), ...pendingReads(state, jobId, run) };
}

// When each draft was given, by job then field key, and when the
// profile's answers last changed, on one counter, as the program stamps
// them: a draft given before the answers changed that they now answer
// otherwise is shown with theirs beside it.
let ticks = 0;
export function noteDrafted(state: MockApplyState, jobId: string, keys: string[]) {
  const at = { ...(state.draftAt?.[jobId] ?? {}) };
  for (const k of keys) at[k] = ++ticks;
  state.draftAt = { ...state.draftAt, [jobId]: at };
}
function noteAnswers(state: MockApplyState, answers: Rec[]) {
  const text = JSON.stringify(answers);
  if (text === state.answersSeen) return;
  state.answersSeen = text;
  state.answersAt = ++ticks;
}

// What a fill types of a text its box takes only part of: the first
// `max` characters, back to the last blank, and the whole beside it.
function aiCut(whole: string | undefined, max: number): Rec {
  const chars = [...(whole ?? "")];
  if (chars.length <= max) return {};
  const cut = chars.slice(0, max).join("");
  const blank = cut.lastIndexOf(" ");
  return { value: (blank > (cut.length * 3) / 4 ? cut.slice(0, blank) : cut).trimEnd(), fullValue: whole };
}

// Where the profile gives another value now than the run filled from it
// (no draft stands there), the review shows the profile's, marked: the
// send types what the review shows. Where a draft older than the
// profile's answers stands and they answer otherwise, both are shown.
const profileFields: Record<string, string> = { "Full name": "name", Email: "email", Phone: "phone" };
function answersNow(state: MockApplyState, run: Rec, profile: Rec): Rec {
  const basics = rec(profile.basics);
  const answers = Array.isArray(profile.answers) ? (profile.answers as unknown[]).map(rec) : [];
  noteAnswers(state, answers);
  const jobId = s(run.jobId);
  const fields = ((run.fields as Rec[]) ?? []).map((f) => {
    if (s(f.source) === "draft") {
      const at = state.draftAt?.[jobId]?.[fieldKey(f)];
      if (at === undefined || at > (state.answersAt ?? 0)) return f;
      const given = answers.find((a) => s(a.key) === questionKey(s(f.label)) || questionKey(s(a.question)) === questionKey(s(f.label)));
      const newer = given ? s(given.answer).trim() : "";
      if (!newer || same(s(f.fieldType), newer, s(f.value).trim())) return f;
      return { ...f, formChange: "newer", newerValue: newer };
    }
    const from = profileFields[s(f.label)];
    const now = from ? s(basics[from]).trim() : "";
    if (!now || same(s(f.fieldType), now, s(f.value).trim())) return f;
    // A field the send's page added changed in no answer: it keeps its mark.
    if (f.formChange === "appeared") return { ...f, value: now, source: "profile", needsReview: false, err: "" };
    return { ...f, value: now, source: "profile", formChange: "answer", filledValue: s(f.value), needsReview: false, err: "" };
  });
  // A text longer than its field takes is shown, and sent, as the field
  // holds it; the whole text the dry run cut stands only while the row
  // shows that cut.
  for (const [i, f] of fields.entries()) {
    const full = s(f.fullValue);
    if (full && (s(f.source) === "draft" || f.formChange !== undefined || full.length <= s(f.value).length || !full.startsWith(s(f.value)))) {
      const { fullValue: _dropped, ...rest } = f;
      fields[i] = rest;
    }
  }
  for (const [i, f] of fields.entries()) {
    const max = typeof f.maxLength === "number" ? f.maxLength : 0;
    const chars = [...s(f.value)];
    if (max > 0 && chars.length > max) fields[i] = { ...f, value: chars.slice(0, max).join(""), fullValue: s(f.value) };
  }
  return { ...run, fields, unfilled: fields.filter((f) => f.required === true && !s(f.value).trim()) };
}

// The job's newest dry run without an error with the job's drafts over it,
// and what reads of its kept form took from it, as the question inbox asks
// it; null when there is none.
export function draftedRun(state: MockApplyState, jobId: string): Rec | null {
  const run = newestDryRun(state, jobId);
  return run ? overlayDrafts(withAppeared(state, jobId, run), shownDrafts(state, jobId, run), state.draftLabels?.[jobId]) : null;
}

// The job's newest dry run without an error as a send from it types it;
// null when there is none.
function reviewedRun(state: MockApplyState, jobId: string, profile: Rec): Rec | null {
  const run = newestDryRun(state, jobId);
  return run ? answersNow(state, overlayDrafts(withAppeared(state, jobId, run), shownDrafts(state, jobId, run), state.draftLabels?.[jobId]), profile) : null;
}

// A dry run's review as the window gets it: the drafts and the unconfirmed
// reads of its form over it, what the profile gives now, its digest and
// how the kept form differs.
export function reviewOf(state: MockApplyState, run: Rec, profile: Rec = {}): Rec {
  const jobId = s(run.jobId);
  const shown = answersNow(state, overlayDrafts(withAppeared(state, jobId, run), shownDrafts(state, jobId, run), state.draftLabels?.[jobId]), profile);
  return showKept(state, { ...shown, reviewDigest: reviewDigest(shown) });
}

const noDryRun = "submit needs a successful dry run of this job (of its current tailoring, in the last 7 days) — run a dry run and review it first";

// The required fields a send could not fill as they stand, as the program
// finds them before a send: blank ones, and ones whose value waits for the
// user (an AI draft marked for review that no draft of the user replaced).
const confirmedSources = new Set(["profile", "answer_bank", "default", "draft"]);
export function openLabels(run: Rec): string[] {
  const open = (f: Rec, unfilled: boolean) =>
    f.required === true && (unfilled || !s(f.value).trim() || (f.needsReview === true && !confirmedSources.has(s(f.source))));
  const out: string[] = [];
  for (const [list, unfilled] of [
    [run.fields, false],
    [run.unfilled, true],
  ] as const) {
    for (const f of (list as Rec[]) ?? []) if (open(f, unfilled) && !out.includes(s(f.label))) out.push(s(f.label));
  }
  return out;
}

// As the program stores a send whose submit was clicked and whose tab then
// crashed before any confirmation.
export const mayHaveBeenSent = "May have been sent — check your email/ATS before retrying";
export const tabCrashed = "apply: the page didn't load (the browser tab crashed)";

export function mockApplyBindings(
  emit: Emit,
  state: MockApplyState,
  gaps: Set<string> = new Set(),
  language: () => "en" | "pt-BR" = () => "en",
  aiDrafts: Set<string> = new Set(),
  // Jobs whose site asks to sign in before its form shows ("wall"): their
  // dry run stops there, with the form filler's own error and no fields.
  walls: Set<string> = new Set(),
  // Jobs whose send is clicked and then loses its tab before any
  // confirmation ("maybesent"): the program keeps the run with the "may
  // have been sent" wrap and marks the job (`clickedUnconfirmed`).
  maybeSent: Set<string> = new Set(),
  clickedUnconfirmed: (jobId: string) => void = () => {},
  // The profile as it stands.
  profileNow: () => Rec = () => ({}),
  // Jobs whose page changes a field as Send is pressed ("held"): the guard
  // holds the form's submission and nothing else leaves, so the program
  // keeps a clicked run that says nothing was sent, and leaves the job as
  // it was (neither failed nor one that may have been sent).
  held: Set<string> = new Set(),
): Record<string, (...args: unknown[]) => unknown> {
  let nextId = 1;
  // Jobs dry-run since their last send.
  const reviewed = new Set<string>();
  const fill = (jobId: string, mode: string, confirmed: Record<string, string> = {}) => {
    // The program's stages: the job's page opening, then the form filling.
    emit("apply:progress", { jobId, stage: "opening", message: jobId });
    emit("apply:progress", { jobId, stage: "filling", message: `Filling ${jobId}…` });
    const gap = jobId.endsWith("-gap") || gaps.has(jobId);
    // A job whose form requires the answer the AI wrote ("-aidraft").
    const aiRequired = jobId.endsWith("-aidraft") || aiDrafts.has(jobId);
    const cpf = { label: "CPF", fieldType: "text", value: "", required: true };
    const run = {
      id: nextId++,
      jobId,
      mode,
      // As the form filler reports them: an optional field it passed over
      // among the fields with an empty value, a required one also unfilled.
      fields: [
        { label: "Full name", fieldType: "text", value: "Ana Souza", required: true },
        { label: "Email", fieldType: "text", value: "ana@example.com", required: true },
        { label: "Portfolio", fieldType: "text", value: "", required: false },
        // An answer the AI wrote: the user is to read it before sending.
        { label: "Why this team?", fieldType: "textarea", value: "I have built payment services for eight years.", required: aiRequired, needsReview: true, source: "llm", maxLength: 120, ...aiCut(state.aiWhole?.[jobId], 120) },
        ...(gap ? [cpf] : []),
      ] as Rec[],
      unfilled: gap ? [cpf] : [],
      error: "",
      submitted: false,
      clicked: false,
      confirmation: "",
      startedAt: new Date().toISOString(),
      finishedAt: new Date().toISOString(),
    };
    const keep = (r: Rec) => {
      state.applyRuns[jobId] = [r, ...(state.applyRuns[jobId] ?? [])];
      return r;
    };
    if (walls.has(jobId)) {
      return keep({ ...run, fields: [], unfilled: [], error: "apply: application form not found: the site asks to sign in first" });
    }
    if (mode === "dry_run") {
      reviewed.add(jobId);
      keep(run);
      state.kept[jobId] = { run: run.id, edits: {} };
      return reviewOf(state, run, profileNow());
    }
    const raw = reviewed.has(jobId) ? newestDryRun(state, jobId) : null;
    let review = raw ? reviewedRun(state, jobId, profileNow()) : null;
    // Turned away before any browser work: returned, never stored.
    if (!raw || !review || (review.unfilled as Rec[]).length > 0) return { ...run, id: 0, error: noDryRun };
    const back = readBack(state, jobId, raw);
    if (back.changed.length > 0 || back.disagree.length > 0) emit("jobs:changed", null);
    if (back.changed.length > 0) return { ...run, id: 0, error: changedMessage(back.changed, language()) };
    const differ = Object.values(state.kept[jobId]?.reads ?? {}).filter((m) => m.answer !== undefined).map((m) => m.label);
    if (differ.length > 0) return { ...run, id: 0, error: disagreeMessage(differ, language()) };
    review = reviewedRun(state, jobId, profileNow()) as Rec;
    const newer = [...new Set(((review.fields as Rec[]) ?? []).filter((f) => f.formChange === "newer").map((f) => s(f.label)))];
    if (newer.length > 0) return { ...run, id: 0, error: newerMessage(newer, language()) };
    // The send carries the review the user confirmed, or nothing.
    const given = confirmed[jobId] ?? "";
    if (given === "" || given !== reviewDigest(review)) return { ...run, id: 0, error: unconfirmedMessage(given, language()) };
    const open = openLabels(review);
    if (open.length > 0) {
      const error =
        language() === "pt-BR"
          ? `estes campos obrigatórios ainda estão em aberto: ${open.join("; ")} — responda-os na caixa de perguntas (Perfil → Respostas) e envie de novo`
          : `these required fields are still open: ${open.join("; ")} — answer them in the question inbox (Profile → Answers), then send again`;
      return { ...run, id: 0, error };
    }
    // As the engine: a required control the send's page added that the
    // review does not list stops the send there, and the review shows it.
    // ... and a control it no longer has that the review fills.
    const fields = (review.fields as Rec[]) ?? [];
    const rows = new Set(fields.map(fieldKey));
    const adds = (state.sendAdds?.[jobId] ?? []).filter((c) => !rows.has(fieldKey(c)));
    const lacks = fields.filter((f) => (state.sendLacks?.[jobId] ?? []).includes(s(f.label)) && s(f.value).trim() !== "");
    const tab = state.kept[jobId];
    if ((adds.length > 0 || lacks.length > 0) && tab) {
      const pt = language() === "pt-BR";
      const named: string[] = [];
      // As the engine lists them: the page's controls, then those gone.
      for (const c of adds) {
        tab.reads = { ...tab.reads, [fieldKey(c)]: { label: s(c.label), step: typeof c.step === "number" ? c.step : 0, ordinal: typeof c.ordinal === "number" ? c.ordinal : 0, fieldType: s(c.fieldType), form: "", agreed: "", filled: "", listed: false, taken: false, appeared: true } };
        named.push(`${JSON.stringify(s(c.label))} (${pt ? "a revisão não o listava e ele é obrigatório: responda-o" : "the review did not list it and it is required: answer it"})`);
      }
      for (const f of lacks) {
        tab.reads = { ...tab.reads, [fieldKey(f)]: { label: s(f.label), step: typeof f.step === "number" ? f.step : 0, ordinal: typeof f.ordinal === "number" ? f.ordinal : 0, fieldType: s(f.fieldType), form: "", agreed: "", filled: s(f.value), listed: true, taken: false, gone: true } };
        named.push(`${JSON.stringify(s(f.label))} (${pt ? "não está mais na página" : "it is no longer on the page"})`);
      }
      emit("jobs:changed", null);
      const error = pt
        ? `o formulário no site não era a revisão que você confirmou, então nada foi enviado: ${named.join("; ")}; a revisão mostra agora o formulário como ele tinha esses campos: confira e envie de novo`
        : `the form on the site was not the review you confirmed, so nothing was sent: ${named.join("; ")}; the review now shows the form as it held those fields: check it and send again`;
      return keep({ ...run, error });
    }
    reviewed.delete(jobId);
    if (held.has(jobId)) {
      const error =
        language() === "pt-BR"
          ? "a página mudou \u201cEmail\u201d quando Enviar foi pressionado; nada foi enviado"
          : "the page changed \u201cEmail\u201d as Send was pressed; nothing was sent";
      return keep({ ...run, fields: review.fields, unfilled: [], clicked: true, error });
    }
    if (maybeSent.has(jobId)) {
      clickedUnconfirmed(jobId);
      return keep({ ...run, fields: review.fields, unfilled: [], clicked: true, error: `${mayHaveBeenSent} (${tabCrashed})` });
    }
    state.sends.push(jobId);
    // Confirmed, what the reads found is the user's word.
    const read = pendingReads(state, jobId, raw);
    state.drafts[jobId] = { ...(state.drafts[jobId] ?? {}), ...read };
    noteDrafted(state, jobId, Object.keys(read));
    // The send types the review, row by row.
    return keep({ ...run, fields: review.fields, unfilled: [], submitted: true, clicked: true, confirmation: "Thank you for applying" });
  };
  return {
    ApplyJobs: async (ids, mode, confirmed) => {
      if (mode !== "dry_run" && mode !== "submit") throw `apply: unknown mode ${JSON.stringify(mode)}`;
      const digests = (confirmed ?? {}) as Record<string, string>;
      const out = [];
      for (const id of (ids as string[]) ?? []) {
        await new Promise((r) => setTimeout(r, 50));
        out.push(fill(String(id), mode, digests));
      }
      emit("jobs:changed", null);
      return out;
    },
    CancelApply: () => null,
    // As the program: the tab of the job's newest clean dry run read back
    // into its review without a send; the labels changed.
    ReadKeptForm: (id) => {
      const jobId = String(id);
      const raw = newestDryRun(state, jobId);
      const tab = state.kept[jobId];
      if (raw && (!tab || tab.run !== raw.id || tab.gone)) {
        throw language() === "pt-BR"
          ? "o formulário desta simulação não está mais aberto no navegador de candidaturas, então não há o que ler dele; um envio leva os valores que a revisão mostra"
          : "the form of this dry run is not open in the apply browser any more, so there is nothing to read from it; a send takes the values the review shows";
      }
      const back = raw ? readBack(state, jobId, raw) : { changed: [], disagree: [] };
      const labels = [...back.changed, ...back.disagree.filter((l) => !back.changed.includes(l))];
      if (labels.length > 0) emit("jobs:changed", null);
      return labels;
    },
    // As the program: where the kept form and a newer answer disagree on
    // the control named by its label, step and ordinal, the value the user
    // chose of the two becomes the field's draft.
    PickReviewValue: (id, label, step, ordinal, value) => {
      const jobId = String(id);
      const raw = newestDryRun(state, jobId);
      const tab = state.kept[jobId];
      const chosen = s(value).trim();
      const entry = raw && tab && tab.run === raw.id ? Object.entries(tab.reads ?? {}).find(([, m]) => m.label === label && m.step === step && m.ordinal === ordinal && m.answer !== undefined) : undefined;
      const fits = entry && (same(entry[1].fieldType, chosen, entry[1].form) || same(entry[1].fieldType, chosen, entry[1].answer ?? ""));
      if (!entry) {
        // A newer answer beside the job's draft on that control.
        const review = raw ? reviewedRun(state, jobId, profileNow()) : null;
        const f = ((review?.fields as Rec[]) ?? []).find((x) => s(x.label) === label && whole(x.step) === step && whole(x.ordinal) === ordinal && x.formChange === "newer");
        const mine = f && same(s(f.fieldType), chosen, s(f.value).trim());
        if (f && (mine || same(s(f.fieldType), chosen, s(f.newerValue)))) {
          const key = fieldKey(f);
          state.drafts[jobId] = { ...(state.drafts[jobId] ?? {}), [key]: mine ? s(f.value).trim() : s(f.newerValue) };
          noteDrafted(state, jobId, [key]);
          emit("jobs:changed", null);
          return null;
        }
      }
      if (!entry || !fits) {
        throw language() === "pt-BR"
          ? `não há o que escolher para ${JSON.stringify(s(label))} nesta revisão; confira a revisão de novo`
          : `there is nothing to choose for ${JSON.stringify(s(label))} in this review; check the review again`;
      }
      const [key, m] = entry;
      const form = same(m.fieldType, chosen, m.form);
      const kept = form ? m.form : (m.answer ?? "");
      state.drafts[jobId] = { ...(state.drafts[jobId] ?? {}), [key]: kept };
      noteDrafted(state, jobId, [key]);
      m.agreed = kept;
      m.taken = form;
      delete m.answer;
      emit("jobs:changed", null);
      return null;
    },
  };
}
