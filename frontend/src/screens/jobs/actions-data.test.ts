import { describe, expect, it } from "vitest";
import { appliedDateProblem, canMarkApplied, canPrepare, fileName, folderNotOpened, nothingOpened, canQueue, canSkip, erasable, sentRefusal, shownDocs, shownLanguage, languageChoices } from "./actions-data";
import { jobDetail, jobItem } from "./jobs-data";

const docs = (letter: string) => ({ pdfPath: "/f/r.pdf", docxPath: "/f/r.docx", coverLetterPdfPath: "/f/l.pdf", coverLetter: letter, untailored: false });

describe("job actions", () => {
  it("reads the program's may-have-been-sent refusal", () => {
    expect(sentRefusal(new Error("pipeline: job a:1 may have been sent already — check your email/ATS, then use Force requeue to allow submitting it again"))).toBe(true);
    expect(sentRefusal("pipeline: job a:1 is already applied")).toBe(false);
  });

  it.each([
    ["scored", false, true, true, true],
    ["queued", false, true, false, true],
    ["skipped", false, false, true, true],
    ["applied", false, false, false, false],
    ["applying", false, false, false, false],
    ["scored", true, true, true, false],
  ])("a %s job (on the tracker: %s) offers skip %s, queue %s, mark applied %s", (status, onTracker, skip, queue, mark) => {
    const v = jobItem({ id: "a", status });
    expect([canSkip(v), canQueue(v), canMarkApplied(v, onTracker)]).toEqual([skip, queue, mark]);
  });

  it("tells a file nothing opened from other open failures", () => {
    expect(nothingOpened("open resume.pdf: open /f/a/resume.pdf: no program opened it (the opener ended with status 3)")).toBe(true);
    expect(nothingOpened(new Error("open resume.pdf: open /f/a/resume.pdf: Failed to execute child process “xdg-open”"))).toBe(false);
    expect(nothingOpened("file not found: resume.pdf")).toBe(false);
    // No file manager for the folder: a note in either language, not a failure.
    expect(folderNotOpened("no file manager opened; the file is in /f/a")).toBe(true);
    expect(folderNotOpened("nenhum gerenciador de arquivos abriu; o arquivo está em /f/a")).toBe(true);
    expect(folderNotOpened("can only open files the app created")).toBe(false);
    expect(fileName("/f/a/resume.pdf")).toBe("resume.pdf");
    expect(fileName("resume.pdf")).toBe("resume.pdf");
  });

  it.each([
    [{ status: "tailored" }, true],
    [{ status: "failed" }, true],
    [{ status: "applied" }, false],
    [{ status: "applying" }, false],
    [{ status: "failed", mayHaveBeenSent: true }, false],
  ])("a résumé is prepared anew for %j: %s", (v, want) => {
    expect(canPrepare(jobItem({ id: "a", ...v }))).toBe(want);
  });

  it.each([
    [{ status: "filtered", setAsideKind: "closed" }, true],
    [{ status: "skipped", setAsideKind: "closed" }, true],
    [{ status: "filtered", setAsideKind: "closed", mayHaveBeenSent: true }, false],
    [{ status: "filtered", setAsideKind: "location" }, false],
    [{ status: "scored", setAsideKind: "closed" }, false],
  ])("erasable %o: %s", (v, want) => {
    expect(erasable(jobItem({ id: "a", ...v }))).toBe(want);
  });

  it.each([
    ["", null],
    ["2026-12-17", null],
    ["2026-12-01", null],
    ["2026-12-18", "future"],
    ["1999-12-31", "old"],
    ["17/12/2026", "format"],
    ["2026-02-30", "format"],
  ])("applied date %j: %s", (day, want) => {
    expect(appliedDateProblem(day, new Date(2026, 11, 17, 15))).toBe(want);
  });
});

describe("document languages", () => {
  const base = { view: { id: "a" }, tailored: docs("Dear team"), jobLanguage: "en" };

  it("shows the documents' own in their language and a translation otherwise", () => {
    const own = jobDetail({ ...base, documentLanguage: "en" });
    expect(shownDocs(own)).toEqual({ docs: own.tailored, translated: false, pending: false });

    const pt = { ...docs("Prezada equipe"), pdfPath: "/f/pt-BR/r.pdf" };
    const translated = jobDetail({ ...base, documentLanguage: "pt-BR", translations: [{ resume: { language: "pt-BR" }, ...pt }] });
    expect(shownDocs(translated).docs?.pdfPath).toBe("/f/pt-BR/r.pdf");

    const missing = jobDetail({ ...base, documentLanguage: "pt-BR" });
    expect(shownDocs(missing)).toEqual({ docs: null, translated: true, pending: false });
    const pending = jobDetail({ ...base, documentLanguage: "pt-BR", pendingLanguages: ["pt-BR"] });
    expect(shownDocs(pending).pending).toBe(true);
    // The user's own résumé is shown as it is, whatever language was chosen.
    const own2 = jobDetail({ ...base, tailored: { ...docs(""), untailored: true }, documentLanguage: "pt-BR" });
    expect(shownDocs(own2)).toEqual({ docs: own2.tailored, translated: false, pending: false });
  });

  it("offers the posting's own language only when it is neither English nor Portuguese", () => {
    expect(languageChoices(jobDetail(base))).toEqual(["en", "pt-BR"]);
    const spanish = jobDetail({ ...base, jobLanguage: "original", documentLanguage: "original" });
    expect(languageChoices(spanish)).toEqual(["original", "en", "pt-BR"]);
    expect(shownDocs(spanish).translated).toBe(false);
    expect(shownLanguage(jobDetail({ ...base, documentLanguage: "" }))).toBe("en");
  });
});
