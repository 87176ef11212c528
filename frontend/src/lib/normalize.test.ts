import { describe, expect, it } from "vitest";
import { boardColumn, list, oneOf, text, trackerStage } from "./normalize";

describe("normalisation", () => {
  it("fills what is missing", () => {
    expect(list(undefined)).toEqual([]);
    expect(list(null)).toEqual([]);
    expect(list([1, 2])).toEqual([1, 2]);
    expect(text(undefined)).toBe("");
    expect(text(5)).toBe("");
    expect(oneOf("b", ["a", "b"] as const, "a")).toBe("b");
    expect(oneOf("z", ["a", "b"] as const, "a")).toBe("a");
    expect(trackerStage("interview")).toBe("interview");
    expect(trackerStage("mystery")).toBe("ready");
    expect(trackerStage(undefined)).toBe("ready");
  });

  it("places stages on the board's columns", () => {
    expect(boardColumn("ready")).toBe("filling");
    expect(boardColumn("sending")).toBe("saved");
    expect(boardColumn("saved", { missingRequired: true })).toBe("filling");
    expect(boardColumn("saved", { needsAttention: true })).toBe("attention");
    expect(boardColumn("ghosted")).toBe("closed");
    expect(boardColumn("posting_closed")).toBe("posting_closed");
    expect(boardColumn("applied", { needsAttention: true })).toBe("applied");
  });
});
