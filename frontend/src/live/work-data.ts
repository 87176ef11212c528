// What the user may do with the shown live tab, read from its phase and
// wall, the field's offered answers, and the sound a tab's change of phase
// plays. Pure logic; the live view's controls build on it.
import type { Clip } from "../lib/sounds";
import type { Field, Suggestion } from "./types";

export interface TabWork {
  // Filling, confirming and attaching through the kept page: only once the
  // tab's fill has ended and the page waits for the user.
  page: boolean;
  // Saving the typed answers: the same phases, never behind a wall.
  save: boolean;
}

const idle = new Set(["needs_you", "ready", "takeover"]);

export function tabWork(phase: string, wall: string): TabWork {
  if (phase === "wall") {
    const page = wall === "captcha" || wall === "sign_in";
    return { page, save: false };
  }
  const page = idle.has(phase);
  return { page, save: page };
}

// The field's offered answers, without repeats of one value, best first.
export function offered(f: Field): Suggestion[] {
  const seen = new Set<string>();
  const out: Suggestion[] = [];
  for (const s of f.suggestions ?? []) {
    const v = s.value.trim();
    if (!v || seen.has(v)) continue;
    seen.add(v);
    out.push(s);
  }
  return out;
}

// The value the field editor starts from: the page's value, else the best
// offered answer.
export function startValue(f: Field): string {
  return f.value || offered(f)[0]?.value || "";
}

export function isFileField(f: Field): boolean {
  return f.fieldType === "file";
}

// A field that picks among options gets a list to choose from.
export function choices(f: Field): string[] {
  return f.fieldType === "select" || f.fieldType === "radio" ? (f.options ?? []) : [];
}

// What a tab's change of phase sounds like; null for none.
export function phaseSound(before: string, after: string): Clip | null {
  if (before === after || !before) return null;
  if (before === "filling" && after === "needs_you") return "nudge";
  if (before === "filling" && after === "ready") return "settle";
  if (before === "sending" && after === "sent") return "bloom";
  if (after === "error" && (before === "launching" || before === "filling" || before === "sending")) return "shrug";
  return null;
}

// The answers LiveSaveAnswers gave back: their labels, in order.
export function savedLabels(x: unknown): string[] {
  if (!Array.isArray(x)) return [];
  return x.map((a) => String((a as { label?: unknown })?.label ?? "")).filter(Boolean);
}

// What LiveFill answered.
export interface FillOutcome {
  remembered: boolean;
  batch: string;
}

export function fillOutcomeOf(x: unknown): FillOutcome {
  const o = (x ?? {}) as { remembered?: unknown; batch?: unknown };
  return { remembered: o.remembered === true, batch: typeof o.batch === "string" ? o.batch : "" };
}

// How many tabs a sign-in window closes with the view: the tabs still open
// (closed and popped-out ones are gone already), and how many of the others
// hold a form that waits for the user.
export function closedBySignIn(tabs: { jobId: string; phase: string }[], self: string): { open: number; waiting: number } {
  const live = tabs.filter((t) => t.phase !== "closed" && t.phase !== "popped_out");
  const waiting = live.filter((t) => t.jobId !== self && (t.phase === "needs_you" || t.phase === "ready" || t.phase === "takeover"));
  return { open: live.length, waiting: waiting.length };
}
