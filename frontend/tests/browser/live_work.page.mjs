// Working a live tab in the built page, on the mock back end: the page's
// file request answered with a picked file, a field filled from its offered
// answer and carried to the batch's other tab, that carried answer undone;
// take over and hand back, save the answers, confirm, pop out; one job in
// single-tab mode; the sign-in a tab's sign-in wall asks for.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const mock = (page, key) => page.evaluate((k) => JSON.parse(JSON.stringify(window.__kestrovaMock.live[k])), key);
const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const clips = (page) => page.evaluate(() => (window.__kestrovaSounds ?? []).map((s) => s.clip));

async function startBatch(page, n) {
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  const ids = await page.locator(".job-row").evaluateAll((els, k) => els.slice(0, k).map((e) => e.dataset.job), n);
  for (const id of ids) await page.check(`.job-row[data-job="${id}"] input[type="checkbox"]`);
  await page.click('[data-action="live-batch"]');
  await page.waitForSelector("[data-live-batch]");
  await page.waitForFunction((k) => document.querySelectorAll("[data-live-tab]").length === k, n);
  return ids;
}

test("live work: a required file attached on the page's request, a field filled and carried to the other tab, the carried answer undone", async () => {
  const { page, errors } = await open();
  const [a, b] = await startBatch(page, 2);
  // While the first tab fills, its fields can't be worked.
  await page.waitForSelector(`[data-live-tab="${a}"][aria-selected="true"]`);
  // The first ✎ stands clear of a scroll bar drawn over the list's right
  // edge, and scrolling the list never scrolls the page.
  const room = await page.evaluate(() => {
    const list = document.querySelector(".live-fields");
    const pen = list.querySelector('[data-action="work-field"]');
    return { gap: list.getBoundingClientRect().right - pen.getBoundingClientRect().right, chain: getComputedStyle(list).overscrollBehaviorY };
  });
  assert.ok(room.gap >= 14, `the ✎ is ${room.gap}px from the list's edge`);
  assert.equal(room.chain, "contain");
  await page.click('[data-live-field="3"] [data-action="work-field"]');
  assert.ok(await page.isDisabled('[data-field-work="3"] [data-action="live-fill"]'));
  assert.match(await page.textContent('[data-field-work="3"]'), /once the browser has finished filling/);

  await page.evaluate(([x, y]) => {
    window.__kestrovaMock.live.setPhase(x, "needs_you");
    window.__kestrovaMock.live.setPhase(y, "needs_you");
  }, [a, b]);
  await page.waitForSelector('[data-shown-phase="needs_you"]');
  await page.waitForFunction(() => (window.__kestrovaSounds ?? []).some((s) => s.clip === "nudge"));

  // The page asks for the required résumé file: the user picks one.
  await page.evaluate((x) => window.__kestrovaMock.live.askFile(x, "4"), a);
  await page.waitForSelector('[data-file-request="4"]');
  await page.click('[data-file-request="4"] [data-action="file-pick"]');
  await page.waitForSelector('[data-file-request="4"]', { state: "detached" });
  assert.deepEqual(await mock(page, "attaches"), [[a, "4", "pick"]]);
  await page.waitForSelector('[data-live-field="4"][data-state="filled"]');
  assert.match(await page.textContent('[data-live-field="4"] .live-field-value'), /portfolio\.pdf/);

  // A field filled from its drafted answer, remembered: carried to the other tab.
  assert.match(await page.textContent('[data-field-work="3"] [data-offer="drafted"]'), /I build the tools your team uses\. \(drafted for this form\)/);
  await page.fill('[data-field-work="3"] textarea[name="liveValue"]', "");
  await page.click('[data-field-work="3"] [data-offer="drafted"]');
  assert.ok(await page.isChecked('[data-field-work="3"] input[name="liveRemember"]'));
  await page.click('[data-field-work="3"] [data-action="live-fill"]');
  await page.waitForSelector('[data-field-work="3"] [data-work-note]');
  assert.match(await page.textContent('[data-field-work="3"] [data-work-note]'), /carrying it to your other tabs/);
  assert.deepEqual(await mock(page, "fills"), [[a, "3", "I build the tools your team uses.", true]]);
  const carried = `[data-carried-fill="${b}:3"]`;
  await page.waitForSelector(carried);
  assert.match(await page.textContent(carried), /filled with “I build the tools your team uses\.”/);
  assert.ok((await clips(page)).includes("fill"));

  // The other tab shows where its value came from; the undo takes it out.
  await page.click(`[data-live-tab="${b}"]`);
  await page.waitForSelector(`[data-live-tab="${b}"][aria-selected="true"]`);
  await page.waitForSelector('[data-live-field="3"][data-state="filled"]');
  await page.click('[data-live-field="3"] [data-action="work-field"]');
  assert.match(await page.textContent('[data-field-work="3"] [data-field-origin]'), /Carried from /);
  await page.click(`${carried} [data-action="undo-field"]`);
  await page.waitForSelector(carried, { state: "detached" });
  await page.waitForSelector('[data-live-field="3"][data-state="unfilled"]');
  const undos = await mock(page, "undos");
  assert.equal(undos.length, 1);
  assert.deepEqual(undos[0].slice(1), [b, "3"]);
  assert.ok((await clips(page)).includes("undo"));
  assert.deepEqual(errors, []);
  await page.close();
});

