import { describe, expect, it } from "vitest";
import { erasedPostings, noteErased, noteRestored } from "./erased-postings";

describe("erased postings", () => {
  it("keeps each erased id once until a restore asks for it", () => {
    noteErased(["a", "b", "a"]);
    noteErased(["b", "c"]);
    expect(erasedPostings()).toEqual(["a", "b", "c"]);
    const before = erasedPostings();
    noteRestored(["x"]);
    expect(erasedPostings()).toBe(before); // nothing changed, nothing announced
    // A restore that brought back only "a" still drops "c": it was back
    // already.
    noteRestored(["a", "c"]);
    expect(erasedPostings()).toEqual(["b"]);
  });
});
