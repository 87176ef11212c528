// The job records the Jobs screen shows, normalised on arrival so that a
// missing list is empty and a missing text is "".
import { classifyError } from "../../lib/errors";
import { bool, list, num, record, text } from "../../lib/normalize";
import { applyRuns, ApplyRunView } from "./apply-data";

export type JobsView = "matches" | "applied" | "set_aside" | "all";

export interface JobFilter {
  view: string;
  search: string;
  minScore: number;
  sort: string;
  limit: number;
  offset: number;
}

export interface JobItem {
  id: string;
  company: string;
  title: string;
  location: string;
  workMode: string;
  url: string;
  status: string;
  score: number | null;
  reasons: string[];
  concerns: string[];
  setAside: string;
  hasTailored: boolean;
  tailorActivity: string;
  postedAt: string;
  setAsideKind: string;
  // A submit click of an earlier run is on record: the application may
  // have gone out.
  mayHaveBeenSent: boolean;
}

export interface JobPage {
  items: JobItem[];
  total: number;
}

export interface TailoredDocs {
  pdfPath: string;
  docxPath: string;
  coverLetterPdfPath: string;
  coverLetter: string;
  untailored: boolean;
}

export interface ApplyRunItem {
  id: number;
  mode: string;
  finishedAt: string;
  error: string;
  submitted: boolean;
  // The fill ran in a live tab rather than in a dry run of its own.
  live: boolean;
}

export interface JobDetail {
  view: JobItem;
  descriptionText: string;
  department: string;
  employmentType: string;
  tailored: TailoredDocs | null;
  applyRuns: ApplyRunItem[];
  // The newest dry run that finished without an error, with the job's
  // drafts laid over it by the program: the form as the user left it.
  review: ApplyRunView | null;
  tailorRenderPending: boolean;
  jobLanguage: string;
  documentLanguage: string;
  // The languages of the translations ready to open, and of those whose
  // files still have to be made again.
  translations: { language: string; docs: TailoredDocs }[];
  pendingLanguages: string[];
  canRequestReasons: boolean;
}

export interface RunProgress {
  stage: string;
  done: number;
  total: number;
  message: string;
  found: number;
}

export const PageSize = 25;

export function filterOf(view: JobsView, search: string, minScore: number, sort: string, page: number): JobFilter {
  return {
    view: view === "all" ? "" : view,
    search: search.trim(),
    minScore: Math.max(0, Math.floor(minScore) || 0),
    sort: sort === "score" ? "score" : "",
    limit: PageSize,
    offset: Math.max(0, page) * PageSize,
  };
}

export function jobItem(v: unknown): JobItem {
  const r = record(v);
  return {
    id: text(r.id),
    company: text(r.company),
    title: text(r.title),
    location: text(r.location),
    workMode: text(r.workMode),
    url: text(r.url),
    status: text(r.status),
    score: typeof r.score === "number" && Number.isFinite(r.score) ? r.score : null,
    reasons: list(r.reasons, text),
    concerns: list(r.concerns, text),
    setAside: text(r.setAside),
    hasTailored: bool(r.hasTailored),
    tailorActivity: text(r.tailorActivity),
    postedAt: text(r.postedAt),
    setAsideKind: text(r.setAsideKind),
    mayHaveBeenSent: bool(r.mayHaveBeenSent),
  };
}

export function jobPage(v: unknown): JobPage {
  const r = record(v);
  return { items: list(r.items, jobItem), total: num(r.total) };
}

const noDocs: TailoredDocs = { pdfPath: "", docxPath: "", coverLetterPdfPath: "", coverLetter: "", untailored: false };

function tailored(v: unknown): TailoredDocs | null {
  if (v === null || typeof v !== "object") return null;
  const r = record(v);
  return {
    pdfPath: text(r.pdfPath),
    docxPath: text(r.docxPath),
    coverLetterPdfPath: text(r.coverLetterPdfPath),
    coverLetter: text(r.coverLetter),
    untailored: bool(r.untailored),
  };
}

// The run the program reviews, the one a send from the window uses: it
// carries the review's digest. Without one (no run the program would send
// from), the newest dry run that finished without an error.
function reviewOf(v: unknown): ApplyRunView | null {
  const runs = applyRuns(v);
  return runs.find((r) => r.mode === "dry_run" && r.reviewDigest !== "") ?? runs.find((r) => r.mode === "dry_run" && r.error === "") ?? null;
}

