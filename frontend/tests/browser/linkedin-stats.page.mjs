// The LinkedIn screen's statistics tab in the built page, on the mock back
// end, in English and in Portuguese: the automatic read when the tab opens
// (and none within a day of the last), a fresh read, a partial read with its
// missing numbers and note, a read that saved a diagnostic, the acceptance
// check with the recruiters now ready for a message, and the outreach
// funnel. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openLinkedIn, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

async function statsTab(query) {
  const opened = await openLinkedIn("stats", query);
  await opened.page.waitForSelector(".linkedin-stats .linkedin-stats-last");
  return opened;
}

const texts = {
  en: {
    tab: "Statistics",
    refresh: "Read now",
    views: "Profile views",
    missing: "Not found on LinkedIn this time: Profile views, Search appearances, Post impressions, Connections.",
    note: "The read stopped early: LinkedIn took too long to answer; try again in a while",
    diagnostic: "Use “Copy diagnostics” under Background reading and send it to us.",
    saved: "A diagnostic was saved",
    check: "Check acceptances",
    accepted: "1 invitation newly accepted.",
    seen: "2 profiles listed on LinkedIn.",
    pending: "1 invitation still pending.",
    none: "No new acceptances.",
    rate: "Accept rate",
  },
  "pt-BR": {
    tab: "Estatísticas",
    refresh: "Ler agora",
    views: "Visualizações do perfil",
    missing: "Não encontrados no LinkedIn desta vez: Visualizações do perfil, Aparições em buscas, Impressões de publicações, Conexões.",
    note: "A leitura parou antes do fim: o LinkedIn demorou demais para responder; tente de novo daqui a pouco",
    diagnostic: "Use “Copiar diagnósticos” em Leitura em segundo plano e envie para nós.",
    saved: "Um diagnóstico foi salvo",
    check: "Verificar aceites",
    accepted: "1 convite aceito agora.",
    seen: "2 perfis listados no LinkedIn.",
    pending: "1 convite ainda pendente.",
    none: "Nenhum aceite novo.",
    rate: "Taxa de aceite",
  },
};

