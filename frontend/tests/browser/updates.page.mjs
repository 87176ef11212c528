// The update part of Settings → App in the built page, on the mock back end.
// Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

async function appSettings(query = "") {
  const opened = await open(query);
  await opened.page.click('.rail-item[data-target="settings"]');
  await opened.page.click('[role="tab"][data-tab="app"]');
  await opened.page.waitForSelector(".updates");
  return opened;
}

test("updates: a check downloads with progress and offers the restart", async () => {
  const { page, errors } = await appSettings();
  assert.equal(await page.textContent(".update-summary"), "Updates have not been checked yet.");
  assert.equal(await page.locator('[data-action="restart-to-update"]').count(), 0);
  await page.click('[data-action="check-updates"]');
  // The download's progress arrives as update:state events. What the page
  // shows while it downloads is read in one look: on a busy machine the
  // mock's short download can end between two reads.
  const seen = await page.waitForFunction(() => {
    if (!document.querySelector('.updates[data-status="downloading"] progress.update-progress')) return null;
    return {
      summary: document.querySelector(".update-summary")?.textContent ?? "",
      checks: document.querySelectorAll('[data-action="check-updates"]').length,
    };
  });
  const downloading = await seen.jsonValue();
  assert.match(downloading.summary, /^Downloading version 1\.4\.0: \d+%$/);
  assert.equal(downloading.checks, 0, "no second check while downloading");
  await page.waitForSelector('.updates[data-status="ready"]');
  assert.equal(await page.textContent(".update-summary"), "Version 1.4.0 is ready. Restart Kestrova to finish installing it.");
  assert.equal(await page.locator("progress.update-progress").count(), 0);
  await page.click('[data-action="restart-to-update"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "RestartToUpdate"));
  assert.deepEqual(await calls(page, "RestartToUpdate"), [[]]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("updates: a batch being sent holds the downloaded update at waiting", async () => {
  const { page, errors } = await appSettings("?busy");
  await page.click('[data-action="check-updates"]');
  await page.waitForSelector('.updates[data-status="waiting"]');
  assert.equal(
    await page.textContent(".update-summary"),
    "Version 1.4.0 is downloaded. It installs once the applications being sent have finished.",
  );
  assert.equal(await page.getAttribute("progress.update-progress", "value"), "1");
  assert.equal(await page.locator('[data-action="restart-to-update"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("updates: a copy that cannot update itself points to the release page, in Portuguese too", async () => {
  const { page, errors } = await appSettings("?update=available&lang=pt-BR");
  assert.equal(await page.textContent(".update-summary"), "A versão 1.4.0 está disponível.");
  assert.match(await page.textContent(".update-note"), /tarball/);
  assert.equal(await page.textContent('[data-action="open-release-page"]'), "Abrir a página de lançamento");
  await page.click('[data-action="open-release-page"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "OpenReleasePage"));
  assert.equal(await page.locator('[data-action="restart-to-update"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("updates: a development build says why and offers nothing", async () => {
  const { page, errors } = await appSettings("?update=disabled");
  assert.equal(await page.textContent(".update-summary"), "This copy does not update itself.");
  assert.equal(await page.textContent(".update-reason"), "This is a development build (dev): it does not update itself.");
  assert.equal(await page.locator(".update-actions button").count(), 0);
  assert.equal(await page.locator('input[name="autoUpdateCheck"]').count(), 0, "no setting that cannot apply");
  assert.deepEqual(errors, []);
  await page.close();
});

test("updates: automatic checks are turned off and a failed check shows its error", async () => {
  const { page, errors } = await appSettings("?update=error");
  assert.equal(await page.textContent(".update-error"), "No update information is published yet.");
  assert.match(await page.textContent(".update-checked"), /^Last checked /);
  await page.uncheck('input[name="autoUpdateCheck"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "SetAutoUpdateCheck"));
  assert.deepEqual(await calls(page, "SetAutoUpdateCheck"), [[false]]);
  assert.equal(await page.isChecked('input[name="autoUpdateCheck"]'), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test("updates: a refused restart is shown where it happened", async () => {
  const { page, errors } = await appSettings("?update=ready&fail=RestartToUpdate&failText=" +
    encodeURIComponent("applications are being sent: restart when the batch has finished (or cancel it first)"));
  await page.click('[data-action="restart-to-update"]');
  await page.waitForSelector('.updates [role="alert"]');
  assert.match(await page.textContent('.updates [role="alert"]'), /applications are being sent/);
  assert.deepEqual(errors, []);
  await page.close();
});
