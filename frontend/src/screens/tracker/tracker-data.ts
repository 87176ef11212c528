// The tracker board's data: the board as it arrives, which column each item
// sits in, what a move calls, the optimistic change a move shows at once, and
// when a move may still be undone.
import { BoardColumn, boardColumn, bool, list, num, record, text, TrackerStage, trackerStage } from "../../lib/normalize";

export const AppStatuses = ["applied", "replied", "interview", "offer", "rejected", "ghosted"] as const;
export type AppStatus = (typeof AppStatuses)[number];

export interface TrackerJob {
  id: string;
  company: string;
  title: string;
  location: string;
  url: string;
  status: string;
  failReason: string;
  setAside: string;
  mayHaveBeenSent: boolean;
}
export interface TrackerApp {
  jobId: string;
  status: string;
  notes: string;
  method: string;
  appliedAt: string;
}
export interface TrackerItem {
  job: TrackerJob;
  app: TrackerApp | null;
  stage: TrackerStage;
  stageChangedAt: string;
  drafts: number;
  missingRequired: number;
  missingFieldKeys: string[];
}
export interface ApplySignal {
  kind: string;
  at: string;
}
export interface Confirmation {
  jobId: string;
  signals: ApplySignal[];
  firstAt: string;
}
export interface Board {
  items: TrackerItem[];
  confirmations: Confirmation[];
  appliedToday: number;
  dailyCap: number;
  summary: { sentWeek: number; repliesWeek: number; interviewsWeek: number; newMatches: number };
}

function trackerJob(v: unknown): TrackerJob {
  const j = record(v);
  return {
    id: text(j.id),
    company: text(j.company),
    title: text(j.title),
    location: text(j.location),
    url: text(j.url),
    status: text(j.status),
    failReason: text(j.failReason),
    setAside: text(j.setAside),
    mayHaveBeenSent: bool(j.mayHaveBeenSent),
  };
}

function trackerApp(v: unknown): TrackerApp | null {
  if (v === null || typeof v !== "object") return null;
  const a = record(v);
  return { jobId: text(a.jobId), status: text(a.status), notes: text(a.notes), method: text(a.method), appliedAt: text(a.appliedAt) };
}

export function trackerItem(v: unknown): TrackerItem {
  const it = record(v);
  return {
    job: trackerJob(it.job),
    app: trackerApp(it.app),
    stage: trackerStage(it.stage),
    stageChangedAt: text(it.stageChangedAt),
    drafts: num(it.drafts),
    missingRequired: num(it.missingRequired),
    missingFieldKeys: list<unknown>(it.missingFieldKeys).map(text),
  };
}

export function trackerBoard(v: unknown): Board {
  const b = record(v);
  const s = record(b.summary);
  return {
    items: list(b.items, trackerItem),
    confirmations: list(b.confirmations, (c) => {
      const r = record(c);
      return {
        jobId: text(r.jobId),
        signals: list(r.signals, (x) => ({ kind: text(record(x).kind), at: text(record(x).at) })),
        firstAt: text(r.firstAt),
      };
    }),
    appliedToday: num(b.appliedToday),
    dailyCap: num(b.dailyCap, 10),
    summary: {
      sentWeek: num(s.sentWeek),
      repliesWeek: num(s.repliesWeek),
      interviewsWeek: num(s.interviewsWeek),
      newMatches: num(s.newMatches),
    },
  };
}

const ActiveStages: readonly TrackerStage[] = ["filling", "saved", "sending", "ready"];
export function isActive(stage: TrackerStage): boolean {
  return ActiveStages.includes(stage);
}

// A working item whose job may have been sent, failed, or could not be
// tailored needs the user's look before anything else happens to it.
export function needsAttention(it: TrackerItem): boolean {
  if (!isActive(it.stage)) return false;
  return it.job.mayHaveBeenSent || it.job.status === "failed" || it.job.status === "tailor_failed";
}

export function columnOf(it: TrackerItem): BoardColumn {
  return boardColumn(it.stage, { missingRequired: it.missingRequired > 0, needsAttention: needsAttention(it) });
}

// The stage a card dropped on a column moves to; null where nothing may be
// dropped (attention and posting closed are set by the program, not by hand).
export function dropStage(col: BoardColumn): TrackerStage | null {
  switch (col) {
    case "filling":
    case "saved":
      return "ready";
    case "closed":
      return "rejected";
    case "attention":
    case "posting_closed":
      return null;
    default:
      return col;
  }
}

