// A field the dry run never listed, filled by the user in the kept form, in
// the real program under a display: the form asks a required yes-or-no
// question whose yes reveals a text field (hidden by the page's script
// until then). The dry run answers no from the user's saved answer; the
// user, in the form the dry run left open in the apply browser, clicks yes
// and types in the field it reveals, by the browser's own input (the test
// does it through the browser's DevTools while the walk waits on a call
// the program answers through the backend). The review must show both the
// changed answer and the added field, marked as the user's, before any send
// carries them: either a send stops to show them, or the Apply tab's
// "Read my changes from the form" reads them in; the send after that
// carries exactly the review's values.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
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

// One step: the person, the question, and the field its yes reveals. A
// hidden field is disabled too, so a send without it carries none.
const char* const kRevealingForm =
    "<!doctype html><html><head><title>Apply: Support Engineer</title></head><body><h1>Support Engineer</h1>"
    "<form method=\"POST\" action=\"/submit\">"
    "<label for=\"fn\">First name</label><input id=\"fn\" name=\"first_name\" required>"
    "<label for=\"ln\">Last name</label><input id=\"ln\" name=\"last_name\" required>"
    "<label for=\"em\">Email</label><input id=\"em\" name=\"email\" type=\"email\" required>"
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

// The page script: the job's Apply tab runs its dry run and shows the
// review; the user changes the answer in the kept form and types in the
// field it reveals (the test does it while the script waits on a call the
// program answers through the backend); then, by "__PATH__", either a send
// from the tab stops and shows the changes ("send"), or the tab reads them
// in ("read"); then the send goes out. A quiet read of the form when the
// window comes back into focus may take the changes in before the send:
// the script notes what the review showed when Send was clicked.
constexpr const char* kRevealedScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  const path = "__PATH__";
  const revealed = "__REVEALED__";
  const reviewSel = `.job-apply .apply-run[data-run-job="${job}"]`;
  const rows = (r, mark) => [...r.querySelectorAll(`tr[data-field][${mark}]`)].map((tr) => tr.dataset.field);
  const reviewOf = (r) => ({
    fields: Object.fromEntries([...r.querySelectorAll("tr[data-field]")].map((tr) => [tr.dataset.field, tr.querySelector("td").firstChild?.textContent || ""])),
    corrected: rows(r, "data-corrected"),
    added: rows(r, "data-added"),
    marked: rows(r, "data-needs-review"),
    badges: Object.fromEntries([...r.querySelectorAll("tr[data-field]")].map((tr) => [tr.dataset.field, [...tr.querySelectorAll(".badge")].map((b) => b.textContent.trim())])),
    unfilled: [...r.querySelectorAll("[data-unfilled]")].map((li) => li.textContent),
  });
  const shows = () => document.querySelector(`${reviewSel} tr[data-field="${revealed}"][data-added][data-corrected]`);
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
  let focused = 0;
  window.addEventListener("focus", () => focused++);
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
    out.sendOffered = !!document.querySelector('.job-apply [data-action="submit"]');
    await shot("revealed-review");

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
      await find(`${reviewSel} tr[data-field="${revealed}"][data-added][data-corrected]`, 30000);
    }
    out.step = "submit";
    out.focused = focused;
    out.shownAtSend = !!shows();
    if (out.shownAtSend) out.shown = reviewOf(document.querySelector(reviewSel));
    let ended = await send();
    if (ended.matches("[data-refused-job]")) {
      out.stopped = { text: ended.querySelector("[data-refusal]")?.textContent || "",
                      results: document.querySelectorAll(".job-apply .apply-sent").length };
      out.step = "shown";
      await find(`${reviewSel} tr[data-field="${revealed}"][data-added][data-corrected]`, 30000);
      out.shown = reviewOf(document.querySelector(reviewSel));
      await shot("revealed-stopped");
      out.step = "submit-again";
      ended = await send();
    }
    out.sent = { flag: ended.dataset.sent || "", text: ended.textContent };
    await shot("revealed-sent");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// The user's edit in the kept form, made through the browser's DevTools:
