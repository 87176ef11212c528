// The tab one test closed is lent to the next test's page (harness.mjs):
// nothing the first page left in the tab reaches the second.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

// What a page finds of its tab and its storage when it loads.
function found(page) {
  return page.evaluate(() => ({
    session: Object.fromEntries(Object.entries(sessionStorage).filter(([k]) => k !== "seeded")),
    local: localStorage.getItem("left-behind"),
    name: window.name,
    size: [innerWidth, innerHeight],
    dark: matchMedia("(prefers-color-scheme: dark)").matches,
    firstFrame: window.__firstFrame,
  }));
}

test("a page loaded in a kept tab finds nothing of the page before it", async () => {
  const first = await open("", { "zt.zoom": "1.25" }, "dark");
  await first.page.evaluate(() => {
    sessionStorage.setItem("left-behind", "1");
    localStorage.setItem("left-behind", "1");
    window.name = "left-behind";
    setTimeout(() => {
      throw new Error("the first page's error");
    });
  });
  await first.page.setViewportSize({ width: 700, height: 500 });
  for (let i = 0; i < 100 && first.errors.length === 0; ++i) await new Promise((r) => setTimeout(r, 20));
  assert.equal(first.errors.length, 1, "the first page counts its own error");
  await first.page.close();

  const second = await open();
  assert.equal(second.page, first.page, "the closed tab is lent again");
  assert.deepEqual(await found(second.page), {
    session: {},
    local: null,
    name: "",
    size: [1280, 800],
    dark: false,
    firstFrame: { zoom: "", theme: "light", body: true },
  });
  // A reload keeps what the page itself stored: it is the same page.
  await second.page.evaluate(() => localStorage.setItem("left-behind", "mine"));
  await second.page.reload();
  await second.page.waitForSelector("main[data-screen]");
  assert.equal((await found(second.page)).local, "mine");
  assert.deepEqual(second.errors, [], "the first page's errors are not the second's");
  await second.page.close();
});
