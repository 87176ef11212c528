// The Jobs screen's live batch in the built page, on the mock back end: the
// chosen jobs open in live tabs with a queue, a carried answer is undone
// from the panel, a tab is saved for later, and a send goes out only after
// the user confirms; a blocked press of the page's own submit says why.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const mock = (page, key) => page.evaluate((k) => JSON.parse(JSON.stringify(window.__kestrovaMock.live[k])), key);

// The program's answer to a send that reaches it: its refusal, "" when sent.
const refusalOf = (page, id) =>
  page.evaluate(async (job) => {
    try {
      await window.__kestrovaMock.run("LiveSubmit", job);
      return "";
    } catch (e) {
      return String(e);
    }
  }, id);

// The tab's fill ends with the country typed and the AI's draft of "Why
// this role?" (field 3); with an answer, the inbox answers it after.
const fillWithAIDraft = (page, id, answer = "") =>
  page.evaluate(
    ([job, words]) => {
      const live = window.__kestrovaMock.live;
      live.type(job, "2", "Brazil");
      live.aiDraft(job, "3", "I build the tools your team uses.");
      live.finish(job, "needs_you");
      if (words) live.inboxAnswer(job, "3", words);
    },
    [id, answer],
  );

async function startBatch(page, n) {
  await page.click('.rail-item[data-target="jobs"]');
  await page.waitForSelector(".job-row");
  const ids = await page.locator(".job-row").evaluateAll((els, k) => els.slice(0, k).map((e) => e.dataset.job), n);
  for (const id of ids) await page.check(`.job-row[data-job="${id}"] input[type="checkbox"]`);
  await page.click('[data-action="live-batch"]');
  await page.waitForSelector("[data-live-batch]");
  await page.waitForFunction((k) => window.__kestrovaMock.live.runs.length === 1 && document.querySelectorAll("[data-live-tab]").length === k, Math.min(n, 2));
  return ids;
}

