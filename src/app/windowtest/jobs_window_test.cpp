// The Jobs detail against the real program: a job whose submit was clicked
// in an earlier run is refused the queue until the user queues it again
// anyway, its documents' language is changed from the résumé tab, and an
// unscored job is scored on demand by a loopback backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/windowtest/program.h"
#include "base/files.h"
#include "base/json.h"
#include "base/time.h"
#include "onboarding/service.h"
#include "platform/testserver/server.h"
#include "store/job_records.h"
#include "store/job_status.h"
#include "store/job_test_support.h"
#include "store/store.h"
#include "store/submission.h"
#include "store/tailored.h"
#include "tasks/scoring.h"

namespace kestrova::app {
namespace {

using nlohmann::json;
using testserver::Reply;
using windowtest::ReplaceAll;
using windowtest::RunWalk;
using windowtest::Walk;

constexpr const char* kSent = "greenhouse:acme:sent-1";
constexpr const char* kUnscored = "greenhouse:acme:new-1";
constexpr const char* kReason = "Payment services in Go, as at Pagamentos SA";

// The walk: the sent job's résumé tab changes the documents' language; the
// queue is refused with the may-have-been-sent text and the page's warning
// queues it again anyway; the unscored job is scored now.
constexpr const char* kJobsScript = R"js((() => {
  __HELPERS__
  __WALK__
  const sent = "__SENT__";
  const unscored = "__UNSCORED__";
  (async () => {
    out.step = "start";
    // The person's profile: queueing reads it.
    await savePerson((p) => { p.skills = ["Go", "PostgreSQL"]; });
    out.step = "jobs";
    await click('.rail-item[data-target="jobs"]');
    await click(`.job-row[data-job="${sent}"] .job-open`);
    await find(`.job-page[data-job="${sent}"]`);

    out.step = "language";
    await click('.job-page [data-tab="resume"]');
    const select = await find('select[name="documentLanguage"]');
    out.languageBefore = select.value;
    select.value = "pt-BR";
    select.dispatchEvent(new Event("change", { bubbles: true }));
    await find('.job-docs[data-doc-language="pt-BR"]');
    for (let i = 0; i < 100; i++) {
      out.languageAfter = (await k.app.GetJob(sent)).documentLanguage;
      if (out.languageAfter === "pt-BR") break;
      await sleep(100);
    }
    out.languageShown = document.querySelector('select[name="documentLanguage"]').value;

    out.step = "queue";
    try {
      await k.app.QueueJob(sent);
      out.queueRefusal = "";
    } catch (e) {
      out.queueRefusal = String(e);
    }
    out.warning = (await find(".sent-warning")).textContent;
    await click('[data-action="force-requeue"]');
    out.forced = (await find(".job-actions .action-note")).textContent;
    const after = await k.app.GetJob(sent);
    out.statusAfter = after.view.status;
    out.mayHaveBeenSentAfter = after.view.mayHaveBeenSent;

    out.step = "score";
    await click(".job-page button.link");
    await click(`.job-row[data-job="${unscored}"] .job-open`);
    await find(`.job-page[data-job="${unscored}"]`);
    await click('[data-action="score-now"]');
    await until(() => !document.querySelector('[data-action="score-now"]'), 30000);
    out.scoreShown = document.querySelector(".job-page .job-company").textContent;
    out.scored = (await k.app.GetJob(unscored)).view;
    out.errorShown = document.querySelector(".job-page .inline-error")?.textContent || "";
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

base::Status StoreJobs(const std::string& data) {
  TRY_ASSIGN(auto st, store::Store::Open(data));
  std::vector<jobs::Job> postings = {store::testing::Posting(kSent, "Backend Engineer"),
                                     store::testing::Posting(kUnscored, "Payments Engineer")};
  for (jobs::Job& p : postings) {
    p.DescriptionText = "Build payment services in Go and PostgreSQL for our checkout.";
    p.PostedAt = base::Now().UTC().Add(-24 * base::Hour);
    p.FetchedAt = base::Now().UTC();
  }
  TRY(store::UpsertJobs(*st, postings, base::Now().UTC()));
  TRY(store::SetScore(*st, kSent, store::Scored{.Score = 80, .Reasons = {kReason}},
                      store::StatusTailored, ""));
  store::Tailored t;
  t.Resume.Name = "Ana Souza";
  t.Resume.Headline = "Backend Engineer";
  t.Resume.Language = "en";
  t.CoverLetter = "Dear team,\n\nI would like to build payment services with you.";
  t.CreatedAt = base::Now().UTC();
  TRY(store::SaveTailored(*st, kSent, t));
  TRY(store::MarkSubmitClicked(*st, kSent, base::Now().UTC()));
  TRY(st->Set(onboarding::kCompletedKey, "true"));
  TRY(st->Set(onboarding::kCatchUpKey, "dismissed"));
  return st->Close();
}

TEST(JobsWindow, QueueAfterAClickIsForcedLanguageChangesAndAJobIsScoredNow) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  tasks::ScoreJobResponse score{.Score = 84, .Reasons = {kReason}, .Concerns = {}};
  (*backend)->Reply("POST", "/v1/tasks/score_job",
                    Reply::JSON(200, base::json::Marshal(score).value_or("{}")));

  auto tmp = base::TempDir::Make("app-jobs-window");
  ASSERT_TRUE(tmp);
  std::string config = tmp->Join("config");
  std::string data = config + "/zenta-vori-profiles/profile-jobs";
  {
    base::Status stored = StoreJobs(data);
    ASSERT_TRUE(stored) << stored.error().Message();
  }

  base::Result<Walk> walk = RunWalk(
      KESTROVA_BINARY, tmp->Join("walk"),
      ReplaceAll(ReplaceAll(kJobsScript, "__SENT__", kSent), "__UNSCORED__", kUnscored),
      {"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=jobs",
       "KESTROVA_API_URL=" + (*backend)->URL(), "KESTROVA_API_TOKEN=test-key",
       "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  ASSERT_TRUE(walk) << walk.error().Message();
  const json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["step"], "done");

  // The documents' language: English at first, Portuguese once chosen, and
  // the program keeps the choice.
  EXPECT_EQ(seen["languageBefore"], "en");
  EXPECT_EQ(seen["languageAfter"], "pt-BR");
  EXPECT_EQ(seen["languageShown"], "pt-BR");

  // The queue is refused while the click is on record; the page warns and
  // queues it again anyway, which clears the click.
  EXPECT_NE(seen["queueRefusal"].get<std::string>().find("may have been sent already"),
            std::string::npos);
  EXPECT_NE(seen["warning"].get<std::string>().find("may have been sent already"), std::string::npos);
  EXPECT_EQ(seen["forced"], "Queued again. Sending it is allowed once more.");
  EXPECT_EQ(seen["mayHaveBeenSentAfter"], false);
  // Queued, or set aside as "tailor_failed" when the background preparation
  // of its documents (no renderer here) already ended.
  const std::string status = seen["statusAfter"].get<std::string>();
  EXPECT_TRUE(status == "queued" || status == "tailor_failed") << status;

  // Scored now by the backend, shown on the page.
  EXPECT_EQ(seen["scored"]["score"], 84);
  EXPECT_EQ(seen["scored"]["status"], "scored");
  EXPECT_NE(seen["scoreShown"].get<std::string>().find("Score 84"), std::string::npos);
  EXPECT_EQ(seen["errorShown"], "");
  EXPECT_EQ((*backend)->Count("POST", "/v1/tasks/score_job"), 1);

  // What the program stored: the click cleared, the choice kept.
  auto st = store::Store::Open(data);
  ASSERT_TRUE(st) << st.error().Message();
  auto rec = store::Job(**st, kSent);
  ASSERT_TRUE(rec) << rec.error().Message();
  EXPECT_FALSE(rec->SubmitClickedAt.has_value());
  auto chosen = store::DocumentLanguage(**st, kSent);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "pt-BR");
  ASSERT_TRUE((*st)->Close());
}

}  // namespace
}  // namespace kestrova::app
