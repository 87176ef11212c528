// The LinkedIn screen's recruiters and outreach tabs in the built page, on
// the mock back end, in English and in Portuguese: drafting a note for a
// recruiter and for an application, the limits with the wait before the
// next recruiter, a step opened in the LinkedIn window and ended there,
// follow-up messages and the pause after a LinkedIn warning.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openLinkedIn, setUp, valueBecomes } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const endStep = (page, outcome) => page.evaluate((o) => window.__kestrovaMock.run("MockLinkedInStepEnd", o), outcome);

const linkedIn = openLinkedIn;

const texts = {
  en: {
    today: "Invitations today: 2 of 15",
    waiting: "Filled in: review it and send it yourself in the LinkedIn window.",
    stepHold: "A LinkedIn step is open: finish or stop it first.",
    sent: "Sent.",
    gap: /^Next recruiter in \d+ s$/,
    daily: "Today's invitation limit is reached; more tomorrow.",
    messageSent: "You sent your message on LinkedIn.",
    noFollowUps: "No follow-up messages are due.",
    drafted: "A note for Rui Costa is ready under Outreach.",
    pause: "Paused after a LinkedIn warning",
    badAddress: "Use an https address on linkedin.com.",
    stopped: "Stopped.",
  },
  "pt-BR": {
    today: "Convites hoje: 2 de 15",
    waiting: "Preenchido: revise e envie você mesmo na janela do LinkedIn.",
    stepHold: "Há um passo do LinkedIn aberto: termine ou pare primeiro.",
    sent: "Enviado.",
    gap: /^Próximo recrutador em \d+ s$/,
    daily: "O limite de convites de hoje foi atingido; amanhã tem mais.",
    messageSent: "Você enviou sua mensagem no LinkedIn.",
    noFollowUps: "Nenhuma mensagem de acompanhamento pendente.",
    drafted: "A nota para Rui Costa está pronta em Contatos.",
    pause: "Pausado após um aviso do LinkedIn",
    badAddress: "Use um endereço https em linkedin.com.",
    stopped: "Parado.",
  },
};

const marta = '[data-draft="1"]';
const dana = '[data-draft="2"]';

