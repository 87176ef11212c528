// The onboarding, profile, experience bank and settings screens in the
// built page, on the mock back end. Run after the build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { open, settled, setUp } from "./harness.mjs";

// Pictures go to the build's artifacts folder when the build names one,
// else beside the tests (ignored by git).
const shots = process.env.KESTROVA_ARTIFACTS
  ? `${process.env.KESTROVA_ARTIFACTS}/screens/`
  : fileURLToPath(new URL("../../test-results/screens/", import.meta.url));

setUp();

const calls = (page, name) =>
  page.evaluate((n) => window.__kestrovaMock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const failure = (f) => encodeURIComponent("kestrova:failure:v1:" + JSON.stringify(f));

test("onboarding: résumé review with a rejected and an edited change, roles and boards, done", async () => {
  const { page, errors } = await open("?fresh&signedin");
  await page.waitForSelector('main[data-screen="onboarding"]');
  assert.equal(await page.locator(".rail-item").count(), 0);
  await page.click('[data-action="skip-linkedin"]');
  await page.waitForSelector('[data-step="resume"]');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), "Résumé", "the new step's heading has the focus");

  assert.equal(await page.locator('input[name="resumePath"]').count(), 0, "no typed path: the program shows its own dialog");
  await page.click('[data-action="read-resume"]');
  await page.waitForSelector(".review");
  assert.equal(await page.textContent(".review h2"), "What resume.pdf would change");
  assert.deepEqual(await calls(page, "PreviewResumeImport"), [[]], "the page names no file");
  const kafka = page.locator(".changes li", { hasText: "Kafka" });
  await kafka.locator('input[value="reject"]').check();
  assert.equal(await kafka.getAttribute("data-verdict"), "reject");
  const headline = page.locator(".changes li", { hasText: "Headline" });
  await headline.locator('input[value="edit"]').check();
  await headline.locator("textarea").fill("Staff engineer, payments");
  await page.click('[data-action="apply-resume"]');

  await page.waitForSelector('[data-step="about"]');
  const [[token, decisions]] = await calls(page, "ApplyResumeImport");
  assert.match(token, /^[0-9a-f]{32}$/);
  const byVerdict = Object.fromEntries(decisions.map((d) => [d.action, (decisions.filter((x) => x.action === d.action)).length]));
  assert.deepEqual(byVerdict, { accept: 6, edit: 1, reject: 1 });
  assert.equal(decisions.find((d) => d.action === "edit").value, "Staff engineer, payments");
  // The about step shows what the résumé filled, and where it came from.
  assert.equal(await page.inputValue('input[name="headline"]'), "Staff engineer, payments");
  assert.equal(await page.inputValue('input[name="name"]'), "Ana Souza");
  assert.match(await page.textContent("label:has(input[name='email'])"), /from your résumé/);
  await page.fill('input[name="phone"]', "+55 11 5555-0100");
  await page.click('[data-action="save-profile"]');

  await page.waitForSelector('[data-step="review"]');
  // The profile review's gaps: the phone was given, so only the summary's
  // shows; hiding it is remembered.
  await page.waitForSelector("[data-gap]");
  assert.deepEqual(await page.locator("[data-gap]").evaluateAll((els) => els.map((e) => e.dataset.gap)), ["gap-summary"]);
  await page.click('[data-gap="gap-summary"] [data-action="dismiss-gap"]');
  await page.waitForFunction(() => !document.querySelector("[data-gap]"));
  assert.deepEqual(await calls(page, "DismissGap"), [["gap-summary"]]);
  await page.waitForSelector('input[data-role="Platform Engineer"]');
  await page.check('input[data-role="Platform Engineer"]');
  await page.fill('input[name="boardQuery"]', "logistics");
  await page.click('[data-action="search-boards"]');
  await page.check('input[data-board="lever:globex"]');
  await page.click('[data-action="finish-onboarding"]');
  await page.waitForSelector('[data-step="done"]');

  const saved = (await calls(page, "SaveProfile")).map((a) => a[0]);
  const last = saved[saved.length - 1];
  assert.deepEqual(last.preferences.targetRoles, ["Platform Engineer"]);
  assert.equal(last.basics.phone, "+55 11 5555-0100");
  assert.equal(last.experience.length, 2, "the roles the résumé added stay");
  assert.ok(!last.skills.includes("Kafka"), "the rejected skill was not added");
  const [[settings]] = await calls(page, "SaveSettings");
  assert.deepEqual(settings.boards.map((b) => `${b.source}:${b.slug}:${b.enabled}`), [
    "greenhouse:acme:true",
    "lever:globex:true",
  ]);
  assert.equal((await calls(page, "CompleteOnboarding")).length, 1);
  assert.equal((await calls(page, "PrefillExclusions")).length, 1);

  await page.click('[data-action="onboarding-done"]');
  await page.waitForSelector('main[data-screen="jobs"]');
  assert.equal(await page.locator(".rail-item").count(), 6);
  assert.deepEqual(errors, []);
  await page.close();
});

