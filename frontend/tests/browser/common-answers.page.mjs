// The common questions on Profile → Answers in the built page, on the mock
// back end, in both languages: each question and each offered answer in
// the page's language, while what is saved (and later sent to forms) keeps
// the program's English texts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

async function toCommon(page) {
  await page.click('.rail-item[data-target="profile"]');
  await page.click('[role="tab"][data-tab="answers"]');
  await page.waitForSelector(".common-questions[data-left] .common-question");
}

// Each question's key and what its label shows.
const shown = (page) =>
  page.$$eval(".common-question", (rows) => rows.map((r) => [r.dataset.common, r.querySelector("label > span").textContent]));
const options = (page, key) => page.$$eval(`select[name="common-${key}"] option`, (os) => os.map((o) => o.textContent));

test("common questions in English: the program's own texts", async () => {
  const { page, errors } = await open();
  await toCommon(page);
  const labels = Object.fromEntries(await shown(page));
  assert.equal(labels.home_country, "Country you live in");
  assert.equal(labels["work_authorization:pt"], "Authorized to work in Portugal?");
  assert.equal(labels.over_18, "18 or older?");
  assert.equal(labels["desired_salary:usd"], "Salary expectation · USD");
  assert.equal(labels["language_level:english"], "English level");
  assert.deepEqual(await options(page, "willing_to_travel"), ["Choose…", "No", "Up to 25%", "Up to 50%", "Yes"]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("common questions in Portuguese: every question and answer shown in Portuguese, the English saved", async () => {
  const { page, errors } = await open("?lang=pt-BR");
  await toCommon(page);
  assert.deepEqual(await shown(page), [
    ["current_location", "Cidade onde você mora (cidade, estado, país)"],
    ["home_country", "País onde você mora"],
    ["work_authorization:br", "Tem autorização para trabalhar (Brasil)?"],
    ["needs_sponsorship:br", "Precisa de patrocínio de visto (Brasil)?"],
    ["work_authorization:pt", "Tem autorização para trabalhar (Portugal)?"],
    ["needs_sponsorship:pt", "Precisa de patrocínio de visto (Portugal)?"],
    ["over_18", "Tem 18 anos ou mais?"],
    ["desired_salary", "Pretensão salarial"],
    ["desired_salary:usd", "Pretensão salarial · USD"],
    ["notice_period", "Aviso prévio / quando pode começar"],
    ["willing_to_relocate", "Aceita se mudar?"],
    ["language_level:english", "Nível de inglês"],
    ["willing_to_travel", "Aceita viajar?"],
    ["education_level", "Escolaridade mais alta"],
    ["referral_source", "Como ficou sabendo da vaga?"],
  ]);
  assert.deepEqual(await options(page, "willing_to_travel"), ["Escolha…", "Não", "Até 25%", "Até 50%", "Sim"]);
  assert.deepEqual(await options(page, "language_level:english"), ["Escolha…", "Básico", "Intermediário", "Avançado", "Fluente", "Nativo"]);
  assert.deepEqual(await options(page, "education_level"), [
    "Escolha…",
    "Ensino médio",
    "Tecnólogo",
    "Graduação",
    "Pós-graduação (especialização)",
    "Mestrado",
    "Doutorado",
  ]);
  // The relocation offer reads in Portuguese too.
  assert.match(await page.textContent('[data-common="willing_to_relocate"] .common-offer'), /Resposta sugerida: Sim/);

  // Answered in Portuguese, saved in the program's English.
  await page.selectOption('select[name="common-over_18"]', "Yes");
  await page.click('[data-common="over_18"] [data-action="save-common"]');
  await page.waitForSelector('[data-common="over_18"][data-filled="yes"]');
  const [saved] = (await calls(page, "SaveProfile")).at(-1);
  assert.deepEqual(saved.answers.find((a) => a.key === "over_18"), { key: "over_18", question: "18 or older?", answer: "Yes", optional: false, derived: false });
  assert.equal(await page.$eval('select[name="common-over_18"]', (s) => s.selectedOptions[0].textContent), "Sim");
  assert.deepEqual(errors, []);
  await page.close();
});
