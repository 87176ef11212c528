// The interface language shared by the page and the program. The program
// answers GetLanguage with the language the user saved, or "" when none is
// saved; the page then keeps its own choice (the web view's language, which
// the window sets to the program's at start) and tells the program with
// UseLanguage, so both speak the same one from the first screen.
import type { Lang } from "./errors";

// A language tag as the program reads it: Portuguese ("pt", "pt-…", "pt_…",
// "pt.…", any case) is "pt-BR", anything else "en".
export function normalizeLanguage(tag: string): Lang {
  const t = tag.trim().toLowerCase();
  return t === "pt" || t.startsWith("pt-") || t.startsWith("pt_") || t.startsWith("pt.") ? "pt-BR" : "en";
}

type Call = (name: string, ...args: unknown[]) => Promise<unknown>;

// The language to show at start: the saved one, else the page's own, which
// the program is then told to use.
export async function startLanguage(call: Call, own: string): Promise<Lang> {
  const saved = await call("GetLanguage");
  if (typeof saved === "string" && saved !== "") return normalizeLanguage(saved);
  const lang = normalizeLanguage(own);
  await call("UseLanguage", lang);
  return lang;
}

// Choosing a language: the program switches at once and saves the choice;
// its answer is only whether saving worked, so the page shows the language
// it asked for (the program has switched to it even when saving failed).
export async function chooseLanguage(call: Call, choice: string): Promise<{ lang: Lang; error: unknown }> {
  const lang = normalizeLanguage(choice);
  try {
    await call("SetLanguage", lang);
    return { lang, error: null };
  } catch (e) {
    return { lang, error: e };
  }
}
