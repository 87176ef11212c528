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
  assert.match(await page.textContent(`${review} [data-field="Why this team?"][data-needs-review]`), /Written by the AI: sent only once you confirm it in the question inbox or change it in the form\./);
  assert.equal(await page.locator(`${review} [data-field="Email"][data-needs-review]`).count(), 0);
  // A file chosen in the form is not taken, and the review says so.
  assert.match(
    await page.textContent(".job-apply .apply-review"),
    /What the form holds there is read back into this review before any send, and a send carries only what the review shows when you confirm it; a file chosen there is not taken: the send attaches the files shown here\./,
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
  assert.match(await page.textContent(`${review} [data-needs-review]`), /Escrito pela IA: só é enviado depois que você o confirmar na caixa de perguntas ou mudar no formulário\./);
  assert.match(
    await page.textContent(".job-apply .apply-review"),
    /O que o formulário tem lá é lido de volta para esta revisão antes de qualquer envio, e um envio leva só o que a revisão mostra quando você a confirma; um arquivo escolhido lá não é levado: o envio anexa os arquivos mostrados aqui\./,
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
    // The send passed the review the user confirmed.
    const calls = await applyCalls(page);
    assert.deepEqual(calls.map((c) => c.slice(0, 2)), [[[id], "dry_run"], [[id], "submit"]]);
    assert.match(calls[1][2][id], /^[0-9a-f]{64}$/);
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
    // One read for the panel, one for the review's AI answer (whether the
    // profile answers it now), none again.
    assert.equal(await reads(), 2);
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "ApplyJobs").length), 1);
    // The profile's e-mail changed since: the review shows the new one, and
    // the dry run's column still what the dry run typed.
    await page.evaluate(() => {
      const p = window.__kestrovaMock.run("GetState").profile;
      window.__kestrovaMock.run("SaveProfile", { ...p, basics: { ...p.basics, email: "ana@new.example" } });
    });
    await page.click('.answers-now [data-action="answers-now-refresh"]');
    await page.waitForFunction(() => document.querySelector('.answers-now tr[data-now-field="Email"] td:nth-child(3)')?.textContent === "ana@new.example");
    assert.equal(await page.textContent('.answers-now tr[data-now-field="Email"] td:nth-child(2)'), "ana@example.com");
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// Shown again (from another screen), the tab reads the form the dry run left
// open back before it offers a send: the review shows what the form holds
// now, and while that read is under way no send is offered.
const shownAgain = [
  {
    lang: "en",
    query: "",
    changed: "Changed in the form since the dry run. The dry run filled “ana@example.com”.",
    taken: "Taken from the form: “Email”.",
    send: "Send 1 application",
  },
  {
    lang: "pt-BR",
    query: "&lang=pt-BR",
    changed: "Mudado no formulário desde a simulação. A simulação preencheu “ana@example.com”.",
    taken: "Trazido do formulário: “Email”.",
    send: "Enviar 1 candidatura",
  },
];
for (const t of shownAgain) {
  test(`apply tab (${t.lang}): shown again, it reads the kept form back before offering a send`, async () => {
    const { page, errors } = await open(`?hold=ReadKeptForm${t.query}`);
    await page.click('.rail-item[data-target="jobs"]');
    await page.waitForSelector(".job-row");
    const id = await fresh(page);
    await openApplyTab(page, id);
    await page.click('.job-apply [data-action="dry-run"]');
    const review = `.job-apply [data-run-job="${id}"]`;
    await page.waitForSelector(review);
    // The tab's own dry run drew the review from the form just now.
    await page.waitForSelector('.job-apply [data-action="submit"]');
    const reads = () => page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "ReadKeptForm").map((c) => c.args));
    assert.deepEqual(await reads(), []);

    // Away to the inbox; meanwhile the form holds another address.
    await page.click('.rail-item[data-target="profile"]');
    await page.waitForSelector(".job-apply", { state: "detached" });
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].edits = { Email: "ana@new.example" };
    }, id);
    await openApplyTab(page, id);
    await page.waitForSelector(review);
    await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "ReadKeptForm"));
    // The read is held: the old review shows, and no send is offered on it.
    assert.equal(await page.textContent(`${review} [data-field="Email"] .field-value`), "ana@example.com");
    assert.equal(await page.locator('.job-apply [data-action="submit"]').count(), 0);

    await page.evaluate(() => window.__kestrovaMock.release("ReadKeptForm"));
    await page.waitForSelector(`${review} [data-field="Email"][data-form-change="changed"]`);
    assert.equal(await page.textContent(`${review} [data-field="Email"] .field-value`), "ana@new.example");
    assert.equal(await page.textContent(`${review} [data-field="Email"] [data-mark="changed"]`), t.changed);
    assert.equal((await page.textContent(`${review} [data-read-kept]`)).trim(), t.taken);
    assert.deepEqual(await reads(), [[id]]);
    await page.waitForSelector('.job-apply [data-action="submit"]');
    assert.equal(await page.textContent('.job-apply [data-action="submit"]'), t.send);

    // Sent as shown: the read took the change in, so nothing stops it.
    await page.click('.job-apply [data-action="submit"]');
    await page.click('[data-action="confirm-submit"]');
    await page.waitForSelector(`[data-sent-job="${id}"][data-sent="yes"]`);
    const sent = await page.evaluate((job) => window.__kestrovaMock.applyRuns[job][0].fields.find((f) => f.label === "Email").value, id);
    assert.equal(sent, "ana@new.example");
    assert.deepEqual(await sends(page), [id]);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// An AI answer the user confirmed in the question inbox, in the AI's own
