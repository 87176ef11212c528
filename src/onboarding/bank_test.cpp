/*
 * Checks how titles and the interview's due state are derived, how entries are saved, confirmed
 * and deleted, and how interview steps behave against a test backend. The bank tests run one entry
 * through its life in a single store, so their later expectations depend on the earlier calls. The
 * interview tests start from a stored profile, because a step is refused without one, and read the
 * server's request log to see what was sent and under which key.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "onboarding/test_support.h"
#include "store/achievements.h"
#include "store/profile_layers.h"

namespace kestrova::onboarding {
namespace {

using testing::Fixture;

TEST(Bank, TitleFrom) {
  std::string long_text(120, 'x');
  // Blanks at 10, 20 and so on up to 110: the one at 70 is the last within the first 80
  // characters, hence the 70 expected below.
  for (size_t i = 10; i < 120; i += 10) long_text[i] = ' ';
  struct Case {
    std::vector<std::string> texts;
    std::string want;
  } cases[] = {
      {{"", "Cut costs by 30%. Then more."}, "Cut costs by 30%"},
      {{"  ", "Shipped it!"}, "Shipped it"},
      {{".net rewrite. Done"}, ".net rewrite. Done"},
      {{long_text}, long_text.substr(0, 70)},
      {{std::string(120, 'y')}, std::string(80, 'y')},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(titleFrom(c.texts), c.want);
}

TEST(Bank, Status) {
  base::Time now = base::Unix(1'800'000'000, 0);
  BankStatus none = bankStatus(3, std::nullopt, now);
  EXPECT_EQ(none.DaysSince, -1);
  EXPECT_TRUE(none.Due);
  EXPECT_EQ(none.LastInterviewAt, "");
  // One hour short of 90 days. The next case is exactly 90 days and already due, which fixes the
  // boundary from both sides.
  BankStatus recent = bankStatus(3, now.Add(-(89 * 24 + 23) * base::Hour), now);
  EXPECT_EQ(recent.DaysSince, 89);
  EXPECT_FALSE(recent.Due);
  EXPECT_EQ(bankStatus(0, now.Add(90 * 24 * -base::Hour), now).Due, true);
  EXPECT_EQ(bankStatus(0, now.Add(base::Hour), now).DaysSince, 0);
}

TEST(Bank, SaveConfirmAndDelete) {
  Fixture f;
  // Refused before the store is reached, so the list read next is still empty.
  auto empty = f.svc->SaveAchievement({});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Message(), "write at least a title, what you did or what came of it");
  auto list = f.svc->ListAchievements();
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());

  bank::Achievement a;
  // Title and Result are absent, so the title comes from the action, up to its first full stop.
  a.Action = "Rebuilt the billing service. It now scales.";
  a.Experience.Company = "Acme";
  auto saved = f.svc->SaveAchievement(a);
  ASSERT_TRUE(saved.has_value()) << saved.error().Message();
  EXPECT_EQ(saved->Title, "Rebuilt the billing service");
  EXPECT_EQ(saved->Source, "user");
  EXPECT_FALSE(saved->ID.empty());
  EXPECT_EQ(f.kicks.load(), 1);

  ASSERT_TRUE(f.svc->DeleteAchievement(saved->ID).has_value());
  auto gone = f.svc->DeleteAchievement(saved->ID);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().Message(),
            "delete experience bank entry \"" + saved->ID + "\": no such experience bank entry");

  // The interview drafts the deleted story again: refused, as a Failure.
  auto confirmed = f.svc->ConfirmAchievement(a);
  ASSERT_FALSE(confirmed.has_value());
  const api::Failure* failure = base::As<api::Failure>(confirmed.error());
  ASSERT_NE(failure, nullptr) << confirmed.error().Message();
  // rfind from position 0 that answers 0 is a test for a prefix. The cause inside the Failure
  // keeps the original message.
  EXPECT_EQ(failure->cause.Message().rfind("you deleted this story from your bank before", 0), 0u);
  auto status = f.svc->GetBankStatus();
  ASSERT_TRUE(status.has_value());
  // The refused draft did not count as an interview.
  EXPECT_EQ(status->DaysSince, -1);
  // The user adds it again themselves.
  auto again = f.svc->SaveAchievement(a);
  ASSERT_TRUE(again.has_value()) << again.error().Message();

  bank::Achievement draft;
  draft.Title = "Led the migration";
  draft.Result = "Zero downtime";
  auto ok = f.svc->ConfirmAchievement(draft);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_EQ(ok->Source, "interview");
  status = f.svc->GetBankStatus();
  ASSERT_TRUE(status.has_value());
  // The story added again and the confirmed draft.
  EXPECT_EQ(status->Count, 2);
  EXPECT_EQ(status->DaysSince, 0);
  EXPECT_FALSE(status->Due);
}

// Stores a profile layer before each test; without it the steps would end in errNoProfileYet
// before a request is made.
struct InterviewTest : ::testing::Test {
  Fixture f{true};
  void SetUp() override {
    profile::Profile p;
    p.Basics.Name = "Ana";
    ASSERT_TRUE(store::SaveSource(*f.db, "user", p).has_value());
  }
  std::vector<tasks::InterviewTurn> Turns() { return {{"What did you build?", "A ledger", false}}; }
  // The key sent with the i-th logged request. An index past the log gives an empty string instead
  // of an invalid read.
  std::string KeyOf(size_t i) {
    auto log = f.backend->server->Log();
    return i < log.size() ? std::string(log[i].header.Get("Idempotency-Key")) : "";
  }
};

TEST_F(InterviewTest, FinishWithoutAnswersAsksNothing) {
  // Neither turn counts as an answer: one is blank, the other has text but is marked as skipped.
  auto r = f.svc->InterviewStep({{"Q", "  ", false}, {"Q2", "skipped", true}}, true);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Kind, "done");
  EXPECT_TRUE(f.backend->server->Log().empty());
}

TEST_F(InterviewTest, IdempotencyKeys) {
  // The replies are used in order, one for each of the four steps below, which send the same
  // turns.
  f.backend->server->Script("POST", "/v1/tasks/interview_experience",
                            {testserver::Reply::JSON(503, R"({"error":"busy"})"),
                             testserver::Reply::JSON(422, R"({"error":"bad"})"),
                             testserver::Reply::JSON(200, R"({"kind":"question","question":"And then?"})"),
                             testserver::Reply::JSON(200, R"({"kind":"question","question":" "})")});
  auto first = f.svc->InterviewStep(Turns(), false);
  ASSERT_FALSE(first.has_value());
  const api::Failure* failure = base::As<api::Failure>(first.error());
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->Replayable);
  auto second = f.svc->InterviewStep(Turns(), false);
  ASSERT_FALSE(second.has_value());
  auto third = f.svc->InterviewStep(Turns(), false);
  ASSERT_TRUE(third.has_value()) << third.error().Message();
  EXPECT_EQ(third->Question, "And then?");
  // 16 random bytes written as 32 hexadecimal digits.
  EXPECT_EQ(KeyOf(0).size(), 32u);
  EXPECT_EQ(KeyOf(0), KeyOf(1));  // a retry after a 503 keeps its key
  EXPECT_NE(KeyOf(1), KeyOf(2));  // after a 422 the next attempt is new
  auto status = f.svc->GetBankStatus();
  ASSERT_TRUE(status.has_value());
  // The two failed steps noted nothing; the third, with an answered turn and a valid response, set
  // the date.
  EXPECT_EQ(status->DaysSince, 0);

  // The fourth reply has status 200 but a blank question, which the step refuses.
  auto blank = f.svc->InterviewStep(Turns(), false);
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(base::As<api::Failure>(blank.error())->cause.Message(), "invalid interview response");
}

TEST_F(InterviewTest, OneStepAtATimeAndAProfileFirst) {
  std::promise<void> arrived, release;
  std::shared_future<void> released = release.get_future().share();
  f.backend->server->Handle("POST", "/v1/tasks/interview_experience", [&](const testserver::Request&) {
    arrived.set_value();
    released.wait();
    return testserver::Reply::JSON(200, R"({"kind":"done"})");
  });
  std::thread first([&] { EXPECT_TRUE(f.svc->InterviewStep(Turns(), false).has_value()); });
  // From here the first step is inside the backend call and holds the lock, so the second one is
  // sure to meet it.
  arrived.get_future().wait();
  auto busy = f.svc->InterviewStep(Turns(), false);
  // Released and joined before the first ASSERT: a failed one returns from the test, and
  // destroying a thread that is still joinable ends the program.
  release.set_value();
  first.join();
  ASSERT_FALSE(busy.has_value());
  const api::Failure* failure = base::As<api::Failure>(busy.error());
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->Category, "in_progress");

  // A fixture with a backend but no stored profile layer.
  Fixture empty(true);
  auto none = empty.svc->InterviewStep(Turns(), false);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(base::As<api::Failure>(none.error())->Category, "profile_required");
}

}  // namespace
}  // namespace kestrova::onboarding
