// The LinkedIn screen's profile tab in the built page, on the mock back
// end, in English and in Portuguese: asking for suggestions, a second ask
// while one runs, the notice when LinkedIn changed since, and the hold
// before LinkedIn was read.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openLinkedInTab, setUp } from "./harness.mjs";

setUp();

async function profileTab(query) {
  const opened = await openLinkedInTab(query, "profile");
  await opened.page.waitForSelector('[data-linkedin-tab="profile"] .linkedin-profile');
  return opened;
}

const texts = {
  en: {
    none: "No suggestions yet.",
    make: "Suggest improvements",
    making: "Making suggestions…",
    again: "Suggest again",
    changed: "Your LinkedIn profile changed since these suggestions were made.",
    added: "New on LinkedIn: Orbit · Lead",
    noBaseline: /^Kestrova hasn't read your LinkedIn profile yet/,
  },
  "pt-BR": {
    none: "Ainda não há sugestões.",
    make: "Sugerir melhorias",
    making: "Gerando sugestões…",
    again: "Sugerir de novo",
    changed: "Seu perfil do LinkedIn mudou desde que estas sugestões foram feitas.",
    added: "Novo no LinkedIn: Orbit · Lead",
    noBaseline: /^O Kestrova ainda não leu seu perfil do LinkedIn/,
  },
};

const button = '[data-action="optimize-linkedin"]';

for (const [lang, t] of Object.entries(texts)) {
  test(`${lang}: suggestions are made once at a time and shown with their reasons`, async () => {
    const { page, errors } = await profileTab(`?lang=${lang}`);
    assert.equal(await page.textContent('[data-empty="suggestions"]'), t.none);
    assert.equal(await page.textContent(button), t.make);
    await page.click(button);
    assert.equal(await page.textContent(button), t.making);
    assert.equal(await page.isDisabled(button), true, "no second run from the page while one runs");
    await page.waitForSelector('[data-item="headline"]');
    assert.equal(await page.textContent('[data-item="headline"] [data-field="suggested"]'), "Staff Engineer · Payments platforms");
    assert.match(await page.textContent('[data-item="headline"] [data-field="why"]'), /Recruiters search by level and field\./);
    assert.equal(await page.locator('[data-item="skills"] li').count(), 2);
    assert.equal(await page.locator('[data-edit="0"][data-index="0"]').count(), 1);
    assert.equal(await page.locator('[data-notice="changed"]').count(), 0);
    assert.equal(await page.textContent(button), t.again);
    assert.equal(
      await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "OptimizeLinkedIn").length),
      1,
    );
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a set made before LinkedIn was read again says what changed`, async () => {
    const { page, errors } = await profileTab(`?lang=${lang}&liprofile=changed`);
    await page.waitForSelector('[data-notice="changed"]');
    assert.equal(await page.textContent('[data-notice="changed"] p'), t.changed);
    assert.equal(await page.textContent('[data-changes="added"]'), t.added);
    assert.equal(await page.locator('[data-changes="removed"]').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: before LinkedIn was read nothing can be asked`, async () => {
    const { page, errors } = await profileTab(`?lang=${lang}&liprofile=none`);
    assert.match(await page.textContent('[data-hold="baseline"]'), t.noBaseline);
    assert.equal(await page.isDisabled(button), true);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
