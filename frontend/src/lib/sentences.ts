// The program's notes and refusals read as sentences. It writes them as one
// lower-case run of clauses ("no file manager opened; the file is in …",
// "… before sending — run a dry run and review it first"), with at times a
// code word in front ("needs_fill: …"); a screen shows each clause as a
// sentence of its own, capitalised and ended. A list after a colon keeps
// its semicolons ("these fields are still open: A; B"), and the words
// themselves are never changed.
import { errorSentence, type Lang } from "./errors";

// A code word the program puts before the words of a refusal.
const codeWord = /^[a-z]+(?:_[a-z]+)+:\s+/;
const ended = /[.!?…]$/;

function sentence(clause: string, lang: Lang): string {
  const t = clause.trim();
  if (t === "") return "";
  const first = String.fromCodePoint(t.codePointAt(0) ?? 0);
  const rest = t.slice(first.length);
  const s = first.toLocaleUpperCase(lang) + rest;
  return ended.test(s) ? s : `${s}.`;
}

export function sentencesOf(text: string, lang: Lang): string[] {
  const out: string[] = [];
  for (const part of text.trim().replace(codeWord, "").split(" — ")) {
    let rest = part;
    for (;;) {
      const semi = rest.indexOf("; ");
      const colon = rest.indexOf(": ");
      if (semi < 0 || (colon >= 0 && colon < semi)) break;
      out.push(sentence(rest.slice(0, semi), lang));
      rest = rest.slice(semi + 2);
    }
    out.push(sentence(rest, lang));
  }
  return out.filter((s) => s !== "");
}

// The sentences as one paragraph.
export function asSentences(text: string, lang: Lang): string {
  return sentencesOf(text, lang).join(" ");
}

// A refusal or failure as the window says it: the error's sentence (see
// errorSentence), its clauses each a sentence; null when nothing is shown.
export function refusalSentence(err: unknown, lang: Lang): string | null {
  const said = errorSentence(err, lang);
  return said === null ? null : asSentences(said, lang);
}