test("onboarding: a failed résumé read shows its sentence; a cancelled one shows nothing", async () => {
  let { page } = await open("?fresh&signedin&fail=PreviewResumeImport&failText=" + failure({ category: "offline" }));
  await page.click('[data-action="skip-linkedin"]');
  await page.click('[data-action="read-resume"]');
  await page.waitForSelector(".resume-import .inline-error");
  assert.equal(await page.textContent(".resume-import .inline-error"), "Kestrova can't reach its service. Try again once you're connected.");
  await page.close();

  ({ page } = await open("?fresh&signedin&fail=PreviewResumeImport&failText=" + encodeURIComponent("backend unreachable: cancelled")));
  await page.click('[data-action="skip-linkedin"]');
  await page.click('[data-action="read-resume"]');
  await page.waitForSelector('[data-action="read-resume"]:not([disabled])');
  await settled(page);
  assert.equal(await page.locator(".inline-error").count(), 0);
  await page.close();

  // A file with nothing readable in it says so and stores nothing.
  ({ page } = await open("?fresh&signedin&pick=/tmp/scan.png"));
  await page.click('[data-action="skip-linkedin"]');
  await page.click('[data-action="read-resume"]');
  await page.waitForSelector(".import-message");
  assert.match(await page.textContent(".import-message"), /Nothing usable was found in scan\.png/);
  assert.equal((await calls(page, "ApplyResumeImport")).length, 0);
  await page.close();

  // Closing the dialog says no file was chosen, offers the button again and
  // leaves the step where it was.
  ({ page } = await open("?fresh&signedin&pick=&lang=pt-BR"));
  await page.click('[data-action="skip-linkedin"]');
  await page.click('[data-action="read-resume"]');
  await page.waitForSelector(".import-message");
  assert.equal(await page.textContent(".import-message"), "Nenhum arquivo foi escolhido.");
  assert.equal(await page.textContent('[data-action="read-resume"]'), "Escolher seu currículo…");
  assert.equal(await page.locator(".review").count(), 0);
  assert.ok(await page.locator('[data-step="resume"]').count() > 0);
  assert.equal((await calls(page, "ApplyResumeImport")).length, 0);
  await page.close();
});

test("profile: about and experience edits save the whole profile; a failed save is shown", async () => {
  let { page, errors } = await open();
  await page.click('.rail-item[data-target="profile"]');
  await page.waitForSelector('input[name="headline"]');
  await page.fill('input[name="headline"]', "Staff backend engineer");
  await page.click('[data-action="save-profile"]');
  await page.waitForSelector('.profile-form [role="status"]');
  let [[p]] = await calls(page, "SaveProfile");
  assert.equal(p.basics.headline, "Staff backend engineer");
  assert.equal(p.experience[0].id, "r1", "members the form does not show travel back");
  assert.equal(p.automation.mode, "companion");

  await page.click('[role="tab"][data-tab="experience"]');
  await page.waitForSelector('input[name="title-0"]');
  await page.click('[data-action="add-role"]');
  await page.fill('input[name="title-1"]', "Backend Engineer");
  await page.fill('input[name="company-1"]', "Globex");
  await page.fill('input[name="skills"]', "Go, PostgreSQL, go, Kafka");
  await page.click('[data-action="add-education"]');
  await page.fill('input[name="education-school-0"]', "Universidade de São Paulo");
  await page.fill('input[name="education-degree-0"]', "BSc");
  await page.click('[data-action="add-languages"]');
  await page.click('[data-action="save-profile"]');
  await page.waitForSelector('.profile-form [role="status"]');
  p = (await calls(page, "SaveProfile"))[1][0];
  assert.deepEqual(p.experience.map((r) => `${r.title}@${r.company}`), ["Senior Backend Engineer@Acme", "Backend Engineer@Globex"]);
  assert.deepEqual(p.skills, ["Go", "PostgreSQL", "Kafka"]);
  assert.deepEqual(p.education, [{ school: "Universidade de São Paulo", degree: "BSc", field: "", start: "", end: "" }]);
  assert.deepEqual(p.languages, [], "a language row left blank is not saved");
  assert.equal(p.basics.headline, "Staff backend engineer", "the experience tab saves on top of the about tab's save");

  // A change made elsewhere shows when the tab opens again, and the next
  // save keeps it.
  await page.evaluate(() => {
    const s = window.__kestrovaMock.run("GetState");
    window.__kestrovaMock.run("SaveProfile", { ...s.profile, basics: { ...s.profile.basics, location: "Lisbon, Portugal" } });
  });
  await page.click('[role="tab"][data-tab="answers"]');
  await page.fill('textarea[name="answer-notice_period"]', "30 days");
  await page.click('[data-action="save-profile"]');
  await page.waitForSelector('.profile-form [role="status"]');
  p = (await calls(page, "SaveProfile"))[2][0];
  assert.equal(p.answers.find((a) => a.key === "notice_period").answer, "30 days");
  assert.equal(p.basics.location, "Lisbon, Portugal");
  assert.deepEqual(errors, []);
  await page.close();

  ({ page } = await open("?fail=SaveProfile&failText=" + encodeURIComponent("save profile: disk full")));
  await page.click('.rail-item[data-target="profile"]');
  await page.click('[data-action="save-profile"]');
  await page.waitForSelector('.profile-form [role="alert"]');
  assert.equal(await page.textContent('.profile-form [role="alert"]'), "save profile: disk full");
  assert.equal(await page.locator('.profile-form [role="status"]').count(), 0);
  await page.close();
});

