// What the send types is what the review showed at the "Yes", in the real
// program under a display: a dry run fills the form from the profile, the
// user then changes the profile's e-mail, and presses Send. The review the
// question is asked over shows the new address, marked as changed in the
// profile since the dry run, and the one request the site gets carries it.
// A site whose form asks for a phone only when it is sent stops that send;
// the review then shows the phone left unfilled, the user answers it, and
// the next "Yes" sends once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/windowtest/fixture_site.h"
#include "app/windowtest/program.h"
#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "jobs/job.h"
#include "platform/testserver/server.h"
#include "tasks/confirmation.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;
using testserver::Reply;
using windowtest::ReplaceAll;
using Json = nlohmann::json;

const std::string kPlanForm =
    std::string(windowtest::kPersonFormHead) + "<button type=\"submit\">Submit application</button></form></body></html>";

// The page script: a dry run from the job's Apply tab, the profile's e-mail
// changed, Send; what the review shows when the question is asked, then
// "Yes" and how the send ended.
constexpr const char* kPlanScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  const reviewSel = `.job-apply .apply-run[data-run-job="${job}"]`;
  const rows = (r) => [...r.querySelectorAll("tr[data-field]")];
  const reviewOf = (r) => ({
    fields: Object.fromEntries(rows(r).map((tr) => [tr.dataset.field, tr.querySelector("td .field-value")?.textContent ?? ""])),
    changes: Object.fromEntries(rows(r).filter((tr) => tr.dataset.formChange).map((tr) => [tr.dataset.field, tr.dataset.formChange])),
    lines: Object.fromEntries(rows(r).map((tr) => [tr.dataset.field, tr.querySelector("td").innerText.split("\n").map((l) => l.trim()).filter(Boolean)])),
  });
  const ends = `.job-apply .apply-refused [data-refused-job="${job}"], .job-apply .apply-sent [data-sent-job="${job}"]`;
  (async () => {
    out.step = "profile";
    await savePerson((p) => {
      p.basics.phone = "";
      p.basics.location = "";
    });
    out.step = "tab";
    await click('.rail-item[data-target="jobs"]');
    await click(`.job-row[data-job="${job}"] .job-open`);
    await click('[role="tab"][data-tab="apply"]');
    await click('.job-apply [data-action="dry-run"]');
    out.step = "dry-run";
    out.review = reviewOf(await find(reviewSel, 240000));
    await until(() => document.querySelector('.job-apply [data-action="submit"]'), 30000);

    out.step = "email";
    await savePerson((p) => {
      p.basics.phone = "";
      p.basics.location = "";
      p.basics.email = "ana@new.example";
    });
    out.step = "submit";
    await click('.job-apply [data-action="submit"]', 30000);
    await find('.job-apply [data-action="confirm-submit"]', 60000);
    out.asked = reviewOf(document.querySelector(reviewSel));
    out.digest = (await k.app.GetJob(job)).applyRuns.find((r) => r.mode === "dry_run" && !r.error)?.reviewDigest ?? "";
    await shot("plan-asked");
    await click('.job-apply [data-action="confirm-submit"]');
    const ended = await until(() => document.querySelector(ends), 180000);
    if (!ended) throw new Error("the send never ended");
    out.sent = { flag: ended.dataset.sent || "", text: ended.textContent };
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

bool noScreenOrChromium() {
  return (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) ||
         !fs::exists("/usr/bin/chromium");
}

// What a walk of the program saw, and what the fixture site was sent.
struct planWalk {
  Json seen;
  std::vector<std::string> sending;  // the site's requests that could send something
  std::vector<std::string> posted;   // the bodies posted to /submit
};

// Walks the real program with script (its "__JOB__" the posting's id) over
// a fixture site serving form at /apply, with a backend that confirms each
// send, on a data folder of its own named `name`.
base::Result<planWalk> walkPlan(const std::string& name, const std::string& form, const char* script) {
  TRY_ASSIGN(base::TempDir tmp, base::TempDir::Make("app-e2e-" + name));
  TRY_ASSIGN(std::string wrapper, windowtest::DevToolsChromium(tmp, "/usr/bin/chromium"));
  TRY_ASSIGN(std::unique_ptr<testserver::Server> site, testserver::Server::Start());
  site->Reply("GET", "/apply", Reply::HTML(200, form));
  std::mutex mu;
  planWalk out;
  site->Handle("POST", "/submit", [&](const testserver::Request& r) {
    std::lock_guard lock(mu);
    out.posted.push_back(r.body);
    return Reply::HTML(200, windowtest::kThanks);
  });
  TRY_ASSIGN(std::unique_ptr<testserver::Server> backend, testserver::Server::Start());
  windowtest::StartQuietBackend(*backend);
  tasks::ClassifyConfirmationResponse confirmed{.Verdict = "confirmed", .Probability = 0.97};
  backend->Reply("POST", "/v1/tasks/classify_confirmation",
                 Reply::JSON(200, base::json::Marshal(confirmed).value_or("{}")));

  const std::string config = tmp.Join("config");
  const jobs::Job j = windowtest::FixturePosting(site->port(), "support-" + name, "Support Engineer", "/apply");
  TRY(windowtest::StoreScoredJobs(config + "/zenta-vori-profiles/profile-" + name, {j}, "Support work in English"));
  TRY_ASSIGN(windowtest::Walk walk,
             windowtest::RunWalk(KESTROVA_BINARY, std::string(KESTROVA_ARTIFACTS) + "/" + name,
                                 ReplaceAll(script, "__JOB__", j.ID),
                                 windowtest::ApplyWalkEnv(config, name, wrapper, backend->URL())));
  out.seen = std::move(walk.seen);
  out.sending = windowtest::sending(*site);
  site.reset();
  std::lock_guard lock(mu);
  return out;
}

TEST(ProgramEndToEnd, AnEmailChangedInTheProfileAfterTheDryRunIsShownBeforeYesAndIsWhatTheSendCarries) {
  if (noScreenOrChromium()) GTEST_SKIP() << "no display or no /usr/bin/chromium";
  base::Result<planWalk> walk = walkPlan("plan", kPlanForm, kPlanScript);
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");

  // The dry run typed the profile's e-mail as it was.
  EXPECT_EQ(seen["review"]["fields"]["Email"], "ana@example.com");
  EXPECT_EQ(seen["review"]["changes"], Json::object());
  // Asked "Yes"?, the review showed the new address, marked apart from it
  // as changed in the profile since the dry run, with what the run typed.
  EXPECT_EQ(seen["asked"]["fields"]["Email"], "ana@new.example");
  EXPECT_EQ(seen["asked"]["changes"], Json({{"Email", "answer"}}));
  EXPECT_EQ(seen["asked"]["lines"]["Email"],
            Json::array({"ana@new.example",
                         "Changed in your profile or answers since the dry run: this is what the send types. The dry "
                         "run filled “ana@example.com”."}));
  EXPECT_EQ(seen["digest"].get<std::string>().size(), 64u);

  // One request, carrying what the review showed.
  EXPECT_EQ(seen["sent"]["flag"], "yes");
  EXPECT_EQ(walk->sending, std::vector<std::string>{"POST /submit"});
  EXPECT_EQ(walk->posted, std::vector<std::string>{"first_name=Ana&last_name=Souza&email=ana%40new.example"});
}

// The person's form, whose page adds a required phone box on every load
// after its first: the dry run's load sees none, the send's does.
const std::string kPhoneLaterForm =
    std::string(windowtest::kPersonFormHead) +
    "<button type=\"submit\">Submit application</button></form><script>(function () {"
    "if (!localStorage.getItem('loaded')) { localStorage.setItem('loaded', '1'); return; }"
    "var f = document.querySelector('form'), b = f.querySelector('button');"
    "var l = document.createElement('label'); l.htmlFor = 'ph'; l.textContent = 'Phone';"
    "var i = document.createElement('input'); i.id = 'ph'; i.name = 'phone'; i.type = 'tel'; i.required = true;"
    "f.insertBefore(l, b); f.insertBefore(i, b); })();</script></body></html>";

// The page script: a dry run and a confirmed send, turned away at the
// site's phone box; the review then, the phone answered in the question
// inbox, the review again and a second "Yes".
constexpr const char* kPhoneScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  const reviewSel = `.job-apply .apply-run[data-run-job="${job}"]`;
  const rows = (r) => [...r.querySelectorAll("tr[data-field]")];
  const lines = (e) => e.innerText.split("\n").map((l) => l.trim()).filter(Boolean);
  const refusedSel = `.job-apply .apply-refused [data-refused-job="${job}"]`;
  const sentSel = `.job-apply .apply-sent [data-sent-job="${job}"]`;
  const openApply = async () => {
    await click('.rail-item[data-target="jobs"]');
    await click(`.job-row[data-job="${job}"] .job-open`);
    await click('[role="tab"][data-tab="apply"]');
  };
  const confirm = async () => {
    await click('.job-apply [data-action="submit"]', 60000);
    await click('.job-apply [data-action="confirm-submit"]', 60000);
  };
  (async () => {
    out.step = "profile";
    await savePerson((p) => {
      p.basics.phone = "";
      p.basics.location = "";
    });
    out.step = "dry-run";
    await openApply();
    await click('.job-apply [data-action="dry-run"]');
    await find(reviewSel, 240000);
    out.step = "first send";
    await confirm();
    const refused = await until(() => document.querySelector(refusedSel) || document.querySelector(sentSel), 180000);
    if (!refused) throw new Error("the first send never ended");
    out.first = { refused: !!refused.dataset.refusedJob, text: refused.textContent };
    out.step = "left unfilled";
    const left = await find(`${reviewSel} [data-unfilled="Phone"]`, 60000);
    out.left = { change: left.dataset.formChange || "", lines: lines(left) };
    // The fields still to answer are listed once the inbox's questions
    // have been read, which can come after the row.
    const openFields = () => [...document.querySelectorAll(`${reviewSel} [data-open-field]`)].map((e) => e.dataset.openField);
    await until(() => openFields().length > 0, 30000);
    out.open = openFields();
    out.offered = !!document.querySelector('.job-apply [data-action="submit"]');
    await shot("phone-left");

    out.step = "inbox";
    await click('.rail-item[data-target="profile"]');
    await click('[role="tab"][data-tab="answers"]');
    const card = await until(() => [...document.querySelectorAll(".inbox-question")].find((c) => c.querySelector("h4")?.firstChild?.textContent.trim() === "Phone"), 30000);
    if (!card) throw new Error("the inbox does not ask for the phone: " + document.querySelector(".question-inbox")?.textContent);
    const box = card.querySelector('[name="inbox-answer"]');
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(box), "value").set.call(box, "+351 912 345 678");
    box.dispatchEvent(new Event("input", { bubbles: true }));
    card.querySelector('[data-action="save-answer"]').click();
    await until(() => ![...document.querySelectorAll(".inbox-question h4")].some((h) => h.firstChild?.textContent.trim() === "Phone"), 30000);

    out.step = "answered";
    await openApply();
    const phone = await find(`${reviewSel} tr[data-field="Phone"]`, 60000);
    out.answered = { change: phone.dataset.formChange || "", lines: lines(phone.querySelector("td")) };
    await shot("phone-answered");
    out.step = "second send";
    await confirm();
    const sent = await until(() => document.querySelector(sentSel), 180000);
    if (!sent) throw new Error("the second send never ended: " + (document.querySelector(refusedSel)?.textContent || ""));
    out.sent = { flag: sent.dataset.sent || "", text: sent.textContent };
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

TEST(ProgramEndToEnd, APhoneTheSitesFormAsksForOnlyAtTheSendIsLeftUnfilledOnTheReviewAndAnsweredSentOnce) {
  if (noScreenOrChromium()) GTEST_SKIP() << "no display or no /usr/bin/chromium";
  base::Result<planWalk> walk = walkPlan("phone", kPhoneLaterForm, kPhoneScript);
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");

  // The first "Yes" stopped at the site's phone box, and said what to do.
  EXPECT_TRUE(seen["first"]["refused"].get<bool>());
  EXPECT_NE(seen["first"]["text"].get<std::string>().find(
                "\"Phone\" (the review did not list it and it is required: answer it)"),
            std::string::npos);
  // The review then showed the phone left unfilled, marked as asked for at
  // the send, and open, with no Send offered.
  EXPECT_EQ(seen["left"]["change"], "appeared");
  EXPECT_EQ(seen["left"]["lines"],
            Json::array({"Phone (required)", "The form asked for this only when it was sent: the dry run did not list it."}));
  EXPECT_EQ(seen["open"], Json::array({"Phone"}));
  EXPECT_FALSE(seen["offered"].get<bool>());
  // Answered, the review showed the answer there.
  EXPECT_EQ(seen["answered"]["change"], "appeared");
  EXPECT_EQ(seen["answered"]["lines"][0], "+351 912 345 678");

  // One request, carrying the phone.
  EXPECT_EQ(seen["sent"]["flag"], "yes");
  EXPECT_EQ(walk->sending, std::vector<std::string>{"POST /submit"});
  EXPECT_EQ(walk->posted,
            std::vector<std::string>{"first_name=Ana&last_name=Souza&email=ana%40example.com&phone=%2B351+912+345+678"});
}

}  // namespace
}  // namespace kestrova::app
