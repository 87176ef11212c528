import { describe, expect, it } from "vitest";
import { answered, bankStatus, canSave, editOf, achievementView, hasAnswer, interviewAnswer, isDraftEmpty, withEdit } from "./bank-data";

describe("achievement edits", () => {
  const stored = {
    id: "a1",
    title: "Old",
    experience: { company: "Acme", title: "Dev", project: "Checkout" },
    metrics: [{ value: "40", unit: "%", label: "latency" }],
    skills: ["Go"],
    domain: "payments",
    createdAt: "2026-01-01T00:00:00Z",
    source: "interview",
  };

  it("changes only what the form shows and keeps lists as lists", () => {
    const e = { ...editOf(achievementView(stored)), title: " New ", role: "Senior Dev" };
    const out = withEdit(stored, e);
    expect(out).toMatchObject({
      id: "a1",
      title: "New",
      metrics: stored.metrics,
      skills: ["Go"],
      createdAt: stored.createdAt,
      source: "interview",
      experience: { company: "Acme", title: "Senior Dev", project: "Checkout" },
      tech: [],
      domain: "payments",
      roleTypes: [],
    });
    // The program reads the domain as one text and refuses a list.
    expect(withEdit({}, e)).toMatchObject({ id: "", experience: { project: "" }, metrics: [], domain: "" });
  });

  it.each([
    [{ title: "", action: "", result: "" }, false],
    [{ title: "  ", action: "\n", result: " " }, false],
    [{ title: "", action: "", result: "Saved a day a week" }, true],
    [{ title: "", action: "Rewrote it", result: "" }, true],
  ])("%j can be saved: %s", (parts, want) => {
    expect(canSave({ company: "", role: "", situation: "Long story", ...parts })).toBe(want);
  });
});

describe("the interview", () => {
  it("records a blank answer as skipped, so finishing asks for nothing", () => {
    let turns = answered([], "Q1", "   ", false);
    turns = answered(turns, "Q2", "ignored", true);
    expect(turns).toEqual([
      { question: "Q1", answer: "", skipped: true },
      { question: "Q2", answer: "", skipped: true },
    ]);
    expect(hasAnswer(turns)).toBe(false);
    expect(hasAnswer(answered(turns, "Q3", " It worked ", false))).toBe(true);
  });

  it("reads answers and status defensively", () => {
    expect(interviewAnswer({ kind: "weird" }).kind).toBe("done");
    expect(interviewAnswer({ kind: "draft", draft: { title: "T" } }).draft).toEqual({ title: "T" });
    expect(isDraftEmpty({ title: " ", situation: "only this" })).toBe(true);
    expect(bankStatus({})).toEqual({ count: 0, lastInterviewAt: "", daysSince: -1, due: true });
    expect(bankStatus({ count: 2, daysSince: 3, due: false }).due).toBe(false);
  });
});
