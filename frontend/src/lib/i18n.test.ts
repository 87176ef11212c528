import { describe, expect, it } from "vitest";
import { ScreenOrder, texts } from "./i18n";
import { trackerText } from "../screens/tracker/tracker-text";

describe("the shell's texts", () => {
  it("call each screen by one name: its heading is its name on the rail", () => {
    for (const lang of ["en", "pt-BR"] as const) {
      for (const id of ScreenOrder) expect(texts[lang].screens[id].title, `${lang} ${id}`).toBe(texts[lang].screens[id].label);
    }
  });
});

describe("the tracker's summary", () => {
  it.each([
    ["en", 1, 1, 1, "This week: 1 sent, 1 reply, 1 interview"],
    ["en", 2, 0, 3, "This week: 2 sent, 0 replies, 3 interviews"],
    ["pt-BR", 1, 1, 1, "Nesta semana: 1 enviada, 1 resposta, 1 entrevista"],
    ["pt-BR", 2, 0, 3, "Nesta semana: 2 enviadas, 0 respostas, 3 entrevistas"],
  ] as const)("%s: %i sent, %i replies, %i interviews", (lang, s, r, i, want) => {
    expect(trackerText[lang].week(s, r, i)).toBe(want);
  });
});
