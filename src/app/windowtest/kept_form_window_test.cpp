// What the user changes in the kept form, in the real program under a
// display: the dry run fills the form from the user's saved answer and
// keeps it open in the apply browser; the user changes it there by the
// browser's own input (the test does it through the browser's DevTools
// while the walk waits on a call the program answers through the backend).
// The review must show what the form holds, marked for what it is (changed
// in the form since the dry run, or added in the form), before any send
// carries it: either a send stops to show it, or the Apply tab's "Read my
// changes from the form" reads it in; the send after that carries exactly
// the review's values.
//
// Two forms: a yes-or-no question whose yes reveals a text field (hidden by
// the page's script until then), and the same question as a drawn combo
// box (a div with its list box, as most application forms draw one), its
// pick mirrored by the page into a field the form sends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/windowtest/devtools.h"
#include "app/windowtest/fixture_site.h"
#include "app/windowtest/program.h"
#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "jobs/job.h"
#include "platform/testserver/server.h"
#include "store/job_status.h"
#include "store/store.h"
#include "tasks/confirmation.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;
using testserver::Reply;
using windowtest::ReplaceAll;
using windowtest::Walk;
using Json = nlohmann::json;

constexpr const char* kQuestion = "Will you need visa sponsorship to work in the United States?";
constexpr const char* kRevealed = "Which visa?";
constexpr const char* kVisa = "H-1B";

// The person's fields, the start of both forms.
const std::string kFormHead = windowtest::kPersonFormHead;

// One step: the person, the question, and the field its yes reveals. A
// hidden field is disabled too, so a send without it carries none.
const std::string kRevealingForm =
    kFormHead +
    "<fieldset><legend>Will you need visa sponsorship to work in the United States?</legend>"
    "<input type=\"radio\" id=\"sy\" name=\"sponsorship\" value=\"yes\" required><label for=\"sy\">Yes</label>"
    "<input type=\"radio\" id=\"sn\" name=\"sponsorship\" value=\"no\"><label for=\"sn\">No</label></fieldset>"
    "<div id=\"visa-row\" hidden><label for=\"visa\">Which visa?</label><input id=\"visa\" name=\"visa\" disabled></div>"
    "<button type=\"submit\">Submit application</button></form>"
    "<script>"
    "for (const r of document.querySelectorAll('input[name=sponsorship]')) r.addEventListener('change', () => {"
    "  const yes = document.querySelector('#sy').checked;"
    "  document.querySelector('#visa-row').hidden = !yes;"
    "  document.querySelector('#visa').disabled = !yes;"
    "});"
    "</script></body></html>";

// The question as a drawn combo box: a click opens its list, a click on an
// option picks it, shows it in the box and puts it in the hidden field
// beside the box that the form sends.
const std::string kComboForm =
    kFormHead +
    "<div class=\"combo\"><span id=\"sl\">Will you need visa sponsorship to work in the United States?</span>"
    "<div role=\"combobox\" id=\"sp\" aria-labelledby=\"sl\" aria-controls=\"sp-list\" aria-expanded=\"false\""
    " tabindex=\"0\" style=\"display:block;width:240px;height:24px;border:1px solid #888\"></div>"
    "<input name=\"sponsorship\" aria-hidden=\"true\" tabindex=\"-1\" required"
    " style=\"position:absolute;opacity:0;width:1px;height:1px\">"
    "<ul role=\"listbox\" id=\"sp-list\" hidden>"
    "<li role=\"option\" id=\"o-yes\" aria-selected=\"false\">Yes</li>"
    "<li role=\"option\" id=\"o-no\" aria-selected=\"false\">No</li></ul></div>"
    "<button type=\"submit\">Submit application</button></form>"
    "<script>"
    "const box = document.querySelector('#sp'), list = document.querySelector('#sp-list');"
    "const mirror = document.querySelector('input[name=sponsorship]');"
    "box.addEventListener('click', () => { list.hidden = !list.hidden; box.setAttribute('aria-expanded', String(!list.hidden)); });"
    "for (const o of list.querySelectorAll('[role=option]')) o.addEventListener('click', () => {"
    "  for (const p of list.querySelectorAll('[role=option]')) p.setAttribute('aria-selected', String(p === o));"
    "  box.textContent = o.textContent; mirror.value = o.textContent;"
    "  list.hidden = true; box.setAttribute('aria-expanded', 'false');"
    "});"
    "</script></body></html>";

