import { describe, expect, it } from "vitest";
import {
  contacted,
  findResult,
  jobsImport,
  linkedInJobResult,
  nothingToSearch,
  openNext,
  searchRequest,
  shownRecruiters,
  windowPage,
} from "./linkedin-reads-data";

describe("recruiter search answers on arrival", () => {
  it("keeps a null company apart from a company, and fills the lists", () => {
    expect(findResult({ company: null, choices: null, several: true })).toEqual({
      company: null,
      choices: [],
      several: true,
      recruiters: [],
    });
    const r = findResult({
      company: { id: "42", name: "Acme" },
      recruiters: [{ name: "Ana", score: 7, status: "accepted", reasons: null }, { name: "Bo", status: "lost" }],
    });
    expect(r.company).toEqual({ id: "42", name: "Acme", url: "" });
    expect(r.recruiters[0]).toMatchObject({ name: "Ana", score: 7, status: "accepted", reasons: [] });
    expect(r.recruiters[1].status).toBe("");
  });
});

describe("people already contacted", () => {
  it.each([
    ["", false],
    ["drafted", false],
    ["skipped", false],
    ["sent", true],
    ["accepted", true],
    ["replied", true],
    ["interviewing", true],
    ["closed", true],
  ] as const)("%s", (status, want) => {
    expect(contacted(status)).toBe(want);
  });
  it("are left out only when asked", () => {
    const all = findResult({ company: {}, recruiters: [{ name: "A", status: "sent" }, { name: "B", status: "drafted" }, { name: "C" }] }).recruiters;
    expect(shownRecruiters(all, true).map((r) => r.name)).toEqual(["B", "C"]);
    expect(shownRecruiters(all, false)).toHaveLength(3);
  });
});

describe("search requests", () => {
  const form = { company: "  ", keywords: "java", region: "Lisbon" };
  it("need a company some way", () => {
    expect(nothingToSearch(searchRequest(form))).toBe(true);
    expect(nothingToSearch(searchRequest(form, { useOpenPage: true }))).toBe(false);
    expect(nothingToSearch(searchRequest(form, { slug: "acme" }))).toBe(false);
    expect(nothingToSearch(searchRequest(form, { companyId: "42" }))).toBe(false);
    expect(nothingToSearch(searchRequest({ ...form, company: "Acme" }))).toBe(false);
  });
  it("carry the typed words as they are", () => {
    expect(searchRequest({ ...form, company: "Acme" }, { slug: "acme-inc" })).toEqual({
      company: "Acme",
      slug: "acme-inc",
      companyId: "",
      useOpenPage: false,
      keywords: "java",
      region: "Lisbon",
    });
  });
});

describe("LinkedIn job intake on arrival", () => {
  it("reads a job result, a walk step and import counts", () => {
    const r = linkedInJobResult({ result: { job: { id: "manual:x:1", title: "Eng" }, existing: true }, easyApply: true, poster: null });
    expect(r).toMatchObject({ existing: true, easyApply: true, applyUrl: "", ats: "", poster: null });
    expect(r.job.id).toBe("manual:x:1");
    expect(openNext({ job: null, waiting: 0 })).toEqual({ job: null, filtered: false, waiting: 0 });
    expect(openNext({ job: { result: {} }, filtered: true, waiting: 2 }).job?.job.id).toBe("");
    expect(jobsImport({ read: 3, notLoaded: 2 })).toEqual({ read: 3, added: 0, known: 0, filtered: 0, waiting: 0, notLoaded: 2 });
  });
  it.each([
    ["search", "search"],
    ["job", "job"],
    ["other", "other"],
    ["", ""],
    ["feed", ""],
    [null, ""],
  ] as const)("window page %s", (v, want) => {
    expect(windowPage(v)).toBe(want);
  });
});
