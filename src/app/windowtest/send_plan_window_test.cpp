// What the send types is what the review showed at the "Yes", in the real
// program under a display: a dry run fills the form from the profile, the
// user then changes the profile's e-mail, and presses Send. The review the
// question is asked over shows the new address, marked as changed in the
// profile since the dry run, and the one request the site gets carries it.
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

TEST(ProgramEndToEnd, AnEmailChangedInTheProfileAfterTheDryRunIsShownBeforeYesAndIsWhatTheSendCarries) {
  if (noScreenOrChromium()) GTEST_SKIP() << "no display or no /usr/bin/chromium";
  auto tmp = base::TempDir::Make("app-e2e-plan");
  ASSERT_TRUE(tmp);
  base::Result<std::string> wrapper = windowtest::DevToolsChromium(*tmp, "/usr/bin/chromium");
  ASSERT_TRUE(wrapper) << wrapper.error().Message();

  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  (*site)->Reply("GET", "/apply", Reply::HTML(200, kPlanForm));
  std::mutex mu;
  std::vector<std::string> posted;
  (*site)->Handle("POST", "/submit", [&](const testserver::Request& r) {
    std::lock_guard lock(mu);
    posted.push_back(r.body);
    return Reply::HTML(200, windowtest::kThanks);
  });

  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  windowtest::StartQuietBackend(**backend);
  tasks::ClassifyConfirmationResponse confirmed{.Verdict = "confirmed", .Probability = 0.97};
  backend.value()->Reply("POST", "/v1/tasks/classify_confirmation",
                         Reply::JSON(200, base::json::Marshal(confirmed).value_or("{}")));

  const std::string config = tmp->Join("config");
  const jobs::Job j = windowtest::FixturePosting((*site)->port(), "support-plan", "Support Engineer", "/apply");
  base::Status stored =
      windowtest::StoreScoredJobs(config + "/zenta-vori-profiles/profile-plan", {j}, "Support work in English");
  ASSERT_TRUE(stored) << stored.error().Message();
  const std::string script = ReplaceAll(kPlanScript, "__JOB__", j.ID);
  base::Result<windowtest::Walk> walk =
      windowtest::RunWalk(KESTROVA_BINARY, std::string(KESTROVA_ARTIFACTS) + "/plan", script,
                          windowtest::ApplyWalkEnv(config, "plan", *wrapper, (*backend)->URL()));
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
  EXPECT_EQ(windowtest::sending(**site), std::vector<std::string>{"POST /submit"});
  std::lock_guard lock(mu);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], "first_name=Ana&last_name=Souza&email=ana%40new.example");
}

}  // namespace
}  // namespace kestrova::app
