import { describe, expect, it } from "vitest";
import { boardName } from "./boards";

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
});
