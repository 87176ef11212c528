// The LinkedIn screen's profile tab in the built page, on the mock back
// end, in English and in Portuguese: asking for suggestions, a second ask
// while one runs, the notice when LinkedIn changed since, the hold before
// LinkedIn was read, and filling, saving and marking suggestions.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openLinkedIn, setUp } from "./harness.mjs";

setUp();

async function profileTab(query) {
  const opened = await openLinkedIn("profile", query);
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
    fill: "Fill in on LinkedIn",
    save: "Save for me",
    done: "Done",
    mark: "Mark as done",
    unmark: "Not done yet",
    holdStep: "A LinkedIn step is open: finish it in the LinkedIn window, or stop it.",
    holdPaused: "Paused after a LinkedIn warning: clear it first.",
    next: "Next: PostgreSQL",
    wait: /^wait \d+ more seconds before Kestrova saves the next edit for you/,
  },
  "pt-BR": {
    none: "Ainda não há sugestões.",
    make: "Sugerir melhorias",
    making: "Gerando sugestões…",
    again: "Sugerir de novo",
    changed: "Seu perfil do LinkedIn mudou desde que estas sugestões foram feitas.",
    added: "Novo no LinkedIn: Orbit · Lead",
    noBaseline: /^O Kestrova ainda não leu seu perfil do LinkedIn/,
    fill: "Preencher no LinkedIn",
    save: "Salvar por mim",
    done: "Feita",
    mark: "Marcar como feita",
    unmark: "Ainda não feita",
    holdStep: "Há um passo do LinkedIn aberto: termine na janela do LinkedIn ou pare o passo.",
    holdPaused: "Pausado depois de um aviso do LinkedIn: resolva isso primeiro.",
    next: "Próxima: PostgreSQL",
    wait: /^aguarde mais \d+ segundos antes de a Kestrova salvar a próxima edição por você/,
  },
};

const button = '[data-action="optimize-linkedin"]';
const endStep = (page, outcome, via) =>
  page.evaluate(([o, v]) => window.__kestrovaMock.run("MockLinkedInSuggestionEnd", o, v), [outcome, via]);
const callsOf = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const actions = (key) => `.suggestion-actions[data-key="${key}"]`;

for (const [lang, t] of Object.entries(texts)) {
  test(`${lang}: suggestions are made once at a time and shown with their reasons`, async () => {
    // The run is held until the page was seen running: a busy machine may
    // take longer than the mock's run between two looks.
    const { page, errors } = await profileTab(`?lang=${lang}&hold=OptimizeLinkedIn`);
    assert.equal(await page.textContent('[data-empty="suggestions"]'), t.none);
    assert.equal(await page.textContent(button), t.make);
    await page.click(button);
    assert.equal(await page.textContent(button), t.making);
    assert.equal(await page.isDisabled(button), true, "no second run from the page while one runs");
    await page.evaluate(() => window.__kestrovaMock.release("OptimizeLinkedIn"));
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

for (const [lang, t] of Object.entries(texts)) {
  test(`${lang}: a suggestion is filled in, saved for the user once allowed, and marked`, async () => {
    const { page, errors } = await profileTab(`?lang=${lang}`);
    await page.click(button);
    await page.waitForSelector(actions("headline"));
    // Without the consent there is no Save button; filling needs none.
    assert.equal(await page.isChecked('[data-action="allow-saving"]'), false);
    assert.equal(await page.locator('[data-action="save-suggestion"]').count(), 0);
    assert.equal(await page.textContent(`${actions("headline")} [data-action="fill-suggestion"]`), t.fill);

    await page.click(`${actions("headline")} [data-action="fill-suggestion"]`);
    assert.deepEqual(await callsOf(page, "FillLinkedInSuggestion"), [["headline"]]);
    // While the step runs every suggestion says why it waits.
    await page.waitForSelector(`${actions("about")} [data-hold-fill="step"]`);
    assert.equal(await page.textContent(`${actions("about")} [data-hold-fill="step"]`), t.holdStep);
    assert.equal(await page.isDisabled(`${actions("about")} [data-action="fill-suggestion"]`), true);
    await endStep(page, "submitted", "user");
    await page.waitForSelector(`${actions("headline")}[data-applied="yes"]`);
    assert.equal(await page.textContent(`${actions("headline")} [data-field="applied"]`), t.done);
    assert.equal(await page.isDisabled(`${actions("about")} [data-action="fill-suggestion"]`), false);

    // Saving for the user: the next skill, then the gap holds the next save.
    await page.check('[data-action="allow-saving"]');
    await page.waitForSelector(`${actions("skills")} [data-action="save-suggestion"]`);
    assert.deepEqual(await callsOf(page, "AllowLinkedInSaving"), [[true]]);
    assert.equal(await page.textContent(`${actions("skills")} [data-action="save-suggestion"]`), t.save);
    await page.click(`${actions("skills")} [data-action="save-suggestion"]`);
    await page.waitForSelector(`${actions("about")} [data-hold-fill="step"]`);
    await endStep(page, "submitted", "app");
    await page.waitForSelector('[data-skill="Kafka"][data-applied="yes"]');
    assert.equal(await page.textContent('[data-field="next-skill"]'), t.next);
    await page.click(`${actions("about")} [data-action="save-suggestion"]`);
    await page.waitForSelector(`${actions("about")} .inline-error`);
    assert.match(await page.textContent(`${actions("about")} .inline-error`), t.wait);

    // By hand: a note marked, the headline unmarked.
    await page.click(`${actions("note-0")} [data-action="mark-suggestion"]`);
    await page.waitForSelector(`${actions("note-0")}[data-applied="yes"]`);
    assert.equal(await page.textContent(`${actions("note-0")} [data-action="mark-suggestion"]`), t.unmark);
    await page.click(`${actions("headline")} [data-action="mark-suggestion"]`);
    await page.waitForSelector(`${actions("headline")}[data-applied="no"]`);
    assert.equal(await page.textContent(`${actions("headline")} [data-action="mark-suggestion"]`), t.mark);
    assert.deepEqual(await callsOf(page, "SetLinkedInSuggestionApplied"), [["note-0", true], ["headline", false]]);

    // A new set starts with nothing done.
    await page.click(button);
    await page.waitForSelector(`${actions("note-0")}[data-applied="no"]`);
    assert.equal(await page.locator('[data-applied="yes"]').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: after a LinkedIn warning nothing is filled in until it is cleared`, async () => {
    const { page, errors } = await profileTab(`?lang=${lang}&liprofile=changed&outreach=paused`);
    await page.waitForSelector(`${actions("headline")} [data-hold-fill="paused"]`);
    assert.equal(await page.textContent(`${actions("headline")} [data-hold-fill="paused"]`), t.holdPaused);
    assert.equal(await page.isDisabled(`${actions("headline")} [data-action="fill-suggestion"]`), true);
    // Marking by hand still works.
    assert.equal(await page.isDisabled(`${actions("headline")} [data-action="mark-suggestion"]`), false);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
