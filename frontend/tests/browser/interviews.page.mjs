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

// Tomorrow at 10:00 local time, as the When field is written in the
// page's language.
function tomorrowAt10(lang = "en") {
  const d = new Date(Date.now() + 86_400_000);
  const p = (n) => String(n).padStart(2, "0");
  return lang === "pt-BR"
    ? `${p(d.getDate())}/${p(d.getMonth() + 1)}/${d.getFullYear()} 10:00`
    : `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} 10:00`;
}
const isTomorrowAt10 = (iso) => {
  const at = new Date(iso);
  const d = new Date(Date.now() + 86_400_000);
  return at.getDate() === d.getDate() && at.getMonth() === d.getMonth() && at.getHours() === 10 && at.getMinutes() === 0;
};

test("interviews: upcoming, add moves the application, edit, delete", async () => {
  const { page, errors } = await board();
  // The seeded interview is upcoming.
  assert.equal(await page.locator("[data-upcoming]").count(), 1);
  // It reads as the card's line, its parts apart.
  assert.match(await page.textContent("[data-upcoming]"), /^\S.* · Site Reliability Engineer — Hooli · Technical · with Dana Reyes$/);
  assert.match(await page.textContent(`${card} [data-interviews]`), /No interviews logged yet\./);

  // Adding one to an application still "applied" moves it to "interview".
  await page.click(`${card} [data-action="add-interview"]`);
  // A new form holds no date and shows none.
  assert.equal(await page.inputValue(`${form} input[name="when"]`), "");
  assert.equal(await page.getAttribute(`${form} input[name="when"]`, "placeholder"), "YYYY-MM-DD HH:MM");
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
  assert.ok(isTomorrowAt10(sent.scheduledAt), sent.scheduledAt);
  const row = `${card} [data-interview]`;
  // Its line keeps its parts apart.
  assert.match(await page.textContent(`${row} .interview-line`), /^\S.* · Phone screen · with Ana Souza · Pending$/);
  assert.equal(await page.textContent(`${row} [data-field="kind"]`), "Phone screen");
  assert.equal((await page.textContent(`${row} [data-field="interviewer"]`)).trim(), "with Ana Souza");
  assert.equal(await page.textContent(`${row} [data-field="notes"]`), "Ask about the team");
  await page.waitForFunction(() => document.querySelectorAll("[data-upcoming]").length === 2);

  // Edited to passed: kept in the log, gone from the upcoming ones.
  await page.click(`${row} [data-action="edit-interview"]`);
  assert.equal(await page.inputValue(`${form} input[name="interviewer"]`), "Ana Souza");
  assert.equal(await page.inputValue(`${form} input[name="when"]`), tomorrowAt10());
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

test("interviews: one saved without a date is not scheduled, and a When that is no date is not saved", async () => {
  const { page, errors } = await board();
  await page.click(`${card} [data-action="add-interview"]`);
  await page.fill(`${form} input[name="interviewer"]`, "Ana Ribeiro");
  await page.fill(`${form} textarea[name="notes"]`, "INT-1 first call");
  // A day-first date is not the English order: said, and nothing saved.
  await page.fill(`${form} input[name="when"]`, "30/12/2026 12:30");
  await page.click(`${form} [data-action="save-interview"]`);
  assert.match(await page.textContent(`${form} [data-error="when"]`), /YYYY-MM-DD HH:MM/);
  assert.equal((await calls(page, "SaveInterview")).length, 0);
  await page.fill(`${form} input[name="when"]`, "");
  await page.click(`${form} [data-action="save-interview"]`);
  const row = `${card} [data-interview]`;
  await page.waitForSelector(row);
  assert.equal((await calls(page, "SaveInterview")).at(-1)[0].scheduledAt, null);
  assert.equal(await page.textContent(`${row} .interview-line`), "Not scheduled · with Ana Ribeiro · Pending");
  assert.equal(await page.textContent(`${row} [data-field="notes"]`), "INT-1 first call");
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
  assert.match(await page.textContent("[data-upcoming]"), /^\S.* · Site Reliability Engineer — Hooli · Técnica · com Dana Reyes$/);
  assert.equal(await page.textContent(`${card} [data-action="add-interview"]`), "Adicionar entrevista");
  await page.click(`${card} [data-action="add-interview"]`);
  assert.equal(await page.textContent(`${form} select[name="outcome"] option[value="pending"]`), "Aguardando");
  assert.equal(await page.textContent(`${form} [data-action="save-interview"]`), "Salvar entrevista");
  // The date typed in the Portuguese order is the one kept.
  assert.equal(await page.inputValue(`${form} input[name="when"]`), "");
  assert.equal(await page.getAttribute(`${form} input[name="when"]`, "placeholder"), "DD/MM/AAAA HH:MM");
  await page.fill(`${form} input[name="when"]`, tomorrowAt10("pt-BR"));
  await page.selectOption(`${form} select[name="kind"]`, "phone_screen");
  await page.fill(`${form} input[name="interviewer"]`, "Ana Ribeiro");
  await page.click(`${form} [data-action="save-interview"]`);
  const row = `${card} [data-interview]`;
  await page.waitForSelector(row);
  const [sent] = (await calls(page, "SaveInterview")).at(-1);
  assert.ok(isTomorrowAt10(sent.scheduledAt), sent.scheduledAt);
  assert.match(await page.textContent(`${row} .interview-line`), /^\S.* · Conversa inicial · com Ana Ribeiro · Aguardando$/);
  await page.click(`${row} [data-action="edit-interview"]`);
  assert.equal(await page.inputValue(`${form} input[name="when"]`), tomorrowAt10("pt-BR"));
  // A text that is no date is said in Portuguese and not saved.
  await page.fill(`${form} input[name="when"]`, "31/02/2027 10:00");
  await page.click(`${form} [data-action="save-interview"]`);
  assert.match(await page.textContent(`${form} [data-error="when"]`), /DD\/MM\/AAAA HH:MM/);
  assert.equal((await calls(page, "SaveInterview")).length, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

// An upcoming interview whose kind was not set shows no kind, in either
// language; the header counts it with the application it moved.
for (const [lang, query, week, line] of [
  ["en", "", /^This week: \d+ sent, 0 replies, 2 interviews$/, / · Data Engineer — Umbrella · with Rui Costa$/],
  ["pt-BR", "?lang=pt-BR", /^Nesta semana: \d+ enviadas?, 0 respostas, 2 entrevistas$/, / · Data Engineer — Umbrella · com Rui Costa$/],
]) {
  test(`interviews (${lang}): an upcoming one without a kind, and the week's count`, async () => {
    const { page, errors } = await board(query);
    await page.click(`${card} [data-action="add-interview"]`);
    await page.fill(`${form} input[name="when"]`, tomorrowAt10(lang));
    await page.fill(`${form} input[name="interviewer"]`, "Rui Costa");
    await page.click(`${form} [data-action="save-interview"]`);
    await page.waitForFunction(() => document.querySelectorAll("[data-upcoming]").length === 2);
    const lines = await page.locator("[data-upcoming]").allTextContents();
    const mine = lines.find((l) => l.includes("Rui Costa"));
    assert.match(mine, line);
    assert.doesNotMatch(mine, /Not set|Não informado/);
    await page.waitForFunction((re) => new RegExp(re).test(document.querySelector('[data-summary="week"]')?.textContent ?? ""), week.source);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
