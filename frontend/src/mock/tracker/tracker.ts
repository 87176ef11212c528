// The mock's tracker board: a few jobs in working stages and applications,
// one that needs attention, one pending "did you apply?" question, apply
// signals that put any job of the mock on the board, and posting checks that
// report their progress through "vivizev:check", "queue:expiry" and
// "jobs:check"; the interview log of the applications, with one interview
// tomorrow.
import { mockInterviewBindings } from "./interviews";
import type { TrackerJob } from "../../screens/tracker/tracker-data";
import type { MockApp } from "./tracker-types";
import { application, jobView } from "../records";

type Emit = (name: string, payload: unknown) => void;

// The job as the tracker reads it; the reason it was set aside is kept
// apart, and the failure's text made when the board is read.
interface MockJob extends Omit<TrackerJob, "failReason" | "setAside"> {
  filteredReason: string;
}
interface MockItem {
  job: MockJob;
  // "ready" is off the board.
  stage: string;
  app: MockApp | null;
  signals: { kind: string; at: string }[];
  confirmation: { state: "" | "dismissed" | "snoozed"; until: number; at: number };
  before: string;
}

// A job of the rest of the mock (the job list) as the tracker sees it.
export type JobLookup = (id: string) => { id: string; company: string; title: string; location?: string; url?: string; status?: string } | null;

const SignalKinds = ["open_site", "copy_answers", "copy_letter", "open_resume", "open_letter"];
const SignalWindow = 7 * 86_400_000;
const Snooze = 4 * 3_600_000;
const Closed = "Filtered: the posting is closed";
const Expired = "Filtered: the posting expired";

const AppStatuses = ["applied", "replied", "interview", "offer", "rejected", "ghosted"];
const Day = 86_400_000;

function sample(params: URLSearchParams): MockItem[] {
  const now = Date.now();
  const job = (i: number, company: string, title: string, status = "queued", more: Partial<MockJob> = {}): MockJob => ({
    id: `greenhouse:${company.toLowerCase()}:${2000 + i}`,
    company,
    title,
    location: "Remote",
    url: `https://boards.example/${company.toLowerCase()}/${2000 + i}`,
    status,
    filteredReason: "",
    mayHaveBeenSent: false,
    ...more,
  });
  const app = (j: { id: string; company: string; title: string }, status: string, method = "manual"): MockApp => ({
    jobId: j.id,
    company: j.company,
    title: j.title,
    status,
    notes: "",
    method,
    appliedAt: new Date(now - 3 * Day).toISOString(),
  });
  const a = job(1, "Acme", "Backend Engineer");
  const b = job(2, "Globex", "Platform Engineer");
  const c = job(3, "Initech", "Payments Engineer", "filtered", { filteredReason: Closed });
  const d = job(4, "Umbrella", "Data Engineer", "applied");
  const e = job(5, "Hooli", "Site Reliability Engineer", "applied");
  const f = job(6, "Soylent", "API Engineer", "failed", { mayHaveBeenSent: true });
  // Queued but not on the board: the queue check sets it aside.
  const g = job(7, "Stark", "Systems Engineer");
  // "byhand": Acme and Globex were added by hand (no board to ask), and
  // Soylent's board does not answer.
  if (params.has("byhand")) {
    for (const j of [a, b]) {
      j.id = `manual:pasted:${j.company.toLowerCase().padEnd(16, "0")}`;
      j.url = "";
    }
  }
  const none = { state: "" as const, until: 0, at: 0 };
  return [
    { job: a, stage: "filling", app: null, signals: [{ kind: "open_site", at: new Date(now - 3600_000).toISOString() }], confirmation: none, before: "" },
    { job: b, stage: "saved", app: null, signals: [], confirmation: none, before: "" },
    { job: c, stage: "posting_closed", app: null, signals: [], confirmation: none, before: "" },
    { job: d, stage: "applied", app: app(d, "applied"), signals: [], confirmation: none, before: "queued" },
    { job: e, stage: "interview", app: app(e, "interview", "engine"), signals: [], confirmation: none, before: "queued" },
    { job: f, stage: "filling", app: null, signals: [], confirmation: none, before: "" },
    { job: g, stage: "ready", app: null, signals: [], confirmation: none, before: "" },
    // "tracked=ID": a job of the Jobs list being filled (its dry run left a
    // question the user answered in the inbox, say) is on the board too.
    ...params.getAll("tracked").map((id) => ({
      job: { ...job(0, "Tracked", "Tracked job"), id },
      stage: "filling",
      app: null,
      signals: [],
      confirmation: none,
      before: "",
    })),
  ];
}

