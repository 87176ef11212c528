// Settings → Account in the built page, on the mock back end: the account's
// details, changing its password and e-mail, deleting it behind a
// confirmation, and the development build's backend test. Run after the
// build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { open, setUp } from "./harness.mjs";

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);

async function accountSettings(query = "", ready = ".account-details") {
  const opened = await open(query);
  await opened.page.click('.rail-item[data-target="settings"]');
  await opened.page.click('[role="tab"][data-tab="account"]');
  await opened.page.waitForSelector(ready);
  return opened;
}

for (const [lang, methods, legend, done] of [
  ["en", "Signs in with: Google", "Set a password", "Password set."],
  ["pt-BR", "Entra com: Google", "Criar uma senha", "Senha criada."],
]) {
  test(`account: an account that signs in with Google alone is offered a password, not asked for one (${lang})`, async () => {
    const { page, errors } = await accountSettings(`?googleonly&lang=${lang}`);
    assert.match(await page.textContent(".account-details"), new RegExp(`${methods}$`));
    const form = ".change-password";
    assert.equal(await page.textContent(`${form} legend`), legend);
    assert.equal(await page.locator('input[name="currentPassword"], input[name="emailPassword"]').count(), 0);
    await page.fill(`${form} input[name="newPassword"]`, "first-secret");
    await page.fill(`${form} input[name="repeatPassword"]`, "first-secret");
    await page.click('[data-action="change-password"]');
    await page.waitForSelector(`${form} [role="status"]`);
    assert.equal(await page.textContent(`${form} [role="status"]`), done);
    assert.deepEqual(await calls(page, "ChangePassword"), [["", "first-secret"]]);
    // Now it has one, and every change asks for it.
    await page.waitForSelector(`${form} input[name="currentPassword"]`);
    assert.equal(await page.locator('input[name="emailPassword"]').count(), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("account: details, and a password change refused, mistyped and then made", async () => {
  const { page, errors } = await accountSettings();
  assert.equal(await page.textContent(".account-details"), "E-mail: ana@example.com (confirmed) · Signs in with: password, Google");
  const form = ".change-password";
  for (const [current, next, again, shown] of [
    ["wrong", "new-secret-1", "new-secret-1", "That password is not right."],
    ["correct-horse", "new-secret-1", "new-secret-2", "The two new passwords differ."],
  ]) {
    await page.fill(`${form} input[name="currentPassword"]`, current);
    await page.fill(`${form} input[name="newPassword"]`, next);
    await page.fill(`${form} input[name="repeatPassword"]`, again);
    await page.click('[data-action="change-password"]');
    await page.waitForSelector(`${form} [role="alert"]`);
    assert.equal(await page.textContent(`${form} [role="alert"]`), shown);
  }
  // A mismatch is caught before any call.
  assert.deepEqual(await calls(page, "ChangePassword"), [["wrong", "new-secret-1"]]);
  await page.fill(`${form} input[name="repeatPassword"]`, "new-secret-1");
  await page.fill(`${form} input[name="currentPassword"]`, "correct-horse");
  await page.click('[data-action="change-password"]');
  await page.waitForSelector(`${form} [role="status"]`);
  assert.equal(await page.textContent(`${form} [role="status"]`), "Password changed.");
  assert.equal(await page.inputValue(`${form} input[name="newPassword"]`), "", "the passwords leave the form");
  assert.equal(await page.locator(`${form} [role="alert"]`).count(), 0);
  assert.deepEqual((await calls(page, "ChangePassword")).at(-1), ["correct-horse", "new-secret-1"]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("account: an e-mail change says where the link went; a development build shows the link, in Portuguese too", async () => {
  for (const [query, sent, link] of [
    ["", "Check new@example.com for a link that confirms the change.", false],
    ["?devbuild&lang=pt-BR", "Veja em new@example.com o link que confirma a mudança.", true],
  ]) {
    const { page, errors } = await accountSettings(query);
    await page.fill('.change-email input[name="newEmail"]', "  new@example.com ");
    await page.fill('.change-email input[name="emailPassword"]', "correct-horse");
    await page.click('[data-action="change-email"]');
    await page.waitForSelector(".email-sent");
    assert.ok((await page.textContent(".email-sent")).startsWith(sent), query);
    assert.equal(await page.locator(".dev-link").count(), link ? 1 : 0, query);
    if (link) assert.match(await page.textContent(".dev-link"), /^http:\/\/127\.0\.0\.1:8787\//);
    assert.deepEqual(await calls(page, "ChangeEmail"), [["new@example.com", "correct-horse"]]);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test("account: deleting asks for the password, says what happens, and signs out here", async () => {
  const { page, errors } = await accountSettings();
  await page.click('[data-action="delete-account"]');
  const dialog = '.delete-account[role="alertdialog"]';
  assert.match(await page.textContent(dialog), /signed out and auto mode, if it is on, is paused/);
  assert.equal(await page.isDisabled('[data-action="confirm-delete-account"]'), true);
  await page.fill(`${dialog} input[name="deletePassword"]`, "wrong");
  await page.click('[data-action="confirm-delete-account"]');
  await page.waitForSelector(`${dialog} [role="alert"]`);
  assert.equal(await page.textContent(`${dialog} [role="alert"]`), "Your account was not deleted, and nothing changed. That password is not right.");
  assert.equal(await page.getAttribute("[data-signed-in]", "data-signed-in"), "true");
  await page.fill(`${dialog} input[name="deletePassword"]`, "correct-horse");
  await page.click('[data-action="confirm-delete-account"]');
  await page.waitForSelector('[data-signed-in="false"]');
  assert.equal(await page.locator(".account-details").count(), 0);
  assert.equal(await page.locator('[data-action="sign-in"]').count(), 1);
  assert.deepEqual(await calls(page, "DeleteAccount"), [["wrong"], ["correct-horse"]]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("account: cancelling the deletion sends nothing", async () => {
  const { page, errors } = await accountSettings("?lang=pt-BR");
  await page.click('[data-action="delete-account"]');
  assert.match(await page.textContent(".delete-account"), /você sai da conta e o modo automático, se estiver ligado, é pausado/);
  await page.click('[data-action="cancel-delete-account"]');
  assert.equal(await page.locator(".delete-account").count(), 0);
  assert.deepEqual(await calls(page, "DeleteAccount"), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test("account: the credentials are tested wherever they come from; only a development build changes the backend", async () => {
  for (const [query, shown, form] of [
    ["?devbuild", "The backend knows this program as ana@example.com (active).", true],
    ["", "The backend knows this program as ana@example.com (active).", false],
    ["?envtoken", "The backend knows this program as ana@example.com (active).", false],
    ["?envtoken&lang=pt-BR", "O servidor reconhece este programa como ana@example.com (ativa).", false],
  ]) {
    const { page, errors } = await accountSettings(query, '[data-signed-in="true"]');
    assert.equal(await page.locator('input[name="apiUrl"]').count(), form ? 1 : 0, query);
    await page.click('[data-action="test-account"]');
    await page.waitForSelector(".account-test");
    assert.equal(await page.textContent(".account-test"), shown, query);
    assert.equal((await calls(page, "TestAccount")).length, 1, query);
    if (query === "") {
      // Signed out there is nothing to test.
      await page.click('[data-action="sign-out"]');
      await page.waitForSelector('[data-signed-in="false"]');
      assert.equal(await page.locator('[data-action="test-account"]').count(), 0);
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});

for (const [lang, deleted, signedOutLine] of [
  [
    "en",
    "Your Kestrova account was deleted. You are signed out and auto mode, if it was on, is paused; your jobs, applications, files and interviews stay on this computer.",
    "Sign in to keep your profile in your account.",
  ],
  [
    "pt-BR",
    "Sua conta do Kestrova foi excluída. Você saiu da conta e o modo automático, se estava ligado, foi pausado; suas vagas, candidaturas, arquivos e entrevistas continuam neste computador.",
    "Entre na sua conta para guardar seu perfil nela.",
  ],
]) {
  test(`account (${lang}): a deleted account is said to be deleted, and the sync says nothing more about it; signing in again clears the sentence`, async () => {
    const { page, errors } = await accountSettings(`?lang=${lang}`);
    // The sync has just spoken about the account's copy.
    await page.click('[data-action="sync-check"]');
    await page.waitForSelector("[data-sync-message]");
    await page.click('[data-action="delete-account"]');
    await page.fill('.delete-account input[name="deletePassword"]', "correct-horse");
    await page.click('[data-action="confirm-delete-account"]');
    await page.waitForSelector("[data-account-deleted]");
    assert.equal(await page.textContent("[data-account-deleted]"), deleted);
    assert.equal(await page.locator("[data-sync-message], [data-sync-line], [data-sync-error], .sync-conflict, .sync-other").count(), 0);
    assert.equal(await page.textContent("fieldset.sync p.muted"), signedOutLine);
    assert.equal(await page.locator('[data-action="sync-now"]').count(), 0);
    await page.click('[data-action="sign-in"]');
    await page.waitForSelector('[data-signed-in="true"]');
    assert.equal(await page.locator("[data-account-deleted]").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("account: signing out clears what the sync said about the account", async () => {
  const { page, errors } = await accountSettings("?lang=pt-BR");
  await page.click('[data-action="sync-check"]');
  await page.waitForSelector("[data-sync-message]");
  await page.click('[data-action="sign-out"]');
  await page.waitForSelector('[data-signed-in="false"]');
  assert.equal(await page.locator("[data-sync-message], [data-sync-line]").count(), 0);
  assert.equal(await page.textContent("fieldset.sync p.muted"), "Entre na sua conta para guardar seu perfil nela.");
  assert.equal(await page.locator("[data-account-deleted]").count(), 0, "signed out is not deleted");
  assert.deepEqual(errors, []);
  await page.close();
});

// What a failed deletion is known to have left: a refusal or a request that
// never left, nothing deleted; an answer lost on the way, not known.
for (const [query, shown] of [
  ["?fail=DeleteAccount", "Your account was not deleted, and nothing changed. Kestrova can't reach its service. Try again once you're connected."],
  [
    "?fail=DeleteAccount&failText=backend%20unreachable%3A%20timed%20out&lang=pt-BR",
    "O Kestrova não sabe se a sua conta foi excluída: a resposta não chegou. Nada mudou neste computador; tente de novo.",
  ],
  ["?fail=DeleteAccount&failText=backend%20error%20(500)%3A%20internal&lang=pt-BR", "Sua conta não foi excluída, e nada mudou. O serviço está com problemas no momento. Tente de novo daqui a pouco."],
]) {
  test(`account: a failed deletion says what is known of it (${query})`, async () => {
    const { page, errors } = await accountSettings(query);
    await page.click('[data-action="delete-account"]');
    await page.fill('.delete-account input[name="deletePassword"]', "correct-horse");
    await page.click('[data-action="confirm-delete-account"]');
    await page.waitForSelector('.delete-account [role="alert"]');
    assert.equal(await page.textContent('.delete-account [role="alert"]'), shown);
    assert.equal(await page.getAttribute("[data-signed-in]", "data-signed-in"), "true");
    assert.equal(await page.locator("[data-account-deleted]").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
