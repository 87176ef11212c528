import { describe, expect, it } from "vitest";
import { summaryRows, syncResultView, syncShown, syncStatusView, syncSummary, syncTime, undoUntil } from "./sync-data";

const base = { enabled: true, available: true, lastSyncedAt: "2026-03-01T10:00:00.5Z", conflict: null, other: null, undo: null, deletedElsewhere: false, error: "" };

describe("sync status", () => {
  it("reads the program's status, the zero time as no time and nulls as absent", () => {
    const s = syncStatusView({
      ...base,
      lastSyncedAt: "0001-01-01T00:00:00Z",
      conflict: {
        localUpdatedAt: "0001-01-01T00:00:00Z",
        serverUpdatedAt: "2026-03-01T10:00:00Z",
        differences: ["bank", "basics", "mystery"],
        cause: "weird",
        canMerge: true,
        local: { skills: 3 },
      },
      undo: { replaced: "server", at: "2026-03-01T10:00:00Z", summary: {} },
    });
    expect(s.lastSyncedAt).toBe("");
    expect(s.conflict?.localUpdatedAt).toBe("");
    expect(s.conflict?.differences).toEqual(["bank", "basics"]);
    expect(s.conflict?.cause).toBe("unknown_base");
    expect(s.conflict?.local.skills).toBe(3);
    expect(s.conflict?.server).toEqual(syncSummary(undefined));
    expect(s.undo?.replaced).toBe("server");
    expect(syncStatusView({ ...base, undo: { replaced: "local", at: "0001-01-01T00:00:00Z" } }).undo).toBeNull();
    expect(syncStatusView(null).enabled).toBe(false);
    expect(syncTime(42)).toBe("");
  });

  it("reads a result with an unknown outcome as in step", () => {
    expect(syncResultView({ outcome: "restored", name: "Ana", status: base }).name).toBe("Ana");
    expect(syncResultView({ outcome: "exploded" }).outcome).toBe("in_sync");
  });

  it("leads with what is most pressing", () => {
    const conflict = { differences: [], cause: "both_changed" };
    const cases: [Record<string, unknown>, string][] = [
      [{ conflict, other: { name: "B" }, error: "x" }, "conflict"],
      [{ other: { name: "B" }, error: "x" }, "other"],
      [{ enabled: false, deletedElsewhere: true, conflict }, "deleted"],
      [{ enabled: false, conflict }, "off"],
      [{ error: "boom", available: false }, "error"],
      [{ available: false }, "offline"],
      [{}, "synced"],
      [{ lastSyncedAt: null }, "never"],
    ];
    for (const [change, shown] of cases) expect(syncShown(syncStatusView({ ...base, ...change }))).toBe(shown);
  });

  it("shows only the counts that differ, and the last day of an undo", () => {
    const local = syncSummary({ experiences: 2, skills: 5, bank: 1 });
    const server = syncSummary({ experiences: 2, skills: 7, bank: 0 });
    expect(summaryRows(local, server)).toEqual([
      { key: "skills", local: 5, server: 7 },
      { key: "bank", local: 1, server: 0 },
    ]);
    expect(undoUntil("2026-03-01T10:00:00Z")).toBe("2026-03-08T10:00:00.000Z");
    expect(undoUntil("")).toBe("");
  });
});
