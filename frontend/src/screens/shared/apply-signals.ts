// Signs that the user is applying to a job by hand (the employer's site
// opened, the answers or the letter copied, a document opened), reported to
// the program so the tracker can ask "did you apply?". A signal that fails
// to reach the program only loses that question: it never shows an error.
import { call } from "../../lib/calls";

export const ApplySignalKinds = ["open_site", "copy_answers", "copy_letter", "open_resume", "open_letter"] as const;
export type ApplySignalKind = (typeof ApplySignalKinds)[number];

export function recordApplySignal(jobId: string, kind: ApplySignalKind): void {
  if (!jobId) return;
  void call("RecordApplySignal", jobId, kind).catch(() => {});
}

// The user looked at the job list: new matches count from now on.
export function markJobsSeen(): void {
  void call("MarkJobsSeen").catch(() => {});
}