// Whether the item may be moved to stage by hand: back to a working stage
// only for an application the user recorded, and never to where it is.
export function canMove(it: TrackerItem, stage: TrackerStage): boolean {
  if (stage === it.stage) return false;
  if (stage === "ready") return it.app?.method === "manual";
  if (!(AppStatuses as readonly string[]).includes(stage)) return false;
  // A job being sent or whose posting closed gets no hand-made mark.
  return it.app !== null || (it.stage !== "sending" && it.stage !== "posting_closed");
}

// The binding and its arguments for a move: an existing application changes
// its status or, back to a working stage, has its hand-made mark taken
// away; a job without one gets it through the stage move.
// appliedOn ("YYYY-MM-DD" or empty) dates an application the move creates.
export function moveCall(it: TrackerItem, stage: TrackerStage, via: string, appliedOn = ""): [string, unknown[]] {
  if (it.app && stage === "ready") return ["UnmarkApplied", [it.job.id]];
  if (it.app) return ["MoveApplication", [it.job.id, stage, via]];
  return ["SetVivizevStage", [it.job.id, stage, appliedOn, via]];
}

// The day of an application's applied time in the user's time zone (the
// page's own unless one is given), as a re-mark takes it: the program writes
// the time in UTC, whose day is a day ahead late in the evening west of UTC
// and a day behind early in the morning east of it. A time that does not
// read keeps its written day.
export function appliedDay(app: TrackerApp | null, timeZone?: string): string {
  const at = app?.appliedAt ?? "";
  const m = /^(\d{4}-\d{2}-\d{2})T/.exec(at);
  if (!m) return "";
  const t = new Date(at);
  if (Number.isNaN(t.getTime())) return m[1];
  const parts = new Intl.DateTimeFormat("en-US", { timeZone, year: "numeric", month: "2-digit", day: "2-digit" }).formatToParts(t);
  const part = (type: string) => parts.find((p) => p.type === type)?.value ?? "";
  return `${part("year")}-${part("month")}-${part("day")}`;
}

// The board as it looks right after the move, before the program answers.
export function movedBoard(b: Board, jobId: string, stage: TrackerStage): Board {
  return {
    ...b,
    items: b.items.map((it) => {
      if (it.job.id !== jobId) return it;
      if (stage === "ready" || !(AppStatuses as readonly string[]).includes(stage)) {
        return { ...it, stage, app: null };
      }
      const app = it.app ?? { jobId, status: stage, notes: "", method: "manual", appliedAt: new Date().toISOString() };
      return { ...it, stage, app: { ...app, status: stage } };
    }),
  };
}

export const UndoMs = 5 * 60_000;

// One change that may be undone: a move between stages, or the item leaving
// the board; where it was, where it went, when, and the item's change count
// right after it.
export interface UndoEntry {
  kind: "move" | "leave";
  jobId: string;
  title: string;
  from: TrackerStage;
  to: TrackerStage;
  at: number;
  seq: number;
  // The day the item's application was applied on before the move; an undo
  // that records it again keeps that day.
  appliedOn: string;
}

// Two stages the same place for an undo: the working stages are one, as a
// mark taken back lands on whichever the job's state then gives.
function samePlace(a: TrackerStage, b: TrackerStage): boolean {
  return a === b || (isActive(a) && isActive(b));
}

// The undo works for five minutes and only while the item has not moved
// again (by the user, or on the board from elsewhere).
export function undoValid(u: UndoEntry, now: number, seq: number, current: TrackerItem | undefined): boolean {
  if (now - u.at >= UndoMs || seq !== u.seq) return false;
  if (u.kind === "leave") return current === undefined;
  return current !== undefined && samePlace(current.stage, u.to);
}

// Where an undone move sends the item: back to its earlier application
// status, or, from a working stage, to "ready" (which takes the hand-made
// mark away and gives the job back its earlier state).
export function undoStage(u: UndoEntry): TrackerStage {
  return isActive(u.from) ? "ready" : u.from;
}

// The sound of an application reaching a stage.
export function stageClip(stage: TrackerStage): "crest" | "confetti" | "place" {
  return stage === "interview" ? "crest" : stage === "offer" ? "confetti" : "place";
}

// The items that need attention now and did not on the earlier look.
export function newlyNeedingAttention(before: Set<string> | null, items: TrackerItem[]): string[] {
  if (before === null) return [];
  return items.filter((it) => needsAttention(it) && !before.has(it.job.id)).map((it) => it.job.id);
}

export function attentionIds(items: TrackerItem[]): Set<string> {
  return new Set(items.filter(needsAttention).map((it) => it.job.id));
}
