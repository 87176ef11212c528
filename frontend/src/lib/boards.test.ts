import { describe, expect, it } from "vitest";
import { boardLabel, boardName } from "./boards";

describe("board names", () => {
  it.each([
    ["google_jobs", "Google Jobs"],
    ["remoteok", "Remote OK"],
    ["solides", "Sólides"],
    ["smartrecruiters", "SmartRecruiters"],
    ["newboard", "newboard"],
    ["constructor", "constructor"],
    ["", ""],
  ])("%s reads %s", (source, name) => {
    expect(boardName(source)).toBe(name);
  });
  it("names the program's own searches in the user's language", () => {
    const search = { source: "google_jobs", slug: "q=Backend+Engineer", company: "Search: Backend Engineer" };
    expect(boardLabel(search, "en")).toBe("Search: Backend Engineer");
    expect(boardLabel(search, "pt-BR")).toBe("Busca: Backend Engineer");
    expect(boardLabel({ source: "greenhouse", slug: "acme", company: "Search: Acme" }, "pt-BR")).toBe("Search: Acme");
    expect(boardLabel({ source: "lever", slug: "globex", company: "" }, "en")).toBe("globex");
  });
});
