import { describe, expect, it } from "vitest";
import {
  acceptanceOf,
  change,
  diagnosticSaved,
  newestFirst,
  outreachStatsOf,
  percent,
  signInStatus,
  snapshotOf,
  statsOf,
} from "./linkedin-stats-data";

describe("LinkedIn statistics", () => {
  it("keeps absent numbers apart from zero and orders the missing keys", () => {
    const v = statsOf({
      snapshots: [{ takenAt: "2026-12-01T10:00:00Z", profileViews: 0, searchAppearances: null, followers: 12.9, connections: -1, postImpressions: "3" }],
      lastAt: "2026-12-01T10:00:00Z",
      missing: ["followers", "bogus", "profileViews", "followers"],
      note: "LinkedIn took too long to answer; try again in a while",
    });
    expect(v.snapshots[0].numbers).toEqual({ profileViews: 0, searchAppearances: null, postImpressions: null, connections: null, followers: 12 });
    expect(v.missing).toEqual(["profileViews", "followers"]);
    expect(v.note).toBe("LinkedIn took too long to answer; try again in a while");
  });

  it("reads a missing or null result as nothing stored", () => {
    expect(statsOf(null)).toEqual({ snapshots: [], lastAt: null, missing: [], note: "" });
    expect(statsOf({ snapshots: null, lastAt: null, missing: null }).lastAt).toBeNull();
  });

  it("lists the newest snapshot first and tells the change of each number from the reading before", () => {
    const snaps = [
      snapshotOf({ takenAt: "2026-10-01T10:00:00Z", profileViews: 30, followers: 1200 }),
      snapshotOf({ takenAt: "2026-12-01T10:00:00Z", profileViews: 38, followers: null }),
      snapshotOf({ takenAt: "2026-11-01T10:00:00Z", profileViews: 31 }),
    ];
    expect(newestFirst(snaps).map((s) => s.takenAt)).toEqual(["2026-12-01T10:00:00Z", "2026-11-01T10:00:00Z", "2026-10-01T10:00:00Z"]);
    expect(change(snaps, "profileViews")).toBe(7);
    // Followers were read only once: no change to tell.
    expect(change(snaps, "followers")).toBeNull();
    expect(change(snaps.slice(0, 1), "profileViews")).toBeNull();
  });

  it.each([
    ["couldn't find your numbers on LinkedIn's analytics page; LinkedIn may have changed it. A diagnostic was saved: use “Copy diagnostics” and send it to us", true],
    ["não encontramos seus números na página de análises do LinkedIn; o LinkedIn pode ter mudado a página. Um diagnóstico foi salvo: use “Copiar diagnóstico” e envie para nós", true],
    ["couldn't find your numbers on LinkedIn's analytics page; LinkedIn may have changed it", false],
    ["LinkedIn took too long to answer; try again in a while", false],
  ])("%s saved a diagnostic: %s", (message, want) => {
    expect(diagnosticSaved(message)).toBe(want);
  });
});

describe("acceptances and the outreach funnel", () => {
  it("always gives lists, never null, and drops ids that are not whole numbers", () => {
    expect(acceptanceOf({ page: "connections", seen: 4, accepted: null, pending: 0, messages: [3, "4", 5.5, 6] })).toEqual({
      page: "connections",
      seen: 4,
      accepted: [],
      pending: 0,
      messages: [3, 6],
    });
    expect(acceptanceOf(undefined)).toEqual({ page: "", seen: 0, accepted: [], pending: 0, messages: [] });
  });

  it("keeps the accept rate between 0 and 1", () => {
    expect(outreachStatsOf({ contacted: 8, accepted: 3, replied: 1, acceptRate: 0.375 })).toEqual({ contacted: 8, accepted: 3, replied: 1, acceptRate: 0.375 });
    expect(outreachStatsOf({ contacted: -2, acceptRate: 7 })).toEqual({ contacted: 0, accepted: 0, replied: 0, acceptRate: 1 });
    expect(percent(0.375, "en")).toBe("38%");
    expect(percent(0, "pt-BR")).toMatch(/^0\s?%$/);
  });

  it("names the running sign-in's steps in both languages, nothing for an unknown one", () => {
    expect(signInStatus("waiting_for_login", "en")).toBe("Sign in to LinkedIn in the window that opened.");
    expect(signInStatus("launching", "pt-BR")).toBe("Abrindo a janela do LinkedIn…");
    expect(signInStatus("mystery", "en")).toBe("");
  });
});
