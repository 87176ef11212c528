// The interview log bindings over a started app: the gate, the texts
// cleaned before saving, the tracker move of a fresh application, and the
// upcoming list.
#include <gtest/gtest.h>

#include <mutex>

#include "app/app.h"
#include "app/started_test_support.h"
#include "platform/shell/bindings.h"
#include "store/applications.h"
#include "store/stages.h"

namespace kestrova::app {
namespace {

using testing::Started;

// Counts only "jobs:changed", the event SaveInterview emits when it moves an application. The
// counter is written and read under mu, so an emit from another thread is no data race.
struct recordingWindow : WindowPort {
  std::mutex mu;
  int jobsChanged = 0;
  void Emit(std::string_view name, std::string_view) override {
    std::lock_guard lock(mu);
    if (name == "jobs:changed") ++jobsChanged;
  }
  void Show() override {}
  int changed() {
    std::lock_guard lock(mu);
    return jobsChanged;
  }
};

// The constructor below stores this job's posting, applied() skips storing it again and status()
// reads its application. The JSON in ThroughTheBindings repeats the value, so change both
// together.
const std::string kJob = "greenhouse:acme:1";

// A started app that holds the posting of kJob but no application for it; a test that needs one
// calls applied() first.
struct interviewApp {
  Started s;
  std::shared_ptr<recordingWindow> window = std::make_shared<recordingWindow>();

