// The Jobs screen in the page's own words, in English and in Portuguese, on
// the mock back end: a posting's work mode on its card and its page (and
// "unknown" nowhere), and a folder nothing could show said with where the
// file is. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open as openPage, putOffGuide, setUp } from "./harness.mjs";

setUp();

async function open(query) {
  const opened = await openPage(query);
  await putOffGuide(opened.page);
  await opened.page.click('.rail-item[data-target="jobs"]');
  await opened.page.click('[data-view="all"]');
  await opened.page.waitForSelector(".job-row");
  return opened;
}

const description = "We build rockets and need someone to write the software that flies them.";

for (const [lang, w] of [
  ["en", { hybrid: "Hybrid", remote: "Remote", folder: "No file manager opened. The file is in " }],
  ["pt-BR", { hybrid: "Híbrido", remote: "Remoto", folder: "Nenhum gerenciador de arquivos abriu. O arquivo está em " }],
]) {
  test(`jobs (${lang}): a work mode reads in the page's words on the card and the page, and an unknown one not at all`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    // The mock's postings alternate between remote and hybrid ones.
    const places = await page.locator(".job-row .job-place").allTextContents();
    assert.ok(places.some((p) => p.endsWith(` · ${w.hybrid}`)), places.join(" | "));
    assert.ok(places.some((p) => p.endsWith(` · ${w.remote}`)), places.join(" | "));
    assert.ok(places.every((p) => !/\b(?:hybrid|remote|onsite|unknown)\b/.test(p)), places.join(" | "));

    // A job added by hand names no mode: the program stores "unknown".
    await page.click('[data-action="add-job-open"]');
    await page.fill('.add-job input[name="title"]', "Flight Software Engineer");
    await page.fill('.add-job input[name="company"]', "Rocket Co");
    await page.fill('.add-job input[name="location"]', "Lisbon, Portugal");
    await page.fill('.add-job textarea[name="description"]', description);
    await page.click('[data-action="add-job"]');
    await page.waitForSelector(".job-page h2");
    const id = await page.getAttribute(".job-page", "data-job");
    const view = await page.evaluate((j) => window.__kestrovaMock.run("GetJob", j), id);
    assert.equal(view.view.workMode, "unknown");
    assert.equal((await page.textContent(".job-page .job-company")).trim(), "Rocket Co · Lisbon, Portugal");
    await page.click(".job-page > button.link");
    await page.waitForSelector(`.job-row[data-job="${id}"]`);
    assert.equal(await page.textContent(`.job-row[data-job="${id}"] .job-place`), "Lisbon, Portugal");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`documents (${lang}): with no file manager either, Show in folder says so and where the file is`, async () => {
    const { page, errors } = await open(`?lang=${lang}&openNothing&folderNothing`);
    await page.click('.job-row[data-job="greenhouse:soylent:1007"] .job-open');
    await page.waitForSelector('.job-page[data-job="greenhouse:soylent:1007"]');
    await page.click('.job-page [data-tab="resume"]');
    await page.click('[data-action="open-pdf"]');
    await page.waitForSelector(".open-failed");
    const path = await page.getAttribute(".open-failed", "data-open-failed");
    await page.click('[data-action="show-in-folder"]');
    // A note beside what did not open, in sentences: where the file is.
    await page.waitForSelector(".open-failed [data-folder-note]");
    const shown = (await page.textContent(".open-failed [data-folder-note]")).trim();
    assert.equal(shown, `${w.folder}${path.slice(0, path.lastIndexOf("/"))}.`);
    assert.doesNotMatch(shown, /status|opener|show .* in its folder/);
    assert.equal(await page.locator(".job-docs .inline-error").count(), 0, "no failure shown");
    assert.deepEqual(errors, []);
    await page.close();
  });
}
