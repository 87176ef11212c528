// The interview log on the Tracker screen in the built page, on the mock
// back end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, putOffGuide, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

const umbrella = "greenhouse:umbrella:2004";
const card = `[data-card="${umbrella}"]`;
const form = `${card} [data-interview-form]`;

// The guide's welcome sits over the board's right-hand columns: put it off.
async function board(query = "") {
  const opened = await open(query);
  await opened.page.waitForSelector(".tracker-card");
  await putOffGuide(opened.page);
  return opened;
}

function tomorrowAt10() {
  const d = new Date(Date.now() + 86_400_000);
  const p = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T10:00`;
}

test("interviews: upcoming, add moves the application, edit, delete", async () => {
  const { page, errors } = await board();
  // The seeded interview is upcoming.
  assert.equal(await page.locator("[data-upcoming]").count(), 1);
  assert.match(await page.textContent("[data-upcoming]"), /Site Reliability Engineer — Hooli.*Technical.*with Dana Reyes/);
  assert.match(await page.textContent(`${card} [data-interviews]`), /No interviews logged yet\./);

  // Adding one to an application still "applied" moves it to "interview".
  await page.click(`${card} [data-action="add-interview"]`);
  await page.fill(`${form} input[name="when"]`, tomorrowAt10());
  await page.selectOption(`${form} select[name="kind"]`, "phone_screen");
  await page.fill(`${form} input[name="interviewer"]`, "  Ana   Souza ");
  await page.fill(`${form} textarea[name="notes"]`, "Ask about the team");
  await page.click(`${form} [data-action="save-interview"]`);
  await page.waitForSelector(`[data-column="interview"] ${card} [data-interview]`);
  const [sent] = (await calls(page, "SaveInterview")).at(-1);
  assert.equal(sent.id, 0);
  assert.equal(sent.jobId, umbrella);
  assert.equal(sent.kind, "phone_screen");
  assert.equal(sent.outcome, "pending");
  assert.equal(new Date(sent.scheduledAt).getHours(), 10);
  const row = `${card} [data-interview]`;
  assert.equal(await page.textContent(`${row} [data-field="kind"]`), "Phone screen");
  assert.equal((await page.textContent(`${row} [data-field="interviewer"]`)).trim(), "with Ana Souza");
  assert.equal(await page.textContent(`${row} [data-field="notes"]`), "Ask about the team");
  await page.waitForFunction(() => document.querySelectorAll("[data-upcoming]").length === 2);

  // Edited to passed: kept in the log, gone from the upcoming ones.
  await page.click(`${row} [data-action="edit-interview"]`);
  assert.equal(await page.inputValue(`${form} input[name="interviewer"]`), "Ana Souza");
  await page.selectOption(`${form} select[name="outcome"]`, "passed");
  await page.click(`${form} [data-action="save-interview"]`);
  await page.waitForFunction((r) => document.querySelector(`${r} [data-field="outcome"]`)?.textContent === "Passed", row);
  assert.notEqual((await calls(page, "SaveInterview")).at(-1)[0].id, 0);
  await page.waitForFunction(() => document.querySelectorAll("[data-upcoming]").length === 1);

  // Deleted.
  await page.click(`${row} [data-action="delete-interview"]`);
  await page.waitForSelector(row, { state: "detached" });
  assert.match(await page.textContent(`${card} [data-interviews]`), /No interviews logged yet\./);
  assert.deepEqual(errors, []);
  await page.close();
});

test("interviews: a refused save keeps the form and shows why", async () => {
  const { page, errors } = await board("?fail=SaveInterview&failText=unknown%20interview%20type%20%22chat%22");
  await page.click(`${card} [data-action="add-interview"]`);
  await page.fill(`${form} input[name="interviewer"]`, "Ana");
  await page.click(`${form} [data-action="save-interview"]`);
  await page.waitForSelector('.tracker [role="alert"]');
  assert.match(await page.textContent('.tracker [role="alert"]'), /unknown interview type "chat"/);
  assert.equal(await page.inputValue(`${form} input[name="interviewer"]`), "Ana");
  assert.equal(await page.locator(`[data-column="applied"] ${card}`).count(), 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test("interviews in Portuguese", async () => {
  const { page, errors } = await board("?lang=pt-BR");
  assert.equal(await page.textContent(".interviews-upcoming h2"), "Próximas entrevistas");
  assert.match(await page.textContent("[data-upcoming]"), /Técnica.*com Dana Reyes/);
  assert.equal(await page.textContent(`${card} [data-action="add-interview"]`), "Adicionar entrevista");
  await page.click(`${card} [data-action="add-interview"]`);
  assert.equal(await page.textContent(`${form} select[name="outcome"] option[value="pending"]`), "Aguardando");
  assert.equal(await page.textContent(`${form} [data-action="save-interview"]`), "Salvar entrevista");
  assert.deepEqual(errors, []);
  await page.close();
});