test("live batch: four jobs open two tabs and queue two; undo, save for later and a confirmed send", async () => {
  const { page, errors } = await open();
  const ids = await startBatch(page, 4);
  assert.equal(await page.locator('[data-action="live-batch"]').count(), 0);
  assert.deepEqual(await mock(page, "runs"), [ids]);
  assert.match(await page.textContent("[data-admission]"), /2 started · 2 waiting for a tab/);
  for (const id of ids.slice(2)) await page.waitForSelector(`[data-queued="${id}"]`);
  assert.match(await page.textContent(".live-queue"), /2 waiting for a tab/);

  // A filling tab offers neither send nor save.
  await page.waitForSelector(`[data-live-tab="${ids[0]}"][aria-selected="true"]`);
  assert.equal(await page.getAttribute("[data-shown-phase]", "data-shown-phase"), "filling");
  assert.ok(await page.isDisabled('[data-action="live-send"]'));
  assert.ok(await page.isDisabled('[data-action="live-save"]'));

  // The first fill ends: the next queued job gets its tab.
  await page.evaluate((id) => window.__kestrovaMock.live.finish(id, "needs_you"), ids[0]);
  await page.waitForSelector(`[data-live-tab="${ids[2]}"]`);
  assert.equal(await page.locator(`[data-queued="${ids[2]}"]`).count(), 0);
  await page.waitForSelector('[data-shown-phase="needs_you"]');
  assert.ok(!(await page.isDisabled('[data-action="live-send"]')));

  // The last queued job taken out of the queue: a later free slot opens nothing.
  await page.click(`[data-queued="${ids[3]}"] button`);
  await page.waitForSelector(`[data-queued="${ids[3]}"]`, { state: "detached" });
  assert.match(await page.textContent(".live-batch-queue"), /Nothing is waiting/);

  // An answer carried from the first tab into the second: undo that field.
  await page.evaluate(
    ([from, to, waits]) =>
      window.__kestrovaMock.live.propagate({
        batch: "00aa11bb22cc",
        from,
        fromCompany: "Acme",
        label: "Notice period",
        fills: [{ jobId: to, ref: "2", company: "Globex", value: "30 days" }],
        pending: [{ jobId: waits, company: "Initech" }],
      }),
    [ids[0], ids[1], ids[2]],
  );
  const fill = `[data-carried-fill="${ids[1]}:2"]`;
  await page.waitForSelector(fill);
  assert.match(await page.textContent('[data-carried="00aa11bb22cc"]'), /“Notice period” from Acme/);
  assert.match(await page.textContent(fill), /Globex: filled with “30 days”/);
  assert.match(await page.textContent(`[data-carried-pending="${ids[2]}"]`), /Initech: waits until its form is filled/);
  await page.click(`${fill} [data-action="undo-field"]`);
  await page.waitForSelector(fill, { state: "detached" });
  assert.deepEqual(await mock(page, "undos"), [["00aa11bb22cc", ids[1], "2"]]);
  // The batch still waits for the third tab, so it stays listed.
  await page.waitForSelector(`[data-carried-pending="${ids[2]}"]`);

  // A required field left empty holds the send back, named; once it is
  // filled, the panel offers to send.
  await page.click('[data-action="live-send"]');
  await page.waitForSelector("[data-live-held]");
  assert.match(await page.textContent("[data-live-held]"), /Not ready to send\. Still open: Country\. Answer them in the question inbox \(Profile → Answers\)/);
  assert.equal(await page.locator(".live-confirm").count(), 0);
  await page.evaluate((id) => window.__kestrovaMock.live.type(id, "2", "Brazil"), ids[0]);

  // Backing out of the confirmation sends nothing; confirming sends.
  await page.click('[data-action="live-send"]');
  assert.match(await page.textContent(".live-confirm"), /Send the application to .+ now\? Sending can't be undone\./);
  await page.click('[data-action="live-cancel-send"]');
  await page.waitForSelector(".live-confirm", { state: "detached" });
  assert.deepEqual(await mock(page, "submits"), []);
  await page.click('[data-action="live-send"]');
  await page.click('[data-action="live-confirm-send"]');
  await page.waitForSelector('[data-shown-phase="sent"]');
  assert.deepEqual(await mock(page, "submits"), [ids[0]]);
  assert.ok(await page.isDisabled('[data-action="live-send"]'));
  // A sent form has nothing left to fill.
  assert.equal(await page.locator(".live-unfilled").count(), 0);

  // Another tab is saved for later once it waits for the user.
  await page.evaluate((id) => window.__kestrovaMock.live.finish(id, "ready"), ids[1]);
  await page.click(`[data-live-tab="${ids[1]}"]`);
  await page.waitForSelector('[data-shown-phase="ready"]');
  await page.click('[data-action="live-save"]');
  await page.waitForSelector('[data-shown-phase="saved"]');
  assert.deepEqual(await mock(page, "saves"), [ids[1]]);
  assert.match(await page.textContent(".live-note"), /Saved for later/);
  assert.equal(await page.locator(`[data-live-tab="${ids[3]}"]`).count(), 0);

  await page.click('[data-action="live-close"]');
  await page.waitForSelector("[data-live-batch]", { state: "detached" });
  assert.deepEqual(errors, []);
  await page.close();
});

test("live batch: in Portuguese, a blocked press of the page's submit says why, and a refused send shows the refusal", async () => {
  const { page, errors } = await open("?lang=pt-BR&fail=LiveSubmit&failText=esta%20candidatura%20j%C3%A1%20est%C3%A1%20sendo%20enviada");
  const ids = await startBatch(page, 1);
  assert.match(await page.textContent("[data-admission]"), /1 iniciada/);
  await page.evaluate((id) => window.__kestrovaMock.live.finish(id, "ready"), ids[0]);
  await page.waitForSelector('[data-shown-phase="ready"]');
  assert.match(await page.textContent("[data-shown-phase]"), /Pronto para enviar/);

  await page.evaluate(
    (id) => window.__kestrovaMock.live.message({ t: "sendIntent", tab: id, ref: "9", rect: { x: 0, y: 0, w: 10, h: 10 }, allowed: false, reason: "site_not_cleared" }),
    ids[0],
  );
  await page.waitForSelector("[data-live-error]");
  assert.match(await page.textContent("[data-live-error]"), /Não enviada: O app ainda não envia pelo navegador dele neste site/);

  // An allowed press asks for the same confirmation as the panel's button.
  await page.evaluate(
    (id) => window.__kestrovaMock.live.message({ t: "sendIntent", tab: id, ref: "9", rect: { x: 0, y: 0, w: 10, h: 10 }, allowed: true, reason: "" }),
    ids[0],
  );
  await page.waitForSelector(".live-confirm");
  assert.match(await page.textContent(".live-confirm"), /O envio não pode ser desfeito/);
  await page.click('[data-action="live-confirm-send"]');
  await page.waitForFunction(() => /já está sendo enviada/.test(document.querySelector("[data-live-error]")?.textContent ?? ""));
  assert.match(await page.textContent('[data-action="live-save"]'), /Salvar para depois/);
  assert.deepEqual(await mock(page, "submits"), []);
  assert.deepEqual(errors, []);
  await page.close();
});

// An AI draft of a required answer that nobody confirmed holds Send back in
// either language: the panel names it and where to answer it, no
// confirmation is offered, and the program's own refusal of a send (a press
// that reached it anyway) says the same. Confirmed in the panel, it sends.
for (const [lang, held, refused] of [
  ["en", /Not ready to send\. Still open: Why this role\? Answer them in the question inbox \(Profile → Answers\) or change them in this tab/, /^these required fields are still open: Why this role\? — answer them in the question inbox \(Profile → Answers\), then send again/],
  ["pt-BR", /Ainda não pode ser enviada\. Em aberto: Why this role\? Responda-os na caixa de perguntas \(Perfil → Respostas\)/, /^estes campos obrigatórios ainda estão em aberto: Why this role\? — responda-os na caixa de perguntas \(Perfil → Respostas\)/],
]) {
  test(`live batch: an unconfirmed AI draft holds the send back (${lang})`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    const [id] = await startBatch(page, 1);
    await fillWithAIDraft(page, id);
    await page.waitForSelector('[data-shown-phase="needs_you"]');
    // The page's own submit, pressed: the gate's reason brings the fields.
    await page.evaluate(
      (job) => window.__kestrovaMock.live.message({ t: "sendIntent", tab: job, ref: "9", rect: { x: 0, y: 0, w: 10, h: 10 }, allowed: false, reason: "fields_left" }),
      id,
    );
    await page.waitForSelector("[data-live-held]");
    assert.match(await page.textContent("[data-live-held]"), held);
    // The panel's Send: the same words, no confirmation.
    await page.click('[data-action="live-send"]');
    await page.waitForFunction(() => window.__kestrovaMock.calls.filter((c) => c.name === "LiveSendCheck").length === 2 && window.__kestrovaMock.answered === window.__kestrovaMock.calls.length);
    await page.waitForSelector("[data-live-held]");
    assert.match(await page.textContent("[data-live-held]"), held);
    assert.equal(await page.locator(".live-confirm").count(), 0);
    // A send that reaches the program is refused with the same rule.
    assert.match(await refusalOf(page, id), refused);
    assert.deepEqual(await mock(page, "submits"), []);

    // Confirmed in the panel, the draft is the user's: the send goes out.
    await page.click('[data-live-field="3"] [data-action="work-field"]');
    await page.click('[data-field-work="3"] [data-action="live-confirm"]');
    await page.waitForSelector('[data-live-field="3"][data-state="filled"]');
    await page.click('[data-action="live-send"]');
    await page.click('[data-action="live-confirm-send"]');
    await page.waitForSelector('[data-shown-phase="sent"]');
    assert.deepEqual(await mock(page, "submits"), [id]);
    assert.equal(await page.locator("[data-live-held]").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// An answer given in the question inbox after the tab was filled, in
// other words than the AI's draft the tab still shows: the send is held
// back, naming the field and how to bring the answer to the tab, and the
// program's own refusal says the same. Filled again, the tab shows the
// answer and sends.
for (const [lang, held, refused] of [
  ["en", /Not ready to send\. This tab does not show the answer you gave in the question inbox for: Why this role\? Press Fill again to put it here, or change it in this tab, then send\./, /^the tab does not show the answer you gave in the question inbox for: Why this role\? — press Fill again to put it there, or change it in the tab, then send again/],
  ["pt-BR", /Ainda não pode ser enviada\. Esta aba não mostra a resposta que você deu na caixa de perguntas para: Why this role\? Use Preencher de novo para trazê-la para cá, ou altere-a nesta aba e depois envie\./, /^a aba não mostra a resposta que você deu na caixa de perguntas para: Why this role\? — use Preencher de novo para colocá-la lá, ou altere-a na aba, e envie de novo/],
]) {
  test(`live batch: an inbox answer the tab does not show holds the send back (${lang})`, async () => {
    const { page, errors } = await open(`?lang=${lang}`);
    const [id] = await startBatch(page, 1);
    await fillWithAIDraft(page, id, "I have used your tools for years.");
    await page.waitForSelector('[data-shown-phase="needs_you"]');
    await page.click('[data-action="live-send"]');
    await page.waitForSelector("[data-live-held]");
    assert.match(await page.textContent("[data-live-held]"), held);
    assert.doesNotMatch(await page.textContent("[data-live-held]"), /Still open|Em aberto/);
    assert.equal(await page.locator(".live-confirm").count(), 0);
    // The page's own submit, pressed: the gate's reason brings the field.
    await page.evaluate(
      (job) => window.__kestrovaMock.live.message({ t: "sendIntent", tab: job, ref: "9", rect: { x: 0, y: 0, w: 10, h: 10 }, allowed: false, reason: "answer_not_shown" }),
      id,
    );
    await page.waitForFunction(() => window.__kestrovaMock.calls.filter((c) => c.name === "LiveSendCheck").length === 2 && window.__kestrovaMock.answered === window.__kestrovaMock.calls.length);
    assert.match(await page.textContent("[data-live-held]"), held);
    assert.match(await refusalOf(page, id), refused);
    assert.deepEqual(await mock(page, "submits"), []);

    // Fill again takes the answer into the tab: the send goes out.
    await page.click('[data-action="live-rerun"]');
    await page.evaluate((job) => window.__kestrovaMock.live.finish(job, "needs_you"), id);
    await page.waitForSelector('[data-live-field="3"][data-state="filled"]');
    await page.click('[data-action="live-send"]');
    await page.click('[data-action="live-confirm-send"]');
    await page.waitForSelector('[data-shown-phase="sent"]');
    assert.deepEqual(await mock(page, "submits"), [id]);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// What the panel shows follows its tabs, in either language: a filling
// tab's count of fields never sits beside "no fields", the started count
// drops with a closed tab, and Close tab on the last tab takes its picture
// and its fields with it.
const blankAt = (page) =>
  page.evaluate(() => {
    const c = document.querySelector("[data-live-canvas]");
    const g = c.getContext("2d");
    const d = g.getImageData(Math.floor(c.width / 2), Math.floor(c.height / 2), 1, 1).data;
    return d[3] === 0;
  });
for (const t of [
  { lang: "en", query: "", progress: "6 of 6 fields", noFields: "No fields on this page yet.", two: "2 started", one: "1 started", noTab: "No tab is open yet." },
  { lang: "pt-BR", query: "?lang=pt-BR", progress: "6 de 6 campos", noFields: "Ainda não há campos nesta página.", two: "2 iniciadas", one: "1 iniciada", noTab: "Nenhuma aba aberta ainda." },
]) {
  test(`live batch (${t.lang}): counts and header follow the tabs, and a closed last tab leaves no preview`, async () => {
    const { page, errors } = await open(t.query);
    const [a, b] = await startBatch(page, 2);
    await page.waitForFunction((want) => document.querySelector("[data-admission]")?.textContent === want, t.two);
    // The shown tab filled again: its fields come when the fill ends;
    // meanwhile the filler's count shows alone.
    await page.waitForSelector(`[data-live-tab="${a}"][aria-selected="true"]`);
    await page.evaluate((id) => window.__kestrovaMock.live.finish(id, "needs_you"), a);
    await page.waitForSelector('[data-shown-phase="needs_you"]');
    await page.click('[data-action="live-rerun"]');
    await page.waitForSelector('[data-shown-phase="filling"]');
    await page.waitForSelector(".live-empty");
    assert.equal(await page.textContent(".live-empty"), t.noFields);
    await page.evaluate((id) => window.__kestrovaMock.live.message({ t: "progress", tab: id, step: 1, done: 6, total: 6 }), a);
    await page.waitForSelector(".live-progress");
    assert.equal(await page.textContent(".live-progress"), t.progress);
    assert.equal(await page.locator(".live-empty").count(), 0);

    // The other tab closed: one started now.
    await page.click(`[data-live-tab="${b}"]`);
    await page.waitForSelector(`[data-live-tab="${b}"][aria-selected="true"]`);
    await page.click('[data-action="live-close-tab"]');
    await page.waitForSelector(`[data-live-tab="${b}"]`, { state: "detached" });
    await page.waitForFunction((want) => document.querySelector("[data-admission]")?.textContent === want, t.one);

    // The last tab's fill ends and the tab is closed: no picture, no field,
    // no count left of it.
    await page.evaluate((id) => window.__kestrovaMock.live.finish(id, "needs_you"), a);
    await page.waitForSelector(`[data-live-tab="${a}"][aria-selected="true"]`);
    await page.waitForSelector("[data-live-field]");
    await page.evaluate(() => window.__kestrovaMock.live.frame());
    await page.waitForFunction(() => {
      const c = document.querySelector("[data-live-canvas]");
      const d = c.getContext("2d").getImageData(Math.floor(c.width / 2), Math.floor(c.height / 2), 1, 1).data;
      return d[3] !== 0;
    });
    await page.click('[data-action="live-close-tab"]');
    await page.waitForSelector(`[data-live-tab="${a}"]`, { state: "detached" });
    await page.waitForFunction(() => !document.querySelector("[data-live-field]"));
    await page.evaluate(() => window.__kestrovaMock.live.frame());
    await page.waitForFunction(() => window.__kestrovaMock.answered === window.__kestrovaMock.calls.length);
    assert.ok(await blankAt(page), "the closed tab's picture is gone");
    assert.equal(await page.locator(".live-progress, .live-unfilled").count(), 0);
    assert.equal(await page.locator("[data-admission]").count(), 0);
    assert.match(await page.textContent(".live-batch-tab"), new RegExp(t.noTab));
    assert.deepEqual(errors, []);
    await page.close();
  });
}

const calls = (page, name) => page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

// The panel in both languages while the queue moves and a wall's sign-in
// takes the apply browser: the line of started and waiting jobs follows the
// tabs; a step's count of fields shows only while the tab fills, its fields
// left once it has ended; the sign-in says beforehand that every tab
// closes; and after it, Fill again opens the view anew with the job in a
// tab of its own.
const walls = [
  {
    lang: "en",
    query: "",
    before: "2 started · 2 waiting for a tab",
    moved: "3 started · 1 waiting for a tab",
    progress: "6 of 6 fields",
    left: "3 left to fill",
    closes: "Signing in closes all 3 live tabs, 1 of them waiting for your review: the sign-in window needs the apply browser. What you typed in them is kept for their next fill.",
    closed: "The live view is closed.",
    refill: "Fill again",
    again: "1 started",
  },
  {
    lang: "pt-BR",
    query: "?lang=pt-BR",
    before: "2 iniciadas · 2 aguardando uma aba",
    moved: "3 iniciadas · 1 aguardando uma aba",
    progress: "6 de 6 campos",
    left: "3 para preencher",
    closes: "Entrar fecha as 3 abas ao vivo, 1 delas aguardando a sua revisão: a janela de login precisa do navegador de candidatura. O que você digitou nelas fica guardado para o próximo preenchimento.",
    closed: "A visualização ao vivo está fechada.",
    refill: "Preencher de novo",
    again: "1 iniciada",
  },
];
for (const t of walls) {
  test(`live batch (${t.lang}): the header follows the queue, a wall's sign-in warns before it closes every tab, and Fill again opens the job anew`, async () => {
    const { page, errors } = await open(t.query);
    const ids = await startBatch(page, 4);
    const [a, b, c] = ids;
    await page.waitForFunction((want) => document.querySelector("[data-admission]")?.textContent === want, t.before);

    // The first tab fills: the filler's count of the step shows, not what is left.
    await page.evaluate((id) => window.__kestrovaMock.live.message({ t: "progress", tab: id, step: 1, done: 6, total: 6 }), a);
    await page.waitForSelector(".live-progress");
    assert.equal(await page.textContent(".live-progress"), t.progress);
    assert.equal(await page.locator(".live-unfilled").count(), 0);
    // Its fill ends: what is left shows, the step's count no more; the next
    // queued job gets a tab and the header follows.
    await page.evaluate((id) => window.__kestrovaMock.live.finish(id, "needs_you"), a);
    await page.waitForSelector('[data-shown-phase="needs_you"]');
    await page.waitForSelector(`[data-live-tab="${c}"]`);
    await page.waitForFunction((want) => document.querySelector("[data-admission]")?.textContent === want, t.moved);
    assert.equal(await page.textContent(".live-unfilled"), t.left);
    assert.equal(await page.locator(".live-progress").count(), 0);

    // The second tab stops at a sign-in wall: beside its sign-in, the
    // warning that every tab closes, the finished first one too.
    await page.evaluate((id) => window.__kestrovaMock.live.setPhase(id, "wall", "sign_in"), b);
    await page.click(`[data-live-tab="${b}"]`);
    const panel = `[data-live-signin="${b}"]`;
    await page.waitForSelector(`${panel} [data-signin-closes="3"]`);
    assert.equal(await page.textContent(`${panel} [data-signin-closes]`), t.closes);
    await page.click(`${panel} [data-action="signin-plain"]`);
    await page.waitForSelector(`${panel} [data-signin-step="waiting"]`);
    await page.waitForSelector(`[data-live-tab="${b}"][data-phase="closed"]`);
    await page.waitForSelector("[data-view-closed]");
    assert.equal(await page.textContent("[data-view-closed]"), t.closed);
    assert.equal(await page.locator("[data-lost]").count(), 0);
    // Every tab closed with the view: the header counts none as started.
    await page.waitForFunction(() => !document.querySelector("[data-admission]"));
    assert.equal(await page.locator(`${panel} [data-signin-closes]`).count(), 0);
    // While the window has the browser no view can open: Fill again waits.
    assert.equal(await page.textContent('[data-action="live-rerun"]'), t.refill);
    assert.ok(await page.isDisabled('[data-action="live-rerun"]'));
    await page.click(`${panel} [data-action="signin-done"]`);
    await page.waitForSelector(`${panel} [data-signin-step="done"]`);

    // Signed in: Fill again opens a new view and runs the job in a new batch.
    await page.waitForSelector('[data-action="live-rerun"]:not([disabled])');
    const connects = (await mock(page, "connects")).length;
    await page.click('[data-action="live-rerun"]');
    await page.waitForFunction(() => window.__kestrovaMock.live.runs.length === 2);
    assert.deepEqual(await mock(page, "runs"), [ids, [b]]);
    assert.ok((await mock(page, "connects")).length > connects);
    await page.waitForSelector(`[data-live-tab="${b}"][data-phase="filling"]`);
    assert.deepEqual(await page.$$eval("[data-live-tab]", (els) => els.map((e) => e.dataset.liveTab)), [b]);
    await page.waitForFunction((want) => document.querySelector("[data-admission]")?.textContent === want, t.again);
    assert.equal(await page.locator("[data-view-closed], [data-lost]").count(), 0);
    assert.deepEqual(await calls(page, "LiveRerun"), []);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("live batch: Fill again while a sign-in window holds the browser is refused as the program refuses it, and changes nothing", async () => {
  // The window's first event comes late, as from a busy program: the view
  // has closed for it before then, and Fill again waits from the click on.
  const { page, errors } = await open("?signin=queued&signinwait=1500");
  const [a] = await startBatch(page, 1);
  await page.evaluate((id) => window.__kestrovaMock.live.setPhase(id, "wall", "sign_in"), a);
  await page.click(`[data-live-signin="${a}"] [data-action="signin-plain"]`);
  await page.waitForSelector(`[data-live-tab="${a}"][data-phase="closed"]`);
  assert.equal(await page.getAttribute(`[data-live-signin="${a}"] [data-signin]`, "data-signin"), "started");
  assert.ok(await page.isDisabled('[data-action="live-rerun"]'));
  await page.waitForSelector(`[data-live-signin="${a}"] [data-signin="queued"]`);
  // The queued window holds the apply browser: the program's LiveConnect
  // refuses, and so does the mock's.
  const refusal = (name, ...args) =>
    page.evaluate(([n, a]) => {
      try {
        window.__kestrovaMock.run(n, ...a);
        return "";
      } catch (e) {
        return String(e);
      }
    }, [name, args]);
  const refused = await refusal("LiveConnect", 800, 600, 1);
  assert.match(refused, /the browser is still filling this form/);
  const run = await refusal("LiveRun", [a]);
  assert.match(run, /no application page is open/);
  assert.ok(await page.isDisabled('[data-action="live-rerun"]'));
  assert.deepEqual(errors, []);
  await page.close();
});
