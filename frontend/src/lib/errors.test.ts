import { describe, expect, it } from "vitest";
import { BindingError } from "./calls";
import { applyFailureReason, classifyError, errorSentence, openPathFailure } from "./errors";
import { FailurePrefix } from "./failure";

const failure = (o: unknown) => FailurePrefix + JSON.stringify(o);

describe("error categories", () => {
  it.each([
    ["backend unreachable", { kind: "category", failure: { category: "offline" } }],
    ["backend unreachable: timed out", { kind: "category", failure: { category: "timeout" } }],
    ["backend unreachable: no connection", { kind: "category", failure: { category: "offline", notDelivered: true } }],
    ["backend unreachable: connection interrupted", { kind: "category", failure: { category: "offline" } }],
    ["backend unreachable: cancelled", { kind: "silent" }],
    ["backend response unreadable", { kind: "category", failure: { category: "temporary" } }],
    ["decode profile response: unexpected end", { kind: "category", failure: { category: "temporary" } }],
    ["backend error (408)", { kind: "category", failure: { category: "timeout" } }],
    ["backend error (504)", { kind: "category", failure: { category: "timeout" } }],
    ["backend error (429)", { kind: "category", failure: { category: "temporary", notDelivered: true } }],
    ["backend error (500)", { kind: "category", failure: { category: "temporary" } }],
    ["backend error (503): busy", { kind: "category", failure: { category: "temporary" } }],
    ["backend error (401)", { kind: "invalid_key" }],
    ["backend error (403)", { kind: "suspended" }],
    ["backend error (404)", { kind: "generic" }],
    ["not signed in", { kind: "signed_out" }],
    ["signed out: token expired", { kind: "signed_out" }],
    ["sync: signed out: your session ended", { kind: "signed_out" }],
    // The sign-in session's refusal, bare and as the bindings wrap it.
    ["not signed in: sign in from Settings → Account", { kind: "category", failure: { category: "sign_in" } }],
    ["extract resume: not signed in: sign in from Settings → Account", { kind: "category", failure: { category: "sign_in" } }],
    ["ler o currículo: not signed in: sign in from Settings → Account", { kind: "category", failure: { category: "sign_in" } }],
    ["review profile: not signed in: sign in from Settings → Account", { kind: "category", failure: { category: "sign_in" } }],
    ["not signed in to LinkedIn", { kind: "text", text: "not signed in to LinkedIn" }],
    ["the posting is closed", { kind: "text", text: "the posting is closed" }],
    ["open /home/ana/cv.pdf: no such file or directory", { kind: "file", reason: "not_found" }],
    ["save resume file: open /home/ana/files/ab12: permission denied", { kind: "file", reason: "denied" }],
    ["read /home/ana/Docs: is a directory", { kind: "file", reason: "folder" }],
    ["open /home/ana/my cv.pdf: input/output error", { kind: "file", reason: "other" }],
    ["open the posting: it closed", { kind: "text", text: "open the posting: it closed" }],
    ["could not read PDF: the file is not a PDF file", { kind: "text", text: "could not read PDF: the file is not a PDF file" }],
  ])("%s", (text, want) => {
    expect(classifyError(new BindingError("X", text))).toEqual(want);
  });

  it("shows the generic sentence for script failures and technical or long texts", () => {
    for (const e of [
      new TypeError("x is not a function"),
      new ReferenceError("y is not defined"),
      new BindingError("X", "a".repeat(321)),
      new BindingError("X", "pipeline: stage failed"),
      new BindingError("X", "see https://example.invalid/x"),
      new BindingError("X", "<b>bold</b>"),
      new BindingError("X", '{"a":1}'),
      new BindingError("X", "[1]"),
      new BindingError("X", "Cannot read properties of undefined (reading 'x')"),
      new BindingError("X", FailurePrefix + "{" + "x".repeat(1100)),
    ]) {
      expect(classifyError(e)).toEqual({ kind: "generic" });
    }
    expect(classifyError(new BindingError("X", "a".repeat(320)))).toEqual({ kind: "text", text: "a".repeat(320) });
  });

  it("reads public failures", () => {
    expect(classifyError(failure({ category: "in_progress" }))).toEqual({
      kind: "category",
      failure: { category: "in_progress" },
    });
    expect(classifyError(failure({ category: "unknown" }))).toEqual({ kind: "generic" });
    expect(classifyError(failure({ category: "nope" }))).toEqual({ kind: "generic" });
  });
});

