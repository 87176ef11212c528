// Profile sync on Settings → Account in the built page, on the mock back
// end. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

async function account(query) {
  const { page, errors } = await open(query);
  await page.click('.rail-item[data-target="settings"]');
  await page.click('[role="tab"][data-tab="account"]');
  await page.waitForSelector("fieldset.sync");
  return { page, errors };
}

test("sync: a conflict shows what differs, keeping the account's copy offers an undo, undo puts it back", async () => {
  const { page, errors } = await account("?sync=conflict");
  assert.equal(await page.getAttribute("fieldset.sync", "data-sync"), "conflict");
  assert.equal(await page.textContent("[data-sync-line]"), "Your profile changed here and in your account. Choose which to keep.");
  assert.deepEqual(await page.locator("[data-differences] li").allTextContents(), ["Experience bank", "Skills"]);
  assert.deepEqual(await page.locator(".sync-counts tbody tr").evaluateAll((rows) => rows.map((r) => r.dataset.count)), ["skills"]);
  assert.match(await page.textContent(".sync-conflict"), /saved by laptop \(macOS\)/);
  assert.equal(await page.isEnabled('[data-action="merge-profiles"]'), true);

  await page.click('[data-action="keep-server"]');
  await page.waitForSelector("[data-sync-message]");
  assert.equal(await page.textContent("[data-sync-message]"), "Your profile is here, Ana.");
  assert.deepEqual(await calls(page, "ResolveProfileConflict"), [["server"]]);
  assert.equal(await page.locator(".sync-conflict").count(), 0);
  assert.match(await page.textContent(".sync-undo"), /^The profile on this computer was replaced\. You can put it back until /);
  await page.click('[data-action="undo-replace"]');
  await page.waitForFunction(() => !document.querySelector(".sync-undo"));
  assert.equal(await page.textContent("[data-sync-message]"), "Your account has this computer's profile.");
  assert.equal(await page.getAttribute("fieldset.sync", "data-sync"), "synced");
  assert.deepEqual(errors, []);
  await page.close();
});

test("sync: copies that changed the same fields cannot be merged; keeping this computer's backs up the account's", async () => {
  const { page, errors } = await account("?sync=clash");
  assert.equal(await page.isEnabled('[data-action="merge-profiles"]'), false);
  assert.equal(await page.textContent("[data-no-merge]"), "Both changed the same fields, so they can't be merged.");
  await page.click('[data-action="keep-local"]');
  await page.waitForSelector('.sync-undo[data-replaced="server"]');
  assert.match(await page.textContent(".sync-undo"), /^The profile in your account was replaced\./);
  assert.deepEqual(errors, []);
  await page.close();
});

