// The answers in the built page, on the mock back end: the question inbox
// on Profile → Answers (with its count on the rail), answering once for
// every job that asks, drafts, the skip list, the common questions edited
// in place, and what a job's fields would be answered with now.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

const auth = "Are you authorized to work in Portugal?";
const why = "Why do you want to work here?";
const card = (label) => `.inbox-question:has(h4:text-is("${label}"))`;
const cardOf = (label) => `.inbox-question:has(h4:has-text("${label}"))`;

async function toAnswers(page) {
  await page.click('.rail-item[data-target="profile"]');
  await page.click('[role="tab"][data-tab="answers"]');
  await page.waitForSelector(".question-inbox[data-open]");
}

const labels = (page) => page.$$eval(".inbox-question h4", (hs) => hs.map((h) => h.firstChild.textContent.trim()));

test("the inbox: counted on the rail, each question once with its scope, wordings and jobs; answered once for both jobs", async () => {
  const { page, errors } = await open();
  await page.waitForSelector('.rail-item[data-target="profile"] [data-open-questions="4"]');
  assert.equal(await page.getAttribute('.rail-item[data-target="profile"] [data-open-questions]', "title"), "4 questions wait for your answer in Profile → Answers");
  await toAnswers(page);
  assert.deepEqual(await labels(page), [auth, "Salary expectation (EUR)", why, "How did you hear about us?"]);
  // A live tab's fill leaves questions here as a dry run does.
  assert.match(await page.textContent(".question-inbox > p.muted"), /^Filling the application forms \(a dry run or a live tab\) left these questions open\./);

  const q = cardOf(auth);
  assert.equal(await page.textContent(`${q} [data-scope]`), "Country: PT ");
  assert.deepEqual(await page.$$eval(`${q} [data-form]`, (fs) => fs.map((f) => f.dataset.form)), [auth, "Do you have the right to work in Portugal?"]);
  assert.equal(await page.textContent(`${q} .inbox-jobs summary`), "Asked by 2 jobs");
  assert.deepEqual(await page.$$eval(`${q} [data-asked-by]`, (ls) => ls.map((l) => l.textContent)), [
    "Senior Backend Engineer · Acme",
    "Platform Engineer · Globex",
  ]);
  assert.equal(await page.textContent(`${cardOf("Salary expectation")} [data-scope]`), "Currency: EUR ");
  // A required question can't be skipped.
  assert.equal(await page.locator(`${q} [data-action="skip-question"]`).count(), 0);
  assert.ok(await page.isVisible(`${q} [data-skip="required"]`));

  // Nothing sent without an answer.
  await page.click(`${q} [data-action="save-answer"]`);
  assert.equal(await page.textContent(`${q} .inline-error`), "Write or pick an answer first.");
  assert.equal((await calls(page, "SaveFieldAnswers")).length, 0);

  await page.selectOption(`${q} select[name="inbox-answer"]`, "Yes");
  await page.click(`${q} [data-action="save-answer"]`);
  await page.waitForSelector('.question-inbox[data-open="3"]');
  assert.deepEqual(await calls(page, "SaveFieldAnswers"), [
    // Once for each job that asked it, so the answer reaches both forms.
    [[
      { label: auth, fieldType: "radio", intent: "work_authorization", value: "Yes", remember: true, country: "pt", jobId: "greenhouse:acme:1001" },
      { label: auth, fieldType: "radio", intent: "work_authorization", value: "Yes", remember: true, country: "pt", jobId: "greenhouse:globex:1002" },
    ]],
  ]);
  assert.equal(await page.textContent('.question-inbox [role="status"]'), "Saved. The jobs that waited for it can go ahead.");
  assert.equal(await page.locator(card(auth)).count(), 0);
  await page.waitForSelector('.rail-item[data-target="profile"] [data-open-questions="3"]');
  // The answer is the profile's now: the saved answers below show it.
  await page.waitForSelector('[data-answer="work_authorization:pt"]');
  assert.equal(await page.inputValue('textarea[name="answer-work_authorization:pt"]'), "Yes");
  assert.deepEqual(errors, []);
  await page.close();
});

