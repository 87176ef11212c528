// The in-app guide: chapters of a few steps each, every step pointing at the
// screen (and tab) where it happens, and the progress kept per account in
// local storage. Pure logic; the panel is screens/guide/Guide.tsx.
import type { ScreenId } from "./i18n";
import { guideKey, read, readJSON, write } from "./storage";

export const Chapters = ["account", "linkedin", "resume", "jobs", "tailor", "apply"] as const;
export type Chapter = (typeof Chapters)[number];

// LinkedIn is the one chapter the tour does not wait for.
export const OptionalChapters: readonly Chapter[] = ["linkedin"];

export interface Place {
  screen: ScreenId;
  tab?: string;
}

// Where each step of each chapter takes the user. The steps' words live with
// the panel, in both languages, under the same chapter and index.
export const ChapterSteps: Record<Chapter, readonly Place[]> = {
  account: [{ screen: "settings", tab: "account" }, { screen: "settings", tab: "account" }],
  linkedin: [{ screen: "profile", tab: "sources" }, { screen: "linkedin", tab: "profile" }],
  resume: [{ screen: "profile", tab: "sources" }, { screen: "profile", tab: "about" }, { screen: "profile", tab: "experience" }],
  jobs: [{ screen: "settings", tab: "search" }, { screen: "jobs" }, { screen: "jobs" }],
  tailor: [{ screen: "jobs" }, { screen: "jobs" }],
  apply: [{ screen: "jobs" }, { screen: "jobs" }, { screen: "tracker" }],
};

export interface GuideState {
  welcomed: boolean;
  tourDone: boolean;
  hidden: boolean;
  completed: Chapter[];
  opened: boolean;
  resume: { chapter: Chapter; step: number } | null;
}

export const emptyGuide: GuideState = {
  welcomed: false,
  tourDone: false,
  hidden: false,
  completed: [],
  opened: false,
  resume: null,
};

export function isChapter(v: unknown): v is Chapter {
  return typeof v === "string" && (Chapters as readonly string[]).includes(v);
}

// A stored value read member by member: what does not fit is the default, so
// one bad member (an old chapter name, a step past the end) loses nothing
// else.
export function guideState(v: unknown): GuideState {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return { ...emptyGuide, completed: [] };
  const o = v as Record<string, unknown>;
  const flag = (k: string) => o[k] === true;
  const completed = Array.isArray(o.completed)
    ? Chapters.filter((c) => (o.completed as unknown[]).includes(c))
    : [];
  let resume: GuideState["resume"] = null;
  const r = o.resume;
  if (typeof r === "object" && r !== null && !Array.isArray(r)) {
    const { chapter, step } = r as Record<string, unknown>;
    if (isChapter(chapter) && typeof step === "number" && Number.isInteger(step) && step >= 0 && step < ChapterSteps[chapter].length) {
      resume = { chapter, step };
    }
  }
  return {
    welcomed: flag("welcomed"),
    tourDone: flag("tourDone"),
    hidden: flag("hidden"),
    completed,
    opened: flag("opened"),
    resume,
  };
}

// Whose progress it is: the backend address and the signed-in e-mail
// address, or the key prefix when a fixed key is in use; signed out, the
// account part is empty.
export interface GuideAccount {
  apiUrl: string;
  email: string;
  keyPrefix: string;
  signedIn: boolean;
}

export function accountKey(a: GuideAccount): string {
  return guideKey(a.apiUrl, a.signedIn ? a.email || a.keyPrefix : "");
}

const anyValue = (_: unknown): _ is unknown => true;

export function loadGuide(key: string): GuideState {
  return guideState(readJSON(key, anyValue));
}

export function saveGuide(key: string, g: GuideState): void {
  write(key, JSON.stringify(g));
}

// The progress of an account seen for the first time on this device starts
// from what was done here signed out (the first run is usually signed out,
// and the same person signs in during it). An account with progress of its
// own keeps it.
export function loadForAccount(key: string, signedOutKey: string): GuideState {
  if (key !== signedOutKey && read(key) === null && read(signedOutKey) !== null) {
    const carried = loadGuide(signedOutKey);
    saveGuide(key, carried);
    return carried;
  }
  return loadGuide(key);
}

// The chapters the tour waits for, and whether they are all done.
export function tourFinished(completed: readonly Chapter[]): boolean {
  return Chapters.every((c) => OptionalChapters.includes(c) || completed.includes(c));
}

// The guide opens by itself once, after the setup, until the user answered
// its welcome or hid it.
export function opensByItself(g: GuideState): boolean {
  return !g.welcomed && !g.hidden;
}

export function startChapter(g: GuideState, chapter: Chapter): GuideState {
  // Going back into the chapter one left goes on where one left it.
  const step = g.resume?.chapter === chapter ? g.resume.step : 0;
  return { ...g, welcomed: true, hidden: false, opened: true, resume: { chapter, step } };
}

// One step on (or back); past the last step the chapter is complete.
export function moveStep(g: GuideState, by: 1 | -1): GuideState {
  if (!g.resume) return g;
  const { chapter, step } = g.resume;
  const next = step + by;
  if (next < 0) return g;
  if (next >= ChapterSteps[chapter].length) return completeChapter(g, chapter);
  return { ...g, resume: { chapter, step: next } };
}

export function completeChapter(g: GuideState, chapter: Chapter): GuideState {
  const completed = g.completed.includes(chapter) ? g.completed : Chapters.filter((c) => c === chapter || g.completed.includes(c));
  const resume = g.resume?.chapter === chapter ? null : g.resume;
  return { ...g, completed, resume, tourDone: g.tourDone || tourFinished(completed) };
}

// The first chapter not done yet, optional ones last.
export function nextChapter(g: GuideState): Chapter | null {
  const open = Chapters.filter((c) => !g.completed.includes(c));
  return open.find((c) => !OptionalChapters.includes(c)) ?? open[0] ?? null;
}

// Opening the guide by hand brings back a hidden one.
export function toggleGuide(g: GuideState): GuideState {
  return g.opened ? { ...g, opened: false } : { ...g, opened: true, hidden: false };
}

// Once the setup is done, the guide opens by itself the first time.
export function autoOpen(g: GuideState): GuideState {
  return opensByItself(g) && !g.opened ? { ...g, opened: true } : g;
}
