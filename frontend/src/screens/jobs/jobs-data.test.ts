import { describe, expect, it } from "vitest";
import { boardsNotRead, filterOf, jobDetail, jobPage, needsSignIn, pageCount, PageSize, runOutcome, runReport, signInPart } from "./jobs-data";

describe("job filter", () => {
  it.each([
    ["all", "", 0, "score", 0, { view: "", search: "", minScore: 0, sort: "score", offset: 0 }],
    ["matches", "  acme ", 70.9, "newest", 2, { view: "matches", search: "acme", minScore: 70, sort: "", offset: 2 * PageSize }],
    ["set_aside", "x", -5, "score", -1, { view: "set_aside", search: "x", minScore: 0, sort: "score", offset: 0 }],
  ] as const)("%s %j", (view, search, min, sort, page, want) => {
    expect(filterOf(view, search, min, sort, page)).toEqual({ ...want, limit: PageSize });
  });
});

describe("normalising answers", () => {
  it("fills missing lists and texts", () => {
    expect(jobPage({})).toEqual({ items: [], total: 0 });
    const p = jobPage({ items: [{ id: "a", score: null, reasons: null }], total: 1 });
    expect(p.items[0]).toMatchObject({ id: "a", score: null, reasons: [], concerns: [], title: "" });
    const d = jobDetail({ view: { id: "a", score: 80 }, tailored: null });
    expect(d.tailored).toBeNull();
    expect(d.applyRuns).toEqual([]);
    expect(d.view.score).toBe(80);
    expect(jobDetail({ tailored: { pdfPath: "/f/r.pdf" } }).tailored?.pdfPath).toBe("/f/r.pdf");
  });
  it("counts pages", () => {
    expect(pageCount(0)).toBe(1);
    expect(pageCount(PageSize)).toBe(1);
    expect(pageCount(PageSize + 1)).toBe(2);
  });
});

describe("a finished run's report", () => {
  const signedOut = "not signed in: sign in from Settings → Account";
  it("names each part that needs sign-in once, in a fixed order, and keeps other lines apart", () => {
    const o = runOutcome({
      boards: 3,
      fetched: 2,
      errors: [
        `score greenhouse:acme:1: ${signedOut}`,
        `google_jobs:q=Backend+Engineer: google_jobs/q=Backend+Engineer: ${signedOut}`,
        `AI triage: ${signedOut} (the jobs are scored without it)`,
        "lever/globex: returned HTTP 429",
        `scoring: ${signedOut} (the jobs found stay unscored until you sign in)`,
        "lever/globex: returned HTTP 429",
        "tailor a: signed out: your session ended (signed out on another device, or the password changed). Sign in again",
        "score b: backend error (401)",
        "",
      ],
    });
    expect(runReport(o)).toEqual({
      signIn: ["searches", "triage", "scoring", "tailoring"],
      problems: ["lever/globex: returned HTTP 429"],
    });
  });
  it("leaves out the lines of boards the run counts as not read that say nothing more", () => {
    const errors = [
      'greenhouse:acme: Get "https://boards-api.greenhouse.io/v1/boards/acme/jobs": no connection',
      'lever:globex: Get "https://api.lever.co/v0/postings/globex": timed out (gave up after 30s)',
      "lever:initech: returned HTTP 429",
      "rate new jobs: database is locked",
      "score greenhouse:acme:1: backend error (500)",
    ];
    const kept = ["lever:initech: returned HTTP 429", "rate new jobs: database is locked", "score greenhouse:acme:1: backend error (500)"];
    expect(runReport(runOutcome({ boards: 4, errors, boardsFailed: { offline: 1, timeout: 1, other: 1 } })).problems).toEqual(kept);
    // Without a count the lines are the only word on those boards.
    expect(runReport(runOutcome({ boards: 4, errors })).problems).toEqual(errors);
  });
  it.each([
    ["AI triage: no connection", false],
    ["greenhouse:acme: open /x: no such file or directory", false],
    [`remoteok:: ${signedOut}`, true],
  ])("%s", (line, signIn) => {
    expect(needsSignIn(line)).toBe(signIn);
  });
  it("counts the boards not read by why, in a fixed order, an unknown reason as another problem", () => {
    const o = runOutcome({ boards: 4, boardsFailed: { timeout: 1, offline: 2, later: 1, sign_in: 0 } });
    expect(boardsNotRead(o)).toEqual({ count: 4, reasons: [["offline", 2], ["timeout", 1], ["other", 1]] });
    expect(boardsNotRead(runOutcome({ boards: 2 }))).toEqual({ count: 0, reasons: [] });
  });

  it("reads a missing record as an empty run", () => {
    expect(runOutcome(null)).toEqual({
      cancelled: false, boards: 0, fetched: 0, newJobs: 0, filtered: 0, aiFiltered: 0, scored: 0, queued: 0, errors: [],
      boardsFailed: {},
    });
    expect(signInPart(`greenhouse:acme: ${signedOut}`)).toBe("other");
  });
});

describe("job detail's review", () => {
  it("is the newest dry run that finished without an error, with its fields", () => {
    const d = jobDetail({
      applyRuns: [
        { id: 9, mode: "submit", error: "" },
        { id: 8, mode: "dry_run", error: "apply: the page didn't load, try again" },
        { id: 7, mode: "dry_run", error: "", jobId: "j", fields: [{ label: "Email", value: "a@b.c", needsReview: true }] },
        { id: 6, mode: "dry_run", error: "" },
      ],
    });
    expect(d.review?.id).toBe(7);
    expect(d.review?.fields).toEqual([{ label: "Email", value: "a@b.c", required: false, needsReview: true, source: "", err: "", filledValue: "", formValue: "", newerValue: "", fullValue: "", step: 0, ordinal: 0 }]);
    expect(d.applyRuns.map((r) => r.id)).toEqual([9, 8, 7, 6]);
    // The run the program reviews carries the digest a send checks: it is
    // the one shown, a newer one whose review no longer stands aside.
    const reviewed = jobDetail({
      applyRuns: [
        { id: 5, mode: "dry_run", error: "", reviewInvalidatedAt: "2026-01-02T00:00:00Z" },
        { id: 4, mode: "dry_run", error: "", reviewDigest: "d4" },
      ],
    });
    expect(reviewed.review?.id).toBe(4);
    expect(jobDetail({ applyRuns: [{ id: 1, mode: "submit" }] }).review).toBeNull();
    expect(jobDetail(null).review).toBeNull();
  });
});