// a click on the yes radio's box, a click into the field it reveals, the
// visa typed there; what the form shows then.
Json editRevealed(const base::TempDir& tmp, const std::string& form_url) {
  Json done = {{"error", ""}};
  auto edit = [&]() -> base::Status {
    TRY_ASSIGN(int port, windowtest::DevToolsPort(tmp.path()));
    TRY_ASSIGN(std::string ws, windowtest::DevToolsPage(port, form_url));
    TRY_ASSIGN(auto page, windowtest::DevToolsSession::Open(ws));
    TRY_ASSIGN(Json before, page->Evaluate(
                                "(() => ({ yes: document.querySelector('#sy').checked, no: document.querySelector('#sn').checked,"
                                " hidden: document.querySelector('#visa-row').hidden }))()"));
    done["before"] = before;
    TRY(page->Click("#sy"));
    TRY(page->Until("!document.querySelector('#visa-row').hidden", std::chrono::seconds(30)));
    TRY(page->Click("#visa"));
    TRY(page->Until("document.activeElement === document.querySelector('#visa')", std::chrono::seconds(30)));
    TRY(page->Call("Input.insertText", {{"text", kVisa}}));
    TRY_ASSIGN(Json after, page->Evaluate("(() => ({ yes: document.querySelector('#sy').checked,"
                                          " visa: document.querySelector('#visa').value }))()"));
    done["after"] = after;
    return base::Ok();
  };
  if (base::Status st = edit(); !st) done["error"] = st.error().Message();
  return done;
}

