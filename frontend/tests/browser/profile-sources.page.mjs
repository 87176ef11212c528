// Profile → Sources in the built page, on the mock back end: the LinkedIn
// profile is read from here too, in English and in Portuguese; signed out,
// the tab says what the read needs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

async function sources(query) {
  const opened = await open(query);
  await opened.page.click('.rail-item[data-target="profile"]');
  await opened.page.click('[role="tab"][data-tab="sources"]');
  await opened.page.waitForSelector('[data-source="linkedin"]');
  return opened;
}

for (const [lang, before, connect, after] of [
  ["en", "Your LinkedIn profile has not been read yet.", "Connect LinkedIn", "Your LinkedIn profile has been read."],
  ["pt-BR", "Seu perfil do LinkedIn ainda não foi lido.", "Conectar o LinkedIn", "Seu perfil do LinkedIn foi lido."],
]) {
  test(`${lang}: Profile → Sources reads the LinkedIn profile`, async () => {
    const { page, errors } = await sources(`?lang=${lang}`);
    assert.equal(await page.textContent('[data-source="linkedin"]'), before);
    assert.doesNotMatch(await page.textContent(".sources"), /not available|não está disponível/);
    assert.equal((await page.textContent('.sources [data-action="connect-linkedin"]')).trim(), connect);
    await page.click('.sources [data-action="connect-linkedin"]');
    await page.waitForFunction((t) => document.querySelector('[data-source="linkedin"]')?.textContent === t, after);
    assert.equal((await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "ConnectLinkedIn"))).length, 1);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("signed out, Profile → Sources says the LinkedIn read needs the account", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="settings"]');
  await page.click('[role="tab"][data-tab="account"]');
  await page.click('[data-action="sign-out"]');
  await page.waitForSelector('[data-signed-in="false"]');
  await page.click('.rail-item[data-target="profile"]');
  await page.click('[role="tab"][data-tab="sources"]');
  await page.waitForSelector(".sources .muted");
  assert.match(await page.textContent(".sources .muted"), /^Reading your LinkedIn profile needs your Kestrova account/);
  assert.equal(await page.locator('.sources [data-action="connect-linkedin"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});