test("profile suggestions: one taken saves the profile and plays its sound, one dismissed is gone", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="profile"]');
  await page.waitForSelector('[data-suggestion="skills"]');
  await page.click('[data-suggestion="skills"] [data-action="take-suggestion"]');
  await page.waitForFunction(() => !document.querySelector('[data-suggestion="skills"]'));
  const [[saved]] = await calls(page, "SaveProfile");
  assert.deepEqual(saved.skills, ["Go", "PostgreSQL", "Kafka", "Terraform"]);
  assert.deepEqual(await calls(page, "ResolveProfileSuggestion"), [["skills:6f5e4d3c2b1a"]]);
  assert.deepEqual(await page.evaluate(() => (window.__kestrovaSounds ?? []).map((s) => s.clip)), ["fill"]);

  // With the headline emptied, its proposal appears; dismissing it saves nothing.
  await page.fill('input[name="headline"]', "");
  await page.click('[data-action="save-profile"]');
  await page.waitForSelector('.profile-form [role="status"]');
  await page.click('[role="tab"][data-tab="experience"]');
  await page.click('[role="tab"][data-tab="about"]');
  await page.waitForSelector('[data-suggestion="basics.headline"]');
  await page.click('[data-suggestion="basics.headline"] [data-action="dismiss-suggestion"]');
  await page.waitForFunction(() => !document.querySelector(".suggestions"));
  assert.equal((await calls(page, "SaveProfile")).length, 2);
  assert.equal(await page.inputValue('input[name="headline"]'), "");
  assert.deepEqual(errors, []);
  await page.close();
});

test("profile sources: a résumé imported again, then undone", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="profile"]');
  await page.click('[role="tab"][data-tab="sources"]');
  await page.click('[data-action="import-again"]');
  await page.click('[data-action="read-resume"]');
  await page.waitForSelector(".review");
  // Only what differs from the profile is offered.
  const offered = await page.locator(".changes li .change-head strong").allTextContents();
  assert.deepEqual(offered, ["Headline", "Role", "Skill"]);
  await page.click('[data-action="apply-resume"]');
  await page.waitForSelector(".import-message");
  assert.equal(await page.textContent(".import-message"), "3 changes saved to your profile.");
  await page.click('[role="tab"][data-tab="about"]');
  await page.waitForFunction(() => document.querySelector('input[name="headline"]')?.value === "Staff backend engineer");
  await page.click('[role="tab"][data-tab="sources"]');
  await page.click('[data-action="undo-import"]');
  await page.waitForSelector('.sources [role="status"]');
  await page.click('[role="tab"][data-tab="about"]');
  await page.waitForFunction(() => document.querySelector('input[name="headline"]')?.value === "Backend engineer");
  assert.deepEqual(errors, []);
  await page.close();
});

