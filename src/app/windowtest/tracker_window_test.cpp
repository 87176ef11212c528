// The tracker's "did you apply?" in the real program under a display: a
// finished setup holding one scored job; the page script opens the job's
// site from the Jobs detail (the opener a script that writes down what it
// was given), goes to the tracker, answers the question "applied", sees the
// card move to the applied column and takes the mark back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/windowtest/program.h"
#include "base/files.h"
#include "base/time.h"
#include "jobs/job.h"
#include "onboarding/service.h"
#include "store/job_records.h"
#include "store/job_status.h"
#include "store/store.h"

namespace kestrova::app {
namespace {

using Json = nlohmann::json;

// The page's half of the test. Each stage sets out.step before it acts, so a failure still reports
// how far the walk got, and both the normal end and the catch hand the result over by setting
// window.__probe. The wait for the signal asks up to 100 times, 100 ms apart, and does not throw
// when it runs out: out.signals is then an empty list, and the test's own check reports it.
constexpr const char* kAskedScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  const columnOf = () => document.querySelector(`[data-card="${job}"]`)?.closest("[data-column]")?.dataset.column || "";
  (async () => {
    out.step = "jobs";
    await find(".tracker");
    await click('.rail-item[data-target="jobs"]');
    await click(`.job-row[data-job="${job}"] .job-open`);
    await click('[data-action="open-posting"]');
    // The signal is sent beside the opening; the board holds it once stored.
    out.step = "signal";
    let board = null;
    for (let i = 0; i < 100; i++) {
      board = await k.app.GetVivizev();
      if (board.confirmations.some((c) => c.jobId === job)) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    out.signals = (board.confirmations.find((c) => c.jobId === job)?.signals || []).map((s) => s.kind);
    out.step = "tracker";
    await click('.rail-item[data-target="tracker"]');
    const question = await find(`[data-confirm="${job}"]`);
    out.question = question.querySelector("p").textContent;
    out.answers = [...question.querySelectorAll("[data-answer]")].map((b) => b.dataset.answer);
    out.before = columnOf();
    await shot("asked");
    out.step = "applied";
    await click(`[data-confirm="${job}"] [data-answer="applied"]`);
    await until(() => columnOf() === "applied", 15000);
    out.afterApplied = columnOf();
    out.asksAfterApplied = !!document.querySelector(`[data-confirm="${job}"]`);
    out.app = (await k.app.GetVivizev()).items.find((it) => it.job.id === job)?.app;
    await shot("applied");
    out.step = "undo";
    await click(`[data-card="${job}"] [data-action="undo-applied"]`);
    // The move shows at once; its notice comes once the program took it.
    await find(`[data-undo="${job}"]`, 15000);
    out.afterUndo = columnOf();
    const item = (await k.app.GetVivizev()).items.find((it) => it.job.id === job);
    out.final = { stage: item?.stage, app: item?.app ?? null, status: item?.job.status };
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// The store is filled directly and closed before the program starts, so the walk begins at the
// tracker with no setup or scoring to go through. What the page saw comes back as JSON and is
// checked only after the program's run.
TEST(TrackerWindow, OpeningAJobsSiteAsksDidYouApplyAndTheAnswerMovesTheCardThenUndo) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto tmp = base::TempDir::Make("app-tracker");
  ASSERT_TRUE(tmp);
  std::string config = tmp->Join("config");
  // The last folder has to match KESTROVA_LOCAL_PROFILE and the parent XDG_CONFIG_HOME, both
  // passed below. With "track" here and another name there, the program would not find the seeded
  // job.
  std::string data = config + "/zenta-vori-profiles/profile-track";
  jobs::Job p;
  p.Source = "manual";
  p.BoardSlug = "pasted";
  p.ExternalID = "support-7";
  // The ID is made from the three fields above, so they must be set first. The same ID scores the
  // job in the store and finds its row and card in the page.
  p.ID = jobs::MakeID(p.Source, p.BoardSlug, p.ExternalID);
  p.Company = "Fixture Ltda";
  p.Title = "Support Specialist";
  p.Location = "Remote";
  p.DescriptionText = "Help our customers with payments questions, by chat and e-mail.";
  p.URL = "https://jobs.example/fixture/support-7";
  p.ApplyURL = p.URL;
  p.PostedAt = base::Now().UTC().Add(-24 * base::Hour);
  p.FetchedAt = base::Now().UTC();
  {
    auto st = store::Store::Open(data);
    ASSERT_TRUE(st) << st.error().Message();
    ASSERT_TRUE(store::UpsertJobs(**st, std::vector<jobs::Job>{p}, base::Now().UTC()));
    // The job must already be stored for its score to attach to it. The scored status set here is
    // also what the last check expects to find again after the undo.
    ASSERT_TRUE(store::SetScore(**st, p.ID, store::Scored{.Score = 80, .Reasons = {"Support work you know"}},
                                store::StatusScored, ""));
    ASSERT_TRUE((*st)->Set(onboarding::kCompletedKey, "true"));
    ASSERT_TRUE((*st)->Set(onboarding::kCatchUpKey, "dismissed"));
    ASSERT_TRUE((*st)->Close());
  }
  // The desktop's opener: writes down the address it was given.
  const std::string opened = tmp->Join("opened.txt");
  const std::string opener = tmp->Join("opener.sh");
  // The script appends, so a second opening would leave two lines and fail the exact comparison
  // below. Mode 0700 lets it be run as a program.
  ASSERT_TRUE(base::WriteFileAtomic(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n", 0700));

  // The English locale matters because the question's wording is compared as text.
  base::Result<windowtest::Walk> walk = windowtest::RunWalk(
      KESTROVA_BINARY, tmp->Join("walk"), windowtest::ReplaceAll(kAskedScript, "__JOB__", p.ID),
      {"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=track", "KESTROVA_API_URL=http://127.0.0.1:9",
       "KESTROVA_PROBE_OPENER=" + opener, "LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8",
       "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  // A walk that succeeds sets no error key, so the default empty string is the passing case.
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["step"], "done");

  base::Result<std::string> addresses = base::ReadFile(opened);
  ASSERT_TRUE(addresses) << "the opener was never called";
  EXPECT_EQ(*addresses, p.URL + "\n");
  EXPECT_EQ(seen["signals"], Json::array({"open_site"}));
  // Position 0 means the paragraph must begin with this sentence; more text may follow it.
  EXPECT_EQ(seen["question"].get<std::string>().find("Did you apply to Support Specialist — Fixture Ltda?"), 0u)
      << seen["question"];
  EXPECT_EQ(seen["answers"], Json::array({"applied", "not_applied", "still_filling"}));
  EXPECT_EQ(seen["before"], "filling");
  EXPECT_EQ(seen["afterApplied"], "applied");
  EXPECT_EQ(seen["asksAfterApplied"], false);
  EXPECT_EQ(seen["app"].value("method", ""), "manual");
  EXPECT_EQ(seen["afterUndo"], "filling");
  // The script turns an absent application into null, since JSON.stringify would drop an undefined
  // value and the key with it. The undo must therefore remove the application as well as move the
  // card back.
  EXPECT_EQ(seen["final"], Json({{"stage", "filling"}, {"app", nullptr}, {"status", "scored"}}));
}

}  // namespace
}  // namespace kestrova::app