describe("error sentences", () => {
  it("gives the temporary sentence with the retry-soon note for status 429", () => {
    expect(errorSentence("backend error (429)")).toBe("The service is having trouble right now. Try again in a moment.");
  });
  it("gives the generic sentence for a 400-character text", () => {
    expect(errorSentence("b".repeat(400))).toBe("Something went wrong. Please try again.");
  });
  it("points a signed-out refusal to where the sign-in is, in both languages", () => {
    const wrapped = "extract resume: not signed in: sign in from Settings → Account";
    expect(errorSentence(wrapped)).toBe("Please sign in to continue: Settings → Account.");
    expect(errorSentence(wrapped, "pt-BR")).toBe("Entre na sua conta para continuar: Configurações → Conta.");
    expect(errorSentence(failure({ category: "sign_in" }))).toBe("Please sign in to continue: Settings → Account.");
  });
  it("notes the retry time and the connection", () => {
    const at = Date.UTC(2026, 11, 15, 14, 30);
    const s = errorSentence(failure({ category: "timeout", retryAt: at }));
    expect(s).toMatch(/^The service took too long to answer\. Try again after .+\.$/);
    expect(errorSentence("backend unreachable")).toBe("Kestrova can't reach its service. Try again once you're connected.");
    expect(errorSentence("backend unreachable: cancelled")).toBeNull();
    expect(errorSentence("backend error (429)", "pt-BR")).toBe(
      "O serviço está com problemas no momento. Tente de novo daqui a pouco.",
    );
  });
});

describe("file failures", () => {
  it("never shows the path or the system's wording, in either language", () => {
    const text = "open /home/ana/Documents/cv.pdf: no such file or directory";
    expect(errorSentence(text)).toBe("The file was not found. It may have been moved or deleted.");
    expect(errorSentence(text, "pt-BR")).toBe("O arquivo não foi encontrado. Ele pode ter sido movido ou apagado.");
    expect(errorSentence("stat /x: operation not permitted", "pt-BR")).toBe("O Kestrova não tem permissão para ler esse arquivo.");
  });
});

describe("failure reasons for analytics", () => {
  it.each([
    ["apply: already in progress", "busy"],
    ["another Kestrova process holds the lease", "busy"],
    ["the app is restarting to install an update", "restarting"],
    ["o app está fechando", "shutting_down"],
    ["backend unreachable: timed out", "offline"],
    ["job not found", "job_not_found"],
    ["vaga não encontrada", "job_not_found"],
    ["unknown apply mode \"x\"", "bad_mode"],
    ["boom", "error"],
  ])("%s", (text, want) => expect(applyFailureReason(text)).toBe(want));

  it("sorts opener failures", () => {
    expect(openPathFailure("file not found: /x.pdf", "/x.pdf")).toEqual({ reason: "not_found", ext: "pdf" });
    expect(openPathFailure("can only open files the app created", "/x.DOCX")).toEqual({ reason: "outside_files", ext: "docx" });
    expect(openPathFailure("open /x.png: no opener", "/x.png")).toEqual({ reason: "opener_failed", ext: "png" });
    expect(openPathFailure("app is still starting", "/x.exe")).toEqual({ reason: "starting", ext: "other" });
    expect(openPathFailure("weird", "/x")).toEqual({ reason: "other", ext: "other" });
  });
});
