// The review of a dry run and the form it left open in the apply browser,
// in the built page on the mock back end: a change the user made there
// stops the send until the review shows it, and a form that is no longer
// open (closed, the program restarted) is said to be so, its send taking
// the review's values.
import { test } from "node:test";
import assert from "node:assert/strict";
import { inErrorColour, open, openApplyTab, putOffGuide, setUp } from "./harness.mjs";

setUp();

const sends = (page) => page.evaluate(() => window.__kestrovaMock.sends.slice());

const fresh = (page) =>
  page.locator(".job-row").evaluateAll((rows) => rows.map((r) => r.dataset.job).find((id) => !/^greenhouse:(acme:1001|globex:1002|initech:1003)$/.test(id)));

async function dryRunFromApplyTab(page) {
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  const id = await fresh(page);
  await page.click(`.job-row[data-job="${id}"] .job-open`);
  await page.click('[role="tab"][data-tab="apply"]');
  await page.waitForSelector(".job-apply");
  await page.click('.job-apply [data-action="dry-run"]');
  await page.waitForSelector(`.job-apply [data-run-job="${id}"]`);
  await page.waitForSelector('.apply-runs [data-mode="dry_run"]');
  return id;
}

async function send(page) {
  await page.click('.job-apply [data-action="submit"]');
  await page.click('.job-apply [data-action="confirm-submit"]');
}

const langs = [
  {
    lang: "en",
    query: "",
    kept: /stays open in the apply browser/,
    gone: "The form of this dry run is not open in the apply browser, so changes made there are not kept: a send takes the values shown here.",
    notSent: /^[^:]+: You changed "Email" in the form in the apply browser, and the review here did not show it yet, so nothing was sent/,
    corrected: "changed by you in the form in the apply browser",
    pageChanged: "the page changed it after you; the send carries what you typed",
    some: "Forms marked as not open in the apply browser keep no changes made there: their send takes the values shown here.",
    goneOne: "This application's form is not open in the apply browser.",
    taken: "Taken from the form: “Why this team?”.",
    noChange: "No changes found in the form.",
    send: "Send 1 application",
    added: "added by you in the form: the dry run did not list this field",
    visaStopped: /^[^:]+: You changed "If yes, which visa\?" in the form in the apply browser, and the review here did not show it yet, so nothing was sent/,
    why: {
      another_application: "It closed when another application was filled or sent in the apply browser, which keeps one such form open at a time.",
      closed_in_browser: "It was closed in the apply browser.",
      browser_restarted: "It closed when the apply browser closed or started again (for the live tabs or a sign-in window).",
    },
  },
  {
    lang: "pt-BR",
    query: "?lang=pt-BR",
    kept: /fica aberto no navegador de candidaturas/,
    gone: "O formulário desta simulação não está aberto no navegador de candidaturas, então mudanças feitas lá não são guardadas: um envio leva os valores mostrados aqui.",
    notSent: /^[^:]+: Você mudou "Email" no formulário do navegador de candidaturas, e a revisão aqui ainda não mostrava isso, então nada foi enviado/,
    corrected: "mudado por você no formulário do navegador de candidaturas",
    pageChanged: "a página alterou o campo depois de você; o envio leva o que você digitou",
    some: "Os formulários marcados como não abertos no navegador de candidaturas não guardam mudanças feitas lá: o envio deles leva os valores mostrados aqui.",
    goneOne: "O formulário desta candidatura não está aberto no navegador de candidaturas.",
    taken: "Trazido do formulário: “Why this team?”.",
    noChange: "Nenhuma mudança encontrada no formulário.",
    send: "Enviar 1 candidatura",
    added: "adicionado por você no formulário: a simulação não listava este campo",
    visaStopped: /^[^:]+: Você mudou "If yes, which visa\?" no formulário do navegador de candidaturas, e a revisão aqui ainda não mostrava isso, então nada foi enviado/,
    why: {
      another_application: "Ele fechou quando outra candidatura foi preenchida ou enviada no navegador de candidaturas, que mantém um formulário desses aberto por vez.",
      closed_in_browser: "Ele foi fechado no navegador de candidaturas.",
      browser_restarted: "Ele fechou quando o navegador de candidaturas fechou ou abriu de novo (para as abas ao vivo ou uma janela de login).",
    },
  },
];

