// What the Tracker screen shows above the board, in the built page on the
// mock back end: the reminder of stale applications with its snoozes, auto
// mode's state, and the one-time question about a Google account.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

// The parts of the auto-mode line as the user reads them: each part's text,
// the separator shown before it, and the room between it and the part
// before (pixels), so that "Paused" and the count never run together.
const autoParts = (page) =>
  page.locator(".tracker-auto-parts > span").evaluateAll((els) =>
    els.map((e, i) => ({
      text: e.textContent,
      before: getComputedStyle(e, "::before").content,
      room: i === 0 ? null : e.getBoundingClientRect().left - els[i - 1].getBoundingClientRect().right,
    })),
  );
const apart = (parts) => parts.slice(1).every((p) => p.before === '"·"' && p.room > 4);

// The auto-mode line shows its parts apart, the summary's count of today
// beside its own, and the jobs left to the user, each with why.
async function autoLineShows(page, want) {
  const parts = await autoParts(page);
  assert.deepEqual(parts.map((p) => p.text), want.parts);
  assert.ok(apart(parts), JSON.stringify(parts));
  assert.equal(await page.textContent('[data-summary="today"]'), want.today);
  assert.match(await page.getAttribute('.tracker-auto [data-auto="sent"]', "title"), want.title);
  await page.waitForSelector(".tracker-auto [data-yourself]");
  assert.equal(await page.textContent('.tracker-auto [data-auto="yourself"] p'), want.left);
  assert.deepEqual(await page.locator(".tracker-auto [data-yourself]").allTextContents(), want.yourself);
}

const umbrella = "greenhouse:umbrella:2004";
const hooli = "greenhouse:hooli:2005";
// Every test but the Google one has the question answered already.
const answered = { "zt.googleAsk.v1": "1" };

