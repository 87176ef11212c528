import { describe, expect, it } from "vitest";
import { chooseLanguage, normalizeLanguage, startLanguage } from "./language";

// A program that answers as the real bindings do.
function program(saved: string, failSave = false) {
  const calls: [string, unknown[]][] = [];
  const call = async (name: string, ...args: unknown[]) => {
    calls.push([name, args]);
    if (name === "GetLanguage") return saved;
    if (name === "SetLanguage" && failSave) throw new Error("no settings folder to save the preference in");
    return null;
  };
  return { call, calls };
}

describe("the interface language", () => {
  it("reads tags as the program does", () => {
    for (const [tag, want] of [
      ["pt", "pt-BR"],
      [" PT_br ", "pt-BR"],
      ["pt.UTF-8", "pt-BR"],
      ["pt-PT", "pt-BR"],
      ["ptx", "en"],
      ["de", "en"],
      ["", "en"],
    ] as const) {
      expect(normalizeLanguage(tag), tag).toBe(want);
    }
  });

  it("starts in the saved language and tells the program nothing", async () => {
    const p = program("pt-BR");
    expect(await startLanguage(p.call, "en-US")).toBe("pt-BR");
    expect(p.calls).toEqual([["GetLanguage", []]]);
  });

  it("without a saved language keeps the page's own and has the program use it", async () => {
    const p = program("");
    expect(await startLanguage(p.call, "pt-br")).toBe("pt-BR");
    expect(p.calls).toEqual([
      ["GetLanguage", []],
      ["UseLanguage", ["pt-BR"]],
    ]);
  });

  it("shows the chosen language though SetLanguage answers nothing, and even when saving failed", async () => {
    const ok = program("");
    expect(await chooseLanguage(ok.call, "pt-BR")).toEqual({ lang: "pt-BR", error: null });
    const failing = program("", true);
    const got = await chooseLanguage(failing.call, "pt-BR");
    expect(got.lang).toBe("pt-BR");
    expect(String(got.error)).toMatch(/no settings folder/);
  });
});
