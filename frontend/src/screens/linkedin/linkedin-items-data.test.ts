import { describe, expect, it } from "vitest";
import { assistOf } from "./linkedin-data";
import { doneKeysOf, itemApplied, itemHold, itemProgress, projectName, projectProblem } from "./linkedin-items-data";

const block = (acknowledged: boolean) => ({ kind: "restricted", message: "m", at: "2026-12-01T10:00:00Z", acknowledged });
const step = (over: Record<string, unknown>) => ({ kind: "suggestion", key: "item:location", phase: "waiting", active: true, ...over });

describe("LinkedIn profile items", () => {
  it("ticks items off from the recorded keys", () => {
    const keys = doneKeysOf(["location", "language:English", "language:Portuguese", "project:Payments engine", 7]);
    expect(keys).toHaveLength(4);
    expect(itemProgress("location", keys)).toEqual({ done: true, names: [] });
    expect(itemProgress("open_to_work", keys)).toEqual({ done: false, names: [] });
    expect(itemProgress("language", keys)).toEqual({ done: true, names: ["English", "Portuguese"] });
    expect(itemProgress("project", keys).names).toEqual(["Payments engine"]);
    // "language" alone is not a language done.
    expect(itemProgress("language", ["language"]).done).toBe(false);
    expect(doneKeysOf(null)).toEqual([]);
  });

  it.each([
    ["nothing open", {}, null],
    ["a step open", { step: step({}) }, "step"],
    ["an ended step", { step: step({ active: false, phase: "dismissed" }) }, null],
    ["a pause not yet acknowledged", { blocked: block(false) }, "paused"],
    ["an acknowledged pause", { blocked: block(true) }, null],
  ])("holds the fill buttons: %s", (_, state, want) => {
    expect(itemHold(assistOf(state))).toBe(want);
  });

  it("checks the project as the program fills it", () => {
    expect(projectName("  Payments \t engine\n")).toBe("Payments engine");
    expect(projectProblem(" \n ", "")).toBe("empty");
    // Counted in characters, after the white space is collapsed.
    expect(projectProblem("ã".repeat(255), "")).toBeNull();
    expect(projectProblem("ã".repeat(256), "")).toBe("long");
    expect(projectProblem(`${"a".repeat(254)}    `, "")).toBeNull();
    expect(projectProblem("P", "d".repeat(2000))).toBeNull();
    expect(projectProblem("P", "d".repeat(2001))).toBe("description_long");
  });

  it("knows when an item's save was recorded", () => {
    expect(itemApplied(assistOf({ step: step({ active: false, phase: "applied" }) }))).toBe(true);
    expect(itemApplied(assistOf({ step: step({ active: false, phase: "applied", key: "headline" }) }))).toBe(false);
    expect(itemApplied(assistOf({ step: step({ active: false, phase: "error" }) }))).toBe(false);
    expect(itemApplied(assistOf({ step: step({ phase: "applied" }) }))).toBe(false);
    expect(itemApplied(null)).toBe(false);
  });
});
