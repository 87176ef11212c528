// The built page (dist/) in Debian's Chromium, on the mock back end, served
// from a loopback server: the shared set-up of the page tests. Not a test
// file itself; each page file calls setUp() once, and the files run together
// in one process (see groups.mjs) share one browser.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const dist = fileURLToPath(new URL("../../dist/", import.meta.url));
const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".mp3": "audio/mpeg",
};

// Chromium builds the omnibox's popup as a page of its own for every window
// and tab, a few CPU-seconds per browser and about half a second per page
// that the tests never look at. Turning it off needs --disable-features, and
// the last such switch wins, so the list has to carry Playwright's own
// (which keep its routes and page closing working) as well. They are read
// from its bundle; when that is not possible the browser keeps the popup,
// which only costs time.
const unusedFeatures = ["WebUIOmniboxPopup", "WebUIOmniboxAimPopup", "WebUIOmniboxFullPopup"];

function disabledFeatures() {
  try {
    const bundle = readFileSync(createRequire(import.meta.url).resolve("playwright-core/lib/coreBundle"), "utf8");
    const list = /\bdisabledFeatures = \[([^\]]*)\]/.exec(bundle);
    const own = list ? [...list[1].matchAll(/^\s*"([A-Za-z0-9]+)",?\s*$/gm)].map((m) => m[1]) : [];
    if (own.length > 0) return [`--disable-features=${[...own, ...unusedFeatures].join(",")}`];
  } catch {}
  process.emitWarning("Playwright's disabled Chromium features not found; the omnibox popup stays on");
  return [];
}

// The size of every page's window.
const viewport = { width: 1280, height: 800 };

let server;
let base;
let browser;
let context;
let started = false;

