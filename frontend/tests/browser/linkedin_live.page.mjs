// The in-app LinkedIn view on the mock back end: a shown LinkedIn page
// opens the panel with its kind's caption and the view's own live picture;
// "use LinkedIn's own window" and "close" take it away, and a refusal (an
// assist step still running) stays on it as a sentence; in English and in
// Portuguese. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

for (const [lang, caption, ownWindow, close] of [
  ["en", "Sign in to LinkedIn here", "Use LinkedIn's own window", "Close"],
  ["pt-BR", "Entre no LinkedIn aqui", "Usar a janela própria do LinkedIn", "Fechar"],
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
    assert.equal(await panel.count(), 1);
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
  await page.waitForTimeout(400);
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
