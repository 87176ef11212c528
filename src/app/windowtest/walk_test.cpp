// A new user's first application, walked once through the real program's
// screens as that user would: a fresh data folder, the setup with the
// sign-in finished through the address it shows (no browser opens on this
// desktop), the résumé imported, a job found elsewhere added by hand,
// scored, tailored and queued, a dry run that sends nothing, the question it
// left open answered in the inbox, one send the user allows, the tracker,
// and the program closed and started again with everything still there.
//
// The backend is a loopback fake that also plays the account's sign-in page
// (it sends the browser straight back to the program's callback); the test
// is the user's own browser that opens the shown address, since the page
// may reach no loopback service. The careers page is a loopback https site,
// under the name the program's browser maps to it, that keeps what reaches
// its submit. The saved sign-in goes to a private Secret Service, as on a
// desktop with a keyring.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/windowtest/fixture_site.h"
#include "app/windowtest/program.h"
#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "base/text.h"
#include "base/url.h"
#include "base/time.h"
#include "platform/http/client.h"
#include "platform/keyring/test_session.h"
#include "platform/testserver/server.h"
#include "profile/profile.h"
#include "tasks/answers.h"
#include "tasks/confirmation.h"
#include "tasks/profile_tasks.h"
#include "tasks/scoring.h"
#include "tasks/tailoring.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;
using testserver::Reply;
using windowtest::kThanks;
using Json = nlohmann::json;

constexpr const char* kTitle = "Customer Support Specialist";
constexpr const char* kShiftQuestion = "Which shift would you prefer?";
constexpr const char* kWhy = "I enjoy solving customers' payment problems.";
constexpr const char* kReason = "Years of support for payment customers";

// The careers page: one step with the person, the résumé, a choice only the
// user can make and a question the AI answers.
const char* const kCareersForm =
    "<!doctype html><html><head><title>Apply: Customer Support Specialist</title></head><body>"
    "<h1>Customer Support Specialist</h1>"
    "<form method=\"POST\" action=\"/submit\" enctype=\"multipart/form-data\">"
    "<label for=\"nm\">Full name</label><input id=\"nm\" name=\"full_name\" required>"
    "<label for=\"em\">Email</label><input id=\"em\" name=\"email\" type=\"email\" required>"
    "<label for=\"ph\">Phone</label><input id=\"ph\" name=\"phone\" type=\"tel\" required>"
    "<label for=\"cv\">Resume</label><input id=\"cv\" name=\"resume\" type=\"file\" accept=\".pdf\" required>"
    "<label for=\"sh\">Which shift would you prefer?</label>"
    "<select id=\"sh\" name=\"shift\" required><option value=\"\">Choose one</option>"
    "<option value=\"morning\">Morning</option><option value=\"evening\">Evening</option></select>"
    "<label for=\"why\">Why do you want to work here?</label><textarea id=\"why\" name=\"why\" required></textarea>"
    "<button type=\"submit\">Submit application</button></form></body></html>";

std::string marshal(const auto& v) { return base::json::Marshal(v).value_or("{}"); }

