import { beforeEach, describe, expect, it } from "vitest";
import {
  accountKey,
  autoOpen,
  ChapterSteps,
  emptyGuide,
  GuideState,
  guideState,
  loadForAccount,
  loadGuide,
  moveStep,
  nextChapter,
  startChapter,
  toggleGuide,
} from "./guide";
import { KeyValueStore, useStore } from "./storage";

function memoryStore(): KeyValueStore & { data: Map<string, string> } {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    removeItem: (k) => void data.delete(k),
  };
}

const g = (over: Partial<GuideState>): GuideState => ({ ...emptyGuide, completed: [], ...over });

describe("stored guide state", () => {
  it.each([
    ["not an object", "[1,2]", emptyGuide],
    ["flags that are not true", { welcomed: "yes", tourDone: 1, hidden: null, opened: true }, g({ opened: true })],
    ["unknown chapters dropped, order fixed", { completed: ["apply", "nope", "account", "apply"] }, g({ completed: ["account", "apply"] })],
    ["a step past the chapter's end", { resume: { chapter: "account", step: 2 } }, emptyGuide],
    ["a step that is not whole", { resume: { chapter: "jobs", step: 1.5 } }, emptyGuide],
    ["an old chapter name", { welcomed: true, resume: { chapter: "tour", step: 0 } }, g({ welcomed: true })],
    ["a good resume point", { resume: { chapter: "jobs", step: 2 } }, g({ resume: { chapter: "jobs", step: 2 } })],
  ])("%s", (_, v, want) => {
    expect(guideState(typeof v === "string" ? JSON.parse(v) : v)).toEqual(want);
  });
});

describe("whose progress", () => {
  const base = { apiUrl: "https://api.example/v1", email: "Ana@Example.com", keyPrefix: "kv_1234567890…", signedIn: true };
  it("is the backend address and the e-mail address in lower case, both URI-encoded", () => {
    expect(accountKey(base)).toBe("zt.guide.v1:https%3A%2F%2Fapi.example%2Fv1:ana%40example.com");
  });
  it("is the key prefix without an e-mail address, and nobody's signed out", () => {
    expect(accountKey({ ...base, email: "" })).toBe("zt.guide.v1:https%3A%2F%2Fapi.example%2Fv1:kv_1234567890%E2%80%A6");
    expect(accountKey({ ...base, signedIn: false })).toBe("zt.guide.v1:https%3A%2F%2Fapi.example%2Fv1:");
  });
});

describe("progress per account", () => {
  let store: ReturnType<typeof memoryStore>;
  beforeEach(() => {
    store = memoryStore();
    useStore(store);
  });
  const anon = "zt.guide.v1:b:";
  const ana = "zt.guide.v1:b:ana";

  it("an account new on this device starts from what was done here signed out, and keeps it", () => {
    store.setItem(anon, JSON.stringify(g({ welcomed: true, completed: ["account"] })));
    expect(loadForAccount(ana, anon).completed).toEqual(["account"]);
    expect(loadGuide(ana).completed).toEqual(["account"]);
  });
  it("an account with progress of its own is not touched by the signed-out one", () => {
    store.setItem(anon, JSON.stringify(g({ completed: ["account"] })));
    store.setItem(ana, JSON.stringify(g({ hidden: true })));
    expect(loadForAccount(ana, anon)).toEqual(g({ hidden: true }));
  });
  it("unreadable storage means the defaults", () => {
    store.setItem(ana, "{not json");
    expect(loadForAccount(ana, anon)).toEqual(emptyGuide);
    useStore(null);
    expect(loadForAccount(ana, anon)).toEqual(emptyGuide);
  });
});

describe("moving through the chapters", () => {
  it("starts a chapter at its first step, or where it was left", () => {
    expect(startChapter(g({ hidden: true }), "jobs")).toEqual(g({ welcomed: true, opened: true, resume: { chapter: "jobs", step: 0 } }));
    const left = g({ welcomed: true, resume: { chapter: "jobs", step: 2 } });
    expect(startChapter(left, "jobs").resume).toEqual({ chapter: "jobs", step: 2 });
    expect(startChapter(left, "apply").resume).toEqual({ chapter: "apply", step: 0 });
  });

  it("goes back no further than the first step, and past the last completes the chapter", () => {
    const first = g({ resume: { chapter: "tailor", step: 0 } });
    expect(moveStep(first, -1)).toBe(first);
    const last = ChapterSteps.tailor.length - 1;
    const done = moveStep(g({ resume: { chapter: "tailor", step: last } }), 1);
    expect(done.resume).toBeNull();
    expect(done.completed).toEqual(["tailor"]);
    expect(done.tourDone).toBe(false);
  });

  it("counts the tour as done without the optional LinkedIn chapter", () => {
    const almost = g({ completed: ["apply", "account", "resume", "jobs"], resume: { chapter: "tailor", step: ChapterSteps.tailor.length - 1 } });
    const done = moveStep(almost, 1);
    expect(done.completed).toEqual(["account", "resume", "jobs", "tailor", "apply"]);
    expect(done.tourDone).toBe(true);
  });

  it("offers the chapters still open, the optional one last", () => {
    expect(nextChapter(emptyGuide)).toBe("account");
    expect(nextChapter(g({ completed: ["account", "resume", "jobs", "tailor", "apply"] }))).toBe("linkedin");
    expect(nextChapter(g({ completed: ["account", "linkedin", "resume", "jobs", "tailor", "apply"] }))).toBeNull();
  });

  it("opens by itself only before the welcome was answered and while not hidden; by hand it comes back", () => {
    expect(autoOpen(emptyGuide).opened).toBe(true);
    expect(autoOpen(g({ welcomed: true })).opened).toBe(false);
    expect(autoOpen(g({ hidden: true })).opened).toBe(false);
    expect(toggleGuide(g({ hidden: true, welcomed: true }))).toEqual(g({ welcomed: true, opened: true }));
    expect(toggleGuide(g({ opened: true })).opened).toBe(false);
  });
});
