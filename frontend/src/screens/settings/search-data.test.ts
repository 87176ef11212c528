import { describe, expect, it } from "vitest";
import { dashboardView, picksView } from "./search-data";

describe("search summary records", () => {
  it("reads the picks, none when the settings carry none", () => {
    expect(picksView(undefined)).toBeNull();
    expect(picksView({ count: 4, learned: 1, families: ["backend", ""], countries: ["BR"], updatedAt: "2026-12-01T10:00:00Z" })).toEqual({
      count: 4,
      learned: 1,
      families: ["backend"],
      countries: ["BR"],
      status: "",
      updatedAt: Date.parse("2026-12-01T10:00:00Z"),
    });
    expect(picksView({ status: "none" })?.updatedAt).toBeNull();
  });
  it("reads the dashboard: a null next run is none, a bad time too", () => {
    // The jobs by outcome, not by status: the counts say what they count.
    expect(dashboardView({ counts: { failed: 3 }, outcomes: { new: 2, scored: -1, failed: 1, may_have_been_sent: 2 }, running: true, nextRunAt: null })).toEqual({
      counts: { new: 2, scored: 0, failed: 1, may_have_been_sent: 2 },
      running: true,
      nextRunAt: null,
    });
    expect(dashboardView({ nextRunAt: "soon" }).nextRunAt).toBeNull();
  });
});
