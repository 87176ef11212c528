// The Profile screen's automation tab in the built page, on the mock back
// end: the consent in its current wording, switching auto mode on, a pause
// and its resume, signing out and in again, and the jobs left to the user.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

async function automation(query = "") {
  const opened = await open(query);
  await opened.page.click('.rail-item[data-target="profile"]');
  await opened.page.click('[role="tab"][data-tab="automation"]');
  await opened.page.waitForSelector(".automation");
  return opened;
}

test("automation: agreeing to the wording and switching auto mode on", async () => {
  const { page, errors } = await automation();
  assert.equal(await page.getAttribute(".automation", "data-phase"), "off");
  assert.equal(await page.getAttribute(".auto-consent", "data-consent"), "missing");
  assert.match(await page.textContent(".auto-consent"), /Sent applications can't be undone\./);
  assert.equal(await page.textContent('[data-auto="version"]'), "Wording of 2026-11-17");
  assert.equal(await page.locator('[data-action="pause-auto"]').count(), 0);

  // On in the settings, but nothing is sent before the OK.
  await page.check('input[name="autoMode"]');
  await page.fill('input[name="dailyApplyCap"]', "4");
  await page.click('[data-action="save-automation"]');
  await page.waitForSelector('.automation[data-phase="needs_ok"]');
  const saved = await calls(page, "SaveProfile");
  assert.equal(saved.length, 1);
  assert.deepEqual(
    { mode: saved[0][0].automation.mode, cap: saved[0][0].automation.dailyApplyCap, limit: saved[0][0].automation.companyLimit },
    { mode: "auto", cap: 4, limit: 1 },
  );

  await page.click('[data-action="accept-auto"]');
  await page.waitForSelector('.automation[data-phase="on"]');
  assert.deepEqual(await calls(page, "AcceptAutoAuthorization"), [["2026-11-17"]]);
  assert.equal(await page.getAttribute(".auto-consent", "data-consent"), "given");
  assert.match(await page.textContent(".auto-consent"), /to the wording of 2026-11-17/);

  await page.click('[data-action="pause-auto"]');
  await page.waitForSelector('.automation[data-phase="paused"]');
  assert.equal(await page.textContent('[data-auto="phase"]'), "Paused");
  await page.click('[data-action="resume-auto"]');
  await page.waitForSelector('.automation[data-phase="on"]');
  assert.deepEqual(errors, []);
  await page.close();
});

test("automation: a settings value out of range is refused before saving", async () => {
  const { page, errors } = await automation();
  await page.fill('input[name="autoThreshold"]', "140");
  await page.click('[data-action="save-automation"]');
  await page.waitForSelector('.auto-settings [role="alert"]');
  assert.match(await page.textContent('.auto-settings [role="alert"]'), /from 1 to 100/);
  assert.deepEqual(await calls(page, "SaveProfile"), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test("automation: a pause by a site is shown with its reason and resumed (in Portuguese)", async () => {
  const { page, errors } = await automation("?auto=paused&lang=pt-BR");
  assert.equal(await page.textContent('[data-auto="phase"]'), "Pausado: um site pediu login ou um captcha · Acme");
  await page.click('[data-action="resume-auto"]');
  await page.waitForSelector('.automation[data-phase="off"]');
  assert.deepEqual(await calls(page, "ResumeAuto"), [[]]);
  assert.equal(await page.textContent('[data-auto="sent"]'), "2 dos envios de hoje foram automáticos.");
  assert.equal(await page.textContent('[data-auto="sent-all"]'), "Enviadas pelo Kestrova hoje: 2 de 10");
  assert.deepEqual(errors, []);
  await page.close();
});

test("automation: an earlier wording must be agreed to again", async () => {
  const { page, errors } = await automation("?auto=old");
  assert.equal(await page.getAttribute(".auto-consent", "data-consent"), "reconfirm");
  assert.match(await page.textContent(".auto-consent .notice"), /The wording changed since you agreed/);
  await page.click('[data-action="accept-auto"]');
  await page.waitForSelector('.auto-consent[data-consent="given"]');
  assert.deepEqual(errors, []);
  await page.close();
});

// Resume's refusal without the signed-in account's OK, in each language,
// with where that OK is given.
const resumeRefusals = {
  en: "Auto mode needs your OK for the signed-in account before it resumes: read the authorization under Profile → Automation and press “I agree”.",
  "pt-BR":
    "O modo automático precisa da sua autorização para a conta conectada antes de voltar: leia a autorização em Perfil → Automação e clique em “Concordo”.",
};
const signedOutPause = { en: "Paused: signed out", "pt-BR": "Pausado: você saiu da conta" };

// Auto mode switched on with the account's OK, then paused by a sign-out.
async function pausedBySignOut(lang) {
  const opened = await automation(`?auto=agreed&lang=${lang}`);
  const { page } = opened;
  await page.check('input[name="autoMode"]');
  await page.click('[data-action="save-automation"]');
  await page.waitForSelector('.automation[data-phase="on"]');
  await page.evaluate(() => window.__kestrovaMock.run("SignOut"));
  await page.waitForSelector('.automation[data-phase="paused"]');
  return opened;
}

for (const lang of ["en", "pt-BR"]) {
  test(`automation (${lang}): signing out pauses an auto mode that was on, and Resume says where the OK is given`, async () => {
    const { page, errors } = await pausedBySignOut(lang);
    assert.equal(await page.textContent('[data-auto="phase"]'), signedOutPause[lang]);
    assert.equal(await page.getAttribute(".auto-consent", "data-consent"), "missing");
    // Resuming needs a consent: the refusal is shown where it happened.
    await page.click('[data-action="resume-auto"]');
    await page.waitForSelector('.automation [role="alert"]');
    assert.equal(await page.textContent('.automation [role="alert"]'), resumeRefusals[lang]);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("automation: signing out of an auto mode never switched on pauses nothing", async () => {
  const { page, errors } = await automation("?auto=agreed");
  await page.evaluate(() => window.__kestrovaMock.run("SignOut"));
  await page.waitForSelector('.auto-consent[data-consent="missing"]');
  assert.equal(await page.getAttribute(".automation", "data-phase"), "off");
  assert.equal(await page.locator('[data-action="resume-auto"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

for (const lang of ["en", "pt-BR"]) {
  // A sign-out's pause holds back the auto mode it stopped: switched off,
  // auto mode is off on both screens, with no Resume, not "Paused: signed
  // out" until the next sign-in.
  test(`automation (${lang}): switching auto mode off ends a sign-out's pause, on the Pipeline too`, async () => {
    const { page, errors } = await pausedBySignOut(lang);
    await page.click('.rail-item[data-target="tracker"]');
    await page.waitForSelector('.tracker-auto[data-phase="paused"]');
    assert.equal(await page.textContent('.tracker-auto [data-auto="phase"]'), signedOutPause[lang]);

    await page.click('.rail-item[data-target="profile"]');
    await page.click('[role="tab"][data-tab="automation"]');
    await page.waitForSelector('.automation[data-phase="paused"]');
    await page.uncheck('input[name="autoMode"]');
    await page.click('[data-action="save-automation"]');
    await page.waitForSelector('.automation[data-phase="off"]');
    assert.doesNotMatch(await page.textContent(".automation"), new RegExp(signedOutPause[lang]));
    assert.equal(await page.locator('[data-action="resume-auto"]').count(), 0);
    await page.click('.rail-item[data-target="tracker"]');
    await page.waitForSelector(".tracker");
    await page.waitForSelector(".tracker-auto", { state: "detached" });
    assert.equal(await page.locator('[data-action="tracker-resume-auto"]').count(), 0);
    assert.equal((await page.evaluate(() => window.__kestrovaMock.run("GetAutoStatus"))).paused, false);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// A sign-out's pause stored with auto mode off (an older program's) reads
// as off, and a sign-in ends it: switched on then, auto mode asks for the
// account's OK instead of saying it is paused.
test("automation: a sign-out's pause with auto mode off is off, and a sign-in ends it", async () => {
  const { page, errors } = await automation("?auto=signedout");
  await page.waitForSelector('.automation[data-phase="off"]');
  assert.equal(await page.locator('[data-action="resume-auto"]').count(), 0);
  await page.evaluate(() => window.__kestrovaMock.run("SignIn"));
  await page.check('input[name="autoMode"]');
  await page.click('[data-action="save-automation"]');
  await page.waitForSelector('.automation[data-phase="needs_ok"]');
  assert.deepEqual(errors, []);
  await page.close();
});

test("automation: the jobs auto mode leaves to the user, with why", async () => {
  const { page, errors } = await automation("?auto=yourself");
  assert.equal(await page.textContent('[data-auto="yourself-count"]'), "2 jobs are left for you to send yourself.");
  assert.match(await page.textContent('[data-yourself="lever:globex:7"]'), /Data Engineer · Globex — the site shows a captcha/);
  assert.equal(await page.getAttribute('[data-yourself="custom:initech:2"]', "data-reason"), "unsupported");
  assert.deepEqual(errors, []);
  await page.close();
});

for (const [lang, t] of Object.entries({
  en: { all: "Sent from Kestrova today: 2 of 4", auto: "2 of today's sends were automatic.", allTitle: /by you or by auto mode, counted against the daily limit/ },
  "pt-BR": { all: "Enviadas pelo Kestrova hoje: 2 de 4", auto: "2 dos envios de hoje foram automáticos.", allTitle: /por você ou pelo modo automático, contadas no limite diário/ },
})) {
  test(`automation (${lang}): today's sends say what each counts, in the tracker's words and numbers`, async () => {
    const { page, errors } = await automation(`?auto=agreed&lang=${lang}`);
    await page.fill('input[name="dailyApplyCap"]', "4");
    await page.click('[data-action="save-automation"]');
    // Every send of today against the limit just saved, and auto mode's part.
    await page.waitForFunction((want) => document.querySelector('[data-auto="sent-all"]')?.textContent === want, t.all);
    assert.match(await page.getAttribute('[data-auto="sent-all"]', "title"), t.allTitle);
    assert.equal(await page.textContent('.automation [data-auto="sent"]'), t.auto);
    const here = { all: await page.textContent('[data-auto="sent-all"]'), auto: await page.textContent('.automation [data-auto="sent"]') };
    // The tracker says the same of the same day.
    await page.click('.rail-item[data-target="tracker"]');
    await page.waitForSelector('[data-summary="today"]');
    assert.equal(await page.textContent('[data-summary="today"]'), here.all);
    assert.ok((await calls(page, "GetDashboard")).length > 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

for (const [lang, t] of Object.entries({
  en: { on: /^Auto mode is on: /, sending: "Auto mode is sending an application now.", next: /^Next send around / },
  "pt-BR": { on: /^O modo automático está ligado: /, sending: "O modo automático está enviando uma candidatura agora.", next: /^Próximo envio por volta de / },
})) {
  test(`automation (${lang}): a resumed batch shows the send it waits for, then says it sends once that time has come`, async () => {
    const { page, errors } = await automation(`?auto=paused&autoGap=1500&lang=${lang}`);
    await page.check('input[name="autoMode"]');
    await page.click('[data-action="save-automation"]');
    await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "SaveProfile"));
    await page.click('[data-action="resume-auto"]');
    await page.waitForSelector('.automation [data-auto="next"]');
    assert.equal(await page.getAttribute(".automation", "data-phase"), "on");
    assert.match(await page.textContent('.automation [data-auto="phase"]'), t.on);
    assert.match(await page.textContent('.automation [data-auto="next"]'), t.next);
    await page.waitForSelector('.automation[data-phase="sending"]');
    assert.equal(await page.textContent('.automation [data-auto="phase"]'), t.sending);
    assert.equal(await page.locator('.automation [data-auto="next"]').count(), 0);
    await page.waitForSelector('.automation[data-phase="on"]');
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// The consent is given for the signed-in account: signed out, "I agree" is
// not offered as if it could work, and the screen says to sign in first.
for (const [lang, first] of [
  ["en", "Sign in first, under Settings → Account: auto mode applies in the name of the signed-in account."],
  ["pt-BR", "Entre na sua conta primeiro, em Configurações → Conta: o modo automático se candidata em nome da conta conectada."],
]) {
  test(`automation (${lang}): signed out, the consent says to sign in first and is not offered`, async () => {
    const { page, errors } = await automation(`?lang=${lang}`);
    await page.waitForSelector('.auto-consent[data-consent="missing"]');
    assert.equal(await page.locator("[data-consent-needs]").count(), 0);
    assert.ok(await page.locator('[data-action="accept-auto"]').isEnabled());
    await page.evaluate(() => window.__kestrovaMock.run("SignOut"));
    await page.waitForSelector('.auto-consent [data-consent-needs="account"]');
    assert.equal(await page.textContent('.auto-consent [data-consent-needs="account"]'), first);
    assert.ok(await page.locator('[data-action="accept-auto"]').isDisabled());
    assert.deepEqual(await calls(page, "AcceptAutoAuthorization"), []);
    // Signed in again, it is offered again when the tab is next shown.
    await page.evaluate(() => window.__kestrovaMock.run("SignIn"));
    await page.click('.rail-item[data-target="tracker"]');
    await page.click('.rail-item[data-target="profile"]');
    await page.click('[role="tab"][data-tab="automation"]');
    await page.waitForSelector('.auto-consent[data-consent="missing"]');
    await page.waitForSelector('.auto-consent [data-consent-needs="account"]', { state: "detached" });
    assert.ok(await page.locator('[data-action="accept-auto"]').isEnabled());
    assert.deepEqual(errors, []);
    await page.close();
  });
}
