// The Tracker screen in the built page, on the mock back end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const column = (page, id) => page.getAttribute(`[data-card="${id}"]`, "data-card").then(() =>
  page.evaluate((i) => document.querySelector(`[data-card="${i}"]`).closest("[data-column]").dataset.column, id));
const heard = (page) => page.evaluate(() => (window.__kestrovaSounds ?? []).map((s) => s.clip));
// Sounds closer than a second to the same clip are dropped: between steps
// the page's sound clock is moved on past that gap.
const pause = (page) =>
  page.evaluate(() => {
    window.__kestrovaSoundClockAhead = (window.__kestrovaSoundClockAhead ?? 0) + 1100;
  });

const acme = "greenhouse:acme:2001";
const globex = "greenhouse:globex:2002";
const umbrella = "greenhouse:umbrella:2004";
const soylent = "greenhouse:soylent:2006";

test("tracker: the list and the board, attention, moves with their sounds and undo, notes, a snoozed question", async () => {
  // The Google question answered: the drag below measures the board.
  const { page, errors } = await open("", { "zt.googleAsk.v1": "1" });
  await page.waitForSelector(".tracker-card");
  // The list is the default view: only the columns that hold items.
  assert.equal(await page.getAttribute(".tracker", "data-view"), "list");
  assert.deepEqual(
    await page.locator("[data-column]").evaluateAll((els) => els.map((e) => e.dataset.column)),
    ["filling", "saved", "applied", "interview", "attention", "posting_closed"],
  );
  assert.match(await page.textContent(`[data-card="${soylent}"]`), /may have been sent/);
  // Jobs with no application yet are in progress, not said to be filling.
  assert.equal(await page.textContent('[data-column="filling"] h2'), "In progress");
  assert.match(await page.textContent('[data-summary="today"]'), /^Sent from Kestrova today: \d+ of 10$/);
  assert.match(await page.textContent('[data-summary="new"]'), /2 new matches/);

  // The board shows all nine columns and is remembered.
  await page.click('[data-view-choice="board"]');
  assert.deepEqual(
    await page.locator("[data-column]").evaluateAll((els) => els.map((e) => e.dataset.column)),
    ["filling", "saved", "applied", "replied", "interview", "offer", "attention", "closed", "posting_closed"],
  );
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.vivizev.view")), "board");

  // Mark applied from the menu, then undo it from the notice.
  await page.selectOption(`[data-card="${acme}"] select[name="stage"]`, "applied");
  await page.waitForSelector(`[data-column="applied"] [data-card="${acme}"]`);
  assert.deepEqual((await calls(page, "SetVivizevStage")).at(-1), [acme, "applied", "", "menu"]);
  await page.waitForSelector(`[data-undo="${acme}"]`);
  await pause(page);
  await page.click('[data-action="undo-move"]');
  await page.waitForSelector(`[data-column="filling"] [data-card="${acme}"]`);
  assert.deepEqual((await calls(page, "UnmarkApplied")).at(-1), [acme]);
  assert.equal(await page.locator("[data-undo]").count(), 0);

  // An application moved to interview and then to offer: the undo follows
  // the latest move only, back to interview.
  await pause(page);
  await page.selectOption(`[data-card="${umbrella}"] select[name="stage"]`, "interview");
  await page.waitForSelector(`[data-column="interview"] [data-card="${umbrella}"]`);
  assert.deepEqual((await calls(page, "MoveApplication")).at(-1), [umbrella, "interview", "menu"]);
  await pause(page);
  await page.selectOption(`[data-card="${umbrella}"] select[name="stage"]`, "offer");
  await page.waitForSelector(`[data-column="offer"] [data-card="${umbrella}"]`);
  await pause(page);
  await page.click('[data-action="undo-move"]');
  await page.waitForSelector(`[data-column="interview"] [data-card="${umbrella}"]`);
  assert.deepEqual((await calls(page, "MoveApplication")).at(-1), [umbrella, "interview", "toast"]);
  // An engine-sent application has no way back.
  assert.equal(await page.locator('[data-card="greenhouse:hooli:2005"] [data-action="undo-applied"]').count(), 0);

  // A card dragged with the mouse onto a column.
  await pause(page);
  // A person's drag takes longer than 150 ms, the gap under which the
  // drop's clip would be dropped.
  await page.hover(`[data-card="${globex}"] h3`);
  await page.mouse.down();
  const to = await page.locator('[data-column="replied"]').boundingBox();
  await page.mouse.move(to.x + to.width / 2, to.y + 20, { steps: 5 });
  await page.waitForTimeout(300);
  await page.mouse.move(to.x + to.width / 2, to.y + 30);
  await page.mouse.up();
  await page.waitForSelector(`[data-column="replied"] [data-card="${globex}"]`);
  assert.deepEqual((await calls(page, "SetVivizevStage")).at(-1), [globex, "replied", "", "drag"]);
  assert.deepEqual(await heard(page), ["place", "undo", "crest", "confetti", "undo", "pickup", "place"]);

  // Notes are saved with the application.
  await page.fill(`[data-card="${umbrella}"] textarea[name="notes"]`, "Recruiter called");
  await page.click(`[data-card="${umbrella}"] [data-action="save-notes"]`);
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "SetApplicationStatus"));
  assert.deepEqual((await calls(page, "SetApplicationStatus")).at(-1), [umbrella, "interview", "Recruiter called"]);

  // The "did you apply?" question, snoozed for four hours.
  assert.match(await page.textContent(`[data-confirm="${acme}"]`), /Did you apply to Backend Engineer — Acme\?/);
  await page.click(`[data-confirm="${acme}"] [data-answer="still_filling"]`);
  await page.waitForSelector(`[data-confirm="${acme}"]`, { state: "detached" });
  assert.deepEqual((await calls(page, "AnswerApplyConfirmation")).at(-1), [acme, "still_filling", ""]);

  // Leaving the board, and back by the undo.
  await page.click(`[data-card="${acme}"] [data-action="leave"]`);
  await page.waitForSelector(`[data-card="${acme}"]`, { state: "detached" });
  assert.deepEqual((await calls(page, "SetVivizevMember")).at(-1), [acme, false]);
  await page.click('[data-action="undo-move"]');
  await page.waitForSelector(`[data-card="${acme}"]`);
  assert.deepEqual((await calls(page, "SetVivizevMember")).at(-1), [acme, true]);

  // The view stays a board after a reload.
  await page.reload();
  await page.waitForSelector(".tracker-card");
  assert.equal(await page.getAttribute(".tracker", "data-view"), "board");
  assert.deepEqual(errors, []);
  await page.close();
});