test("skipping: an optional question by its id, another by its wording; the skipped list shows both", async () => {
  const { page, errors } = await open();
  await toAnswers(page);
  assert.equal(await page.textContent(".inbox-skipped summary"), "Skipped questions (0)");
  await page.click(`${cardOf("How did you hear")} [data-action="skip-question"]`);
  await page.waitForSelector('.question-inbox[data-open="3"]');
  await page.click(`${cardOf(why)} [data-action="skip-wording"]`);
  await page.waitForSelector('.question-inbox[data-open="2"]');
  const [[id]] = await calls(page, "SkipInboxQuestion");
  assert.ok(id.endsWith("\u0000How did you hear about us?"), id);
  assert.deepEqual((await calls(page, "SkipInboxQuestion"))[1], ["q:why do you want to work here?"]);
  assert.deepEqual(await labels(page), [auth, "Salary expectation (EUR)"]);
  await page.click(".inbox-skipped summary");
  assert.deepEqual(await page.$$eval("[data-skipped-entry]", (ls) => ls.map((l) => l.textContent)), [
    "How did you hear about us?",
    "why do you want to work here? · wording",
  ]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("a question the dry run answered with an AI draft starts from that draft, marked for review", async () => {
  const { page, errors } = await open();
  await toAnswers(page);
  const q = cardOf("How did you hear");
  assert.equal(await page.inputValue(`${q} select[name="inbox-answer"]`), "LinkedIn");
  assert.equal(await page.textContent(`${q} [data-draft-note]`), "A dry run filled the form with an answer the AI wrote here: check it, change what you like, and save it.");
  // A question the dry run left empty starts empty, with no note.
  assert.equal(await page.inputValue(`${cardOf(auth)} select[name="inbox-answer"]`), "");
  assert.equal(await page.locator(`${cardOf(auth)} [data-draft-note]`).count(), 0);
  await page.click(`${q} [data-action="save-answer"]`);
  await page.waitForSelector('.question-inbox[data-open="3"]');
  assert.deepEqual((await calls(page, "SaveFieldAnswers"))[0][0].map((a) => [a.label, a.value]), [["How did you hear about us?", "LinkedIn"]]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("drafts: signed in the AI writes a first version to edit, saved only when the user saves", async () => {
  const { page, errors } = await open();
  await toAnswers(page);
  const q = cardOf(why);
  // Only the open free-text question offers a draft.
  assert.equal(await page.locator('[data-action="draft-answer"]').count(), 1);
  await page.click(`${q} [data-action="draft-answer"]`);
  await page.waitForSelector(`${q} [data-draft-note]`);
  assert.match(await page.inputValue(`${q} textarea[name="inbox-answer"]`), /^I would like to build payment services/);
  assert.deepEqual(await calls(page, "DraftAnswer"), [[{ question: why, fieldType: "textarea", options: [], maxLength: 0, jobId: "greenhouse:acme:1001" }]]);
  assert.equal((await calls(page, "SaveFieldAnswers")).length, 0, "a draft is not saved by itself");
  await page.fill(`${q} textarea[name="inbox-answer"]`, "Because of the payments work.");
  await page.click(`${q} [data-action="save-answer"]`);
  await page.waitForSelector('.question-inbox[data-open="3"]');
  assert.deepEqual(errors, []);
  await page.close();
});

test("signed out, the draft button gives way to what it needs", async () => {
  const { page, errors } = await open();
  await page.evaluate(() => window.__kestrovaMock.run("SignOut"));
  await toAnswers(page);
  await page.waitForSelector(`${cardOf(why)} [data-draft-needs="account"]`);
  assert.equal(await page.textContent(`${cardOf(why)} [data-draft-needs]`), "Drafting an answer needs your Kestrova account: sign in under Settings → Account.");
  assert.equal(await page.locator('[data-action="draft-answer"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("common questions: current answers shown and edited in place, an offer taken", async () => {
  const { page, errors } = await open();
  await toAnswers(page);
  await page.waitForSelector(".common-questions[data-left]");
  assert.equal(await page.inputValue('input[name="common-current_location"]'), "São Paulo, Brazil");
  const left = Number(await page.getAttribute(".common-questions", "data-left"));

  await page.fill('input[name="common-desired_salary"]', "15.000");
  await page.click('[data-common="desired_salary"] [data-action="save-common"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "SaveProfile"));
  const [saved] = (await calls(page, "SaveProfile")).at(-1);
  assert.equal(saved.preferences.salaryMin, 15000);
  await page.waitForFunction((n) => Number(document.querySelector(".common-questions")?.dataset.left) === n - 1, left);

  // The relocation offer, taken: saved as the answer and not offered again.
  const offer = '[data-common="willing_to_relocate"] [data-action="take-offer"]';
  await page.click(offer);
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "ResolveProfileSuggestion"));
  await page.waitForSelector('[data-common="willing_to_relocate"][data-filled="yes"]');
  assert.equal(await page.locator(offer).count(), 0);
  const [withOffer] = (await calls(page, "SaveProfile")).at(-1);
  assert.deepEqual(withOffer.answers.find((a) => a.key === "willing_to_relocate"), { key: "willing_to_relocate", question: "Willing to relocate?", answer: "Yes", optional: false, derived: false });
  assert.deepEqual(errors, []);
  await page.close();
});

test("answers now on a job's apply tab follow an answer saved elsewhere", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="jobs"]');
  await page.click('.job-row[data-job="greenhouse:acme:1001"] .job-open');
  await page.click('[role="tab"][data-tab="apply"]');
  await page.waitForSelector('.answers-now tr[data-now-field][data-answered]');
  const rows = () =>
    page.$$eval(".answers-now tr[data-now-field]", (rs) => rs.map((r) => [...r.querySelectorAll("td")].map((td) => td.textContent)));
  assert.deepEqual(await rows(), [
    ["Full name", "Ana Souza", "Ana Souza"],
    [auth, "(left empty)", "No answer yet"],
    [why, "(left empty)", "No answer yet"],
  ]);
  const [[job, fields]] = await calls(page, "FieldAnswersNow");
  assert.equal(job, "greenhouse:acme:1001");
  assert.equal(fields.length, 3);
  // Another part of the program saves the answer: the open table follows.
  await page.evaluate((label) => window.__kestrovaMock.run("SaveFieldAnswers", [{ label, fieldType: "radio", intent: "work_authorization", value: "Yes", remember: true, country: "pt" }]), auth);
  await page.waitForSelector(`.answers-now tr[data-now-field="${auth}"][data-answered="yes"]`);
  assert.deepEqual((await rows())[1], [auth, "(left empty)", "Yes"]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("an answer saved elsewhere reaches every open view of answers on the tab", async () => {
  const { page, errors } = await open();
  await toAnswers(page);
  await page.waitForSelector(".common-questions[data-left]");
  await page.evaluate(() =>
    window.__kestrovaMock.run("SaveFieldAnswers", [{ label: "Salary expectation (EUR)", fieldType: "text", intent: "salary", value: "8000", remember: true, currency: "EUR" }]),
  );
  await page.waitForSelector('.question-inbox[data-open="3"]');
  assert.equal(await page.locator(cardOf("Salary expectation")).count(), 0);
  await page.waitForSelector('[data-answer="desired_salary:eur"]');
  assert.equal(await page.inputValue('textarea[name="answer-desired_salary:eur"]'), "8000");
  await page.waitForSelector('.rail-item[data-target="profile"] [data-open-questions="3"]');
  assert.deepEqual(errors, []);
  await page.close();
});

test("in Portuguese: the inbox, its count and the common questions", async () => {
  const { page, errors } = await open("?lang=pt-BR");
  await page.waitForSelector('.rail-item[data-target="profile"] [data-open-questions="4"]');
  assert.equal(await page.getAttribute('.rail-item[data-target="profile"] [data-open-questions]', "title"), "4 perguntas esperam sua resposta em Perfil → Respostas");
  await toAnswers(page);
  assert.equal(await page.textContent(".question-inbox h2"), "Perguntas esperando sua resposta");
  assert.match(await page.textContent(".question-inbox > p.muted"), /^O preenchimento dos formulários \(numa simulação ou numa aba ao vivo\) deixou estas perguntas em aberto\./);
  assert.equal(await page.textContent(`${cardOf(auth)} .inbox-jobs summary`), "Feita por 2 vagas");
  assert.equal(await page.textContent(`${cardOf(auth)} [data-scope]`), "País: PT ");
  assert.equal(await page.textContent(`${cardOf(auth)} [data-skip="required"]`), "Uma pergunta obrigatória não pode ser pulada: o formulário não pode ser enviado sem ela.");
  assert.equal(await page.textContent(`${cardOf(why)} [data-action="draft-answer"]`), "Deixar a IA escrever");
  assert.equal(await page.textContent(`${cardOf("How did you hear")} [data-draft-note]`), "Uma simulação preencheu o formulário com uma resposta escrita aqui pela IA: confira, mude o que quiser e salve.");
  await page.click(`${cardOf(auth)} [data-action="save-answer"]`);
  assert.equal(await page.textContent(`${cardOf(auth)} .inline-error`), "Escreva ou escolha uma resposta primeiro.");
  await page.waitForSelector(".common-questions[data-left]");
  assert.equal(await page.textContent(".common-questions h2"), "Perguntas comuns");
  assert.equal(await page.textContent('[data-common="current_location"] label span'), "Cidade onde você mora (cidade, estado, país)");
  assert.deepEqual(
    await page.$$eval('select[name="common-work_authorization:br"] option', (os) => os.map((o) => o.textContent)),
    ["Escolha…", "Sim", "Não"],
  );
  assert.deepEqual(errors, []);
  await page.close();
});
