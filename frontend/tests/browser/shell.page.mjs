// The built page (dist/) in Debian's Chromium, on the mock back end, served
// from a loopback server. Run after the build: node --test tests/browser/
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, settled, setUp } from "./harness.mjs";

setUp();

test("opens on the tracker, on the mock back end", async () => {
  const { page, errors } = await open();
  assert.equal(await page.getAttribute("main", "data-screen"), "tracker");
  assert.equal(await page.getAttribute(".shell", "data-backend"), "mock");
  assert.equal(await page.getAttribute('.rail-item[data-target="tracker"]', "aria-current"), "page");
  assert.equal(await page.textContent("h1"), await page.textContent('.rail-item[data-target="tracker"] .rail-label'));
  assert.equal(await page.textContent("h1"), "Pipeline");
  await page.waitForSelector(".tracker-card");
  assert.equal(await page.locator(".rail-item").count(), 6);
  await page.click('.rail-item[data-target="profile"]');
  assert.equal(await page.getAttribute("main", "data-screen"), "profile");
  assert.deepEqual(await page.locator('[role="tab"]').allTextContents(), ["About", "Experience", "Answers", "Automation", "Sources"]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("zoom 1.25 from local storage applies before the first paint; 1.3 is ignored", async () => {
  let { page } = await open("", { "zt.zoom": "1.25" });
  assert.deepEqual(await page.evaluate(() => window.__firstFrame), { zoom: "1.25", theme: "light", body: true });
  // Media-query thresholds follow the zoom.
  const media = await page.evaluate(() =>
    [...document.styleSheets].flatMap((s) => [...s.cssRules]).filter((r) => r instanceof CSSMediaRule).map((r) => r.media.mediaText),
  );
  assert.ok(media.includes("(width <= 1225px)") || media.includes("(max-width: 1225px)"), media.join(", "));
  await page.close();

  ({ page } = await open("", { "zt.zoom": "1.3" }));
  assert.equal((await page.evaluate(() => window.__firstFrame)).zoom, "");
  assert.equal(await page.getAttribute("html", "data-zoom"), "1");
  await page.close();
});

test("a dark system without a stored theme opens dark at the first frame", async () => {
  const { page } = await open("", {}, "dark");
  assert.equal((await page.evaluate(() => window.__firstFrame)).theme, "dark");
  await page.close();
});

test("a failing mock call shows the right sentence", async () => {
  let { page } = await open("?fail=GetLanguage&failText=" + encodeURIComponent("backend error (429)"));
  await page.waitForSelector(".notice");
  assert.equal(await page.textContent(".notice-text"), "The service is having trouble right now. Try again in a moment.");
  await page.close();

  ({ page } = await open("?fail=GetLanguage&failText=" + "x".repeat(400)));
  await page.waitForSelector(".notice");
  assert.equal(await page.textContent(".notice-text"), "Something went wrong. Please try again.");
  await page.close();

  ({ page } = await open("?fail=GetLanguage&failText=" + encodeURIComponent("backend unreachable: cancelled")));
  await settled(page);
  assert.equal(await page.locator(".notice").count(), 0);
  await page.close();
});

test("keys: Ctrl+B folds the rail, Ctrl+= and Ctrl+0 zoom", async () => {
  const { page } = await open();
  await page.keyboard.press("Control+b");
  assert.equal(await page.getAttribute(".shell", "data-rail"), "collapsed");
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.shell.rail")), "collapsed");
  const railWidth = await page.evaluate(() => document.querySelector(".rail").getBoundingClientRect().width);
  assert.ok(railWidth >= 68 && railWidth <= 232, String(railWidth));
  await page.keyboard.press("Control+b");
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.shell.rail")), null);

  await page.keyboard.press("Control+=");
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.zoom")), "1.1");
  assert.equal(await page.evaluate(() => document.documentElement.style.zoom), "1.1");
  await page.keyboard.press("Control+-");
  await page.keyboard.press("Control+-");
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.zoom")), "0.9");
  await page.keyboard.press("Control+0");
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.zoom")), null);
  await page.close();
});

test("the app settings keep the theme and the language", async () => {
  const { page } = await open();
  await page.click('.rail-item[data-target="settings"]');
  await page.click('[role="tab"][data-tab="app"]');
  await page.selectOption('select[name="theme"]', "dark");
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.theme")), "dark");
  assert.equal(await page.getAttribute("html", "data-theme"), "dark");
  await page.selectOption('select[name="language"]', "pt-BR");
  await page.waitForFunction(() => document.documentElement.lang === "pt-BR");
  assert.equal(await page.textContent("h1"), "Configurações");
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.language")), "pt-BR");
  assert.equal(await page.evaluate(() => window.__kestrovaMock.language), "pt-BR");
  await page.selectOption('select[name="language"]', "en");
  await page.waitForFunction(() => document.documentElement.lang === "en");
  assert.equal(await page.evaluate(() => window.__kestrovaMock.language), "en");
  await page.close();
});

// With no saved language the program answers "": the page keeps the web
// view's language (the program's own at start) and has the program use it,
// so the two agree from the first screen; a saved one wins over it.
for (const [name, query, webView, shown, used] of [
  ["nothing saved, a Portuguese web view", "", "pt-BR", "pt-BR", ["pt-BR"]],
  ["nothing saved, an English web view", "", "en-US", "en", ["en"]],
  ["English saved, a Portuguese web view", "?lang=en", "pt-BR", "en", []],
]) {
  test(`the first screen speaks the program's language: ${name}`, async () => {
    const prepare = (p) => p.addInitScript((l) => Object.defineProperty(navigator, "language", { get: () => l }), webView);
    const { page, errors } = await open(query, {}, "light", prepare);
    await page.waitForFunction((l) => document.documentElement.lang === l, shown);
    await page.waitForSelector(".rail-item");
    const mock = await page.evaluate(() => ({
      language: window.__kestrovaMock.language,
      used: window.__kestrovaMock.calls.filter((c) => c.name === "UseLanguage").map((c) => c.args[0]),
    }));
    assert.deepEqual(mock, { language: shown, used });
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("uncaught errors are reported, at most ten per page load", async () => {
  const { page } = await open("?probe=1");
  await page.evaluate(async () => {
    Promise.reject(new Error("rejected"));
    await new Promise((r) => setTimeout(r, 50));
    for (let i = 0; i < 11; i++) setTimeout(() => { throw new Error("boom " + i); }, 0);
    await new Promise((r) => setTimeout(r, 200));
  });
  const reports = await page.evaluate(() => window.__kestrovaMock.reports);
  assert.equal(reports.length, 10);
  assert.equal(reports[0].kind, "unhandledrejection");
  assert.equal(reports[0].message, "rejected");
  assert.match(reports[0].source, /^http:\/\/127\.0\.0\.1:\d+\/index\.html$/);
  assert.equal(reports[1].kind, "error");
  assert.equal(reports[1].message, "Uncaught Error: boom 0");
  assert.equal(reports[9].message, "Uncaught Error: boom 8");
  await page.close();
});

test("jobs: views, search, a job's reasons, tailoring and its PDF, a run with progress", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  // Matches, best first; the filtered posting is only under "Set aside".
  const titles = await page.locator(".job-title").allTextContents();
  assert.equal(titles[0], "Senior Backend Engineer");
  assert.ok(!titles.includes("Sales Engineer"), titles.join(", "));
  await page.click('[data-view="set_aside"]');
  await page.waitForFunction(() => [...document.querySelectorAll(".job-title")].map((e) => e.textContent).join() === "Sales Engineer");

  await page.click('[data-view="all"]');
  await page.fill('input[type="search"]', "globex");
  await page.waitForFunction(() => [...document.querySelectorAll(".job-title")].map((e) => e.textContent).join() === "Platform Engineer");

  await page.click(".job-open");
  await page.waitForSelector(".job-page h2");
  assert.equal(await page.textContent(".job-page h2"), "Platform Engineer");
  assert.match(await page.textContent(".reasons"), /backend experience/);
  await page.click('.job-page [data-tab="resume"]');
  await page.click('[data-action="tailor"]');
  await page.waitForSelector('[data-action="open-pdf"]');
  await page.click('[data-action="open-pdf"]');
  const opened = await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "OpenPath").map((c) => c.args[0]));
  assert.deepEqual(opened, ["/mock/files/greenhouse:globex:1002/resume.pdf"]);

  await page.click(".job-page button.link");
  // The progress shows only while the mock's run lasts: the wait starts
  // before the click, or a starved test process can look after it has gone.
  await Promise.all([page.waitForSelector(".run-progress"), page.click('[data-action="run"]')]);
  await page.waitForSelector('[data-action="run"]');
  const names = await page.evaluate(() => window.__kestrovaMock.calls.map((c) => c.name));
  assert.ok(names.includes("RunPipeline"), names.join(", "));
  assert.deepEqual(errors, []);
  await page.close();
});

// The scoring budget: a number typed is the user's own limit ("manual"),
// the automatic mode shows what it scores, and the limit goes as high as the
// program keeps it.
for (const [lang, auto] of [
  ["en", "Automatic (up to 200 per run)"],
  ["pt-BR", "Automático (até 200 por busca)"],
]) {
  test(`search settings (${lang}): a number typed limits scoring, automatic mode scores up to 200`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await page.click('.rail-item[data-target="settings"]');
    await page.click('[data-tab="search"]');
    const mode = page.locator('select[name="scoreBudgetMode"]');
    const count = page.locator('input[name="maxScorePerRun"]');
    await mode.waitFor();
    assert.equal(await mode.inputValue(), "auto");
    assert.equal((await mode.locator("option:checked").textContent()).trim(), auto);
    assert.equal(await count.inputValue(), "200");
    assert.equal(await count.getAttribute("max"), "5000");
    await count.fill("20");
    assert.equal(await mode.inputValue(), "manual");
    await page.click('[data-action="save-settings"]');
    await page.waitForSelector('.search-settings [role="status"]');
    await mode.selectOption("auto");
    assert.equal(await count.inputValue(), "200");
    await page.click('[data-action="save-settings"]');
    await page.waitForSelector('.search-settings [role="status"]');
    const saved = await page.evaluate(() =>
      window.__kestrovaMock.calls.filter((c) => c.name === "SaveSettings").map((c) => [c.args[0].scoreBudgetMode, c.args[0].maxScorePerRun]),
    );
    assert.deepEqual(saved, [["manual", 20], ["auto", 20]]);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("jobs: a late answer to an earlier keystroke never replaces the newest list", async () => {
  const { page, errors } = await open("?lagSearch=g");
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  await page.click('[data-view="all"]');
  await page.click('input[type="search"]');
  await page.keyboard.type("globex");
  const platformOnly = () => [...document.querySelectorAll(".job-title")].map((e) => e.textContent).join() === "Platform Engineer";
  await page.waitForFunction(platformOnly);
  // The answer for "g" arrives after the one for "globex".
  await settled(page);
  assert.ok(await page.evaluate(platformOnly), (await page.locator(".job-title").allTextContents()).join(", "));
  assert.deepEqual(errors, []);
  await page.close();
});

test("search settings: a board added and one turned off are saved, other members kept", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="settings"]');
  await page.click('[data-tab="search"]');
  await page.waitForSelector('[data-board="greenhouse:acme"]');
  await page.uncheck('[data-board="greenhouse:acme"] input[type="checkbox"]');
  await page.selectOption(".board-add select", "ashby");
  await page.fill('.board-add input[name="slug"]', "initech");
  await page.click('[data-action="add-board"]');
  await page.click('[data-action="save-settings"]');
  await page.waitForSelector('.search-settings [role="status"]');
  const saved = await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "SaveSettings").map((c) => c.args[0]));
  assert.equal(saved.length, 1);
  const boards = saved[0].boards.map((b) => `${b.source}:${b.slug}:${b.enabled}`);
  assert.deepEqual(boards, ["greenhouse:acme:false", "lever:globex:true", "ashby:initech:true"]);
  assert.equal(saved[0].scoreBudgetMode, "auto");
  assert.equal(saved[0].boards[1].picked, true);
  assert.deepEqual(errors, []);
  await page.close();
});
