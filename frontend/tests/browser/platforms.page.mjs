// Settings → App's platform integrations in the built page, on the mock
// back end: an update approved by the user, and the paused state mended by
// a reset.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

async function platforms(query = "") {
  const opened = await open(query);
  await opened.page.click('.rail-item[data-target="settings"]');
  await opened.page.click('[role="tab"][data-tab="app"]');
  await opened.page.waitForSelector(".platforms");
  return opened;
}

test("platforms: an update waiting for approval installs once approved", async () => {
  const { page, errors } = await platforms();
  assert.match(await page.textContent('[data-waiting="firstparty.gupy"]'), /It works on: gupy\.io/);
  await page.click('[data-waiting="firstparty.gupy"] [data-action="approve-platform"]');
  await page.waitForSelector('[data-waiting="firstparty.gupy"]', { state: "detached" });
  assert.deepEqual(await calls(page, "UpdatePlatformIntegration"), [["firstparty.gupy", "d1", "p1"]]);
  assert.match(await page.textContent('[data-platform="firstparty.gupy"]'), /version 1\.1\.0/);
  assert.equal(await page.locator('[data-action="reset-platforms"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("platforms: paused until the update data is reset (in Portuguese)", async () => {
  const { page, errors } = await platforms("?platforms=reset&lang=pt-BR");
  assert.match(await page.textContent(".platform-notice"), /Redefina-os para continuar/);
  assert.equal(await page.locator('[data-action="check-platforms"]').count(), 0);
  assert.ok(await page.locator('input[name="platformAutoUpdate"]').isDisabled());
  await page.click('[data-action="reset-platforms"]');
  await page.waitForSelector('.platforms[data-notice=""]');
  assert.deepEqual(await calls(page, "ResetPlatformIntegrationCache"), [[]]);
  await page.click('[data-action="check-platforms"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "CheckPlatformIntegrationUpdates"));
  assert.deepEqual(errors, []);
  await page.close();
});

test("platforms: Google's sign-in in a plain window, ended with “I'm signed in”, then Gupy's given up", async () => {
  const { page, errors } = await platforms();
  await page.waitForSelector('[data-site-signins] [data-google="not-connected"]');
  assert.match(await page.textContent("[data-site-signins]"), /Google is not connected\./);
  assert.match(await page.textContent("[data-linkedin-signed-in]"), /^Not signed in to LinkedIn in the app.s browser yet\.$/);
  await page.click('[data-action="signin-google"]');
  await page.waitForSelector('[data-signin-step="waiting"]');
  assert.equal(await page.locator('[data-action="signin-gupy"]').count(), 0, "one window at a time");
  await page.click('[data-action="signin-done"]');
  await page.waitForSelector('[data-signin-step="done"]');
  await page.waitForSelector('[data-google="connected"]');
  assert.match(await page.textContent('[data-google="connected"]'), /Google is connected \(since .+\)\./);

  await page.click('[data-action="signin-gupy"]');
  await page.waitForSelector('[data-signin-step="waiting"]');
  await page.click('[data-action="signin-cancel"]');
  await page.waitForSelector('[data-signin-step="cancelled"]');
  assert.match(await page.textContent('[data-signin-step="cancelled"]'), /The sign-in was cancelled\./);
  const started = await page.evaluate(() => window.__kestrovaMock.signIns.started.map((s) => s[0]));
  assert.deepEqual(started, ["ConnectGoogle", "SignInGupy"]);
  assert.deepEqual(await calls(page, "FinishSignInWindow"), [
    ["apply", false],
    ["apply", true],
  ]);
  assert.deepEqual(errors, []);
  await page.close();
});

// A sign-in that did not work is said in sentences of the window's
// language, its quotes as the steps write them: a window that ended on an
// error, and "I'm signed in" that the program's check contradicts.
for (const [lang, t] of [
  [
    "en",
    {
      ended: "The sign-in didn't work: the sign-in window closed on an error before you finished; check that Chrome, Edge or Chromium opens on its own, then try again.",
      notYet: "The sign-in didn't work: the site doesn't show you signed in yet; try again, and press “I'm signed in” once you're in.",
    },
  ],
  [
    "pt-BR",
    {
      ended: "O login não deu certo: a janela para entrar fechou com um erro antes de você terminar; confira se o Chrome, o Edge ou o Chromium abre normalmente, depois tente de novo.",
      notYet: "O login não deu certo: o site ainda não aparece como conectado; tente de novo e aperte “Já entrei” depois de entrar.",
    },
  ],
]) {
  test(`platforms (${lang}): a sign-in window that fails, and one the program finds not signed in, say why in a sentence`, async () => {
    const { page, errors } = await platforms(`?signin=fail&lang=${lang}`);
    await page.click('[data-action="signin-solides"]');
    await page.waitForSelector('[data-signin-step="failed"]');
    assert.equal((await page.textContent('[data-signin-step="failed"]')).trim(), t.ended);
    assert.deepEqual(await calls(page, "SignInSolides"), [[]]);
    await page.close();

    const notYet = await platforms(`?signin=notyet&lang=${lang}`);
    await notYet.page.click('[data-action="signin-google"]');
    await notYet.page.waitForSelector('[data-signin-step="waiting"]');
    await notYet.page.click('[data-action="signin-done"]');
    await notYet.page.waitForSelector('[data-signin-step="failed"]');
    assert.equal((await notYet.page.textContent('[data-signin-step="failed"]')).trim(), t.notYet);
    assert.deepEqual([...errors, ...notYet.errors], []);
    await notYet.page.close();
  });
}

test("platforms: without a browser the start is refused", async () => {
  const second = await platforms("?signin=nobrowser");
  await second.page.click('[data-action="signin-gupy"]');
  await second.page.waitForSelector(".site-signin .inline-error");
  assert.match(await second.page.textContent(".site-signin .inline-error"), /Chrome, Edge or Chromium isn't installed/);
  assert.equal(await second.page.locator("[data-signin-step]").count(), 0);
  assert.deepEqual(second.errors, []);
  await second.page.close();
});
