// The program still starting when the page begins (the mock's "starting"):
// the page waits it out rather than showing its refusal, a first start
// opens on the setup, and the day's posting check is asked for once start-up
// has ended, in either language. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) => page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).length, name);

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
    const { page, errors } = await open(`?starting=1500&lang=${lang}`);
    await page.waitForSelector('main[data-screen="tracker"]');
    await page.waitForTimeout(500);
    assert.equal(await calls(page, "AutoCheckJobs"), 0, "asked while the program was still starting");
    await page.waitForFunction(() => window.__kestrovaMock.gate === "open", null, { timeout: 5000 });
    await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "AutoCheckJobs"), null, { timeout: 5000 });
    await page.waitForTimeout(300);
    assert.equal(await calls(page, "AutoCheckJobs"), 1);
    assert.equal(await page.locator(".notice").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
