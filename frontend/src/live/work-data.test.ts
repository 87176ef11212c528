import { describe, expect, it } from "vitest";
import type { Field } from "./types";
import { choices, closedBySignIn, fillOutcomeOf, offered, phaseSound, savedLabels, startValue, tabWork } from "./work-data";

const field = (over: Partial<Field>): Field => ({
  ref: "1",
  index: 0,
  label: "City",
  fieldType: "text",
  required: false,
  needsReview: false,
  state: "unfilled",
  value: "",
  source: "",
  options: null,
  intent: "",
  key: "",
  onPage: true,
  suggestions: null,
  origin: null,
  draftFailed: false,
  ...over,
});

describe("tabWork", () => {
  it.each([
    ["needs_you", "", true, true],
    ["ready", "", true, true],
    ["takeover", "", true, true],
    ["wall", "sign_in", true, false],
    ["wall", "captcha", true, false],
    ["wall", "code", false, false],
    ["filling", "", false, false],
    ["launching", "", false, false],
    ["error", "", false, false],
    ["saved", "", false, false],
    ["sending", "", false, false],
    ["sent", "", false, false],
  ])("%s %s: page %s, save %s", (phase, wall, page, save) => {
    expect(tabWork(phase, wall)).toEqual({ page, save });
  });
});

describe("offered answers", () => {
  it("drops blanks and repeats of one value, keeping the first source", () => {
    const f = field({
      suggestions: [
        { value: "Recife", source: "saved", from: "" },
        { value: " ", source: "profile", from: "" },
        { value: "Recife", source: "other_tab", from: "Acme" },
        { value: "Olinda", source: "other_tab", from: "Acme" },
      ],
    });
    expect(offered(f).map((s) => [s.value, s.source])).toEqual([
      ["Recife", "saved"],
      ["Olinda", "other_tab"],
    ]);
    expect(startValue(f)).toBe("Recife");
    expect(startValue(field({ ...f, value: "Natal" }))).toBe("Natal");
    expect(startValue(field({}))).toBe("");
  });

  it("lists options only for fields that pick one", () => {
    expect(choices(field({ fieldType: "select", options: ["A", "B"] }))).toEqual(["A", "B"]);
    expect(choices(field({ fieldType: "radio", options: null }))).toEqual([]);
    expect(choices(field({ fieldType: "text", options: ["A"] }))).toEqual([]);
  });
});

describe("phaseSound", () => {
  it.each([
    ["filling", "needs_you", "nudge"],
    ["filling", "ready", "settle"],
    ["sending", "sent", "bloom"],
    ["filling", "error", "shrug"],
    ["launching", "error", "shrug"],
    ["sending", "error", "shrug"],
    ["needs_you", "error", null],
    ["needs_you", "needs_you", null],
    ["", "needs_you", null],
    ["launching", "filling", null],
  ])("%s → %s", (before, after, clip) => {
    expect(phaseSound(before, after)).toBe(clip);
  });
});

describe("binding answers", () => {
  it("reads the fill outcome and the saved answers' labels", () => {
    expect(fillOutcomeOf({ remembered: true, batch: "0a1b2c3d4e5f" })).toEqual({ remembered: true, batch: "0a1b2c3d4e5f" });
    expect(fillOutcomeOf(null)).toEqual({ remembered: false, batch: "" });
    expect(fillOutcomeOf({ remembered: "yes", batch: 3 })).toEqual({ remembered: false, batch: "" });
    expect(savedLabels([{ label: "City" }, { label: "" }, {}, { label: "Salary" }])).toEqual(["City", "Salary"]);
    expect(savedLabels(null)).toEqual([]);
  });
});

describe("closedBySignIn", () => {
  it("counts the tabs still open and the other tabs that wait for the user", () => {
    const tabs = [
      { jobId: "wall", phase: "wall" },
      { jobId: "a", phase: "needs_you" },
      { jobId: "b", phase: "ready" },
      { jobId: "c", phase: "takeover" },
      { jobId: "d", phase: "filling" },
      { jobId: "e", phase: "closed" },
      { jobId: "f", phase: "popped_out" },
    ];
    expect(closedBySignIn(tabs, "wall")).toEqual({ open: 5, waiting: 3 });
    // The tab that asks is not one of those waiting, whatever its phase.
    expect(closedBySignIn([{ jobId: "a", phase: "needs_you" }], "a")).toEqual({ open: 1, waiting: 0 });
    expect(closedBySignIn([], "a")).toEqual({ open: 0, waiting: 0 });
  });
});
