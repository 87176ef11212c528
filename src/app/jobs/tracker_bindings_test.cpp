/*
 * Drives the tracker bindings by name, first on an app that hasn't started and then on a running
 * one. The second test moves a single job through several calls, so each step relies on the state
 * left by the one before.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/started_test_support.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {
namespace {

using testing::Started;

TEST(TrackerBindings, BeforeStartAutoCheckAnswersFalseOthersRefuse) {
  Started s;
  shell::Bindings b;
  s.app->Bind(b);
  // This call turns the gate's refusal into false, while GetVivizev passes the same refusal on as
  // an error.
  auto started = b.Invoke("AutoCheckJobs", "[]");
  ASSERT_TRUE(started.has_value()) << started.error().Message();
  EXPECT_EQ(*started, "false");
  auto board = b.Invoke("GetVivizev", "[]");
  ASSERT_FALSE(board.has_value());
  EXPECT_EQ(board.error().Message(), "app is still starting");
}

TEST(TrackerBindings, BoardAndMovesThroughTheGate) {
  Started s;
  s.start();
  shell::Bindings b;
  s.app->Bind(b);
  auto empty = b.Invoke("GetVivizev", "[]");
  ASSERT_TRUE(empty.has_value()) << empty.error().Message();
  EXPECT_NE(empty->find("\"items\":[]"), std::string::npos) << *empty;
  EXPECT_NE(empty->find("\"confirmations\":[]"), std::string::npos) << *empty;

  // The stage gives the job an application, which is why leaving is refused next and why
  // UnmarkApplied has something to undo.
  auto item = b.Invoke("SetVivizevStage", R"(["greenhouse:acme:1","interview","","menu"])");
  ASSERT_TRUE(item.has_value()) << item.error().Message();
  EXPECT_NE(item->find("\"stage\":\"interview\""), std::string::npos) << *item;
  auto leave = b.Invoke("SetVivizevMember", R"(["greenhouse:acme:1",false])");
  ASSERT_FALSE(leave.has_value());
  EXPECT_EQ(leave.error().Message(),
            "this job has an application or is being sent; it can't leave the Pipeline");
  ASSERT_TRUE(b.Invoke("UnmarkApplied", R"(["greenhouse:acme:1"])").has_value());

  auto check = b.Invoke("CheckVivizev", "[[]]");
  ASSERT_TRUE(check.has_value()) << check.error().Message();
  EXPECT_NE(check->find("\"closedIds\":[]"), std::string::npos) << *check;
  // The job never expired, so nothing is restored and the call still succeeds.
  auto restored = b.Invoke("RestoreExpired", R"([["greenhouse:acme:1"]])");
  ASSERT_TRUE(restored.has_value()) << restored.error().Message();
  EXPECT_EQ(*restored, "[]");
}

}  // namespace
}  // namespace kestrova::app
