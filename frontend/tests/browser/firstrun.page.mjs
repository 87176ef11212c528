// The first run signed out, in the window's default size (1100×780), on the
// mock back end: every step's primary button can be seen and clicked
// without scrolling, board search says it needs sign-in, and a run shows
// what it did and what it skipped for want of sign-in. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

setUp();

const Width = 1100;
const Height = 780;

// The element is inside the viewport and is what a click at its centre
// reaches (nothing covers it).
async function assertReachable(page, selector) {
  await page.waitForSelector(selector);
  const seen = await page.evaluate((sel) => {
    const e = document.querySelector(sel);
    const r = e.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const hit = document.elementFromPoint(x, y);
    return {
      inside: r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth,
      reached: !!hit && (hit === e || e.contains(hit)),
      rect: [r.top, r.bottom, innerHeight],
    };
  }, selector);
  assert.ok(seen.inside, `${selector} is outside the window: ${seen.rect.join(" ")}`);
  assert.ok(seen.reached, `${selector} is covered`);
}

// The whole placeholder of the input fits in its box.
async function placeholderFits(page, selector) {
  return page.evaluate((sel) => {
    const e = document.querySelector(sel);
    const cs = getComputedStyle(e);
    const c = document.createElement("canvas").getContext("2d");
    c.font = cs.font;
    return c.measureText(e.placeholder).width <= e.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
  }, selector);
}

test("a résumé review longer than the 1100×780 window keeps its save button in view", async () => {
  const { page, errors } = await open("?fresh&signedin");
  await page.setViewportSize({ width: Width, height: Height });
  await page.click('[data-action="skip-linkedin"]');
  await page.waitForSelector('[data-step="resume"]');
  await assertReachable(page, '[data-action="read-resume"]');
  await page.click('[data-action="read-resume"]');
  await page.waitForSelector(".review");
  assert.ok(await page.evaluate(() => document.querySelector(".content").scrollHeight > innerHeight), "the review fits: the test shows nothing");
  await assertReachable(page, '[data-action="apply-resume"]');
  await page.click('[data-action="apply-resume"]');
  await page.waitForSelector('[data-step="about"]');
  await assertReachable(page, '[data-action="save-profile"]');
  assert.deepEqual(errors, []);
  await page.close();
});

