// A kept review tab that the user closes in the visible apply browser (a
// browser-level close the engine did not issue): nothing its page sends on
// the way out reaches a server, the engine no longer holds the tab, and its
// owner is told.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "apply/guard/leaving_testing.h"
#include "apply/run/engine_testing.h"

namespace kestrova::apply {
namespace {

using testing::EngineTest;

class KeptWatchTest : public EngineTest {};

TEST_F(KeptWatchTest, ReviewTabClosedByHandSendsNothingAndIsLetGo) {
  auto third = testserver::Server::Start();
  ASSERT_TRUE(third) << third.error().Message();
  (*third)->SetFallback([](const testserver::Request&) { return testserver::Reply::Text(200, "ok"); });
  const std::string other = base::Sprintf("http://localhost:%d", (*third)->port());
  site_->Reply("GET", "/leaving-by-hand", testserver::Reply::HTML(200, testing::leavingPage("page", other)));
  engine_->KeepDryRunOpen = true;
  engine_->Embedded = true;
  engine_->KeepMany = true;
  std::mutex mu;
  std::vector<std::string> told;
  engine_->OnKeptClosed = [&](const std::string& job) {
    std::lock_guard<std::mutex> l(mu);
    told.push_back(job);
  };
  auto toldOf = [&] {
    std::lock_guard<std::mutex> l(mu);
    return told;
  };
  // The browser's own window is another client of the browser: a
  // browser-level session of its own.
  auto s = browser_->Call(ctx_, "Target.attachToBrowserTarget");
  ASSERT_TRUE(s) << s.error().Message();
  cdp::Session outside(browser_->conn(), cdp::Member(*s, "sessionId").get<std::string>());

  // Another job's tab stays kept and becomes the current one.
  Filled fb = engine_->Apply(ctx_, JobAt("b", At("/form")), {}, nullptr, apply::Mode::DryRun);
  ASSERT_TRUE(fb.Err) << fb.Err.error().Message();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    Filled f = engine_->Apply(ctx_, JobAt("a", At("/leaving-by-hand")), {}, nullptr, apply::Mode::DryRun);
    ASSERT_TRUE(f.Err) << f.Err.error().Message();
    std::optional<cdp::Page> tab = engine_->KeptFor("a");
    ASSERT_TRUE(tab.has_value());
    auto ready = tab->Evaluate(ctx_, "window.ready === true");
    ASSERT_TRUE(ready && *ready == true);
    std::optional<cdp::Page> b = engine_->KeptFor("b");
    ASSERT_TRUE(b.has_value());
    ASSERT_TRUE(engine_->BindKept("a", f.Result.KeptTab, 10 + round));
    site_->ClearLog();
    (*third)->ClearLog();
    ASSERT_TRUE(outside.Call(ctx_, "Target.closeTarget", {{"targetId", tab->TargetID()}}));
    ASSERT_TRUE(Gone(tab->TargetID()));
    for (int i = 0; i < 100 && toldOf().size() < static_cast<size_t>(round + 1); ++i) {
      (void)base::SleepFor(ctx_, 50 * base::Millisecond);
    }
    EXPECT_EQ(toldOf().size(), static_cast<size_t>(round + 1));
    EXPECT_EQ(toldOf().back(), "a");
    EXPECT_EQ(engine_->KeptGoneFor("a", 10 + round), kKeptGoneClosed) << "its review says the user closed it";
    EXPECT_FALSE(engine_->KeptFor("a").has_value());
    std::optional<cdp::Page> current = engine_->Kept();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->TargetID(), b->TargetID());
    // A send that leaves the browser reaches loopback within tens of
    // milliseconds.
    (void)base::SleepFor(ctx_, 1 * base::Second);
    EXPECT_EQ(testing::leaks(*site_, **third), std::vector<std::string>{});
  }
  // The engine's own closes are not reported as the user's.
  engine_->CloseKept();
  (void)base::SleepFor(ctx_, 500 * base::Millisecond);
  EXPECT_EQ(toldOf().size(), 3u);
}

}  // namespace
}  // namespace kestrova::apply
