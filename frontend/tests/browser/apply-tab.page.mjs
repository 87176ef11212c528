// The job page's Apply tab in the built page, on the mock back end: the
// job's own dry run and send, its review shown again after leaving the Jobs
// screen, the AI's answers marked for review, and the job's runs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, openApplyTab, putOffGuide, setUp } from "./harness.mjs";

setUp();

const sends = (page) => page.evaluate(() => window.__kestrovaMock.sends.slice());
const applyCalls = (page) => page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "ApplyJobs").map((c) => c.args));

// A job of the list that no dry run has reached yet (the mock's sample
// answers give three jobs a stored one).
const fresh = (page) =>
  page.locator(".job-row").evaluateAll((rows) => rows.map((r) => r.dataset.job).find((id) => !/^greenhouse:(acme:1001|globex:1002|initech:1003)$/.test(id)));

test("apply tab: a dry run of this job, its review again after the inbox, and a confirmed send", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  const id = await fresh(page);
  await openApplyTab(page, id);
  assert.doesNotMatch(await page.textContent(".job-apply"), /not available/);
  assert.equal(await page.textContent(".job-apply h3:has-text('Runs') + p"), "No dry runs or submits yet.");

  assert.equal(await page.textContent('.job-apply [data-action="dry-run"]'), "Dry run this application");
  await page.click('.job-apply [data-action="dry-run"]');
  const review = `.job-apply [data-run-job="${id}"]`;
  await page.waitForSelector(review);
  assert.deepEqual(await applyCalls(page), [[[id], "dry_run"]]);
  assert.match(await page.textContent(`${review} [data-field="Email"]`), /ana@example\.com/);
  // The AI's answer is marked as one to check; the profile's are not.
  assert.match(await page.textContent(`${review} [data-field="Why this team?"][data-needs-review]`), /written by the AI: sent only once you confirm it in the question inbox or change it in the form/);
  assert.equal(await page.locator(`${review} [data-field="Email"][data-needs-review]`).count(), 0);
  // A file chosen in the form is not taken, and the review says so.
  assert.match(
    await page.textContent(".job-apply .apply-review"),
    /What you change there is what gets sent, except a file you choose there: the send attaches the files shown here\./,
  );
  await page.waitForSelector('.apply-runs [data-mode="dry_run"]');
  assert.match(await page.textContent('.apply-runs [data-mode="dry_run"]'), /^Dry run · /);

  // To the inbox and back: the review is there again from the stored run,
  // without another dry run.
  await page.click('.rail-item[data-target="profile"]');
  await page.waitForSelector(".job-apply", { state: "detached" });
  await openApplyTab(page, id);
  await page.waitForSelector(review);
  assert.match(await page.textContent(`${review} [data-field="Email"]`), /ana@example\.com/);
  assert.equal(await page.locator(`${review} [data-field="Why this team?"][data-needs-review]`).count(), 1);
  assert.equal(await page.textContent('.job-apply [data-action="dry-run"]'), "Run the dry run again");
  assert.deepEqual(await applyCalls(page), [[[id], "dry_run"]]);
  assert.deepEqual(await sends(page), []);

  await page.click('.job-apply [data-action="submit"]');
  assert.match(await page.textContent(".apply-confirm"), /Send 1 application now\? Sending can't be undone\./);
  await page.click('[data-action="confirm-submit"]');
  await page.waitForSelector(`[data-sent-job="${id}"]`);
  assert.deepEqual(await sends(page), [id]);
  assert.match(await page.textContent(`[data-sent-job="${id}"]`), /Sent\. Thank you for applying/);
  assert.equal(await page.locator('.job-apply [data-action="submit"]').count(), 0);
  await page.waitForSelector('.apply-runs [data-mode="submit"]');
  assert.match(await page.textContent('.apply-runs [data-mode="submit"]'), /^Send · .* · sent$/);
  assert.deepEqual(errors, []);
  await page.close();
});

test("apply tab in Portuguese: the controls, the review's notes and the runs", async () => {
  const { page, errors } = await open("?lang=pt-BR");
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  const id = await fresh(page);
  await openApplyTab(page, id);
  assert.equal(await page.textContent('[role="tab"][data-tab="apply"]'), "Candidatura");
  assert.doesNotMatch(await page.textContent(".job-apply"), /não está disponível/);
  assert.equal(await page.textContent(".job-apply h3:has-text('Execuções') + p"), "Nenhuma simulação ou envio ainda.");
  assert.equal(await page.textContent('.job-apply [data-action="dry-run"]'), "Simular esta candidatura");
  await page.click('.job-apply [data-action="dry-run"]');
  const review = `.job-apply [data-run-job="${id}"]`;
  await page.waitForSelector(review);
  assert.match(await page.textContent(`${review} [data-needs-review]`), /escrito pela IA: só é enviado depois que você o confirmar na caixa de perguntas ou mudar no formulário/);
  assert.match(
    await page.textContent(".job-apply .apply-review"),
    /O que você mudar lá é o que será enviado, menos um arquivo escolhido lá: o envio anexa os arquivos mostrados aqui\./,
  );
  assert.equal(await page.textContent('.job-apply [data-action="submit"]'), "Enviar 1 candidatura");
  await page.waitForSelector('.apply-runs [data-mode="dry_run"]');
  assert.match(await page.textContent('.apply-runs [data-mode="dry_run"]'), /^Simulação · /);
  assert.equal(await page.textContent('.job-apply [data-action="dry-run"]'), "Simular de novo");
  // Back from the inbox, the review is there again.
  await page.click('.rail-item[data-target="profile"]');
  await page.waitForSelector(".job-apply", { state: "detached" });
  await openApplyTab(page, id);
  await page.waitForSelector(`${review} [data-needs-review]`);
  assert.equal(await page.textContent('.job-apply [data-action="dry-run"]'), "Simular de novo");
  assert.deepEqual(await applyCalls(page), [[[id], "dry_run"]]);
  assert.deepEqual(await sends(page), []);
  assert.deepEqual(errors, []);
  await page.close();
});

