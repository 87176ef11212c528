import { describe, expect, it } from "vitest";
import { applyRun, openFields, readyToSend } from "./apply-data";

const email = { label: "Email", fieldType: "text", value: "ana@example.com", required: true, source: "profile" };
const whyUs = (over: Record<string, unknown>) => ({
  label: "Why us?",
  fieldType: "textarea",
  value: "The AI's words",
  required: true,
  needsReview: true,
  source: "llm",
  ...over,
});

describe("a review's open fields", () => {
  const cases: { name: string; run: Record<string, unknown>; open: string[]; ready: boolean }[] = [
    { name: "everything filled", run: { fields: [email] }, open: [], ready: true },
    { name: "a required AI draft not confirmed", run: { fields: [email, whyUs({})] }, open: ["Why us?"], ready: false },
    { name: "an optional AI draft", run: { fields: [email, whyUs({ required: false })] }, open: [], ready: true },
    { name: "the AI draft replaced by the user's draft", run: { fields: [email, whyUs({ source: "draft", needsReview: false })] }, open: [], ready: true },
    { name: "a saved answer marked for review", run: { fields: [whyUs({ source: "answer_bank" })] }, open: [], ready: true },
    {
      name: "a required field left unfilled, listed in both lists once",
      run: { fields: [{ label: "CPF", value: "", required: true }], unfilled: [{ label: "CPF", value: "", required: true }] },
      open: ["CPF"],
      ready: false,
    },
    { name: "a review that no longer counts", run: { fields: [email], reviewInvalidatedAt: "2026-12-20T10:00:00Z" }, open: [], ready: false },
    { name: "a failed dry run", run: { fields: [email], error: "apply: application form not found" }, open: [], ready: false },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const r = applyRun({ mode: "dry_run", error: "", ...c.run });
      expect(openFields(r)).toEqual(c.open);
      expect(readyToSend(r)).toBe(c.ready);
    });
  }

  it("leaves out what the profile answers now", () => {
    const r = applyRun({ mode: "dry_run", error: "", fields: [email, whyUs({})] });
    expect(openFields(r, new Set(["Why us?"]))).toEqual([]);
    expect(readyToSend(r, new Set(["Why us?"]))).toBe(true);
    expect(r.asked[r.open[0].index].source).toBe("llm");
  });
});
