import { describe, expect, it } from "vitest";
import { afterHandoff, afterStart, confirmable, googleConnectionOf, handoffOf, NoSignIn, running, signInFor, SignInProgress } from "./signin-data";

const ev = (phase: string, more: Record<string, unknown> = {}) => handoffOf({ profile: "apply", phase, cancelled: false, ...more })!;

describe("a sign-in's progress", () => {
  it("follows the apply profile's hand-off to its end", () => {
    let p: SignInProgress = { step: "started", error: "" };
    p = afterHandoff(p, ev("queued"));
    expect(p.step).toBe("queued");
    expect(running(p)).toBe(true);
    p = afterHandoff(p, ev("waiting"));
    expect(p.step).toBe("waiting");
    p = afterHandoff(p, ev("done"));
    expect(p).toEqual({ step: "done", error: "" });
    expect(running(p)).toBe(false);
  });

  it.each([
    [{ phase: "done", cancelled: true }, { step: "cancelled", error: "" }],
    [{ phase: "failed", error: "exit status 1" }, { step: "failed", error: "exit status 1" }],
    [{ phase: "failed", error: "x", cancelled: true }, { step: "cancelled", error: "" }],
    [{ phase: "something", error: "x" }, { step: "waiting", error: "" }],
  ])("%o", (more, want) => {
    expect(afterHandoff({ step: "waiting", error: "" }, ev(String(more.phase), more))).toEqual(want);
  });

  it("offers “I'm signed in” only once the window has opened; a cancel at any time", () => {
    const steps: [SignInProgress["step"], boolean, boolean][] = [
      ["idle", false, false],
      ["started", true, false],
      ["queued", true, false],
      ["waiting", true, true],
      ["done", false, false],
      ["cancelled", false, false],
      ["failed", false, false],
    ];
    for (const [step, cancel, confirm] of steps) {
      expect([step, running({ step, error: "" }), confirmable({ step, error: "" })]).toEqual([step, cancel, confirm]);
    }
  });

  it("follows the LinkedIn window when asked to, and only it", () => {
    const li = (phase: string) => handoffOf({ profile: "linkedin", phase, cancelled: false })!;
    let p = afterHandoff(NoSignIn, li("queued"), "linkedin");
    expect(p.step).toBe("queued");
    p = afterHandoff(p, ev("done"), "linkedin");
    expect(p.step).toBe("queued");
    p = afterHandoff(p, li("waiting"), "linkedin");
    expect(confirmable(p)).toBe(true);
  });

  it("holds the browser from a start's click, and lets go of it only when that start is refused", () => {
    const at = (step: SignInProgress["step"]): SignInProgress => ({ step, error: "" });
    const cases: [SignInProgress["step"], SignInProgress["step"], SignInProgress["step"]][] = [
      // [heard so far, the starting screen's progress, what the panel holds]
      ["idle", "started", "started"],
      ["done", "started", "started"],
      ["failed", "started", "started"],
      // The program's event came first: it stands.
      ["queued", "started", "queued"],
      ["waiting", "started", "waiting"],
      // A refused start, and one whose event already came.
      ["started", "idle", "idle"],
      ["queued", "idle", "queued"],
      // What the screen heard from the events, the panel hears itself.
      ["started", "queued", "started"],
      ["waiting", "done", "waiting"],
    ];
    for (const [old, started, want] of cases) {
      expect([old, started, afterStart(at(old), at(started)).step]).toEqual([old, started, want]);
    }
  });

  it("ignores the other profile and malformed events", () => {
    const linkedIn = handoffOf({ profile: "linkedin", phase: "done", cancelled: false })!;
    expect(afterHandoff({ step: "waiting", error: "" }, linkedIn).step).toBe("waiting");
    expect(handoffOf({ phase: "done" })).toBeNull();
    expect(handoffOf("done")).toBeNull();
    expect(running(NoSignIn)).toBe(false);
  });
});

describe("the Google connection and a wall's sign-in", () => {
  it("shows a time only while connected", () => {
    expect(googleConnectionOf({ connected: true, at: "2026-12-01T10:00:00Z" })).toEqual({ connected: true, at: "2026-12-01T10:00:00Z" });
    expect(googleConnectionOf({ connected: false, at: "2026-12-01T10:00:00Z" })).toEqual({ connected: false, at: "" });
    expect(googleConnectionOf(null)).toEqual({ connected: false, at: "" });
  });

  it.each([
    ["gupy", "login.gupy.io", "gupy"],
    ["solides", "vagas.solides.com.br", "solides"],
    ["greenhouse", "accounts.google.com", "google"],
    ["lever", "jobs.lever.co", "plain"],
    ["", "", "plain"],
  ])("%s at %s: %s", (board, host, kind) => {
    expect(signInFor(board, host)).toBe(kind);
  });
});
