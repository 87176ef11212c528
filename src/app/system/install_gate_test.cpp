#include "app/system/install_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace kestrova::app {
namespace {

TEST(InstallGate, BatchesShareAndAnInstallNeverWaits) {
  installGate g;
  auto a = g.beginApply();
  auto b = g.beginApply();
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(g.applying(), 2);

  auto [none, took] = g.holdInstall();
  EXPECT_FALSE(took);
  EXPECT_FALSE(none);

  (*a)();
  (*a)();  // a second call must not end another holder's share
  EXPECT_EQ(g.applying(), 1);
  EXPECT_FALSE(g.holdInstall().second);
  (*b)();
  EXPECT_EQ(g.applying(), 0);

  auto [rel, ok] = g.holdInstall();
  ASSERT_TRUE(ok);
  EXPECT_FALSE(g.holdInstall().second);  // one install at a time
  rel();
  auto again = g.holdInstall();
  EXPECT_TRUE(again.second);
  again.first();
}

TEST(InstallGate, BatchWaitsForARunningInstall) {
  installGate g;
  auto [rel, ok] = g.holdInstall();
  ASSERT_TRUE(ok);
  auto batch = std::async(std::launch::async, [&] { return g.beginApply(); });
  EXPECT_EQ(batch.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  rel();
  auto r = batch.get();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(g.applying(), 1);
  (*r)();
}

TEST(InstallGate, RestartingRefusesNewBatchesOnly) {
  installGate g;
  auto running = g.beginApply();
  ASSERT_TRUE(running.has_value());
  g.setRestarting();
  auto refused = g.beginApply();
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(base::Is(refused.error(), errRestartingForUpdate()));
  EXPECT_EQ(g.applying(), 1);
  (*running)();
  // The refused batch left no share behind, and the flag does not stop the
  // install itself.
  auto [rel, ok] = g.holdInstall();
  EXPECT_TRUE(ok);
  rel();
}

}  // namespace
}  // namespace kestrova::app
