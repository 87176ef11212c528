// The profile and the first-run state as the screens read them. The profile
// is kept as the record the program sent: the screens edit the members they
// show and every other member travels back unchanged, so saving never drops
// what a screen cannot show.
import { bool, list, num, oneOf, record, text } from "../../lib/normalize";

export type Rec = Record<string, unknown>;

export const Steps = ["linkedin", "resume", "about", "review", "answers", "automation", "done"] as const;
export type Step = (typeof Steps)[number];

export interface OnboardingState {
  profile: Rec;
  hasLinkedIn: boolean;
  hasResume: boolean;
  skippedLinkedIn: boolean;
  skippedResume: boolean;
  step: Step;
  furthestStep: Step;
  completed: boolean;
  dismissedGaps: string[];
  catchUp: { linkedIn: boolean; resume: boolean } | null;
  prefilled: Record<string, string>;
}

export interface Basics {
  name: string;
  email: string;
  phone: string;
  location: string;
  headline: string;
  summary: string;
}

export interface Role {
  company: string;
  title: string;
  location: string;
  start: string;
  end: string;
  current: boolean;
  highlights: string[];
}

export interface Answer {
  key: string;
  question: string;
  answer: string;
  optional: boolean;
}

export function stringMap(v: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, x] of Object.entries(record(v))) if (typeof x === "string") out[k] = x;
  return out;
}

export function onboardingState(v: unknown): OnboardingState {
  const r = record(v);
  const c = r.catchUp === null || typeof r.catchUp !== "object" ? null : record(r.catchUp);
  return {
    profile: record(r.profile),
    hasLinkedIn: bool(r.hasLinkedIn),
    hasResume: bool(r.hasResume),
    skippedLinkedIn: bool(r.skippedLinkedIn),
    skippedResume: bool(r.skippedResume),
    step: oneOf(r.step, Steps, "linkedin"),
    furthestStep: oneOf(r.furthestStep, Steps, "linkedin"),
    completed: bool(r.completed),
    dismissedGaps: list(r.dismissedGaps, text),
    catchUp: c ? { linkedIn: bool(c.linkedIn), resume: bool(c.resume) } : null,
    prefilled: stringMap(r.prefilled),
  };
}

export function basicsOf(p: Rec): Basics {
  const b = record(p.basics);
  return {
    name: text(b.name),
    email: text(b.email),
    phone: text(b.phone),
    location: text(b.location),
    headline: text(b.headline),
    summary: text(b.summary),
  };
}

export function rolesOf(p: Rec): Role[] {
  return list(p.experience, (x) => {
    const r = record(x);
    return {
      company: text(r.company),
      title: text(r.title),
      location: text(r.location),
      start: text(r.start),
      end: text(r.end),
      current: bool(r.current),
      highlights: list(r.highlights, text),
    };
  });
}

export function answersOf(p: Rec): Answer[] {
  return list(p.answers, (x) => {
    const r = record(x);
    return { key: text(r.key), question: text(r.question), answer: text(r.answer), optional: bool(r.optional) };
  });
}

export function skillsOf(p: Rec): string[] {
  return list(p.skills, text).filter((s) => s.trim() !== "");
}

export function targetRolesOf(p: Rec): string[] {
  return list(record(p.preferences).targetRoles, text).filter((s) => s.trim() !== "");
}

// A copy of the profile with some basics changed; the other members of
// "basics" (links among them) stay as they were.
export function withBasics(p: Rec, patch: Partial<Basics>): Rec {
  return { ...p, basics: { ...record(p.basics), ...patch } };
}

// The lists of the profile a screen edits row by row.
export type ListKey = "experience" | "education" | "languages";

const blanks: Record<ListKey, Rec> = {
  experience: { company: "", title: "", location: "", start: "", end: "", current: false, highlights: [], skills: [] },
  education: { school: "", degree: "", field: "", start: "", end: "" },
  languages: { name: "", level: "" },
};

// A copy with row i of a list changed; the row's members the screen does
// not show (a role's id, company id, skills) stay.
export function withItem(p: Rec, key: ListKey, i: number, patch: Rec): Rec {
  return { ...p, [key]: list(p[key]).map((r, j) => (j === i ? { ...record(r), ...patch } : r)) };
}

export function withoutItem(p: Rec, key: ListKey, i: number): Rec {
  return { ...p, [key]: list(p[key]).filter((_, j) => j !== i) };
}

export function withNewItem(p: Rec, key: ListKey): Rec {
  return { ...p, [key]: [...list(p[key]), { ...blanks[key] }] };
}

export const withRole = (p: Rec, i: number, patch: Partial<Role>): Rec => withItem(p, "experience", i, patch);

// Rows left entirely blank are not saved: an added row the user never
// filled must not reach the profile as an empty role or school.
export function withoutBlankRows(p: Rec): Rec {
  const out = { ...p };
  for (const key of ["experience", "education", "languages"] as const) {
    if (!Array.isArray(p[key])) continue;
    out[key] = p[key].filter((r) => Object.values(record(r)).some((v) => (typeof v === "string" ? v.trim() !== "" : Array.isArray(v) ? v.length > 0 : v === true)));
  }
  return out;
}