test("tracker: a refused move goes back with the refusal beside the item", async () => {
  const { page, errors } = await open("?fail=MoveApplication&failText=application%20moved%20meanwhile");
  await page.waitForSelector(".tracker-card");
  await page.selectOption(`[data-card="${umbrella}"] select[name="stage"]`, "replied");
  await page.waitForSelector(`[data-item-error="${umbrella}"]`);
  assert.equal(await page.textContent(`[data-item-error="${umbrella}"]`), "application moved meanwhile");
  assert.equal(await column(page, umbrella), "applied");
  assert.equal(await page.locator("[data-undo]").count(), 0);

  // A hand-made mark taken back and then restored keeps its applied day.
  await page.click(`[data-card="${umbrella}"] [data-action="undo-applied"]`);
  await page.waitForSelector(`[data-column="filling"] [data-card="${umbrella}"]`);
  await page.click('[data-action="undo-move"]');
  await page.waitForSelector(`[data-column="applied"] [data-card="${umbrella}"]`);
  const [, stage, appliedOn, via] = (await calls(page, "SetVivizevStage")).at(-1);
  assert.deepEqual([stage, via], ["applied", "toast"]);
  assert.match(appliedOn, /^\d{4}-\d{2}-\d{2}$/);
  assert.notEqual(appliedOn, new Date().toISOString().slice(0, 10), "the mark was made three days ago");
  assert.deepEqual(errors, []);
  await page.close();
});

