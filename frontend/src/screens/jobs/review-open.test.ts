import { describe, expect, it } from "vitest";
import { aiDraftShown, applyRun, openFields, readyToSend } from "./apply-data";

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
      const r = applyRun({ mode: "dry_run", error: "", reviewDigest: "d1", ...c.run });
      expect(openFields(r)).toEqual(c.open);
      expect(readyToSend(r)).toBe(c.ready);
    });
  }

  it("leaves out what the profile answers now", () => {
    const r = applyRun({ mode: "dry_run", error: "", reviewDigest: "d1", fields: [email, whyUs({})] });
    expect(openFields(r, new Set(["Why us?"]))).toEqual([]);
    expect(readyToSend(r, new Set(["Why us?"]))).toBe(true);
    expect(r.asked[r.open[0].index].source).toBe("llm");
  });
});

describe("the AI's marker", () => {
  const relocate = (over: Record<string, unknown>) => ({
    label: "Are you willing to relocate?",
    fieldType: "choice",
    value: "Yes",
    needsReview: true,
    source: "llm",
    ...over,
  });
  // The marker and the send agree: a field shows it exactly while its
  // value waits for the user, wherever the user confirmed it.
  const cases: { name: string; field: Record<string, unknown>; answered?: string[]; marked: boolean }[] = [
    { name: "an AI draft nobody confirmed", field: relocate({ required: true }), marked: true },
    { name: "an optional AI draft nobody confirmed", field: relocate({}), marked: true },
    { name: "confirmed in the inbox with the AI's own words", field: relocate({ required: true }), answered: ["Are you willing to relocate?"], marked: false },
    { name: "an optional one confirmed in the inbox", field: relocate({}), answered: ["Are you willing to relocate?"], marked: false },
    { name: "changed in the form (the user's draft)", field: relocate({ required: true, source: "draft", needsReview: false }), marked: false },
    { name: "a saved answer still marked for review", field: relocate({ required: true, source: "answer_bank" }), marked: false },
    { name: "another question confirmed", field: relocate({ required: true }), answered: ["Why us?"], marked: true },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const r = applyRun({ mode: "dry_run", error: "", reviewDigest: "d1", fields: [email, c.field] });
      const answered = new Set(c.answered ?? []);
      expect(aiDraftShown(r.fields[1], answered)).toBe(c.marked);
      // Never the marker on a review the program would send as it stands.
      if (c.field.required === true) expect(readyToSend(r, answered)).toBe(!c.marked);
    });
  }

  it("names every AI draft the profile may answer now, required or not, blank ones apart", () => {
    const r = applyRun({
      mode: "dry_run",
      error: "",
      fields: [email, relocate({}), whyUs({}), whyUs({ label: "Cover note", value: " ", required: false })],
    });
    expect(r.awaiting.map((a) => [a.label, r.asked[a.index].label])).toEqual([
      ["Are you willing to relocate?", "Are you willing to relocate?"],
      ["Why us?", "Why us?"],
    ]);
  });
});
