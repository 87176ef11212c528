// The live view in the built page, on the mock back end's fake loopback
// socket: the picture, the tabs strip with thumbnails, the field list, the
// pointer and keys going to the page only while the tab may be worked, the
// select menu drawn by the page, and a lost connection.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const received = (page) => page.evaluate(() => window.__kestrovaMock.live.received.slice());

async function drawn(page) {
  await page.waitForFunction(() => {
    const c = document.querySelector("[data-live-canvas]");
    if (!c || !c.width) return false;
    const px = c.getContext("2d").getImageData(Math.floor(c.width / 2), Math.floor(c.height / 2), 1, 1).data;
    return px[3] > 0;
  });
}

async function centreOfCanvas(page) {
  const b = await page.locator("[data-live-canvas]").boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

test("live: the picture, tabs and fields; a centre click reaches the page at (640, 400)", async () => {
  const { page, errors } = await open("?live");
  await page.waitForSelector('[data-live-tab="job-1"][aria-selected="true"]');
  await drawn(page);
  const connect = await page.evaluate(() => window.__kestrovaMock.live.connects);
  assert.equal(connect.length, 1);
  const [w, h, r] = connect[0];
  assert.ok(w >= 480 && h >= 400 && r >= 1, `surface ${w}×${h} at ${r}`);

  assert.match(await page.textContent('[data-live-tab="job-1"] .live-phase'), /Needs you/);
  assert.match(await page.textContent('[data-live-tab="job-2"]'), /Data engineer · Globex/);
  assert.match(await page.textContent('[data-live-tab="job-2"] .live-unseen'), /2 answers carried in/);
  await page.waitForSelector('img[data-thumb="job-2"]');
  assert.equal(await page.locator('img[data-thumb="job-1"]').count(), 0);
  assert.equal(await page.getAttribute('[data-live-field="2"]', "data-state"), "unfilled");
  assert.match(await page.textContent(".live-unfilled"), /2 left to fill/);

  const c = await centreOfCanvas(page);
  await page.mouse.click(c.x, c.y);
  await page.keyboard.type("ok");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__kestrovaMock.live.received.filter((m) => m.t === "key").length >= 6);
  const got = await received(page);
  const press = got.find((m) => m.t === "mouse" && m.type === "mousePressed");
  assert.equal(press.tab, "job-1");
  assert.ok(Math.abs(press.x - 640) < 1 && Math.abs(press.y - 400) < 1, `pressed at ${press.x},${press.y}`);
  assert.equal(press.clickCount, 1);
  assert.ok(got.some((m) => m.t === "mouse" && m.type === "mouseReleased"));
  const downs = got.filter((m) => m.t === "key" && m.type === "keyDown").map((m) => m.text);
  assert.deepEqual(downs, ["o", "k", "\r"]);

  // Clicking a field in the list scrolls the page to it.
  await page.click('[data-live-field="2"] button');
  await page.waitForFunction(() => window.__kestrovaMock.live.received.some((m) => m.t === "scrollTo" && m.ref === "2"));
  assert.deepEqual(errors, []);
  await page.close();
});

test("live: a filling tab takes no input; the page's select menu is drawn by the interface", async () => {
  const { page, errors } = await open("?live");
  await drawn(page);
  await page.click('[data-live-tab="job-2"]');
  await page.waitForSelector('[data-live-tab="job-2"][aria-selected="true"]');
  assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.live.activations), ["job-2"]);
  const before = (await received(page)).filter((m) => m.t === "mouse").length;
  const c = await centreOfCanvas(page);
  await page.mouse.click(c.x, c.y);
  await page.waitForSelector('[data-hint="input_ignored"]');
  assert.match(await page.textContent('[data-hint="input_ignored"]'), /still filling this form/);
  assert.equal((await received(page)).filter((m) => m.t === "mouse" && m.type !== "mouseMoved").length, before);

  // The user takes over: input flows, and the program's select menu shows.
  await page.evaluate(() => window.__kestrovaMock.live.setPhase("job-2", "takeover"));
  await page.waitForSelector('[data-live-tab="job-2"][data-phase="takeover"]');
  await page.evaluate(() =>
    window.__kestrovaMock.live.message({ tab: "job-2", t: "select", ref: "9", x: 100, y: 100, w: 200, h: 30, options: [
      { label: "Brazil", selected: true, disabled: false },
      { label: "Portugal", selected: false, disabled: false },
    ] }),
  );
  await page.click('[data-live-select="9"] [data-option="1"]');
  await page.waitForSelector("[data-live-select]", { state: "detached" });
  const choose = (await received(page)).filter((m) => m.t === "selectChoose");
  assert.deepEqual(choose, [{ tab: "job-2", t: "selectChoose", ref: "9", index: 1 }]);

  await page.evaluate(() => window.__kestrovaMock.live.message({ tab: "job-2", t: "hint", kind: "submit_blocked" }));
  assert.match(await page.textContent('[data-hint="submit_blocked"]'), /To send, use Send in Kestrova\./);
  assert.deepEqual(errors, []);
  await page.close();
});