for (const t of langs) {
  test(`kept review (${t.lang}): a change made in the form stops the send until the review shows it`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    assert.equal(await page.getAttribute(".job-apply .apply-review > p", "data-kept"), "open");
    assert.match(await page.textContent(".job-apply .apply-review > p"), t.kept);

    // The user types another address in the form in the apply browser.
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].edits = { Email: "ana@new.example" };
    }, id);
    await send(page);
    await page.waitForSelector(`[data-refused-job="${id}"]`);
    assert.match(await page.textContent(`[data-refused-job="${id}"]`), t.notSent);
    // Nothing went out: a notice apart from what a send did, not in the
    // error colour, its reason a sentence that starts and ends as one.
    assert.equal(await page.locator(".apply-sent").count(), 0);
    assert.equal(await inErrorColour(page, `[data-refused-job="${id}"]`), false);
    assert.match(await page.textContent(`[data-refused-job="${id}"] [data-refusal]`), /^\p{Lu}.*\.$/u);
    assert.deepEqual(await sends(page), []);
    // The review shows the change, marked, and Send is offered again.
    await page.waitForSelector(`${review} [data-field="Email"][data-corrected]`);
    assert.equal(await page.textContent(`${review} [data-field="Email"] td`), `ana@new.example ${t.corrected}`);
    assert.equal(await page.locator(`${review} [data-field="Full name"][data-corrected]`).count(), 0);

    await send(page);
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.deepEqual(await sends(page), [id]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`kept review (${t.lang}): a value the page rewrote after the user typed it is shown as the user's, and sent so`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    // The user types another address; the page's script then rewrites it
    // in the form (a mask), and the user fixes the AI's answer there too.
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].edits = { Email: "ana@new.example", "Why this team?": "In my own words." };
      window.__kestrovaMock.kept[job].pageWrote = ["Email"];
    }, id);
    await send(page);
    await page.waitForSelector(`[data-refused-job="${id}"]`);
    assert.deepEqual(await sends(page), []);
    await page.waitForSelector(`${review} [data-field="Email"][data-corrected][data-page-changed]`);
    assert.equal(await page.textContent(`${review} [data-field="Email"] td`), `ana@new.example ${t.corrected} ${t.pageChanged}`);
    // The edit the page left alone is the user's alone.
    assert.equal(await page.locator(`${review} [data-field="Why this team?"][data-corrected]`).count(), 1);
    assert.equal(await page.locator(`${review} [data-page-changed]`).count(), 1);

    await send(page);
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    const sent = await page.evaluate((job) => window.__kestrovaMock.applyRuns[job][0].fields.find((f) => f.label === "Email").value, id);
    assert.equal(sent, "ana@new.example");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`kept review (${t.lang}): an AI answer changed in the form is read back and makes the review sendable`, async () => {
    const id = "greenhouse:umbrella:1004";
    const { page, errors } = await open(`?aidraft=${id}${t.query.replace("?", "&")}`);
    await putOffGuide(page);
    await openApplyTab(page, id);
    await page.click('.job-apply [data-action="dry-run"]');
    const review = `.job-apply [data-run-job="${id}"]`;
    await page.waitForSelector(`${review} [data-review-open]`);
    assert.equal(await page.locator('.job-apply [data-action="submit"]').count(), 0);
    // Nothing changed yet: the read says so.
    await page.click(`${review} [data-action="read-kept"]`);
    await page.waitForSelector(`${review} [data-read-kept]`);
    assert.equal((await page.textContent(`${review} [data-read-kept]`)).trim(), t.noChange);

    // The user rewrites the AI's answer in the form, then comes back to
    // the window: the review reads the form back by itself.
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].edits = { "Why this team?": "Payments, in my own words." };
      window.dispatchEvent(new Event("focus"));
    }, id);
    await page.waitForSelector(`${review} [data-field="Why this team?"][data-corrected]`);
    assert.equal(await page.textContent(`${review} [data-field="Why this team?"] td`), `Payments, in my own words. ${t.corrected}`);
    assert.equal((await page.textContent(`${review} [data-read-kept]`)).trim(), t.taken);
    await page.waitForSelector('.job-apply [data-action="submit"]');
    assert.equal(await page.textContent('.job-apply [data-action="submit"]'), t.send);
    assert.equal(await page.locator(`${review} [data-review-open]`).count(), 0);

    await send(page);
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.deepEqual(await sends(page), [id]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`kept review (${t.lang}): a field the dry run never listed, filled in the form, is shown before a send carries it`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].edits = { "If yes, which visa?": "H-1B" };
    }, id);
    await send(page);
    await page.waitForSelector(`[data-refused-job="${id}"]`);
    assert.match(await page.textContent(`[data-refused-job="${id}"]`), t.visaStopped);
    assert.deepEqual(await sends(page), []);
    await page.waitForSelector(`${review} [data-field="If yes, which visa?"][data-added][data-corrected]`);
    assert.equal(await page.textContent(`${review} [data-field="If yes, which visa?"] td`), `H-1B ${t.added} ${t.corrected}`);

    await send(page);
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.deepEqual(await sends(page), [id]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`kept review (${t.lang}): a form closed by another's doing says why`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    // As the program notes it: the form went, and why, for this dry run.
    for (const why of ["another_application", "closed_in_browser", "browser_restarted"]) {
      await page.evaluate(([job, w]) => {
        window.__kestrovaMock.kept[job].gone = w;
        window.__kestrovaMock.emit("jobs:changed", {});
      }, [id, why]);
      await page.waitForSelector(`${review} [data-kept-gone="${why}"]`);
      assert.equal(await page.textContent(`${review} [data-kept-gone]`), t.why[why]);
      assert.equal(await page.textContent(".job-apply .apply-review > p"), t.gone);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`kept review (${t.lang}): a form no longer open is said to be so, and the send takes the review's values`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    // The user closes the form's tab in the apply browser; the program
    // tells the page, which reads the job again.
    await page.evaluate((job) => {
      delete window.__kestrovaMock.kept[job];
      window.__kestrovaMock.emit("jobs:changed", {});
    }, id);
    await page.waitForSelector('.job-apply .apply-review > p[data-kept="gone"]');
    assert.equal(await page.textContent(".job-apply .apply-review > p"), t.gone);
    assert.doesNotMatch(await page.textContent(".job-apply"), t.kept);

    await send(page);
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.deepEqual(await sends(page), [id]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`kept review (${t.lang}): on the Jobs screen, the one form closed of two is marked`, async () => {
    const { page, errors } = await open(t.query);
    await page.click('.rail-item[data-target="jobs"]');
    await page.waitForSelector(".job-row");
    const ids = await page.locator(".job-row").evaluateAll((els) => els.slice(0, 2).map((e) => e.dataset.job));
    for (const id of ids) await page.check(`.job-row[data-job="${id}"] input[type="checkbox"]`);
    await page.click('[data-action="dry-run"]');
    await page.waitForSelector(`[data-run-job="${ids[1]}"]`);
    assert.equal(await page.getAttribute(".apply-review > p", "data-kept"), "open");
    assert.equal(await page.locator("[data-kept-gone]").count(), 0);

    await page.evaluate((job) => {
      delete window.__kestrovaMock.kept[job];
      window.__kestrovaMock.emit("jobs:changed", {});
    }, ids[0]);
    await page.waitForSelector('.apply-review > p[data-kept="some"]');
    assert.match(await page.textContent(".apply-review > p"), t.kept);
    assert.ok((await page.textContent(".apply-review > p")).endsWith(t.some));
    assert.equal(await page.textContent(`[data-run-job="${ids[0]}"] [data-kept-gone]`), t.goneOne);
    assert.equal(await page.locator(`[data-run-job="${ids[1]}"] [data-kept-gone]`).count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
