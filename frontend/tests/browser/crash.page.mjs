// Crash reports in Settings → App in the built page, on the mock back end:
// the question when a report waits, the three answers, what is kept and
// removing it. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const uploads = (page) =>
  page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "SetCrashUpload").map((c) => c.args[0]));
const sentOnce = (page) =>
  page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "SendCrashReportsOnce").map((c) => c.args));

async function crashSettings(query = "") {
  const opened = await open(query);
  await opened.page.click('.rail-item[data-target="settings"]');
  await opened.page.click('[role="tab"][data-tab="app"]');
  await opened.page.waitForSelector("fieldset.crash");
  return opened;
}

test("crash: a waiting report is asked about; sending once sends it and keeps asking next time", async () => {
  const { page, errors } = await crashSettings("?crash=ask");
  assert.match(await page.textContent(".crash-ask"), /saved 2 reports/);
  assert.match(await page.textContent(".crash-count"), /^2 reports kept on this computer, 2 waiting to be sent\./);
  await page.click('[data-action="crash-send-once"]');
  // While the pass runs the saved choice is still "ask": a window closed
  // now leaves nothing else behind.
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "SendCrashReportsOnce"));
  assert.equal(await page.evaluate(() => window.__kestrovaMock.run("GetCrashState").upload), "ask");
  await page.waitForSelector('fieldset.crash[data-pending="0"][data-upload="ask"]');
  assert.deepEqual(await sentOnce(page), [[]]);
  assert.deepEqual(await uploads(page), [], "the choice is never saved for a one-time send");
  assert.equal(await page.locator(".crash-ask").count(), 0, "nothing left to ask about");
  assert.equal(await page.inputValue('select[name="crashUpload"]'), "ask");
  assert.deepEqual(errors, []);
  await page.close();
});

test("crash: always and never are kept as the choice", async () => {
  for (const [action, choice, pending] of [
    ["crash-send-always", "always", "0"],
    ["crash-send-never", "never", "2"],
  ]) {
    const { page, errors } = await crashSettings("?crash=ask");
    await page.click(`[data-action="${action}"]`);
    await page.waitForSelector(`fieldset.crash[data-upload="${choice}"][data-pending="${pending}"]`);
    assert.equal(await page.locator(".crash-ask").count(), 0, action);
    assert.deepEqual(await uploads(page), [choice]);
    assert.equal(await page.inputValue('select[name="crashUpload"]'), choice);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test("crash: a failed send shows the upload error and the report still waits, in Portuguese too", async () => {
  const { page, errors } = await crashSettings("?crash=ask&crashFail&lang=pt-BR");
  assert.match(await page.textContent(".crash-ask"), /salvou 2 relatórios/);
  await page.click('[data-action="crash-send-once"]');
  await page.waitForSelector(".crash-error");
  await page.waitForSelector('fieldset.crash[data-upload="ask"][data-pending="2"]');
  assert.match(await page.textContent(".crash-error"), /^O último envio falhou: /);
  assert.deepEqual(await sentOnce(page), [[]]);
  assert.deepEqual(await uploads(page), []);
  // Still waiting, so still asked.
  assert.equal(await page.locator('[data-action="crash-send-once"]').textContent(), "Enviar desta vez");
  assert.deepEqual(errors, []);
  await page.close();
});

test("crash: sent reports are not asked about and can be deleted", async () => {
  const { page, errors } = await crashSettings("?crash=sent");
  assert.equal(await page.locator(".crash-ask").count(), 0);
  assert.match(await page.textContent(".crash-count"), /^1 report kept on this computer, 0 waiting to be sent\./);
  await page.click('[data-action="delete-crash-reports"]');
  await page.waitForFunction(() => document.querySelector(".crash-count")?.textContent?.startsWith("0 reports"));
  assert.equal(await page.isDisabled('[data-action="delete-crash-reports"]'), true);
  assert.deepEqual(errors, []);
  await page.close();
});