// "slowcheck" in the page's query makes each posting of the tracker's check
// take 2 s, so a page test can cancel it on a busy machine; the checks of
// stored postings keep their pace, as nothing cancels them.
// "autocheck" makes the daily check of stored postings due at start.
// "stale" dates the Umbrella application 20 days and the Hooli interview
// 30 days back, so the reminder of stale applications shows.
export function mockTrackerBindings(
  emit: Emit,
  params: URLSearchParams = new URLSearchParams(),
  lookup: JobLookup = () => null,
): Record<string, (...args: unknown[]) => unknown> {
  const trackerStepMs = params.has("slowcheck") ? 2000 : 400;
  const items = sample(params);
  // The stage log, as the program's: one entry per change of an
  // application's status (the seeded interview's among them); the week's
  // replies and interviews are the jobs it holds in that status since.
  const stages: { jobId: string; status: string; at: number }[] = items
    .filter((it) => it.app?.status === "interview")
    .map((it) => ({ jobId: it.job.id, status: "interview", at: Date.now() - Day }));
  const moved = (it: (typeof items)[number], status: string) => {
    if (it.app && it.app.status !== status) stages.push({ jobId: it.job.id, status, at: Date.now() });
  };
  const week = (status: string) => new Set(stages.filter((x) => x.status === status && x.at >= Date.now() - 7 * Day).map((x) => x.jobId)).size;
  let checking: { cancelled: boolean } | null = null;
  let autoDue = params.has("autocheck");
  let seenAt = 0;
  // A job of the board, else one of the job list, taken in off the board.
  const find = (id: unknown) => {
    let it = items.find((x) => x.job.id === id);
    if (!it) {
      const j = lookup(String(id));
      if (!j) throw "store: not found";
      it = {
        job: { id: j.id, company: j.company, title: j.title, location: j.location ?? "", url: j.url ?? "", status: j.status ?? "scored", filteredReason: "", mayHaveBeenSent: false },
        stage: "ready",
        app: null,
        signals: [],
        confirmation: { state: "", until: 0, at: 0 },
        before: "",
      };
      items.push(it);
    }
    return it;
  };
  // Whether a job's "did you apply?" question is pending now.
  const pending = (it: MockItem, now: number) => {
    if (it.app || it.job.status === "applied" || it.job.status === "applying") return false;
    const recent = it.signals.filter((s) => Date.parse(s.at) >= now - SignalWindow);
    if (recent.length === 0) return false;
    const c = it.confirmation;
    if (c.state === "dismissed" && Date.parse(recent[0].at) <= c.at) return false;
    if (c.state === "snoozed" && c.until > now) return false;
    return true;
  };
  // When each item entered its stage, as the program keeps it: a move
  // starts the time again.
  const stageTimes = new Map<string, { stage: string; at: string }>();
  if (params.has("stale")) {
    for (const [company, days] of [["Umbrella", 20], ["Hooli", 30]] as const) {
      const it = items.find((x) => x.job.company === company)!;
      stageTimes.set(it.job.id, { stage: it.stage, at: new Date(Date.now() - days * Day).toISOString() });
    }
  }
  const stageAt = (it: MockItem) => {
    const known = stageTimes.get(it.job.id);
    if (known && known.stage === it.stage) return known.at;
    const at = new Date().toISOString();
    stageTimes.set(it.job.id, { stage: it.stage, at });
    return at;
  };
  const itemView = (it: MockItem) => ({
    job: jobView({ ...it.job, failReason: it.job.status === "failed" ? "May have been sent — check your email/ATS before retrying" : "" }),
    app: it.app && application(it.app),
    stage: it.stage,
    stageChangedAt: stageAt(it),
    drafts: 0,
    missingRequired: 0,
    missingFieldKeys: [],
  });
  const changed = () => emit("jobs:changed", {});
  const mark = (it: MockItem, day: unknown) => {
    const text = typeof day === "string" ? day.trim() : "";
    if (text && new Date(text + "T00:00:00").getTime() > Date.now()) throw "pipeline: the applied date is in the future";
    it.before = it.job.status;
    it.job.status = "applied";
    it.job.filteredReason = "";
    it.app = {
      jobId: it.job.id,
      company: it.job.company,
      title: it.job.title,
      status: "applied",
      notes: "",
      method: "manual",
      appliedAt: text ? `${text}T00:00:00Z` : new Date().toISOString(),
    };
    it.stage = "applied";
  };
  // A job back from "applied" takes the working stage its state gives.
  const workingStage = (it: MockItem) =>
    it.job.status === "filtered" && (it.job.filteredReason === Closed || it.job.filteredReason === Expired) ? "posting_closed" : "filling";
  const unmark = (it: MockItem) => {
    if (it.app!.method !== "manual") throw "this application was sent by the app; it can't move back";
    it.app = null;
    it.job.status = it.before || "queued";
    it.stage = it.signals.length > 0 || it.before ? workingStage(it) : "ready";
    it.confirmation = { state: "", until: 0, at: 0 };
    changed();
  };
  // Globex and Stark prove closed; the queue check and the stored-jobs
  // check differ in their result's names and in the reason they set.
  const runCheck = async (event: string, candidates: MockItem[], stepMs = 400, extra: { auto?: boolean; skipped?: number } = {}) => {
    if (checking) throw "a check for expired postings is already running";
    const me = { cancelled: false };
    checking = me;
    const r = { running: true, total: candidates.length, checked: 0, closed: 0, unknown: 0, notAsked: 0, closedIds: [] as string[], cancelled: false };
    const copy = () => {
      if (event === "queue:expiry") {
        return { running: r.running, total: r.total, checked: r.checked, expired: r.closed, unknown: r.unknown, notAsked: r.notAsked, expiredIds: [...r.closedIds], cancelled: r.cancelled };
      }
      if (event === "jobs:check") {
        return { running: r.running, ...(extra.auto ? { auto: true } : {}), total: r.total, checked: r.checked, closed: r.closed, unknown: r.unknown, notAsked: r.notAsked, skipped: extra.skipped ?? 0, closedIds: [...r.closedIds], cancelled: r.cancelled };
      }
      return { ...r, closedIds: [...r.closedIds] };
    };
    emit(event, copy());
    for (const it of candidates) {
      await new Promise((go) => setTimeout(go, stepMs));
      if (me.cancelled) break;
      r.checked++;
      if (it.job.id.startsWith("manual:") || it.job.id.startsWith("linkedin:")) {
        // As the board client answers a job with no board to ask: unknown,
        // without a request.
        r.unknown++;
        r.notAsked++;
      } else if (params.has("byhand") && it.job.company === "Soylent") {
        r.unknown++;
      } else if (it.job.company === "Globex" || it.job.company === "Stark") {
        it.job.status = "filtered";
        it.job.filteredReason = event === "queue:expiry" ? Expired : Closed;
        if (it.stage !== "ready") it.stage = "posting_closed";
        r.closed++;
        r.closedIds.push(it.job.id);
        changed();
      }
      emit(event, copy());
    }
    r.running = false;
    r.cancelled = me.cancelled && r.checked < r.total;
    checking = null;
    emit(event, copy());
    return copy();
  };
  const checkable = ["new", "scored", "tailored", "tailor_failed", "queued", "failed"];
  return {
    GetVivizev: () => {
      const now = Date.now();
      return {
        items: items.filter((it) => it.stage !== "ready").map(itemView),
        confirmations: items
          .filter((it) => pending(it, now))
          .map((it) => {
            const recent = it.signals.filter((s) => Date.parse(s.at) >= now - SignalWindow);
            const counting = recent.filter((s) => it.confirmation.state !== "dismissed" || Date.parse(s.at) > it.confirmation.at);
            return { jobId: it.job.id, signals: recent.slice(0, 5), firstAt: counting[counting.length - 1].at };
          }),
        // As the program counts: applications the user marked by hand do not.
        appliedToday: items.filter((it) => it.app && it.app.method !== "manual" && Date.parse(it.app.appliedAt) > now - Day).length,
        dailyCap: 10,
        summary: { sentWeek: items.filter((it) => it.app).length, repliesWeek: week("replied"), interviewsWeek: week("interview"), newMatches: seenAt ? 0 : 2 },
      };
    },
    SetVivizevStage: (id, stage, day) => {
      const it = find(id);
      if (stage === "ready") {
        if (it.app) unmark(it);
        return itemView(it);
      }
      if (!AppStatuses.includes(String(stage))) throw `pipeline: unknown stage ${JSON.stringify(stage)}`;
      if (!it.app) mark(it, day);
      moved(it, String(stage));
      it.app!.status = String(stage);
      it.stage = String(stage);
      changed();
      return itemView(it);
    },
    MoveApplication: (id, status) => {
      const it = find(id);
      if (!AppStatuses.includes(String(status))) throw `pipeline: unknown application status ${JSON.stringify(status)}`;
      if (!it.app) throw `application ${String(id)}: store: not found`;
      if (it.app.status !== status) {
        moved(it, String(status));
        it.app.status = String(status);
        it.stage = String(status);
        changed();
      }
      return { ...it.app };
    },
    UnmarkApplied: (id) => {
      const it = find(id);
      if (!it.app) throw `application ${String(id)}: store: not found`;
      unmark(it);
      return null;
    },
    SetVivizevMember: (id, member) => {
      const it = find(id);
      if (member) {
        if (it.stage === "ready") it.stage = workingStage(it);
      } else {
        if (it.app || it.job.status === "applying") {
          throw "this job has an application or is being sent; it can't leave the Pipeline";
        }
        it.stage = "ready";
      }
      changed();
      return itemView(it);
    },
    SetApplicationStatus: (id, status, notes) => {
      const it = find(id);
      if (!it.app) throw `application ${String(id)}: store: not found`;
      // As the program's: no stage row.
      it.app.status = String(status);
      it.stage = String(status);
      it.app.notes = String(notes);
      changed();
      return null;
    },
    MarkJobsSeen: () => {
      seenAt = Date.now();
      return null;
    },
    // As the program: the job joins the board, no event is sent.
    RecordApplySignal: (id, kind) => {
      const it = find(id);
      if (it.job.status === "applied" || it.job.status === "applying") return null;
      if (!SignalKinds.includes(String(kind))) throw `store: unknown apply signal ${JSON.stringify(kind)}`;
      it.signals.unshift({ kind: String(kind), at: new Date().toISOString() });
      if (it.stage === "ready") it.stage = workingStage(it);
      return null;
    },
    AnswerApplyConfirmation: (id, answer, day) => {
      const it = find(id);
      const now = Date.now();
      if (answer === "applied") {
        if (it.app) return itemView(it);
        mark(it, day);
      } else if (answer === "not_applied") {
        it.confirmation = { state: "dismissed", until: 0, at: now };
      } else if (answer === "still_filling") {
        it.confirmation = { state: "snoozed", until: now + Snooze, at: now };
      } else {
        throw `pipeline: unknown answer ${JSON.stringify(answer)}`;
      }
      changed();
      return itemView(it);
    },
    CheckVivizev: () =>
      runCheck("vivizev:check", items.filter((it) => !it.app && it.stage !== "ready" && checkable.includes(it.job.status)), trackerStepMs),
    CheckQueueExpiry: () => runCheck("queue:expiry", items.filter((it) => it.job.status === "queued")),
    // The stored jobs off the board (here, the queued one).
    CheckJobs: (ids) => {
      const list = Array.isArray(ids) && ids.length > 0 ? items.filter((it) => ids.includes(it.job.id)) : items.filter((it) => it.stage === "ready");
      return runCheck("jobs:check", list.filter((it) => !it.app && checkable.includes(it.job.status)));
    },
    AutoCheckJobs: () => {
      if (!autoDue || checking) return false;
      autoDue = false;
      const list = items.filter((it) => it.stage === "ready" && checkable.includes(it.job.status));
      if (list.length === 0) return false;
      void runCheck("jobs:check", list, undefined, { auto: true }).catch(() => {});
      return true;
    },
    CancelExpiryCheck: () => {
      if (checking) checking.cancelled = true;
      return null;
    },
    ReopenClosedPosting: (id) => {
      const it = find(id);
      if (it.job.status === "filtered" && (it.job.filteredReason === Closed || it.job.filteredReason === Expired)) {
        it.job.status = "queued";
        it.job.filteredReason = "";
      }
      if (it.stage === "posting_closed") it.stage = "filling";
      changed();
      return itemView(it);
    },
    RestoreExpired: (ids) => {
      const out: string[] = [];
      for (const id of Array.isArray(ids) ? ids : []) {
        const it = items.find((x) => x.job.id === id);
        if (!it || it.job.status !== "filtered" || it.job.filteredReason !== Expired) continue;
        it.job.status = "queued";
        it.job.filteredReason = "";
        if (it.stage === "posting_closed") it.stage = "filling";
        out.push(String(id));
      }
      if (out.length > 0) changed();
      return out;
    },
    ...mockInterviewBindings(
      (id) => items.find((x) => x.job.id === id)?.app ?? null,
      (id) => {
        const it = find(id);
        moved(it, "interview");
        it.app!.status = "interview";
        it.stage = "interview";
      },
      changed,
      [{ jobId: "greenhouse:hooli:2005", inHours: 26, kind: "technical", interviewer: "Dana Reyes" }],
    ),
  };
}
