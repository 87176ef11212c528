// The mock's applying: a dry run fills a sample form for each job (one
// required field left unfilled for jobs whose id ends in "-gap" or that the
// "gap" parameter names), with progress events; a submit sends only jobs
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
}

const s = (v: unknown) => (typeof v === "string" ? v : "");
export const questionKey = (label: string) => label.replace(/\s+/g, " ").trim().toLowerCase().replace(/[ *:]+$/, "");
export const fieldKey = (f: Rec) => `${questionKey(s(f.label))}|${s(f.fieldType)}|${s(f.intent)}`;
const looseKey = (key: string) => key.slice(0, key.lastIndexOf("|"));

// The drafts over a dry run, as the program lays them: a field takes its
// draft (by its key, else without the intent), file fields never; a field
// the run left unfilled joins the fields; what stays unfilled is every
// required field still blank.
export function overlayDrafts(run: Rec, drafts: Record<string, string>): Rec {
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
  return { ...run, fields, unfilled: fields.filter((f) => f.required === true && !s(f.value).trim()) };
}

// The job's newest dry run without an error, as the user left it; null
// when there is none.
export function reviewedRun(state: MockApplyState, jobId: string): Rec | null {
  const run = (state.applyRuns[jobId] ?? []).find((r) => r.mode === "dry_run" && r.error === "");
  return run ? overlayDrafts(run, state.drafts[jobId] ?? {}) : null;
}

const noDryRun = "submit needs a successful dry run of this job (of its current tailoring, in the last 7 days) — run a dry run and review it first";

export function mockApplyBindings(emit: Emit, state: MockApplyState, gaps: Set<string> = new Set()): Record<string, (...args: unknown[]) => unknown> {
  let nextId = 1;
  // Jobs dry-run since their last send.
  const reviewed = new Set<string>();
  const fill = (jobId: string, mode: string) => {
    // The program's stages: the job's page opening, then the form filling.
    emit("apply:progress", { jobId, stage: "opening", message: jobId });
    emit("apply:progress", { jobId, stage: "filling", message: `Filling ${jobId}…` });
    const gap = jobId.endsWith("-gap") || gaps.has(jobId);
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
        { label: "Why this team?", fieldType: "textarea", value: "I have built payment services for eight years.", required: false, needsReview: true, source: "llm" },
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
      return keep(run);
    }
    const review = reviewed.has(jobId) ? reviewedRun(state, jobId) : null;
    // Turned away before any browser work: returned, never stored.
    if (!review || (review.unfilled as Rec[]).length > 0) return { ...run, id: 0, error: noDryRun };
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
  };
}
