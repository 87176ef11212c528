// The review of a dry run and the form it left open in the apply browser,
// in the built page on the mock back end: whatever the form holds that the
// review does not show stops the send until the review shows it, marked
// apart from the value for what it is (changed in the form, added in the
// form, or at odds with a newer answer, to pick); a send carries the
// review the user confirmed; and a form that is no longer open (closed,
// the program restarted) is said to be so, its send taking the review's
// values.
import { test } from "node:test";
import assert from "node:assert/strict";
import { dryRunFromApplyTab, freshJob, inErrorColour, open, openApplyTab, putOffGuide, setUp } from "./harness.mjs";

setUp();

const sends = (page) => page.evaluate(() => window.__kestrovaMock.sends.slice());
// The sends asked of the program, each with the reviews it confirmed.
const submits = (page) => page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "ApplyJobs" && c.args[1] === "submit").map((c) => c.args));
const digestOf = (page, id) => page.evaluate((job) => window.__kestrovaMock.run("GetJob", job).applyRuns.find((r) => r.mode === "dry_run" && r.error === "").reviewDigest, id);
// A row's value and its marks as the user reads them: each on a line of
// its own.
const readRow = (page, sel) => page.locator(`${sel} td`).evaluate((td) => td.innerText.split("\n").map((l) => l.trim()).filter(Boolean));

// A dry run from the Apply tab of a job whose form requires the AI's
// answer: its review waits for that answer's confirmation.
async function aiDraftDryRun(t) {
  const id = "greenhouse:umbrella:1004";
  const { page, errors } = await open(`?aidraft=${id}${t.query.replace("?", "&")}`);
  await putOffGuide(page);
  await openApplyTab(page, id);
  await page.click('.job-apply [data-action="dry-run"]');
  const review = `.job-apply [data-run-job="${id}"]`;
  await page.waitForSelector(`${review} [data-review-open]`);
  return { id, page, errors, review };
}

async function send(page) {
  await page.click('.job-apply [data-action="submit"]');
  await page.click('.job-apply [data-action="confirm-submit"]');
}

const langs = [
  {
    lang: "en",
    query: "",
    kept: "What the form holds there is read back into this review before any send, and a send carries only what the review shows when you confirm it; a file chosen there is not taken: the send attaches the files shown here.",
    gone: "The form of this dry run is not open in the apply browser, so changes made there are not kept: a send takes the values shown here.",
    nothingSent: /nothing was sent/,
    nothingToPick: (l) => `there is nothing to choose for "${l}" in this review; check the review again`,
    withdrawn: "The review changed before you confirmed it, so nothing was sent: check it, then press Send again.",
    changed: "Changed in the form since the dry run.",
    filled: (v) => `The dry run filled “${v}”.`,
    leftEmpty: "The dry run left it empty.",
    added: "Added in the form: the dry run did not list this field.",
    differs: "The form and a newer answer differ: choose which one to send.",
    pickForm: (v) => `The form's: “${v}”`,
    pickAnswer: (v) => `The newer answer: “${v}”`,
    newer: "Your profile or answers give a newer answer than this job's: choose which one to send.",
    pickMine: (v) => `This job's: “${v}”`,
    some: "Forms marked as not open in the apply browser keep no changes made there: their send takes the values shown here.",
    goneOne: "This application's form is not open in the apply browser.",
    taken: "Taken from the form: “Why this team?”.",
    noChange: "No changes found in the form.",
    send: "Send 1 application",
    why: {
      another_application: "It closed when another application was filled or sent in the apply browser, which keeps one such form open at a time.",
      closed_in_browser: "It was closed in the apply browser.",
      browser_restarted: "It closed when the apply browser closed or started again (for the live tabs or a sign-in window).",
      live_tab: "It was filled in a live tab, in the live tabs' own browser, which shows no window of its own.",
      live_tab_closed: "It closed with its live tab.",
    },
    goneLive: "The form of this live fill is not open in the apply browser, so changes made in its live tab are not kept here: a send from this review takes the values shown here.",
    dryRun: "Dry run this application",
    holdsLive: "Each field of the last live fill, with what your profile answers for it today.",
    thenLive: "In the live fill",
  },
  {
    lang: "pt-BR",
    query: "?lang=pt-BR",
    kept: "O que o formulário tem lá é lido de volta para esta revisão antes de qualquer envio, e um envio leva só o que a revisão mostra quando você a confirma; um arquivo escolhido lá não é levado: o envio anexa os arquivos mostrados aqui.",
    gone: "O formulário desta simulação não está aberto no navegador de candidaturas, então mudanças feitas lá não são guardadas: um envio leva os valores mostrados aqui.",
    nothingSent: /nada foi enviado/,
    nothingToPick: (l) => `não há o que escolher para "${l}" nesta revisão; confira a revisão de novo`,
    withdrawn: "A revisão mudou antes de você confirmá-la, então nada foi enviado: confira e depois clique em Enviar de novo.",
    changed: "Mudado no formulário desde a simulação.",
    filled: (v) => `A simulação preencheu “${v}”.`,
    leftEmpty: "A simulação o deixou vazio.",
    added: "Adicionado no formulário: a simulação não listava este campo.",
    differs: "O formulário e uma resposta mais recente diferem: escolha qual enviar.",
    pickForm: (v) => `O do formulário: “${v}”`,
    pickAnswer: (v) => `A resposta mais recente: “${v}”`,
    newer: "Seu perfil ou suas respostas dão uma resposta mais recente que a desta vaga: escolha qual enviar.",
    pickMine: (v) => `A desta vaga: “${v}”`,
    some: "Os formulários marcados como não abertos no navegador de candidaturas não guardam mudanças feitas lá: o envio deles leva os valores mostrados aqui.",
    goneOne: "O formulário desta candidatura não está aberto no navegador de candidaturas.",
    taken: "Trazido do formulário: “Why this team?”.",
    noChange: "Nenhuma mudança encontrada no formulário.",
    send: "Enviar 1 candidatura",
    why: {
      another_application: "Ele fechou quando outra candidatura foi preenchida ou enviada no navegador de candidaturas, que mantém um formulário desses aberto por vez.",
      closed_in_browser: "Ele foi fechado no navegador de candidaturas.",
      browser_restarted: "Ele fechou quando o navegador de candidaturas fechou ou abriu de novo (para as abas ao vivo ou uma janela de login).",
      live_tab: "Ele foi preenchido numa aba ao vivo, no navegador das abas ao vivo, que não mostra janela própria.",
      live_tab_closed: "Ele fechou junto com a aba ao vivo.",
    },
    goneLive: "O formulário deste preenchimento ao vivo não está aberto no navegador de candidaturas, então mudanças feitas na aba ao vivo dele não são guardadas aqui: um envio desta revisão leva os valores mostrados aqui.",
    dryRun: "Simular esta candidatura",
    holdsLive: "Cada campo do último preenchimento ao vivo, com o que seu perfil responde hoje.",
    thenLive: "No preenchimento ao vivo",
  },
];