// One answer changed by its key; the answer's other members stay.
export function withAnswer(p: Rec, key: string, answer: string): Rec {
  const all = Array.isArray(p.answers) ? p.answers : [];
  return { ...p, answers: all.map((a) => (text(record(a).key) === key ? { ...record(a), answer } : a)) };
}

// Skills from a comma or line separated text: trimmed, blanks and repeats
// (ignoring letter case) left out, the first spelling kept.
export function splitList(s: string): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const part of s.split(/[,\n]/)) {
    const v = part.trim();
    const k = v.toLocaleLowerCase();
    if (!v || seen.has(k)) continue;
    seen.add(k);
    out.push(v);
  }
  return out;
}

export function withSkills(p: Rec, skills: string[]): Rec {
  return { ...p, skills };
}

export function certificationsOf(p: Rec): string[] {
  return list(p.certifications, text).filter((s) => s.trim() !== "");
}

export function withCertifications(p: Rec, certifications: string[]): Rec {
  return { ...p, certifications };
}

export function withTargetRoles(p: Rec, roles: string[]): Rec {
  return { ...p, preferences: { ...record(p.preferences), targetRoles: roles } };
}

// A role's highlights from its text area: one per line, blank lines dropped.
export function lines(s: string): string[] {
  return s
    .split("\n")
    .map((l) => l.trim())
    .filter((l) => l !== "");
}

// The onboarding steps this interface walks through, in order; the LinkedIn
// step may be skipped.
export const FlowSteps = ["linkedin", "resume", "about", "review", "done"] as const satisfies readonly Step[];
export type FlowStep = (typeof FlowSteps)[number];

// Where the flow stands for a state: a stored step this interface does not
// walk through ("answers", "automation") resumes at the nearest earlier one
// it does, so nothing the user has not seen is skipped over.
export function flowStep(s: OnboardingState): FlowStep {
  if (s.completed) return "done";
  const at = Steps.indexOf(s.step);
  let best: FlowStep = "linkedin";
  for (const f of FlowSteps) if (Steps.indexOf(f) <= at && f !== "done") best = f;
  return best;
}

export function nextFlowStep(f: FlowStep): FlowStep {
  const i = FlowSteps.indexOf(f);
  return FlowSteps[Math.min(FlowSteps.length - 1, i + 1)];
}

export function previousFlowStep(f: FlowStep): FlowStep {
  const i = FlowSteps.indexOf(f);
  return FlowSteps[Math.max(0, i - 1)];
}

// The profile as it is saved: highlights typed one per line lose their
// surrounding blanks, and empty lines are dropped.
export function cleanRoles(p: Rec): Rec {
  if (!Array.isArray(p.experience)) return p;
  return {
    ...p,
    experience: p.experience.map((r) => {
      const x = record(r);
      return Array.isArray(x.highlights) ? { ...x, highlights: lines(list(x.highlights, text).join("\n")) } : r;
    }),
  };
}

// ---- the reviewed résumé import ----

export interface Dates {
  start: string;
  end: string;
  current: boolean;
}

export interface Change {
  id: string;
  section: string;
  field: string;
  kind: "added" | "changed" | "removed";
  company: string;
  title: string;
  school: string;
  language: string;
  old: string;
  new: string;
  note: string;
  oldDates: Dates | null;
  newDates: Dates | null;
  editable: boolean;
}

export interface ResumeReview {
  outcome: "review" | "unreadable" | "cancelled";
  token: string;
  file: string;
  changes: Change[];
  hidden: number;
}

function dates(v: unknown): Dates | null {
  if (v === null || typeof v !== "object") return null;
  const r = record(v);
  return { start: text(r.start), end: text(r.end), current: bool(r.current) };
}

export function change(v: unknown): Change {
  const r = record(v);
  return {
    id: text(r.id),
    section: text(r.section),
    field: text(r.field),
    kind: oneOf(r.kind, ["added", "changed", "removed"] as const, "changed"),
    company: text(r.company),
    title: text(r.title),
    school: text(r.school),
    language: text(r.language),
    old: text(r.old),
    new: text(r.new),
    note: text(r.note),
    oldDates: dates(r.oldDates),
    newDates: dates(r.newDates),
    editable: bool(r.editable),
  };
}

export function resumeReview(v: unknown): ResumeReview {
  const r = record(v);
  return {
    outcome: oneOf(r.outcome, ["review", "unreadable", "cancelled"] as const, "cancelled"),
    token: text(r.token),
    file: text(r.file),
    changes: list(r.changes, change),
    hidden: num(r.hidden),
  };
}

export interface ApplyResult {
  state: OnboardingState;
  outcome: "applied" | "changed";
  applied: number;
  review: ResumeReview | null;
}

export function applyResult(v: unknown): ApplyResult {
  const r = record(v);
  return {
    state: onboardingState(r.state),
    outcome: oneOf(r.outcome, ["applied", "changed"] as const, "applied"),
    applied: num(r.applied),
    review: r.review && typeof r.review === "object" ? resumeReview(r.review) : null,
  };
}