test("live: in Portuguese; a lost connection shows every open tab as an error", async () => {
  const { page, errors } = await open("?live&lang=pt-BR");
  await drawn(page);
  assert.match(await page.textContent('[data-live-tab="job-1"] .live-phase'), /Precisa de você/);
  assert.match(await page.textContent(".live-fields h3"), /Campos/);
  await page.evaluate(() => window.__kestrovaMock.live.drop());
  await page.waitForSelector("[data-lost]");
  assert.match(await page.textContent("[data-lost]"), /A conexão com o navegador caiu\./);
  assert.equal(await page.getAttribute('[data-live-tab="job-1"]', "data-phase"), "error");
  assert.equal(await page.getAttribute('[data-live-tab="job-2"]', "data-phase"), "error");
  assert.deepEqual(errors, []);
  await page.close();
});

// A JPEG of w×h pixels of one colour, drawn by the browser.
async function jpeg(page, w, h) {
  const b64 = await page.evaluate(async ([w, h]) => {
    const c = new OffscreenCanvas(w, h);
    const g = c.getContext("2d");
    g.fillStyle = "#c33";
    g.fillRect(0, 0, w, h);
    const blob = await c.convertToBlob({ type: "image/jpeg" });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let s = "";
    for (const b of bytes) s += String.fromCharCode(b);
    return btoa(s);
  }, [w, h]);
  return Buffer.from(b64, "base64");
}

function packet(meta, picture) {
  const header = Buffer.from(JSON.stringify(meta));
  const n = Buffer.alloc(4);
  n.writeUInt32BE(header.length);
  return Buffer.concat([n, header, picture]);
}

test("live: over a real WebSocket to 127.0.0.1 with the token, binary packets become the picture", async () => {
  const sent = [];
  let url = "";
  let server = null;
  const { page, errors } = await open("?live&realSocket", {}, "light", async (p) => {
    await p.routeWebSocket(/^ws:\/\/127\.0\.0\.1:47111\//, (ws) => {
      url = ws.url();
      server = ws;
      ws.onMessage((m) => sent.push(JSON.parse(String(m))));
    });
  });
  const deadline = Date.now() + 10000;
  while (!server && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.ok(server, "the page opened no socket");
  // The program's events: two tabs, the first one waiting on the user.
  await page.evaluate(() => {
    const tab = (jobId, phase, order) => ({ jobId, phase, wall: "", title: jobId, company: "", board: "", host: "", favicon: "", order, propagatedUnseen: 0, popup: "" });
    const m = window.__kestrovaMock;
    m.emit("live:state", { jobId: "job-1", phase: "needs_you", wall: "", step: 1, host: "", url: "", message: "", batchIndex: 1, batchSize: 2 });
    m.emit("live:tabs", { active: "job-1", tabs: [tab("job-1", "needs_you", 0), tab("job-2", "filling", 1)], queue: null, limits: { tabs: 4, filling: 2 } });
  });
  await page.waitForSelector('[data-live-tab="job-1"]');
  assert.match(url, /^ws:\/\/127\.0\.0\.1:47111\/live\?t=00112233445566778899aabbccddeeff$/);
  const frame = await jpeg(page, 1280, 800);
  const base = { scrollX: 0, scrollY: 0, offsetTop: 0, scale: 1, ts: Date.now() / 1000 };
  server.send(packet({ tab: "job-2", kind: "thumb", w: 560, h: 350, ...base }, await jpeg(page, 560, 350)));
  server.send(packet({ tab: "job-1", kind: "frame", w: 1280, h: 800, ...base }, frame));
  await drawn(page);
  await page.waitForSelector('img[data-thumb="job-2"]');
  const c = await centreOfCanvas(page);
  await page.mouse.click(c.x, c.y);
  const until = Date.now() + 10000;
  while (!sent.some((m) => m.type === "mouseReleased") && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
  const press = sent.find((m) => m.t === "mouse" && m.type === "mousePressed");
  assert.ok(press, JSON.stringify(sent));
  assert.ok(Math.abs(press.x - 640) < 1 && Math.abs(press.y - 400) < 1, `pressed at ${press.x},${press.y}`);
  assert.equal(press.tab, "job-1");
  assert.deepEqual(errors, []);
  await page.close();
});

// Every obstacle the program stops a tab at reads as a sentence, never as
// its code, in both languages.
for (const [lang, walls] of [
  ["en", { sign_in: "The site asks you to sign in", captcha: "The site shows a captcha", code: "The site asks for a verification code" }],
  ["pt-BR", { sign_in: "O site pede para você entrar", captcha: "O site mostra um captcha", code: "O site pede um código de verificação" }],
]) {
  test(`live (${lang}): a tab stopped at a wall says what the site asks`, async () => {
    const { page, errors } = await open(`?live&lang=${lang}`);
    await page.waitForSelector('[data-live-tab="job-1"][aria-selected="true"]');
    for (const [code, sentence] of Object.entries(walls)) {
      await page.evaluate((c) => window.__kestrovaMock.live.setPhase("job-1", "wall", c), code);
      await page.waitForFunction((s) => document.querySelector(".live-wall")?.textContent === s, sentence);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}
