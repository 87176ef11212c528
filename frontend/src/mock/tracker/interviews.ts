// The mock's interview log: the four interview bindings over the tracker
// mock's applications, with the program's checks (a known kind and outcome,
// a job with an application), its text limits and its move of a fresh
// application to "interview".
import { type Interview, InterviewKinds, InterviewOutcomes, MaxInterviewer, MaxNotes } from "../../screens/tracker/Interviews";
import type { MockApp } from "./tracker-types";

type Changed = () => void;

type MockInterview = Omit<Interview, "company" | "title"> & { createdAt: string; updatedAt: string };

const Hour = 3_600_000;

// The first n characters (code points), trimmed when cut.
function cut(s: string, n: number): string {
  const chars = Array.from(s);
  return chars.length <= n ? s : chars.slice(0, n).join("").trim();
}

export function mockInterviewBindings(
  appOf: (jobId: string) => MockApp | null,
  toInterview: (jobId: string) => void,
  changed: Changed,
  seed: { jobId: string; inHours: number; kind: string; interviewer: string }[],
): Record<string, (...args: unknown[]) => unknown> {
  let next = 1;
  const stored: MockInterview[] = seed.map((s) => {
    const at = new Date(Date.now() + s.inHours * Hour).toISOString();
    return { id: next++, jobId: s.jobId, scheduledAt: at, kind: s.kind, interviewer: s.interviewer, notes: "", outcome: "pending", createdAt: at, updatedAt: at };
  });
  const view = (iv: MockInterview) => {
    const app = appOf(iv.jobId);
    return { ...iv, company: app?.company ?? "", title: app?.title ?? "" };
  };
  // Scheduled ones by time, then unscheduled ones, ties by id.
  const order = (a: MockInterview, b: MockInterview) => {
    if (a.jobId !== b.jobId) return a.jobId < b.jobId ? -1 : 1;
    if (!!a.scheduledAt !== !!b.scheduledAt) return a.scheduledAt ? -1 : 1;
    if (a.scheduledAt && b.scheduledAt && a.scheduledAt !== b.scheduledAt) return Date.parse(a.scheduledAt) - Date.parse(b.scheduledAt);
    return a.id - b.id;
  };
  return {
    ListInterviews: () => [...stored].sort(order).map(view),
    UpcomingInterviews: () => {
      const from = Date.now() - 2 * Hour;
      return stored
        .filter((iv) => iv.outcome === "pending" && iv.scheduledAt && Date.parse(iv.scheduledAt) >= from)
        .sort((a, b) => Date.parse(a.scheduledAt!) - Date.parse(b.scheduledAt!) || a.id - b.id)
        .slice(0, 10)
        .map(view);
    },
    SaveInterview: (arg) => {
      const iv = arg as Partial<MockInterview>;
      const kind = String(iv.kind ?? "");
      const outcome = String(iv.outcome || "pending");
      const jobId = String(iv.jobId ?? "");
      if (!InterviewKinds.includes(kind)) throw `unknown interview type ${JSON.stringify(kind)}`;
      if (!InterviewOutcomes.includes(outcome)) throw `unknown interview outcome ${JSON.stringify(outcome)}`;
      const app = appOf(jobId);
      if (!app) throw `application ${jobId}: store: not found`;
      const now = new Date().toISOString();
      const at = iv.scheduledAt ? new Date(iv.scheduledAt) : null;
      const fields = {
        jobId,
        scheduledAt: at && !Number.isNaN(at.getTime()) ? at.toISOString() : null,
        kind,
        interviewer: cut(String(iv.interviewer ?? "").split(/\s+/).filter(Boolean).join(" "), MaxInterviewer),
        notes: cut(String(iv.notes ?? "").trim(), MaxNotes),
        outcome,
      };
      let saved: MockInterview;
      if (!iv.id) {
        saved = { id: next++, ...fields, createdAt: now, updatedAt: now };
        stored.push(saved);
      } else {
        const old = stored.find((x) => x.id === iv.id && x.jobId === jobId);
        if (!old) throw "store: not found";
        Object.assign(old, fields, { updatedAt: now });
        saved = old;
      }
      if (app.status === "applied" || app.status === "replied") {
        toInterview(jobId);
        changed();
      }
      return view(saved);
    },
    DeleteInterview: (id) => {
      const i = stored.findIndex((x) => x.id === id);
      if (i >= 0) stored.splice(i, 1);
      return null;
    },
  };
}
