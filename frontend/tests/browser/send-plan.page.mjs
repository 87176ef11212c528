// What a send types is what the review shows at the "Yes", in the built page
// on the mock back end: Send reads the review again first, so a value the
// profile gives since the dry run (a new e-mail) is on it, marked, before
// the question; and an answer longer than its field takes is shown as the
// field holds it, marked, and sent so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { dryRunFromApplyTab, freshJob, open, openApplyTab, setUp } from "./harness.mjs";

setUp();

const submits = (page) => page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "ApplyJobs" && c.args[1] === "submit").map((c) => c.args));
const digestOf = (page, id) => page.evaluate((job) => window.__kestrovaMock.run("GetJob", job).applyRuns.find((r) => r.mode === "dry_run" && r.error === "").reviewDigest, id);
const sentValue = (page, id, label) =>
  page.evaluate(([job, l]) => window.__kestrovaMock.applyRuns[job][0].fields.find((f) => f.label === l).value, [id, label]);
// A row's value and its marks as the user reads them, a line each.
const readRow = (page, sel) => page.locator(`${sel} td`).evaluate((td) => td.innerText.split("\n").map((l) => l.trim()).filter(Boolean));

const langs = [
  {
    lang: "en",
    query: "",
    answer: "Changed in your profile or answers since the dry run: this is what the send types.",
    filled: (v) => `The dry run filled “${v}”.`,
    cut: (whole) => `Longer than this field takes: the form holds only what is shown, and the send types that. The whole answer: “${whole}”.`,
    unsettable: (v) => `Changed in the form to “${v}”, but the program cannot type this kind of field, so a send cannot carry that change: it types what is shown here.`,
    appeared: "The form asked for this only when it was sent: the dry run did not list it.",
    aiDraft: /^Written by the AI/,
    refusedPhone: '"Phone" (the review did not list it and it is required: answer it)',
    required: "required",
    refusedGone: '"Full name" (it is no longer on the page)',
    dropped: "Left out of the send: the form no longer has “Full name”.",
  },
  {
    lang: "pt-BR",
    query: "?lang=pt-BR",
    answer: "Mudou no seu perfil ou nas suas respostas desde a simulação: é isto que o envio digita.",
    filled: (v) => `A simulação preencheu “${v}”.`,
    cut: (whole) => `Mais longo do que este campo aceita: o formulário guarda só o que está mostrado, e o envio digita isso. A resposta inteira: “${whole}”.`,
    unsettable: (v) => `Mudado no formulário para “${v}”, mas o programa não consegue digitar este tipo de campo, então um envio não leva essa mudança: ele digita o que está mostrado aqui.`,
    appeared: "O formulário só pediu isto quando foi enviado: a simulação não o listava.",
    aiDraft: /^Escrito pela IA/,
    refusedPhone: '"Phone" (a revisão não o listava e ele é obrigatório: responda-o)',
    required: "obrigatório",
    refusedGone: '"Full name" (não está mais na página)',
    dropped: "Deixado fora do envio: o formulário não tem mais “Full name”.",
  },
];

