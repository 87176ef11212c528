// The setup's LinkedIn step on the mock back end: "Connect LinkedIn" reads
// the profile and goes on to the résumé, a read can be stopped, a browser
// code reads as a sentence, in English and in Portuguese. Run after the
// build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

for (const [lang, connect, stopped, closed] of [
  ["en", "Connect LinkedIn", "The LinkedIn read was stopped; nothing was saved.",
   "The LinkedIn window was closed before your profile was read."],
  ["pt-BR", "Conectar o LinkedIn", "A leitura do LinkedIn foi interrompida; nada foi salvo.",
   "A janela do LinkedIn foi fechada antes de o seu perfil ser lido."],
]) {
  test(`${lang}: Connect LinkedIn reads the profile and goes on to the résumé`, async () => {
    const { page, errors } = await open(`?fresh&signedin&lang=${lang}`);
    const button = page.locator('[data-action="connect-linkedin"]');
    await button.waitFor();
    assert.equal((await button.textContent()).trim(), connect);
    await button.click();
    await page.waitForSelector('[data-step="resume"]');
    const state = await page.evaluate(() => window.__kestrovaMock.run("GetState"));
    assert.equal(state.hasLinkedIn, true);
    assert.ok(state.profile.basics.links.some((l) => l.label === "LinkedIn"));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a read in progress shows its progress and can be stopped`, async () => {
    const { page, errors } = await open(`?fresh&signedin&lang=${lang}&linkedinWait`);
    await page.click('[data-action="connect-linkedin"]');
    await page.waitForSelector('[data-status="reading_profile"]');
    assert.equal(await page.locator('[data-action="connect-linkedin"]').isDisabled(), true);
    await page.click('[data-action="stop-linkedin"]');
    await page.getByText(stopped).waitFor();
    assert.equal(await page.locator('[data-step="linkedin"]').count(), 1, "a stopped read stays on the step");
    const calls = await page.evaluate(() => window.__kestrovaMock.calls.map((c) => c.name));
    assert.ok(calls.includes("CancelLinkedIn"));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a closed LinkedIn window reads as a sentence`, async () => {
    const { page, errors } = await open(`?fresh&signedin&lang=${lang}&linkedinFail=linkedin_window_closed`);
    await page.click('[data-action="connect-linkedin"]');
    await page.getByText(closed).waitFor();
    assert.equal(await page.locator('[data-step="linkedin"]').count(), 1);
    assert.equal(await page.locator('[data-action="connect-linkedin"]').isDisabled(), false);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("signed out, the LinkedIn step says it needs the account and can be skipped", async () => {
  const { page, errors } = await open("?fresh");
  await page.waitForSelector('[data-needs="linkedin"]');
  assert.equal(await page.locator('[data-action="connect-linkedin"]').count(), 0);
  await page.click('[data-action="skip-linkedin"]');
  await page.waitForSelector('[data-step="resume"]');
  assert.deepEqual(errors, []);
  await page.close();
});
