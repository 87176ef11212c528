import { describe, expect, it } from "vitest";
import { detailsView, passwordRefused, testedAs, accountName, asksToSend, sendOnceDone, sessionView, sortSessions, accountView, afterFailure, crashView, FeedbackDraft, feedbackProblem, feedbackRequest, mailChoices, newSubmissionId, receiptOf } from "./settings-data";

const draft = (title: string, body: string): FeedbackDraft => ({ submissionId: "v2:x", kind: "bug", title, body });

describe("feedback reports", () => {
  it.each([
    ["", "body", "title_missing"],
    ["  ", "body", "title_missing"],
    ["two\nlines", "body", "title_lines"],
    ["x".repeat(161), "body", "title_long"],
    ["x".repeat(160), "body", null],
    // Characters, not UTF-16 units: 160 emoji are 160 characters.
    ["😀".repeat(160), "body", null],
    ["title", " \n ", "body_missing"],
    ["title", "b".repeat(8000), null],
    ["title", "b".repeat(8001), "body_long"],
    ["  padded title  ", "  body  ", null],
  ])("title %j body %j", (title, body, want) => {
    expect(feedbackProblem(draft(title, body))).toBe(want);
  });

  it("sends trimmed texts under one submission id", () => {
    expect(feedbackRequest(draft(" T ", " B "))).toEqual({ submissionId: "v2:x", kind: "bug", title: "T", body: "B", version: "", os: "" });
    expect(newSubmissionId(() => "0b8a5f0e-1c2d-4e3f-8a9b-0c1d2e3f4a5b")).toBe("v2:0b8a5f0e-1c2d-4e3f-8a9b-0c1d2e3f4a5b");
    expect(newSubmissionId()).toMatch(/^v2:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
  });

  it("keeps the id for a retry unless the report never arrived", () => {
    const d = draft("T", "B");
    const fresh = () => "v2:new";
    expect(afterFailure(d, 'kestrova:failure:v1:{"category":"user_action","notDelivered":true}', fresh).submissionId).toBe("v2:new");
    expect(afterFailure(d, 'kestrova:failure:v1:{"category":"timeout","replayable":true}', fresh)).toBe(d);
    expect(afterFailure(d, "backend unreachable: timed out", fresh)).toBe(d);
    expect(receiptOf({ identifier: "FB-12" })).toBe("FB-12");
  });
});

describe("account and crash views", () => {
  it("fall back to safe defaults", () => {
    expect(accountView({ source: "sso", signedIn: "yes" })).toMatchObject({ source: "none", signedIn: false, keyPrefix: "" });
    expect(crashView({ upload: "sometimes", count: 2 })).toMatchObject({ upload: "ask", count: 2, pending: 0 });
    expect(mailChoices({ news: true, tips: "no", offers: false })).toEqual({ news: true, offers: false });
  });
});

describe("sending crash reports once", () => {
  const st = (o: object) => crashView({ upload: "ask", askNow: true, count: 2, pending: 2, ...o });
  it("asks only while a report waits under the choice ask", () => {
    const cases: [object, boolean][] = [
      [{}, true],
      [{ pending: 0 }, false],
      [{ upload: "always", askNow: false }, false],
      [{ askNow: false }, false],
    ];
    for (const [o, want] of cases) expect(asksToSend(st(o)), JSON.stringify(o)).toBe(want);
  });
  it("ends the pass when nothing waits or a new upload error came", () => {
    const before = st({ lastError: "backend unreachable: timed out" });
    const cases: [object, boolean][] = [
      [{ pending: 0, lastError: "" }, true],
      [{ pending: 1, lastError: "backend unreachable: no connection" }, true],
      [{ pending: 2, lastError: "backend unreachable: timed out" }, false],
      [{ pending: 2, lastError: "" }, false],
    ];
    for (const [o, want] of cases) expect(sendOnceDone(before, st(o)), JSON.stringify(o)).toBe(want);
  });
});

describe("devices signed in", () => {
  it("lists this device first, then the most recently used", () => {
    const list = [
      { id: "old", lastUsedAt: "2026-01-01T00:00:00Z" },
      { id: "here", lastUsedAt: "2025-01-01T00:00:00Z", current: true },
      { id: "new", lastUsedAt: "2026-12-01T00:00:00Z" },
      { id: "never" },
    ].map(sessionView);
    expect(sortSessions(list).map((s) => s.id)).toEqual(["here", "new", "old", "never"]);
    expect(accountName({ user: { name: "Ana" } })).toBe("Ana");
    expect(accountName(null)).toBe("");
  });
});

describe("account details and checks", () => {
  it("read the details with safe defaults", () => {
    expect(detailsView({ user: { email: "a@b.c", emailVerified: true }, hasPassword: true, methods: ["password", 3] })).toEqual({
      email: "a@b.c", emailVerified: true, hasPassword: true, methods: ["password"],
    });
    expect(detailsView(null)).toEqual({ email: "", emailVerified: false, hasPassword: false, methods: [] });
    expect(testedAs({ id: "u1", name: "", email: "", status: "active" })).toEqual({ who: "u1", status: "active" });
  });
  it("tell a refused password from other failures", () => {
    const cases: [unknown, boolean][] = [
      [new Error("backend error (403): wrong password"), true],
      ["backend error (403): wrong password", true],
      [new Error("backend error (400): password too short"), false],
      [new Error("not signed in: sign in from Settings → Account"), false],
    ];
    for (const [err, want] of cases) expect(passwordRefused(err), String(err)).toBe(want);
  });
});
