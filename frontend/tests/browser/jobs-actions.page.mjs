// The job actions in the built page, on the mock back end: queueing and its
// forced requeue after a recorded click, skipping, marking applied, scoring
// and reasons on demand, the review queue, erasing closed postings and
// bringing them back, and the documents' language, translation and
// preparation.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open as openPage, putOffGuide, setUp } from "./harness.mjs";

setUp();

// The page with the guide's welcome put off, so it covers no row.
async function open(query = "") {
  const opened = await openPage(query);
  await putOffGuide(opened.page);
  return opened;
}

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

async function openJob(page, id) {
  await page.click('.rail-item[data-target="jobs"]');
  await page.click('[data-view="all"]');
  await page.click(`.job-row[data-job="${id}"] .job-open`);
  await page.waitForSelector(`.job-page[data-job="${id}"]`);
}

const sent = "greenhouse:soylent:1007";
const owed = "greenhouse:stark:1008";
const unscored = "greenhouse:hooli:1005";
const globex = "greenhouse:globex:1002";

for (const [lang, w] of [
  [
    "en",
    {
      warning: /may have been sent already.*Check your email/,
      forced: "Queued again. Sending it is allowed once more.",
      queue: "Review queue",
      score: "Score 77",
      reason: "You built payment services in Go for six years",
      future: "The applied date is in the future.",
      marked: "Marked as applied.",
    },
  ],
  [
    "pt-BR",
    {
      warning: /pode já ter sido enviada.*Confira seu e-mail/,
      forced: "Na fila de novo. O envio está permitido outra vez.",
      queue: "Fila de revisão",
      score: "Nota 77",
      reason: "You built payment services in Go for six years",
      future: "A data da candidatura está no futuro.",
      marked: "Candidatura registrada.",
    },
  ],
]) {
  test(`job actions (${lang}): forced requeue after a click, the queue, score now, explain, skip, mark applied`, async () => {
    const { page, errors } = await open(`?lang=${lang}&tracked=${encodeURIComponent(owed)}`);
    // A job whose submit was clicked: the warning instead of the plain
    // queue; queueing it anyway reaches the queue.
    await openJob(page, sent);
    assert.equal(await page.locator('[data-action="queue"]').count(), 0);
    assert.match(await page.textContent(".sent-warning"), w.warning);
    await page.click('[data-action="force-requeue"]');
    await page.waitForSelector(".job-actions .action-note");
    assert.equal(await page.textContent(".job-actions .action-note"), w.forced);
    assert.deepEqual(await calls(page, "ForceRequeue"), [[sent]]);
    assert.equal(await page.locator(".sent-warning").count(), 0);
    await page.click(".job-page button.link");
    await page.click('[data-action="review-queue"]');
    await page.waitForSelector(`.review-queue [data-queued="${sent}"]`);
    assert.equal(await page.textContent(".review-queue h3"), w.queue);

    // Unscored: scored now, the score shows and the button goes.
    await page.click(`.job-row[data-job="${unscored}"] .job-open`);
    await page.click('[data-action="score-now"]');
    await page.waitForSelector('[data-action="score-now"]', { state: "detached" });
    assert.match(await page.textContent(".job-page .job-company"), new RegExp(w.score));

    // Reasons still owed: asked for once, then shown, and not offered again.
    await page.click(".job-page button.link");
    await page.click(`.job-row[data-job="${owed}"] .job-open`);
    await page.click('[data-action="explain"]');
    await page.waitForSelector(".reasons li");
    assert.equal(await page.textContent(".reasons li"), w.reason);
    await page.waitForSelector('[data-action="explain"]', { state: "detached" });
    assert.deepEqual(await calls(page, "RequestJobReasons"), [[owed]]);

    // Marked applied, though the tracker lists the job too: a future date is
    // refused on the page, today's goes.
    await page.click('[data-action="mark-applied-open"]');
    await page.fill('input[name="appliedOn"]', "2999-01-01");
    await page.click('[data-action="mark-applied"]');
    assert.equal(await page.textContent(".job-actions .inline-error"), w.future);
    assert.equal((await calls(page, "MarkApplied")).length, 0);
    await page.fill('input[name="appliedOn"]', "");
    await page.click('[data-action="mark-applied"]');
    await page.waitForSelector('.job-actions[data-status="applied"]');
    assert.equal(await page.textContent(".job-actions .action-note"), w.marked);
    assert.deepEqual(await calls(page, "MarkApplied"), [[owed, ""]]);
    // Applied: nothing more to queue, skip or mark.
    for (const a of ["queue", "skip-open", "mark-applied-open"]) assert.equal(await page.locator(`[data-action="${a}"]`).count(), 0, a);

    // Skipped with a reason from the detail; from a row, without one.
    await page.click(".job-page button.link");
    await page.click(`.job-row[data-job="${globex}"] .job-open`);
    await page.click('[data-action="skip-open"]');
    await page.fill('input[name="skipReason"]', "  too far  ");
    await page.click('[data-action="skip"]');
    await page.waitForSelector('.job-actions[data-status="skipped"]');
    await page.click(".job-page button.link");
    await page.click('[data-view="matches"]');
    const acme = "greenhouse:acme:1001";
    await page.click(`.job-row[data-job="${acme}"] [data-action="row-skip"]`);
    await page.waitForSelector(`.job-row[data-job="${acme}"]`, { state: "detached" });
    assert.deepEqual(await calls(page, "SkipJob"), [
      [globex, "too far"],
      [acme, ""],
    ]);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

for (const [lang, w] of [
  ["en", { force: "Queue it again anyway", queue: "Queue for review" }],
  ["pt-BR", { force: "Pôr na fila mesmo assim", queue: "Pôr na fila de revisão" }],
]) {
  // A row marked as maybe sent offers only the queue that knows it may send
  // the job twice, as the detail's warning does; any other row queues at once.
  test(`the row (${lang}) of a job that may have been sent offers only "queue it again anyway", and any other queues at once`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await page.click('.rail-item[data-target="jobs"]');
    const row = `.job-row[data-job="${sent}"]`;
    await page.waitForSelector(`${row} [data-sent-mark="maybe"]`);
    assert.equal(await page.locator(`${row} [data-action="row-queue"]`).count(), 0);
    assert.doesNotMatch(await page.textContent(row), new RegExp(w.queue));
    assert.equal(await page.textContent(`${row} [data-action="force-requeue"]`), w.force);
    await page.click(`${row} [data-action="force-requeue"]`);
    await page.waitForFunction((id) => window.__kestrovaMock.calls.some((c) => c.name === "ForceRequeue" && c.args[0] === id), sent);
    // Once it went through, the row offers it no more.
    await page.waitForSelector(`${row} [data-action="force-requeue"]`, { state: "detached" });
    assert.deepEqual(await calls(page, "QueueJob"), []);

    // A job with no click on record goes to the program at once.
    assert.equal(await page.textContent(`.job-row[data-job="${globex}"] [data-action="row-queue"]`), w.queue);
    await page.click(`.job-row[data-job="${globex}"] [data-action="row-queue"]`);
    await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "QueueJob"));
    assert.deepEqual(await calls(page, "QueueJob"), [[globex]]);
    assert.equal(await page.locator(`.job-row[data-job="${globex}"] .inline-error`).count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

for (const [lang, w] of [
  ["en", { erase: "Erase 2 closed postings", erased: "2 postings erased.", restore: "Restore 2 erased postings", restored: "2 postings restored." }],
  ["pt-BR", { erase: "Apagar 2 vagas encerradas", erased: "2 vagas apagadas.", restore: "Restaurar 2 vagas apagadas", restored: "2 vagas restauradas." }],
]) {
  test(`set aside (${lang}): closed postings erased, then restored after leaving the screen and coming back`, async () => {
    const { page, errors } = await open(`?lang=${lang}&closed`);
    await page.click('.rail-item[data-target="jobs"]');
    await page.click('[data-view="set_aside"]');
    await page.waitForSelector('[data-action="erase-closed"]');
    assert.equal(await page.textContent('[data-action="erase-closed"]'), w.erase);
    await page.click('[data-action="erase-closed"]');
    await page.waitForSelector(".erase-note");
    assert.equal(await page.textContent(".erase-note"), w.erased);
    const [ids] = (await calls(page, "EraseJobs")).at(-1);
    assert.deepEqual(ids.sort(), ["greenhouse:tyrell:1010", "greenhouse:wonka:1009"]);
    await page.waitForFunction(() => [...document.querySelectorAll(".job-title")].map((e) => e.textContent).join() === "Sales Engineer");
    assert.equal(await page.locator('[data-action="erase-closed"]').count(), 0, "the location set-aside is not erasable");

    await page.click('.rail-item[data-target="tracker"]');
    await page.waitForSelector(".jobs", { state: "detached" });
    await page.click('.rail-item[data-target="jobs"]');
    await page.click('[data-view="set_aside"]');
    await page.waitForSelector('[data-action="restore-erased"]');
    assert.equal(await page.textContent('[data-action="restore-erased"]'), w.restore);
    await page.click('[data-action="restore-erased"]');
    await page.waitForFunction((t) => document.querySelector(".erase-note")?.textContent === t, w.restored);
    await page.waitForSelector('.job-row[data-job="greenhouse:wonka:1009"]');
    assert.equal(await page.locator('[data-action="restore-erased"]').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

for (const [lang, w] of [
  ["en", { nothing: "Nothing opened resume.pdf: no program on this computer opens this kind of file.", where: "It is saved at ", folder: "Show in folder" }],
  ["pt-BR", { nothing: "Nada abriu resume.pdf: nenhum programa neste computador abre este tipo de arquivo.", where: "Ele está salvo em ", folder: "Mostrar na pasta" }],
]) {
  test(`documents (${lang}): a file nothing opened is said so, with where it is and a way to its folder`, async () => {
    const { page, errors } = await open(`?lang=${lang}&openNothing`);
    await openJob(page, sent);
    await page.click('.job-page [data-tab="resume"]');
    await page.click('[data-action="open-pdf"]');
    await page.waitForSelector(".open-failed");
    const [[path]] = await calls(page, "OpenPath");
    assert.equal(await page.getAttribute(".open-failed", "data-open-failed"), path);
    assert.equal((await page.textContent(".open-failed p")).trim(), `${w.nothing} ${w.where}${path}.`);
    assert.equal((await page.textContent('[data-action="show-in-folder"]')).trim(), w.folder);
    await page.click('[data-action="show-in-folder"]');
    await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "ShowInFolder"));
    assert.deepEqual(await calls(page, "ShowInFolder"), [[path]]);
    assert.equal(await page.locator(".job-docs .inline-error").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

for (const [lang, w] of [
  ["en", { translate: "Translate into Portuguese (Brazil)", untailored: "This is your résumé as it is, not tailored to the job.", busy: "This is already in progress.",
    sent: "The résumé stays as it is: this application was sent, or may have been.",
    makes: { tailor: /^The AI writes a résumé and a cover letter/, "prepare-tailor": /^The AI writes this job's résumé and letter anew/, "prepare-default": /^Your profile's résumé without changes.*no cover letter\.$/ } }],
  ["pt-BR", { translate: "Traduzir para Português (Brasil)", untailored: "Este é o seu currículo como está, sem adaptação à vaga.", busy: "Isto já está em andamento.",
    sent: "O currículo fica como está: esta candidatura foi enviada, ou pode ter sido.",
    makes: { tailor: /^A IA escreve um currículo e uma carta/, "prepare-tailor": /^A IA escreve de novo o currículo e a carta/, "prepare-default": /^O currículo do seu perfil sem mudanças.*sem carta de apresentação\.$/ } }],
]) {
  test(`documents (${lang}): a résumé that may have gone out is not offered for preparing again, and the tab says why`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await openJob(page, sent);
    await page.click('.job-page [data-tab="resume"]');
    await page.waitForSelector('[data-prepare="sent"]');
    assert.equal((await page.textContent('[data-prepare="sent"]')).trim(), w.sent);
    // Nor tailored anew beside that note, on the résumé's tab or the letter's.
    assert.equal(await page.locator('[data-action="prepare-tailor"], [data-action="prepare-default"], [data-action="tailor"]').count(), 0);
    await page.click('.job-page [data-tab="letter"]');
    await page.waitForSelector('[data-prepare="sent"]', { state: "detached" });
    assert.equal(await page.locator('[data-action="tailor"]').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`documents (${lang}): language chosen, translated and opened; résumé prepared as it is; a preparation in progress refused`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await openJob(page, globex);
    await page.click('.job-page [data-tab="resume"]');
    // Each of the three buttons says in a line what it makes.
    for (const [action, says] of Object.entries(w.makes)) {
      assert.equal(await page.locator(`.doc-choice:has([data-action="${action}"]) [data-makes="${action}"]`).count(), 1, action);
      assert.match(await page.textContent(`[data-makes="${action}"]`), says);
    }
    await page.click('[data-action="tailor"]');
    await page.waitForSelector('select[name="documentLanguage"]');
    assert.equal(await page.inputValue('select[name="documentLanguage"]'), "en");
    await page.selectOption('select[name="documentLanguage"]', "pt-BR");
    await page.waitForSelector('[data-action="translate"]');
    assert.deepEqual(await calls(page, "SetDocumentLanguage"), [[globex, "pt-BR"]]);
    assert.equal(await page.textContent('[data-action="translate"]'), w.translate);
    await page.click('[data-action="translate"]');
    await page.waitForSelector('[data-action="open-pdf"]');
    await page.click('[data-action="open-pdf"]');
    assert.deepEqual((await calls(page, "OpenPath")).at(-1), [`/mock/files/${globex}/pt-BR/resume.pdf`]);
    assert.deepEqual(await calls(page, "GenerateDocumentTranslation"), [[globex, "pt-BR"]]);
    // The letter tab shows the translated letter.
    await page.click('.job-page [data-tab="letter"]');
    assert.match(await page.textContent(".letter"), /Prezada equipe da Globex/);

    // The résumé as it is: no letter, said so on the tab.
    await page.click('.job-page [data-tab="resume"]');
    // The progress shows for the mock's 600 ms only: the wait starts before
    // the click, or a starved test process can look after it has gone.
    await Promise.all([page.waitForSelector(".prepare-progress"), page.click('[data-action="prepare-default"]')]);
    await page.waitForSelector(".prepare-progress", { state: "detached" });
    await page.waitForFunction((t) => document.querySelector(".job-docs")?.textContent.includes(t), w.untailored);
    assert.deepEqual(await calls(page, "PrepareResume"), [[globex, "default"]]);

    // Queued for review, its documents are being prepared: a preparation
    // now is refused as in progress, with the shrug.
    await page.click('[data-action="queue"]');
    await page.click('[data-action="prepare-tailor"]');
    await page.waitForSelector(".job-docs .inline-error");
    assert.equal(await page.textContent(".job-docs .inline-error"), w.busy);
    assert.ok((await page.evaluate(() => window.__kestrovaSounds ?? [])).some((s) => s.clip === "shrug"));
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// The list's ticks: the first tick puts the buttons where the hint stood,
// so no card moves under the pointer; a job that went out (here one with a
// click on record) cannot be ticked, its box saying why; a tick the list's
// search then hides is dropped and said, and nothing acts on it. Both
// languages, and one job in the singular.
for (const [lang, w] of [
  ["en", { mark: "May already have been sent: check your e-mail.", maybe: /may already have been sent: check your e-mail$/, dryRun: "Dry run 1 selected", live: "Open 1 in a live tab", hidden: "1 ticked job is no longer in this list and is no longer chosen." }],
  ["pt-BR", { mark: "Pode já ter sido enviada: confira seu e-mail.", maybe: /pode já ter sido enviada: confira seu e-mail$/, dryRun: "Simular 1 selecionada", live: "Abrir 1 numa aba ao vivo", hidden: "1 vaga marcada não está mais nesta lista e deixou de estar escolhida." }],
]) {
  test(`job list (${lang}): ticking moves no card, a job that went out cannot be ticked, a hidden tick is dropped and said`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await page.click('.rail-item[data-target="jobs"]');
    await page.waitForSelector(`.job-row[data-job="${globex}"]`);
    await page.waitForSelector(".jobs-selection-hint");
    const top = () => page.evaluate(() => document.querySelector(".job-row").getBoundingClientRect().top);
    const before = await top();
    await page.check(`.job-row[data-job="${globex}"] input[type="checkbox"]`);
    await page.waitForSelector('[data-action="live-batch"]');
    assert.equal(await top(), before);
    assert.equal(await page.textContent('[data-action="live-batch"]'), w.live);
    assert.equal(await page.locator(".jobs-selection-hint").count(), 0);
    assert.equal(await page.textContent('[data-action="dry-run"]'), w.dryRun);

    const box = `.job-row[data-job="${sent}"] input[type="checkbox"]`;
    assert.ok(await page.isDisabled(box));
    assert.match(await page.getAttribute(box, "aria-label"), w.maybe);
    // The card says it in words too, not by a disabled box alone.
    assert.equal(await page.textContent(`.job-row[data-job="${sent}"] [data-sent-mark="maybe"]`), w.mark);
    const listTop = () => page.evaluate(() => document.querySelector(".job-list").getBoundingClientRect().top);
    const ticked = await listTop();

    // The search hides the ticked job: the tick goes, said; no button acts on it.
    await page.fill('.jobs-controls input[type="search"]', "Soylent");
    await page.waitForSelector(`.job-row[data-job="${globex}"]`, { state: "detached" });
    await page.waitForSelector("[data-unticked]");
    assert.equal(await page.textContent("[data-unticked]"), w.hidden);
    // Said beside the hint: the cards did not move down under the pointer.
    assert.equal(await listTop(), ticked);
    assert.equal(await page.locator('[data-action="live-batch"], [data-action="dry-run"]').count(), 0);
    await page.fill('.jobs-controls input[type="search"]', "");
    await page.waitForSelector(`.job-row[data-job="${globex}"]`);
    assert.equal(await page.isChecked(`.job-row[data-job="${globex}"] input[type="checkbox"]`), false);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

for (const [lang, done, mark, queue, hide] of [
  ["en", "Done: the résumé and the cover letter were rewritten for this job.", "In the review queue", "Review queue", "Hide the review queue"],
  ["pt-BR", "Pronto: o currículo e a carta foram reescritos para esta vaga.", "Na fila de revisão", "Fila de revisão", "Fechar a fila de revisão"],
]) {
  test(`job list (${lang}): tailoring says it is done; a queued card is marked; the queue button says it closes the queue`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await openJob(page, globex);
    await page.click('.job-page [data-tab="resume"]');
    assert.equal(await page.locator("[data-tailored]").count(), 0);
    await page.click('[data-action="tailor"]');
    await page.waitForSelector("[data-tailored]");
    assert.equal((await page.textContent("[data-tailored]")).trim(), done);
    assert.deepEqual(await calls(page, "TailorJob"), [[globex]]);

    await page.click('[data-action="queue"]');
    await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "QueueJob"));
    await page.click(".job-page button.link");
    await page.click('[data-view="all"]');
    await page.waitForSelector(`.job-row[data-job="${globex}"] [data-queued-mark]`);
    assert.equal((await page.textContent(`.job-row[data-job="${globex}"] [data-queued-mark]`)).trim(), mark);
    assert.equal(await page.locator(`.job-row[data-job="${unscored}"] [data-queued-mark]`).count(), 0);

    const button = page.locator('[data-action="review-queue"]');
    assert.equal((await button.textContent()).trim(), queue);
    await button.click();
    await page.waitForSelector(`.review-queue [data-queued="${globex}"]`);
    assert.equal((await button.textContent()).trim(), hide);
    await button.click();
    await page.waitForSelector(".review-queue", { state: "detached" });
    assert.equal((await button.textContent()).trim(), queue);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
