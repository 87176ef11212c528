// The setup's LinkedIn step on the mock back end: "Connect LinkedIn" reads
// the profile and goes on to the résumé, a read can be stopped, a browser
// code reads as a sentence, the sign-in window LinkedIn asks for is
// followed, confirmed, stopped or cancelled (neutrally, as Settings shows
// it), and the LinkedIn screen's step that could not reach LinkedIn reads
// as a sentence, never the browser's words, in English and in Portuguese.
// Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, openLinkedIn, setUp } from "./harness.mjs";

setUp();

for (const [lang, connect, stopped, closed, queuedText, waitingText, signedIn, cancelledText, unreachable] of [
  ["en", "Connect LinkedIn", "The LinkedIn read was stopped; nothing was saved.",
   "The LinkedIn window was closed before your profile was read.",
   "The LinkedIn window opens once Kestrova's LinkedIn browser has finished what it is doing…",
   "Sign in to LinkedIn in the browser window, then press “I'm signed in”.", "I'm signed in",
   "The LinkedIn sign-in was cancelled.",
   "LinkedIn couldn't be reached. Check your internet connection, then try again."],
  ["pt-BR", "Conectar o LinkedIn", "A leitura do LinkedIn foi interrompida; nada foi salvo.",
   "A janela do LinkedIn foi fechada antes de o seu perfil ser lido.",
   "A janela do LinkedIn abre assim que o navegador do LinkedIn do Kestrova terminar o que está fazendo…",
   "Entre no LinkedIn na janela do navegador e depois aperte “Já entrei”.", "Já entrei",
   "O login no LinkedIn foi cancelado.",
   "Não foi possível acessar o LinkedIn. Confira sua conexão com a internet e tente de novo."],
]) {
  test(`${lang}: cancelling one's own LinkedIn sign-in reads as Settings says it, not as an error`, async () => {
    const { page, errors } = await open(`?fresh&signedin&lang=${lang}&linkedinSignIn`);
    const win = '[data-signin-profile="linkedin"]';
    await page.click('[data-action="connect-linkedin"]');
    await page.waitForSelector(win);
    await page.evaluate(() => window.__kestrovaMock.signIns.open("linkedin"));
    await page.click(`${win} [data-action="signin-cancel"]`);
    await page.waitForSelector("[data-linkedin-note]");
    assert.equal((await page.textContent("[data-linkedin-note]")).trim(), cancelledText);
    assert.equal(await page.locator('.linkedin-import [role="alert"]').count(), 0, "no error shown");
    assert.equal(await page.locator('[data-step="linkedin"]').count(), 1, "the step stays, to connect again or skip");
    assert.equal(await page.locator('[data-action="connect-linkedin"]').isDisabled(), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a LinkedIn step that cannot reach LinkedIn says so in the page's words`, async () => {
    const { page, errors } = await openLinkedIn("outreach", `?lang=${lang}`);
    await page.click('[data-draft="1"] [data-action="open-invite"]');
    await page.waitForSelector('[data-step-active="yes"]');
    await page.evaluate(() => window.__kestrovaMock.run("MockLinkedInStepEnd", "unreachable"));
    await page.waitForSelector('[data-step-phase="error"]');
    const step = await page.textContent(".linkedin-step");
    assert.equal(await page.textContent('.linkedin-step [data-field="step-message"]'), unreachable);
    assert.doesNotMatch(step, /cdp|net::|https?:|navigation/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: the sign-in window LinkedIn asks for shows its progress, “${signedIn}” once open, and Stop closes it`, async () => {
    const { page, errors } = await open(`?fresh&signedin&lang=${lang}&linkedinSignIn&signin=queued`);
    const win = '[data-signin-profile="linkedin"]';
    await page.click('[data-action="connect-linkedin"]');
    await page.waitForSelector(`${win} [data-signin-step="queued"]`);
    assert.equal((await page.textContent(`${win} [data-signin-step]`)).trim(), queuedText);
    assert.equal(await page.locator(`${win} [data-action="signin-done"]`).count(), 0, "no sign-in to report before the window opens");
    assert.equal(await page.locator(`${win} [data-action="signin-cancel"]`).count(), 1);
    await page.evaluate(() => window.__kestrovaMock.signIns.open("linkedin"));
    await page.waitForSelector(`${win} [data-signin-step="waiting"]`);
    assert.equal((await page.textContent(`${win} [data-signin-step]`)).trim(), waitingText);
    assert.equal((await page.textContent(`${win} [data-action="signin-done"]`)).trim(), signedIn);

    // The read's Stop reaches the window: closed as a cancel, nothing saved.
    await page.click('[data-action="stop-linkedin"]');
    await page.getByText(stopped).waitFor();
    assert.equal(await page.locator(win).count(), 0);
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.signIns.finished), []);

    // Again, signed in this time: the read goes on to the résumé.
    await page.click('[data-action="connect-linkedin"]');
    await page.waitForSelector(`${win} [data-signin-step="queued"]`);
    await page.evaluate(() => window.__kestrovaMock.signIns.open("linkedin"));
    await page.click(`${win} [data-action="signin-done"]`);
    await page.waitForSelector('[data-step="resume"]');
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.signIns.finished), [["linkedin", false]]);
    assert.deepEqual(errors, []);
    await page.close();
  });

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