  interviewApp() {
    s.app->startup(window);
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_TRUE(s.app->started());
    store::testing::MustUpsert(*s.st, {store::testing::Posting(kJob, "Engineer")});
  }
  void applied(std::string_view status, const std::string& id = kJob) {
    if (id != kJob) store::testing::MustUpsert(*s.st, {store::testing::Posting(id, "Engineer")});
    store::Application a;
    a.JobID = id;
    a.Company = "Acme";
    a.Title = "Engineer";
    // A day back keeps the application itself outside the one-hour window in which the stage test
    // looks for a move.
    a.AppliedAt = base::Now().Add(-24 * base::Hour);
    a.UpdatedAt = a.AppliedAt;
    a.Status = std::string(status);
    ASSERT_TRUE(store::SaveApplication(*s.st, a).has_value());
  }
  std::string status() {
    auto a = store::GetApplication(*s.st, kJob);
    EXPECT_TRUE(a.has_value());
    return a ? a->Status : "";
  }
};

// Without a time the interview can be saved and listed, but it does not show up as upcoming.
store::Interview interviewOf(std::string_view job, std::optional<base::Time> at = std::nullopt) {
  store::Interview iv;
  iv.JobID = std::string(job);
  iv.ScheduledAt = at;
  iv.Kind = "technical";
  return iv;
}

TEST(InterviewBindings, RefusedBeforeStart) {
  // A bare Started is used because interviewApp would call startup() in its constructor.
  Started s;
  auto list = s.app->ListInterviews();
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().Message(), "app is still starting");
  EXPECT_FALSE(s.app->SaveInterview(interviewOf(kJob)).has_value());
}

TEST(InterviewBindings, SavingMovesAFreshApplicationToInterview) {
  struct Case {
    std::string_view status;
    std::string_view after;
    int emitted;
  };
  // Only applied and replied move forward. The other statuses stay, so logging an interview does
  // not pull an offer back or reopen a rejection.
  const Case cases[] = {
      {store::AppApplied, store::AppInterview, 1}, {store::AppReplied, store::AppInterview, 1},
      {store::AppInterview, store::AppInterview, 0}, {store::AppOffer, store::AppOffer, 0},
      {store::AppRejected, store::AppRejected, 0},   {store::AppGhosted, store::AppGhosted, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // A new app for each case, so the event count and the stage rows start from nothing.
    interviewApp a;
    a.applied(c.status);
    auto saved = a.s.app->SaveInterview(interviewOf(kJob, base::Now().Add(base::Hour)));
    ASSERT_TRUE(saved) << saved.error().Message();
    EXPECT_NE(saved->ID, 0);
    // interviewOf() sets no company, so this one was filled in on the way through the store.
    EXPECT_EQ(saved->Company, "Acme");
    EXPECT_EQ(a.status(), c.after);
    EXPECT_EQ(a.window->changed(), c.emitted);
    // The move is logged as a stage, which the tracker's week counts.
    auto counts = store::StageCountsSince(*a.s.st, base::Now().Add(-base::Hour));
    ASSERT_TRUE(counts) << counts.error().Message();
    // The stage is present only when a move was made: the case that begins at interview has that
    // status already and still gets no row.
    EXPECT_EQ(counts->contains(std::string(store::AppInterview)), c.emitted == 1);
    // Saved again: an update, and nothing more moves.
    store::Interview again = *saved;
    // The copy carries the saved ID, which makes this an update. The application is no longer
    // applied or replied, so SaveInterview skips the move.
    again.Outcome = "passed";
    auto updated = a.s.app->SaveInterview(again);
    ASSERT_TRUE(updated) << updated.error().Message();
    EXPECT_EQ(updated->ID, saved->ID);
    EXPECT_EQ(updated->Outcome, "passed");
    EXPECT_EQ(a.window->changed(), c.emitted);
    auto all = a.s.app->ListInterviews();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 1u);
  }
}

TEST(InterviewBindings, TextsAreCleanedAndCut) {
  interviewApp a;
  a.applied(store::AppInterview);
  store::Interview iv = interviewOf(kJob);
  // Each run of blanks, line breaks and tabs in the name becomes one blank. The notes are trimmed
  // at the ends only, so their empty line and indent survive.
  iv.Interviewer = "  Ana   Souza\n  and\tBia  ";
  iv.Notes = "\n  first line\n\n  second line  \n";
  auto saved = a.s.app->SaveInterview(iv);
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_EQ(saved->Interviewer, "Ana Souza and Bia");
  EXPECT_EQ(saved->Notes, "first line\n\n  second line");

  // Limits count characters, not bytes; what is cut is trimmed again.
  store::Interview longer = interviewOf(kJob);
  std::string notes;
  // Each of these characters takes two bytes in UTF-8, so 4999 of them are 9998 bytes and a limit
  // in bytes would cut far earlier.
  for (int i = 0; i < 4999; ++i) notes += "\u00e9";
  longer.Notes = notes + " x";  // 5001 characters
  std::string who(199, 'a');
  longer.Interviewer = who + " b";  // 201 characters
  auto cut = a.s.app->SaveInterview(longer);
  ASSERT_TRUE(cut) << cut.error().Message();
  // The cut to 5000 drops the x and leaves a blank at the end, which the second trim removes: 4999
  // characters remain. The name goes the same way, from 201 to 200 to 199.
  EXPECT_EQ(cut->Notes, notes);
  EXPECT_EQ(cut->Interviewer, who);
  store::Interview exact = interviewOf(kJob);
  exact.Notes = notes + "x";  // 5000: kept whole
  auto kept = a.s.app->SaveInterview(exact);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Notes, notes + "x");
}

TEST(InterviewBindings, RefusalsOfTheStore) {
  interviewApp a;
  store::Interview unknownKind = interviewOf(kJob);
  unknownKind.Kind = "chat";
  // The application is one that a successful save would move, so an unchanged status shows that
  // the refusal came before the move.
  a.applied(store::AppApplied);
  auto kind = a.s.app->SaveInterview(unknownKind);
  ASSERT_FALSE(kind);
  EXPECT_EQ(kind.error().Message(), "unknown interview type \"chat\"");
  EXPECT_EQ(a.status(), "applied");  // nothing saved, nothing moved
  EXPECT_EQ(a.window->changed(), 0);
  // The posting is stored so that the missing application, not a missing job, is what gets
  // refused.
  store::testing::MustUpsert(*a.s.st, {store::testing::Posting("greenhouse:acme:2", "Designer")});
  auto noApp = a.s.app->SaveInterview(interviewOf("greenhouse:acme:2"));
  ASSERT_FALSE(noApp);
  EXPECT_TRUE(base::Is(noApp.error(), store::ErrNotFound)) << noApp.error().Message();
}

