// Signing in from the setup, going on signed out, signed-out refusals, and
// the in-app guide with its progress per account, in the built page on the
// mock back end. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, settled, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const guideKey = (email) => "zt.guide.v1:" + encodeURIComponent("https://api.kestrova.example") + ":" + encodeURIComponent(email);
const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), key);
const notSignedIn = "not signed in: sign in from Settings → Account";

test("setup signed out: the résumé step offers the sign-in and goes on from there once signed in", async () => {
  const { page, errors } = await open("?fresh&slowsignin");
  await page.click('[data-action="skip-linkedin"]');
  await page.waitForSelector('[data-needs="resume"]');
  assert.match(await page.textContent('[data-needs="resume"]'), /Reading your résumé into your profile needs your Kestrova account/);
  assert.equal(await page.locator('[data-action="read-resume"]').count(), 0, "no button that can only fail");

  // A cancelled sign-in says so and can start again.
  await page.click('[data-needs="resume"] [data-action="sign-in"]');
  await page.waitForSelector('[data-needs="resume"] [data-action="cancel-sign-in"]');
  await page.click('[data-needs="resume"] [data-action="cancel-sign-in"]');
  await page.waitForSelector('[data-needs="resume"] .inline-error');
  assert.equal(await page.textContent('[data-needs="resume"] .inline-error'), "sign-in cancelled");

  await page.click('[data-needs="resume"] [data-action="sign-in"]');
  assert.match(await page.textContent('[data-needs="resume"] [role="status"]'), /Finish signing in in your browser/);
  await page.waitForSelector('[data-action="read-resume"]');
  assert.equal(await page.getAttribute(".onboarding", "data-step"), "resume", "back on the same step");
  assert.equal((await calls(page, "SignIn")).length, 2, "the same browser sign-in as Settings → Account");
  assert.deepEqual(await calls(page, "SkipSource"), [["linkedin"]], "the résumé is not skipped");

  await page.click('[data-action="read-resume"]');
  await page.waitForSelector(".review");
  await page.click('[data-action="apply-resume"]');
  await page.waitForSelector('[data-step="about"]');
  assert.equal(await page.inputValue('input[name="email"]'), "ana@example.com");

  // Signed in by now, the review step reads the profile straight away.
  await page.fill('input[name="phone"]', "+55 11 5555-0100");
  await page.click('[data-action="save-profile"]');
  await page.waitForSelector("[data-gap]");
  assert.equal(await page.locator("[data-needs]").count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("setup signed out: going on without the account says what it leaves out, and the setup still finishes", async () => {
  const { page, errors } = await open("?fresh");
  await page.click('[data-action="skip-linkedin"]');
  await page.waitForSelector('[data-needs="resume"]');
  assert.match(await page.textContent('[data-needs="resume"] .leaves-out'), /Your résumé is not read: you type your details in the next step/);
  await page.click('[data-needs="resume"] [data-action="continue-signed-out"]');
  await page.waitForSelector('[data-step="about"]');
  assert.deepEqual(await calls(page, "SkipSource"), [["linkedin"], ["resume"]]);
  assert.equal((await calls(page, "PreviewResumeImport")).length, 0);

  await page.fill('input[name="name"]', "Ana Souza");
  await page.fill('input[name="email"]', "ana@example.com");
  await page.click('[data-action="save-profile"]');
  await page.waitForSelector('[data-needs="review"]');
  assert.equal((await calls(page, "ReviewProfile")).length, 0, "no review asked for while it can only be refused");
  assert.equal(await page.locator('input[name="boardQuery"]').count(), 0);
  assert.match(await page.textContent('[data-needs="review"] .leaves-out'), /No review of your profile, no suggested roles and no company search/);
  await page.click('[data-needs="review"] [data-action="continue-signed-out"]');
  await page.waitForSelector(".signed-out-note");
  await page.fill('input[name="targetRoles"]', "Backend Engineer");
  await page.click('[data-action="finish-onboarding"]');
  await page.waitForSelector('[data-step="done"]');
  await page.click('[data-action="onboarding-done"]');

  // After the setup the guide welcomes the user; its account chapter signs
  // in from the panel, and what was done signed out stays with the account.
  await page.waitForSelector('.guide[data-view="welcome"]');
  await page.click('[data-action="guide-tour"]');
  await page.waitForSelector('.guide[data-chapter="account"][data-step="0"]');
  assert.equal(await page.getAttribute('[role="tab"][data-tab="account"]', "aria-selected"), "true");
  await page.click('[data-action="guide-next"]');
  await page.waitForSelector('.guide [data-needs="account"]');
  await page.click('.guide [data-action="sign-in"]');
  await page.waitForSelector('.guide[data-view="chapters"] [data-chapter="account"][data-done="true"]');
  const mine = await stored(page, guideKey("ana@example.com"));
  assert.deepEqual(mine.completed, ["account"]);
  assert.equal(mine.welcomed, true);
  // Settings → Account, open beside the guide, shows the same sign-in.
  await page.waitForSelector('[data-signed-in="true"]');
  assert.deepEqual(errors, []);
  await page.close();
});

test("setup in Portuguese: the sign-in offer and what going on without it leaves out", async () => {
  const { page, errors } = await open("?fresh&lang=pt-BR");
  await page.click('[data-action="skip-linkedin"]');
  await page.waitForSelector('[data-needs="resume"]');
  assert.match(await page.textContent('[data-needs="resume"]'), /Ler seu currículo para o seu perfil precisa da sua conta Kestrova/);
  assert.equal(await page.textContent('[data-needs="resume"] [data-action="sign-in"]'), "Entrar pelo navegador");
  assert.equal(await page.textContent('[data-needs="resume"] [data-action="continue-signed-out"]'), "Continuar sem entrar");
  assert.deepEqual(errors, []);
  await page.close();
});

test("a signed-out refusal shows the sign-in sentence with where to sign in, never the program's text", async () => {
  // Signed in when the step opened, signed out elsewhere before the read.
  let { page } = await open("?fresh&signedin");
  await page.click('[data-action="skip-linkedin"]');
  await page.waitForSelector('[data-action="read-resume"]');
  await page.evaluate(() => window.__kestrovaMock.run("SignOut"));
  await page.click('[data-action="read-resume"]');
  await page.waitForSelector(".resume-import .inline-error");
  assert.equal(await page.textContent(".resume-import .inline-error"), "Please sign in to continue: Settings → Account.");
  await page.close();

  for (const [lang, want] of [
    ["en", "Please sign in to continue: Settings → Account."],
    ["pt-BR", "Entre na sua conta para continuar: Configurações → Conta."],
  ]) {
    ({ page } = await open(`?fresh&signedin&lang=${lang}&fail=ReviewProfile&failText=` + encodeURIComponent("review profile: " + notSignedIn)));
    await page.click('[data-action="skip-linkedin"]');
    await page.click('[data-action="skip-resume"]');
    await page.waitForSelector('[data-step="about"]');
    await page.click('[data-action="save-profile"]');
    await page.waitForSelector(".gaps .inline-error");
    const shown = await page.textContent(".gaps .inline-error");
    assert.equal(shown, want);
    assert.ok(!shown.includes("review profile"), lang);
    await page.close();
  }
});

test("signed out in Settings → Account, Profile → Sources offers the sign-in before reading a résumé", async () => {
  const { page, errors } = await open("", { [guideKey("ana@example.com")]: JSON.stringify({ welcomed: true }) });
  await page.click('.rail-item[data-target="settings"]');
  await page.click('[role="tab"][data-tab="account"]');
  await page.click('[data-action="sign-out"]');
  await page.waitForSelector('[data-signed-in="false"]');
  await page.click('.rail-item[data-target="profile"]');
  await page.click('[role="tab"][data-tab="sources"]');
  await page.click('[data-action="import-again"]');
  await page.waitForSelector('.sources [data-needs="resume"]');
  assert.equal(await page.locator('[data-action="read-resume"]').count(), 0);
  assert.equal(await page.locator('.sources [data-action="continue-signed-out"]').count(), 0, "nothing to go on to here");
  await page.click('.sources [data-action="sign-in"]');
  await page.waitForSelector('[data-action="read-resume"]');
  assert.deepEqual(errors, []);
  await page.close();
});

test("the guide: its steps open their screens, its progress is kept per account and resumed after a reload", async () => {
  // Another account's progress on this device is not this one's.
  const { page, errors } = await open("", {
    [guideKey("bob@example.com")]: JSON.stringify({ welcomed: true, hidden: true, completed: ["account", "resume"] }),
  });
  await page.waitForSelector('.guide[data-view="welcome"]');
  await page.click('[data-action="guide-tour"]');
  await page.waitForSelector('.guide[data-chapter="account"]');
  await page.click('[data-action="guide-next"]');
  await page.waitForSelector('.guide[data-step="1"] [role="status"]');
  assert.equal(await page.textContent('.guide [role="status"]'), "Signed in as Ana Souza (ana@example.com).");
  await page.click('[data-action="guide-next"]');
  await page.waitForSelector('.guide[data-view="chapters"]');

  await page.click('.guide [data-chapter="jobs"] button');
  await page.waitForSelector('.guide[data-chapter="jobs"][data-step="0"]');
  assert.equal(await page.getAttribute('[role="tab"][data-tab="search"]', "aria-selected"), "true");
  await page.click('[data-action="guide-next"]');
  await page.waitForSelector('main[data-screen="jobs"]');
  await page.waitForSelector('.guide[data-chapter="jobs"][data-step="1"]');
  // Leaving the chapter keeps where it was left.
  await page.click('[data-action="guide-leave"]');
  await page.waitForSelector('[data-action="guide-go-on"]');
  assert.equal(await page.textContent('[data-action="guide-go-on"]'), "Go on with Finding jobs (step 2 of 3)");

  const mine = await stored(page, guideKey("ana@example.com"));
  assert.deepEqual(
    { welcomed: mine.welcomed, completed: mine.completed, resume: mine.resume, opened: mine.opened },
    { welcomed: true, completed: ["account"], resume: { chapter: "jobs", step: 1 }, opened: true },
  );
  assert.deepEqual((await stored(page, guideKey("bob@example.com"))).completed, ["account", "resume"], "untouched");

  // A reload (a new window) opens the guide where it was.
  await page.reload();
  await page.waitForSelector('.guide[data-chapter="jobs"][data-step="1"]');
  await page.click('[data-action="guide-show"]');
  await page.waitForSelector('main[data-screen="jobs"]');
  await page.click('[data-action="guide-next"]');
  await page.waitForSelector('.guide[data-chapter="jobs"][data-step="2"]');
  await page.click('[data-action="guide-next"]');
  await page.waitForSelector('.guide [data-chapter="jobs"][data-done="true"]');
  assert.deepEqual((await stored(page, guideKey("ana@example.com"))).completed, ["account", "jobs"]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("the guide: hidden it stays closed after a reload, the rail brings it back, and the tour can be skipped", async () => {
  const { page, errors } = await open("");
  await page.waitForSelector('.guide[data-view="welcome"]');
  await page.click('[data-action="guide-never"]');
  await page.waitForFunction(() => !document.querySelector(".guide"));
  assert.equal((await stored(page, guideKey("ana@example.com"))).hidden, true);
  await page.reload();
  await page.waitForSelector('[data-action="open-guide"]');
  // The guide decides once the account and the setup's state are back.
  await settled(page);
  assert.equal(await page.locator(".guide").count(), 0);

  await page.click('[data-action="open-guide"]');
  await page.waitForSelector('.guide[data-view="chapters"]');
  assert.equal((await stored(page, guideKey("ana@example.com"))).hidden, false);
  await page.click('[data-action="guide-skip"]');
  await page.waitForFunction(() => !document.querySelector(".guide"));
  assert.equal((await stored(page, guideKey("ana@example.com"))).tourDone, true);
  assert.deepEqual(errors, []);
  await page.close();
});

test("the guide in Portuguese", async () => {
  const { page, errors } = await open("?lang=pt-BR");
  await page.waitForSelector('.guide[data-view="welcome"]');
  assert.equal(await page.textContent('[data-action="guide-tour"]'), "Mostrar");
  await page.click('[data-action="guide-later"]');
  await page.waitForFunction(() => !document.querySelector(".guide"));
  await page.click('[data-action="open-guide"]');
  await page.waitForSelector('.guide[data-view="chapters"]');
  assert.equal(await page.textContent('.guide [data-chapter="tailor"] button'), "Adaptação");
  assert.deepEqual(errors, []);
  await page.close();
});
