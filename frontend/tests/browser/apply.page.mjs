// The Jobs screen's applying in the built page, on the mock back end: a dry
// run of chosen jobs, its review, and a send only after the user confirms.
import { test } from "node:test";
import assert from "node:assert/strict";
import { inErrorColour, open, setUp } from "./harness.mjs";

setUp();

const sends = (page) => page.evaluate(() => window.__kestrovaMock.sends.slice());

test("apply: dry run of the chosen jobs, the review, and a confirmed send", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  assert.equal(await page.locator('[data-action="dry-run"]').count(), 0);
  const ids = await page.locator(".job-row").evaluateAll((els) => els.slice(0, 2).map((e) => e.dataset.job));
  for (const id of ids) await page.check(`.job-row[data-job="${id}"] input[type="checkbox"]`);
  assert.equal(await page.textContent('[data-action="dry-run"]'), "Dry run 2 selected");

  await page.click('[data-action="dry-run"]');
  await page.waitForSelector(`[data-run-job="${ids[1]}"]`);
  const dryRun = await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "ApplyJobs").map((c) => c.args));
  assert.deepEqual(dryRun, [[ids, "dry_run"]]);
  assert.match(await page.textContent(`[data-run-job="${ids[0]}"] [data-field="Email"]`), /ana@example\.com/);
  // The optional field passed over is left unfilled, not filled with nothing.
  assert.match(await page.textContent(`[data-run-job="${ids[0]}"] [data-unfilled="Portfolio"]`), /^Portfolio$/);
  assert.equal(await page.locator(`[data-run-job="${ids[0]}"] [data-field="Portfolio"]`).count(), 0);
  assert.match(await page.textContent(".apply-review"), /stays open in the apply browser/);
  assert.deepEqual(await sends(page), []);

  // Backing out of the confirmation sends nothing.
  await page.click('[data-action="submit"]');
  assert.match(await page.textContent(".apply-confirm"), /Send 2 applications now\? Sending can't be undone\./);
  await page.click('[data-action="cancel-submit"]');
  await page.waitForSelector(".apply-confirm", { state: "detached" });
  assert.deepEqual(await sends(page), []);

  const title = await page.textContent(`[data-run-job="${ids[0]}"] h4`);
  await page.click('[data-action="submit"]');
  await page.click('[data-action="confirm-submit"]');
  await page.waitForSelector(`[data-sent-job="${ids[1]}"]`);
  assert.deepEqual(await sends(page), ids);
  assert.equal(await page.getAttribute(`[data-sent-job="${ids[0]}"]`, "data-sent"), "yes");
  assert.match(await page.textContent(`[data-sent-job="${ids[0]}"]`), /Sent\. Thank you for applying/);
  // A send's result reads as a result of its own, never as one more trouble
  // of the search: not inside the search's list, and not in its red.
  const looks = await page.evaluate((id) => {
    const li = document.querySelector(`[data-sent-job="${id}"]`);
    return { inProblems: !!li.closest(".run-problems, .run-outcome"), state: li.dataset.state };
  }, ids[0]);
  assert.deepEqual(looks, { inProblems: false, state: "confirmed" });
  assert.equal(await inErrorColour(page, `[data-sent-job="${ids[0]}"]`), false);
  // The outcome names the job as its review did, though it left the selection.
  assert.ok((await page.textContent(`[data-sent-job="${ids[0]}"]`)).startsWith(`${title}: `));
  assert.match(title, / · /);
  // What was sent leaves the review and the selection, so it cannot be
  // sent twice nor taken by a later dry run.
  assert.equal(await page.locator('[data-action="submit"]').count(), 0);
  assert.equal(await page.locator('[data-action="dry-run"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("apply: in Portuguese, a failed dry run shows why and offers no send", async () => {
  const { page, errors } = await open("?lang=pt-BR&fail=ApplyJobs&failText=apply:%20no%20adapter%20for%20this%20job");
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  await page.locator('.job-row input[type="checkbox"]').first().check();
  assert.equal(await page.textContent('[data-action="dry-run"]'), "Simular 1 selecionada");
  await page.click('[data-action="dry-run"]');
  await page.waitForSelector(".apply-controls .inline-error");
  assert.equal(await page.locator('[data-action="submit"]').count(), 0);
  assert.deepEqual(await sends(page), []);
  assert.deepEqual(errors, []);
  await page.close();
});
