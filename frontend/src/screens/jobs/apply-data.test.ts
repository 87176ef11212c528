import { describe, expect, it } from "vitest";
import { applyProgress, applyRuns, confirmedDigests, readyToSend, reviewRows, sameDigests, toPick } from "./apply-data";

describe("apply runs", () => {
  it("reads the runs and tolerates missing parts", () => {
    const runs = applyRuns([
      {
        id: 4,
        jobId: "gh-1",
        mode: "dry_run",
        fields: [
          { label: "Email", value: "ana@example.com", required: true },
          // The second "Company" box of the form's second step; a wrong
          // type reads as the first.
          { label: "Company", value: "Beta", step: 1, ordinal: 1 },
          { label: "Company", value: "Gamma", step: "1", ordinal: -2 },
        ],
        unfilled: [{ label: "Portfolio", required: false }],
        error: "",
      },
      { jobId: "x", mode: "submit", submitted: true, confirmation: "Thanks" },
      null,
    ]);
    expect(runs).toHaveLength(3);
    expect(runs[0].fields[0]).toEqual({ label: "Email", value: "ana@example.com", required: true, needsReview: false, source: "", err: "", filledValue: "", formValue: "", newerValue: "", fullValue: "", step: 0, ordinal: 0 });
    expect(runs[0].fields.slice(1).map((f) => [f.step, f.ordinal])).toEqual([[1, 1], [0, 0]]);
    expect(runs[0].unfilled[0].label).toBe("Portfolio");
    expect(runs[1].submitted).toBe(true);
    expect(runs[2]).toMatchObject({ jobId: "", mode: "dry_run", fields: [], unfilled: [] });
    expect(applyRuns("nope")).toEqual([]);
  });

  it("reads whether the review tab is open and how the form stands to the run in each field", () => {
    const [open, closed] = applyRuns([
      {
        mode: "dry_run",
        keptOpen: true,
        reviewDigest: "d1",
        dropped: ["Portfolio", 7],
        fields: [
          { label: "City", value: "Olinda", formChange: "changed", filledValue: "Recife" },
          { label: "Email", value: "a@b.c" },
          { label: "Visa", value: "H-1B", source: "draft", formChange: "added" },
          { label: "Relocate?", value: "No", formChange: "differs", filledValue: "Yes", formValue: "Maybe" },
          // A mark the window does not know is no mark.
          { label: "Phone", value: "1", formChange: "by_you" },
          { label: "Email 2", value: "new@b.c", formChange: "answer", filledValue: "old@b.c" },
          { label: "Why?", value: "Because I have", fullValue: "Because I have built" },
          { label: "Language", value: "Go", source: "draft", formChange: "newer", newerValue: "Rust" },
          { label: "Mobile", value: "", required: true, formChange: "appeared" },
        ],
      },
      { mode: "dry_run", fields: [{ label: "City", value: "Recife" }] },
    ]);
    expect(open.keptOpen).toBe(true);
    expect(open.reviewDigest).toBe("d1");
    expect(open.fields.map((f) => f.formChange)).toEqual(["changed", undefined, "added", "differs", undefined, "answer", undefined, "newer", "appeared"]);
    expect(open.fields.map((f) => f.fullValue)).toEqual(["", "", "", "", "", "", "Because I have built", "", ""]);
    expect(open.fields.map((f) => f.newerValue)).toEqual(["", "", "", "", "", "", "", "Rust", ""]);
    expect(open.dropped).toEqual(["Portfolio"]);
    expect(reviewRows(open).left.map((f) => [f.label, f.formChange])).toEqual([["Mobile", "appeared"]]);
    expect(open.fields.map((f) => [f.filledValue, f.formValue])).toEqual([
      ["Recife", ""],
      ["", ""],
      ["", ""],
      ["Yes", "Maybe"],
      ["", ""],
      ["old@b.c", ""],
      ["", ""],
      ["", ""],
      ["", ""],
    ]);
    expect(closed.keptOpen).toBe(false);
    expect(closed.dropped).toEqual([]);
    expect(closed.reviewDigest).toBe("");
    expect(closed.fields[0].formChange).toBeUndefined();
  });

  it("keeps a send back while a value is to be picked, and passes back each confirmed review", () => {
    const differs = { label: "Relocate?", value: "No", formChange: "differs", formValue: "", filledValue: "Yes", required: true };
    const [picking, picked] = applyRuns([
      { jobId: "a", mode: "dry_run", reviewDigest: "d1", fields: [differs] },
      { jobId: "b", mode: "dry_run", reviewDigest: "d2", fields: [{ ...differs, formChange: "changed", value: "" }] },
    ]);
    expect(toPick(picking).map((f) => f.label)).toEqual(["Relocate?"]);
    expect(readyToSend(picking)).toBe(false);
    // A newer answer beside the job's draft waits for a pick too.
    const [newer] = applyRuns([
      { jobId: "c", mode: "dry_run", reviewDigest: "d4", fields: [{ label: "Language", value: "Go", source: "draft", formChange: "newer", newerValue: "Rust" }] },
    ]);
    expect(toPick(newer).map((f) => f.label)).toEqual(["Language"]);
    expect(readyToSend(newer)).toBe(false);
    // Both values are shown even where the form holds none.
    expect(reviewRows(picking).filled.map((f) => f.label)).toEqual(["Relocate?"]);
    expect(readyToSend(picked)).toBe(false);
    expect(confirmedDigests([picking, picked])).toEqual({ a: "d1", b: "d2" });
    expect(sameDigests({ a: "d1" }, { a: "d1" })).toBe(true);
    expect(sameDigests({ a: "d1" }, { a: "d3" })).toBe(false);
    expect(sameDigests({ a: "d1" }, { a: "d1", b: "d2" })).toBe(false);
  });

  it("sends only a clean dry run", () => {
    const [clean, failed, missing, sent, unsummed] = applyRuns([
      { mode: "dry_run", error: "", reviewDigest: "d1" },
      { mode: "dry_run", error: "apply: no adapter for this job" },
      { mode: "dry_run", unfilled: [{ label: "CPF", required: true }] },
      { mode: "submit" },
      // A review the program did not sum up: it would refuse its send.
      { mode: "dry_run", error: "" },
    ]);
    expect(readyToSend(clean)).toBe(true);
    expect(readyToSend(unsummed)).toBe(false);
    expect(readyToSend(failed)).toBe(false);
    expect(readyToSend(missing)).toBe(false);
    expect(readyToSend(sent)).toBe(false);
  });

  it("lists blank fields as left unfilled, each once", () => {
    const [run] = applyRuns([
      {
        mode: "dry_run",
        fields: [
          { label: "Email", value: "ana@example.com", required: true },
          { label: "City", value: "", required: false },
          { label: "CPF", value: "  ", required: false },
          { label: "Phone", value: "", required: false },
          { label: "Phone", value: "+55 11 91234-5678", required: false },
          // A box the dry run ticked that the answers now leave clear.
          { label: "Relocation", value: "", required: false, formChange: "answer", filledValue: "I am willing to relocate" },
        ],
        unfilled: [
          { label: "CPF", value: "", required: true },
          { label: "Resume", value: "", required: true },
        ],
      },
    ]);
    const { filled, left } = reviewRows(run);
    expect(filled.map((f) => [f.label, f.value])).toEqual([
      ["Email", "ana@example.com"],
      ["Phone", "+55 11 91234-5678"],
      ["Relocation", ""],
    ]);
    expect(left.map((f) => [f.label, f.required])).toEqual([
      ["City", false],
      ["CPF", true],
      ["Phone", false],
      ["Resume", true],
    ]);
    // The run itself is left as it was.
    expect(run.fields[2].required).toBe(false);
    expect(run.fields[1]).toEqual({ label: "City", value: "", required: false, needsReview: false, source: "", err: "", filledValue: "", formValue: "", newerValue: "", fullValue: "", step: 0, ordinal: 0 });
    // An optional field passed over does not keep the job back.
    expect(readyToSend(applyRuns([{ mode: "dry_run", reviewDigest: "d1", fields: [{ label: "City", value: "" }] }])[0])).toBe(true);
  });

  it("reads progress", () => {
    expect(applyProgress({ jobId: "a", stage: "fill", message: "Filling" })).toEqual({ jobId: "a", stage: "fill", message: "Filling" });
    expect(applyProgress(undefined)).toEqual({ jobId: "", stage: "", message: "" });
  });
});