for (const lang of ["en", "pt-BR"]) {
  const t = texts[lang];

  test(`${lang}: opening the tab reads LinkedIn once a day, and a fresh read adds a snapshot`, async () => {
    const { page, errors } = await statsTab(`?lang=${lang}`);
    assert.equal((await page.locator('[role="tab"][data-tab="stats"]').textContent()).trim(), t.tab);
    assert.deepEqual(await calls(page, "MaybeRefreshLinkedInStats"), [[]]);
    // Three days since the last reading: the automatic read ran; the
    // 400-day-old snapshot is not shown.
    await page.waitForFunction(() => document.querySelectorAll(".linkedin-stats-history tbody tr").length === 3);
    assert.equal(await page.locator('.linkedin-stats-latest [data-stat="profileViews"] .label').textContent(), t.views);
    assert.match(await page.locator('.linkedin-stats-latest [data-stat="profileViews"] [data-field="value"]').textContent(), /^41$/);
    assert.match(await page.locator('.linkedin-stats-latest [data-stat="profileViews"] [data-field="change"]').textContent(), /\+3/);
    assert.equal(await page.locator(".linkedin-stats-missing").count(), 0);
    await page.getByRole("button", { name: t.refresh }).click();
    await page.waitForFunction(() => document.querySelectorAll(".linkedin-stats-history tbody tr").length === 4);
    assert.equal((await calls(page, "RefreshLinkedInStats")).length, 1);

    // Leaving and coming back asks again; the program answers with the
    // stored view, so nothing more is read.
    await page.click('[role="tab"][data-tab="outreach"]');
    await page.click('[role="tab"][data-tab="stats"]');
    await page.waitForFunction(() => window.__kestrovaMock.calls.filter((c) => c.name === "MaybeRefreshLinkedInStats").length === 2);
    await page.waitForFunction(() => document.querySelectorAll(".linkedin-stats-history tbody tr").length === 4);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a partial read shows its missing numbers and why it stopped`, async () => {
    const { page, errors } = await statsTab(`?lang=${lang}&linkedinStats=fresh&linkedinRead=partial`);
    assert.equal(await page.locator(".linkedin-stats-history tbody tr").count(), 1);
    await page.getByRole("button", { name: t.refresh }).click();
    await page.waitForSelector(".linkedin-stats-missing");
    assert.equal(await page.locator(".linkedin-stats-missing").getAttribute("data-missing"), "profileViews searchAppearances postImpressions connections");
    assert.equal((await page.locator(".linkedin-stats-missing").textContent()).trim(), t.missing);
    assert.equal((await page.locator(".linkedin-stats-note").textContent()).trim(), t.note);
    // The new snapshot's absent numbers are dashes, not zeros.
    const newest = page.locator(".linkedin-stats-history tbody tr").first();
    assert.equal((await newest.locator('[data-stat="profileViews"]').textContent()).trim(), "—");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: a read that found nothing tells that a diagnostic was saved`, async () => {
    const { page, errors } = await statsTab(`?lang=${lang}&linkedinStats=none&linkedinRead=nonumbers`);
    // No snapshot yet: the automatic read ran and was refused; the stored
    // (empty) view is shown with the refusal.
    await page.waitForSelector('.linkedin-stats-error[data-diagnostic="yes"]');
    assert.ok((await page.locator(".linkedin-stats-error .inline-error").textContent()).includes(t.saved));
    assert.equal((await page.locator(".linkedin-stats-error .muted").textContent()).trim(), t.diagnostic);
    assert.equal(await page.locator(".linkedin-stats-last").getAttribute("data-last-at"), "");
    assert.equal(await page.locator(".linkedin-stats-history").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: checking acceptances marks the listed sent invitations and names who is ready for a message`, async () => {
    const { page, errors } = await statsTab(`?lang=${lang}&linkedinStats=fresh`);
    await page.waitForSelector('.linkedin-funnel [data-field="rate"]');
    assert.equal((await page.locator('.linkedin-funnel [data-field="rate"] dt').textContent()).trim(), t.rate);
    assert.equal((await page.locator('.linkedin-funnel [data-field="accepted"] dd').textContent()).trim(), "1");
    // Marta's invitation was sent.
    const marta = await page.evaluate(() => window.__kestrovaMock.run("ListOutreachDrafts").find((d) => d.recruiter.name === "Marta Lima").id);
    await page.evaluate((id) => window.__kestrovaMock.run("SetOutreachStatus", id, "sent"), marta);
    await page.getByRole("button", { name: t.check }).click();
    await page.waitForSelector(".linkedin-acceptance-result");
    assert.equal(await page.locator(".linkedin-acceptance-result").getAttribute("data-accepted"), "1");
    assert.equal((await page.locator('.linkedin-acceptance-result [data-field="seen"]').textContent()).trim(), t.seen);
    assert.equal((await page.locator('.linkedin-acceptance-result [data-field="accepted"]').textContent()).trim(), t.accepted);
    // Dana accepted earlier and her message is written: ready for it.
    const ready = page.locator(".linkedin-ready li");
    assert.equal(await ready.count(), 1);
    assert.match(await ready.textContent(), /Dana Reyes/);
    assert.equal(await ready.getAttribute("data-new"), "no");
    // The funnel is read again after the check.
    await page.waitForFunction(() => document.querySelector('.linkedin-funnel [data-field="accepted"] dd').textContent.trim() === "2");
    assert.equal((await page.locator('.linkedin-funnel [data-field="contacted"] dd').textContent()).trim(), "2");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`${lang}: on a page of sent invitations the listed ones stay pending`, async () => {
    const { page, errors } = await statsTab(`?lang=${lang}&linkedinStats=fresh&linkedinPage=sent`);
    const marta = await page.evaluate(() => window.__kestrovaMock.run("ListOutreachDrafts").find((d) => d.recruiter.name === "Marta Lima").id);
    await page.evaluate((id) => window.__kestrovaMock.run("SetOutreachStatus", id, "sent"), marta);
    await page.getByRole("button", { name: t.check }).click();
    await page.waitForSelector(".linkedin-acceptance-result");
    assert.equal((await page.locator('.linkedin-acceptance-result [data-field="accepted"]').textContent()).trim(), t.none);
    assert.equal((await page.locator('.linkedin-acceptance-result [data-field="pending"]').textContent()).trim(), t.pending);
    const status = await page.evaluate((id) => window.__kestrovaMock.run("ListOutreachDrafts").find((d) => d.id === id).status, marta);
    assert.equal(status, "sent");
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("a refused acceptance check shows its sentence and changes nothing", async () => {
  const { page, errors } = await statsTab("?linkedinStats=fresh&fail=CheckAcceptances&failText=LinkedIn%20is%20being%20read%20right%20now%3A%20wait%20for%20it%20to%20finish");
  await page.getByRole("button", { name: "Check acceptances" }).click();
  await page.getByText("LinkedIn is being read right now: wait for it to finish").waitFor();
  assert.equal(await page.locator(".linkedin-acceptance-result").count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

// The screen's own read of the assist state: a failure in the page's
// language, gone once the state arrives.
for (const [lang, offline] of [
  ["en", "Kestrova can't reach its service. Try again once you're connected."],
  ["pt-BR", "O Kestrova não consegue falar com o serviço. Tente de novo quando estiver conectado."],
]) {
  test(`${lang}: a failed read of the LinkedIn state is worded in the page's language and goes with a good one`, async () => {
    const { page, errors } = await openLinkedIn("stats", `?lang=${lang}&fail=GetLinkedInAssist`);
    const shown = page.locator(".linkedin > .inline-error");
    await shown.waitFor();
    assert.equal((await shown.textContent()).trim(), offline);
    await page.evaluate(() => window.__kestrovaMock.emit("linkedin:assist", window.__kestrovaMock.run("GetLinkedInAssist")));
    await shown.waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
    await page.close();
  });
}