// The backend: the account's sign-in page and token endpoint, and the AI
// tasks of the walk. The why question is answered; the shift is left to
// the user.
void StartBackend(testserver::Server& backend) {
  backend.Handle("GET", "/auth/desktop", [](const testserver::Request& r) {
    base::Result<base::url::Values> q = base::url::ParseQuery(r.query);
    if (!q) return Reply::HTML(400, "bad query");
    base::url::Values back;
    back.Set("code", "walk-code");
    back.Set("state", q->Get("state"));
    Reply to{.status = 302};
    to.header.Set("Location", q->Get("redirect_uri") + "?" + back.Encode());
    return to;
  });
  backend.Handle("POST", "/v1/auth/token", [](const testserver::Request&) {
    Json t = {{"accessToken", "walk-access"},
              {"refreshToken", "walk-refresh"},
              {"expiresIn", 3600},
              {"session", {{"id", "s-walk"}, {"deviceName", "walk"}}},
              {"user", {{"id", "u-walk"}, {"email", "ana@example.com"}, {"name", "Ana Souza"}}}};
    return Reply::JSON(200, t.dump());
  });
  tasks::ExtractProfileResponse extracted;
  profile::Profile& p = extracted.Profile;
  p.Basics.Name = "Ana Souza";
  p.Basics.Email = "ana@example.com";
  p.Basics.Phone = "+55 11 91234-5678";
  p.Basics.Headline = "Customer Support Specialist";
  p.Skills = {"Customer support", "Payments"};
  p.Experience = {{.Company = "Pagamentos SA", .Title = "Support Analyst", .Start = "2020-01", .Current = true}};
  backend.Reply("POST", "/v1/tasks/extract_profile", Reply::JSON(200, marshal(extracted)));
  backend.Reply("POST", "/v1/tasks/score_job",
                Reply::JSON(200, marshal(tasks::ScoreJobResponse{.Score = 86, .Reasons = {kReason}, .Concerns = {}})));
  backend.Reply("POST", "/v1/tasks/job_reasons",
                Reply::JSON(200, marshal(tasks::JobReasonsResponse{.Reasons = {kReason}, .Concerns = {}})));
  backend.Handle("POST", "/v1/tasks/tailor_resume", [](const testserver::Request& r) {
    tasks::TailorResumeRequest req;
    if (!base::json::Unmarshal(r.body, req)) return Reply::JSON(400, R"({"error":"bad request"})");
    tasks::TailorResumeResponse a;
    a.Resume.Name = req.Profile.Basics.Name;
    a.Resume.Headline = req.Job.Title;
    a.Resume.Language = "en";
    a.Resume.Experience = {{.Company = "Pagamentos SA", .Title = "Support Analyst", .Start = "2020-01",
                            .Current = true, .Bullets = {"Answered payment questions by chat and e-mail"}}};
    a.CoverLetter = "Dear team,\n\nI would like to join you as " + req.Job.Title + ".";
    return Reply::JSON(200, marshal(a));
  });
  auto why = [](std::string_view q) { return base::ToLower(q).find("why") != std::string::npos; };
  backend.Handle("POST", "/v1/tasks/answer_questions", [why](const testserver::Request& r) {
    tasks::AnswerQuestionsRequest req;
    if (!base::json::Unmarshal(r.body, req)) return Reply::JSON(400, R"({"error":"bad request"})");
    tasks::AnswerQuestionsResponse a;
    for (const tasks::AnswerField& f : req.Fields) {
      bool known = why(f.Question);
      a.Answers.push_back({.ID = f.ID, .Answer = known ? kWhy : "", .Confidence = known ? 0.9 : 0,
                           .NeedsReview = false, .Answered = known, .Reason = ""});
    }
    return Reply::JSON(200, marshal(a));
  });
  backend.Handle("POST", "/v1/tasks/answer_question", [why](const testserver::Request& r) {
    tasks::AnswerQuestionRequest req;
    if (!base::json::Unmarshal(r.body, req)) return Reply::JSON(400, R"({"error":"bad request"})");
    return Reply::JSON(200, marshal(tasks::AnswerQuestionResponse{.Answer = why(req.Question) ? kWhy : "",
                                                                   .Confidence = 0.9}));
  });
  backend.Reply("POST", "/v1/tasks/classify_confirmation",
                Reply::JSON(200, marshal(tasks::ClassifyConfirmationResponse{.Verdict = "confirmed",
                                                                             .Probability = 0.97})));
}