TEST(InterviewBindings, UpcomingFromTwoHoursAgoAtMostTen) {
  interviewApp a;
  a.applied(store::AppInterview);
  const base::Time now = base::Now();
  // Gives back the new ID, or 0 after recording a failure, so the test can go on.
  auto save = [&](std::optional<base::Time> at, std::string_view outcome) {
    store::Interview iv = interviewOf(kJob, at);
    iv.Outcome = std::string(outcome);
    auto saved = a.s.app->SaveInterview(iv);
    EXPECT_TRUE(saved) << saved.error().Message();
    return saved ? saved->ID : 0;
  };
  // One hour ago lies within the two hours of grace. The next three stay off the list: three hours
  // ago is too old, one has no time, and one is ahead but already passed.
  const int64_t hourAgo = save(now.Add(-base::Hour), "pending");
  save(now.Add(-3 * base::Hour), "pending");
  save(std::nullopt, "pending");
  save(now.Add(base::Hour), "passed");
  auto few = a.s.app->UpcomingInterviews();
  ASSERT_TRUE(few);
  ASSERT_EQ(few->size(), 1u);
  EXPECT_EQ((*few)[0].ID, hourAgo);
  // An empty outcome is saved as pending, so eleven now qualify: the one an hour ago and hours 1
  // to 10. The limit of ten keeps the first and hours 1 to 9.
  for (int i = 1; i <= 10; ++i) save(now.Add(i * base::Hour), "");
  auto many = a.s.app->UpcomingInterviews();
  ASSERT_TRUE(many);
  ASSERT_EQ(many->size(), 10u);
  EXPECT_EQ((*many)[0].ID, hourAgo);  // earliest first; the tenth hour is left out
}

TEST(InterviewBindings, ThroughTheBindings) {
  interviewApp a;
  a.applied(store::AppReplied);
  shell::Bindings b;
  a.s.app->Bind(b);
  // Arguments travel as a JSON array, here with one interview. The id 0 asks for a new row and the
  // null time means not scheduled.
  auto saved = b.Invoke("SaveInterview",
                        R"([{"id":0,"jobId":"greenhouse:acme:1","scheduledAt":null,)"
                        R"("kind":"phone_screen","interviewer":"Ana","notes":"","outcome":""}])");
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_NE(saved->find("\"outcome\":\"pending\""), std::string::npos) << *saved;
  EXPECT_NE(saved->find("\"title\":\"Engineer\""), std::string::npos) << *saved;
  // The call by name reaches the same SaveInterview, so the replied application moves here as
  // well.
  EXPECT_EQ(a.status(), "interview");
  auto list = b.Invoke("ListInterviews", "[]");
  ASSERT_TRUE(list) << list.error().Message();
  EXPECT_NE(list->find("\"interviewer\":\"Ana\""), std::string::npos) << *list;
  auto upcoming = b.Invoke("UpcomingInterviews", "[]");
  ASSERT_TRUE(upcoming) << upcoming.error().Message();
  EXPECT_EQ(*upcoming, "[]");  // not scheduled
  auto all = a.s.app->ListInterviews();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  ASSERT_TRUE(b.Invoke("DeleteInterview", "[" + std::to_string((*all)[0].ID) + "]"));
  ASSERT_TRUE(b.Invoke("DeleteInterview", "[987654]"));  // none: no error
  auto none = b.Invoke("ListInterviews", "[]");
  ASSERT_TRUE(none);
  // An empty log reaches the page as an empty array, not as null.
  EXPECT_EQ(*none, "[]");
}

}  // namespace
}  // namespace kestrova::app
