import { describe, expect, it } from "vitest";
import { applyProgress, applyRuns, readyToSend, reviewRows } from "./apply-data";

describe("apply runs", () => {
  it("reads the runs and tolerates missing parts", () => {
    const runs = applyRuns([
      {
        id: 4,
        jobId: "gh-1",
        mode: "dry_run",
        fields: [{ label: "Email", value: "ana@example.com", required: true }],
        unfilled: [{ label: "Portfolio", required: false }],
        error: "",
      },
      { jobId: "x", mode: "submit", submitted: true, confirmation: "Thanks" },
      null,
    ]);
    expect(runs).toHaveLength(3);
    expect(runs[0].fields[0]).toEqual({ label: "Email", value: "ana@example.com", required: true, needsReview: false, err: "" });
    expect(runs[0].unfilled[0].label).toBe("Portfolio");
    expect(runs[1].submitted).toBe(true);
    expect(runs[2]).toMatchObject({ jobId: "", mode: "dry_run", fields: [], unfilled: [] });
    expect(applyRuns("nope")).toEqual([]);
  });

  it("reads whether the review tab is open and which values the user changed there", () => {
    const [open, closed] = applyRuns([
      {
        mode: "dry_run",
        keptOpen: true,
        corrected: ["City", "Visa"],
        // Only a value the user changed is marked as the page's change after.
        pageChanged: ["City", "Email"],
        added: ["Visa"],
        fields: [
          { label: "City", value: "Olinda" },
          { label: "Email", value: "a@b.c" },
          { label: "Visa", value: "H-1B", source: "draft" },
        ],
      },
      { mode: "dry_run", corrected: "City", pageChanged: "City", added: "Visa", fields: [{ label: "City", value: "Recife" }] },
    ]);
    expect(open.keptOpen).toBe(true);
    expect(open.fields.map((f) => f.corrected === true)).toEqual([true, false, true]);
    expect(open.fields.map((f) => f.pageChanged === true)).toEqual([true, false, false]);
    // A field the user added in the form, one the run never listed.
    expect(open.fields.map((f) => f.added === true)).toEqual([false, false, true]);
    expect(closed.fields[0].added).toBeUndefined();
    expect(closed.keptOpen).toBe(false);
    expect(closed.fields[0].corrected).toBeUndefined();
    expect(closed.fields[0].pageChanged).toBeUndefined();
  });

  it("sends only a clean dry run", () => {
    const [clean, failed, missing, sent] = applyRuns([
      { mode: "dry_run", error: "" },
      { mode: "dry_run", error: "apply: no adapter for this job" },
      { mode: "dry_run", unfilled: [{ label: "CPF", required: true }] },
      { mode: "submit" },
    ]);
    expect(readyToSend(clean)).toBe(true);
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
    ]);
    expect(left.map((f) => [f.label, f.required])).toEqual([
      ["City", false],
      ["CPF", true],
      ["Phone", false],
      ["Resume", true],
    ]);
    // The run itself is left as it was.
    expect(run.fields[2].required).toBe(false);
    expect(run.fields[1]).toEqual({ label: "City", value: "", required: false, needsReview: false, err: "" });
    // An optional field passed over does not keep the job back.
    expect(readyToSend(applyRuns([{ mode: "dry_run", fields: [{ label: "City", value: "" }] }])[0])).toBe(true);
  });

  it("reads progress", () => {
    expect(applyProgress({ jobId: "a", stage: "fill", message: "Filling" })).toEqual({ jobId: "a", stage: "fill", message: "Filling" });
    expect(applyProgress(undefined)).toEqual({ jobId: "", stage: "", message: "" });
  });
});
