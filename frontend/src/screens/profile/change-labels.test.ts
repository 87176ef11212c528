import { describe, expect, it } from "vitest";
import { changeLabels } from "./change-labels";
import diffSource from "../../../../src/profile/diff.cpp?raw";
import roleDiffSource from "../../../../src/profile/role_diff.cpp?raw";

// The field keys the program's profile differ can put in a change: the
// second argument of its change makers and of its field and list helpers,
// and the fixed list of contact fields.
function programFieldKeys(): string[] {
  const src = diffSource + roleDiffSource;
  const keys = new Set<string>();
  const calls = /\b(?:newChange|roleChange|schoolChange)\([^,]+,\s*(?:[^,]+,\s*)?"([a-z_]+)"/g;
  for (const m of src.matchAll(calls)) keys.add(m[1]);
  for (const m of src.matchAll(/\b(?:field|list)\((?:d,\s*)?"([a-z_]+)"/g)) keys.add(m[1]);
  const basics = /kFields = \{([^}]*)\}/.exec(src);
  for (const m of (basics?.[1] ?? "").matchAll(/"([a-z_]+)"/g)) keys.add(m[1]);
  return [...keys].sort();
}

describe("change labels", () => {
  it("label every field the program can send, in both languages", () => {
    const keys = programFieldKeys();
    expect(keys).toEqual(expect.arrayContaining(["education", "field", "name", "role", "skill"]));
    for (const lang of ["en", "pt-BR"] as const) {
      const missing = keys.filter((k) => !changeLabels.fieldKeys(lang).includes(k));
      expect(missing, lang).toEqual([]);
    }
  });

  it("read an unknown key as its section, never as the key", () => {
    expect(changeLabels.field("en", "education", "education")).toBe("School entry");
    expect(changeLabels.field("pt-BR", "field", "education")).toBe("Área de estudo");
    expect(changeLabels.field("en", "newkey", "education")).toBe("Education");
    expect(changeLabels.field("pt-BR", "newkey", "nowhere")).toBe("Detalhe");
    expect(changeLabels.section("en", "nowhere")).toBe("Detail");
  });
});