// The page script: the job's Apply tab runs its dry run and shows the
// review; the user changes the kept form (the test does it while the script
// waits on a call the program answers through the backend); then, by
// "__PATH__", either a send from the tab stops and shows the change
// ("send"), or the tab reads it in ("read"); then the send goes out. A
// quiet read of the form when the window comes back into focus may take the
// change in before the send, and so may the review read again when the job
// changed (the dry run's end, told late on a busy machine, after the edit):
// the script notes what the review showed when Send was clicked, and which
// reads there were. "__SHOWN__" is what the review shows once it holds the
// change (rows of the review, within it).
constexpr const char* kKeptScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  const path = "__PATH__";
  const reviewSel = `.job-apply .apply-run[data-run-job="${job}"]`;
  const shownSel = `${reviewSel} __SHOWN__`;
  const rows = (r) => [...r.querySelectorAll("tr[data-field]")];
  const reviewOf = (r) => ({
    fields: Object.fromEntries(rows(r).map((tr) => [tr.dataset.field, tr.querySelector("td .field-value")?.textContent ?? ""])),
    changes: Object.fromEntries(rows(r).filter((tr) => tr.dataset.formChange).map((tr) => [tr.dataset.field, tr.dataset.formChange])),
    marked: rows(r).filter((tr) => tr.hasAttribute("data-needs-review")).map((tr) => tr.dataset.field),
    marks: Object.fromEntries(rows(r).map((tr) => [tr.dataset.field, [...tr.querySelectorAll("[data-mark]")].map((m) => m.textContent.trim())])),
    // The value and its marks as the user reads them: a line each.
    lines: Object.fromEntries(rows(r).map((tr) => [tr.dataset.field, tr.querySelector("td").innerText.split("\n").map((l) => l.trim()).filter(Boolean)])),
    unfilled: [...r.querySelectorAll("[data-unfilled]")].map((li) => li.textContent),
  });
  // A send from the tab, and what it ended with: the job's refusal or its
  // result, a new one (an earlier send's stays on the screen until then).
  const ends = `.job-apply .apply-refused [data-refused-job="${job}"], .job-apply .apply-sent [data-sent-job="${job}"]`;
  const send = async () => {
    for (const e of document.querySelectorAll(ends)) e.__shownBefore = true;
    await click('.job-apply [data-action="submit"]', 30000);
    await click('.job-apply [data-action="confirm-submit"]');
    const ended = await until(() => [...document.querySelectorAll(ends)].find((e) => !e.__shownBefore), 180000);
    if (!ended) throw new Error("the send at step " + out.step + " never ended");
    return ended;
  };
  // What the program sums the review up to: a send that does not pass the
  // review's own sends nothing.
  const digestNow = async () => (await k.app.GetJob(job)).applyRuns.find((r) => r.mode === "dry_run" && !r.error)?.reviewDigest ?? "";
  let focused = 0;
  window.addEventListener("focus", () => focused++);
  // The review is read again at each job change: once it is drawn, such a
  // read may find the user's edit in the form.
  let reviewDrawn = false, changedSinceReview = 0;
  k.on("jobs:changed", () => { if (reviewDrawn) changedSinceReview++; });
  (async () => {
    out.step = "profile";
    await savePerson((p) => {
      p.basics.phone = "";
      p.basics.location = "";
      p.answers = [{ key: "needs_sponsorship:us", question: "Need visa sponsorship in United States?", answer: "No",
                     optional: false, derived: false }];
    });

    out.step = "tab";
    await click('.rail-item[data-target="jobs"]');
    await click(`.job-row[data-job="${job}"] .job-open`);
    await click('[role="tab"][data-tab="apply"]');
    await click('.job-apply [data-action="dry-run"]');
    out.step = "dry-run";
    out.review = reviewOf(await find(reviewSel, 240000));
    reviewDrawn = true;
    out.sendOffered = !!(await until(() => document.querySelector('.job-apply [data-action="submit"]'), 30000));
    await shot("kept-review");

    out.step = "edit";
    // The page reaches no loopback service (its policy): the edit is made
    // from the test while the program answers this call through the
    // backend, and the walk goes on once it is made.
    await k.app.GetAccountDetails();

    if (path === "read") {
      out.step = "read";
      await click('.job-apply [data-action="read-kept"]');
      await find(`${reviewSel} [data-read-kept]`, 60000);
      out.readNote = document.querySelector(`${reviewSel} [data-read-kept]`).textContent.trim();
      await find(shownSel, 30000);
    }
    out.step = "submit";
    out.focused = focused;
    out.jobsChanged = changedSinceReview;
    // A quiet read that took the edit in says so beside the review.
    const note = document.querySelector(`${reviewSel} [data-read-kept]`);
    if (note) out.noteAtSend = note.textContent.trim();
    out.shownAtSend = !!document.querySelector(shownSel);
    if (out.shownAtSend) out.shown = reviewOf(document.querySelector(reviewSel));
    out.digests = [await digestNow()];
    let ended = await send();
    if (ended.matches("[data-refused-job]")) {
      out.stopped = { text: ended.querySelector("[data-refusal]")?.textContent || "",
                      results: document.querySelectorAll(".job-apply .apply-sent").length };
      out.step = "shown";
      await find(shownSel, 30000);
      out.shown = reviewOf(document.querySelector(reviewSel));
      out.digests.push(await digestNow());
      await shot("kept-stopped");
      out.step = "submit-again";
      ended = await send();
    }
    out.sent = { flag: ended.dataset.sent || "", text: ended.textContent };
    await shot("kept-sent");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

using Edit = std::function<base::Status(windowtest::DevToolsSession&, Json&)>;

// The user's edit in the kept form, made through the browser's DevTools
// (edit notes what the form showed before and after it).
Json editKept(const base::TempDir& tmp, const std::string& form_url, const Edit& edit) {
  Json done = {{"error", ""}};
  auto run = [&]() -> base::Status {
    TRY_ASSIGN(int port, windowtest::DevToolsPort(tmp.path()));
    TRY_ASSIGN(std::string ws, windowtest::DevToolsPage(port, form_url));
    TRY_ASSIGN(auto page, windowtest::DevToolsSession::Open(ws));
    return edit(*page, done);
  };
  if (base::Status st = run(); !st) done["error"] = st.error().Message();
  return done;
}

// A click on the yes radio's box, a click into the field it reveals, the
// visa typed there.
base::Status yesAndVisa(windowtest::DevToolsSession& page, Json& done) {
  TRY_ASSIGN(Json before, page.Evaluate(
                              "(() => ({ yes: document.querySelector('#sy').checked, no: document.querySelector('#sn').checked,"
                              " hidden: document.querySelector('#visa-row').hidden }))()"));
  done["before"] = before;
  TRY(page.Click("#sy"));
  TRY(page.Until("!document.querySelector('#visa-row').hidden", std::chrono::seconds(30)));
  TRY(page.Click("#visa"));
  TRY(page.Until("document.activeElement === document.querySelector('#visa')", std::chrono::seconds(30)));
  TRY(page.Call("Input.insertText", {{"text", kVisa}}));
  TRY_ASSIGN(Json after, page.Evaluate("(() => ({ yes: document.querySelector('#sy').checked,"
                                       " visa: document.querySelector('#visa').value }))()"));
  done["after"] = after;
  return base::Ok();
}

// A click that opens the combo box's list, a click on its "Yes".
base::Status pickYes(windowtest::DevToolsSession& page, Json& done) {
  const char* shows = "(() => ({ box: document.querySelector('#sp').textContent,"
                      " sent: document.querySelector('input[name=sponsorship]').value }))()";
  TRY_ASSIGN(Json before, page.Evaluate(shows));
  done["before"] = before;
  TRY(page.Click("#sp"));
  TRY(page.Until("!document.querySelector('#sp-list').hidden", std::chrono::seconds(30)));
  TRY(page.Click("#o-yes"));
  TRY(page.Until("document.querySelector('#sp').textContent === 'Yes'", std::chrono::seconds(30)));
  TRY_ASSIGN(Json after, page.Evaluate(shows));
  done["after"] = after;
  return base::Ok();
}

// What one walk of a form through the job's Apply tab saw: the walk's
// record, the user's edit, and the bodies the site was sent.
struct Walked {
  Json seen;
  Json edited;
  std::vector<std::string> sends;
  std::vector<std::string> sending;
  std::string text;
};

// One walk of the form (at path /apply of the fixture site) by the path
// ("send" or "read"), the user's edit made as the walk asks, the review
// holding it once shown matches.
std::optional<Walked> walkKept(const std::string& name, const std::string& form, const Edit& edit, const std::string& path,
                               const std::string& shown) {
  auto tmp = base::TempDir::Make("app-e2e-kept-" + name);
  EXPECT_TRUE(tmp);
  if (!tmp) return std::nullopt;
  base::Result<std::string> wrapper = windowtest::DevToolsChromium(*tmp, "/usr/bin/chromium");
  EXPECT_TRUE(wrapper) << wrapper.error().Message();
  if (!wrapper) return std::nullopt;

  auto site = testserver::Server::Start();
  EXPECT_TRUE(site) << site.error().Message();
  if (!site) return std::nullopt;
  (*site)->Reply("GET", "/apply", Reply::HTML(200, form));
  std::mutex mu;
  Walked out;
  (*site)->Handle("POST", "/submit", [&](const testserver::Request& r) {
    std::lock_guard lock(mu);
    out.sends.push_back(r.body);
    return Reply::HTML(200, windowtest::kThanks);
  });
  const std::string form_url = base::Sprintf("http://jobs.test:%d/apply", static_cast<int64_t>((*site)->port()));

  auto backend = testserver::Server::Start();
  EXPECT_TRUE(backend) << backend.error().Message();
  if (!backend) return std::nullopt;
  backend.value()->Handle("GET", "/v1/account", [&](const testserver::Request&) {
    {
      // The page reads the account on its own too (after a dry run): the
      // edit is made once, by the first call that finds the kept form (an
      // earlier one is tried again), and is made by the time the walk's
      // own call is answered.
      std::lock_guard lock(mu);
      if (out.edited.is_null() || out.edited.value("error", "") != "") out.edited = editKept(*tmp, form_url, edit);
    }
    return Reply::JSON(200, R"({"user":{"id":"u1","email":"ana@example.com","name":"Ana Souza","emailVerified":true,"sandbox":false},"hasPassword":true,"methods":["password"],"recentSignIn":true})");
  });
  windowtest::StartQuietBackend(**backend);
  tasks::ClassifyConfirmationResponse confirmed{.Verdict = "confirmed", .Probability = 0.97};
  backend.value()->Reply("POST", "/v1/tasks/classify_confirmation",
                         Reply::JSON(200, base::json::Marshal(confirmed).value_or("{}")));

  const std::string config = tmp->Join("config");
  const jobs::Job j = windowtest::FixturePosting((*site)->port(), "support-" + name, "Support Engineer", "/apply");
  {
    base::Status stored =
        windowtest::StoreScoredJobs(config + "/zenta-vori-profiles/profile-" + name, {j}, "Support work in English");
    EXPECT_TRUE(stored) << stored.error().Message();
    if (!stored) return std::nullopt;
  }
  const std::string script =
      ReplaceAll(ReplaceAll(ReplaceAll(kKeptScript, "__JOB__", j.ID), "__PATH__", path), "__SHOWN__", shown);
  base::Result<Walk> walk = windowtest::RunWalk(KESTROVA_BINARY, std::string(KESTROVA_ARTIFACTS) + "/kept-" + name,
                                                script, windowtest::ApplyWalkEnv(config, name, *wrapper, (*backend)->URL()));
  EXPECT_TRUE(walk) << walk.error().Message();
  if (!walk) return std::nullopt;
  out.seen = walk->seen;
  out.text = walk->text;
  out.sending = windowtest::sending(**site);
  std::lock_guard lock(mu);
  return out;
}

bool noDisplayOrBrowser() {
  return (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) ||
         !fs::exists("/usr/bin/chromium");
}

const std::string kChangedMark = "Changed in the form since the dry run. The dry run filled “No”.";
const std::string kAddedMark = "Added in the form: the dry run did not list this field.";

// How the walk's sends went: unless the review showed the change when Send
// was first clicked (read in quietly as the window came back into focus or
// as the job changed, or by the tab's button), that send stopped, sent nothing and said so, naming
// the fields (labels); each send was of a review the program had summed
// up (it sends nothing for another than the one on the screen); and the
// site got one send, body.
void expectSentOnce(const Walked& w, const std::vector<std::string>& labels, const std::string& body) {
  const Json& seen = w.seen;
  if (seen["shownAtSend"] == true) {
    EXPECT_TRUE(seen["focused"].get<int>() > 0 || seen["jobsChanged"].get<int>() > 0 || seen.contains("readNote") ||
                seen.contains("noteAtSend"))
        << "the review showed the change with no read of the form after it was drawn";
    EXPECT_FALSE(seen.contains("stopped"));
  } else {
    ASSERT_TRUE(seen.contains("stopped"));
    EXPECT_EQ(seen["stopped"]["results"], 0);
    const std::string text = seen["stopped"]["text"].get<std::string>();
    EXPECT_TRUE(text.starts_with("The form in the apply browser holds values the review here did not show")) << text;
    EXPECT_NE(text.find("so nothing was sent"), std::string::npos) << text;
    for (const std::string& l : labels) EXPECT_NE(text.find(base::Quote(l)), std::string::npos) << l << ": " << text;
  }

  // Each send was of a review the program had summed up, the one shown
  // after the stop another than the one before it.
  for (const Json& d : seen["digests"]) EXPECT_EQ(d.get<std::string>().size(), 64u) << d;
  EXPECT_EQ(seen["digests"].size(), seen.contains("stopped") ? 2u : 1u);
  if (seen["digests"].size() == 2) {
    EXPECT_NE(seen["digests"][0], seen["digests"][1]);
  }

  // One send, carrying the review's values and nothing else.
  EXPECT_EQ(seen["sent"]["flag"], "yes");
  EXPECT_EQ(w.sending, std::vector<std::string>{"POST /submit"});
  ASSERT_EQ(w.sends.size(), 1u);
  EXPECT_EQ(w.sends[0], body);
}

const Json kFilled = {{"First name", "Ana"}, {"Last name", "Souza"}, {"Email", "ana@example.com"}, {kQuestion, "No"}};

// The walk's dry run: it answered no from the profile, and its review
// showed no change and could be sent as it was.
void expectAnsweredNo(const Json& seen) {
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["review"]["fields"], kFilled);
  EXPECT_EQ(seen["review"]["changes"], Json::object());
  EXPECT_EQ(seen["review"]["unfilled"], Json::array());
  EXPECT_EQ(seen["sendOffered"], true);
}

void walkRevealedField(const std::string& path) {
  if (noDisplayOrBrowser()) GTEST_SKIP() << "no display or no /usr/bin/chromium";
  const std::string shown = base::Sprintf("tr[data-field=\"%s\"][data-form-change=\"added\"]", kRevealed);
  std::optional<Walked> w = walkKept("visa-" + path, kRevealingForm, yesAndVisa, path, shown);
  ASSERT_TRUE(w);
  const Json& seen = w->seen;
  SCOPED_TRACE(seen.dump(2));

  // It never listed the field a yes reveals.
  ASSERT_NO_FATAL_FAILURE(expectAnsweredNo(seen));

  // The user's own clicks and typing in the kept form.
  EXPECT_EQ(w->edited, Json({{"error", ""},
                             {"before", {{"yes", false}, {"no", true}, {"hidden", true}}},
                             {"after", {{"yes", true}, {"visa", kVisa}}}}));

  // Before anything went out, the review showed the changed answer and the
  // field added in the form, each marked for what it is, apart from its
  // value, and never as anyone's.
  Json changed = kFilled;
  changed[kQuestion] = "Yes";
  changed[kRevealed] = kVisa;
  EXPECT_EQ(seen["shown"]["fields"], changed);
  EXPECT_EQ(seen["shown"]["changes"], Json({{kQuestion, "changed"}, {kRevealed, "added"}}));
  EXPECT_EQ(seen["shown"]["marked"], Json::array());
  EXPECT_EQ(seen["shown"]["marks"][kRevealed], Json::array({kAddedMark}));
  EXPECT_EQ(seen["shown"]["marks"][kQuestion], Json::array({kChangedMark}));
  EXPECT_EQ(seen["shown"]["lines"][kQuestion], Json::array({"Yes", kChangedMark}));
  if (path == "read") {
    // Read in by the tab's button: the send went straight out.
    EXPECT_EQ(seen["readNote"], base::Sprintf("Taken from the form: “%s”, “%s”.", kQuestion, kRevealed));
    EXPECT_EQ(seen["shownAtSend"], true);
    EXPECT_FALSE(seen.contains("stopped"));
  }
  expectSentOnce(*w, {kRevealed}, "first_name=Ana&last_name=Souza&email=ana%40example.com&sponsorship=yes&visa=H-1B");
  for (const char* name : {"kept-review", "kept-sent"}) {
    EXPECT_NE(w->text.find(base::Sprintf("shot %s ok", name)), std::string::npos) << name;
  }
}

TEST(ProgramEndToEnd, ASendStopsToShowAFieldTheUserFilledInTheKeptFormThenCarriesIt) { walkRevealedField("send"); }

TEST(ProgramEndToEnd, TheApplyTabReadsAFieldTheUserFilledInTheKeptFormBeforeTheSendCarriesIt) {
  walkRevealedField("read");
}

// A drawn combo box picked in the kept tab by the user's clicks: no event
// the program watches need tell it so. The send stops, the review shows the
// pick, and the next send carries it and nothing else.
TEST(ProgramEndToEnd, APickInADrawnComboBoxOfTheKeptFormStopsTheSendUntilTheReviewShowsIt) {
  if (noDisplayOrBrowser()) GTEST_SKIP() << "no display or no /usr/bin/chromium";
  const std::string shown = base::Sprintf("tr[data-field=\"%s\"][data-form-change=\"changed\"]", kQuestion);
  std::optional<Walked> w = walkKept("combo", kComboForm, pickYes, "send", shown);
  ASSERT_TRUE(w);
  const Json& seen = w->seen;
  SCOPED_TRACE(seen.dump(2));

  // It picked no in the box and in the field the form sends.
  ASSERT_NO_FATAL_FAILURE(expectAnsweredNo(seen));
  EXPECT_EQ(w->edited, Json({{"error", ""},
                             {"before", {{"box", "No"}, {"sent", "No"}}},
                             {"after", {{"box", "Yes"}, {"sent", "Yes"}}}}));

  // Shown before anything went out: the pick, as changed in the form, with
  // what the dry run had picked.
  Json picked = kFilled;
  picked[kQuestion] = "Yes";
  EXPECT_EQ(seen["shown"]["fields"], picked);
  EXPECT_EQ(seen["shown"]["changes"], Json({{kQuestion, "changed"}}));
  EXPECT_EQ(seen["shown"]["lines"][kQuestion], Json::array({"Yes", kChangedMark}));
  expectSentOnce(*w, {kQuestion}, "first_name=Ana&last_name=Souza&email=ana%40example.com&sponsorship=Yes");
}

}  // namespace
}  // namespace kestrova::app