// A dry run that left a required question open, answered in the question
// inbox: back on the job, the review shows the answer in place of the gap
// and offers the send, which goes without another dry run.
const answered = [
  { lang: "en", query: "", saved: "Saved. The jobs that waited for it can go ahead.", send: "Send 1 application", left: "Left unfilled" },
  { lang: "pt-BR", query: "&lang=pt-BR", saved: "Salvo. As vagas que esperavam por ela podem seguir.", send: "Enviar 1 candidatura", left: "Não preenchidos" },
];
for (const t of answered) {
  test(`apply tab (${t.lang}): a question the dry run left open, answered in the inbox, is sent without another dry run`, async () => {
    const id = "greenhouse:umbrella:1004";
    const { page, errors } = await open(`?gap=${id}${t.query}`);
    await putOffGuide(page);
    await openApplyTab(page, id);
    await page.click('.job-apply [data-action="dry-run"]');
    const review = `.job-apply [data-run-job="${id}"]`;
    await page.waitForSelector(`${review} [data-unfilled="CPF"]`);
    assert.match(await page.textContent(`${review} .apply-unfilled`), new RegExp(t.left));
    // A required field left blank: nothing to send yet.
    assert.equal(await page.locator('.job-apply [data-action="submit"]').count(), 0);

    await page.click('.rail-item[data-target="profile"]');
    await page.click('[role="tab"][data-tab="answers"]');
    const card = '.inbox-question:has(h4:has-text("CPF"))';
    await page.fill(`${card} [name="inbox-answer"]`, "123.456.789-09");
    await page.click(`${card} [data-action="save-answer"]`);
    assert.equal(await page.textContent(".question-inbox [data-answered]"), t.saved);
    assert.equal(await page.locator(card).count(), 0);

    await openApplyTab(page, id);
    await page.waitForSelector(`${review} [data-field="CPF"]`);
    assert.equal(await page.textContent(`${review} [data-field="CPF"] td`), "123.456.789-09");
    assert.equal(await page.locator(`${review} [data-unfilled="CPF"]`).count(), 0);
    assert.equal(await page.textContent('.job-apply [data-action="submit"]'), t.send);
    await page.click('.job-apply [data-action="submit"]');
    await page.click('[data-action="confirm-submit"]');
    await page.waitForSelector(`[data-sent-job="${id}"][data-sent="yes"]`);
    assert.deepEqual(await sends(page), [id]);
    assert.deepEqual(await applyCalls(page), [[[id], "dry_run"], [[id], "submit"]]);
    // The send filled the answer from the job's draft.
    const sent = await page.evaluate((job) => window.__kestrovaMock.applyRuns[job][0].fields.find((f) => f.label === "CPF"), id);
    assert.equal(sent.value, "123.456.789-09");
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("apply tab: an answer that fills another question keeps the send back", async () => {
  const id = "greenhouse:umbrella:1004";
  const { page, errors } = await open(`?gap=${id}`);
  await putOffGuide(page);
  await openApplyTab(page, id);
  await page.click('.job-apply [data-action="dry-run"]');
  await page.waitForSelector(`.job-apply [data-run-job="${id}"] [data-unfilled="CPF"]`);
  // Another question of the job answered: its gap stays, and so does the refusal.
  await page.evaluate(() => window.__kestrovaMock.run("SaveFieldAnswers", [{ label: "Portfolio", fieldType: "text", value: "https://ana.example", remember: true, jobId: "greenhouse:umbrella:1004" }]));
  const r = await page.evaluate((job) => window.__kestrovaMock.run("ApplyJobs", [job], "submit"), id);
  assert.match(r[0].error, /submit needs a successful dry run/);
  assert.deepEqual(await sends(page), []);
  assert.equal(await page.locator('.job-apply [data-action="submit"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

// "What would be answered now" reads the job again when this tab's own dry
// run ends: the run's fields show beside today's answers with no "Check
// again".
const nowAfterRun = [
  { lang: "en", query: "", none: "No dry run yet: run one to see what the form asks.", head: "What would be answered now" },
  { lang: "pt-BR", query: "?lang=pt-BR", none: "Nenhum teste ainda: rode um para ver o que o formulário pergunta.", head: "O que seria respondido agora" },
];
for (const t of nowAfterRun) {
  test(`apply tab (${t.lang}): what would be answered now follows the tab's own dry run`, async () => {
    const { page, errors } = await open(t.query);
    await page.click('.rail-item[data-target="jobs"]');
    await page.waitForSelector(".job-row");
    const id = await fresh(page);
    await openApplyTab(page, id);
    await page.waitForSelector(".answers-now [data-no-dry-run]");
    assert.equal(await page.textContent(".answers-now h3"), t.head);
    assert.equal(await page.textContent(".answers-now [data-no-dry-run]"), t.none);
    const reads = () => page.evaluate((job) => window.__kestrovaMock.calls.filter((c) => c.name === "FieldAnswersNow" && c.args[0] === job).length, id);
    assert.equal(await reads(), 0);

    await page.click('.job-apply [data-action="dry-run"]');
    await page.waitForSelector('.apply-runs [data-mode="dry_run"]');
    await page.waitForSelector(".answers-now tr[data-now-field][data-answered]");
    assert.equal(await page.locator(".answers-now [data-no-dry-run]").count(), 0);
    assert.equal(await page.textContent('.answers-now tr[data-now-field="Email"] td:nth-child(2)'), "ana@example.com");
    assert.equal(await reads(), 1);
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "ApplyJobs").length), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
