// The Tracker screen in the built page, on the mock back end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const column = (page, id) => page.getAttribute(`[data-card="${id}"]`, "data-card").then(() =>
  page.evaluate((i) => document.querySelector(`[data-card="${i}"]`).closest("[data-column]").dataset.column, id));

test("tracker: columns, a move, mark applied and undo, notes, a confirmation and a cancelled check", async () => {
  // A slow check, so that the cancel lands while it runs even on a busy machine.
  const { page, errors } = await open("?slowcheck");
  await page.waitForSelector(".tracker-card");
  assert.deepEqual(
    await page.locator("[data-column]").evaluateAll((els) => els.map((e) => e.dataset.column)),
    ["filling", "saved", "posting_closed", "applied", "interview"],
  );
  assert.match(await page.textContent('[data-summary="today"]'), /of 10 sent today/);

  // Mark applied, then undo it.
  const acme = "greenhouse:acme:2001";
  await page.click(`[data-card="${acme}"] [data-action="mark-applied"]`);
  await page.waitForSelector(`[data-column="applied"] [data-card="${acme}"]`);
  assert.deepEqual((await calls(page, "SetVivizevStage")).at(-1), [acme, "applied", "", "menu"]);
  await page.click(`[data-card="${acme}"] [data-action="undo-applied"]`);
  await page.waitForSelector(`[data-column="filling"] [data-card="${acme}"]`);

  // Moving an application; an engine-sent one has no undo.
  const umbrella = "greenhouse:umbrella:2004";
  await page.selectOption(`[data-card="${umbrella}"] select[name="stage"]`, "replied");
  await page.waitForSelector(`[data-column="replied"] [data-card="${umbrella}"]`);
  assert.equal(await page.locator('[data-card="greenhouse:hooli:2005"] [data-action="undo-applied"]').count(), 0);

  // Notes are saved with the application.
  await page.fill(`[data-card="${umbrella}"] textarea[name="notes"]`, "Recruiter called");
  await page.click(`[data-card="${umbrella}"] [data-action="save-notes"]`);
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "SetApplicationStatus"));
  assert.deepEqual((await calls(page, "SetApplicationStatus")).at(-1), [umbrella, "replied", "Recruiter called"]);

  // The "did you apply?" question, snoozed.
  assert.match(await page.textContent(`[data-confirm="${acme}"]`), /Did you apply to Backend Engineer — Acme\?/);
  await page.click(`[data-confirm="${acme}"] [data-answer="still_filling"]`);
  await page.waitForSelector(`[data-confirm="${acme}"]`, { state: "detached" });
  assert.deepEqual((await calls(page, "AnswerApplyConfirmation")).at(-1), [acme, "still_filling", ""]);

  // The check shows its progress and stops when cancelled.
  await page.click('[data-action="check"]');
  await page.waitForSelector('[data-check="progress"]');
  await page.waitForFunction(() => /: [1-9] of/.test(document.querySelector('[data-check="progress"]')?.textContent ?? ""));
  await page.click('[data-action="cancel-check"]');
  await page.waitForSelector('[data-check="result"]');
  assert.match(await page.textContent('[data-check="result"]'), /Check cancelled after \d of \d\./);

  // The queue check reports through its own event.
  await page.click('[data-action="check-queue"]');
  await page.waitForSelector('[data-check="progress"]');
  await page.waitForSelector('[data-check="result"]', { timeout: 10000 });
  assert.match(await page.textContent('[data-check="result"]'), /Checked \d postings; \d closed\./);
  assert.equal(await column(page, "greenhouse:globex:2002"), "posting_closed");
  assert.deepEqual(errors, []);
  await page.close();
});

test("tracker in Portuguese", async () => {
  const { page, errors } = await open("?lang=pt-BR");
  await page.waitForSelector(".tracker-card");
  assert.equal(await page.textContent('[data-column="posting_closed"] h2'), "Vaga encerrada");
  assert.match(await page.textContent(".confirmation"), /Você se candidatou a/);
  assert.equal(await page.textContent('[data-action="check"]'), "Verificar vagas encerradas");
  assert.deepEqual(errors, []);
  await page.close();
});
