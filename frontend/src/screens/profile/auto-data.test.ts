import { describe, expect, it } from "vitest";
import { autoPhase, autoSettingsOf, nextSendWaited, autoSettingsProblem, autoStatus, withAutoSettings, yourselfReason, yourselfRows } from "./auto-data";

describe("auto mode's status", () => {
  it("reads a partial or broken record with safe values", () => {
    const s = autoStatus({ mode: "Auto", authorization: { version: "v", points: ["a", 3, ""] }, sentToday: -2, applyYourself: 2.7 });
    expect(s.mode).toBe("companion");
    expect(s.authorization.points).toEqual(["a"]);
    expect(s.sentToday).toBe(0);
    expect(s.applyYourself).toBe(2);
    expect(autoStatus(null).authorization.points).toEqual([]);
  });

  const now = Date.parse("2026-12-15T10:00:00Z");
  const on = { mode: "auto", authorized: true };
  it.each([
    [{ paused: true, mode: "companion" }, "paused", ""],
    [{ paused: true, mode: "auto", authorized: true, sending: true, nextSendAt: "2026-12-15T09:59:00Z" }, "paused", ""],
    [{ mode: "companion", authorized: true }, "off", ""],
    [{ mode: "auto", authorized: false }, "needs_ok", ""],
    [on, "on", ""],
    // A batch that chooses its job (right after a resume, or after a send)
    // sends nothing yet.
    [{ ...on, sending: true }, "on", ""],
    [{ ...on, sending: true, nextSendAt: "2026-12-15T10:04:00Z" }, "on", "2026-12-15T10:04:00Z"],
    [{ ...on, sending: true, nextSendAt: "2026-12-15T10:00:00Z" }, "sending", ""],
    [{ ...on, sending: true, nextSendAt: "2026-12-15T09:58:00Z" }, "sending", ""],
    [{ ...on, sending: true, nextSendAt: "not a time" }, "on", ""],
    // A planned time without a batch is none.
    [{ ...on, nextSendAt: "2026-12-15T09:58:00Z" }, "on", ""],
  ])("phase of %j is %s, waiting for %j", (v, phase, next) => {
    const s = autoStatus(v);
    expect(autoPhase(s, now)).toBe(phase);
    expect(nextSendWaited(s, now)).toBe(next);
  });
});

describe("auto mode's settings", () => {
  it("reads an unset record as the defaults and brings values into range", () => {
    expect(autoSettingsOf({})).toEqual({ on: false, dailyApplyCap: 10, autoThreshold: 75, companyLimit: 1 });
    expect(autoSettingsOf({ automation: { mode: "auto", dailyApplyCap: 0, autoThreshold: 140, companyLimit: 5 } })).toEqual({
      on: true,
      dailyApplyCap: 10,
      autoThreshold: 100,
      companyLimit: 2,
    });
    expect(autoSettingsOf({ automation: { mode: "AUTO", autoThreshold: -1, companyLimit: 0 } })).toMatchObject({ on: false, autoThreshold: 75, companyLimit: 1 });
  });

  it("writes its four settings and keeps the profile's other ones", () => {
    const p = { basics: { name: "Ana" }, automation: { approvalMode: "auto_above_threshold", outreachEnabled: true, outreachDailyCap: 5, mode: "companion" } };
    const next = withAutoSettings(p, { on: true, dailyApplyCap: 4, autoThreshold: 80, companyLimit: 2 });
    expect(next.basics).toBe(p.basics);
    expect(next.automation).toEqual({ approvalMode: "auto_above_threshold", outreachEnabled: true, outreachDailyCap: 5, mode: "auto", dailyApplyCap: 4, autoThreshold: 80, companyLimit: 2 });
    // An unset record gets the defaults of what the tab does not show, so
    // it does not read as unset again.
    expect(withAutoSettings({}, { on: false, dailyApplyCap: 10, autoThreshold: 75, companyLimit: 1 }).automation).toEqual({
      approvalMode: "review_batch",
      outreachEnabled: false,
      outreachDailyCap: 15,
      mode: "companion",
      dailyApplyCap: 10,
      autoThreshold: 75,
      companyLimit: 1,
    });
  });

  it.each([
    [{ dailyApplyCap: 0 }, /daily limit/],
    [{ dailyApplyCap: 2.5 }, /daily limit/],
    [{ dailyApplyCap: Number.NaN }, /daily limit/],
    [{ autoThreshold: 101 }, /lowest score/],
    [{ autoThreshold: 0 }, /lowest score/],
    [{ companyLimit: 3 }, /1 or 2/],
  ])("refuses %j", (change, message) => {
    const s = { on: true, dailyApplyCap: 10, autoThreshold: 75, companyLimit: 1, ...change };
    expect(autoSettingsProblem(s, "en")).toMatch(message);
  });

  it("accepts settings in range, and words refusals in Portuguese", () => {
    expect(autoSettingsProblem({ on: true, dailyApplyCap: 1, autoThreshold: 100, companyLimit: 2 }, "en")).toBeNull();
    expect(autoSettingsProblem({ on: true, dailyApplyCap: 0, autoThreshold: 75, companyLimit: 1 }, "pt-BR")).toMatch(/limite diário/);
  });
});

describe("jobs left to the user", () => {
  it("reads rows with a job id and words each reason", () => {
    const rows = yourselfRows([{ job: { id: "a", title: "T", company: "C" }, reason: "captcha" }, { job: {}, reason: "login" }, 3]);
    expect(rows).toEqual([{ id: "a", title: "T", company: "C", reason: "captcha" }]);
    expect(yourselfReason("captcha", "en")).toBe("the site shows a captcha");
    expect(yourselfReason("unsupported", "pt-BR")).toMatch(/não consegue preencher/);
    expect(yourselfReason("new_reason", "en")).toBe("needs you");
  });
});
