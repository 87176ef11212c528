import { describe, expect, it } from "vitest";
import { answerSheet, charCount, inputProblem, limitOf, manualAnswers, manualJobResult, writeResult } from "./manual-data";

describe("manual answers on arrival", () => {
  it("fills missing lists and refuses unknown kinds", () => {
    expect(writeResult({})).toEqual({ answers: [], written: 0, blank: 0, failed: [], stopped: "" });
    const [a] = manualAnswers([{ id: 3, kind: "medium", source: "robot", question: "Why?" }]);
    expect(a).toMatchObject({ id: 3, kind: "short", source: "", question: "Why?", salaryQuestion: false });
    expect(manualAnswers(null)).toEqual([]);
    expect(answerSheet([{ question: "Q", answer: "A", defaultValue: true }])[0]).toMatchObject({
      source: "",
      defaultValue: true,
      salaryReview: false,
    });
    expect(manualJobResult({ job: { id: "manual:pasted:1" }, existing: true })).toMatchObject({
      job: { id: "manual:pasted:1", reasons: [] },
      existing: true,
    });
  });
});

describe("form checks", () => {
  const ok = { title: "Engineer", company: "Acme", url: "", location: "", description: "x".repeat(40) };
  it.each([
    [{ ...ok }, null],
    [{ ...ok, title: "  " }, "title"],
    [{ ...ok, company: "" }, "company"],
    [{ ...ok, description: " " + "é".repeat(39) + " " }, "description"],
    [{ ...ok, description: "é".repeat(40) }, null],
  ] as const)("%j", (input, want) => {
    expect(inputProblem(input)).toBe(want);
  });
  it.each([
    ["", 0],
    [" 500 ", 500],
    ["20000", 20000],
    ["20001", null],
    ["-1", null],
    ["1.5", null],
    ["abc", null],
  ] as const)("limit %j", (typed, want) => {
    expect(limitOf(typed)).toBe(want);
  });
  it("counts code points", () => {
    expect(charCount("ação😀")).toBe(5);
  });
});
