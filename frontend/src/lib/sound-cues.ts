// Which clip the page's background happenings play: the end of a batch of
// applications and the end of a job search. The player throttles the rest.
import { onEvent } from "./backend";
import { call } from "./calls";
import { num, record, text } from "./normalize";
import type { Clip } from "./sounds";

export interface Cue {
  clip: Clip;
  key?: string;
}

// A batch's runs: "bloom" when a submit sent at least one, and a "shrug"
// for each job whose run failed (a cancelled run is the user's own doing).
export function applyOutcomeCues(mode: string, runs: { jobId: string; submitted: boolean; error: string }[]): Cue[] {
  const cues: Cue[] = [];
  if (mode === "submit" && runs.some((r) => r.submitted)) cues.push({ clip: "bloom" });
  const failed = new Set<string>();
  for (const r of runs) {
    if (r.error && r.error !== "cancelled" && !failed.has(r.jobId)) {
      failed.add(r.jobId);
      cues.push({ clip: "shrug", key: r.jobId });
    }
  }
  return cues;
}

// A finished run found new jobs when some of the new ones passed both the
// filters and the AI triage.
export function runFoundNew(run: unknown): boolean {
  const r = record(run);
  return num(r.newJobs) - num(r.filtered) - num(r.aiFiltered) > 0;
}

// Plays "ping" when a run (started here or by the schedule) ends having
// found new jobs: its record is read back once its last progress arrives.
export function followRunSounds(play: (clip: Clip) => void): () => void {
  return onEvent("pipeline:progress", (p) => {
    if (text(record(p).stage) !== "done") return;
    call<unknown>("GetDashboard").then(
      (d) => {
        if (runFoundNew(record(d).lastRun)) play("ping");
      },
      () => {},
    );
  });
}