test("sync: another account's profile, use it; sync off and back on; delete the account's copy after a second click", async () => {
  const { page, errors } = await account("?sync=other");
  assert.equal(await page.textContent("[data-sync-line]"), "This computer holds the profile of Bruno Lima, last synced with another account.");
  await page.click('[data-action="use-profile"]');
  await page.waitForSelector('fieldset.sync[data-sync="synced"]');
  assert.deepEqual(await calls(page, "ResolveOtherProfile"), [["use"]]);

  await page.uncheck('input[name="profileSync"]');
  await page.waitForSelector('fieldset.sync[data-sync="off"]');
  assert.equal(await page.textContent("[data-sync-line]"), "Sync is off: changes stay on this computer.");
  await page.check('input[name="profileSync"]');
  await page.waitForSelector('fieldset.sync[data-sync="synced"]');
  assert.deepEqual(await calls(page, "SetProfileSync"), [[false], [true]]);

  await page.click('[data-action="delete-synced"]');
  assert.deepEqual(await calls(page, "DeleteSyncedProfile"), [], "the first click only asks");
  await page.click('[data-action="delete-synced-sure"]');
  await page.waitForSelector('fieldset.sync[data-sync="off"]');
  assert.deepEqual(await calls(page, "DeleteSyncedProfile"), [[]]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("sync: in Portuguese, a copy deleted elsewhere and a live conflict event", async () => {
  const { page, errors } = await account("?sync=deleted&lang=pt-BR");
  assert.equal(
    await page.textContent("[data-sync-line]"),
    "O perfil guardado na sua conta foi excluído em outro aparelho, então a sincronização foi desligada.",
  );
  assert.equal(await page.isChecked('input[name="profileSync"]'), false);
  // A background step finds a conflict and says so.
  await page.evaluate(() =>
    window.__kestrovaMock.emit("profile:sync", {
      outcome: "conflict",
      name: "",
      status: {
        enabled: true,
        available: true,
        lastSyncedAt: null,
        conflict: { differences: ["preferences"], cause: "unknown_base", canMerge: true, serverDevice: "", local: {}, server: {} },
        other: null,
        undo: null,
        deletedElsewhere: false,
        error: "",
      },
    }),
  );
  await page.waitForSelector('.sync-conflict[data-cause="unknown_base"]');
  assert.equal(await page.textContent("[data-sync-message]"), "Seu perfil mudou aqui e na sua conta.");
  assert.deepEqual(await page.locator("[data-differences] li").allTextContents(), ["Preferências"]);
  assert.equal(await page.textContent('[data-action="merge-profiles"]'), "Juntar os dois");
  assert.deepEqual(errors, []);
  await page.close();
});

test("sync: Sync now sends this computer's changes, and says so in both languages; a failed step shows why", async () => {
  for (const [query, done] of [
    ["", "Your account has this computer's profile."],
    ["?lang=pt-BR", "Sua conta tem o perfil deste computador."],
  ]) {
    const { page, errors } = await account(query);
    await page.click('[data-action="sync-now"]');
    await page.waitForSelector("[data-sync-message]");
    assert.equal(await page.textContent("[data-sync-message]"), done, query);
    assert.equal((await calls(page, "SyncProfileNow")).length, 1);
    assert.equal(await page.getAttribute("fieldset.sync", "data-sync"), "synced");
    assert.deepEqual(errors, []);
    await page.close();
  }
  // A conflict left open stays open: the step does not settle it, and
  // says it sent nothing rather than that the copies are in step.
  const open_ = await account("?sync=conflict");
  await open_.page.click('[data-action="sync-now"]');
  await open_.page.waitForSelector("[data-sync-message]");
  assert.equal(await open_.page.textContent("[data-sync-message]"), "Nothing was sent: choose which profile to keep first.");
  assert.equal(await open_.page.getAttribute("fieldset.sync", "data-sync"), "conflict");
  await open_.page.close();
  const { page, errors } = await account("?sync=offline");
  await page.click('[data-action="sync-now"]');
  await page.waitForSelector('fieldset.sync[data-sync="error"]');
  assert.equal(await page.textContent("[data-sync-line]"), "The last sync did not work.");
  assert.match(await page.textContent("[data-sync-error]"), /^Kestrova can't reach its service\./);
  assert.equal(await page.locator('fieldset.sync [role="alert"]').count(), 0, "the reason is shown once");
  assert.equal(await page.locator("[data-sync-message]").count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

for (const [lang, t] of Object.entries({
  en: {
    line: "The last sync did not work.",
    nothingSent: "There was nothing new on this computer to send.",
    why: "Kestrova can't reach its service. Try again once you're connected.",
  },
  "pt-BR": {
    line: "A última sincronização não funcionou.",
    nothingSent: "Não havia nada novo neste computador para enviar.",
    why: "O Kestrova não consegue falar com o serviço. Tente de novo quando estiver conectado.",
  },
})) {
  test(`sync (${lang}): while sync fails, Sync now says only that it had nothing to send, and a failed Check now says why once`, async () => {
    const { page, errors } = await account(`?lang=${lang}&sync=failing`);
    await page.waitForSelector('fieldset.sync[data-sync="error"]');
    await page.click('[data-action="sync-now"]');
    await page.waitForSelector("[data-sync-message]");
    assert.equal(await page.textContent("[data-sync-message]"), t.nothingSent);
    // The failing sync is still said to be failing.
    assert.equal(await page.getAttribute("fieldset.sync", "data-sync"), "error");
    assert.equal(await page.textContent("[data-sync-line]"), t.line);

    await page.click('[data-action="sync-check"]');
    await page.waitForSelector("[data-sync-message]", { state: "detached" });
    await page.waitForFunction(() => (window.__kestrovaMock.calls.filter((c) => c.name === "GetSyncStatus").length >= 2));
    await page.waitForSelector('fieldset.sync[data-sync="error"]:not(:has([data-action="sync-now"][disabled]))');
    const text = await page.textContent("fieldset.sync");
    assert.equal(text.split(t.why).length - 1, 1, `the reason once in: ${text}`);
    assert.equal(await page.textContent("[data-sync-error]"), t.why);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

for (const [lang, t] of Object.entries({
  en: { line: "Sync is not available right now.", checked: "Nothing was checked.", sent: "Nothing was sent." },
  "pt-BR": { line: "A sincronização não está disponível agora.", checked: "Nada foi verificado.", sent: "Nada foi enviado." },
})) {
  test(`sync (${lang}): a step the account's service turns away says sync is not available once, and what the step left undone`, async () => {
    const { page, errors } = await account(`?lang=${lang}&sync=down`);
    assert.equal(await page.getAttribute("fieldset.sync", "data-sync"), "synced");
    for (const [action, said] of [
      ["sync-check", t.checked],
      ["sync-now", t.sent],
    ]) {
      await page.click(`[data-action="${action}"]`);
      await page.waitForFunction((w) => document.querySelector("[data-sync-message]")?.textContent === w, said);
      assert.equal(await page.getAttribute("fieldset.sync", "data-sync"), "offline");
      assert.equal(await page.textContent("[data-sync-line]"), t.line);
      assert.equal(await page.textContent("[data-sync-message]"), said);
      const text = await page.textContent("fieldset.sync");
      assert.equal(text.split(t.line).length - 1, 1, `the line once in: ${text}`);
      assert.equal(await page.locator('fieldset.sync [role="alert"]').count(), 0);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}