// One walk of the job through its Apply tab by the path ("send" or
// "read"); what the walk saw, the user's edit, and what the site was sent.
void walkRevealedField(const std::string& path) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  const std::string chromium = "/usr/bin/chromium";
  if (!fs::exists(chromium)) GTEST_SKIP() << "no " << chromium;

  auto tmp = base::TempDir::Make("app-e2e-revealed-" + path);
  ASSERT_TRUE(tmp);
  base::Result<std::string> wrapper = windowtest::DevToolsChromium(*tmp, chromium);
  ASSERT_TRUE(wrapper) << wrapper.error().Message();

  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  (*site)->Reply("GET", "/apply", Reply::HTML(200, kRevealingForm));
  std::mutex mu;
  std::vector<std::string> sends;
  (*site)->Handle("POST", "/submit", [&](const testserver::Request& r) {
    std::lock_guard lock(mu);
    sends.push_back(r.body);
    return Reply::HTML(200, windowtest::kThanks);
  });
  const std::string form_url = base::Sprintf("http://jobs.test:%d/apply", static_cast<int64_t>((*site)->port()));

  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  Json edited;
  backend.value()->Handle("GET", "/v1/account", [&](const testserver::Request&) {
    {
      // The page reads the account on its own too (after a dry run): the
      // edit is made once, by the first call that finds the kept form (an
      // earlier one is tried again), and is made by the time the walk's
      // own call is answered.
      std::lock_guard lock(mu);
      if (edited.is_null() || edited.value("error", "") != "") edited = editRevealed(*tmp, form_url);
    }
    return Reply::JSON(200, R"({"user":{"id":"u1","email":"ana@example.com","name":"Ana Souza","emailVerified":true,"sandbox":false},"hasPassword":true,"methods":["password"],"recentSignIn":true})");
  });
  windowtest::StartQuietBackend(**backend);
  tasks::ClassifyConfirmationResponse confirmed{.Verdict = "confirmed", .Probability = 0.97};
  backend.value()->Reply("POST", "/v1/tasks/classify_confirmation",
                         Reply::JSON(200, base::json::Marshal(confirmed).value_or("{}")));

  const std::string config = tmp->Join("config");
  const jobs::Job j = windowtest::FixturePosting((*site)->port(), "support-visa", "Support Engineer", "/apply");
  {
    base::Status stored =
        windowtest::StoreScoredJobs(config + "/zenta-vori-profiles/profile-visa", {j}, "Support work in English");
    ASSERT_TRUE(stored) << stored.error().Message();
  }
  const std::string script =
      ReplaceAll(ReplaceAll(ReplaceAll(kRevealedScript, "__JOB__", j.ID), "__PATH__", path), "__REVEALED__", kRevealed);
  base::Result<Walk> walk = windowtest::RunWalk(
      KESTROVA_BINARY, std::string(KESTROVA_ARTIFACTS) + "/revealed-" + path, script,
      windowtest::ApplyWalkEnv(config, "visa", *wrapper, (*backend)->URL()));
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");

  // The dry run answered no from the profile and never listed the field a
  // yes reveals; the review could be sent as it was.
  const Json filled = {{"First name", "Ana"}, {"Last name", "Souza"}, {"Email", "ana@example.com"}, {kQuestion, "No"}};
  EXPECT_EQ(seen["review"]["fields"], filled);
  EXPECT_EQ(seen["review"]["unfilled"], Json::array());
  EXPECT_EQ(seen["sendOffered"], true);

  // The user's own clicks and typing in the kept form.
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(edited, Json({{"error", ""},
                            {"before", {{"yes", false}, {"no", true}, {"hidden", true}}},
                            {"after", {{"yes", true}, {"visa", kVisa}}}}));
  }

  // Before anything went out, the review showed the changed answer and the
  // field the user added in the form, both marked as the user's.
  Json changed = filled;
  changed[kQuestion] = "Yes";
  changed[kRevealed] = kVisa;
  EXPECT_EQ(seen["shown"]["fields"], changed);
  EXPECT_EQ(seen["shown"]["added"], Json::array({kRevealed}));
  EXPECT_EQ(seen["shown"]["corrected"], Json::array({kQuestion, kRevealed}));
  EXPECT_EQ(seen["shown"]["marked"], Json::array());
  EXPECT_EQ(seen["shown"]["badges"][kRevealed],
            Json::array({"added by you in the form: the dry run did not list this field",
                         "changed by you in the form in the apply browser"}));
  EXPECT_EQ(seen["shown"]["badges"][kQuestion], Json::array({"changed by you in the form in the apply browser"}));
  if (path == "read") {
    // Read in by the tab's button: the send went straight out.
    EXPECT_EQ(seen["readNote"], base::Sprintf("Taken from the form: “%s”, “%s”.", kQuestion, kRevealed));
    EXPECT_EQ(seen["shownAtSend"], true);
    EXPECT_FALSE(seen.contains("stopped"));
  } else if (seen["shownAtSend"] == true) {
    // Read in quietly as the window came back into focus before the send.
    EXPECT_GT(seen["focused"].get<int>(), 0);
    EXPECT_FALSE(seen.contains("stopped"));
  } else {
    // The first send stopped, having sent nothing: the review did not show
    // the changes yet.
    ASSERT_TRUE(seen.contains("stopped"));
    EXPECT_EQ(seen["stopped"]["results"], 0);
    // It names the changes (the answer too, unless a quiet read took that
    // in as the window came back into focus while the user typed).
    const std::string text = seen["stopped"]["text"].get<std::string>();
    EXPECT_TRUE(text.starts_with("You changed ")) << text;
    EXPECT_NE(text.find(base::Sprintf("\"%s\" in the form in the apply browser, and the review here did not show it yet",
                                      kRevealed)),
              std::string::npos)
        << text;
    if (seen["focused"] == 0) {
      EXPECT_NE(text.find(base::Quote(kQuestion)), std::string::npos) << text;
    }
  }

  // One send, carrying the review's values and nothing else.
  EXPECT_EQ(seen["sent"]["flag"], "yes");
  EXPECT_EQ(windowtest::sending(**site), std::vector<std::string>{"POST /submit"});
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0], "first_name=Ana&last_name=Souza&email=ana%40example.com&sponsorship=yes&visa=H-1B");
  }
  for (const char* name : {"revealed-review", "revealed-sent"}) {
    EXPECT_NE(walk->text.find(base::Sprintf("shot %s ok", name)), std::string::npos) << name;
  }
}

TEST(ProgramEndToEnd, ASendStopsToShowAFieldTheUserFilledInTheKeptFormThenCarriesIt) { walkRevealedField("send"); }

TEST(ProgramEndToEnd, TheApplyTabReadsAFieldTheUserFilledInTheKeptFormBeforeTheSendCarriesIt) {
  walkRevealedField("read");
}

}  // namespace
}  // namespace kestrova::app