test("tracker: opening a job's site from the Jobs detail asks did you apply; applied moves the card, undo takes it back", async () => {
  const { page, errors } = await open();
  await page.waitForSelector(".tracker-card");
  const job = "greenhouse:globex:1002";
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "MarkJobsSeen"));
  await page.click(`.job-row[data-job="${job}"] .job-open`);
  await page.click('[data-action="open-posting"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "RecordApplySignal"));
  assert.deepEqual((await calls(page, "RecordApplySignal")).at(-1), [job, "open_site"]);

  await page.click('.rail-item[data-target="tracker"]');
  await page.waitForSelector(`[data-confirm="${job}"]`);
  // New matches count from the look at the job list.
  assert.equal(await page.locator('[data-summary="new"]').count(), 0);
  assert.equal(await page.locator(`[data-confirm="${job}"] button`).count(), 3);
  assert.equal(await column(page, job), "filling");
  await page.click(`[data-confirm="${job}"] [data-answer="applied"]`);
  await page.waitForSelector(`[data-column="applied"] [data-card="${job}"]`);
  assert.deepEqual((await calls(page, "AnswerApplyConfirmation")).at(-1), [job, "applied", ""]);
  await page.click(`[data-card="${job}"] [data-action="undo-applied"]`);
  await page.waitForSelector(`[data-column="filling"] [data-card="${job}"]`);
  assert.deepEqual((await calls(page, "UnmarkApplied")).at(-1), [job]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("tracker: posting checks, a cancelled one, the queue's expired jobs put back, and the daily check", async () => {
  // A slow check, so that the cancel lands while it runs even on a busy machine.
  const { page, errors } = await open("?slowcheck&autocheck");
  await page.waitForSelector(".tracker-card");
  // The daily check started by itself reports through "jobs:check" (it may
  // be over by the time the board shows).
  await page.waitForSelector('[data-check="result"][data-check-kind="jobs"]', { timeout: 15000 });
  assert.equal(await page.textContent('[data-check="result"]'), "Daily check of saved postings: 1 checked on its site, 1 closed.");
  assert.equal((await calls(page, "AutoCheckJobs")).length, 1);

  await page.click('[data-action="check"]');
  await page.waitForSelector('[data-check="progress"]');
  await page.waitForFunction(() => /: [1-9] of/.test(document.querySelector('[data-check="progress"]')?.textContent ?? ""));
  await page.click('[data-action="cancel-check"]');
  await page.waitForSelector('[data-check="result"][data-check-kind="vivizev"]');
  assert.match(await page.textContent('[data-check="result"]'), /Check cancelled after \d of \d\./);

  // Stored jobs: the one off the board was set aside by the daily check.
  await page.click('[data-action="check-stored"]');
  await page.waitForSelector('[data-check="result"][data-check-kind="jobs"]', { timeout: 15000 });
  assert.equal(await page.textContent('[data-check="result"]'), "There were no postings to check.");
  assert.deepEqual((await calls(page, "CheckJobs")).at(-1), [[]]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("tracker: a check over jobs added by hand counts none of them as checked, in both languages", async () => {
  const cases = [
    {
      lang: "",
      board:
        "No posting could be checked. 2 were not checked: they have no job board to ask (jobs added by hand, say). " +
        "1 could not be checked: its site did not answer.",
      queue: "Checked 1 queued posting on its site; 1 expired and set aside. 2 were not checked: they have no job board to ask (jobs added by hand, say).",
    },
    {
      lang: "pt-BR",
      board:
        "Nenhuma vaga pôde ser verificada. 2 não foram verificadas: não há site de vagas a consultar (como nas vagas adicionadas à mão). " +
        "1 não pôde ser verificada: o site dela não respondeu.",
      queue:
        "1 vaga da fila verificada no site dela; 1 expirada deixada de lado. 2 não foram verificadas: não há site de vagas a consultar (como nas vagas adicionadas à mão).",
    },
  ];
  for (const c of cases) {
    const { page, errors } = await open(`?byhand${c.lang ? `&lang=${c.lang}` : ""}`);
    await page.waitForSelector(".tracker-card");
    // On the board: two jobs added by hand and Soylent, whose site does not answer.
    await page.click('[data-action="check"]');
    await page.waitForSelector('[data-check="result"][data-check-kind="vivizev"]', { timeout: 15000 });
    assert.equal(await page.textContent('[data-check="result"]'), c.board);
    // Nothing was set aside: no board said any of them closed (Initech was
    // closed before).
    assert.equal(await page.locator('[data-column="posting_closed"] [data-card]').count(), 1);
    // The queue: the two added by hand, and Stark, whose board says it expired.
    await page.click('[data-action="check-queue"]');
    await page.waitForSelector('[data-check="result"][data-check-kind="queue"]', { timeout: 15000 });
    assert.equal(await page.textContent('[data-check="result"]'), c.queue);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test("tracker: the queue check sets aside an expired job off the board and puts it back", async () => {
  const { page, errors } = await open();
  await page.waitForSelector(".tracker-card");
  await page.click('[data-action="check-queue"]');
  await page.waitForSelector('[data-check="result"][data-check-kind="queue"]', { timeout: 15000 });
  assert.match(await page.textContent('[data-check="result"]'), /2 expired and set aside/);
  assert.equal(await column(page, globex), "posting_closed");
  await page.click('[data-action="restore-expired"]');
  await page.waitForSelector('[data-check="restored"]');
  assert.equal(await page.textContent('[data-check="restored"]'), "2 jobs are back in the queue.");
  const [ids] = (await calls(page, "RestoreExpired")).at(-1);
  assert.ok(ids.includes("greenhouse:stark:2007"), "the job off the board is put back too");
  assert.equal(await column(page, globex), "filling");
  assert.deepEqual(errors, []);
  await page.close();
});

test("tracker in Portuguese", async () => {
  const { page, errors } = await open("?lang=pt-BR");
  await page.waitForSelector(".tracker-card");
  assert.equal(await page.textContent('[data-column="posting_closed"] h2'), "Vaga encerrada");
  assert.equal(await page.textContent('[data-column="attention"] h2'), "Precisa de atenção");
  assert.equal(await page.textContent('[data-column="filling"] h2'), "Em andamento");
  assert.match(await page.textContent(".confirmation"), /Você se candidatou a/);
  assert.match(await page.textContent('[data-answer="still_filling"]'), /4 horas/);
  assert.equal(await page.textContent('[data-action="check"]'), "Verificar vagas encerradas");
  assert.equal(await page.textContent('[data-action="check-stored"]'), "Verificar vagas salvas");
  await page.click('[data-view-choice="board"]');
  assert.equal(await page.locator("[data-column]").count(), 9);
  assert.deepEqual(errors, []);
  await page.close();
});