// words: the review no longer marks it as the AI's, and offers the send.
const confirmedInInbox = [
  { lang: "en", query: "", aiDraft: /Written by the AI/, send: "Send 1 application" },
  { lang: "pt-BR", query: "&lang=pt-BR", aiDraft: /Escrito pela IA/, send: "Enviar 1 candidatura" },
];
for (const t of confirmedInInbox) {
  test(`apply tab (${t.lang}): an AI answer confirmed in the inbox loses the AI's marker`, async () => {
    const id = "greenhouse:umbrella:1004";
    const { page, errors } = await open(`?aidraft=${id}${t.query}`);
    await putOffGuide(page);
    await openApplyTab(page, id);
    await page.click('.job-apply [data-action="dry-run"]');
    const why = `.job-apply [data-run-job="${id}"] [data-field="Why this team?"]`;
    await page.waitForSelector(`${why}[data-needs-review] [data-mark="ai-draft"]`);
    assert.match(await page.textContent(`${why} [data-mark="ai-draft"]`), t.aiDraft);
    assert.equal(await page.locator('.job-apply [data-action="submit"]').count(), 0);

    await page.click('.rail-item[data-target="profile"]');
    await page.click('[role="tab"][data-tab="answers"]');
    const card = '.inbox-question:has(h4:has-text("Why this team?"))';
    await page.waitForSelector(card);
    await page.fill(`${card} [name="inbox-answer"]`, "I have built payment services for eight years.");
    await page.click(`${card} [data-action="save-answer"]`);
    await page.waitForSelector(card, { state: "detached" });

    await openApplyTab(page, id);
    await page.waitForSelector('.job-apply [data-action="submit"]');
    assert.equal(await page.textContent('.job-apply [data-action="submit"]'), t.send);
    assert.equal(await page.textContent(`${why} .field-value`), "I have built payment services for eight years.");
    assert.equal(await page.locator(`${why}[data-needs-review]`).count(), 0);
    assert.equal(await page.locator(`${why} [data-mark]`).count(), 0);
    assert.doesNotMatch(await page.textContent(why), t.aiDraft);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// A dry run that meets the site's sign-in says so in the user's words, on
// the tab and in its runs, and offers the live view's way on: a sign-in in
// a browser window at the job's page, then the dry run again.
for (const [lang, t] of [
  ["en", { failed: "The dry run did not finish: The site asks you to sign in first.", again: "Sign in, then run the dry run again.", start: "Sign in in a browser window", run: /^Dry run · .* · The site asks you to sign in first\.$/, noFields: "The last dry run read no field of the form, so there is nothing to compare yet." }],
  ["pt-BR", { failed: "A simulação não terminou: O site pede para você entrar primeiro.", again: "Entre no site e depois simule de novo.", start: "Entrar numa janela do navegador", run: /^Simulação · .* · O site pede para você entrar primeiro\.$/, noFields: "O último teste não leu nenhum campo do formulário, então ainda não há o que comparar." }],
]) {
  test(`apply tab (${lang}): a dry run stopped at the site's sign-in says so and offers the sign-in`, async () => {
    const first = await open();
    await first.page.click('.rail-item[data-target="jobs"]');
    await first.page.waitForSelector(".job-row");
    const id = await fresh(first.page);
    await first.page.close();

    const { page, errors } = await open(`?lang=${lang}&wall=${encodeURIComponent(id)}`);
    await openApplyTab(page, id);
    await page.click('.job-apply [data-action="dry-run"]');
    const run = `.job-apply [data-run-job="${id}"]`;
    await page.waitForSelector(`${run} [data-run-error="sign_in"]`);
    assert.equal(await page.textContent(`${run} [data-run-error]`), t.failed);
    assert.doesNotMatch(await page.textContent(".job-apply"), /apply:|application form not found/);
    // No values to send: nothing says what a send would take, none is offered.
    assert.equal(await page.locator(".job-apply [data-kept]").count(), 0);
    assert.equal(await page.locator('.job-apply [data-action="submit"]').count(), 0);
    await page.waitForSelector(`.apply-runs [data-mode="dry_run"]`);
    assert.match(await page.textContent('.apply-runs [data-mode="dry_run"]'), t.run);
    // The dry run ran: what would be answered now has no field to show, and
    // says so rather than that no dry run was made.
    await page.waitForSelector(".answers-now [data-no-fields]");
    assert.equal(await page.textContent(".answers-now [data-no-fields]"), t.noFields);
    assert.equal(await page.locator(".answers-now [data-no-dry-run]").count(), 0);

    await page.waitForSelector(`[data-run-signin="${id}"] [data-action="signin-plain"]`);
    assert.equal(await page.textContent(`[data-run-signin="${id}"] > p`), t.again);
    assert.equal(await page.textContent(`[data-run-signin="${id}"] [data-action="signin-plain"]`), t.start);
    // The mock's postings live at the board's page of the job.
    const [, company, number] = id.split(":");
    const address = `https://boards.example/${company}/${number}`;
    await page.click(`[data-run-signin="${id}"] [data-action="signin-plain"]`);
    await page.waitForSelector(`[data-run-signin="${id}"] [data-signin-step="waiting"]`);
    assert.deepEqual(
      await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "SignInPlain").map((c) => c.args)),
      [["apply", address]],
    );
    assert.deepEqual(await sends(page), []);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// A fresh job of the list, dry-run and sent once from its Apply tab with
// the mock's `scenario` set for it; the page and the send's result.
async function sendUnder(scenario, lang) {
  const first = await open();
  await first.page.click('.rail-item[data-target="jobs"]');
  await first.page.waitForSelector(".job-row");
  const id = await fresh(first.page);
  await first.page.close();

  const { page, errors } = await open(`?lang=${lang}&${scenario}=${encodeURIComponent(id)}`);
  await openApplyTab(page, id);
  await page.click('.job-apply [data-action="dry-run"]');
  await page.waitForSelector(`.job-apply [data-run-job="${id}"]`);
  await page.click('.job-apply [data-action="submit"]');
  await page.click('[data-action="confirm-submit"]');
  const result = `[data-sent-job="${id}"]`;
  await page.waitForSelector(result);
  return { page, errors, result, id };
}

// A send whose submit was clicked and whose tab then crashed may have gone
// out: the send's result and the job's runs say so, and neither says it was
// not sent or asks for another run.
for (const [lang, t] of [
  ["en", { maybe: "This application may have been sent: check your e-mail or the site before trying again.", notSent: /Not sent|didn't load|Run it again|Try again in a moment/ }],
  ["pt-BR", { maybe: "Esta candidatura pode ter sido enviada: confira o seu e-mail ou o site antes de tentar de novo.", notSent: /Não enviada|não carregou|Rode de novo|Tente de novo daqui/ }],
]) {
  test(`apply tab (${lang}): a send that may have gone out is said so, never as not sent`, async () => {
    const { page, errors, result } = await sendUnder("maybesent", lang);
    assert.equal(await page.getAttribute(result, "data-state"), "maybe_sent");
    assert.match(await page.textContent(result), new RegExp(`: ${t.maybe.replace(/[.?]/g, "\\$&")}$`));
    assert.doesNotMatch(await page.textContent(result), t.notSent);
    await page.waitForSelector('.apply-runs [data-mode="submit"]');
    assert.equal((await page.textContent('.apply-runs [data-mode="submit"]')).split(" · ").at(-1), t.maybe);
    assert.doesNotMatch(await page.textContent(".apply-runs"), t.notSent);
    assert.deepEqual(await sends(page), []);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// A send the guard held as the page changed a field on the button's press,
// with nothing else gone after the click, sent nothing: the send's result
// and the job's runs say so and name the field, nothing says it may have
// been sent, and the job may be sent again after another look.
for (const [lang, t] of [
  ["en", { result: "Not sent: The page changed \u201cEmail\u201d as Send was pressed. Nothing was sent.", run: "the page changed \u201cEmail\u201d as Send was pressed; nothing was sent", maybe: /may have been sent/ }],
  ["pt-BR", { result: "Não enviada: A página mudou \u201cEmail\u201d quando Enviar foi pressionado. Nada foi enviado.", run: "a página mudou \u201cEmail\u201d quando Enviar foi pressionado; nada foi enviado", maybe: /pode ter sido enviada/ }],
]) {
  test(`apply tab (${lang}): a send the guard held is said as not sent, with the field the page changed`, async () => {
    const { page, errors, result, id } = await sendUnder("held", lang);
    assert.equal(await page.getAttribute(result, "data-state"), "held");
    assert.ok((await page.textContent(result)).endsWith(`: ${t.result}`), await page.textContent(result));
    await page.waitForSelector('.apply-runs [data-mode="submit"]');
    assert.equal((await page.textContent('.apply-runs [data-mode="submit"]')).split(" · ").at(-1), t.run);
    assert.doesNotMatch(await page.textContent(".job-page"), t.maybe);
    assert.equal(await page.locator(".job-page .sent-warning").count(), 0);
    // Another dry run, and the job may be sent again; the list does not
    // hold it back as one that may have been sent.
    await page.click('.job-apply [data-action="dry-run"]');
    await page.waitForSelector('.job-apply [data-action="submit"]:not([disabled])');
    assert.deepEqual(await sends(page), []);
    await page.click('.rail-item[data-target="jobs"]');
    const box = `.job-row[data-job="${id}"] input[type="checkbox"]`;
    await page.waitForSelector(box);
    assert.equal(await page.getAttribute(box, "data-sent"), null);
    assert.equal(await page.isDisabled(box), false);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
