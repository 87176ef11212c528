// The mock's applying: a dry run fills a sample form for each job (one
// required field left unfilled for jobs whose id ends in "-gap"), with
// progress events; a submit sends only jobs that had a clean dry run and
// records each send, so the page tests can count them. Every run is kept
// for the job's page, newest first, as the program stores them.
type Emit = (name: string, payload: unknown) => void;

export interface MockApplyState {
  sends: string[];
  applyRuns: Record<string, Record<string, unknown>[]>;
}

export function mockApplyBindings(emit: Emit, state: MockApplyState): Record<string, (...args: unknown[]) => unknown> {
  let nextId = 1;
  const reviewed = new Set<string>();
  const fill = (jobId: string, mode: string) => {
    // The program's stages: the job's page opening, then the form filling.
    emit("apply:progress", { jobId, stage: "opening", message: jobId });
    emit("apply:progress", { jobId, stage: "filling", message: `Filling ${jobId}…` });
    const gap = jobId.endsWith("-gap");
    const run = {
      id: nextId++,
      jobId,
      mode,
      // As the form filler reports them: an optional field it passed over
      // among the fields with an empty value, a required one also unfilled.
      fields: [
        { label: "Full name", value: "Ana Souza", required: true },
        { label: "Email", value: "ana@example.com", required: true },
        { label: "Portfolio", value: "", required: false },
        // An answer the AI wrote: the user is to read it before sending.
        { label: "Why this team?", value: "I have built payment services for eight years.", required: false, needsReview: true, source: "llm" },
        ...(gap ? [{ label: "CPF", value: "", required: true }] : []),
      ],
      unfilled: gap ? [{ label: "CPF", value: "", required: true }] : [],
      error: "",
      submitted: false,
      clicked: false,
      confirmation: "",
      startedAt: new Date().toISOString(),
      finishedAt: new Date().toISOString(),
    };
    const keep = (r: Record<string, unknown>) => {
      state.applyRuns[jobId] = [r, ...(state.applyRuns[jobId] ?? [])];
      return r;
    };
    if (mode === "dry_run") {
      if (gap) reviewed.delete(jobId);
      else reviewed.add(jobId);
      return keep(run);
    }
    if (!reviewed.has(jobId)) return keep({ ...run, error: "apply: run a dry run and review it before sending" });
    reviewed.delete(jobId);
    state.sends.push(jobId);
    return keep({ ...run, submitted: true, clicked: true, confirmation: "Thank you for applying" });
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
