import { describe, expect, it } from "vitest";
import { asSentences, refusalSentence, sentencesOf } from "./sentences";

describe("the program's notes and refusals as sentences", () => {
  it.each([
    ["no file manager opened; the file is in /home/ana/files/job", ["No file manager opened.", "The file is in /home/ana/files/job."]],
    ["nenhum gerenciador de arquivos abriu; o arquivo está em /x/job", ["Nenhum gerenciador de arquivos abriu.", "O arquivo está em /x/job."]],
    [
      "may have been sent already — check your email/ATS, then use Force requeue to allow submitting it again",
      ["May have been sent already.", "Check your email/ATS, then use Force requeue to allow submitting it again."],
    ],
    // A code word in front goes; the words after it stay.
    ["needs_fill: complete the missing required fields before sending", ["Complete the missing required fields before sending."]],
    // A list after a colon keeps its semicolons; the clause after the dash
    // is a sentence of its own.
    [
      "these required fields are still open: CPF; Why this team? — answer them in the question inbox (Profile → Answers), then send again",
      ["These required fields are still open: CPF; Why this team?", "Answer them in the question inbox (Profile → Answers), then send again."],
    ],
    [
      "the form you reviewed in the apply browser could not be read back, so nothing was sent; check that its tab is still open and try again",
      ["The form you reviewed in the apply browser could not be read back, so nothing was sent.", "Check that its tab is still open and try again."],
    ],
    // Sentences stay as they are; a letter that is not first is untouched.
    ["Kestrova can't reach its service. Try again once you're connected.", ["Kestrova can't reach its service. Try again once you're connected."]],
    ["énfase; ümlaut", ["Énfase.", "Ümlaut."]],
    ['"Email" is still open', ['"Email" is still open.']],
    ["  ", []],
    ["a;  — b", ["A.", "B."]],
  ])("%j reads as %j", (text, want) => {
    expect(sentencesOf(text, "en")).toEqual(want);
  });

  it("joins them into one paragraph", () => {
    expect(asSentences("no file manager opened; the file is in /x", "pt-BR")).toBe("No file manager opened. The file is in /x.");
  });
});

// The refusals the window shows, as the program words them in each
// language, each read as sentences; a failure the window has its own
// sentence for keeps it, and one it shows nothing for stays unshown.
describe("a refusal as the window says it", () => {
  it.each([
    ["en", "this application was sent on December 31, 2026", "This application was sent on December 31, 2026."],
    ["pt-BR", "esta candidatura foi enviada em 31/12/2026", "Esta candidatura foi enviada em 31/12/2026."],
    ["en", "this job may already have been sent: check your e-mail", "This job may already have been sent: check your e-mail."],
    ["pt-BR", "esta vaga pode já ter sido enviada: confira seu e-mail", "Esta vaga pode já ter sido enviada: confira seu e-mail."],
    [
      "en",
      "sign in first: auto mode applies in the name of the signed-in account",
      "Sign in first: auto mode applies in the name of the signed-in account.",
    ],
    [
      "pt-BR",
      "entre na sua conta primeiro: o modo automático se candidata em nome da conta conectada",
      "Entre na sua conta primeiro: o modo automático se candidata em nome da conta conectada.",
    ],
    ["pt-BR", "o texto da autorização mudou: leia de novo e confirme", "O texto da autorização mudou: leia de novo e confirme."],
    ["en", "backend unreachable: timed out", "The service took too long to answer. Try again in a moment."],
    ["pt-BR", "backend unreachable: no connection", "O Kestrova não consegue falar com o serviço. Tente de novo quando estiver conectado."],
  ] as const)("(%s) %j reads %j", (lang, text, want) => {
    expect(refusalSentence(text, lang)).toBe(want);
    expect(refusalSentence(new Error(text), lang)).toBe(want);
  });

  it("says nothing of a cancelled call", () => {
    expect(refusalSentence("backend unreachable: cancelled", "en")).toBeNull();
  });
});
