// The mock's tracker board: a few jobs in working stages and applications,
// one pending "did you apply?" question, and posting checks that report
// their progress through "vivizev:check" and "queue:expiry"; the interview
// log of the applications, with one interview tomorrow.
import { mockInterviewBindings } from "./interviews";
import type { MockApp } from "./tracker-types";

type Emit = (name: string, payload: unknown) => void;

interface MockItem {
  job: { id: string; company: string; title: string; location: string; status: string };
  stage: string;
  app: MockApp | null;
  signals: { kind: string; at: string }[];
  confirmation: "" | "dismissed" | "snoozed";
  before: string;
}

const AppStatuses = ["applied", "replied", "interview", "offer", "rejected", "ghosted"];
const Day = 86_400_000;

function sample(): MockItem[] {
  const now = Date.now();
  const job = (i: number, company: string, title: string, status = "queued") => ({
    id: `greenhouse:${company.toLowerCase()}:${2000 + i}`,
    company,
    title,
    location: "Remote",
    status,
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
  const c = job(3, "Initech", "Payments Engineer", "filtered");
  const d = job(4, "Umbrella", "Data Engineer", "applied");
  const e = job(5, "Hooli", "Site Reliability Engineer", "applied");
  return [
    { job: a, stage: "filling", app: null, signals: [{ kind: "open_site", at: new Date(now - 3600_000).toISOString() }], confirmation: "", before: "" },
    { job: b, stage: "saved", app: null, signals: [], confirmation: "", before: "" },
    { job: c, stage: "posting_closed", app: null, signals: [], confirmation: "", before: "" },
    { job: d, stage: "applied", app: app(d, "applied"), signals: [], confirmation: "", before: "queued" },
    { job: e, stage: "interview", app: app(e, "interview", "engine"), signals: [], confirmation: "", before: "queued" },
  ];
}

// "slowcheck" in the page's query makes each posting of the tracker's check
// take 2 s, so a page test can cancel it on a busy machine.
export function mockTrackerBindings(
  emit: Emit,
  params: URLSearchParams = new URLSearchParams(),
): Record<string, (...args: unknown[]) => unknown> {
  const checkStepMs = params.has("slowcheck") ? 2000 : 400;
  const items = sample();
  let checking: { cancelled: boolean } | null = null;
  const find = (id: unknown) => {
    const it = items.find((x) => x.job.id === id);
    if (!it) throw `job ${String(id)}: store: not found`;
    return it;
  };
  const itemView = (it: MockItem) => ({
    job: it.job,
    app: it.app,
    stage: it.stage,
    stageChangedAt: new Date().toISOString(),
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
    it.app = {
      jobId: it.job.id,
      company: it.job.company,
      title: it.job.title,
      status: "applied",
      notes: "",
      method: "manual",
      appliedAt: new Date().toISOString(),
    };
    it.stage = "applied";
  };
  const runCheck = async (event: string, candidates: MockItem[], stepMs = 400) => {
    if (checking) throw "a check for expired postings is already running";
    const me = { cancelled: false };
    checking = me;
    const r = { running: true, total: candidates.length, checked: 0, closed: 0, unknown: 0, closedIds: [] as string[], cancelled: false };
    const copy = () => (event === "queue:expiry" ? { running: r.running, total: r.total, checked: r.checked, expired: r.closed, unknown: r.unknown, expiredIds: [...r.closedIds], cancelled: r.cancelled } : { ...r, closedIds: [...r.closedIds] });
    emit(event, copy());
    for (const it of candidates) {
      await new Promise((go) => setTimeout(go, stepMs));
      if (me.cancelled) break;
      r.checked++;
      if (it.job.company === "Globex") {
        it.job.status = "filtered";
        it.stage = "posting_closed";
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
  return {
    GetVivizev: () => ({
      items: items.filter((it) => it.stage !== "ready").map(itemView),
      confirmations: items
        .filter((it) => !it.app && it.signals.length > 0 && it.confirmation === "")
        .map((it) => ({ jobId: it.job.id, signals: it.signals.slice(0, 5), firstAt: it.signals[it.signals.length - 1].at })),
      appliedToday: items.filter((it) => it.app && Date.parse(it.app.appliedAt) > Date.now() - Day).length,
      dailyCap: 10,
      summary: { sentWeek: items.filter((it) => it.app).length, repliesWeek: 0, interviewsWeek: 1, newMatches: 2 },
    }),
    SetVivizevStage: (id, stage, day) => {
      const it = find(id);
      if (stage === "ready") {
        if (it.app) {
          if (it.app.method !== "manual") throw "this application was sent by the app; it can't move back";
          it.app = null;
          it.job.status = it.before || "queued";
          it.stage = "filling";
          changed();
        }
        return itemView(it);
      }
      if (!AppStatuses.includes(String(stage))) throw `pipeline: unknown stage ${JSON.stringify(stage)}`;
      if (!it.app) mark(it, day);
      it.app!.status = String(stage);
      it.stage = String(stage);
      changed();
      return itemView(it);
    },
    MoveApplication: (id, status) => {
      const it = find(id);
      if (!it.app) throw `application ${String(id)}: store: not found`;
      it.app.status = String(status);
      it.stage = String(status);
      changed();
      return it.app;
    },
    UnmarkApplied: (id) => {
      const it = find(id);
      if (!it.app) throw `application ${String(id)}: store: not found`;
      if (it.app.method !== "manual") throw "this application was sent by the app; it can't move back";
      it.app = null;
      it.job.status = it.before || "queued";
      it.stage = "filling";
      changed();
      return null;
    },
    SetVivizevMember: (id, member) => {
      const it = find(id);
      if (!member && (it.app || it.job.status === "applying")) {
        throw "this job has an application or is being sent; it can't leave the Vivizev";
      }
      it.stage = member ? "filling" : "ready";
      changed();
      return itemView(it);
    },
    SetApplicationStatus: (id, status, notes) => {
      const it = find(id);
      if (!it.app) throw `application ${String(id)}: store: not found`;
      it.app.status = String(status);
      it.stage = String(status);
      it.app.notes = String(notes);
      changed();
      return null;
    },
    MarkJobsSeen: () => null,
    RecordApplySignal: (id, kind) => {
      const it = find(id);
      if (!it.app) it.signals.unshift({ kind: String(kind), at: new Date().toISOString() });
      return null;
    },
    AnswerApplyConfirmation: (id, answer, day) => {
      const it = find(id);
      if (answer === "applied") {
        if (!it.app) mark(it, day);
      } else if (answer === "not_applied") {
        it.confirmation = "dismissed";
      } else if (answer === "still_filling") {
        it.confirmation = "snoozed";
      } else {
        throw `pipeline: unknown answer ${JSON.stringify(answer)}`;
      }
      changed();
      return itemView(it);
    },
    CheckVivizev: () =>
      runCheck("vivizev:check", items.filter((it) => !it.app && it.stage !== "posting_closed" && it.stage !== "ready"), checkStepMs),
    CheckQueueExpiry: () => runCheck("queue:expiry", items.filter((it) => it.job.status === "queued")),
    CancelExpiryCheck: () => {
      if (checking) checking.cancelled = true;
      return null;
    },
    ReopenClosedPosting: (id) => {
      const it = find(id);
      it.job.status = "queued";
      it.stage = "filling";
      changed();
      return itemView(it);
    },
    RestoreExpired: () => [],
    AutoCheckJobs: () => false,
    ...mockInterviewBindings(
      (id) => items.find((x) => x.job.id === id)?.app ?? null,
      (id) => {
        const it = find(id);
        it.app!.status = "interview";
        it.stage = "interview";
      },
      changed,
      [{ jobId: "greenhouse:hooli:2005", inHours: 26, kind: "technical", interviewer: "Dana Reyes" }],
    ),
  };
}