test("experience bank: an entry added, a blank one refused, the interview drafts and keeps a story", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="bank"]');
  await page.waitForSelector('[data-entry="a1"]');
  assert.match(await page.textContent(".bank-status"), /1 story in your bank\./);

  await page.click('[data-action="add-entry"]');
  await page.fill('.entry-form input[name="company"]', "Acme");
  await page.click('[data-action="save-entry"]');
  assert.equal(await page.textContent('.entry-form [role="alert"]'), "Write at least a title, what you did or what came of it.");
  assert.equal((await calls(page, "SaveAchievement")).length, 0);
  await page.fill('.entry-form textarea[name="result"]', "Onboarding time halved. New hires shipped in week one.");
  await page.click('[data-action="save-entry"]');
  await page.waitForFunction(() => document.querySelectorAll(".entries li").length === 2);
  assert.ok((await page.locator(".entries h3").allTextContents()).includes("Onboarding time halved"));

  await page.click('[data-action="start-interview"]');
  // The first interview asks about the user's goals first, of its own.
  await page.waitForSelector(".interview .question");
  assert.match(await page.textContent(".interview .question"), /^Before we start: what are you aiming for next\?/);
  assert.equal((await calls(page, "InterviewStep")).length, 0);
  await page.fill('textarea[name="interviewAnswer"]', "Staff roles at payments companies.");
  await page.click('[data-action="answer"]');
  await page.waitForFunction(() => /What was going on/.test(document.querySelector(".interview .question")?.textContent ?? ""));
  await page.fill('textarea[name="interviewAnswer"]', "Checkout timed out at peak hours.");
  await page.click('[data-action="answer"]');
  await page.waitForFunction(() => /What did you do/.test(document.querySelector(".interview .question")?.textContent ?? ""));
  await page.click('[data-action="skip-question"]');
  await page.waitForFunction(() => /What came of it/.test(document.querySelector(".interview .question")?.textContent ?? ""));
  await page.fill('textarea[name="interviewAnswer"]', "Errors at peak fell to zero.");
  await page.click('[data-action="finish-interview"]');
  await page.waitForSelector('.interview[data-kind="draft"] .entry-form');
  const steps = await calls(page, "InterviewStep");
  const [turns, finish] = steps[steps.length - 1];
  assert.equal(finish, true);
  assert.deepEqual(turns.map((t) => t.skipped), [false, false, true, false]);
  assert.deepEqual(turns[0], { question: "Before we start: what are you aiming for next? The roles, the kind of company, what you want to do more of.", answer: "Staff roles at payments companies.", skipped: false });
  assert.equal(await page.inputValue('.interview input[name="title"]'), "Errors at peak fell to zero");
  await page.fill('.interview input[name="title"]', "No more checkout time-outs");
  await page.click('.interview [data-action="save-entry"]');
  await page.waitForSelector('.interview [role="status"]');
  const [[kept]] = await calls(page, "ConfirmAchievement");
  assert.equal(kept.title, "No more checkout time-outs");
  assert.equal(kept.situation, "Checkout timed out at peak hours.");
  await page.waitForFunction(() => document.querySelectorAll(".entries li").length === 3);
  // Asked once: the next interview starts with the interviewer's question.
  await page.click('[data-action="start-interview"]');
  await page.waitForFunction(() => /What was going on/.test(document.querySelector(".interview .question")?.textContent ?? ""));
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.bank.goalsAsked")), "1");

  // Editing keeps what the form does not show.
  await page.click('[data-entry="a1"] [data-action="edit-entry"]');
  await page.fill('[data-entry="a1"] input[name="title"]', "Checkout 40% faster");
  await page.click('[data-entry="a1"] [data-action="save-entry"]');
  await page.waitForFunction(() => document.querySelector('[data-entry="a1"] h3')?.textContent === "Checkout 40% faster");
  const edits = await calls(page, "SaveAchievement");
  const edited = edits[edits.length - 1][0];
  assert.equal(edited.id, "a1");
  assert.deepEqual(edited.metrics, [{ value: "40", unit: "%", label: "latency" }]);
  assert.deepEqual(edited.tech, ["PostgreSQL"]);

  // Deleting asks first; turning the question down keeps the entry.
  await page.click('[data-entry="a1"] [data-action="delete-entry"]');
  await page.click('[data-entry="a1"] [data-action="keep-entry"]');
  assert.equal(await page.locator('[role="alertdialog"]').count(), 0);
  assert.equal((await calls(page, "DeleteAchievement")).length, 0);
  await page.click('[data-entry="a1"] [data-action="delete-entry"]');
  await page.click('[data-entry="a1"] [data-action="confirm-delete"]');
  await page.waitForFunction(() => !document.querySelector('[data-entry="a1"]'));
  assert.deepEqual(await calls(page, "DeleteAchievement"), [["a1"]]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("experience bank in Portuguese: the interview asks about the goals first; skipping it still counts as asked", async () => {
  const { page, errors } = await open("?lang=pt-BR");
  await page.click('.rail-item[data-target="bank"]');
  await page.click('[data-action="start-interview"]');
  await page.waitForSelector(".interview .question");
  assert.equal(await page.textContent(".interview .question"), "Antes de começar: o que você busca agora? Os cargos, o tipo de empresa, o que você quer fazer mais.");
  assert.match(await page.textContent(".interview .muted"), /Perguntado uma vez/);
  await page.click('[data-action="skip-question"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "InterviewStep"));
  const [[turns]] = await calls(page, "InterviewStep");
  assert.deepEqual(turns.map((t) => t.skipped), [true]);
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.bank.goalsAsked")), "1");
  assert.deepEqual(errors, []);
  await page.close();
});

test("experience bank: a busy interview says so; a replayable failure offers the same step again", async () => {
  const asked = { "zt.bank.goalsAsked": "1" };
  let { page } = await open("?fail=InterviewStep&failText=" + failure({ category: "in_progress" }), asked);
  await page.click('.rail-item[data-target="bank"]');
  await page.click('[data-action="start-interview"]');
  await page.waitForSelector(".interview .inline-error");
  assert.equal((await page.textContent(".interview .inline-error")).trim(), "This is already in progress.");
  assert.equal(await page.locator('[data-action="retry-step"]').count(), 0);
  await page.close();

  ({ page } = await open("?fail=InterviewStep&failText=" + failure({ category: "timeout", replayable: true }), asked));
  await page.click('.rail-item[data-target="bank"]');
  await page.click('[data-action="start-interview"]');
  await page.waitForSelector('[data-action="retry-step"]');
  assert.match(await page.textContent(".interview .inline-error"), /^The service took too long to answer\. Try again in a moment\./);
  await page.click('[data-action="retry-step"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.filter((c) => c.name === "InterviewStep").length === 2);
  const steps = await calls(page, "InterviewStep");
  assert.deepEqual(steps[1], steps[0]);
  await page.close();
});

test("experience bank: a draft the program refuses to keep can be added as the user's own entry", async () => {
  const { page, errors } = await open("?fail=ConfirmAchievement&failText=" + failure({ category: "unknown" }), { "zt.bank.goalsAsked": "1" });
  await page.click('.rail-item[data-target="bank"]');
  await page.click('[data-action="start-interview"]');
  await page.fill('textarea[name="interviewAnswer"]', "Refunds took a week.");
  await page.click('[data-action="finish-interview"]');
  await page.waitForSelector('.interview[data-kind="draft"] .entry-form');
  await page.click('.interview [data-action="save-entry"]');
  await page.waitForSelector('[data-action="add-as-new"]');
  assert.match(await page.textContent(".interview .inline-error"), /^Something went wrong\. Please try again\./);
  await page.click('[data-action="add-as-new"]');
  await page.waitForSelector('.interview [role="status"]');
  const [[added]] = await calls(page, "SaveAchievement");
  assert.equal(added.situation, "Refunds took a week.");
  await page.waitForFunction(() => document.querySelectorAll(".entries li").length === 2);
  assert.deepEqual(errors, []);
  await page.close();
});

test("account: browser sign-in, mail choices, sign-out; a cancelled sign-in says so and can start again", async () => {
  // A slow sign-in, so that the cancel lands while it waits even on a busy
  // machine.
  const { page: pg, errors } = await open("?slowsignin");
  await pg.click('.rail-item[data-target="settings"]');
  await pg.click('[role="tab"][data-tab="account"]');
  await pg.waitForSelector('[data-signed-in="true"]');
  assert.equal(await pg.textContent('[data-signed-in="true"]'), "Signed in as Ana Souza (ana@example.com).");
  await pg.uncheck('input[name="mail-news"]');
  await pg.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "SetMailPreferences"));
  const [[mail]] = await calls(pg, "SetMailPreferences");
  assert.deepEqual(mail, { news: false, tips: true, offers: false, community: true });

  // The name, and the other devices signed out one and then all at once.
  await pg.fill('input[name="accountName"]', "  Ana C. Souza ");
  await pg.click('[data-action="save-name"]');
  await pg.waitForFunction(() => /Ana C\. Souza \(ana@example\.com\)/.test(document.querySelector('[data-signed-in]').textContent));
  assert.deepEqual(await calls(pg, "SetAccountName"), [["Ana C. Souza"]]);
  assert.deepEqual(await pg.locator("[data-session]").evaluateAll((els) => els.map((e) => e.dataset.session)), ["s1", "s2", "s3"]);
  await pg.click('[data-session="s3"] [data-action="revoke-session"]');
  await pg.waitForFunction(() => document.querySelectorAll("[data-session]").length === 2);
  await pg.click('[data-action="revoke-others"]');
  await pg.waitForSelector('.devices [role="status"]');
  assert.equal(await pg.textContent('.devices [role="status"]'), "1 other device signed out.");
  assert.equal(await pg.locator('[data-action="revoke-session"]').count(), 0);

  await pg.click('[data-action="sign-out"]');
  await pg.waitForSelector('[data-signed-in="false"]');
  assert.equal(await pg.locator('input[name="mail-news"]').count(), 0);
  await pg.click('[data-action="sign-in"]');
  await pg.waitForSelector('[data-action="cancel-sign-in"]');
  await pg.click('[data-action="cancel-sign-in"]');
  await pg.waitForSelector('[data-action="sign-in"]');
  assert.equal(await pg.textContent(".account .inline-error"), "sign-in cancelled");

  await pg.click('[data-action="sign-in"]');
  await pg.waitForSelector('[data-signed-in="true"]');
  assert.deepEqual(errors, []);
  await pg.close();
});

test("account: the backend address and key form is there only in a development build", async () => {
  for (const [query, dev] of [["", false], ["?devbuild", true]]) {
    const { page: pg, errors } = await open(query);
    await pg.click('.rail-item[data-target="settings"]');
    await pg.click('[role="tab"][data-tab="account"]');
    await pg.waitForSelector('[data-signed-in="true"]');
    assert.equal(await pg.locator('input[name="apiUrl"]').count(), dev ? 1 : 0, query);
    assert.equal(await pg.locator('input[name="apiKey"]').count(), dev ? 1 : 0, query);
    if (dev) {
      await pg.fill('input[name="apiUrl"]', " http://127.0.0.1:8080 ");
      await pg.click('[data-action="save-account"]');
      await pg.waitForSelector('[data-action="save-account"] ~ [role="status"]');
      const [[saved]] = await calls(pg, "SaveAccount");
      assert.equal(saved.apiUrl, "http://127.0.0.1:8080");
    }
    assert.deepEqual(errors, []);
    await pg.close();
  }
});

// No browser can be opened for the sign-in: the page shows the address to
// open by hand with a copy button while the program keeps waiting for the
// browser to come back, in the setup and in Settings → Account.
for (const [lang, sentence, copied] of [
  ["en", /No browser could be opened\. Open this address in a browser to sign in/, "Copied."],
  ["pt-BR", /Não foi possível abrir um navegador\. Abra este endereço num navegador para entrar/, "Copiado."],
]) {
  test(`sign-in without a browser (${lang}): the address to open by hand, copied, and the wait goes on`, async () => {
    const { page, errors } = await open(`?fresh&nobrowser&lang=${lang}`);
    await page.click('[data-action="skip-linkedin"]');
    await page.click('[data-needs="resume"] [data-action="sign-in"]');
    const box = page.locator('[data-needs="resume"] [data-sign-in-address]');
    await box.waitFor();
    assert.match(await box.textContent(), sentence);
    const url = await page.evaluate(() => window.__kestrovaMock.run("GetAccount").signInUrl);
    assert.match(url, /^https:\/\/api\.kestrova\.example\/auth\/desktop\?/);
    assert.equal(await box.locator("input").inputValue(), url);
    await box.locator('[data-action="copy-sign-in-address"]').click();
    await box.locator('[role="status"]').waitFor();
    assert.equal(await box.locator('[role="status"]').textContent(), copied);
    assert.deepEqual(await page.evaluate(() => window.__kestrovaMock.clipboard), [url]);
    // Still waiting; the browser coming back finishes the sign-in.
    assert.equal(await page.locator('[data-needs="resume"] [data-action="cancel-sign-in"]').count(), 1);
    await page.evaluate(() => window.__kestrovaMock.run("MockSignInCallback"));
    await page.waitForSelector('[data-action="read-resume"]');
    assert.equal(await page.locator("[data-sign-in-address]").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("sign-in without a browser from Settings → Account: the address shows until the sign-in is cancelled", async () => {
  const { page, errors } = await open("?nobrowser");
  await page.click('.rail-item[data-target="settings"]');
  await page.click('[role="tab"][data-tab="account"]');
  await page.click('[data-action="sign-out"]');
  await page.waitForSelector('[data-signed-in="false"]');
  await page.click('[data-action="sign-in"]');
  await page.waitForSelector(".account [data-sign-in-address] input");
  await page.click('[data-action="cancel-sign-in"]');
  await page.waitForSelector('[data-action="sign-in"]');
  assert.equal(await page.locator("[data-sign-in-address]").count(), 0);
  assert.equal(await page.textContent(".account .inline-error"), "sign-in cancelled");
  assert.deepEqual(errors, []);
  await page.close();
});

test("feedback: sent once signed in, checked before sending, kept with its id after a failure", async () => {
  let { page, errors } = await open();
  await page.click('.rail-item[data-target="settings"]');
  await page.click('[role="tab"][data-tab="feedback"]');
  await page.fill('.feedback input[name="title"]', "Line one");
  await page.click('[data-action="send-feedback"]');
  assert.equal(await page.textContent('.feedback [role="alert"]'), "Tell us a little more in the text.");
  assert.equal((await calls(page, "SendFeedback")).length, 0);
  await page.selectOption('.feedback select[name="kind"]', "bug");
  await page.fill('.feedback textarea[name="body"]', "The list jumps when a run ends.");
  await page.click('[data-action="send-feedback"]');
  await page.waitForSelector('.feedback [role="status"]');
  assert.equal(await page.textContent('.feedback [role="status"]'), "Thank you! Your report was received as FB-100.");
  const [[sent]] = await calls(page, "SendFeedback");
  assert.match(sent.submissionId, /^v2:[0-9a-f-]{36}$/);
  assert.equal(sent.kind, "bug");
  assert.equal(await page.inputValue('.feedback input[name="title"]'), "", "a sent report leaves the form");
  assert.deepEqual(errors, []);
  await page.close();

  // Signed out: the sign-in sentence, and the report stays for a retry
  // under the same id.
  ({ page } = await open("?fail=SendFeedback&failText=" + failure({ category: "sign_in" })));
  await page.click('.rail-item[data-target="settings"]');
  await page.click('[role="tab"][data-tab="feedback"]');
  await page.fill('.feedback input[name="title"]', "Idea");
  await page.fill('.feedback textarea[name="body"]', "Dark mode for the PDF preview.");
  const before = await page.getAttribute(".feedback", "data-submission");
  await page.click('[data-action="send-feedback"]');
  await page.waitForSelector('.feedback [role="alert"]');
  assert.equal(await page.textContent('.feedback [role="alert"]'), "Please sign in to continue: Settings → Account.");
  assert.equal(await page.getAttribute(".feedback", "data-submission"), before);
  assert.equal(await page.inputValue('.feedback textarea[name="body"]'), "Dark mode for the PDF preview.");
  await page.click('[data-action="send-feedback"]');
  await page.waitForFunction(() => window.__kestrovaMock.calls.filter((c) => c.name === "SendFeedback").length === 2);
  const tries = await calls(page, "SendFeedback");
  assert.equal(tries[0][0].submissionId, tries[1][0].submissionId);
  await page.close();
});

test("app settings: crash uploads are chosen and kept", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="settings"]');
  await page.click('[role="tab"][data-tab="app"]');
  await page.waitForSelector('select[name="crashUpload"]');
  await page.selectOption('select[name="crashUpload"]', "never");
  await page.waitForFunction(() => window.__kestrovaMock.calls.some((c) => c.name === "SetCrashUpload"));
  assert.deepEqual(await calls(page, "SetCrashUpload"), [["never"]]);
  assert.equal(await page.inputValue('select[name="crashUpload"]'), "never");
  assert.deepEqual(errors, []);
  await page.close();
});

test("the catch-up notice asks for the résumé on this device until dismissed", async () => {
  const { page, errors } = await open("?catchup");
  await page.waitForSelector(".catch-up");
  assert.equal(await page.textContent(".catch-up .notice-text"), "Your profile on this device has no résumé yet. Add it under Profile → Sources.");
  await page.click('[data-action="dismiss-catch-up"]');
  await page.waitForFunction(() => !document.querySelector(".catch-up"));
  assert.equal((await calls(page, "DismissCatchUp")).length, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test("in Portuguese: the setup speaks Portuguese, errors too", async () => {
  const { page, errors } = await open("?fresh&lang=pt-BR&fail=SkipSource&failText=" + failure({ category: "temporary" }));
  await page.waitForSelector('main[data-screen="onboarding"]');
  assert.equal(await page.textContent("h1"), "Vamos montar o seu perfil");
  await page.click('[data-action="skip-linkedin"]');
  await page.waitForSelector(".onboarding .inline-error");
  assert.equal(await page.textContent(".onboarding .inline-error"), "O serviço está com problemas no momento. Tente de novo daqui a pouco.");
  assert.equal(await page.getAttribute(".onboarding", "data-step"), "linkedin", "a failed step does not move on");
  // The language can be changed before the screens are reachable.
  await page.selectOption('.onboarding select[name="language"]', "en");
  await page.waitForFunction(() => document.querySelector("h1").textContent === "Let's set up your profile");
  assert.equal(await page.evaluate(() => localStorage.getItem("zt.language")), "en");
  assert.deepEqual(errors, []);
  await page.close();
});

test("extreme data: long unbroken words wrap and many rows render, in a narrow window too", async () => {
  const { page, errors } = await open("?worst");
  for (const width of [1280, 700]) {
    await page.setViewportSize({ width, height: 800 });
    for (const [screen, tab] of [["profile", "about"], ["profile", "experience"], ["bank", ""]]) {
      await page.click(`.rail-item[data-target="${screen}"]`);
      if (tab) await page.click(`[role="tab"][data-tab="${tab}"]`);
      await page.waitForSelector(screen === "bank" ? '[data-entry="w299"]' : ".profile-form");
      const overflow = await page.evaluate(() => { const c = document.querySelector(".content"); return c.scrollWidth - c.clientWidth; });
      assert.ok(overflow <= 0, `${screen} ${tab} at ${width}px: ${overflow}px too wide`);
    }
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test("résumé review: a profile changed meanwhile brings a fresh list, keeping the user's verdicts", async () => {
  const { page, errors } = await open();
  await page.click('.rail-item[data-target="profile"]');
  await page.click('[role="tab"][data-tab="sources"]');
  await page.click('[data-action="import-again"]');
  await page.click('[data-action="read-resume"]');
  await page.waitForSelector(".review");
  await page.locator(".changes li", { hasText: "Kafka" }).locator('input[value="reject"]').check();
  // Another part of the program sets the headline the résumé proposes.
  await page.evaluate(() => {
    const s = window.__kestrovaMock.run("GetState");
    window.__kestrovaMock.run("SaveProfile", { ...s.profile, basics: { ...s.profile.basics, headline: "Staff backend engineer" } });
  });
  await page.click('[data-action="apply-resume"]');
  await page.waitForSelector(".import-message");
  assert.equal(await page.textContent(".import-message"), "Your profile changed while you were reviewing; here is the list again.");
  assert.deepEqual(await page.locator(".changes li .change-head strong").allTextContents(), ["Role", "Skill"]);
  assert.equal(await page.locator(".changes li", { hasText: "Kafka" }).getAttribute("data-verdict"), "reject");
  await page.click('[data-action="apply-resume"]');
  await page.waitForFunction(() => /saved to your profile/.test(document.querySelector(".import-message")?.textContent ?? ""));
  assert.equal(await page.textContent(".import-message"), "1 change saved to your profile.");
  const applies = await calls(page, "ApplyResumeImport");
  assert.deepEqual(applies[1][1].map((d) => d.action), ["accept", "reject"]);
  assert.deepEqual(errors, []);
  await page.close();
});

// WCAG contrast of two CSS colours given as rgb()/rgba().
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, bl] = c.match(/[\d.]+/g).slice(0, 3).map(Number).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test("keyboard and contrast: focus moves in reading order, shows, and text stays readable in both themes", async () => {
  for (const theme of ["light", "dark"]) {
    const { page } = await open("", { "zt.theme": theme });
    await page.click('.rail-item[data-target="profile"]');
    await page.waitForSelector('input[name="name"]');
    await page.focus('input[name="name"]');
    const order = [];
    for (let i = 0; i < 6; i++) {
      order.push(await page.evaluate(() => document.activeElement.getAttribute("name") ?? document.activeElement.dataset.action));
      await page.keyboard.press("Tab");
    }
    assert.deepEqual(order, ["name", "email", "phone", "location", "headline", "summary"]);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.action), "save-profile");
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.notEqual(outline, "none", `${theme}: the focused button shows its focus`);

    const colours = await page.evaluate(() => {
      const bg = getComputedStyle(document.body).backgroundColor;
      const css = (sel, prop) => getComputedStyle(document.querySelector(sel))[prop];
      const probe = document.createElement("p");
      probe.className = "inline-error";
      probe.textContent = "x";
      document.querySelector(".content").append(probe);
      return {
        bg,
        text: css("body", "color"),
        muted: css(".mock-banner", "color"),
        error: css(".inline-error", "color"),
        input: [css('input[name="name"]', "color"), css('input[name="name"]', "backgroundColor")],
        primary: [css('[data-action="save-profile"]', "color"), css('[data-action="save-profile"]', "backgroundColor")],
        rail: [css('.rail-item[aria-current="page"]', "color"), css('.rail-item[aria-current="page"]', "backgroundColor")],
      };
    });
    for (const [what, ratio] of [
      ["text", contrast(colours.text, colours.bg)],
      ["muted", contrast(colours.muted, colours.bg)],
      ["error", contrast(colours.error, colours.bg)],
      ["input", contrast(...colours.input)],
      ["primary", contrast(...colours.primary)],
      ["rail", contrast(...colours.rail)],
    ]) {
      assert.ok(ratio >= 4.5, `${theme} ${what}: contrast ${ratio.toFixed(2)}`);
    }
    await page.close();
  }
});

test("every screen and tab opens in both themes without a script error", async () => {
  await mkdir(shots, { recursive: true });
  const screens = {
    tracker: [],
    jobs: [],
    linkedin: ["profile", "recruiters", "outreach", "jobs", "stats"],
    profile: ["about", "experience", "answers", "automation", "sources"],
    bank: [],
    settings: ["search", "account", "app", "feedback"],
  };
  for (const theme of ["light", "dark"]) {
    const { page, errors } = await open("", { "zt.theme": theme });
    for (const [screen, tabs] of Object.entries(screens)) {
      await page.click(`.rail-item[data-target="${screen}"]`);
      for (const tab of tabs.length ? tabs : [""]) {
        if (tab) await page.click(`[role="tab"][data-tab="${tab}"]`);
        await settled(page);
        const alerts = await page.locator('[role="alert"]').allTextContents();
        assert.deepEqual(alerts, [], `${theme} ${screen} ${tab}`);
        await page.screenshot({ path: `${shots}${screen}${tab ? "-" + tab : ""}-${theme}.png`, fullPage: true });
      }
    }
    assert.deepEqual(errors, [], theme);
    await page.close();
  }
  const { page } = await open("?fresh");
  await page.screenshot({ path: `${shots}onboarding-light.png`, fullPage: true });
  await page.close();
});
