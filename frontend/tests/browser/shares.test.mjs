// The cut of the page files into the group processes' shares: every file in
// exactly one share, and the weights spread.
import { test } from "node:test";
import assert from "node:assert/strict";
import { folderShares, shares } from "./groups.mjs";

test("each file lands in exactly one share, heaviest first to the lightest share", () => {
  const files = [
    { name: "a", weight: 9 },
    { name: "b", weight: 7 },
    { name: "c", weight: 6 },
    { name: "d", weight: 5 },
    { name: "e", weight: 2 },
    { name: "f", weight: 2 },
  ];
  assert.deepEqual(shares(files, 3), [["a", "f"], ["b", "e"], ["c", "d"]]);
  assert.deepEqual(shares(files, 1), [["a", "b", "c", "d", "e", "f"]]);
  // More shares than files leaves the rest empty rather than dropping one.
  assert.deepEqual(shares(files.slice(0, 2), 3), [["a"], ["b"], []]);
});

test("the folder's group files take every page file once", () => {
  const { runners, pages, shares: cut } = folderShares();
  assert.ok(runners.length >= 2 && pages.length > runners.length, `${runners.length} groups, ${pages.length} page files`);
  assert.equal(cut.length, runners.length);
  assert.deepEqual(cut.flat().sort(), [...pages].sort());
  assert.ok(cut.every((s) => s.length > 0), "no group runs nothing");
});
