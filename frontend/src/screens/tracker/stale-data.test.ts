import { describe, expect, it } from "vitest";
import { daysWaiting, snoozed, staleItems } from "./stale-data";
import { trackerItem } from "./tracker-data";

const Day = 86_400_000;
const now = Date.parse("2026-12-27T12:00:00Z");
const ago = (days: number) => new Date(now - days * Day).toISOString();
const item = (id: string, stage: string, changed: string) =>
  trackerItem({ job: { id, title: "Engineer", company: "Acme" }, app: { jobId: id, status: stage, method: "manual" }, stage, stageChangedAt: changed });

describe("stale reminder", () => {
  it("reminds of applications two weeks or more in applied, replied or interview, longest first", () => {
    const items = [
      item("a", "applied", ago(15)),
      item("b", "applied", ago(13.9)),
      item("c", "interview", ago(30)),
      item("d", "offer", ago(60)),
      item("e", "rejected", ago(60)),
      item("f", "filling", ago(60)),
      item("g", "replied", ago(14)),
      // A zero or missing time is no age at all.
      item("h", "applied", "0001-01-01T00:00:00Z"),
      item("i", "applied", ""),
    ];
    expect(staleItems(items, now, {}).map((it) => it.job.id)).toEqual(["c", "a", "g"]);
    expect(daysWaiting(items[2], now)).toBe(30);
    expect(daysWaiting(items[7], now)).toBe(0);
  });

  it("shows at most three at a time", () => {
    const items = ["a", "b", "c", "d"].map((id, i) => item(id, "applied", ago(20 + i)));
    expect(staleItems(items, now, {}).map((it) => it.job.id)).toEqual(["d", "c", "b"]);
  });

  it("stays quiet for a snoozed job until its snooze ends; a damaged snooze does not hide it", () => {
    const items = [item("a", "applied", ago(20)), item("b", "applied", ago(20)), item("c", "applied", ago(20))];
    const snoozes = { a: new Date(now + Day).toISOString(), b: new Date(now - 1).toISOString(), c: "soon" };
    expect(staleItems(items, now, snoozes).map((it) => it.job.id)).toEqual(["b", "c"]);
  });

  it("a snooze lasts seven days and drops the ended ones and those of jobs gone from the board", () => {
    const kept = new Date(now + 2 * Day).toISOString();
    const out = snoozed({ old: new Date(now - Day).toISOString(), gone: kept, other: kept }, "a", now, new Set(["a", "old", "other"]));
    expect(out).toEqual({ other: kept, a: new Date(now + 7 * Day).toISOString() });
  });
});