for (const t of langs) {
  test(`send plan (${t.lang}): an e-mail changed in the profile after the dry run is on the review, marked, before "Yes", and is what the send carries`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    const before = await digestOf(page, id);
    await page.evaluate(() => {
      const p = window.__kestrovaMock.run("GetState").profile;
      window.__kestrovaMock.run("SaveProfile", { ...p, basics: { ...p.basics, email: "ana@new.example" } });
    });
    await page.click('.job-apply [data-action="submit"]');
    await page.waitForSelector('.job-apply [data-action="confirm-submit"]');
    const email = `${review} [data-field="Email"][data-form-change="answer"]`;
    assert.deepEqual(await readRow(page, email), ["ana@new.example", `${t.answer} ${t.filled("ana@example.com")}`]);
    const after = await digestOf(page, id);
    assert.notEqual(after, before);
    await page.click('.job-apply [data-action="confirm-submit"]');
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.deepEqual(await submits(page), [[[id], "submit", { [id]: after }]]);
    assert.equal(await sentValue(page, id, "Email"), "ana@new.example");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`send plan (${t.lang}): an answer longer than its field is shown, marked, and sent as the field holds it`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    const whole = "Payments are what I have built for eight years, from card schemes to ledgers; this team runs the ones I want to work on next.";
    assert.ok([...whole].length > 120);
    await page.evaluate(([job, words]) => {
      window.__kestrovaMock.kept[job].edits = { "Why this team?": words };
    }, [id, whole]);
    await page.click(`${review} [data-action="read-kept"]`);
    const row = `${review} [data-field="Why this team?"]`;
    await page.waitForSelector(`${row} [data-mark="cut"]`);
    const held = [...whole].slice(0, 120).join("");
    assert.equal(await page.textContent(`${row} .field-value`), held);
    assert.equal((await page.textContent(`${row} [data-mark="cut"]`)).trim(), t.cut(whole));
    await page.click('.job-apply [data-action="submit"]');
    await page.click('.job-apply [data-action="confirm-submit"]');
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.equal(await sentValue(page, id, "Why this team?"), held);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`send plan (${t.lang}): a change in a field no send can type is shown, and the send types the review's value`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    await page.evaluate((job) => {
      window.__kestrovaMock.kept[job].edits = { "Full name": "Mallory" };
      window.__kestrovaMock.kept[job].fixed = ["Full name"];
    }, id);
    await page.click(`${review} [data-action="read-kept"]`);
    const row = `${review} [data-field="Full name"][data-form-change="unsettable"]`;
    await page.waitForSelector(row);
    assert.deepEqual(await readRow(page, row), ["Ana Souza", t.unsettable("Mallory")]);
    await page.click('.job-apply [data-action="submit"]');
    await page.click('.job-apply [data-action="confirm-submit"]');
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.equal(await sentValue(page, id, "Full name"), "Ana Souza");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`send plan (${t.lang}): a required field the send's page adds is left unfilled on the review, marked, and once answered one send carries it`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    const savePhone = (phone) =>
      page.evaluate((v) => {
        const p = window.__kestrovaMock.run("GetState").profile;
        window.__kestrovaMock.run("SaveProfile", { ...p, basics: { ...p.basics, phone: v } });
      }, phone);
    await savePhone("");
    await page.evaluate((job) => {
      window.__kestrovaMock.sendAdds = { [job]: [{ label: "Phone", fieldType: "text", intent: "phone" }] };
    }, id);
    await page.click('.job-apply [data-action="submit"]');
    await page.click('.job-apply [data-action="confirm-submit"]');
    const refused = await page.waitForSelector(`.job-apply .apply-refused [data-refused-job="${id}"]`);
    assert.ok((await refused.textContent()).includes(t.refusedPhone), await refused.textContent());
    const phone = `${review} [data-unfilled="Phone"][data-form-change="appeared"]`;
    await page.waitForSelector(phone);
    assert.deepEqual(await page.locator(phone).evaluate((li) => li.innerText.split("\n").map((l) => l.trim()).filter(Boolean)), [`Phone (${t.required})`, t.appeared]);
    assert.ok(await page.$(`${review} [data-open-field="Phone"]`));
    assert.equal(await page.$('.job-apply [data-action="submit"]'), null);
    assert.equal((await page.evaluate(() => window.__kestrovaMock.sends)).length, 0);

    // Answered, the review shows the answer where the form asked for it.
    await savePhone("+351 912 345 678");
    await page.click('.rail-item[data-target="profile"]');
    await openApplyTab(page, id);
    const answered = `${review} [data-field="Phone"][data-form-change="appeared"]`;
    await page.waitForSelector(answered);
    assert.deepEqual(await readRow(page, answered), ["+351 912 345 678", t.appeared]);
    await page.click('.job-apply [data-action="submit"]');
    await page.click('.job-apply [data-action="confirm-submit"]');
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.sends), [id]);
    assert.equal(await sentValue(page, id, "Phone"), "+351 912 345 678");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`send plan (${t.lang}): a field the site took away since the dry run is dropped from the review, said so, and the next confirm sends without it`, async () => {
    const { page, errors } = await open(t.query);
    const id = await dryRunFromApplyTab(page);
    const review = `.job-apply [data-run-job="${id}"]`;
    await page.evaluate((job) => {
      window.__kestrovaMock.sendLacks = { [job]: ["Full name"] };
    }, id);
    await page.click('.job-apply [data-action="submit"]');
    await page.click('.job-apply [data-action="confirm-submit"]');
    const refused = await page.waitForSelector(`.job-apply .apply-refused [data-refused-job="${id}"]`);
    assert.ok((await refused.textContent()).includes(t.refusedGone), await refused.textContent());
    await page.waitForSelector(`${review} [data-dropped]`);
    assert.equal((await page.textContent(`${review} [data-dropped]`)).trim(), t.dropped);
    assert.equal(await page.$(`${review} [data-field="Full name"]`), null);
    await page.click('.job-apply [data-action="submit"]');
    await page.click('.job-apply [data-action="confirm-submit"]');
    await page.waitForFunction((job) => window.__kestrovaMock.sends.includes(job), id);
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.sends), [id]);
    const sentLabels = await page.evaluate((job) => window.__kestrovaMock.applyRuns[job][0].fields.map((f) => f.label), id);
    assert.ok(!sentLabels.includes("Full name"), sentLabels.join(", "));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`send plan (${t.lang}): an AI answer its box cut is marked cut like any other, and the review shows what the box holds`, async () => {
    const { page, errors } = await open(t.query);
    await page.click('.rail-item[data-target="jobs"]');
    await page.waitForSelector(".job-row");
    const id = await freshJob(page);
    const whole = "Payments are what I have built for eight years, from card schemes to ledgers; this team runs the ones I want to work on next.";
    assert.ok([...whole].length > 120);
    await page.evaluate(([job, w]) => {
      window.__kestrovaMock.aiWhole = { [job]: w };
    }, [id, whole]);
    await openApplyTab(page, id);
    await page.click('.job-apply [data-action="dry-run"]');
    const row = `.job-apply [data-run-job="${id}"] [data-field="Why this team?"]`;
    await page.waitForSelector(`${row} [data-mark="cut"]`);
    const held = await page.textContent(`${row} .field-value`);
    assert.ok(held.length > 0 && [...held].length <= 120 && whole.startsWith(held), held);
    assert.equal((await page.textContent(`${row} [data-mark="cut"]`)).trim(), t.cut(whole));
    assert.match((await page.textContent(`${row} [data-mark="ai-draft"]`)).trim(), t.aiDraft);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
