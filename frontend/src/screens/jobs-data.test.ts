import { describe, expect, it } from "vitest";
import { filterOf, jobDetail, jobPage, pageCount, PageSize } from "./jobs-data";

describe("job filter", () => {
  it.each([
    ["all", "", 0, "score", 0, { view: "", search: "", minScore: 0, sort: "score", offset: 0 }],
    ["matches", "  acme ", 70.9, "newest", 2, { view: "matches", search: "acme", minScore: 70, sort: "", offset: 2 * PageSize }],
    ["set_aside", "x", -5, "score", -1, { view: "set_aside", search: "x", minScore: 0, sort: "score", offset: 0 }],
  ] as const)("%s %j", (view, search, min, sort, page, want) => {
    expect(filterOf(view, search, min, sort, page)).toEqual({ ...want, limit: PageSize });
  });
});

describe("normalising answers", () => {
  it("fills missing lists and texts", () => {
    expect(jobPage({})).toEqual({ items: [], total: 0 });
    const p = jobPage({ items: [{ id: "a", score: null, reasons: null }], total: 1 });
    expect(p.items[0]).toMatchObject({ id: "a", score: null, reasons: [], concerns: [], title: "" });
    const d = jobDetail({ view: { id: "a", score: 80 }, tailored: null });
    expect(d.tailored).toBeNull();
    expect(d.applyRuns).toEqual([]);
    expect(d.view.score).toBe(80);
    expect(jobDetail({ tailored: { pdfPath: "/f/r.pdf" } }).tailored?.pdfPath).toBe("/f/r.pdf");
  });
  it("counts pages", () => {
    expect(pageCount(0)).toBe(1);
    expect(pageCount(PageSize)).toBe(1);
    expect(pageCount(PageSize + 1)).toBe(2);
  });
});
