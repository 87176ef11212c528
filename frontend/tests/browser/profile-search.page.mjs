// The profile editor's completions and default answers, and Settings →
// Search's summary of the board picks, the jobs and the next scheduled
// search, in the built page on the mock back end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const options = (page, name) =>
  page.evaluate((n) => [...document.querySelectorAll(`datalist[data-terms="${n}"] option`)].map((o) => o.value), name);

test("profile: titles, skills and certifications are completed from the vocabulary; the completed lists save", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="profile"]');
  await page.click('[role="tab"][data-tab="experience"]');
  await page.waitForSelector('input[name="title-0"]');

  // One character asks for nothing.
  await page.fill('input[name="title-0"]', "B");
  await page.waitForTimeout(400);
  assert.equal((await calls(page, "SuggestTerms")).length, 0);
  await page.fill('input[name="title-0"]', "Backend");
  await page.waitForFunction(() => document.querySelectorAll('datalist[data-terms="title-0"] option').length > 0);
  assert.deepEqual(await options(page, "title-0"), ["Backend Engineer", "Backend Developer", "Staff Backend Engineer"]);
  assert.deepEqual((await calls(page, "SuggestTerms")).at(-1), ["title", "Backend"]);

  // In a list the term being typed is completed, the others kept, and a
  // skill already there is not offered again.
  await page.fill('input[name="skills"]', "Go, Postg");
  await page.waitForFunction(() => document.querySelectorAll('datalist[data-terms="skills"] option').length > 0);
  assert.deepEqual(await options(page, "skills"), ["Go, PostgreSQL"]);
  assert.deepEqual((await calls(page, "SuggestTerms")).at(-1), ["skill", "Postg"]);
  await page.fill('input[name="skills"]', "Go, PostgreSQL");

  await page.fill('input[name="certifications"]', "AWS Certified");
  await page.waitForFunction(() => document.querySelectorAll('datalist[data-terms="certifications"] option').length > 0);
  assert.deepEqual(await options(page, "certifications"), ["AWS Certified Solutions Architect", "AWS Certified Developer"]);
  await page.fill('input[name="certifications"]', "AWS Certified Developer, CKA, cka");
  await page.click('[data-action="save-profile"]');
  await page.waitForSelector('.profile-form [role="status"]');
  const [[p]] = await calls(page, "SaveProfile");
  assert.deepEqual(p.skills, ["Go", "PostgreSQL"]);
  assert.deepEqual(p.certifications, ["AWS Certified Developer", "CKA"]);
  assert.deepEqual(errors, []);
  await page.close();
});

for (const [lang, w] of [
  ["en", { title: "What application forms will be answered", standard: "No (standard answer)", derived: "ana@example.com (from your profile)", none: "(no answer yet)", yours: "30 days (your answer)" }],
  ["pt-BR", { title: "O que será respondido nos formulários", standard: "No (resposta padrão)", derived: "ana@example.com (do seu perfil)", none: "(sem resposta ainda)", yours: "30 days (sua resposta)" }],
]) {
  test(`profile answers (${lang}): the default answers say where each comes from and follow a save`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await page.click('.rail-item[data-target="profile"]');
    await page.click('[role="tab"][data-tab="answers"]');
    await page.waitForSelector('[data-default-answer="relocate"]');
    assert.equal(await page.textContent(".default-answers h3"), w.title);
    const row = (key) => page.textContent(`[data-default-answer="${key}"] dd`);
    assert.equal((await row("relocate")).trim(), w.standard);
    assert.equal((await row("email")).trim(), w.derived);
    assert.equal((await row("notice_period")).trim(), w.none);
    await page.fill('textarea[name="answer-notice_period"]', "30 days");
    await page.click('[data-action="save-profile"]');
    await page.waitForFunction((t) => document.querySelector('[data-default-answer="notice_period"] dd')?.textContent.trim() === t, w.yours);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

for (const [lang, w] of [
  ["en", { applied: "1 applied", maybe: "2 may have been sent: check your e-mail", failed: "1 failed" }],
  ["pt-BR", { applied: "1 candidaturas feitas", maybe: "2 podem já ter sido enviadas: confira seu e-mail", failed: "1 com falha" }],
]) {
  // A send clicked with no confirmation fails the job, but it may have gone
  // out: counted apart from the failed, as the job list marks it.
  test(`search settings (${lang}): the job counts say what they count, a send that may have gone out apart from the failed`, async () => {
    const { page, errors } = await open(`?lang=${lang}&everyStatus`);
    await page.evaluate(() => window.__kestrovaMock.run("MockJobMaybeSent", "greenhouse:acme:1001"));
    await page.click('.rail-item[data-target="settings"]');
    await page.click('[data-tab="search"]');
    await page.waitForSelector('.job-counts [data-count="may_have_been_sent"]');
    assert.equal(await page.textContent('.job-counts [data-count="applied"]'), w.applied);
    assert.equal(await page.textContent('.job-counts [data-count="may_have_been_sent"]'), w.maybe);
    assert.equal(await page.textContent('.job-counts [data-count="failed"]'), w.failed);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

for (const [lang, w] of [
  ["en", { picks: /2 boards picked, 1 of them learned from your searches\./, countries: "Countries: BR", counts: ["1 new", "5 scored", "1 may have been sent: check your e-mail", "1 set aside by the filters"], next: /^Next scheduled search: /, off: "Searches run only when you start them." }],
  ["pt-BR", { picks: /2 sites escolhidos, 1 aprendido das suas buscas\./, countries: "Países: BR", counts: ["1 novas", "5 avaliadas", "1 podem já ter sido enviadas: confira seu e-mail", "1 deixadas de lado pelos filtros"], next: /^Próxima busca programada: /, off: "As buscas só acontecem quando você as inicia." }],
]) {
  test(`search settings (${lang}): the picks, the job counts and the next scheduled search, which follows a saved schedule`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await page.click('.rail-item[data-target="settings"]');
    await page.click('[data-tab="search"]');
    await page.waitForSelector(".dashboard-summary .next-run");
    assert.match(await page.textContent(".picks-summary"), w.picks);
    assert.match(await page.textContent(".picks-summary"), new RegExp(w.countries));
    assert.deepEqual(await page.locator(".job-counts li").allTextContents(), w.counts);
    // Searching every 6 hours with no run yet: due now, shown as a time.
    assert.match(await page.textContent(".next-run"), w.next);

    await page.uncheck('input[name="autoRun"]');
    await page.click('[data-action="save-settings"]');
    await page.waitForFunction((t) => document.querySelector(".next-run")?.textContent === t, w.off);
    const [[saved]] = await calls(page, "SaveSettings");
    assert.equal(saved.autoRun, false);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
