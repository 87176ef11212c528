// A review that cannot be sent, in the built page on the mock back end: a
// required field holds the AI's answer, which is sent only once the user
// confirms it. The review offers no send and names the field and where to
// answer it; a send asked for all the same is refused in the page's
// language, naming the field; once answered in the question inbox, the
// review offers the send.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, openApplyTab, putOffGuide, setUp } from "./harness.mjs";

setUp();

const cases = [
  {
    lang: "en",
    query: "",
    open: "Not ready to send. Still open:",
    where: "Answer them in the question inbox (Profile → Answers), then send from here.",
    whereKept: "Answer them in the question inbox (Profile → Answers), or change them in the form in the apply browser and read your changes from it, then send from here.",
    aiDraft: "Written by the AI: sent only once you confirm it in the question inbox or change it in the form.",
    aiDraftInbox: "Written by the AI: sent only once you confirm it in the question inbox.",
    refused: /^these required fields are still open: Why this team\? — answer them in the question inbox \(Profile → Answers\), then send again$/,
    send: "Send 1 application",
  },
  {
    lang: "pt-BR",
    query: "&lang=pt-BR",
    open: "Ainda não pode ser enviada. Em aberto:",
    where: "Responda-os na caixa de perguntas (Perfil → Respostas) e depois envie daqui.",
    whereKept: "Responda-os na caixa de perguntas (Perfil → Respostas), ou mude-os no formulário do navegador de candidaturas e leia suas mudanças de lá, e depois envie daqui.",
    aiDraft: "Escrito pela IA: só é enviado depois que você o confirmar na caixa de perguntas ou mudar no formulário.",
    aiDraftInbox: "Escrito pela IA: só é enviado depois que você o confirmar na caixa de perguntas.",
    refused: /^estes campos obrigatórios ainda estão em aberto: Why this team\? — responda-os na caixa de perguntas \(Perfil → Respostas\) e envie de novo$/,
    send: "Enviar 1 candidatura",
  },
];

for (const t of cases) {
  test(`review (${t.lang}): a required AI answer not yet confirmed keeps the send back and says where to answer it`, async () => {
    const id = "greenhouse:umbrella:1004";
    const { page, errors } = await open(`?aidraft=${id}${t.query}`);
    await putOffGuide(page);
    await openApplyTab(page, id);
    await page.click('.job-apply [data-action="dry-run"]');
    const review = `.job-apply [data-run-job="${id}"]`;
    await page.waitForSelector(`${review} [data-review-open]`);
    assert.equal(await page.textContent(`${review} [data-review-open] p:first-child`), t.open);
    assert.deepEqual(await page.locator(`${review} [data-open-field]`).allTextContents(), ["Why this team?"]);
    // The form is open in the apply browser: the field can be changed there.
    assert.equal(await page.textContent(`${review} [data-review-open] p:last-child`), t.whereKept);
    assert.equal(await page.textContent(`${review} [data-field="Why this team?"] [data-mark="ai-draft"]`), t.aiDraft);
    assert.equal(await page.locator('.job-apply [data-action="submit"]').count(), 0);
    // Once the form is closed, only the inbox is named.
    await page.evaluate((job) => {
      delete window.__kestrovaMock.kept[job];
      window.__kestrovaMock.emit("jobs:changed", {});
    }, id);
    await page.waitForSelector('.job-apply .apply-review > p[data-kept="gone"]');
    assert.equal(await page.textContent(`${review} [data-review-open] p:last-child`), t.where);
    assert.equal(await page.textContent(`${review} [data-field="Why this team?"] [data-mark="ai-draft"]`), t.aiDraftInbox);
    assert.equal(await page.locator(`${review} [data-action="read-kept"]`).count(), 0);

    // Asked all the same (for the review as it stands), the send is
    // refused before any page is opened, in the page's language and naming
    // the field.
    const r = await page.evaluate((job) => {
      const mock = window.__kestrovaMock;
      const review = mock.run("GetJob", job).applyRuns.find((x) => x.mode === "dry_run" && x.error === "");
      return mock.run("ApplyJobs", [job], "submit", { [job]: review.reviewDigest });
    }, id);
    assert.match(r[0].error, t.refused);
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.sends.slice()), []);

    // The question waits in the inbox; answered there, the review can go.
    await page.click('.rail-item[data-target="profile"]');
    await page.click('[role="tab"][data-tab="answers"]');
    const card = '.inbox-question:has(h4:has-text("Why this team?"))';
    await page.waitForSelector(card);
    await page.fill(`${card} [name="inbox-answer"]`, "I want to build payments with this team.");
    await page.click(`${card} [data-action="save-answer"]`);
    await page.waitForSelector(card, { state: "detached" });
    await openApplyTab(page, id);
    await page.waitForSelector('.job-apply [data-action="submit"]');
    assert.equal(await page.textContent('.job-apply [data-action="submit"]'), t.send);
    assert.equal(await page.locator(`${review} [data-review-open]`).count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
