// The question inbox in the real program under a display. The data folder
// holds what a dry run of two queued jobs leaves behind when their forms ask
// a required question neither the profile nor the answer bank can answer:
// each job's stored run, the question blank among its fields and listed as
// unfilled, and both forms saved for later with that required field
// missing. The page shows the question once for both jobs on Profile →
// Answers; the user answers it once, and afterwards neither job waits for an
// answer any more, which is what lets auto mode send them, and both saved
// forms have it as a draft, neither missing a field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/windowtest/program.h"
#include "base/files.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "onboarding/service.h"
#include "pipeline/service.h"
#include "profile/profile.h"
#include "store/apply_runs.h"
#include "store/job_records.h"
#include "store/job_status.h"
#include "store/job_test_support.h"
#include "store/manual_answers.h"
#include "store/store.h"
#include "store/tracker.h"

namespace kestrova::app {
namespace {

using Json = nlohmann::json;

constexpr const char* kQuestion = "Are you authorized to work in Portugal?";

// The question's field as a saved form keys it.
std::string QuestionField() { return store::QuestionKey(kQuestion) + "|radio|"; }

// A finished setup with two queued jobs, each with the dry run that left
// the question open.
base::Status StoreWaitingJobs(const std::string& data, const std::vector<jobs::Job>& postings) {
  TRY_ASSIGN(auto st, store::Store::Open(data));
  const base::Time now = base::Now().UTC();
  TRY(store::UpsertJobs(*st, postings, now.Add(-2 * base::Hour)));
  for (const jobs::Job& p : postings) {
    TRY(store::SetScore(*st, p.ID, store::Scored{.Score = 88, .Reasons = {"Fits"}}, store::StatusQueued, ""));
    const store::FieldResult open{.Label = kQuestion, .FieldType = "radio", .Value = "",
                                  .Required = true, .Err = "answerer: no answer",
                                  .Options = {"Yes", "No"}};
    store::ApplyRun run;
    run.JobID = p.ID;
    run.Mode = std::string(store::ModeDryRun);
    run.StartedAt = now.Add(-base::Hour);
    run.FinishedAt = now.Add(-base::Hour).Add(base::Minute);
    run.Fields = {{.Label = "Full name", .FieldType = "text", .Value = "Ana Souza", .Source = "profile",
                   .Required = true, .Intent = "full_name"},
                  open};
    run.Unfilled = {open};
    TRY(store::AddApplyRun(*st, run));
    const std::vector<std::string> missing{QuestionField()};
    TRY(store::SetSavedWithMissing(*st, p.ID, run.FinishedAt.Add(base::Minute), missing));
  }
  TRY(st->Set(onboarding::kCompletedKey, "true"));
  TRY(st->Set(onboarding::kCatchUpKey, "dismissed"));
  return st->Close();
}

constexpr const char* kInboxScript = R"js((() => {
  __HELPERS__
  __WALK__
  const brief = (inbox) => ({
    questions: inbox.questions.map((q) => ({ label: q.label, required: q.required, country: q.country, jobIds: q.jobIds })),
    jobs: inbox.jobs.map((j) => j.id),
  });
  const changed = [];
  k.on("answers:changed", (p) => changed.push(p));
  (async () => {
    out.step = "profile";
    out.profileBefore = await savePerson((p) => { p.basics.location = "São Paulo, Brazil"; });
    out.before = brief(await k.app.GetQuestionInbox());

    out.step = "count";
    out.count = (await find('.rail-item[data-target="profile"] [data-open-questions]', 40000)).dataset.openQuestions;
    out.step = "inbox";
    (await find('.rail-item[data-target="profile"]')).click();
    (await find('[role="tab"][data-tab="answers"]')).click();
    const card = await find(".inbox-question");
    out.shown = {
      open: document.querySelector(".question-inbox").dataset.open,
      label: card.querySelector("h4").firstChild.textContent.trim(),
      scope: card.querySelector("[data-scope]")?.textContent || "",
      askedBy: [...card.querySelectorAll("[data-asked-by]")].map((li) => li.dataset.askedBy),
      skippable: !!card.querySelector('[data-action="skip-question"]'),
    };
    await shot("inbox");

    out.step = "answer";
    const select = card.querySelector('select[name="inbox-answer"]');
    const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
    set.call(select, "Yes");
    select.dispatchEvent(new Event("change", { bubbles: true }));
    card.querySelector('[data-action="save-answer"]').click();
    await find('.question-inbox[data-open="0"] [data-inbox-empty]', 30000);
    // The save's own word can follow the emptied list, which the change's
    // event redraws first.
    const said = () => document.querySelector('.question-inbox [role="status"]')?.textContent || "";
    await until(said, 10000);
    out.saved = said();
    out.changed = changed.length;
    out.after = brief(await k.app.GetQuestionInbox());
    out.profileAfter = (await k.app.GetState()).profile;
    out.countGone = !!(await until(() => !document.querySelector("[data-open-questions]"), 10000));
    await shot("answered");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// Auto mode's own rule, asked of the store the program left, with the
// profile the page read: does the job's latest dry run still wait for an
// answer?
std::vector<bool> Waiting(const std::string& data, const Json& profile_json,
                          const std::vector<jobs::Job>& postings) {
  std::vector<bool> out;
  profile::Profile p;
  base::Status read = base::json::Unmarshal(profile_json.dump(), p);
  EXPECT_TRUE(read) << (read ? "" : read.error().Message());
  auto st = store::Store::Open(data);
  EXPECT_TRUE(st) << (st ? "" : st.error().Message());
  if (!read || !st) return out;
  {
    pipeline::Options o;
    o.Store = st->get();
    auto svc = pipeline::Service::New(std::move(o));
    EXPECT_TRUE(svc) << (svc ? "" : svc.error().Message());
    if (!svc) return out;
    for (const jobs::Job& j : postings) {
      auto rec = store::Job(**st, j.ID);
      EXPECT_TRUE(rec) << j.ID;
      if (rec) out.push_back((*svc)->waitingForAnswers(p, *rec));
    }
  }
  EXPECT_TRUE((*st)->Close());
  return out;
}

TEST(ProgramWindow, AQuestionTwoDryRunsLeftOpenIsAnsweredOnceAndBothJobsGoAhead) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto tmp = base::TempDir::Make("app-inbox");
  ASSERT_TRUE(tmp);
  const std::string config = tmp->Join("config");
  const std::string data = config + "/zenta-vori-profiles/profile-inbox";
  const std::vector<jobs::Job> postings = {
      store::testing::Posting("greenhouse:acme:71", "Backend Engineer", "Acme"),
      store::testing::Posting("greenhouse:globex:72", "Platform Engineer", "Globex")};
  {
    base::Status stored = StoreWaitingJobs(data, postings);
    ASSERT_TRUE(stored) << stored.error().Message();
  }
  base::Result<windowtest::Walk> walk = windowtest::RunWalk(
      KESTROVA_BINARY, tmp->Join("walk"), kInboxScript,
      {"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=inbox", "KESTROVA_API_URL=http://127.0.0.1:9",
       "LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8", "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");

  // Before: one required question, about Portugal, for both jobs; both
  // wait for it.
  const Json both = Json::array({postings[0].ID, postings[1].ID});
  ASSERT_EQ(seen["before"]["questions"].size(), 1u);
  EXPECT_EQ(seen["before"]["questions"][0],
            Json({{"label", kQuestion}, {"required", true}, {"country", "pt"}, {"jobIds", both}}));
  EXPECT_EQ(seen["before"]["jobs"], both);
  EXPECT_EQ(Waiting(data, seen["profileBefore"], postings), std::vector<bool>({true, true}));

  // The page counts it on the rail and shows it once, scoped to Portugal,
  // asked by both jobs, not to be skipped.
  EXPECT_EQ(seen["count"], "1");
  EXPECT_EQ(seen["shown"], Json({{"open", "1"},
                                 {"label", kQuestion},
                                 {"scope", "Country: PT "},
                                 {"askedBy", both},
                                 {"skippable", false}}));

  // Answered once: the program announced it, the inbox is empty through its
  // binding and on the page, and auto mode's rule no longer holds either
  // job back.
  EXPECT_EQ(seen["saved"], "Saved. The jobs that waited for it can go ahead.");
  EXPECT_GE(seen["changed"].get<int>(), 1);
  EXPECT_EQ(seen["after"], Json({{"questions", Json::array()}, {"jobs", Json::array()}}));
  EXPECT_EQ(seen["countGone"], true);
  EXPECT_EQ(Waiting(data, seen["profileAfter"], postings), std::vector<bool>({false, false}));
  // Each saved form has the answer as its draft and misses nothing: the one
  // answer reached the second job as well as the first.
  {
    auto st = store::Store::Open(data);
    ASSERT_TRUE(st) << st.error().Message();
    for (const jobs::Job& j : postings) {
      SCOPED_TRACE(j.ID);
      auto missing = store::SavedMissing(**st, j.ID);
      ASSERT_TRUE(missing) << missing.error().Message();
      EXPECT_TRUE(missing->empty());
      auto drafts = store::Drafts(**st, j.ID);
      ASSERT_TRUE(drafts) << drafts.error().Message();
      ASSERT_EQ(drafts->size(), 1u);
      EXPECT_EQ((*drafts)[0].FieldKey, QuestionField());
      EXPECT_EQ((*drafts)[0].Value, "Yes");
    }
    EXPECT_TRUE((*st)->Close());
  }
  for (const char* name : {"inbox", "answered"}) {
    EXPECT_NE(walk->text.find(std::string("shot ") + name + " ok"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace kestrova::app
