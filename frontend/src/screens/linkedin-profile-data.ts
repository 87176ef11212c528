// The LinkedIn profile tab's data: the LinkedIn profile as last read (the
// baseline) and the suggestion set made against it, decoded from what the
// program sends, and what changed on LinkedIn since the set was made.

export interface Explanation {
  original: string;
  suggested: string;
  changes: string;
  why: string;
  needsConfirmation: string[];
}

export interface ExperienceEdit {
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
