// The mock's applying: a dry run fills a sample form for each job (one
// required field left unfilled for jobs whose id ends in "-gap"), with
// progress events; a submit sends only jobs that had a clean dry run and
// records each send, so the page tests can count them.
type Emit = (name: string, payload: unknown) => void;

export interface MockApplyState {
  sends: string[];
}

export function mockApplyBindings(emit: Emit, state: MockApplyState): Record<string, (...args: unknown[]) => unknown> {
  let nextId = 1;
  const reviewed = new Set<string>();
  const fill = (jobId: string, mode: string) => {
    emit("apply:progress", { jobId, stage: "fill", message: `Filling ${jobId}…` });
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
        ...(gap ? [{ label: "CPF", value: "", required: true }] : []),
      ],
      unfilled: gap ? [{ label: "CPF", value: "", required: true }] : [],
      error: "",
      submitted: false,
      clicked: false,
      confirmation: "",
    };
    if (mode === "dry_run") {
      if (gap) reviewed.delete(jobId);
      else reviewed.add(jobId);
      return run;
    }
    if (!reviewed.has(jobId)) return { ...run, error: "apply: run a dry run and review it before sending" };
    reviewed.delete(jobId);
    state.sends.push(jobId);
    return { ...run, submitted: true, clicked: true, confirmation: "Thank you for applying" };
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
