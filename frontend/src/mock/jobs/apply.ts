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
}

export interface MockKeptTab {
  // The stored dry run the tab belongs to.
  run: number;
  // What the user changed there by hand since, by label: page tests set it
  // (a label the run never listed is a text field it did not list).
  edits: Record<string, string>;
  // The labels among edits whose control the page's script wrote since the
  // user's input (a mask, a rewrite): the form shows the page's value, the
  // edit stays the user's. Page tests set it.
  pageWrote?: string[];
  // The values a send's read-back took from it, by field key.
  corrected: Record<string, string>;
  // The field keys among corrected whose control the page changed after
  // the user.
  pageChanged?: Record<string, true>;
  // Set when the tab went by another's doing, as the program notes it
  // ("another_application", "closed_in_browser", "browser_restarted"):
  // page tests set it; the tab is no longer open then.
  gone?: string;
}

// A dry run's review as the Apply tab is given it: whether its tab is still
// open, which shown values the user changed there, and which of those the
// page changed there after the user.
export function showKept(state: MockApplyState, run: Rec): Rec {
  const tab = state.kept[s(run.jobId)];
  if (!tab || tab.run !== run.id) return run;
  if (tab.gone) return { ...run, keptGone: tab.gone };
  const shown = ((run.fields as Rec[]) ?? []).filter((f) => s(f.source) === "draft" && tab.corrected[fieldKey(f)] === s(f.value));
  const corrected = [...new Set(shown.map((f) => s(f.label)))];
  const pageChanged = [...new Set(shown.filter((f) => tab.pageChanged?.[fieldKey(f)]).map((f) => s(f.label)))];
  if (corrected.length === 0) return { ...run, keptOpen: true };
  return pageChanged.length > 0 ? { ...run, keptOpen: true, corrected, pageChanged } : { ...run, keptOpen: true, corrected };
}

// Before a send, as the program reads the tab back: each field the user
// changed there to other than the review shows becomes the job's draft, and
// the send stops so that the review shows it first. The labels changed.
function readBack(state: MockApplyState, jobId: string, review: Rec): string[] {
  const tab = state.kept[jobId];
  if (!tab || tab.run !== review.id || tab.gone) return [];
  const changed: string[] = [];
  const fields = [...((review.fields as Rec[]) ?? []), ...((review.unfilled as Rec[]) ?? [])];
  for (const [label, value] of Object.entries(tab.edits)) {
    const listed = fields.find((x) => s(x.label) === label);
    // A field the run never listed: the program gives it the key of the
    // field the tab shows.
    const f = listed ?? { label, fieldType: "text", value: "", intent: "" };
    if (s(f.fieldType) === "file" || value.trim() === s(f.value).trim()) continue;
    const key = fieldKey(f);
    if (!listed) state.draftLabels = { ...state.draftLabels, [jobId]: { ...(state.draftLabels?.[jobId] ?? {}), [key]: label } };
    state.drafts[jobId] = { ...(state.drafts[jobId] ?? {}), [key]: value.trim() };
    tab.corrected[key] = value.trim();
    // The value taken is the user's, whatever the page wrote over it since.
    if (tab.pageWrote?.includes(label)) tab.pageChanged = { ...tab.pageChanged, [key]: true };
    else if (tab.pageChanged) delete tab.pageChanged[key];
    if (!changed.includes(label)) changed.push(label);
  }
  // Older than the drafts they gave now: they stand.
  tab.edits = {};
  tab.pageWrote = [];
  return changed;
}

function changedMessage(labels: string[], lang: "en" | "pt-BR"): string {
  const names = labels.map((l) => JSON.stringify(l)).join(", ");
  return lang === "pt-BR"
    ? `você mudou ${names} no formulário do navegador de candidaturas, e a revisão aqui ainda não mostrava isso, então nada foi enviado: a revisão mostra suas mudanças agora; confira e envie de novo`
    : `you changed ${names} in the form in the apply browser, and the review here did not show it yet, so nothing was sent: the review shows your changes now; check it and send again`;
}

const s = (v: unknown) => (typeof v === "string" ? v : "");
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

// The job's newest dry run without an error, as the user left it; null
// when there is none.
export function reviewedRun(state: MockApplyState, jobId: string): Rec | null {
  const run = (state.applyRuns[jobId] ?? []).find((r) => r.mode === "dry_run" && r.error === "");
  return run ? overlayDrafts(run, state.drafts[jobId] ?? {}, state.draftLabels?.[jobId]) : null;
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

export function mockApplyBindings(
  emit: Emit,
  state: MockApplyState,
  gaps: Set<string> = new Set(),
  language: () => "en" | "pt-BR" = () => "en",
  aiDrafts: Set<string> = new Set(),
): Record<string, (...args: unknown[]) => unknown> {
  let nextId = 1;
  // Jobs dry-run since their last send.
  const reviewed = new Set<string>();
  const fill = (jobId: string, mode: string) => {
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
        { label: "Why this team?", fieldType: "textarea", value: "I have built payment services for eight years.", required: aiRequired, needsReview: true, source: "llm" },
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
    if (mode === "dry_run") {
      reviewed.add(jobId);
      keep(run);
      state.kept[jobId] = { run: run.id, edits: {}, corrected: {} };
      return { ...run, keptOpen: true };
    }
    const review = reviewed.has(jobId) ? reviewedRun(state, jobId) : null;
    // Turned away before any browser work: returned, never stored.
    if (!review || (review.unfilled as Rec[]).length > 0) return { ...run, id: 0, error: noDryRun };
    const changed = readBack(state, jobId, review);
    if (changed.length > 0) {
      emit("jobs:changed", null);
      return { ...run, id: 0, error: changedMessage(changed, language()) };
    }
    const open = openLabels(review);
    if (open.length > 0) {
      const error =
        language() === "pt-BR"
          ? `estes campos obrigatórios ainda estão em aberto: ${open.join("; ")} — responda-os na caixa de perguntas (Perfil → Respostas) e envie de novo`
          : `these required fields are still open: ${open.join("; ")} — answer them in the question inbox (Profile → Answers), then send again`;
      return { ...run, id: 0, error };
    }
    reviewed.delete(jobId);
    state.sends.push(jobId);
    // The send fills what the user gave since the dry run from the drafts.
    return keep({ ...run, fields: review.fields, unfilled: [], submitted: true, clicked: true, confirmation: "Thank you for applying" });
  };
  return {
    ApplyJobs: async (ids, mode) => {
      if (mode !== "dry_run" && mode !== "submit") throw `apply: unknown mode ${JSON.stringify(mode)}`;
      const out = [];
      for (const id of (ids as string[]) ?? []) {
        await new Promise((r) => setTimeout(r, 50));
        out.push(fill(String(id), mode));
      }
      emit("jobs:changed", null);
      return out;
    },
    CancelApply: () => null,
    // As the program: the tab of the job's newest clean dry run read back
    // into its review without a send; the labels changed.
    ReadKeptForm: (id) => {
      const jobId = String(id);
      const review = reviewedRun(state, jobId);
      const changed = review ? readBack(state, jobId, review) : [];
      if (changed.length > 0) emit("jobs:changed", null);
      return changed;
    },
  };
}
