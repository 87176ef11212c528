// The Jobs screen's live batch in the built page, on the mock back end: the
// chosen jobs open in live tabs with a queue, a carried answer is undone
// from the panel, a tab is saved for later, and a send goes out only after
// the user confirms; a blocked press of the page's own submit says why.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, openApplyTab, setUp } from "./harness.mjs";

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
  // A job that went out (or may have) cannot be ticked: the first n that can.
  const ids = await page
    .locator('.job-row:has(input[type="checkbox"]:not([disabled]))')
    .evaluateAll((els, k) => els.slice(0, k).map((e) => e.dataset.job), n);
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

test("live batch: in Portuguese, a blocked press of the page's submit says why, and a refused send shows the refusal beside Send", async () => {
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
  await page.waitForSelector(".live-batch-actions [data-live-refused]");
  assert.match(await page.textContent("[data-live-refused]"), /Não enviada: O app ainda não envia pelo navegador dele neste site/);

  // An allowed press asks for the same confirmation as the panel's button
  // (the gate lets the form through once its country is chosen).
  await page.evaluate((id) => window.__kestrovaMock.live.type(id, "2", "Brazil"), ids[0]);
  await page.evaluate(
    (id) => window.__kestrovaMock.live.message({ t: "sendIntent", tab: id, ref: "9", rect: { x: 0, y: 0, w: 10, h: 10 }, allowed: true, reason: "" }),
    ids[0],
  );
  await page.waitForSelector(".live-confirm");
  assert.match(await page.textContent(".live-confirm"), /O envio não pode ser desfeito/);
  await page.waitForSelector("[data-live-refused]", { state: "detached" });
  await page.click('[data-action="live-confirm-send"]');
  // The refusal stands beside the Send pressed; the panel's header line
  // stays as it was.
  await page.waitForFunction(() => /já está sendo enviada/.test(document.querySelector(".live-batch-actions [data-live-refused]")?.textContent ?? ""));
  assert.equal(await page.locator("[data-live-error]").count(), 0);
  assert.match(await page.textContent("[data-admission]"), /1 iniciada/);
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
    // Sent, the tab is not filled again, and says why beside Fill again.
    assert.ok(await page.isDisabled('[data-action="live-rerun"]'));
    assert.equal(
      await page.textContent("[data-live-rerun-why]"),
      lang === "en" ? "This application was sent from this tab, so it is not filled again." : "Esta candidatura foi enviada desta aba, então ela não é preenchida de novo.",
    );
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
  ["en", /Not ready to send\. This tab does not show the answer you gave in the question inbox for: Why this role\? Press Fill again to put it here, or keep what the tab shows with ✎ and “Keep the page's value”, then send\./, /^the tab does not show the answer you gave in the question inbox for: Why this role\? — press Fill again to put it there, or keep what the tab shows with "Keep the page's value" on the field, then send again/],
  ["pt-BR", /Ainda não pode ser enviada\. Esta aba não mostra a resposta que você deu na caixa de perguntas para: Why this role\? Use Preencher de novo para trazê-la para cá, ou fique com o que a aba mostra com ✎ e “Manter o valor da página”, e depois envie\./, /^a aba não mostra a resposta que você deu na caixa de perguntas para: Why this role\? — use Preencher de novo para colocá-la lá, ou fique com o que a aba mostra com "Manter o valor da página" no campo, e envie de novo/],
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
    // The page changes the AI's words (its own script, or a key): they
    // still do not take the answer's place, and Send stays held.
    await page.evaluate((job) => window.__kestrovaMock.live.type(job, "3", "I build the tools"), id);
    await page.click('[data-action="live-send"]');
    await page.waitForFunction(() => window.__kestrovaMock.calls.filter((c) => c.name === "LiveSendCheck").length === 3 && window.__kestrovaMock.answered === window.__kestrovaMock.calls.length);
    assert.match(await page.textContent("[data-live-held]"), held);
    assert.equal(await page.locator(".live-confirm").count(), 0);
    assert.match(await refusalOf(page, id), refused);
    assert.deepEqual(await mock(page, "submits"), []);

    // Fill again takes the answer into the tab: the held line goes with
    // the old fill, and the send goes out.
    await page.click('[data-action="live-rerun"]');
    await page.evaluate((job) => window.__kestrovaMock.live.finish(job, "ready"), id);
    await page.waitForSelector('[data-shown-phase="ready"]');
    await page.waitForSelector('[data-live-field="3"][data-state="filled"]');
    assert.equal(await page.locator("[data-live-held]").count(), 0);
    await page.click('[data-action="live-send"]');
    await page.click('[data-action="live-confirm-send"]');
    await page.waitForSelector('[data-shown-phase="sent"]');
    assert.deepEqual(await mock(page, "submits"), [id]);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// An answer given in the question inbox after the fill, and the page's
// words there differ from it: the held line shows both, and the user
// chooses, in either language; the choice is what is sent.
for (const t of [
  { lang: "en", both: "Why this role?: the tab shows “I build the tools”; your answer: “I have used your tools for years.” Put my answer in Keep what the tab shows", pick: "live-keep-tab", sent: "I build the tools" },
  { lang: "pt-BR", both: "Why this role?: a aba mostra “I build the tools”; sua resposta: “I have used your tools for years.” Colocar minha resposta Ficar com o que a aba mostra", pick: "live-put-answer", sent: "I have used your tools for years." },
]) {
  test(`live batch: the tab's words and a newer inbox answer are both shown and the user picks (${t.lang})`, async () => {
    const { page, errors } = await open(`?lang=${t.lang}`);
    const [id] = await startBatch(page, 1);
    await fillWithAIDraft(page, id, "I have used your tools for years.");
    await page.waitForSelector('[data-shown-phase="needs_you"]');
    await page.evaluate((job) => window.__kestrovaMock.live.type(job, "3", "I build the tools"), id);
    await page.click('[data-action="live-send"]');
    await page.waitForSelector('[data-live-answers] [data-unshown-field="3"]');
    assert.equal(await page.textContent('[data-unshown-field="3"]'), t.both);
    assert.equal(await page.locator(".live-confirm").count(), 0);
    await page.click(`[data-unshown-field="3"] [data-action="${t.pick}"]`);
    // Chosen, the gate lets the tab through: the confirmation comes.
    await page.waitForSelector(".live-confirm");
    await page.click('[data-action="live-confirm-send"]');
    await page.waitForSelector('[data-shown-phase="sent"]');
    assert.deepEqual(await mock(page, "submits"), [id]);
    const value = await page.evaluate(() => document.querySelector('[data-live-field="3"] .live-field-value')?.textContent);
    assert.equal(value, t.sent);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// A page that changes a value after the fill (here it cuts the AI's
// draft short) has it shown in the confirmation as the AI's draft the page
// cut, with what the fill put there,
// before the send carries it; a change between the confirmation and its
// Yes sends nothing, says so beside Send, and shows the tab as it is now.
for (const t of [
  {
    lang: "en",
    title: "Changed in this tab since it was filled. The send carries these values as they stand:",
    first: "Why this role?: “I build the tools” (the AI's draft, cut short by the page from “I build the tools your team uses.”)",
    second: "Why this role?: “I build” (the AI's draft, cut short by the page from “I build the tools your team uses.”)",
    refused: /^Not sent: the tab changed since you pressed Send, so nothing was sent: check what it shows now and send again/,
  },
  {
    lang: "pt-BR",
    title: "Alterado nesta aba desde o preenchimento. O envio leva estes valores como estão:",
    first: "Why this role?: “I build the tools” (o rascunho da IA, encurtado pela página, de “I build the tools your team uses.”)",
    second: "Why this role?: “I build” (o rascunho da IA, encurtado pela página, de “I build the tools your team uses.”)",
    refused: /^Não enviada: a aba mudou desde que você apertou Enviar, então nada foi enviado: confira o que ela mostra agora e envie de novo/,
  },
]) {
  test(`live batch: a value the page changed is shown before the send carries it (${t.lang})`, async () => {
    const { page, errors } = await open(`?lang=${t.lang}`);
    const [id] = await startBatch(page, 1);
    await fillWithAIDraft(page, id);
    await page.waitForSelector('[data-shown-phase="needs_you"]');
    await page.evaluate((job) => window.__kestrovaMock.live.type(job, "3", "I build the tools"), id);
    await page.click('[data-action="live-send"]');
    await page.waitForSelector(".live-confirm [data-live-changed]");
    assert.match(await page.textContent("[data-live-changed]"), new RegExp(`^${t.title.replace(/[.?]/g, "\\$&")}`));
    assert.equal(await page.textContent('[data-changed-field="3"]'), t.first);
    assert.doesNotMatch(await page.textContent(".live-confirm"), /by you|por você/);
    // A send that did not see it is refused by the program.
    assert.match(await refusalOf(page, id), /^(the tab changed since you pressed Send|a aba mudou desde que você apertou Enviar)/);

    // The page changes again before the Yes: nothing goes out.
    await page.evaluate((job) => window.__kestrovaMock.live.type(job, "3", "I build"), id);
    await page.click('[data-action="live-confirm-send"]');
    await page.waitForSelector(".live-batch-actions [data-live-refused]");
    assert.match(await page.textContent("[data-live-refused]"), t.refused);
    assert.deepEqual(await mock(page, "submits"), []);
    // The confirmation comes back with the tab as it is now.
    await page.waitForSelector('.live-confirm [data-changed-field="3"]');
    assert.equal(await page.textContent('[data-changed-field="3"]'), t.second);
    await page.click('[data-action="live-confirm-send"]');
    await page.waitForSelector('[data-shown-phase="sent"]');
    assert.deepEqual(await mock(page, "submits"), [id]);
    // Each Yes carried the digest of the confirmation it answered.
    const sends = await page.evaluate(() => window.__kestrovaMock.calls.filter((c) => c.name === "LiveSubmit").map((c) => c.args));
    assert.equal(sends.length, 2);
    assert.ok(sends.every((a) => typeof a[1] === "string" && a[1] !== ""));
    assert.notEqual(sends[0][1], sends[1][1]);
    assert.equal(await page.locator("[data-live-refused]").count(), 0);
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

// The live tabs outlive the panel: leaving Jobs (or opening a job's page)
// says from any screen how many tabs are still open and leads back, and the
// panel shown again follows the tabs as the program holds them (counts,
// phases, fields), also what changed while it was away.
for (const t of [
  { lang: "en", open: (n) => new RegExp(`^${n} live tabs are still open\\.`), counts: /^3 started$/, back: "← Back to the list" },
  { lang: "pt-BR", open: (n) => new RegExp(`^${n} abas ao vivo continuam abertas\\.`), counts: /^3 iniciadas$/, back: "← Voltar à lista" },
]) {
  test(`live batch (${t.lang}): the panel left and shown again follows the tabs as they stand`, async () => {
    const { page, errors } = await open(`?lang=${t.lang}`);
    const ids = await startBatch(page, 3);
    await page.evaluate((id) => window.__kestrovaMock.live.finish(id, "needs_you"), ids[0]);
    await page.waitForSelector(`[data-live-tab="${ids[0]}"][data-phase="needs_you"]`);
    await page.waitForSelector(`[data-live-tab="${ids[2]}"]`);
    await page.click(`[data-live-tab="${ids[0]}"]`);
    await page.waitForSelector('[data-shown-phase="needs_you"]');
    const fieldsBefore = await page.locator("[data-live-field]").count();
    assert.ok(fieldsBefore > 0);
    const leftBefore = await page.textContent(".live-unfilled");

    // Another screen: the panel goes, the way back stays.
    await page.click('.rail-item[data-target="tracker"]');
    await page.waitForSelector("[data-live-batch]", { state: "detached" });
    await page.waitForSelector('[data-live-return="3"]');
    assert.match(await page.textContent("[data-live-return]"), t.open(3));
    // A tab filled while the panel was away.
    await page.evaluate((id) => window.__kestrovaMock.live.finish(id, "ready"), ids[1]);

    await page.click('[data-action="live-return"]');
    await page.waitForSelector("[data-live-batch]");
    await page.waitForSelector("[data-live-return]", { state: "detached" });
    await page.waitForSelector(`[data-live-tab="${ids[1]}"][data-phase="ready"]`);
    assert.match((await page.textContent("[data-admission]")).trim(), t.counts);
    await page.waitForSelector(`[data-live-tab="${ids[0]}"][aria-selected="true"]`);
    await page.waitForFunction((n) => document.querySelectorAll("[data-live-field]").length === n, fieldsBefore);
    assert.equal(await page.locator(".live-empty").count(), 0);
    assert.equal(await page.textContent(".live-unfilled"), leftBefore);
    assert.equal(await page.getAttribute("[data-shown-phase]", "data-shown-phase"), "needs_you");

    // A job's page hides the panel too; back on the list it is there again.
    await page.click(`.job-row[data-job="${ids[0]}"] .job-open`);
    await page.waitForSelector('[data-live-return="3"]');
    await page.click(`text=${t.back}`);
    await page.waitForSelector("[data-live-batch]");
    await page.waitForSelector(`[data-live-tab="${ids[0]}"][data-phase="needs_you"]`);
    // Nothing was run again to bring the tabs back.
    assert.equal((await mock(page, "runs")).length, 1);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// A job sent from its live tab leaves the selection: it is not offered for
// a dry run or a live tab again, its box on the list says it was sent, and
// the program refuses it in the words of a sure send, with its day.
test("live batch: a job sent from its tab is no longer chosen, and the program keeps it out of the tabs", async () => {
  const { page, errors } = await open();
  const ids = await startBatch(page, 2);
  const third = await page
    .locator('.job-row:has(input[type="checkbox"]:not([disabled]))')
    .evaluateAll((els, taken) => els.map((e) => e.dataset.job).find((id) => !taken.includes(id)), ids);
  await page.check(`.job-row[data-job="${third}"] input[type="checkbox"]`);
  await page.waitForSelector('[data-action="live-add"]');
  await page.evaluate((id) => {
    window.__kestrovaMock.live.type(id, "2", "Brazil");
    window.__kestrovaMock.live.finish(id, "needs_you");
  }, ids[0]);
  await page.waitForSelector('[data-shown-phase="needs_you"]');
  await page.click('[data-action="live-send"]');
  await page.click('[data-action="live-confirm-send"]');
  await page.waitForSelector('[data-shown-phase="sent"]');

  // Sent, it left the matches and the selection, and says so.
  await page.waitForSelector(`.job-row[data-job="${ids[0]}"]`, { state: "detached" });
  await page.waitForSelector("[data-unticked]");
  assert.match(await page.textContent("[data-unticked]"), /1 ticked job is no longer in this list and is no longer chosen\./);
  assert.equal(await page.textContent('[data-action="dry-run"]'), "Dry run 2 selected");
  assert.equal(await page.textContent('[data-action="live-add"]'), "Add 1 to the live tabs");
  await page.click('[data-view="all"]');
  const box = `.job-row[data-job="${ids[0]}"] input[type="checkbox"]`;
  await page.waitForSelector(box);
  assert.ok(await page.isDisabled(box));
  assert.equal(await page.isChecked(box), false);
  assert.match(await page.getAttribute(box, "aria-label"), /was sent: it is not filled again$/);

  // What the program answers for it: never filled again, the sure words.
  const refusals = await page.evaluate(async (id) => {
    const mock = window.__kestrovaMock;
    const admitted = await mock.run("LiveRun", [id]);
    let rerun = "";
    try {
      await mock.run("LiveRerun", id);
    } catch (e) {
      rerun = String(e);
    }
    return { refused: admitted.refused.map((r) => r.message), rerun };
  }, ids[0]);
  assert.equal(refusals.refused.length, 0, "a job whose tab is open is only shown");
  assert.match(refusals.rerun, /^this application was sent on [A-Z][a-z]+ \d{1,2}, \d{4}$/);
  await page.click(`[data-live-tab="${ids[0]}"]`);
  await page.click('[data-action="live-close-tab"]');
  await page.waitForSelector(`[data-live-tab="${ids[0]}"]`, { state: "detached" });
  const after = await page.evaluate(async (id) => (await window.__kestrovaMock.run("LiveRun", [id])).refused.map((r) => r.message), ids[0]);
  assert.equal(after.length, 1);
  assert.match(after[0], /^this application was sent on [A-Z][a-z]+ \d{1,2}, \d{4}$/);
  assert.deepEqual(errors, []);
  await page.close();
});

// A live tab's fill is stored as the job's run: its runs list names it a
// live fill, not a dry run, and the inbox's note on the AI's draft it left
// says a live tab filled the form with it.
for (const t of [
  { lang: "en", query: "", run: /^Live fill · /, note: "A live tab filled the form with an answer the AI wrote here: check it, change what you like, and save it." },
  { lang: "pt-BR", query: "?lang=pt-BR", run: /^Preenchimento ao vivo · /, note: "Uma aba ao vivo preencheu o formulário com uma resposta escrita aqui pela IA: confira, mude o que quiser e salve." },
]) {
  test(`live batch (${t.lang}): a live tab's fill is named so in the job's runs and in the inbox's note on its AI draft`, async () => {
    const { page, errors } = await open(t.query);
    const [id] = await startBatch(page, 1);
    await fillWithAIDraft(page, id);
    await page.waitForSelector('[data-shown-phase="needs_you"]');
    await page.click('.rail-item[data-target="profile"]');
    await page.click('[role="tab"][data-tab="answers"]');
    const q = '.inbox-question:has(h4:has-text("Why this role?"))';
    await page.waitForSelector(q);
    assert.equal(await page.inputValue(`${q} textarea[name="inbox-answer"]`), "I build the tools your team uses.");
    assert.equal(await page.textContent(`${q} [data-draft-note]`), t.note);
    await openApplyTab(page, id);
    await page.waitForSelector('.apply-runs [data-mode="dry_run"]');
    assert.match(await page.textContent('.apply-runs [data-mode="dry_run"]'), t.run);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// A value the page cut short reads so in the tab's fields list, as the
// AI's draft where it was one, rather than as filled.
for (const t of [
  { lang: "en", query: "", filled: "filled", cut: "(cut short by the page from “Ana Souza”)", aiCut: "(the AI's draft, cut short by the page from “I build the tools your team uses.”)" },
  { lang: "pt-BR", query: "?lang=pt-BR", filled: "preenchido", cut: "(encurtado pela página, de “Ana Souza”)", aiCut: "(o rascunho da IA, encurtado pela página, de “I build the tools your team uses.”)" },
]) {
  test(`live batch (${t.lang}): a value the page cut short is said so in the fields list, as the AI's draft where it was one`, async () => {
    const { page, errors } = await open(t.query);
    const [id] = await startBatch(page, 1);
    await fillWithAIDraft(page, id);
    await page.waitForSelector('[data-shown-phase="needs_you"]');
    assert.equal(await page.textContent('[data-live-field="1"] .live-field-state'), t.filled);
    await page.evaluate((job) => {
      const live = window.__kestrovaMock.live;
      live.type(job, "1", "Ana");
      live.type(job, "3", "I build the tools");
    }, id);
    await page.waitForSelector('[data-live-field="3"] [data-cut="ai_cut"]');
    assert.equal(await page.textContent('[data-live-field="3"] .live-field-state'), t.aiCut);
    assert.equal(await page.textContent('[data-live-field="3"] .live-field-value'), "I build the tools");
    assert.equal(await page.textContent('[data-live-field="1"] [data-cut="cut"]'), t.cut);
    // A value changed otherwise is no cut.
    await page.evaluate((job) => window.__kestrovaMock.live.type(job, "1", "Ana Lima"), id);
    await page.waitForSelector('[data-live-field="1"] [data-cut]', { state: "detached" });
    assert.equal(await page.textContent('[data-live-field="1"] .live-field-state'), t.filled);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