test("tracker: stale applications are reminded of, longest waiting first; a move goes through, a snooze keeps one quiet for a week", async () => {
  const { page, errors } = await open("?stale", answered);
  await page.waitForSelector(".tracker-stale");
  assert.deepEqual(await page.locator("[data-stale]").evaluateAll((els) => els.map((e) => e.dataset.stale)), [hooli, umbrella]);
  assert.equal(
    await page.textContent(`[data-stale="${umbrella}"] p`),
    "You applied to Data Engineer — Umbrella 20 days ago and nothing has moved since.",
  );
  assert.deepEqual(await page.locator(`[data-stale="${umbrella}"] [data-stale-move]`).allTextContents(), ["Replied", "Rejected", "No answer"]);
  assert.deepEqual(await page.locator(`[data-stale="${hooli}"] [data-stale-move]`).allTextContents(), ["Offer", "Rejected", "No answer"]);

  // A move is an ordinary tracker move, told as the reminder's.
  await page.click(`[data-stale="${umbrella}"] [data-stale-move="replied"]`);
  await page.waitForFunction((id) => !document.querySelector(`[data-stale="${id}"]`), umbrella);
  assert.deepEqual(await calls(page, "MoveApplication"), [[umbrella, "replied", "nudge"]]);
  await page.waitForSelector(`[data-undo="${umbrella}"]`);

  // A snooze: quiet now and after a reload, for seven days.
  const before = Date.now();
  await page.click(`[data-stale="${hooli}"] [data-action="stale-snooze"]`);
  assert.equal(await page.locator(".tracker-stale").count(), 0);
  const snoozes = JSON.parse(await page.evaluate(() => localStorage.getItem("zt.vivizev.snooze.v1")));
  assert.deepEqual(Object.keys(snoozes), [hooli]);
  const days = (Date.parse(snoozes[hooli]) - before) / 86_400_000;
  assert.ok(days >= 7 && days < 7.01, String(days));
  await page.reload();
  await page.waitForSelector(".tracker-card");
  assert.equal(await page.locator(`[data-stale="${hooli}"]`).count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("tracker: without stale applications there is no reminder; a snooze that ran out lets it back", async () => {
  let { page } = await open("", answered);
  await page.waitForSelector(".tracker-card");
  assert.equal(await page.locator(".tracker-stale").count(), 0);
  await page.close();
  ({ page } = await open("?stale", { ...answered, "zt.vivizev.snooze.v1": JSON.stringify({ [hooli]: "2020-01-01T00:00:00Z", [umbrella]: "2999-01-01T00:00:00Z" }) }));
  await page.waitForSelector(".tracker-stale");
  assert.deepEqual(await page.locator("[data-stale]").evaluateAll((els) => els.map((e) => e.dataset.stale)), [hooli]);
  await page.close();
});

test("tracker: a paused auto mode shows why, and resumes from here; off, nothing shows", async () => {
  let { page, errors } = await open("?auto=paused&yourself", answered);
  await page.waitForSelector(".tracker-auto");
  // Why it paused and what it sent stand apart; its count is a part of the
  // summary's, and says so; the jobs left to the user are named with why.
  await autoLineShows(page, {
    parts: ["Paused: a site asked to sign in or solve a captcha · Acme", "2 of today's sends were automatic."],
    today: "Sent from Kestrova today: 2 of 10",
    title: /a part of every application sent from Kestrova today/,
    left: "2 jobs are left for you to send yourself:",
    yourself: [
      "Data Engineer · Globex — the site shows a captcha",
      "Platform Engineer · Initech — Kestrova can't fill this site's form by itself",
    ],
  });
  await page.click('[data-action="tracker-resume-auto"]');
  // Resumed, auto mode is off in the sample profile: the line goes.
  await page.waitForFunction(() => !document.querySelector(".tracker-auto"));
  assert.equal((await calls(page, "ResumeAuto")).length, 1);
  assert.deepEqual(errors, []);
  await page.close();
  ({ page } = await open("", answered));
  await page.waitForSelector(".tracker-card");
  assert.equal(await page.locator(".tracker-auto").count(), 0);
  await page.close();
});

// Auto mode switched on under Profile → Automation, then the tracker.
async function autoModeOn(page) {
  await page.click('.rail-item[data-target="profile"]');
  await page.click('[role="tab"][data-tab="automation"]');
  await page.check('input[name="autoMode"]');
  await page.click('[data-action="save-automation"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "SaveProfile"));
  await page.click('.rail-item[data-target="tracker"]');
  await page.waitForSelector(".tracker-auto");
}

for (const [lang, t] of Object.entries({
  en: {
    on: "Auto mode is on and sends your best matches by itself.",
    sending: "Auto mode is sending an application now.",
    next: /^Next send around /,
    sent: ["2 of today's sends were automatic.", "3 of today's sends were automatic."],
    today: ["Sent from Kestrova today: 2 of 10", "Sent from Kestrova today: 3 of 10"],
  },
  "pt-BR": {
    on: "O modo automático está ligado e envia sozinho as vagas mais compatíveis.",
    sending: "O modo automático está enviando uma candidatura agora.",
    next: /^Próximo envio por volta de /,
    sent: ["2 dos envios de hoje foram automáticos.", "3 dos envios de hoje foram automáticos."],
    today: ["Enviadas pelo Kestrova hoje: 2 de 10", "Enviadas pelo Kestrova hoje: 3 de 10"],
  },
})) {
  test(`tracker (${lang}): after Resume auto mode says it sends only once its planned send has come, and counts the send`, async () => {
    const { page, errors } = await open(`?auto=paused&autoGap=1500&lang=${lang}`, answered);
    await autoModeOn(page);
    assert.equal(await page.getAttribute(".tracker-auto", "data-phase"), "paused");
    await page.click('[data-action="tracker-resume-auto"]');
    // Right after the resume the batch chooses its job: nothing is sent.
    await page.waitForSelector('.tracker-auto[data-phase="on"]');
    assert.equal(await page.textContent('.tracker-auto [data-auto="phase"]'), t.on);
    // It plans its send and waits: the time it waits for is shown.
    await page.waitForSelector('.tracker-auto [data-auto="next"]');
    assert.equal(await page.getAttribute(".tracker-auto", "data-phase"), "on");
    assert.match(await page.textContent('.tracker-auto [data-auto="next"]'), t.next);
    const waiting = await page.evaluate(() => Date.now());
    // The planned time comes: now it sends, and shows no time to wait for.
    await page.waitForSelector('.tracker-auto[data-phase="sending"]');
    assert.ok((await page.evaluate(() => Date.now())) - waiting >= 1000, "not before its planned time");
    assert.equal(await page.textContent('.tracker-auto [data-auto="phase"]'), t.sending);
    assert.equal(await page.locator('.tracker-auto [data-auto="next"]').count(), 0);
    assert.equal(await page.textContent('.tracker-auto [data-auto="sent"]'), t.sent[0]);
    // The batch ends: on again, the send counted on both counts.
    await page.waitForSelector('.tracker-auto[data-phase="on"]');
    await page.waitForFunction((want) => document.querySelector('.tracker-auto [data-auto="sent"]')?.textContent === want, t.sent[1]);
    await page.waitForFunction((want) => document.querySelector('[data-summary="today"]')?.textContent === want, t.today[1]);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("tracker: the Google question is asked once; No thanks answers it for good", async () => {
  const { page, errors } = await open();
  await page.waitForSelector('[data-google-ask="asking"]');
  assert.equal(await page.textContent(".google-ask h2"), "Connect your Google account?");
  assert.equal(await page.locator('.google-ask [data-action="signin-google"]').count(), 1);
  await page.click('[data-action="google-ask-no"]');
  assert.equal(await page.locator(".google-ask").count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.googleAsk.v1")), "1");
  await page.reload();
  await page.waitForSelector(".tracker-card");
  assert.equal(await page.locator(".google-ask").count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("tracker: connecting Google from the question answers it", async () => {
  const { page, errors } = await open();
  await page.click('.google-ask [data-action="signin-google"]');
  await page.waitForSelector('.google-ask [data-action="signin-done"]');
  await page.click('.google-ask [data-action="signin-done"]');
  await page.waitForSelector('[data-google-ask="connected"]');
  assert.equal(await page.textContent('[data-google-ask="connected"]'), "Your Google account is connected.");
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.googleAsk.v1")), "1");
  assert.deepEqual(errors, []);
  await page.close();
});

// The window closed by hand, without "I'm signed in": no sign-in, said as a
// cancel; the question stays, and Google is not connected.
for (const [lang, cancelled] of [
  ["en", "The sign-in was cancelled."],
  ["pt-BR", "O login foi cancelado."],
]) {
  test(`tracker (${lang}): the Google window closed by hand is a cancelled sign-in`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await page.click('.google-ask [data-action="signin-google"]');
    await page.waitForSelector('.google-ask [data-signin-step="waiting"]');
    await page.evaluate(() => window.__kestrovaMock.signIns.closeByHand("apply"));
    await page.waitForSelector('.google-ask [data-signin-step="cancelled"]');
    assert.equal(await page.textContent('.google-ask [data-signin-step]'), cancelled);
    assert.equal(await page.locator('.google-ask [data-action="signin-google"]').count(), 1);
    assert.equal(await page.locator('[data-google-ask="connected"]').count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem("zt.googleAsk.v1")), null);
    assert.deepEqual(await calls(page, "FinishSignInWindow"), []);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("tracker in Portuguese: the reminder, auto mode and the Google question", async () => {
  const { page, errors } = await open("?stale&auto=paused&yourself&lang=pt-BR");
  await page.waitForSelector(".tracker-stale");
  assert.equal(await page.textContent(".tracker-stale h2"), "Alguma novidade?");
  assert.equal(
    await page.textContent(`[data-stale="${umbrella}"] p`),
    "Você se candidatou a Data Engineer — Umbrella há 20 dias e nada mudou desde então.",
  );
  assert.equal(await page.textContent(`[data-stale="${umbrella}"] [data-action="stale-snooze"]`), "Pergunte na semana que vem");
  await autoLineShows(page, {
    parts: ["Pausado: um site pediu login ou um captcha · Acme", "2 dos envios de hoje foram automáticos."],
    today: "Enviadas pelo Kestrova hoje: 2 de 10",
    title: /uma parte de todas as candidaturas enviadas pelo Kestrova hoje/,
    left: "2 vagas ficaram para você mesmo enviar:",
    yourself: [
      "Data Engineer · Globex — o site mostra um captcha",
      "Platform Engineer · Initech — o Kestrova não consegue preencher sozinho o formulário deste site",
    ],
  });
  assert.equal(await page.textContent('[data-action="tracker-resume-auto"]'), "Retomar");
  assert.equal(await page.textContent(".google-ask h2"), "Conectar sua conta do Google?");
  assert.equal(await page.textContent('[data-action="google-ask-no"]'), "Não, obrigado");
  assert.deepEqual(errors, []);
  await page.close();
});
