// The program still starting when the page begins (the mock's "starting"):
// the page waits it out rather than showing its refusal, a first start
// opens on the setup, and the day's posting check is asked for once start-up
// has ended, in either language. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, settled, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) => page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).length, name);
// Marks each call the page makes with where the program was in its life
// (the mock's gate) when it was made, so a test reads whether a call came
// while the program was still starting, however late the page got going.
const markGate = (page) =>
  page.addInitScript(() => {
    let mock;
    Object.defineProperty(window, "__kestrovaMock", {
      configurable: true,
      get: () => mock,
      set(m) {
        mock = m;
        const push = m.calls.push.bind(m.calls);
        m.calls.push = (c) => push({ ...c, gate: m.gate });
      },
    });
  });

for (const lang of ["en", "pt-BR"]) {
  test(`a first start whose program is still starting opens on the setup (${lang})`, async () => {
    const { page, errors } = await open(`?fresh&starting=1500&lang=${lang}`);
    await page.waitForSelector('[data-action="skip-linkedin"]', { timeout: 10000 });
    assert.equal(await page.getAttribute("main", "data-screen"), "onboarding");
    // It was refused at first, and shows nothing of it.
    assert.ok((await calls(page, "GetState")) > 1);
    assert.equal(await page.locator(".notice").count(), 0);
    assert.doesNotMatch(await page.textContent("body"), /still starting|ainda está iniciando/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`the day's posting check is asked for once start-up has ended (${lang})`, async () => {
    const { page, errors } = await open(`?starting=1500&lang=${lang}`, {}, "light", markGate);
    await page.waitForSelector('main[data-screen="tracker"]');
    await page.waitForFunction(() => window.__kestrovaMock.gate === "open", null, { timeout: 10000 });
    await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "AutoCheckJobs"), null, { timeout: 10000 });
    const gates = await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "AutoCheckJobs").map((c) => c.gate));
    assert.ok(!gates.includes("starting"), "asked while the program was still starting");
    await settled(page);
    assert.equal(await calls(page, "AutoCheckJobs"), 1);
    assert.equal(await page.locator(".notice").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