test("signed-out first run at 1100×780: the setup's buttons, board search and a run that says what needs sign-in", async () => {
  const { page, errors } = await open("?fresh");
  await page.setViewportSize({ width: Width, height: Height });
  await page.waitForSelector('main[data-screen="onboarding"]');
  // Settings is out of reach during the setup: the step says when it is not.
  assert.equal(
    await page.textContent('[data-needs="linkedin"]'),
    "Connecting LinkedIn needs your Kestrova account, whose service finds your details in your profile. Once the setup is done, sign in under Settings → Account and connect it from there.",
  );

  await assertReachable(page, '[data-action="skip-linkedin"]');
  await page.click('[data-action="skip-linkedin"]');
  await page.waitForSelector('[data-step="resume"]');
  await assertReachable(page, '[data-needs="resume"] [data-action="continue-signed-out"]');
  await page.click('[data-needs="resume"] [data-action="continue-signed-out"]');

  await page.waitForSelector('[data-step="about"]');
  await assertReachable(page, '[data-action="save-profile"]');
  await page.click('[data-action="save-profile"]');

  await page.waitForSelector('[data-step="review"]');
  await assertReachable(page, '[data-action="finish-onboarding"]');
  await page.click('[data-needs="review"] [data-action="continue-signed-out"]');
  // Signed out, board search answers nothing: the step says it needs sign-in.
  await page.waitForSelector('[data-note="board-search-sign-in"]');
  assert.match(await page.textContent('[data-note="board-search-sign-in"]'), /Board search needs sign-in/);
  assert.equal(await page.locator("text=No boards found").count(), 0);
  await page.fill('input[name="targetRoles"]', "Platform Engineer");
  await assertReachable(page, '[data-action="finish-onboarding"]');
  await page.click('[data-action="finish-onboarding"]');
  await page.waitForSelector('[data-step="done"]');
  assert.match(await page.textContent('[data-step="done"] [role="status"]'), /When you go on, Kestrova starts its first search/);
  await assertReachable(page, '[data-action="onboarding-done"]');
  assert.equal(await page.textContent('[data-action="onboarding-done"]'), "Start the first search");
  await page.click('[data-action="onboarding-done"]');

  // The Jobs screen: the search box shows its whole placeholder, the first
  // search runs by itself, and the run says what it did.
  await page.waitForSelector('main[data-screen="jobs"]');
  assert.ok(await placeholderFits(page, '.jobs-controls input[type="search"]'), "the search placeholder is cut");
  await page.waitForSelector('.run-outcome[data-run="done"]');
  assert.equal((await calls(page, "RunPipeline")).length, 1, "one run, started by the setup");
  await assertReachable(page, '[data-action="run"]');
  assert.match(await page.textContent('.run-outcome [role="status"]'), /^Search finished: 6 jobs read from 3 boards, 0 new, 1 set aside, 0 scored, 0 queued\.$/);
  assert.equal(await page.getAttribute(".run-signin", "data-signin"), "searches triage scoring");
  assert.deepEqual(await page.locator(".run-signin li").allTextContents(), [
    "job searches for your roles",
    "AI screening of the jobs found",
    "match scores and reasons",
  ]);
  // Jobs were read, so the hint to add boards stays away; no raw line shows.
  assert.equal(await page.locator(".run-add-boards").count(), 0);
  assert.equal(await page.locator(".run-problems").count(), 0);
  assert.doesNotMatch(await page.textContent(".jobs"), /not signed in|google_jobs/);
  assert.ok((await page.locator(".job-row").count()) > 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("a run's report in Portuguese, the last run shown on return, and problems as sentences", async () => {
  const lines = [
    "lever:globex: returned HTTP 429",
    "greenhouse:acme: open /home/ana/.cache/kestrova/acme.json: no such file or directory",
    "pipeline: refilter jobs: store: locked",
    "pipeline: board fetch times: store: locked",
    "lever:globex: returned HTTP 429",
  ];
  const { page, errors } = await open("?lang=pt-BR&" + lines.map((l) => "runError=" + encodeURIComponent(l)).join("&"));
  await page.setViewportSize({ width: Width, height: Height });
  await page.evaluate(() => window.__kestrovaMock.run("SignOut"));
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  assert.ok(await placeholderFits(page, '.jobs-controls input[type="search"]'), "the search placeholder is cut");
  await assertReachable(page, '[data-action="run"]');
  await page.click('[data-action="run"]');
  await page.waitForSelector('.run-outcome[data-run="done"]');
  assert.match(await page.textContent('.run-outcome [role="status"]'), /^Busca concluída: 6 vagas lidas em 3 sites/);
  assert.match(await page.textContent(".run-signin"), /Entre em Configurações → Conta/);
  assert.equal(await page.locator(".run-signin li").count(), 3);
  // The other lines: each once, as the page's sentences (the generic one
  // once for both technical lines), never the path.
  assert.deepEqual(await page.locator(".run-problems li").allTextContents(), [
    "lever:globex: returned HTTP 429",
    "O arquivo não foi encontrado. Ele pode ter sido movido ou apagado.",
    "Algo deu errado. Tente de novo.",
  ]);

  // Back on the screen later, the last run's report is still there.
  await page.click('.rail-item[data-target="settings"]');
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector('.run-outcome[data-run="done"]');
  assert.equal(await page.getAttribute(".run-signin", "data-signin"), "searches triage scoring");
  assert.deepEqual(errors, []);
  await page.close();
});

test("the rail toggle's tooltip follows the toggle and stays off the screen", async () => {
  const { page, errors } = await open();
  await page.setViewportSize({ width: Width, height: Height });
  const tip = () => page.evaluate(() => getComputedStyle(document.querySelector(".rail-toggle"), "::after").content);
  await page.hover(".rail-toggle");
  assert.match(await tip(), /^"Collapse/);
  await page.click(".rail-toggle");
  assert.equal(await page.getAttribute(".shell", "data-rail"), "collapsed");
  // Right after the click nothing stale shows, and the heading is free.
  assert.equal(await tip(), "none");
  await assertReachable(page, "main h1");
  await page.mouse.move(600, 400);
  await page.hover(".rail-toggle");
  assert.match(await tip(), /^"Expand/);
  // Shown, it stays inside the rail.
  const inside = await page.evaluate(() => {
    const rail = document.querySelector(".rail").getBoundingClientRect();
    const toggle = document.querySelector(".rail-toggle").getBoundingClientRect();
    const after = getComputedStyle(document.querySelector(".rail-toggle"), "::after");
    return toggle.right - parseFloat(after.width) >= rail.left - 1 && toggle.right <= rail.right;
  });
  assert.ok(inside, "the tooltip reaches out of the rail");
  assert.match(await page.getAttribute(".rail-toggle", "aria-label"), /^Expand/);
  assert.equal(await page.getAttribute(".rail-toggle", "title"), null);
  assert.deepEqual(errors, []);
  await page.close();
});

test("search settings name the boards as people know them, the program's searches in the user's language", async () => {
  for (const [lang, label] of [
    ["en", "Search: Backend Engineer (Google Jobs)"],
    ["pt-BR", "Busca: Backend Engineer (Google Jobs)"],
  ]) {
    const { page, errors } = await open(`?lang=${lang}`);
    await page.evaluate(() => {
      const m = window.__kestrovaMock;
      const s = m.run("GetSettings");
      s.boards.push({ source: "google_jobs", slug: "q=Backend+Engineer", company: "Search: Backend Engineer", enabled: true, auto: true });
      s.boards.push({ source: "remoteok", slug: "all", company: "Remote OK", enabled: true, auto: true });
      m.run("SaveSettings", s);
    });
    await page.click('.rail-item[data-target="settings"]');
    await page.click('[data-tab="search"]');
    await page.waitForSelector('[data-board="google_jobs:q=Backend+Engineer"]');
    const rows = await page.locator(".board-list li label").allTextContents();
    assert.deepEqual(rows.map((r) => r.trim()), [
      "Acme (Greenhouse)",
      `Globex (Lever) · ${lang === "en" ? "suggested" : "sugerido"}`,
      label,
      "Remote OK (Remote OK)",
    ]);
    const options = await page.locator(".board-add select option").allTextContents();
    assert.ok(options.includes("Google Jobs") && options.includes("We Work Remotely") && options.includes("Sólides"), options.join(", "));
    assert.ok(!options.some((o) => /^[a-z_]+$/.test(o)), options.join(", "));
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// Boards the run could not read are counted by why, from the run's own
// record, in both languages; the error lines themselves never show raw.
for (const [lang, sentence] of [
  ["en", "3 of 3 boards could not be read: no connection (2), the site took too long (1)."],
  ["pt-BR", "3 de 3 sites não puderam ser lidos: sem conexão (2), o site demorou demais (1)."],
]) {
  test(`a run whose boards were all down says how many and why (${lang})`, async () => {
    const { page, errors } = await open(`?lang=${lang}&boardDown=offline&boardDown=offline&boardDown=timeout`);
    await page.click('.rail-item[data-target="jobs"]');
    await page.click('[data-action="run"]');
    await page.waitForSelector('.run-outcome[data-run="done"]');
    assert.equal(await page.textContent(".run-not-read"), sentence);
    assert.equal(await page.getAttribute(".run-not-read", "data-not-read"), "offline timeout");
    assert.doesNotMatch(await page.textContent(".run-outcome"), /boards-api|gave up after/);
    // Said once: no general failure beside the count for the same boards.
    assert.equal(await page.locator(".run-problems").count(), 0);
    // The same report from the stored run when the screen opens again.
    await page.click('.rail-item[data-target="tracker"]');
    await page.click('.rail-item[data-target="jobs"]');
    await page.waitForSelector(".run-not-read");
    assert.equal(await page.textContent(".run-not-read"), sentence);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("the setup's LinkedIn step, signed out, in Portuguese, says when the account can be reached", async () => {
  const { page, errors } = await open("?fresh&lang=pt-BR");
  await page.waitForSelector('[data-needs="linkedin"]');
  assert.equal(
    await page.textContent('[data-needs="linkedin"]'),
    "Conectar o LinkedIn precisa da sua conta Kestrova, cujo serviço encontra seus dados no seu perfil. Quando a configuração terminar, entre em Configurações → Conta e conecte-o por lá.",
  );
  assert.deepEqual(errors, []);
  await page.close();
});
