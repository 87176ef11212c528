// The LinkedIn profile tab's data: the LinkedIn profile as last read (the
// baseline) and the suggestion set made against it, decoded from what the
// program sends, what changed on LinkedIn since the set was made, the
// keys that name each suggestion and why one can't be filled in now.
import type { AssistBlock, LinkedInAssist } from "./linkedin-data";

export interface Explanation {
  original: string;
  suggested: string;
  changes: string;
  why: string;
  needsConfirmation: string[];
}

export interface ExperienceEdit {
  experienceId: string; // the position the edit was made for; "" when it was bound to none
  index: number;
  company: string;
  title: string;
  description: string;
  explanation: Explanation | null;
}

export interface AmbiguousRole {
  source: string;
  company: string;
  title: string;
}

export interface Suggestions {
  headline: string;
  about: string;
  headlineExplanation: Explanation | null;
  aboutExplanation: Explanation | null;
  skillsToAdd: string[];
  experienceEdits: ExperienceEdit[];
  notes: string[];
  createdAt: string;
  baselineHash: string;
  ambiguous: AmbiguousRole[];
  positions: string[] | null; // the baseline's role lines when the set was made
}

export interface Baseline {
  hash: string;
  readAt: string;
  positions: string[];
}

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj | null => (v && typeof v === "object" && !Array.isArray(v) ? (v as Obj) : null);
const str = (v: unknown): string => (typeof v === "string" ? v : "");
const strs = (v: unknown): string[] => (Array.isArray(v) ? v.filter((s): s is string => typeof s === "string") : []);

// A role line as the program writes it: the trimmed company, " · ", the
// trimmed title.
export function roleLine(company: string, title: string): string {
  return `${company.trim()} · ${title.trim()}`;
}

function explanationOf(v: unknown): Explanation | null {
  const o = obj(v);
  if (!o) return null;
  return {
    original: str(o.original),
    suggested: str(o.suggested),
    changes: str(o.changes),
    why: str(o.why),
    needsConfirmation: strs(o.needsConfirmation),
  };
}

export function baselineOf(v: unknown): Baseline | null {
  const o = obj(v);
  if (!o) return null;
  const profile = obj(o.profile);
  const roles = Array.isArray(profile?.experience) ? profile.experience : [];
  return {
    hash: str(o.hash),
    readAt: str(o.readAt),
    positions: roles.map((r) => roleLine(str(obj(r)?.company), str(obj(r)?.title))),
  };
}

export function suggestionsOf(v: unknown): Suggestions | null {
  const o = obj(v);
  if (!o) return null;
  const edits = Array.isArray(o.experienceEdits) ? o.experienceEdits : [];
  const ambiguous = Array.isArray(o.ambiguous) ? o.ambiguous : [];
  const baseline = obj(o.baseline);
  return {
    headline: str(o.headline),
    about: str(o.about),
    headlineExplanation: explanationOf(o.headlineExplanation),
    aboutExplanation: explanationOf(o.aboutExplanation),
    skillsToAdd: strs(o.skillsToAdd),
    experienceEdits: edits.map((e) => {
      const x = obj(e) ?? {};
      return {
        experienceId: str(x.experienceId),
        index: typeof x.index === "number" ? x.index : -1,
        company: str(x.company),
        title: str(x.title),
        description: str(x.description),
        explanation: explanationOf(x.explanation),
      };
    }),
    notes: strs(o.notes),
    createdAt: str(o.createdAt),
    baselineHash: str(o.baselineHash),
    ambiguous: ambiguous.map((a) => ({ source: str(obj(a)?.source), company: str(obj(a)?.company), title: str(obj(a)?.title) })),
    positions: baseline ? strs(baseline.positions) : null,
  };
}

export interface Changes {
  changed: boolean; // the LinkedIn profile is not the one the set was made from
  added: string[]; // roles on LinkedIn now that were not then
  removed: string[]; // roles the set was made for that LinkedIn no longer shows
}

// What changed on LinkedIn since the set was made. A set made before the
// program kept its baseline (no hash) cannot tell, and says nothing.
export function changesSince(set: Suggestions, now: Baseline | null): Changes {
  if (!now || !set.baselineHash) return { changed: false, added: [], removed: [] };
  const changed = set.baselineHash !== now.hash;
  if (!changed || !set.positions) return { changed, added: [], removed: [] };
  const count = (lines: string[]) => {
    const m = new Map<string, number>();
    for (const l of lines) m.set(l, (m.get(l) ?? 0) + 1);
    return m;
  };
  // Compared as multisets, so two roles with the same line count twice.
  const minus = (a: string[], b: string[]) => {
    const left = count(b);
    return a.filter((l) => {
      const n = left.get(l) ?? 0;
      if (n > 0) {
        left.set(l, n - 1);
        return false;
      }
      return true;
    });
  };
  return { changed, added: minus(now.positions, set.positions), removed: minus(set.positions, now.positions) };
}

// The keys the program names suggestions by: an edit bound to a position
// by that position's id (the one it can be filled in with), any other by
// its number; notes by their number; skills one by one or all together.
export const editKey = (e: ExperienceEdit, i: number) => (e.experienceId ? `exp:${e.experienceId}` : `exp-${i}`);
export const noteKey = (i: number) => `note-${i}`;
export const skillKey = (skill: string) => `skill:${skill}`;

// The skill "skills" fills next: the first one not blank and not applied.
export function nextSkill(skills: string[], applied: string[]): string | null {
  return skills.find((s) => s.trim() !== "" && !applied.includes(skillKey(s))) ?? null;
}

export type FillHold = "step" | "paused" | "unread" | "gone" | "done" | "empty";
export type SaveHold = FillHold | "consent" | "held";

// Whether the pause stops everything until the user clears it.
const unacknowledged = (b: AssistBlock | null) => !!b && !!b.kind && !b.acknowledged;
// Whether a LinkedIn warning still holds what the program does for the
// user: unacknowledged, or within its hold.
function holdsSaving(b: AssistBlock | null, nowMs: number): boolean {
  if (!b || !b.kind) return false;
  if (!b.acknowledged) return true;
  return b.holdUntil !== null && Date.parse(b.holdUntil) > nowMs;
}

export interface FillContext {
  assist: LinkedInAssist | null;
  baseline: Baseline | null;
  nowMs: number;
}

// Why the suggestion the key names can't be filled in now, as far as the
// page can tell (the program checks again, with its limits), or null.
export function fillHold(set: Suggestions, key: string, c: FillContext): FillHold | null {
  if (c.assist?.step?.active) return "step";
  if (unacknowledged(c.assist?.blocked ?? null)) return "paused";
  if (key === "headline") return set.headline.trim() ? null : "empty";
  if (key === "about") return set.about.trim() ? null : "empty";
  if (key === "skills") return nextSkill(set.skillsToAdd, c.assist?.applied ?? []) === null ? "done" : null;
  if (key.startsWith("exp:") || key.startsWith("exp-")) {
    if (!c.baseline) return "unread";
    const e = set.experienceEdits.find((x) => x.experienceId && `exp:${x.experienceId}` === key);
    if (!e || e.index < 0) return "gone";
    return e.description.trim() ? null : "empty";
  }
  return "empty";
}

// The same for the program clicking Save itself.
export function saveHold(set: Suggestions, key: string, c: FillContext): SaveHold | null {
  if (!c.assist?.saveAllowed) return "consent";
  const fill = fillHold(set, key, c);
  if (fill) return fill;
  return holdsSaving(c.assist.blocked, c.nowMs) ? "held" : null;
}
