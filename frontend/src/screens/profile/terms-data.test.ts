import { describe, expect, it } from "vitest";
import { completions, currentTerm } from "./terms-data";

describe("completing the term being typed", () => {
  it("takes the term after the last comma", () => {
    expect(currentTerm("Go, Postg")).toBe("Postg");
    expect(currentTerm("  Kubern ")).toBe("Kubern");
    expect(currentTerm("Go,")).toBe("");
  });
  it.each([
    ["one value: the suggestion itself", "Back", ["Backend Engineer", " "], false, ["Backend Engineer"]],
    ["a list keeps the earlier terms", "Go, Postg", ["PostgreSQL"], true, ["Go, PostgreSQL"]],
    ["a list leaves out what it holds, in any case", "go, Postg", ["Go", "PostgreSQL", "PostgreSQL"], true, ["go, PostgreSQL"]],
    ["a list's first term has nothing before it", "Kube", ["Kubernetes"], true, ["Kubernetes"]],
  ])("%s", (_name, value, suggestions, listMode, want) => {
    expect(completions(value, suggestions, listMode)).toEqual(want);
  });
});
