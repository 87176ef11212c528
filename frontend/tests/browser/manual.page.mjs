// Work by hand on the Jobs screen in the built page, on the mock back end:
// adding a job, pasting its questions and having the AI write their
// answers, and the answer sheet.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

const description = "We build rockets and need someone to write the software that flies them.";

async function toJobs(page) {
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
}

test("add a job: checked before sending, refused link shown, then its page", async () => {
  const { page, errors } = await open();
  await toJobs(page);
  await page.click('[data-action="add-job-open"]');
  await page.fill('.add-job input[name="title"]', "Flight Software Engineer");
  await page.click('[data-action="add-job"]');
  assert.equal(await page.textContent(".add-job .inline-error"), "Add the company.");
  assert.equal((await calls(page, "AddManualJob")).length, 0, "nothing sent before the form is complete");

  await page.fill('.add-job input[name="company"]', "Rocket Co");
  await page.fill('.add-job textarea[name="description"]', description);
  await page.fill('.add-job input[name="url"]', "http://rocket.example/jobs/1");
  await page.click('[data-action="add-job"]');
  await page.waitForFunction(() => /https:\/\//.test(document.querySelector(".add-job .inline-error")?.textContent ?? ""));
  assert.equal(await page.textContent(".add-job .inline-error"), "The link must be a full address starting with https://.");

  await page.fill('.add-job input[name="url"]', "https://rocket.example/jobs/(1)");
  await page.click('[data-action="add-job"]');
  await page.waitForSelector(".job-page h2");
  assert.equal(await page.textContent(".job-page h2"), "Flight Software Engineer");
  const [input] = (await calls(page, "AddManualJob")).at(-1);
  assert.deepEqual(input, {
    title: "Flight Software Engineer",
    company: "Rocket Co",
    url: "https://rocket.example/jobs/(1)",
    location: "",
    description,
  });

  // The posting opens through the program, never inside the window.
  await page.click('[data-action="open-posting"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "OpenJobPosting"));
  const id = await page.getAttribute(".job-page", "data-job");
  assert.deepEqual((await calls(page, "OpenJobPosting")).at(-1), [id]);
  assert.equal(page.url().includes("rocket.example"), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test("questions: pasted, edited, written by the AI in a round, one failure and a salary question left alone", async () => {
  const { page, errors } = await open();
  await toJobs(page);
  await page.click(".job-row .job-open");
  await page.click('[data-tab="questions"]');
  await page.waitForSelector(".questions .placeholder");
  await page.fill('textarea[name="pasted"]', "Why do you want to work here?\nWhat is your notice period? [fail]\nWhat is your desired salary?\n");
  await page.click('[data-action="add-questions"]');
  await page.waitForSelector(".question-list .question >> nth=2");
  assert.equal(await page.locator(".question").count(), 3);
  assert.equal(await page.locator(".question >> nth=2").locator(".hint").textContent(), "Salary questions are yours to answer.");
  assert.equal(await page.locator('.question >> nth=2 [data-action="write-one"]').count(), 0);

  // A limit that is not a number is refused on the page; a good one is saved.
  const first = page.locator(".question >> nth=0");
  await first.locator('input[name="limit"]').fill("abc");
  await first.locator('input[name="limit"]').blur();
  assert.equal(await first.locator(".inline-error").textContent(), "The limit must be a whole number from 0 to 20000.");
  await first.locator('input[name="limit"]').fill("500");
  await first.locator('input[name="limit"]').blur();
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "UpdateManualQuestion"));
  const [, qid, kind, max] = (await calls(page, "UpdateManualQuestion")).at(-1);
  assert.deepEqual([kind, max], ["long", 500]);
  await page.waitForFunction(() => /\/ 500/.test(document.querySelector(".question [data-count]")?.textContent ?? ""));

  await page.click('[data-action="write-all"]');
  await page.waitForSelector(".round-report");
  assert.equal(await page.textContent(".round-report [role=status]"), "1 answer written.");
  assert.match(await page.textContent(".round-failed"), /What is your notice period\? \[fail\]/);
  assert.equal(await first.locator('[name="answer"]').inputValue(), "Draft: Why do you want to work here?");
  assert.equal(await first.getAttribute("data-source"), "llm");
  assert.deepEqual((await calls(page, "WriteManualAnswers")).at(-1), [await page.getAttribute(".questions", "data-job"), []]);

  // The user's own answer.
  await first.locator('[name="answer"]').fill("Because of the rockets.");
  await first.locator('[data-action="save-answer"]').click();
  await page.waitForFunction(() => document.querySelector(".question")?.dataset.source === "user");
  const saved = (await calls(page, "SaveManualAnswer")).at(-1);
  assert.deepEqual(saved.slice(1), [qid, "Because of the rockets."]);

  // The common questions are added and drafted.
  await page.click('[data-action="draft-common"]');
  await page.waitForFunction(() => document.querySelectorAll(".question").length === 5);
  assert.match(await page.textContent(".question-list"), /Is there anything else you would like us to know\?/);

  // The sheet lists what can be copied.
  await page.click('[data-tab="sheet"]');
  await page.waitForSelector(".sheet-item");
  assert.match(await page.textContent(".answer-sheet"), /Because of the rockets\./);
  assert.equal(await page.textContent('.sheet-item[data-source="suggestion"] .badge >> nth=1'), "Assumed");
  assert.deepEqual(errors, []);
  await page.close();
});

// What makes a badge read apart from the value beside it, as the page
// draws them: a chip with its own edge or ground, in smaller type, and
// room between the two when it stands beside the value; the list of what
// is missing.
async function chipApart(badge, value, besideIt = false) {
  const b = await badge.evaluate((e) => {
    const s = getComputedStyle(e);
    return { display: s.display, radius: parseFloat(s.borderTopLeftRadius), padding: parseFloat(s.paddingLeft), border: parseFloat(s.borderTopWidth), background: s.backgroundColor, size: parseFloat(s.fontSize), left: e.getBoundingClientRect().left };
  });
  const v = await value.evaluate((e) => {
    const s = getComputedStyle(e);
    return { background: s.backgroundColor, size: parseFloat(s.fontSize), right: e.getBoundingClientRect().right };
  });
  const missing = [];
  if (b.display !== "inline-block") missing.push(`display ${b.display}`);
  if (!(b.radius > 0)) missing.push("no rounded edge");
  if (!(b.padding > 0)) missing.push("no padding");
  if (!(b.border > 0) && b.background === v.background) missing.push("no edge or ground of its own");
  if (!(b.size < v.size)) missing.push(`type ${b.size} not smaller than ${v.size}`);
  if (besideIt && !(b.left - v.right >= 4)) missing.push(`${b.left - v.right}px from the value`);
  return missing;
}

test("questions: an answer the AI left empty is counted and shown as left blank, in both languages", async () => {
  const cases = [
    {
      lang: "",
      two: "1 answer written, 1 left blank for you to answer.",
      one: "No answer written, 1 left blank for you to answer.",
      blank: "Left blank for you to answer",
      marks: "Written by AI Check this answer",
      line: "Ana Lima Profile Copy",
    },
    {
      lang: "pt-BR",
      two: "1 resposta escrita, 1 em branco para você responder.",
      one: "Nenhuma resposta escrita, 1 em branco para você responder.",
      blank: "Deixada em branco para você responder",
      marks: "Escrita pela IA Revise esta resposta",
      line: "Ana Lima Perfil Copiar",
    },
  ];
  for (const c of cases) {
    const { page, errors } = await open(c.lang ? `?lang=${c.lang}` : "");
    await toJobs(page);
    await page.click(".job-row .job-open");
    await page.click('[data-tab="questions"]');
    await page.fill('textarea[name="pasted"]', "Why do you want to work here?\nDescribe a hard bug you fixed [blank]\n");
    await page.click('[data-action="add-questions"]');
    await page.waitForSelector(".question >> nth=1");
    await page.click('[data-action="write-all"]');
    await page.waitForSelector(".round-report");
    assert.equal(await page.textContent(".round-report [role=status]"), c.two);
    const [written, empty] = [page.locator(".question >> nth=0"), page.locator(".question >> nth=1")];
    assert.equal(await written.locator(".marks").textContent(), c.marks);
    assert.equal(await empty.locator(".marks").textContent(), c.blank);
    assert.equal(await empty.locator('[data-mark="blank"]').count(), 1);

    // Asked again for the empty one alone: nothing with words.
    await empty.locator('[data-action="write-one"]').click();
    await page.waitForFunction((want) => document.querySelector(".round-report [role=status]")?.textContent === want, c.one);

    // A mark is a chip of its own, not a word of the value beside it.
    assert.deepEqual(await chipApart(written.locator(".marks .badge >> nth=0"), written.locator('input[name="answer"], textarea[name="answer"]')), []);

    // The sheet keeps each line's parts apart.
    await page.click('[data-tab="sheet"]');
    await page.waitForSelector(".sheet-item");
    assert.equal((await page.locator(".sheet-item >> nth=0").locator("dd").textContent()).trim(), c.line);
    const first = page.locator(".sheet-item >> nth=0");
    assert.deepEqual(await chipApart(first.locator(".badge >> nth=0"), first.locator(".sheet-answer"), true), []);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test("questions: a round the backend stops says why", async () => {
  const { page, errors } = await open();
  await toJobs(page);
  await page.click(".job-row .job-open");
  await page.click('[data-tab="questions"]');
  await page.fill('textarea[name="pasted"]', "Tell us about yourself [stop]\n");
  await page.click('[data-action="add-questions"]');
  await page.waitForSelector(".question");
  await page.click('[data-action="write-all"]');
  await page.waitForSelector(".round-report [data-stopped]");
  assert.match(await page.textContent(".round-report [data-stopped]"), /^The AI stopped early: /);
  assert.doesNotMatch(await page.textContent(".round-report"), /kestrova:failure/);
  assert.deepEqual(errors, []);
  await page.close();
});

test("questions and answer sheet in Portuguese", async () => {
  const { page, errors } = await open("?lang=pt-BR");
  await toJobs(page);
  assert.equal(await page.textContent('[data-action="add-job-open"]'), "Adicionar vaga");
  await page.click(".job-row .job-open");
  assert.equal(await page.textContent('[data-tab="questions"]'), "Perguntas");
  await page.click('[data-tab="questions"]');
  assert.equal(await page.textContent('[data-action="write-all"]'), "Escrever as sem resposta com IA");
  await page.click('[data-tab="sheet"]');
  await page.waitForSelector(".sheet-item");
  assert.equal(await page.textContent(".answer-sheet h3"), "Folha de respostas");
  assert.deepEqual(errors, []);
  await page.close();
});
