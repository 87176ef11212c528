// The LinkedIn screen's profile items in the built page, on the mock back
// end, in English and in Portuguese: an item filled in the LinkedIn window
// and ticked off once saved there, the buttons held while a step is open or
// a warning pause holds, the project form's limit, and a refusal shown.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openLinkedIn, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const endStep = (page, outcome) => page.evaluate((o) => window.__kestrovaMock.run("MockLinkedInStepEnd", o), outcome);

async function itemsTab(query) {
  const opened = await openLinkedIn("profile", query);
  await opened.page.waitForSelector(".linkedin-items");
  return opened;
}

const item = (kind) => `[data-profile-item="${kind}"]`;
const fill = (kind) => `${item(kind)} [data-action="fill-item"]`;

const texts = {
  en: {
    title: "Add to your LinkedIn profile",
    stepHold: "A LinkedIn step is open: finish or stop it first.",
    pauseHold: "Paused after a LinkedIn warning: clear it above first.",
    done: "Done",
    notDone: "Not yet",
    added: "Added: English",
    again: "Fill in again",
    next: "Fill in the next one",
    applied: "Done.",
    dismissed: "You closed it without sending.",
    tooLong: "Keep the name to 255 characters.",
    noLocation: "add your location to your profile first",
  },
  "pt-BR": {
    title: "Adicione ao seu perfil do LinkedIn",
    stepHold: "Há um passo do LinkedIn aberto: termine ou pare primeiro.",
    pauseHold: "Pausado após um aviso do LinkedIn: resolva isso acima primeiro.",
    done: "Feito",
    notDone: "Ainda não",
    added: "Adicionados: English",
    again: "Preencher de novo",
    next: "Preencher o próximo",
    applied: "Pronto.",
    dismissed: "Você fechou sem enviar.",
    tooLong: "Use no máximo 255 caracteres no nome.",
    noLocation: "adicione primeiro sua localização ao perfil",
  },
};

for (const [lang, t] of Object.entries(texts)) {
  test(`${lang}: an item opens in the LinkedIn window and is ticked off once saved there`, async () => {
    const { page, errors } = await itemsTab(`?lang=${lang}`);
    assert.equal(await page.textContent(".linkedin-items h2"), t.title);
    assert.equal(await page.locator("[data-profile-item]").count(), 5);
    assert.equal(await page.textContent(`${item("location")} [data-field="done"]`), t.notDone);

    await page.click(fill("location"));
    await page.waitForSelector('.linkedin-step[data-step-active="yes"]');
    assert.deepEqual((await calls(page, "FillLinkedInProfileItem")).at(-1), ["location", { name: "", description: "" }]);
    // While the step is open nothing else is filled, and the page says why.
    assert.equal(await page.textContent('.linkedin-items [data-hold="step"]'), t.stepHold);
    for (const kind of ["location", "language", "open_to_work", "internal_mobility"]) {
      assert.equal(await page.isDisabled(fill(kind)), true, kind);
    }

    // Closed without saving: nothing is ticked.
    await endStep(page, "dismissed");
    await page.waitForSelector('.linkedin-step[data-step-phase="dismissed"]');
    assert.equal(await page.textContent('.linkedin-step [data-field="phase"]'), t.dismissed);
    assert.equal(await page.getAttribute(item("location"), "data-done"), "no");

    await page.click(fill("location"));
    await page.waitForSelector('.linkedin-step[data-step-active="yes"]');
    await endStep(page, "submitted");
    await page.waitForSelector(`${item("location")}[data-done="yes"]`);
    assert.equal(await page.textContent('.linkedin-step [data-field="phase"]'), t.applied);
    assert.equal(await page.textContent(`${item("location")} [data-field="done"]`), t.done);
    assert.equal(await page.textContent(fill("location")), t.again);
    assert.equal(await page.isDisabled(fill("location")), false);
    assert.equal((await calls(page, "ProfileItemsDone")).length >= 2, true, "the ticks are read again after the save");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a project is filled with its name, held while the name is too long`, async () => {
    const { page, errors } = await itemsTab(`?lang=${lang}`);
    const button = fill("project");
    assert.equal(await page.isDisabled(button), true, "no name yet");
    await page.fill('[name="project-name"]', "ã".repeat(256));
    assert.equal(await page.textContent('[data-count="project-name"]'), "256/255");
    assert.equal(await page.textContent('[data-problem="long"]'), t.tooLong);
    assert.equal(await page.isDisabled(button), true);
    await page.fill('[name="project-name"]', "  Payments   engine ");
    await page.fill('[name="project-description"]', "Settles in seconds.");
    assert.equal(await page.isDisabled(button), false);
    await page.click(button);
    await page.waitForSelector('.linkedin-step[data-step-active="yes"]');
    assert.deepEqual((await calls(page, "FillLinkedInProfileItem")).at(-1), [
      "project",
      { name: "  Payments   engine ", description: "Settles in seconds." },
    ]);
    await endStep(page, "submitted");
    await page.waitForSelector(`${item("project")}[data-done="yes"]`);
    assert.equal(await page.textContent(`${item("project")} [data-field="done-names"]`), t.added.replace("English", "Payments engine"));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: languages done show their names, and a pause holds every item`, async () => {
    const { page, errors } = await itemsTab(`?lang=${lang}&liitems=done&outreach=paused`);
    assert.equal(await page.textContent(`${item("language")} [data-field="done-names"]`), t.added);
    assert.equal(await page.textContent(fill("language")), t.next);
    assert.equal(await page.textContent('.linkedin-items [data-hold="paused"]'), t.pauseHold);
    for (const kind of ["location", "language", "open_to_work", "internal_mobility"]) {
      assert.equal(await page.isDisabled(fill(kind)), true, kind);
    }
    // Acknowledged, the pause no longer holds the items.
    await page.click('[data-action="acknowledge-pause"]');
    await page.waitForFunction(() => !document.querySelector('.linkedin-items [data-hold="paused"]'));
    assert.equal(await page.isDisabled(fill("language")), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a refusal is shown with the item's reason`, async () => {
    const { page, errors } = await itemsTab(`?lang=${lang}&liitems=bare`);
    await page.click(fill("location"));
    await page.waitForSelector(".linkedin-items .inline-error");
    assert.match(await page.textContent(".linkedin-items .inline-error"), new RegExp(t.noLocation, "i"));
    assert.equal(await page.locator(".linkedin-step").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
