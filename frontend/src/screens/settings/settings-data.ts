// The account, crash-report and feedback parts of the settings screen.
import { parsePublicFailure } from "../../lib/failure";
import { bool, num, oneOf, record, text } from "../../lib/normalize";

export interface AccountView {
  apiUrl: string;
  urlFromEnv: boolean;
  signedIn: boolean;
  source: "env" | "dev_key" | "session" | "none";
  email: string;
  name: string;
  deviceName: string;
  storage: string;
  devBuild: boolean;
  keyPrefix: string;
  signingIn: boolean;
  // While a sign-in waits with no browser opened: the address to open by hand.
  signInUrl: string;
}

export function accountView(v: unknown): AccountView {
  const r = record(v);
  return {
    apiUrl: text(r.apiUrl),
    urlFromEnv: bool(r.urlFromEnv),
    signedIn: bool(r.signedIn),
    source: oneOf(r.source, ["env", "dev_key", "session", "none"] as const, "none"),
    email: text(r.email),
    name: text(r.name),
    deviceName: text(r.deviceName),
    storage: text(r.storage),
    devBuild: bool(r.devBuild),
    keyPrefix: text(r.keyPrefix),
    signingIn: bool(r.signingIn),
    signInUrl: text(r.signInUrl),
  };
}

export interface CrashView {
  upload: "ask" | "always" | "never";
  count: number;
  pending: number;
  askNow: boolean;
  lastCrashAt: string;
  folder: string;
  lastError: string;
}

export function crashView(v: unknown): CrashView {
  const r = record(v);
  return {
    upload: oneOf(r.upload, ["ask", "always", "never"] as const, "ask"),
    count: num(r.count),
    pending: num(r.pending),
    askNow: bool(r.askNow),
    lastCrashAt: text(r.lastCrashAt),
    folder: text(r.folder),
    lastError: text(r.lastError),
  };
}

// The question about waiting reports is asked only while one can still be
// sent: "askNow" stays true as long as any record is kept, sent or not.
export function asksToSend(c: CrashView): boolean {
  return c.upload === "ask" && c.askNow && c.pending > 0;
}

// Sending once is one upload pass the program makes while the choice stays
// "ask". The pass is over when nothing waits or a new upload error shows.
export function sendOnceDone(before: CrashView, answer: CrashView): boolean {
  return answer.pending === 0 || (answer.lastError !== "" && answer.lastError !== before.lastError);
}

// Mail choices arrive as a map from a kind of mail to on/off.
export function mailChoices(v: unknown): Record<string, boolean> {
  const out: Record<string, boolean> = {};
  for (const [k, x] of Object.entries(record(v))) if (typeof x === "boolean") out[k] = x;
  return out;
}

// ---- feedback ----

export const FeedbackKinds = ["feedback", "bug", "feature"] as const;
export type FeedbackKind = (typeof FeedbackKinds)[number];
export const MaxTitle = 160;
export const MaxBody = 8000;

export interface FeedbackDraft {
  submissionId: string;
  kind: FeedbackKind;
  title: string;
  body: string;
}

// One id per report, kept for every retry of it so the receiving end can
// tell a report it already has.
export function newSubmissionId(random: () => string = () => crypto.randomUUID()): string {
  return "v2:" + random();
}

// Characters as the program counts them (code points, not UTF-16 units).
function length(s: string): number {
  return [...s].length;
}

export type FeedbackProblem = "title_missing" | "title_lines" | "title_long" | "body_missing" | "body_long";

// What stops the report from being sent, checked as the program checks it,
// so the user hears it before a round trip.
export function feedbackProblem(d: FeedbackDraft): FeedbackProblem | null {
  const title = d.title.trim();
  const body = d.body.trim();
  if (title === "") return "title_missing";
  if (/[\r\n]/.test(title)) return "title_lines";
  if (length(title) > MaxTitle) return "title_long";
  if (body === "") return "body_missing";
  if (length(body) > MaxBody) return "body_long";
  return null;
}

export function feedbackRequest(d: FeedbackDraft) {
  return { submissionId: d.submissionId, kind: d.kind, title: d.title.trim(), body: d.body.trim(), version: "", os: "" };
}

// After a failed send the report stays in the form. Its id stays too, for
// a retry of the same report, unless the failure says it never arrived:
// then the next attempt is a new report.
export function afterFailure(d: FeedbackDraft, failureText: string, fresh: () => string = newSubmissionId): FeedbackDraft {
  const f = parsePublicFailure(failureText);
  return f?.notDelivered ? { ...d, submissionId: fresh() } : d;
}

export function receiptOf(v: unknown): string {
  return text(record(v).identifier);
}

export interface SessionView {
  id: string;
  kind: string;
  deviceName: string;
  createdAt: string;
  lastUsedAt: string;
  current: boolean;
}

export function sessionView(v: unknown): SessionView {
  const r = record(v);
  return {
    id: text(r.id),
    kind: text(r.kind),
    deviceName: text(r.deviceName),
    createdAt: text(r.createdAt),
    lastUsedAt: text(r.lastUsedAt),
    current: bool(r.current),
  };
}

// This device first, then the most recently used.
export function sortSessions(list: SessionView[]): SessionView[] {
  return [...list].sort((a, b) => Number(b.current) - Number(a.current) || b.lastUsedAt.localeCompare(a.lastUsedAt));
}

export function accountName(v: unknown): string {
  return text(record(record(v).user).name);
}

export interface DetailsView {
  email: string;
  emailVerified: boolean;
  hasPassword: boolean;
  methods: string[];
}

export function detailsView(v: unknown): DetailsView {
  const r = record(v);
  const u = record(r.user);
  return {
    email: text(u.email),
    emailVerified: bool(u.emailVerified),
    hasPassword: bool(r.hasPassword),
    methods: Array.isArray(r.methods) ? r.methods.filter((m): m is string => typeof m === "string") : [],
  };
}

// Who the backend takes this program for, from the answer of TestAccount.
export function testedAs(v: unknown): { who: string; status: string } {
  const r = record(v);
  return { who: text(r.email) || text(r.name) || text(r.id), status: text(r.status) };
}

// The backend refuses a wrong current password as forbidden. Shown beside
// a password form that is what it means, not a suspended account.
export function passwordRefused(err: unknown): boolean {
  const t = err instanceof Error ? err.message : typeof err === "string" ? err : "";
  return t.startsWith("backend error (403)");
}
