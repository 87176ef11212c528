// The LinkedIn profile items as the screen shows them: which are done (from
// the keys the program recorded), why filling one waits, and the project
// form's limits. The program checks all of it again.
import type { LinkedInAssist } from "./linkedin-data";

export const ProfileItemKinds = ["location", "language", "project", "open_to_work", "internal_mobility"] as const;
export type ProfileItemKind = (typeof ProfileItemKinds)[number];

// LinkedIn's limits for a project, in characters (code points).
export const ProjectNameMax = 255;
export const ProjectDescriptionMax = 2000;

export function doneKeysOf(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((k): k is string => typeof k === "string") : [];
}

// Items done more than once (languages, projects) list their names; the
// others are done or not.
export interface ItemProgress {
  done: boolean;
  names: string[];
}

export function itemProgress(kind: ProfileItemKind, keys: string[]): ItemProgress {
  if (kind === "language" || kind === "project") {
    const prefix = `${kind}:`;
    const names = keys.filter((k) => k.startsWith(prefix)).map((k) => k.slice(prefix.length));
    return { done: names.length > 0, names };
  }
  return { done: keys.includes(kind), names: [] };
}

export type ItemHold = "step" | "paused";

// Why no item can be filled now: a step is open in the LinkedIn window, or
// a LinkedIn warning pause the user has not acknowledged yet.
export function itemHold(a: LinkedInAssist | null): ItemHold | null {
  if (a?.step?.active) return "step";
  if (a?.blocked?.kind && !a.blocked.acknowledged) return "paused";
  return null;
}

// The project's name as the program fills it: white space collapsed.
export function projectName(name: string): string {
  return name.replace(/\s+/g, " ").trim();
}

const chars = (s: string) => Array.from(s).length;

export type ProjectProblem = "empty" | "long" | "description_long" | null;

export function projectProblem(name: string, description: string): ProjectProblem {
  const n = chars(projectName(name));
  if (n === 0) return "empty";
  if (n > ProjectNameMax) return "long";
  return chars(description.trim()) > ProjectDescriptionMax ? "description_long" : null;
}

export function projectCounts(name: string, description: string): { name: number; description: number } {
  return { name: chars(projectName(name)), description: chars(description.trim()) };
}

// Whether the step that just ended was an item's save LinkedIn confirmed,
// so the done list is read again.
export function itemApplied(a: LinkedInAssist | null): boolean {
  const s = a?.step;
  return !!s && !s.active && s.phase === "applied" && s.key.startsWith("item:");
}