test("live work: take over and hand back, confirm, save the answers and pop out", async () => {
  const { page, errors } = await open("?live", { "zt.sounds.fields": "on" });
  await page.waitForSelector('[data-live-tab="job-1"][aria-selected="true"]');
  await page.waitForSelector('[data-live-work="job-1"]');
  // The filling browser's click in the shown tab marks; its typing does not.
  await page.evaluate(() => window.__kestrovaMock.live.message({ t: "cursor", tab: "job-1", x: 5, y: 5, kind: "type", label: "Full name" }));
  await page.evaluate(() => window.__kestrovaMock.live.message({ t: "cursor", tab: "job-1", x: 5, y: 5, kind: "click", label: "Country" }));
  await page.waitForFunction(() => (window.__kestrovaSounds ?? []).some((s) => s.clip === "mark"));
  assert.equal((await clips(page)).filter((c) => c === "mark").length, 1);

  await page.click('[data-action="live-takeover"]');
  await page.waitForSelector('[data-live-tab="job-1"][data-phase="takeover"]');
  await page.click('[data-action="live-hand-back"]');
  await page.waitForSelector('[data-live-tab="job-1"][data-phase="needs_you"]');
  assert.deepEqual(await mock(page, "takeovers"), [
    ["job-1", true],
    ["job-1", false],
  ]);

  // Confirming a field left blank on the page is refused; typed into, it holds.
  await page.click('[data-live-field="2"] [data-action="work-field"]');
  // The page's value, whoever wrote it: never called what the user typed.
  assert.equal(await page.textContent('[data-field-work="2"] [data-action="live-confirm"]'), "Keep the page's value");
  await page.click('[data-field-work="2"] [data-action="live-confirm"]');
  await page.waitForSelector('[data-field-work="2"] [data-work-error]');
  assert.match(await page.textContent('[data-field-work="2"] [data-work-error]'), /couldn't update the field/);
  await page.evaluate(() => window.__kestrovaMock.live.type("job-1", "2", "Portugal"));
  await page.click('[data-field-work="2"] [data-action="live-confirm"]');
  await page.waitForSelector('[data-live-field="2"][data-state="filled"]');

  // A value filled without remembering it is learned when the answers are saved.
  assert.match(await page.textContent('[data-field-work="2"] [data-offer="saved"]'), /Brazil \(remembered answer\)/);
  await page.selectOption('[data-field-work="2"] select[name="liveValue"]', "Brazil");
  await page.uncheck('[data-field-work="2"] input[name="liveRemember"]');
  await page.click('[data-field-work="2"] [data-action="live-fill"]');
  await page.waitForFunction(() => /^Filled\.$/.test(document.querySelector('[data-field-work="2"] [data-work-note]')?.textContent ?? ""));
  await page.click('[data-action="live-save-answers"]');
  await page.waitForFunction(() => /Saved an answer: Country/.test(document.querySelector("[data-live-work] [data-work-note]")?.textContent ?? ""));
  await page.click('[data-action="live-save-answers"]');
  await page.waitForFunction(() => /No new answers/.test(document.querySelector("[data-live-work] [data-work-note]")?.textContent ?? ""));
  assert.deepEqual(await mock(page, "answerSaves"), ["job-1", "job-1"]);

  await page.click('[data-action="live-pop-out"]');
  await page.waitForSelector('[data-live-tab="job-1"][data-phase="popped_out"]');
  assert.deepEqual(await mock(page, "popOuts"), ["job-1"]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("live work (pt-BR): a tab at a sign-in wall starts the sign-in and ends it with “Já entrei”", async () => {
  const { page, errors } = await open("?live&lang=pt-BR");
  await page.waitForSelector('[data-live-tab="job-1"][aria-selected="true"]');
  await page.evaluate(() => window.__kestrovaMock.live.setPhase("job-1", "wall", "sign_in"));
  await page.waitForSelector('[data-live-signin="job-1"]');
  assert.match(await page.textContent('[data-live-signin="job-1"]'), /Entre no site e depois rode esta aba de novo/);
  await page.click('[data-live-signin="job-1"] [data-action="signin-plain"]');
  await page.waitForSelector('[data-signin-step="waiting"]');
  assert.deepEqual(await calls(page, "SignInPlain"), [["apply", "https://jobs.example.com/apply"]]);
  assert.match(await page.textContent('[data-signin-step="waiting"]'), /aperte “Já entrei”/);
  // The window took the apply browser: the tab is closed, its sign-in stays.
  await page.waitForSelector('[data-live-tab="job-1"][data-phase="closed"]');
  assert.match(await page.textContent('[data-live-signin="job-1"]'), /A visualização ao vivo fechou para a janela de login/);
  await page.click('[data-action="signin-done"]');
  await page.waitForSelector('[data-signin-step="done"]');
  assert.deepEqual(await calls(page, "FinishSignInWindow"), [["apply", false]]);

  // Worked behind the wall: the Portuguese controls.
  assert.match(await page.textContent('[data-action="live-takeover"]'), /Assumir o controle/);
  await page.click('[data-live-field="3"] [data-action="work-field"]');
  assert.match(await page.textContent('[data-field-work="3"] [data-action="live-fill"]'), /Preencher/);
  assert.ok(await page.isDisabled('[data-action="live-save-answers"]'), "a tab behind a wall saves no answers");
  assert.deepEqual(errors, []);
  await page.close();
});

for (const [lang, cancelled] of [
  ["en", "The sign-in was cancelled."],
  ["pt-BR", "O login foi cancelado."],
]) {
  test(`live work (${lang}): the wall's sign-in window closed by hand is a cancelled sign-in`, async () => {
    const { page, errors } = await open(`?live&lang=${lang}`);
    await page.waitForSelector('[data-live-tab="job-1"][aria-selected="true"]');
    await page.evaluate(() => window.__kestrovaMock.live.setPhase("job-1", "wall", "sign_in"));
    await page.click('[data-live-signin="job-1"] [data-action="signin-plain"]');
    await page.waitForSelector('[data-live-signin="job-1"] [data-signin-step="waiting"]');
    await page.evaluate(() => window.__kestrovaMock.signIns.closeByHand("apply"));
    await page.waitForSelector('[data-live-signin="job-1"] [data-signin-step="cancelled"]');
    assert.equal(await page.textContent('[data-live-signin="job-1"] [data-signin-step]'), cancelled);
    // Nothing signed in: the way on is still there.
    assert.equal(await page.locator('[data-live-signin="job-1"] [data-action="signin-plain"]').count(), 1);
    assert.deepEqual(await calls(page, "FinishSignInWindow"), []);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("live work: a sign-in started at a tab's wall keeps its controls when the live view closes for it; “I'm signed in” waits for the window", async () => {
  const { page, errors } = await open("?live&signin=queued");
  await page.waitForSelector('[data-live-tab="job-1"][aria-selected="true"]');
  await page.evaluate(() => window.__kestrovaMock.live.setPhase("job-1", "wall", "sign_in"));
  await page.click('[data-live-signin="job-1"] [data-action="signin-plain"]');
  // Waiting for the browser: the live view has closed, the tab says so, and
  // there is no sign-in to report yet, only a cancel.
  await page.waitForSelector('[data-signin-step="queued"]');
  await page.waitForSelector('[data-live-tab="job-1"][data-phase="closed"]');
  const panel = '[data-live-signin="job-1"]';
  assert.match(await page.textContent(panel), /The live view closed so the sign-in window can use the apply browser\. Once you're signed in, fill this job again\./);
  assert.equal(await page.locator(`${panel} [data-action="signin-done"]`).count(), 0);
  assert.equal(await page.locator(`${panel} [data-action="signin-cancel"]`).count(), 1);

  await page.evaluate(() => window.__kestrovaMock.signIns.open("apply"));
  await page.waitForSelector(`${panel} [data-signin-step="waiting"]`);
  assert.match(await page.textContent(`${panel} [data-signin-step]`), /press “I'm signed in”/);
  await page.click(`${panel} [data-action="signin-done"]`);
  await page.waitForSelector(`${panel} [data-signin-step="done"]`);
  assert.match(await page.textContent(`${panel} [data-signin-step]`), /Signed in\. The next applications use this sign-in\./);
  assert.deepEqual(await calls(page, "FinishSignInWindow"), [["apply", false]]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("live work: one job in single-tab mode from its page, filled by a dry run, then closed", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  const id = await page.locator(".job-row").first().getAttribute("data-job");
  await page.click(`.job-row[data-job="${id}"] .job-open`);
  await page.waitForSelector(`.job-page[data-job="${id}"]`);
  await page.click('[data-action="live-open"]');
  await page.waitForSelector(`[data-live-single="${id}"] [data-live-tab="${id}"][data-phase="launching"]`);
  const opens = await mock(page, "opens");
  assert.equal(opens.length, 1);
  assert.equal(opens[0][0], id);
  assert.ok(opens[0][1] > 0 && opens[0][2] > 0, `surface ${opens[0][1]}×${opens[0][2]}`);

  await page.click('[data-action="live-dry-run"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "ApplyJobs"));
  assert.deepEqual(await calls(page, "ApplyJobs"), [[[id], "dry_run"]]);
  await page.click('[data-action="live-single-close"]');
  await page.waitForSelector(`[data-live-single="${id}"]`, { state: "detached" });
  assert.equal((await calls(page, "LiveClose")).length, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

// A job that went out, or may have, is not filled again from its page's
// live view. Known on its page, the view is not offered and a sentence says
// why at once; gone out meanwhile (elsewhere, while the view was open), the
// tab that never started goes with its controls, and the program's refusal
// stands in its place, as a sentence.
for (const [lang, t] of [
  [
    "en",
    {
      sent: "This application was already sent, so it is not filled here again.",
      maybe: "This job may already have been sent: check your e-mail. It is not filled here again.",
      refusedSent: "This application was already sent.",
      refusedMaybe: "This job may already have been sent: check your e-mail.",
    },
  ],
  [
    "pt-BR",
    {
      sent: "Esta candidatura já foi enviada, então não é preenchida aqui de novo.",
      maybe: "Esta vaga pode já ter sido enviada: confira seu e-mail. Ela não é preenchida aqui de novo.",
      refusedSent: "Esta candidatura já foi enviada.",
      refusedMaybe: "Esta vaga pode já ter sido enviada: confira seu e-mail.",
    },
  ],
]) {
  test(`live work (${lang}): the single view is not offered for a job that was sent, or may have been`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await page.click('.rail-item[data-target="jobs"]');
    await page.waitForSelector(".job-row");
    const [sent, maybe] = await page.locator(".job-row").evaluateAll((els) => els.slice(0, 2).map((e) => e.dataset.job));
    for (const [id, said, mark, state] of [
      [sent, t.sent, "MockJobSent", "sent"],
      [maybe, t.maybe, "MockJobMaybeSent", "maybe"],
    ]) {
      // From the last job's page, the rail's Jobs goes back to the list.
      await page.click('.rail-item[data-target="jobs"]');
      await page.waitForSelector(`.job-row[data-job="${id}"]`);
      await page.click(`.job-row[data-job="${id}"] .job-open`);
      await page.waitForSelector(`.job-page[data-job="${id}"] [data-action="live-open"]`);
      // Sent (or clicked) while its page is shown.
      await page.evaluate(([job, name]) => window.__kestrovaMock.run(name, job), [id, mark]);
      await page.waitForSelector(`[data-live-not-filled="${state}"]`);
      assert.equal(await page.textContent(`[data-live-not-filled="${state}"]`), said);
      assert.equal(await page.locator('[data-action="live-open"]').count(), 0);
      assert.equal(await page.locator('[data-action="live-dry-run"]').count(), 0);
    }
    assert.equal((await mock(page, "opens")).length, 0, "a live view was armed for a job that went out");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test(`live work (${lang}): a job that went out while its single view was open is refused, and its tab that never started goes`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    await page.click('.rail-item[data-target="jobs"]');
    await page.waitForSelector(".job-row");
    const [sent, maybe] = await page.locator(".job-row").evaluateAll((els) => els.slice(0, 2).map((e) => e.dataset.job));
    for (const [id, said, mark] of [
      [sent, t.refusedSent, "MockJobSent"],
      [maybe, t.refusedMaybe, "MockJobMaybeSent"],
    ]) {
      await page.click('.rail-item[data-target="jobs"]');
      await page.waitForSelector(`.job-row[data-job="${id}"]`);
      await page.click(`.job-row[data-job="${id}"] .job-open`);
      await page.waitForSelector(`.job-page[data-job="${id}"]`);
      await page.click('[data-action="live-open"]');
      await page.waitForSelector(`[data-live-single="${id}"] [data-live-tab="${id}"][data-phase="launching"]`);
      // It went out elsewhere, and the page has not heard yet.
      await page.evaluate(([job, name]) => window.__kestrovaMock.run(name, job, "quiet"), [id, mark]);
      await page.click('[data-action="live-dry-run"]');
      await page.waitForSelector(`[data-live-single="${id}"] .inline-error`);
      assert.equal(await page.textContent(`[data-live-single="${id}"] .inline-error`), said);
      assert.equal(await page.evaluate((job) => (window.__kestrovaMock.applyRuns[job] ?? []).length, id), 0);
      // No tab "Starting", and none of a started tab's controls.
      await page.waitForSelector(`[data-live-single="${id}"][data-gone]`);
      assert.equal(await page.locator(`[data-live-tab="${id}"]`).count(), 0);
      for (const control of ["live-takeover", "live-save-answers", "live-pop-out", "live-dry-run"]) {
        assert.equal(await page.locator(`[data-live-single="${id}"] [data-action="${control}"]`).count(), 0, control);
      }
      await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "LiveClose"));
      await page.click('[data-action="live-single-close"]');
      await page.waitForSelector(`[data-live-single="${id}"]`, { state: "detached" });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}