export function jobDetail(v: unknown): JobDetail {
  const r = record(v);
  return {
    view: jobItem(r.view),
    descriptionText: text(r.descriptionText),
    department: text(r.department),
    employmentType: text(r.employmentType),
    tailored: tailored(r.tailored),
    applyRuns: list(r.applyRuns, (x) => {
      const a = record(x);
      return {
        id: num(a.id),
        mode: text(a.mode),
        finishedAt: text(a.finishedAt),
        error: text(a.error),
        submitted: bool(a.submitted),
        live: bool(a.live),
      };
    }),
    review: reviewOf(r.applyRuns),
    tailorRenderPending: bool(r.tailorRenderPending),
    jobLanguage: text(r.jobLanguage),
    documentLanguage: text(r.documentLanguage),
    translations: list(r.translations, (x) => ({ language: text(record(record(x).resume).language), docs: tailored(x) ?? noDocs })),
    pendingLanguages: list(r.pendingLanguages, text),
    canRequestReasons: bool(r.canRequestReasons),
  };
}

export function runProgress(v: unknown): RunProgress {
  const r = record(v);
  return { stage: text(r.stage), done: num(r.done), total: num(r.total), message: text(r.message), found: num(r.found) };
}

// The pages a list of `total` jobs has, at least one.
export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(Math.max(0, total) / PageSize));
}

// ---- a finished run, as the Jobs screen reports it ----

export interface RunOutcome {
  cancelled: boolean;
  boards: number;
  fetched: number;
  newJobs: number;
  filtered: number;
  aiFiltered: number;
  scored: number;
  queued: number;
  errors: string[];
  // The boards the run could not read, by why.
  boardsFailed: Partial<Record<BoardFailure, number>>;
}

// Why a board could not be read, as the program counts it.
export type BoardFailure = "offline" | "timeout" | "sign_in" | "other";
export const BoardFailures: readonly BoardFailure[] = ["offline", "timeout", "sign_in", "other"];

// The run's unread boards: how many, and each reason with its count in a
// fixed order (a reason the page does not know counts as "other").
export function boardsNotRead(o: RunOutcome): { count: number; reasons: [BoardFailure, number][] } {
  const by = new Map<BoardFailure, number>();
  for (const [k, n] of Object.entries(o.boardsFailed)) {
    if (!n || n <= 0) continue;
    const kind = (BoardFailures as readonly string[]).includes(k) ? (k as BoardFailure) : "other";
    by.set(kind, (by.get(kind) ?? 0) + n);
  }
  const reasons = BoardFailures.filter((k) => by.has(k)).map((k) => [k, by.get(k) ?? 0] as [BoardFailure, number]);
  return { count: reasons.reduce((sum, [, n]) => sum + n, 0), reasons };
}

export function runOutcome(v: unknown): RunOutcome {
  const r = record(v);
  return {
    cancelled: bool(r.cancelled),
    boards: num(r.boards),
    fetched: num(r.fetched),
    newJobs: num(r.newJobs),
    filtered: num(r.filtered),
    aiFiltered: num(r.aiFiltered),
    scored: num(r.scored),
    queued: num(r.queued),
    errors: list(r.errors, text).filter((e) => e.trim() !== ""),
    boardsFailed: Object.fromEntries(Object.entries(record(r.boardsFailed)).map(([k, v]) => [k, num(v)])),
  };
}

// The parts of a run that work only with an account.
export type SignInPart = "searches" | "triage" | "scoring" | "tailoring" | "other";
export const SignInParts: readonly SignInPart[] = ["searches", "triage", "scoring", "tailoring", "other"];

// An error line of a run that failed for want of a usable sign-in: none, a
// session that ended, or a key the backend refused.
export function needsSignIn(line: string): boolean {
  return /not signed in|signed out: your session ended|backend error \(401\)/.test(line);
}

// Which part of the run an error line comes from, by how the run words it.
export function signInPart(line: string): SignInPart {
  if (line.startsWith("AI triage")) return "triage";
  if (/^scor/.test(line)) return "scoring";
  if (line.startsWith("tailor")) return "tailoring";
  if (/(^|[\s/:])google_jobs[:/]/.test(line)) return "searches";
  return "other";
}

export interface RunReport {
  // What the run skipped for want of sign-in, in a fixed order.
  signIn: SignInPart[];
  // The other error lines, each once, in the order they came.
  problems: string[];
}

// An error line about one board or search, as the run writes it: the
// board's source and slug first ("greenhouse:acme: ...", "lever/globex:
// ...", "google_jobs:q=...: ..."), or the board reader's own "ats: ...".
export function boardLine(line: string): boolean {
  return /^(ats: |[a-z][a-z0-9_]*[:/]\S*: )/.test(line);
}

// While the run counts boards it could not read, a board's line that would
// only read as the general failure is left out: the count already says it,
// by why. A line that reads as its own text stays.
export function runReport(o: RunOutcome): RunReport {
  const parts = new Set<SignInPart>();
  const problems: string[] = [];
  const counted = boardsNotRead(o).count > 0;
  for (const line of o.errors) {
    if (needsSignIn(line)) parts.add(signInPart(line));
    else if (counted && boardLine(line) && classifyError(line).kind === "generic") continue;
    else if (!problems.includes(line)) problems.push(line);
  }
  return { signIn: SignInParts.filter((p) => parts.has(p)), problems };
}