// The words no review may use: the program cannot know who changed the form.
const byYou = /by you|por você|you typed|você digitou/;

for (const t of langs) {
  test(`kept review (${t.lang}): a value the form holds stops the send until the review shows it, marked apart from the value`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    assert.equal(await page.getAttribute(".job-apply .apply-review > p", "data-kept"), "open");
    assert.ok((await page.textContent(".job-apply .apply-review > p")).endsWith(t.kept));
    const first = await digestOf(page, id);
    assert.match(first, /^[0-9a-f]{64}$/);

    // The form in the apply browser holds another address now.
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].edits = { Email: "ana@new.example" };
    }, id);
    await send(page);
    await page.waitForSelector(`[data-refused-job="${id}"]`);
    // The send passed the review the user confirmed; the program sent
    // nothing, in a notice apart from what a send did.
    assert.deepEqual(await submits(page), [[[id], "submit", { [id]: first }]]);
    assert.match(await page.textContent(`[data-refused-job="${id}"]`), t.nothingSent);
    assert.equal(await page.locator(".apply-sent").count(), 0);
    assert.equal(await inErrorColour(page, `[data-refused-job="${id}"]`), false);
    assert.match(await page.textContent(`[data-refused-job="${id}"] [data-refusal]`), /^\p{Lu}.*\.$/u);
    assert.deepEqual(await sends(page), []);
    // The review read again shows the form's value, and apart from it what
    // it is and what the run filled; no other field is marked.
    const email = `${review} [data-field="Email"][data-form-change="changed"]`;
    await page.waitForSelector(email);
    assert.deepEqual(await readRow(page, email), ["ana@new.example", `${t.changed} ${t.filled("ana@example.com")}`]);
    assert.equal(await page.textContent(`${email} .field-value`), "ana@new.example");
    assert.equal(await page.locator(`${review} [data-form-change]`).count(), 1);
    assert.doesNotMatch(await page.textContent(review), byYou);

    const second = await digestOf(page, id);
    assert.notEqual(second, first);
    await send(page);
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.deepEqual((await submits(page))[1], [[id], "submit", { [id]: second }]);
    const sent = await page.evaluate((job) => window.__kestrovaMock.applyRuns[job][0].fields.find((f) => f.label === "Email").value, id);
    assert.equal(sent, "ana@new.example");
    assert.deepEqual(await sends(page), [id]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`kept review (${t.lang}): an AI answer changed in the form is read back and makes the review sendable`, async () => {
    const { id, page, errors, review } = await aiDraftDryRun(t);
    assert.equal(await page.locator('.job-apply [data-action="submit"]').count(), 0);
    // Nothing changed yet: the read says so.
    await page.click(`${review} [data-action="read-kept"]`);
    await page.waitForSelector(`${review} [data-read-kept]`);
    assert.equal((await page.textContent(`${review} [data-read-kept]`)).trim(), t.noChange);

    // The form holds other words for the AI's answer; back in the window,
    // the review reads the form back by itself.
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].edits = { "Why this team?": "Payments, in my own words." };
      window.dispatchEvent(new Event("focus"));
    }, id);
    const why = `${review} [data-field="Why this team?"][data-form-change="changed"]`;
    await page.waitForSelector(why);
    assert.deepEqual(await readRow(page, why), ["Payments, in my own words.", `${t.changed} ${t.filled("I have built payment services for eight years.")}`]);
    assert.equal(await page.locator(`${review} [data-field="Why this team?"] [data-mark="ai-draft"]`).count(), 0);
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

  // The required answer a read of the kept form took from it is the
  // review's: the question inbox no longer asks it, as required or not.
  test(`kept review (${t.lang}): the inbox does not ask what the review holds from the form`, async () => {
    const { id, page, errors, review } = await aiDraftDryRun(t);
    const question = '.inbox-question:has(h4:has-text("Why this team?"))';
    const toInbox = async () => {
      await page.click('.rail-item[data-target="profile"]');
      await page.click('[role="tab"][data-tab="answers"]');
      await page.waitForSelector(".question-inbox[data-open]");
    };
    await toInbox();
    assert.equal(await page.getAttribute(question, "data-required"), "yes");

    await openApplyTab(page, id);
    await page.waitForSelector(`${review} [data-action="read-kept"]`);
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].edits = { "Why this team?": "Payments, in my own words." };
    }, id);
    await page.click(`${review} [data-action="read-kept"]`);
    await page.waitForSelector(`${review} [data-field="Why this team?"][data-form-change="changed"]`);
    await page.waitForSelector('.job-apply [data-action="submit"]');
    await toInbox();
    assert.equal(await page.locator(question).count(), 0);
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
    assert.match(await page.textContent(`[data-refused-job="${id}"]`), t.nothingSent);
    assert.deepEqual(await sends(page), []);
    const visa = `${review} [data-field="If yes, which visa?"][data-form-change="added"]`;
    await page.waitForSelector(visa);
    assert.deepEqual(await readRow(page, visa), ["H-1B", t.added]);
    assert.doesNotMatch(await page.textContent(review), byYou);

    await send(page);
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.deepEqual(await sends(page), [id]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`kept review (${t.lang}): a review that changed after Send was pressed is asked again, and one that changed after "Yes" is not sent`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    // Send pressed; the window comes back into focus and its quiet read
    // takes a change in before "Yes": the question is gone with the review
    // it asked about, and Send is offered for the review as it stands.
    await page.click('.job-apply [data-action="submit"]');
    await page.waitForSelector(".apply-confirm");
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].edits = { Email: "ana@new.example" };
      window.dispatchEvent(new Event("focus"));
    }, id);
    await page.waitForSelector(`${review} [data-field="Email"][data-form-change="changed"]`);
    await page.waitForSelector(".apply-confirm", { state: "detached" });
    await page.waitForSelector('.job-apply [data-action="submit"]');
    assert.deepEqual(await submits(page), []);
    // Beside Send, a sentence says the question went and nothing was sent.
    assert.equal(await page.textContent(".job-apply [data-withdrawn]"), t.withdrawn);

    // Asked again, and a value for the job lands in the program between the
    // question and "Yes", with no word to the window (the review on the
    // screen is not read again): the program finds the review changed and
    // sends nothing; the review is read again.
    const confirmed = await digestOf(page, id);
    await page.click('.job-apply [data-action="submit"]');
    await page.waitForSelector(".apply-confirm");
    await page.evaluate((job) => {
      const mock = window.__kestrovaMock;
      mock.drafts[job] = { ...(mock.drafts[job] ?? {}), "portfolio|text|": "https://ana.example" };
    }, id);
    await page.click('.job-apply [data-action="confirm-submit"]');
    await page.waitForSelector(`[data-refused-job="${id}"]`);
    assert.deepEqual((await submits(page))[0], [[id], "submit", { [id]: confirmed }]);
    assert.match(await page.textContent(`[data-refused-job="${id}"]`), t.nothingSent);
    assert.deepEqual(await sends(page), []);
    await page.waitForSelector(`${review} [data-field="Portfolio"]`);
    assert.equal(await page.textContent(`${review} [data-field="Portfolio"] .field-value`), "https://ana.example");

    const now = await digestOf(page, id);
    assert.notEqual(now, confirmed);
    await send(page);
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.deepEqual((await submits(page))[1], [[id], "submit", { [id]: now }]);
    assert.deepEqual(await sends(page), [id]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`kept review (${t.lang}): where the form and a newer answer differ, both are shown and the one the user picks is sent`, async () => {
    const { id, page, errors, review } = await aiDraftDryRun(t);
    // The form holds the user's words for the AI's answer, and an answer
    // saved in the question inbox after them says something else.
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].edits = { "Why this team?": "The form's words." };
    }, id);
    await page.evaluate((job) =>
      window.__kestrovaMock.run("SaveFieldAnswers", [{ label: "Why this team?", fieldType: "textarea", value: "The inbox's words.", remember: true, jobId: job }]),
    id);
    await page.click(`${review} [data-action="read-kept"]`);
    const why = `${review} [data-field="Why this team?"][data-form-change="differs"]`;
    await page.waitForSelector(why);
    // Both values, each its own choice; no send until one is picked.
    assert.equal(await page.textContent(`${why} [data-action="pick-form"]`), t.pickForm("The form's words."));
    assert.equal(await page.textContent(`${why} [data-action="pick-answer"]`), t.pickAnswer("The inbox's words."));
    assert.equal(await page.textContent(`${why} [data-mark="differs"]`), `${t.differs} ${t.filled("I have built payment services for eight years.")}`);
    assert.equal(await page.locator(`${why} .field-value`).count(), 0);
    assert.equal(await page.locator('.job-apply [data-action="submit"]').count(), 0);
    // A pick names its row's control: another control of the label has no
    // such choice, as the program refuses it.
    const elsewhere = await page.evaluate(
      (job) => Promise.resolve().then(() => window.__kestrovaMock.run("PickReviewValue", job, "Why this team?", 0, 1, "The form's words.")).then(() => "", (e) => String(e)),
      id,
    );
    assert.equal(elsewhere, t.nothingToPick("Why this team?"));
    await page.waitForSelector(why);

    await page.click(`${why} [data-action="pick-form"]`);
    const picked = `${review} [data-field="Why this team?"][data-form-change="changed"]`;
    await page.waitForSelector(picked);
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "PickReviewValue").map((c) => c.args)), [
      [id, "Why this team?", 0, 0, "The form's words."],
    ]);
    assert.equal(await page.textContent(`${picked} .field-value`), "The form's words.");
    await send(page);
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    const sent = await page.evaluate((job) => window.__kestrovaMock.applyRuns[job][0].fields.find((f) => f.label === "Why this team?").value, id);
    assert.equal(sent, "The form's words.");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`kept review (${t.lang}): an answer changed in the profile after the job's inbox answer is shown beside it and the pick is sent`, async () => {
    const { id, page, errors, review } = await aiDraftDryRun(t);
    await page.evaluate((job) =>
      window.__kestrovaMock.run("SaveFieldAnswers", [{ label: "Why this team?", fieldType: "textarea", value: "The inbox's words.", remember: true, jobId: job }]),
    id);
    // Then rewritten in Profile → Answers.
    await page.evaluate(() => {
      const m = window.__kestrovaMock;
      const p = m.run("GetState").profile;
      m.run("SaveProfile", { ...p, answers: p.answers.map((a) => (a.question === "Why this team?" ? { ...a, answer: "The profile's words." } : a)) });
      m.emit("jobs:changed", {});
    });
    const why = `${review} [data-field="Why this team?"][data-form-change="newer"]`;
    await page.waitForSelector(why);
    assert.equal(await page.textContent(`${why} [data-action="pick-mine"]`), t.pickMine("The inbox's words."));
    assert.equal(await page.textContent(`${why} [data-action="pick-answer"]`), t.pickAnswer("The profile's words."));
    assert.equal(await page.textContent(`${why} [data-mark="newer"]`), t.newer);
    assert.equal(await page.locator('.job-apply [data-action="submit"]').count(), 0);

    await page.click(`${why} [data-action="pick-answer"]`);
    const picked = `${review} [data-field="Why this team?"]:not([data-form-change])`;
    await page.waitForSelector(picked);
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "PickReviewValue").map((c) => c.args)), [
      [id, "Why this team?", 0, 0, "The profile's words."],
    ]);
    assert.equal(await page.textContent(`${picked} .field-value`), "The profile's words.");
    await send(page);
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    const sent = await page.evaluate((job) => window.__kestrovaMock.applyRuns[job][0].fields.find((f) => f.label === "Why this team?").value, id);
    assert.equal(sent, "The profile's words.");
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

  // The apply browser started again (for the live tabs, say) with nothing
  // told to the page: "Read my changes from the form" says the form is not
  // open, and the review then says it closed and why.
  test(`kept review (${t.lang}): reading a form the apply browser closed says it is not open`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    await page.waitForSelector('.job-apply .apply-review > p[data-kept="open"]');
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].gone = "browser_restarted";
    }, id);
    await page.click(`${review} [data-action="read-kept"]`);
    await page.waitForSelector(`${review} [data-kept-gone="browser_restarted"]`);
    assert.equal(await page.textContent(`${review} [data-kept-gone]`), t.why.browser_restarted);
    assert.equal(await page.textContent(".job-apply .apply-review > p"), t.gone);
    assert.equal(
      await page.textContent(".job-apply > .inline-error, .job-apply .inline-error[role=alert]"),
      t.lang === "en"
        ? "the form of this dry run is not open in the apply browser any more, so there is nothing to read from it; a send takes the values the review shows"
        : "o formulário desta simulação não está mais aberto no navegador de candidaturas, então não há o que ler dele; um envio leva os valores que a revisão mostra",
    );
    assert.doesNotMatch(await page.textContent(".job-apply"), /No changes found|Nenhuma mudança encontrada/);
    assert.equal(await page.locator(`${review} [data-action="read-kept"]`).count(), 0);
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
    assert.ok(!(await page.textContent(".job-apply")).includes(t.kept));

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
    assert.ok((await page.textContent(".apply-review > p")).includes(t.kept));
    assert.ok((await page.textContent(".apply-review > p")).endsWith(t.some));
    assert.equal(await page.textContent(`[data-run-job="${ids[0]}"] [data-kept-gone]`), t.goneOne);
    assert.equal(await page.locator(`[data-run-job="${ids[1]}"] [data-kept-gone]`).count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // A live tab's fill, shown on its job's Apply tab: its form is held by
  // the live tabs' browser, which no window of the apply browser shows, so
  // it is never said open there nor offered to be read back; the tab names
  // it a live fill, and once the live tab is closed, says the form closed
  // with it.
  test(`kept review (${t.lang}): a live fill's form is never said open in the apply browser, also once its tab closed`, async () => {
    const { page, errors } = await open(t.query);
    await page.click('.rail-item[data-target="jobs"]');
    await page.waitForSelector(".job-row");
    const id = await freshJob(page);
    await page.check(`.job-row[data-job="${id}"] input[type="checkbox"]`);
    await page.click('[data-action="live-batch"]');
    await page.waitForSelector(`[data-live-tab="${id}"]`);
    await page.evaluate((job) => window.__kestrovaMock.live.finish(job, "needs_you"), id);
    await page.waitForSelector('[data-shown-phase="needs_you"]');
    const review = `.job-apply [data-run-job="${id}"]`;
    const says = async (why) => {
      await page.waitForSelector(`${review} [data-kept-gone="${why}"]`);
      assert.equal(await page.textContent(`${review} [data-kept-gone]`), t.why[why]);
      assert.equal(await page.getAttribute(".job-apply .apply-review > p", "data-kept"), "gone");
      assert.equal(await page.textContent(".job-apply .apply-review > p"), t.goneLive);
      assert.equal(await page.locator(`${review} [data-action="read-kept"]`).count(), 0);
      assert.equal(await page.textContent('.job-apply [data-action="dry-run"]'), t.dryRun);
      assert.equal(await page.textContent(".job-apply .answers-now > p.muted"), t.holdsLive);
      assert.equal(await page.textContent(".job-apply .answers-now th:nth-child(2)"), t.thenLive);
    };
    await openApplyTab(page, id);
    await says("live_tab");

    await page.click('.rail-item[data-target="jobs"]');
    {
      await page.click(`[data-live-tab="${id}"]`);
      await page.click('[data-action="live-close-tab"]');
      await page.waitForSelector(`[data-live-tab="${id}"]`, { state: "detached" });
    }
    await openApplyTab(page, id);
    await says("live_tab_closed");
    assert.deepEqual(errors, []);
    await page.close();
  });
}