export function setUp() {
// The page files of one process share the browser: the first file's call
// starts it, the others find it running.
if (started) return;
started = true;
before(async () => {
  assert.ok(existsSync(join(dist, "index.html")), "build the page first (npm run build)");
  server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    const file = join(dist, path === "/" ? "index.html" : path);
    if (!file.startsWith(dist)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      // The browser lives for one run over one build, so it may keep the
      // scripts, styles and sounds: the pages after the first take them from
      // its cache and reuse the scripts' compiled code instead of parsing
      // them again. The page itself is asked for each time.
      const headers = { "Content-Type": types[extname(file)] ?? "application/octet-stream" };
      if (/^\/(assets|sounds)\//.test(path)) headers["Cache-Control"] = "max-age=86400, immutable";
      res.writeHead(200, headers).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${server.address().port}`;
  // A context of its own instead of a profile on disk: its storage stays in
  // memory, which each page clears anyway.
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      ...disabledFeatures(),
    ],
  });
  context = await browser.newContext({ viewport });
});

after(async () => {
  await browser?.close();
  server?.close();
});
}

// The tab a test closed, kept for the next test to load its own page in.
// A tab of its own for every test cost the browser a page process and its
// set-up each time, and the page process compiled the app's scripts again:
// a new tab and the app's start took twice the CPU of the app loaded again
// in a kept tab (0.45 CPU-s more per test). What the tab would carry from
// one test's page to the next is cleared before the next one loads: its
// session storage, the name of its window, its size, its colours, the
// previous page's start script and error listener. A tab that a test did not
// close (it failed first) is never lent again, and a page opened with
// `prepare` gets a tab of its own, since what that sets on the tab stays.
let spare = null;
let opened = 0;

// A tab for the next page: the one kept, or a new one. Its close() hands it
// back to be kept instead of closing it; what the test set up on it for its
// page is undone first (`undo`, set by open()).
async function lend() {
  const tab = spare;
  spare = null;
  if (tab && !tab.isClosed()) {
    await tab.setViewportSize(viewport);
    return tab;
  }
  const page = await context.newPage();
  const close = page.close.bind(page);
  page.close = async (options) => {
    const undo = page.undo;
    page.undo = null;
    if (!undo) return;
    await undo();
    if (spare) await close(options);
    else spare = page;
  };
  return page;
}

// A page of its own whose local storage holds `storage` before any script
// of the page runs, which records the zoom and theme at the first frame and
// counts what the page's content security policy refused among its errors;
// `prepare` runs on a new tab before the page loads (to route its sockets,
// say).
export async function open(query = "", storage = {}, colorScheme = "light", prepare = null) {
  const page = prepare ? await context.newPage() : await lend();
  if (prepare) await prepare(page);
  await page.emulateMedia({ colorScheme });
  // Seeds the storage once for this page: its reloads keep what it wrote.
  const seeded = await page.addInitScript(
    ({ items, id }) => {
      if (sessionStorage.getItem("seeded") !== id) {
        sessionStorage.clear();
        window.name = "";
        localStorage.clear();
        for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
        sessionStorage.setItem("seeded", id);
      }
      // Whatever the page's content security policy holds back is a fault of
      // the page: it becomes a page error, which every test counts.
      document.addEventListener("securitypolicyviolation", (e) => {
        setTimeout(() => {
          throw new Error(`content security policy: ${e.effectiveDirective} refused ${e.blockedURI}`);
        });
      });
      requestAnimationFrame(() => {
        const root = document.documentElement;
        window.__firstFrame = { zoom: root.style.zoom, theme: root.dataset.theme, body: !!document.body };
      });
    },
    { items: storage, id: String(++opened) },
  );
  const errors = [];
  const counted = (e) => errors.push(String(e));
  page.on("pageerror", counted);
  if (!prepare) {
    page.undo = async () => {
      page.off("pageerror", counted);
      await seeded.dispose();
    };
  }
  await page.goto(`${base}/index.html${query}`);
  await page.waitForSelector("main[data-screen]");
  return { page, errors };
}

// Puts off the guide's welcome, so that it covers nothing of the screen.
// The page opens on cleared storage with the setup done, so the guide
// welcomes the user, but only once both the account and the setup's state
// have come back: a look right after the first frame can come before it
// and leave it to cover the screen a moment later. So this waits for the
// welcome to show (failing if it never does) and for it to be gone.
export async function putOffGuide(page, timeout = 10_000) {
  try {
    await page.waitForSelector('.guide[data-view="welcome"] [data-action="guide-later"]', { timeout });
  } catch {
    assert.fail(`the guide's welcome did not show within ${timeout} ms, so there was nothing to put off`);
  }
  await page.click('.guide[data-view="welcome"] [data-action="guide-later"]');
  await page.waitForSelector(".guide", { state: "detached", timeout });
}

// Waits until the page has settled: every call it made to the mock back end
// has answered and the page has drawn two frames since, with no new call in
// between. A test checks that something did not happen (no notice, no
// second call) once this holds, instead of after a moment of its own; a
// call held back on purpose ("hold=") keeps it from holding.
export async function settled(page, timeout = 10_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const state = await page.evaluate(
      () =>
        new Promise((done) => {
          const m = window.__kestrovaMock;
          const before = m.calls.length;
          const now = () => ({ quiet: m.answered === m.calls.length && m.calls.length === before, calls: m.calls.length, answered: m.answered });
          if (m.answered < before) return done(now());
          requestAnimationFrame(() => requestAnimationFrame(() => done(now())));
        }),
    );
    if (state.quiet) return;
    assert.ok(Date.now() < deadline, `the page did not settle within ${timeout} ms: ${state.answered} of ${state.calls} calls answered`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The page opened on one tab of the LinkedIn screen, with the guide's
// welcome put off.
export async function openLinkedIn(tab, query = "") {
  const opened = await open(query);
  const { page } = opened;
  await putOffGuide(page);
  await page.click('.rail-item[data-target="linkedin"]');
  await page.click(`[role="tab"][data-tab="${tab}"]`);
  await page.waitForSelector(`[data-linkedin-tab="${tab}"]`);
  return opened;
}

// Whether the element `selector` names shows in the page's error colour.
export async function inErrorColour(page, selector) {
  return page.evaluate((sel) => {
    const probe = document.createElement("p");
    probe.className = "inline-error";
    document.body.append(probe);
    const red = getComputedStyle(probe).color;
    probe.remove();
    return getComputedStyle(document.querySelector(sel)).color === red;
  }, selector);
}

// Waits for an input to hold `want` (a form may fill itself a render after
// the click that asks for it), and fails with the value it holds otherwise.
export async function valueBecomes(page, selector, want, timeout = 5000) {
  try {
    await page.waitForFunction(([s, w]) => document.querySelector(s)?.value === w, [selector, want], { timeout });
  } catch {
    assert.equal(await page.inputValue(selector), want);
  }
}

// Opens job `id`'s page on the Jobs screen at its Apply tab.
export async function openApplyTab(page, id) {
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(`.job-row[data-job="${id}"]`);
  await page.click(`.job-row[data-job="${id}"] .job-open`);
  await page.click('[role="tab"][data-tab="apply"]');
  await page.waitForSelector(".job-apply");
}

// A job of the list that no other page test sends (not one of the three
// sample postings).
export const freshJob = (page) =>
  page.locator(".job-row").evaluateAll((rows) => rows.map((r) => r.dataset.job).find((id) => !/^greenhouse:(acme:1001|globex:1002|initech:1003)$/.test(id)));

// A dry run of such a job from its Apply tab, left at its review with Send
// offered; the job's id.
export async function dryRunFromApplyTab(page) {
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  const id = await freshJob(page);
  await page.click(`.job-row[data-job="${id}"] .job-open`);
  await page.click('[role="tab"][data-tab="apply"]');
  await page.waitForSelector(".job-apply");
  await page.click('.job-apply [data-action="dry-run"]');
  await page.waitForSelector(`.job-apply [data-run-job="${id}"]`);
  await page.waitForSelector('.apply-runs [data-mode="dry_run"]');
  await page.waitForSelector('.job-apply [data-action="submit"]');
  return id;
}
