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
