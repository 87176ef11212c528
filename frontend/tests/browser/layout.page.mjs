// How the page lays out what a new user meets first, in the built page on
// the mock back end: the rail's names, the form to add a job, the tracker
// board's columns and its summary line.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, putOffGuide, setUp } from "./harness.mjs";

setUp();

for (const lang of ["en", "pt-BR"]) {
  test(`layout: every name on the rail is shown whole (${lang})`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await page.waitForSelector(".rail-label");
    const cut = await page.locator(".rail-label").evaluateAll((els) =>
      els
        // The item clips what runs past its edge.
        .filter((e) => e.getBoundingClientRect().right > e.parentElement.getBoundingClientRect().right)
        .map((e) => e.textContent),
    );
    assert.deepEqual(cut, []);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("layout: the form to add a job puts each field under its name", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  await page.click('[data-action="add-job-open"]');
  const boxes = await page.locator("form.add-job label").evaluateAll((labels) =>
    labels.map((l) => {
      const field = l.querySelector("input, textarea").getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(l.firstChild);
      const name = range.getBoundingClientRect();
      return { name: l.firstChild.textContent, below: field.top >= name.bottom - 1, left: Math.round(field.left) };
    }),
  );
  assert.equal(boxes.length, 5);
  assert.deepEqual(boxes.filter((b) => !b.below).map((b) => b.name), []);
  assert.equal(new Set(boxes.map((b) => b.left)).size, 1, "the fields line up");
  assert.deepEqual(errors, []);
  await page.close();
});

test("layout: a card dropped low in an empty column lands in it; the summary's parts stand apart", async () => {
  const { page, errors } = await open();
  await page.waitForSelector(".tracker-card");
  await putOffGuide(page);
  await page.click('[data-view-choice="board"]');
  const card = "greenhouse:globex:2002";
  // "replied" holds nothing; the board is as tall as its fullest column.
  assert.equal(await page.locator('[data-column="replied"] .tracker-card').count(), 0);
  const bottom = await page.locator("[data-column]").evaluateAll((cols) =>
    Math.min(innerHeight, Math.max(...cols.map((c) => c.getBoundingClientRect().bottom))),
  );
  const to = await page.locator('[data-column="replied"] h2').boundingBox();
  assert.ok(bottom - 12 > to.y + to.height + 100, "well below the column's heading");
  await page.hover(`[data-card="${card}"] h3`);
  await page.mouse.down();
  await page.mouse.move(to.x + to.width / 2, bottom - 12, { steps: 5 });
  // The column takes the card once the page has drawn the drag over it.
  await page.waitForSelector('[data-column="replied"].drop-ok', { timeout: 5000 }).catch(() => {});
  assert.equal(await page.getAttribute('[data-column="replied"]', "class"), "tracker-column drop-ok");
  await page.mouse.move(to.x + to.width / 2, bottom - 10);
  await page.mouse.up();
  await page.waitForSelector(`[data-column="replied"] [data-card="${card}"]`);

  const [today, week] = await Promise.all(
    ["today", "week"].map((k) => page.locator(`[data-summary="${k}"]`).boundingBox()),
  );
  const between = await page.evaluate(() => getComputedStyle(document.querySelector('[data-summary="week"]'), "::before").content);
  assert.ok(week.x >= today.x + today.width + 8 || week.y >= today.y + today.height, "apart or on a line of its own");
  assert.equal(between, '"·"');
  assert.deepEqual(errors, []);
  await page.close();
});
