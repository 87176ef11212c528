import { describe, expect, it } from "vitest";
import { workModeText } from "./work-mode";

describe("workModeText", () => {
  it.each([
    ["remote", "en", "Remote"],
    ["hybrid", "en", "Hybrid"],
    ["onsite", "en", "On-site"],
    ["remote", "pt-BR", "Remoto"],
    ["hybrid", "pt-BR", "Híbrido"],
    ["onsite", "pt-BR", "Presencial"],
    // Not said, or not a mode the program knows: nothing is shown.
    ["unknown", "en", ""],
    ["unknown", "pt-BR", ""],
    ["", "en", ""],
    ["constructor", "en", ""],
  ] as const)("%s (%s)", (mode, lang, want) => {
    expect(workModeText(mode, lang)).toBe(want);
  });
});