// The first start: every step through the screens. Reads of the program's
// state serve only what the test checks, and the job's id, which the
// screens show in no text.
constexpr const char* kFirstStart = R"js((() => {
  __HELPERS__
  __WALK__
  // Types as a person would, so the page's own handlers see it.
  const type = async (sel, value) => {
    const e = await find(sel);
    const proto = e instanceof HTMLSelectElement ? HTMLSelectElement.prototype
      : e instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(e, value);
    e.dispatchEvent(new Event(e instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  };
  const onStep = (name) => find(`section.onboarding[data-step="${name}"]`, 30000);
  const reviewOf = (r) => ({
    fields: Object.fromEntries([...r.querySelectorAll("tr[data-field]")].map((tr) => [tr.dataset.field, tr.querySelector("td").firstChild?.textContent || ""])),
    unfilled: [...r.querySelectorAll("[data-unfilled]")].map((li) => li.textContent),
    error: r.querySelector("[data-run-error]")?.textContent || "",
  });
  let job = "";
  const applyTab = async () => {
    await click('.rail-item[data-target="jobs"]');
    await click(`.job-row[data-job="${job}"] .job-open`);
    await click('[role="tab"][data-tab="apply"]');
    return find(".job-apply");
  };
  (async () => {
    out.step = "setup";
    await click('[data-action="skip-linkedin"]');
    await onStep("resume");

    // No browser opens here: the page shows the address, which the user
    // opens in a browser of their own (the test, once the picture of it is
    // taken; the fake account page sends that browser back to the
    // program's callback).
    out.step = "sign-in";
    await click('[data-needs="resume"] [data-action="sign-in"]');
    out.address = (await find('[data-needs="resume"] [data-sign-in-address] input')).value;
    await shot("sign-in-address");
    out.signedInAs = (await find("[data-signed-in-as]", 60000)).textContent;

    out.step = "import";
    await click('[data-action="read-resume"]');
    await click('[data-action="apply-resume"]', 30000);
    await onStep("about");
    await click('section.onboarding[data-step="about"] form button[type="submit"]');
    await onStep("review");
    await type('section.onboarding input[name="targetRoles"]', "Customer Support Specialist");
    await click('[data-action="finish-onboarding"]');
    await onStep("done");
    await click('[data-action="onboarding-done"]');
    out.step = "first-search";
    await find('.run-outcome', 120000);

    out.step = "add-job";
    await click('[data-action="add-job-open"]');
    await type('form.add-job input[name="title"]', "__TITLE__");
    await type('form.add-job input[name="company"]', "Fixture Ltda");
    await type('form.add-job input[name="url"]', "__FORM__");
    await type('form.add-job input[name="location"]', "Remote");
    await type('form.add-job textarea[name="description"]', "Help our customers with payments questions, by chat and e-mail. Full time, remote.");
    await click('[data-action="add-job"]');
    await find(".job-page");
    job = (await k.app.ListJobs({ statuses: [] })).items.find((j) => j.title === "__TITLE__")?.id || "";
    if (!job) throw new Error("the added job is not listed");
    out.job = job;

    out.step = "score";
    await click('.job-page [data-action="score-now"]');
    await until(() => !document.querySelector('.job-page [data-action="score-now"]'), 60000);
    out.reasons = [...(await find(".job-page .reasons", 30000)).querySelectorAll("li")].map((li) => li.textContent);
    await click('.job-page [data-action="queue"]');
    await until(() => document.querySelector('.job-actions[data-status="queued"]'), 20000);
    out.queued = !!document.querySelector('.job-actions[data-status="queued"]');

    out.step = "tailor";
    await click('.job-page [role="tab"][data-tab="resume"]');
    await click('.job-page [data-action="tailor"]');
    await find('.job-docs [data-action="open-pdf"]', 120000);
    await shot("tailored");

    // The dry run fills the form and sends nothing; the shift is left open.
    out.step = "dry-run";
    await click('[role="tab"][data-tab="apply"]');
    await click('.job-apply [data-action="dry-run"]');
    out.dryRun = reviewOf(await find(`.job-apply .apply-run[data-run-job="${job}"]`, 240000));
    out.dryRunDoneAt = Date.now();
    await shot("dry-run");

    out.step = "inbox";
    await click('.rail-item[data-target="profile"]');
    await click('[role="tab"][data-tab="answers"]');
    const card = await find(".inbox-question", 30000);
    out.inbox = card.querySelector("h4").firstChild.textContent.trim();
    const choice = card.querySelector('select[name="inbox-answer"]');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(choice, "Evening");
    choice.dispatchEvent(new Event("change", { bubbles: true }));
    card.querySelector('[data-action="save-answer"]').click();
    await find('.question-inbox[data-open="0"]', 30000);

    // Back on the job: the send the answer made possible. The review is
    // the dry run's as the user left it, the answer in place of the gap;
    // no second dry run.
    out.step = "submit";
    await applyTab();
    await until(() => document.querySelector('.job-apply [data-action="submit"]'), 20000);
    out.sendOfferedAfterAnswer = !!document.querySelector('.job-apply [data-action="submit"]');
    if (!out.sendOfferedAfterAnswer) throw new Error("the answered review offers no send");
    out.review = reviewOf(await find(`.job-apply .apply-run[data-run-job="${job}"]`, 0));
    await click('.job-apply [data-action="submit"]');
    await find('.job-apply [data-action="confirm-submit"]');
    out.allowedAt = Date.now();
    await click('.job-apply [data-action="confirm-submit"]');
    const sent = await find(`.job-apply .apply-sent [data-sent-job="${job}"]`, 180000);
    out.sent = { flag: sent.dataset.sent, text: sent.textContent };
    await shot("sent");

    out.step = "tracker";
    await click('.rail-item[data-target="tracker"]');
    out.card = (await find(`[data-column="applied"] [data-card="${job}"]`, 30000)).textContent;
    await shot("tracker");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// The second start: what the first one left, as the screens show it.
constexpr const char* kSecondStart = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  (async () => {
    out.step = "tracker";
    out.card = (await find(`[data-column="applied"] [data-card="${job}"]`, 60000)).textContent;
    out.setup = !!document.querySelector("section.onboarding");
    out.step = "job";
    await click('.rail-item[data-target="jobs"]');
    await click('.jobs [role="tab"][data-view="applied"]');
    await click(`.job-row[data-job="${job}"] .job-open`);
    await click('.job-page [role="tab"][data-tab="apply"]');
    await until(() => document.querySelector('.apply-runs [data-mode="submit"]'), 20000);
    out.runs = [...document.querySelectorAll(".apply-runs [data-mode]")].map((li) => li.dataset.mode);
    out.step = "profile";
    await click('.rail-item[data-target="profile"]');
    await click('[role="tab"][data-tab="answers"]');
    // The inbox says how many questions are open once it has read them.
    out.inboxOpen = (await find(".question-inbox[data-open]")).dataset.open;
    const a = await started(() => k.app.GetAccount());
    out.account = { signedIn: a.signedIn, email: a.email || "" };
    out.name = (await k.app.GetState()).profile.basics.name;
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// The parts of a multipart form body: each field's value, the file's as
// "<file name>|<first bytes>".
std::map<std::string, std::string> formParts(const testserver::Request& r) {
  std::map<std::string, std::string> out;
  std::string type = r.header.Get("Content-Type");
  size_t at = type.find("boundary=");
  if (at == std::string::npos) return out;
  const std::string boundary = "--" + type.substr(at + 9);
  size_t pos = r.body.find(boundary);
  while (pos != std::string::npos) {
    size_t head = pos + boundary.size() + 2;
    size_t head_end = r.body.find("\r\n\r\n", head);
    size_t next = r.body.find("\r\n" + boundary, head);
    if (head_end == std::string::npos || next == std::string::npos) break;
    std::string headers = r.body.substr(head, head_end - head);
    std::string value = r.body.substr(head_end + 4, next - head_end - 4);
    auto quoted = [&](const std::string& key) {
      size_t k = headers.find(key + "=\"");
      if (k == std::string::npos) return std::string();
      size_t v = k + key.size() + 2;
      return headers.substr(v, headers.find('"', v) - v);
    };
    std::string file = quoted("filename");
    out[quoted("name")] = headers.find("filename=") == std::string::npos ? value : file + "|" + value.substr(0, 5);
    pos = next + 2;
  }
  return out;
}

class NewUserWalk : public ::testing::Test {
 protected:
  // Before anything in this process opens the session bus; the program
  // inherits the bus, and its keyring holds the saved sign-in.
  static void SetUpTestSuite() {
    auto s = keyring::TestSession::Start();
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    session_ = std::move(*s).release();
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  static inline keyring::TestSession* session_ = nullptr;
};

TEST_F(NewUserWalk, FromAFreshStartToOneSentApplicationStillThereAfterARestart) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  const std::string chromium = "/usr/bin/chromium";
  if (!fs::exists(chromium)) GTEST_SKIP() << "no " << chromium;

  // The careers page over https, keeping what reaches its submit.
  base::Result<testserver::TestCA> ca = testserver::MakeTestCA();
  ASSERT_TRUE(ca) << ca.error().Message();
  auto site = testserver::Server::StartTLS(ca->server);
  ASSERT_TRUE(site) << site.error().Message();
  (*site)->Reply("GET", "/apply", Reply::HTML(200, kCareersForm));
  std::mutex mu;
  std::vector<testserver::Request> sends;
  std::vector<int64_t> sentAt;
  (*site)->Handle("POST", "/submit", [&](const testserver::Request& r) {
    std::lock_guard lock(mu);
    sends.push_back(r);
    sentAt.push_back(base::Now().UnixMilli());
    return Reply::HTML(200, kThanks);
  });
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  StartBackend(**backend);

  auto tmp = base::TempDir::Make("app-walk");
  ASSERT_TRUE(tmp);
  base::Result<std::string> wrapper = windowtest::LoopbackChromium(*tmp, chromium, "--ignore-certificate-errors");
  ASSERT_TRUE(wrapper) << wrapper.error().Message();
  // A desktop without a browser: the opener notes the address and fails.
  const std::string opened = tmp->Join("opened");
  const std::string opener = tmp->Join("no-browser");
  ASSERT_TRUE(base::WriteFileAtomic(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + opened + "'\nexit 1\n", 0755));
  const std::string resume = tmp->Join("Ana Souza.txt");
  ASSERT_TRUE(base::WriteFileAtomic(resume, "Ana Souza\nana@example.com\n+55 11 91234-5678\n"
                                            "Support Analyst at Pagamentos SA since 2020\n")
                  .has_value());
  const std::string form = base::Sprintf("https://jobs.test:%d/apply", static_cast<int64_t>((*site)->port()));
  const std::vector<std::string> env = {
      "XDG_CONFIG_HOME=" + tmp->Join("config"), "KESTROVA_LOCAL_PROFILE=walk", "KESTROVA_CHROME=" + *wrapper,
      "KESTROVA_API_URL=" + (*backend)->URL(), "KESTROVA_PROBE_OPENER=" + opener,
      "KESTROVA_PROBE_RESUME=" + resume, windowtest::kQuickApply, "LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8"};
  const std::string artifacts = std::string(KESTROVA_ARTIFACTS) + "/walk";

  // The user's own browser, which the program cannot open: once the page
  // shows the address, it goes there and follows the account page back to
  // the program's callback.
  const std::string shown = artifacts + "/probe.txt.sign-in-address.png";
  fs::remove(shown);
  base::Result<http::Response> visited = base::Fail(base::Error::New("the address was never shown"));
  std::thread browser([&] {
    for (int i = 0; i < 1200 && !(fs::exists(opened) && fs::exists(shown)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    base::Result<std::string> address = base::ReadFile(opened);
    if (!address) return;
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 30 * base::Second);
    visited = http::NewCurlClient()->Do(ctx, http::Request{.url = std::string(base::TrimSpace(*address))});
    cancel();
  });

  std::string script = windowtest::ReplaceAll(kFirstStart, "__TITLE__", kTitle);
  script = windowtest::ReplaceAll(script, "__FORM__", form);
  base::Result<windowtest::Walk> first = windowtest::RunWalk(KESTROVA_BINARY, artifacts, script, env);
  browser.join();
  ASSERT_TRUE(first) << first.error().Message();
  const Json& seen = first->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");

  // Signed in through the shown address: the callback got the code, the
  // program exchanged it, and the setup says who is signed in.
  EXPECT_TRUE(seen.value("address", "").starts_with((*backend)->URL() + "/auth/desktop?")) << seen["address"];
  EXPECT_EQ(base::TrimSpace(base::ReadFile(opened).value_or("")), seen.value("address", "-"));
  ASSERT_TRUE(visited) << visited.error().Message();
  EXPECT_EQ(visited->status, 200);
  EXPECT_EQ(visited->redirects, 1);
  EXPECT_EQ((*backend)->Count("POST", "/v1/auth/token"), 1);
  EXPECT_NE(seen.value("signedInAs", "").find("ana@example.com"), std::string::npos) << seen["signedInAs"];
  EXPECT_EQ((*backend)->Count("POST", "/v1/tasks/extract_profile"), 1);
  // Scored with the backend's reason, tailored.
  EXPECT_EQ(seen["reasons"], Json::array({kReason}));
  EXPECT_EQ(seen["queued"], true);
  EXPECT_GE((*backend)->Count("POST", "/v1/tasks/tailor_resume"), 1);

  // The dry run filled the person and the AI's answer, left the shift to
  // the user and sent nothing.
  const Json& dry = seen["dryRun"];
  EXPECT_EQ(dry["fields"].value("Full name", ""), "Ana Souza");
  EXPECT_EQ(dry["fields"].value("Email", ""), "ana@example.com");
  EXPECT_EQ(dry["fields"].value("Why do you want to work here?", ""), kWhy);
  EXPECT_EQ(dry["unfilled"], Json::array({std::string(kShiftQuestion) + " (required)"}));
  EXPECT_EQ(seen["inbox"], kShiftQuestion);
  // The inbox's answer completed that review: the send is offered on it.
  EXPECT_EQ(seen["sendOfferedAfterAnswer"], true);
  const Json& review = seen["review"];
  EXPECT_EQ(review["fields"].value(kShiftQuestion, ""), "Evening");
  EXPECT_EQ(review["unfilled"], Json::array());
  EXPECT_EQ(review["error"], "");

  // One send, with the user's answer, the profile's details, the AI's
  // answer and the tailored résumé.
  EXPECT_EQ(seen["sent"]["flag"], "yes");
  EXPECT_EQ(windowtest::sending(**site), std::vector<std::string>{"POST /submit"});
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(sends.size(), 1u);
    // Nothing reached the submit before the user allowed the send, so
    // neither did the dry run.
    EXPECT_GE(sentAt[0], seen["allowedAt"].get<int64_t>());
    EXPECT_GT(seen["allowedAt"].get<int64_t>(), seen["dryRunDoneAt"].get<int64_t>());
    std::map<std::string, std::string> parts = formParts(sends[0]);
    EXPECT_EQ(parts["full_name"], "Ana Souza");
    EXPECT_EQ(parts["email"], "ana@example.com");
    EXPECT_EQ(parts["phone"], "+55 11 91234-5678");
    EXPECT_EQ(parts["shift"], "evening");
    EXPECT_EQ(parts["why"], kWhy);
    EXPECT_TRUE(parts["resume"].ends_with(".pdf|%PDF-")) << parts["resume"];
  }
  EXPECT_NE(seen.value("card", "").find(kTitle), std::string::npos) << seen["card"];
  for (const char* name : {"tailored", "dry-run", "sent", "tracker"}) {
    EXPECT_NE(first->text.find(base::Sprintf("shot %s ok", name)), std::string::npos) << name;
  }

  // Started again on the same folder: still signed in, the application
  // on the tracker and on its job, the answer kept.
  const std::string job = seen.value("job", "");
  base::Result<windowtest::Walk> second = windowtest::RunWalk(
      KESTROVA_BINARY, artifacts + "-again", windowtest::ReplaceAll(kSecondStart, "__JOB__", job), env);
  ASSERT_TRUE(second) << second.error().Message();
  const Json& again = second->seen;
  SCOPED_TRACE(again.dump(2));
  ASSERT_EQ(again.value("error", ""), "") << "at step " << again.value("step", "");
  EXPECT_EQ(again["setup"], false);
  EXPECT_NE(again.value("card", "").find(kTitle), std::string::npos) << again["card"];
  // One dry run and the send: the answer needed no second dry run.
  EXPECT_EQ(again["runs"], Json::array({"submit", "dry_run"}));
  EXPECT_EQ(again["inboxOpen"], "0");
  EXPECT_EQ(again["account"], Json({{"signedIn", true}, {"email", "ana@example.com"}}));
  EXPECT_EQ(again["name"], "Ana Souza");
  EXPECT_EQ((*backend)->Count("POST", "/v1/auth/token"), 2) << "a restart refreshes the saved sign-in";
  EXPECT_EQ(windowtest::sending(**site), std::vector<std::string>{"POST /submit"});
}

}  // namespace
}  // namespace kestrova::app