for (const [lang, t] of Object.entries(texts)) {
  test(`${lang}: a note is edited under its limit, opened in the LinkedIn window and sent there`, async () => {
    const { page, errors } = await linkedIn("outreach", `?lang=${lang}`);
    assert.equal(await page.textContent('[data-limit="daily"]'), t.today);

    // 301 characters cannot be saved; 300 can.
    const note = `${marta} textarea[name="note"]`;
    await page.fill(note, "ã".repeat(301));
    assert.equal(await page.textContent(`${marta} [data-count="note"]`), "301/300");
    assert.equal(await page.isDisabled(`${marta} [data-action="save-note"]`), true);
    await page.fill(note, "ã".repeat(300));
    await page.click(`${marta} [data-action="save-note"]`);
    await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "UpdateOutreachNote"));
    assert.deepEqual((await calls(page, "UpdateOutreachNote")).at(-1), [1, "ã".repeat(300)]);

    // The step opens and waits for the user; nothing else opens meanwhile.
    await page.click(`${marta} [data-action="open-invite"]`);
    await page.waitForSelector('[data-step-active="yes"][data-step-phase="waiting"]');
    assert.equal(await page.textContent('.linkedin-step [data-field="phase"]'), t.waiting);
    assert.equal(await page.isDisabled(`${marta} [data-action="open-bare"]`), true);
    assert.equal(await page.textContent(`${marta} [data-hold="step"]`), t.stepHold);

    // Sent on LinkedIn: the draft is sent and the gap runs.
    await endStep(page, "submitted");
    await page.waitForSelector('[data-step-active="no"][data-step-phase="sent"]');
    assert.equal(await page.textContent('.linkedin-step [data-field="phase"]'), t.sent);
    await page.waitForSelector(`${marta}[data-status="sent"]`);
    assert.match(await page.textContent('[data-limit="gap"]'), t.gap);
    assert.equal(await page.locator(`${marta} [data-action="open-invite"]`).count(), 0, "a sent draft opens no invitation");
    await page.click('[data-action="clear-step"]');
    await page.waitForSelector(".linkedin-step", { state: "detached" });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a due follow-up message is opened, sent and no longer due`, async () => {
    const { page, errors } = await linkedIn("outreach", `?lang=${lang}`);
    await page.waitForSelector('[data-due="2"]');
    // 2001 characters cannot be saved.
    await page.fill(`${dana} textarea[name="message"]`, "m".repeat(2001));
    assert.equal(await page.getAttribute(`${dana} [data-count="message"]`, "data-over"), "yes");
    assert.equal(await page.isDisabled(`${dana} [data-action="save-message"]`), true);
    await page.fill(`${dana} textarea[name="message"]`, "m".repeat(2000));
    assert.equal(await page.isDisabled(`${dana} [data-action="save-message"]`), false);

    await page.click(`${dana} [data-action="open-message"]`);
    await page.waitForSelector('[data-step-active="yes"]');
    await endStep(page, "submitted");
    await page.waitForSelector('[data-step-phase="sent"]');
    assert.equal(await page.textContent('.linkedin-step [data-field="step-message"]'), t.messageSent);
    await page.waitForSelector(`${dana} [data-message-hold="sent"]`);
    assert.equal(await page.textContent('[data-empty="followups"]'), t.noFollowUps);
    assert.equal(await page.isDisabled(`${dana} [data-action="open-message"]`), true);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a recruiter gets a drafted note, and an application its follow-up`, async () => {
    const { page, errors } = await linkedIn("recruiters", `?lang=${lang}`);
    const form = '[data-form="recruiter"]';
    await page.fill(`${form} input[name="name"]`, "  Rui   Costa ");
    await page.fill(`${form} input[name="headline"]`, "Tech Recruiter");
    await page.fill(`${form} input[name="company"]`, "Initech");
    await page.fill(`${form} input[name="profileUrl"]`, "http://www.linkedin.com/in/rui");
    assert.equal(await page.textContent(`${form} [data-hint="address"]`), t.badAddress);
    assert.equal(await page.isDisabled('[data-action="submit-recruiter"]'), true);
    await page.fill(`${form} input[name="profileUrl"]`, "https://www.linkedin.com/in/rui-costa/");
    await page.click('[data-action="submit-recruiter"]');
    await page.waitForSelector("[data-made]");
    assert.equal(await page.textContent("[data-made]"), t.drafted);
    assert.deepEqual((await calls(page, "DraftOutreach")).at(-1), ["  Rui   Costa ", "Tech Recruiter", "Initech", "https://www.linkedin.com/in/rui-costa/"]);

    // The application's poster is known: a note and a message for them.
    await page.selectOption('select[name="application"]', "greenhouse:hooli:2005");
    await page.waitForSelector('[data-followup="greenhouse:hooli:2005"]');
    assert.equal(await page.locator("[data-job-draft]").count(), 1);
    // The form fills itself after the click or the choice has rendered:
    // wait for the value rather than reading it at once.
    await valueBecomes(page, '[data-form="job-recruiter"] input[name="company"]', "Hooli");
    await page.click('[data-action="use-poster"]');
    await valueBecomes(page, '[data-form="job-recruiter"] input[name="name"]', "Dana Reyes");
    await page.click('[data-action="submit-job-recruiter"]');
    await page.waitForFunction(() => document.querySelectorAll("[data-job-draft]").length === 2);
    const [args] = [(await calls(page, "DraftJobOutreach")).at(-1)];
    assert.equal(args[0], "Dana Reyes");
    assert.equal(args[4], "greenhouse:hooli:2005");

    // The new drafts are on the outreach tab.
    await page.click('[role="tab"][data-tab="outreach"]');
    await page.waitForSelector('[data-draft="3"]');
    await page.waitForSelector('[data-draft="4"] [data-field="job"]');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: today's limit holds invitations back, and a step can be stopped`, async () => {
    const { page, errors } = await linkedIn("outreach", `?lang=${lang}&outreach=full`);
    await page.waitForSelector(`${marta} [data-hold="daily"]`);
    assert.equal(await page.textContent(`${marta} [data-hold="daily"]`), t.daily);
    assert.equal(await page.isDisabled(`${marta} [data-action="open-invite"]`), true);
    assert.equal(await page.isDisabled(`${marta} [data-action="open-bare"]`), true);
    assert.equal(await page.getAttribute('[data-limit="daily"]', "data-full"), "yes");
    // Messages are not invitations: the daily cap does not hold them.
    await page.click(`${dana} [data-action="open-message"]`);
    await page.waitForSelector('[data-step-active="yes"]');
    await page.click('[data-action="stop-step"]');
    await page.waitForSelector('[data-step-phase="stopped"]');
    assert.equal(await page.textContent('.linkedin-step [data-field="phase"]'), t.stopped);
    assert.equal((await calls(page, "StopLinkedInAssist")).length, 1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a pause after a LinkedIn warning shows its reason until acknowledged`, async () => {
    const { page, errors } = await linkedIn("outreach", `?lang=${lang}&outreach=paused`);
    await page.waitForSelector('[data-pause="limit"]');
    assert.equal(await page.textContent('[data-pause="limit"] h2'), t.pause);
    assert.ok((await page.textContent('[data-field="pause-message"]')).length > 10);
    assert.equal(await page.getAttribute(`${marta} [data-hold]`, "data-hold"), "paused");
    await page.click('[data-action="acknowledge-pause"]');
    await page.waitForSelector('[data-action="acknowledge-pause"]', { state: "detached" });
    assert.equal((await calls(page, "ClearLinkedInAssist")).length, 1);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("a refused opening keeps the draft and says why", async () => {
  const why = "wait 12 more seconds before opening the next recruiter";
  const { page, errors } = await linkedIn("outreach", `?fail=OpenOutreachAssist&failText=${encodeURIComponent(why)}`);
  await page.click(`${marta} [data-action="open-invite"]`);
  await page.getByText(why).waitFor();
  assert.equal(await page.getAttribute(marta, "data-status"), "drafted");
  assert.equal(await page.locator(".linkedin-step").count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("the statistics tab shows its sections instead of what it will hold", async () => {
  const { page, errors } = await linkedIn("stats");
  await page.waitForSelector(".linkedin-stats");
  assert.equal(await page.locator('[data-placeholder="linkedin"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});
