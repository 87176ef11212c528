// The LinkedIn screen's recruiter search and job intake in the built page,
// on the mock back end, in English and in Portuguese: choices for companies
// named alike, the company picked, people already contacted hidden, the job
// search imported, the posting added, the walk's spacing. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openLinkedIn, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

const tab = (query, name) => openLinkedIn(name, query);

const texts = {
  en: {
    typeFirst: "Type a company name first.",
    several: "Several companies share this name; pick the right one.",
    at: "Recruiters at ACME Inc.",
    accepted: "Accepted",
    searchPage: "Your LinkedIn window shows a job search.",
    imported: /Read 4: 3 new, 1 already known, 0 set aside\. 2 more LinkedIn hasn't shown yet/,
    easy: "Easy Apply on LinkedIn: apply there yourself.",
    waiting: "3 jobs wait for their details.",
    added: "Added: Platform Engineer",
  },
  "pt-BR": {
    typeFirst: "Digite o nome de uma empresa primeiro.",
    several: "Várias empresas têm este nome; escolha a certa.",
    at: "Recrutadores da ACME Inc.",
    accepted: "Aceitou",
    searchPage: "Sua janela do LinkedIn mostra uma busca de vagas.",
    imported: /Lidas 4: 3 novas, 1 já conhecidas, 0 deixadas de lado\. Mais 2 o LinkedIn ainda não mostrou/,
    easy: "Candidatura simplificada no LinkedIn: candidate-se lá mesmo.",
    waiting: "3 vagas aguardam os detalhes.",
    added: "Adicionada: Platform Engineer",
  },
};

for (const [lang, w] of Object.entries(texts)) {
  test(`${lang}: recruiter search offers companies named alike, then ranks the chosen one's people`, async () => {
    const { page, errors } = await tab(`?lang=${lang}`, "recruiters");
    await page.click('[data-action="find-recruiters"]');
    await page.getByText(w.typeFirst).waitFor();
    assert.equal((await calls(page, "LinkedInFindRecruiters")).length, 0, "nothing to search is said before any call");

    await page.fill('[data-form="recruiter-search"] input[name="company"]', "Acme");
    await page.fill('[data-form="recruiter-search"] input[name="keywords"]', "java");
    await page.click('[data-action="find-recruiters"]');
    await page.getByText(w.several).waitFor();
    assert.equal(await page.locator("[data-choice]").count(), 3);

    await page.click('[data-choice="acme-inc"]');
    await page.getByText(w.at).waitFor();
    const [picked] = (await calls(page, "LinkedInFindRecruiters")).at(-1);
    assert.equal(picked.slug, "acme-inc");
    assert.equal(picked.keywords, "java");
    // The accepted one is hidden until asked for; the drafted one stays.
    assert.equal(await page.locator("[data-recruiter]").count(), 2);
    assert.equal(await page.locator("[data-contacted]").count(), 0);
    await page.click('input[name="hideContacted"]');
    await page.waitForSelector("[data-contacted]");
    assert.equal((await page.textContent('[data-status="accepted"]')).trim(), w.accepted);

    await page.click('[data-action="search-again"]');
    await page.waitForFunction(() => window.__kestrovaMock.calls.filter((c) => c.name === "LinkedInFindRecruiters").length === 3);
    const [again] = (await calls(page, "LinkedInFindRecruiters")).at(-1);
    assert.equal(again.companyId, "2002");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a job search is imported, a posting added and the waiting jobs opened one at a time`, async () => {
    {
      const { page, errors } = await tab(`?lang=${lang}&liPage=search`, "jobs");
      await page.getByText(w.searchPage).waitFor();
      assert.equal(await page.locator('[data-action="add-linkedin-job"]').isDisabled(), true);
      await page.click('[data-action="import-linkedin-search"]');
      await page.getByText(w.imported).waitFor();
      await page.getByText(w.waiting).waitFor();

      await page.click('[data-action="open-next-linkedin-job"]');
      await page.waitForSelector('[data-job="linkedin:jobs:700"] [data-ats="greenhouse"]');
      // The button waits out the program's spacing itself.
      assert.equal(await page.locator('[data-action="open-next-linkedin-job"]').isDisabled(), true);
      await page.waitForFunction(
        () => !document.querySelector('[data-action="open-next-linkedin-job"]').disabled,
        null,
        { timeout: 5000 },
      );
      await page.click('[data-action="open-next-linkedin-job"]');
      await page.waitForSelector('[data-job="linkedin:jobs:701"]');
      assert.equal(await page.locator('[role="alert"]').count(), 0);
      assert.deepEqual(errors, []);
      await page.close();
    }
    {
      const { page, errors } = await tab(`?lang=${lang}&liPage=job`, "jobs");
      await page.click('[data-action="add-linkedin-job"]');
      await page.getByText(w.added).waitFor();
      assert.equal((await page.textContent("[data-easy-apply]")).trim(), w.easy);
      assert.equal(await page.locator("[data-poster]").count(), 1);
      assert.equal(await page.locator('[data-action="import-linkedin-search"]').isDisabled(), true);
      assert.deepEqual(errors, []);
      await page.close();
    }
  });
}

test("a failed read shows the program's message where it happened", async () => {
  const { page, errors } = await tab("?liPage=search&fail=ImportLinkedInJobs&failText=LinkedIn%20is%20being%20read%20right%20now:%20wait%20for%20the%20import%20to%20finish", "jobs");
  await page.click('[data-action="import-linkedin-search"]');
  await page.getByText("LinkedIn is being read right now: wait for the import to finish").waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});
