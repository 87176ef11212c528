// The background LinkedIn session on the LinkedIn screen, on the mock back
// end: why reading stopped, the show-window choice, and copying the saved
// page diagnostics, in English and in Portuguese. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

async function linkedInScreen(query) {
  const opened = await open(query);
  await opened.page.click('.rail-item[data-target="linkedin"]');
  await opened.page.waitForSelector(".linkedin-background");
  return opened;
}

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

for (const [lang, captcha, saved, copy, copied, showWindow, ready] of [
  ["en", "LinkedIn showed a captcha. Sign in to LinkedIn again to keep reading it.", "3 page diagnostics saved.",
   "Copy diagnostics", "Copied 3 diagnostics to the clipboard.",
   "Show the browser window while Kestrova reads LinkedIn",
   "Kestrova reads your LinkedIn statistics and connections in the background."],
  ["pt-BR", "O LinkedIn mostrou um captcha. Entre no LinkedIn de novo para continuar a leitura.",
   "3 diagnósticos de página salvos.", "Copiar diagnósticos", "3 diagnósticos copiados para a área de transferência.",
   "Mostrar a janela do navegador enquanto a Kestrova lê o LinkedIn",
   "A Kestrova lê suas estatísticas e conexões do LinkedIn em segundo plano."],
]) {
  test(`${lang}: a stored captcha stop is told with its time, and the diagnostics are copied`, async () => {
    const { page, errors } = await linkedInScreen(`?lang=${lang}&linkedinNeed=captcha&linkedinDiagnostics=3`);
    const box = page.locator(".linkedin-background");
    assert.equal(await box.getAttribute("data-status"), "needs_sign_in");
    const summary = (await page.locator(".linkedin-background-summary").textContent()).trim();
    assert.ok(summary.startsWith(captcha), summary);
    assert.match(summary, /16\/12\/2026|Dec 16, 2026/);
    assert.equal((await page.locator(".linkedin-diagnostics").textContent()).startsWith(saved), true);
    const button = page.locator('[data-action="copy-linkedin-diagnostics"]');
    assert.equal((await button.textContent()).trim(), copy);
    await button.click();
    await page.getByText(copied).waitFor();
    const clip = await page.evaluate(() => window.__kestrovaMock.clipboard);
    assert.equal(clip.length, 1);
    assert.equal(JSON.parse(clip[0]).zentaVoriLinkedInDiagnostics.length, 3);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: the show-window choice is sent and an event changes the state`, async () => {
    const { page, errors } = await linkedInScreen(`?lang=${lang}`);
    assert.equal((await page.locator(".linkedin-background-summary").textContent()).trim(), ready);
    const check = page.getByLabel(showWindow);
    assert.equal(await check.isChecked(), false);
    await check.check();
    await page.waitForFunction(() => document.querySelector('input[name="linkedinShowWindow"]').checked);
    assert.deepEqual(await calls(page, "SetLinkedInShowWindow"), [[true]]);
    // Nothing saved: the copy button is off and nothing reaches the clipboard.
    assert.equal(await page.locator('[data-action="copy-linkedin-diagnostics"]').isDisabled(), true);
    // A read elsewhere in the program stops on a checkpoint.
    await page.evaluate(() =>
      window.__kestrovaMock.emit("linkedin:background", {
        needsSignIn: true, reason: "checkpoint", since: "2026-12-16T12:00:00Z", signingIn: false,
        showWindow: true, diagnostics: 1, signInHere: false,
      }),
    );
    await page.waitForSelector('.linkedin-background[data-status="needs_sign_in"]');
    assert.equal(await page.locator('.linkedin-diagnostics').getAttribute("data-count"), "1");
    assert.equal(await page.locator('[data-action="copy-linkedin-diagnostics"]').isDisabled(), false);
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.clipboard), []);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("a failed copy shows its sentence", async () => {
  const { page, errors } = await linkedInScreen("?linkedinDiagnostics=2&fail=CopyLinkedInDiagnostics&failText=clipboard%20busy");
  await page.click('[data-action="copy-linkedin-diagnostics"]');
  await page.locator(".linkedin-background .inline-error").waitFor();
  assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.clipboard), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test("LinkedIn not signed in on this computer asks for a sign-in", async () => {
  const { page, errors } = await linkedInScreen("?linkedinNotHere");
  assert.equal(await page.locator(".linkedin-background").getAttribute("data-status"), "sign_in_here");
  assert.deepEqual(errors, []);
  await page.close();
});

for (const [lang, again, waiting, signedIn, windowWaiting, confirm] of [
  ["en", "Sign in again", "Sign in to LinkedIn in the window that opened.", "Signed in: Kestrova reads LinkedIn in the background again.",
   "Sign in to LinkedIn in the browser window, then press “I'm signed in”.", "I'm signed in"],
  ["pt-BR", "Entrar de novo", "Entre no LinkedIn na janela que abriu.", "Conectado: a Kestrova volta a ler o LinkedIn em segundo plano.",
   "Entre no LinkedIn na janela do navegador e depois aperte “Já entrei”.", "Já entrei"],
]) {
  test(`${lang}: the sign-in window a sign-in again opens shows its controls; its Cancel keeps the need without an error, “${confirm}” clears it`, async () => {
    const { page, errors } = await linkedInScreen(`?lang=${lang}&linkedinNeed=signed_out&linkedinSignIn`);
    const win = '[data-signin-profile="linkedin"]';
    await page.getByRole("button", { name: again }).click();
    await page.waitForSelector(`${win} [data-signin-step="waiting"]`);
    assert.equal((await page.textContent(`${win} [data-signin-step]`)).trim(), windowWaiting);
    await page.click(`${win} [data-action="signin-cancel"]`);
    await page.waitForSelector('.linkedin-background[data-status="needs_sign_in"]');
    assert.equal(await page.locator(".linkedin-background .inline-error").count(), 0);
    assert.equal(await page.locator(win).count(), 0);

    await page.getByRole("button", { name: again }).click();
    await page.waitForSelector(`${win} [data-signin-step="waiting"]`);
    await page.click(`${win} [data-action="signin-done"]`);
    await page.waitForSelector('.linkedin-background[data-status="ready"]');
    await page.getByText(signedIn).waitFor();
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.signIns.finished), [["linkedin", true], ["linkedin", false]]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: signing in again shows the running sign-in and clears the stored need`, async () => {
    const { page, errors } = await linkedInScreen(`?lang=${lang}&linkedinNeed=checkpoint`);
    const button = page.getByRole("button", { name: again });
    await button.click();
    await page.waitForSelector('.linkedin-background[data-status="signing_in"]');
    assert.equal((await page.locator(".linkedin-signin-status").textContent()).trim(), waiting);
    assert.equal(await button.isDisabled(), true);
    await page.evaluate(() => window.__kestrovaMock.run("MockLinkedInSignInEnd", "ok"));
    await page.waitForSelector('.linkedin-background[data-status="ready"]');
    await page.getByText(signedIn).waitFor();
    assert.equal(await page.locator(".linkedin-signin-status").count(), 0);
    assert.equal(await page.locator('[data-action="linkedin-sign-in-again"]').count(), 0);
    assert.deepEqual(await calls(page, "LinkedInSignInAgain"), [[]]);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("a cancelled sign-in keeps the need without an error; a timed-out one says so", async () => {
  const { page, errors } = await linkedInScreen("?linkedinNeed=signed_out");
  const button = page.getByRole("button", { name: "Sign in again" });
  await button.click();
  await page.waitForSelector('.linkedin-background[data-status="signing_in"]');
  await page.evaluate(() => window.__kestrovaMock.run("MockLinkedInSignInEnd", "cancelled"));
  await page.waitForSelector('.linkedin-background[data-status="needs_sign_in"]');
  await page.waitForFunction(() => !document.querySelector('[data-action="linkedin-sign-in-again"]').disabled);
  assert.equal(await page.locator(".linkedin-background .inline-error").count(), 0);
  assert.equal(await page.locator(".linkedin-signed-in").count(), 0);

  await button.click();
  await page.waitForSelector('.linkedin-background[data-status="signing_in"]');
  await page.evaluate(() => window.__kestrovaMock.run("MockLinkedInSignInEnd", "timeout"));
  await page.getByText("the LinkedIn window waited 5 minutes for you to sign in; try again when you're ready").waitFor();
  assert.equal(await page.locator(".linkedin-background").getAttribute("data-status"), "needs_sign_in");
  assert.deepEqual(errors, []);
  await page.close();
});

for (const [lang, notConnected, connect, gap, readNow, refused, connected] of [
  [
    "en",
    "LinkedIn is not connected yet. Press Connect LinkedIn and sign in to LinkedIn in the window that opens; then Kestrova reads your statistics and connections in the background.",
    "Connect LinkedIn",
    "Recruiters open in LinkedIn once it is connected: Connect LinkedIn, under Background reading.",
    "Read now",
    "LinkedIn is not connected yet. Press Connect LinkedIn under Background reading and sign in to LinkedIn in the window that opens.",
    "Connected: Kestrova now reads your LinkedIn statistics and connections in the background.",
  ],
  [
    "pt-BR",
    "O LinkedIn ainda não está conectado. Clique em Conectar o LinkedIn e entre no LinkedIn na janela que abrir; depois a Kestrova lê suas estatísticas e conexões em segundo plano.",
    "Conectar o LinkedIn",
    "Os recrutadores abrem no LinkedIn quando ele estiver conectado: Conectar o LinkedIn, em Leitura em segundo plano.",
    "Ler agora",
    "O LinkedIn ainda não está conectado. Clique em Conectar o LinkedIn, em Leitura em segundo plano, e entre no LinkedIn na janela que abrir.",
    "Conectado: agora a Kestrova lê suas estatísticas e conexões do LinkedIn em segundo plano.",
  ],
]) {
  test(`${lang}: a LinkedIn never connected is said to be not connected on every tab, and connecting it says so`, async () => {
    const { page, errors } = await linkedInScreen(`?lang=${lang}&linkedinNever`);
    const tabs = await page.locator('[role="tab"][data-tab]').evaluateAll((ts) => ts.map((t) => t.dataset.tab));
    assert.ok(tabs.length >= 5, tabs.join());
    for (const tab of tabs) {
      await page.click(`[role="tab"][data-tab="${tab}"]`);
      await page.waitForSelector(`[data-linkedin-tab="${tab}"]`);
      await page.waitForSelector('.linkedin-background[data-status="not_connected"]');
      assert.equal((await page.locator(".linkedin-background-summary").textContent()).trim(), notConnected, tab);
      assert.equal((await page.locator('[data-action="linkedin-connect"]').textContent()).trim(), connect, tab);
      assert.equal(await page.locator('[data-action="linkedin-sign-in-again"]').count(), 0, tab);
      if (tab === "outreach") {
        await page.waitForSelector('[data-limit="gap"]');
        assert.equal((await page.locator('[data-limit="gap"]').textContent()).trim(), gap);
      }
    }
    // The tab's own read asks nothing of LinkedIn on its own, and a read
    // asked for says why it cannot run.
    await page.click('[role="tab"][data-tab="stats"]');
    await page.getByRole("button", { name: readNow }).click();
    await page.getByText(refused).waitFor();
    assert.equal(await page.getByText(/signed out|saiu do LinkedIn/).count(), 0);

    await page.click('[data-action="linkedin-connect"]');
    await page.waitForSelector('.linkedin-background[data-status="signing_in"]');
    await page.evaluate(() => window.__kestrovaMock.run("MockLinkedInSignInEnd", "ok"));
    await page.waitForSelector(".linkedin-signed-in");
    assert.equal((await page.locator(".linkedin-signed-in").textContent()).trim(), connected);
    assert.equal(await page.locator(".linkedin-background").getAttribute("data-status"), "ready");
    assert.deepEqual(await calls(page, "LinkedInSignInAgain"), [[]]);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
