// What the LinkedIn screen reads from the program (outreach drafts, the
// assist-mode state, a job's follow-up view), made safe to render, and the
// rules the screen applies before it asks: text limits counted in
// characters (code points), which limit holds an invitation back now, when
// a follow-up message may be opened. The program checks all of it again;
// these only keep buttons honest and say why.

export const NoteMax = 300;
export const MessageMax = 2000;
export const RecruiterNameMax = 200;
export const RecruiterHeadlineMax = 500;
export const RecruiterCompanyMax = 200;
export const ProfileUrlMaxBytes = 500;
export const NoteBudgetMax = 500;

export const OutreachStatuses = ["drafted", "sent", "accepted", "replied", "interviewing", "closed", "skipped"] as const;

export interface Recruiter {
  name: string;
  headline: string;
  company: string;
  profileUrl: string;
}

export interface OutreachJob {
  jobId: string;
  title: string;
  company: string;
}

export interface OutreachDraft {
  id: number;
  recruiter: Recruiter;
  note: string;
  status: string;
  createdAt: string;
  updatedAt: string;
  job: OutreachJob;
  kind: string;
  message: string;
  withoutNote: boolean;
  messagedAt: string | null;
}

export interface AssistStep {
  kind: string;
  key: string;
  save: boolean;
  draftId: number;
  phase: string;
  active: boolean;
  message: string;
  url: string;
  copied: boolean;
  startedAt: string;
  updatedAt: string;
}

export interface AssistBlock {
  kind: string;
  message: string;
  at: string;
  until: string | null;
  holdUntil: string | null;
  resumeAt: string | null;
  acknowledged: boolean;
}

export interface LinkedInAssist {
  step: AssistStep | null;
  suggestionSet: string;
  applied: string[];
  sentToday: number;
  dailyCap: number;
  sentWeek: number;
  weekCap: number;
  minGapSeconds: number;
  nextOpenAt: string | null;
  blocked: AssistBlock | null;
  windowOpen: boolean;
  saveAllowed: boolean;
  notesMonth: number;
  noteBudget: number;
  notesUsedUp: boolean;
}

export interface JobPoster {
  name: string;
  headline: string;
  profileUrl: string;
  capturedAt: string;
}

export interface JobFollowUp {
  jobId: string;
  title: string;
  company: string;
  applied: boolean;
  appliedAt: string | null;
  poster: JobPoster | null;
  drafts: OutreachDraft[];
}

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === "object" && !Array.isArray(v) ? (v as Obj) : {});
const str = (v: unknown): string => (typeof v === "string" ? v : "");
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const time = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export function recruiterOf(v: unknown): Recruiter {
  const r = obj(v);
  return { name: str(r.name), headline: str(r.headline), company: str(r.company), profileUrl: str(r.profileUrl) };
}

export function draftOf(v: unknown): OutreachDraft {
  const d = obj(v);
  const j = obj(d.job);
  return {
    id: num(d.id),
    recruiter: recruiterOf(d.recruiter),
    note: str(d.note),
    status: str(d.status) || "drafted",
    createdAt: str(d.createdAt),
    updatedAt: str(d.updatedAt),
    job: { jobId: str(j.jobId), title: str(j.title), company: str(j.company) },
    kind: str(d.kind),
    message: str(d.message),
    withoutNote: d.withoutNote === true,
    messagedAt: time(d.messagedAt),
  };
}

export function draftsOf(v: unknown): OutreachDraft[] {
  return Array.isArray(v) ? v.map(draftOf) : [];
}

function stepOf(v: unknown): AssistStep | null {
  if (!v || typeof v !== "object") return null;
  const s = obj(v);
  return {
    kind: str(s.kind),
    key: str(s.key),
    save: s.save === true,
    draftId: num(s.draftId),
    phase: str(s.phase),
    active: s.active === true,
    message: str(s.message),
    url: str(s.url),
    copied: s.copied === true,
    startedAt: str(s.startedAt),
    updatedAt: str(s.updatedAt),
  };
}

function blockOf(v: unknown): AssistBlock | null {
  if (!v || typeof v !== "object") return null;
  const b = obj(v);
  return {
    kind: str(b.kind),
    message: str(b.message),
    at: str(b.at),
    until: time(b.until),
    holdUntil: time(b.holdUntil),
    resumeAt: time(b.resumeAt),
    acknowledged: b.acknowledged === true,
  };
}

