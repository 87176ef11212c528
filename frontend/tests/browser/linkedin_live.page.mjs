// The in-app LinkedIn view on the mock back end: a shown LinkedIn page
// opens the panel with its kind's caption and the view's own live picture;
// "use LinkedIn's own window" and "close" take it away, and a refusal (an
// assist step still running) stays on it as a sentence; in English and in
// Portuguese. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, settled, setUp } from "./harness.mjs";

setUp();

for (const [lang, caption, ownWindow, close, busy, generic] of [
  ["en", "Sign in to LinkedIn here", "Use LinkedIn's own window", "Close",
   "the assisted LinkedIn window is busy: stop its step first", "Something went wrong. Please try again."],
  ["pt-BR", "Entre no LinkedIn aqui", "Usar a janela própria do LinkedIn", "Fechar",
   "a janela do LinkedIn está ocupada: pare o passo atual primeiro", "Algo deu errado. Tente de novo."],
]) {
  test(`${lang}: a LinkedIn sign-in shows in the app and moves to its own window`, async () => {
    const { page, errors } = await open(`?signedin&lang=${lang}&linkedinLive=sign_in`);
    const panel = page.locator('[data-screen="linkedin-live"]');
    await panel.waitFor();
    assert.equal(await panel.getAttribute("data-kind"), "sign_in");
    assert.equal((await panel.locator("h2").textContent()).trim(), caption);
    // The view connects through its own binding, not the application tabs'.
    await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "LinkedInLiveConnect"));
    const button = panel.locator('[data-action="linkedin-use-window"]');
    assert.equal((await button.textContent()).trim(), ownWindow);
    await button.click();
    await panel.waitFor({ state: "detached" });
    const state = await page.evaluate(() => window.__kestrovaMock.run("GetLinkedInLive"));
    assert.deepEqual(state, { open: false, kind: "", window: true });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: closing while a step runs is refused and the view stays`, async () => {
    const { page, errors } = await open(`?signedin&lang=${lang}&linkedinLive=assist&linkedinLiveBusy`);
    const panel = page.locator('[data-screen="linkedin-live"]');
    await panel.waitFor();
    const closeButton = panel.locator('[data-action="linkedin-live-close"]');
    assert.equal((await closeButton.textContent()).trim(), close);
    await closeButton.click();
    await panel.locator('[role="alert"]').waitFor();
    assert.equal((await panel.locator('[role="alert"]').textContent()).trim(), busy);
    assert.equal(await panel.count(), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a technical failure shows as the page's sentence, not its raw text`, async () => {
    const raw = "live: connect ws://127.0.0.1:4431/devtools/page/AB12: connection reset by peer";
    const { page, errors } = await open(`?signedin&lang=${lang}&linkedinLive=view&fail=LinkedInUseWindow&failText=${encodeURIComponent(raw)}`);
    const panel = page.locator('[data-screen="linkedin-live"]');
    await panel.waitFor();
    await panel.locator('[data-action="linkedin-use-window"]').click();
    await panel.locator('[role="alert"]').waitFor();
    assert.equal((await panel.locator('[role="alert"]').textContent()).trim(), generic);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// The LinkedIn view sizes its own picture; the application tabs' hub,
// which has no view open here, is never asked (it would refuse, and the
// panel would drop its connection).
test("a resized LinkedIn view tells its own hub the new size and stays connected", async () => {
  const { page, errors } = await open("?signedin&linkedinLive=sign_in");
  await page.locator('[data-screen="linkedin-live"] [data-live-canvas]').waitFor();
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "LinkedInLiveConnect"));
  const size = page.viewportSize();
  await page.setViewportSize({ width: size.width - 120, height: size.height - 80 });
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "LinkedInLiveResize"));
  await settled(page);
  const names = await page.evaluate(() => window.__kestrovaMock.calls.map((c) => c.name));
  assert.ok(!names.includes("LiveResize"), names.join(", "));
  assert.ok(!names.includes("LiveClose"), names.join(", "));
  assert.equal(await page.locator('[data-screen="linkedin-live"] [data-lost]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("nothing shown: no LinkedIn panel", async () => {
  const { page, errors } = await open("?signedin");
  await page.waitForSelector('[data-screen="tracker"]');
  assert.equal(await page.locator('[data-screen="linkedin-live"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});