// The user's verdict per change, as the screen keeps it: accepted unless
// the user says otherwise, and an edit only for a change that allows one.
export type Verdict = { action: "accept" } | { action: "reject" } | { action: "edit"; value: string };

export interface Decision {
  id: string;
  action: "accept" | "reject" | "edit";
  value?: string;
}

// The decisions to send: one per offered change. An edit left blank, or
// made to a change that is not editable, counts as accepting the proposal
// (the program would skip an empty edit, silently losing the change the
// user left ticked).
export function decisionsOf(changes: Change[], verdicts: Record<string, Verdict>): Decision[] {
  return changes.map((c) => {
    const v = verdicts[c.id] ?? { action: "accept" };
    if (v.action === "edit") {
      const value = v.value.trim();
      if (!c.editable || value === "") return { id: c.id, action: "accept" };
      return { id: c.id, action: "edit", value };
    }
    return { id: c.id, action: v.action };
  });
}

// After the profile changed under a pending review the program sends a
// fresh list: verdicts on changes still offered stay, the rest are dropped.
export function keepVerdicts(changes: Change[], verdicts: Record<string, Verdict>): Record<string, Verdict> {
  const out: Record<string, Verdict> = {};
  for (const c of changes) if (verdicts[c.id]) out[c.id] = verdicts[c.id];
  return out;
}

// ---- boards suggested for the chosen roles ----

export interface PickedBoard {
  source: string;
  slug: string;
  company: string;
  industry: string;
}

export function pickedBoard(v: unknown): PickedBoard {
  const r = record(v);
  return { source: text(r.source), slug: text(r.slug), company: text(r.company), industry: text(r.industry) };
}

// Adds the chosen boards to the stored settings' board list: a board the
// list holds already (same source, slug ignoring letter case) is left as it
// is; new ones arrive enabled.
export function withBoards(settings: Rec, picked: PickedBoard[]): Rec {
  const boards = list(settings.boards, record);
  const key = (s: string, slug: string) => `${s}:${slug.toLowerCase()}`;
  const have = new Set(boards.map((b) => key(text(b.source), text(b.slug))));
  const added: Rec[] = [];
  for (const p of picked) {
    const k = key(p.source, p.slug);
    if (!p.slug || have.has(k)) continue;
    have.add(k);
    added.push({ source: p.source, slug: p.slug, company: p.company || p.slug, enabled: true });
  }
  return { ...settings, boards: [...boards, ...added] };
}

// ---- proposals for empty profile fields ----

export const SuggestionFields = ["basics.headline", "basics.summary", "skills", "preferences.seniority", "basics.email"] as const;
export type SuggestionField = (typeof SuggestionFields)[number];

export interface ProfileSuggestion {
  id: string;
  field: SuggestionField;
  value: string;
  values: string[];
  from: string;
}

// A suggestion of a field the screen does not know is dropped (null).
export function profileSuggestion(v: unknown): ProfileSuggestion | null {
  const r = record(v);
  const field = text(r.field);
  if (!(SuggestionFields as readonly string[]).includes(field) || !text(r.id)) return null;
  return { id: text(r.id), field: field as SuggestionField, value: text(r.value), values: list(r.values, text), from: text(r.from) };
}

export function profileSuggestions(v: unknown): ProfileSuggestion[] {
  return list(v, profileSuggestion).filter((s): s is ProfileSuggestion => s !== null);
}

// The profile with a suggestion taken. Skills are added after the ones the
// profile has (a skill it holds already, ignoring case, is not repeated);
// for the e-mail candidates the user's pick is the value. Fields the user
// filled in the meantime are never overwritten.
export function withSuggestion(p: Rec, s: ProfileSuggestion, pick = ""): Rec {
  const b = basicsOf(p);
  switch (s.field) {
    case "basics.headline":
      return b.headline.trim() ? p : withBasics(p, { headline: s.value });
    case "basics.summary":
      return b.summary.trim() ? p : withBasics(p, { summary: s.value });
    case "basics.email":
      return b.email.trim() || !s.values.includes(pick) ? p : withBasics(p, { email: pick });
    case "skills":
      return withSkills(p, splitList([...list(p.skills, text), ...s.values].join("\n")));
    case "preferences.seniority": {
      const prefs = record(p.preferences);
      return list(prefs.seniority, text).length ? p : { ...p, preferences: { ...prefs, seniority: s.values } };
    }
  }
}

// ---- gaps found by the profile review ----

export interface Gap {
  id: string;
  field: string;
  issue: string;
  suggestion: string;
}

export function gaps(v: unknown, dismissed: string[] = []): Gap[] {
  const gone = new Set(dismissed);
  return list(v, (x) => {
    const r = record(x);
    return { id: text(r.id), field: text(r.field), issue: text(r.issue), suggestion: text(r.suggestion) };
  }).filter((g) => g.issue && !gone.has(g.id));
}