export function assistOf(v: unknown): LinkedInAssist {
  const a = obj(v);
  return {
    step: stepOf(a.step),
    suggestionSet: str(a.suggestionSet),
    applied: Array.isArray(a.applied) ? a.applied.filter((k): k is string => typeof k === "string") : [],
    sentToday: num(a.sentToday),
    dailyCap: num(a.dailyCap),
    sentWeek: num(a.sentWeek),
    weekCap: num(a.weekCap),
    minGapSeconds: num(a.minGapSeconds) || 45,
    nextOpenAt: time(a.nextOpenAt),
    blocked: blockOf(a.blocked),
    windowOpen: a.windowOpen === true,
    saveAllowed: a.saveAllowed === true,
    notesMonth: num(a.notesMonth),
    noteBudget: num(a.noteBudget),
    notesUsedUp: a.notesUsedUp === true,
  };
}

export function followUpOf(v: unknown): JobFollowUp {
  const f = obj(v);
  const p = f.poster && typeof f.poster === "object" ? obj(f.poster) : null;
  return {
    jobId: str(f.jobId),
    title: str(f.title),
    company: str(f.company),
    applied: f.applied === true,
    appliedAt: time(f.appliedAt),
    poster: p ? { name: str(p.name), headline: str(p.headline), profileUrl: str(p.profileUrl), capturedAt: str(p.capturedAt) } : null,
    drafts: draftsOf(f.drafts),
  };
}

// Characters as the program counts them: code points of the trimmed text.
export function chars(text: string): number {
  return Array.from(text.trim()).length;
}

export type TextProblem = "empty" | "long" | null;

export function textProblem(text: string, max: number): TextProblem {
  const n = chars(text);
  if (n === 0) return "empty";
  return n > max ? "long" : null;
}

// Seconds until the next recruiter may be opened, rounded up and never
// more than the gap (a clock set back must not make a longer wait).
export function waitSeconds(nextOpenAt: string | null, nowMs: number, gapSeconds = 45): number {
  if (!nextOpenAt) return 0;
  const at = Date.parse(nextOpenAt);
  if (Number.isNaN(at)) return 0;
  const left = Math.ceil((at - nowMs) / 1000);
  return Math.max(0, Math.min(gapSeconds, left));
}

// Whether the stored pause still holds the user's LinkedIn work back at now:
// not yet acknowledged, or its hold or its note end still ahead.
export function pauseHolds(b: AssistBlock | null, nowMs: number): boolean {
  if (!b || !b.kind) return false;
  if (!b.acknowledged) return true;
  const ahead = (t: string | null) => t !== null && Date.parse(t) > nowMs;
  return ahead(b.holdUntil) || ahead(b.until);
}

export type InviteHold = "step" | "paused" | "daily" | "weekly" | "gap" | "notes";

// The first limit that holds an invitation back now, in the order the
// program tests them; bare invitations do not spend the month's notes.
export function inviteHold(a: LinkedInAssist, nowMs: number, bare: boolean): InviteHold | null {
  if (a.step?.active) return "step";
  if (pauseHolds(a.blocked, nowMs) && !(bare && a.blocked?.kind === "note_quota" && a.blocked.acknowledged)) return "paused";
  if (a.dailyCap > 0 && a.sentToday >= a.dailyCap) return "daily";
  if (a.weekCap > 0 && a.sentWeek >= a.weekCap) return "weekly";
  if (waitSeconds(a.nextOpenAt, nowMs, a.minGapSeconds) > 0) return "gap";
  if (!bare && a.notesUsedUp) return "notes";
  return null;
}

export const acceptedForMessaging = (status: string) => status === "accepted" || status === "replied" || status === "interviewing";

export type MessageHold = "not_accepted" | "no_message" | "sent" | "no_address" | null;

// Why this draft's follow-up message cannot be opened yet.
export function messageHold(d: OutreachDraft): MessageHold {
  if (!d.recruiter.profileUrl) return "no_address";
  if (!acceptedForMessaging(d.status)) return "not_accepted";
  if (!d.message.trim()) return "no_message";
  if (d.messagedAt) return "sent";
  return null;
}

// The drafts whose follow-up message is due, in list order.
export function dueMessages(drafts: OutreachDraft[]): OutreachDraft[] {
  return drafts.filter((d) => acceptedForMessaging(d.status) && d.job.jobId !== "" && d.message.trim() !== "" && !d.messagedAt);
}

// The recruiter's address as the program accepts it: empty, or https on
// LinkedIn's main or www host with no port or user; false otherwise.
export function linkedInAddressOK(address: string): boolean {
  const a = address.trim();
  if (a === "") return true;
  if (new TextEncoder().encode(a).length > ProfileUrlMaxBytes || /[\s\\]/.test(a)) return false;
  // A port is refused even when it is https's own, which URL would drop.
  const authority = a.replace(/^[a-z]+:\/\//i, "").split(/[/?#]/)[0];
  if (authority.includes(":")) return false;
  let u: URL;
  try {
    u = new URL(a);
  } catch {
    return false;
  }
  const host = u.hostname.toLowerCase();
  return u.protocol === "https:" && !u.username && !u.password && !u.port && (host === "linkedin.com" || host === "www.linkedin.com");
}
