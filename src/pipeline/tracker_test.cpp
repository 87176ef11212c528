// The tracker board, hand-made marks and their undo, confirmations and the
// posting checks, over a real store.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>

#include "ats/boards/client.h"
#include "base/json.h"
#include "pipeline/discoverer.h"
#include "pipeline/manual.h"
#include "platform/testserver/server.h"
#include "pipeline/service.h"
#include "pipeline/test_support.h"
#include "store/applications.h"
#include "store/interviews.h"
#include "store/job_status.h"
#include "store/posting_checks.h"
#include "store/signals.h"
#include "store/stages.h"
#include "store/tracker.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

// A board reader whose check answers from a table ("unknown" when absent);
// after `pauseAfter` results it calls `onPause` (a test cancels there).
struct fakeBoards : Discoverer, PostingChecker {
  std::map<std::string, std::string> states;
  // The count inside CheckPostings starts at 1 for the first result, so -1 matches no result and
  // leaves onPause unused. The count starts over on each call, so one value serves several checks
  // in a row.
  int pauseAfter = -1;
  std::function<void()> onPause;
  // Called on the thread that runs the check, before the first look at ctx, so a test can block in
  // it and hold a check open for as long as it needs.
  std::function<void()> beforeFirst;
  std::pair<std::vector<jobs::Job>, std::vector<base::Error>> Discover(
      const base::Context&, const std::vector<jobs::Board>&) override {
    return {};
  }
  void CheckPostings(const base::Context& ctx, std::span<const jobs::Job> postings,
                     const ats::CheckOptions&, const CheckFunc& on_check) override {
    if (beforeFirst) beforeFirst();
    int n = 0;
    for (const jobs::Job& j : postings) {
      // ctx is looked at before each posting, so a cancel made in onPause after result 4 stops the
      // loop before result 5. This keeps the PostingChecker contract that nothing is reported once
      // ctx ends.
      if (ctx.Done()) return;
      auto it = states.find(j.ID);
      on_check({j.ID, it == states.end() ? "unknown" : it->second, ""});
      if (++n == pauseAfter && onPause) onPause();
    }
  }
};

// A board reader that cannot check postings.
struct plainBoards : Discoverer {
  std::pair<std::vector<jobs::Job>, std::vector<base::Error>> Discover(
      const base::Context&, const std::vector<jobs::Board>&) override {
    return {};
  }
};

// Member order matters: members are destroyed in reverse, so svc goes before boards, to which it
// was given a pointer, and before the harness h whose store it works on. Each test gets its own
// fixture, hence a store and an event log not shared with other tests.
struct TrackerTest : ::testing::Test {
  Harness h;
  fakeBoards boards;
  std::unique_ptr<Service> svc;
  base::Context ctx = base::Background();
  store::Store& st() { return *h.ts.store; }

  // A fatal failure here makes gtest skip the test body, so the tests use svc without checking it
  // for null.
  void SetUp() override {
    Options o = h.options();
    o.Boards = &boards;
    svc = h.make(std::move(o));
    ASSERT_NE(svc, nullptr);
  }
  void addJobs(std::initializer_list<std::string_view> ids) {
    std::vector<jobs::Job> js;
    for (std::string_view id : ids) js.push_back(Posting(id));
    MustUpsert(st(), js);
  }
  // Writes the status straight to the store, past the service and its rules, to put a job into a
  // state the service would reach by another route. The ASSERT leaves only this helper; the
  // calling test runs on after a failure.
  void setStatus(std::string_view id, std::string_view status, std::string_view reason = "") {
    ASSERT_TRUE(store::SetJobStatus(st(), id, status, reason).has_value());
  }
  // A failed read is recorded as a non-fatal failure and gives an empty board. Callers that index
  // into Items or Confirmations therefore assert the size first.
  Vivizev board() {
    auto b = svc->GetVivizev(ctx);
    EXPECT_TRUE(b.has_value()) << (b ? "" : b.error().Message());
    return b ? *b : Vivizev{};
  }
  // Gives "" for a job that is not on the board, which equals none of the stages, so a missing job
  // fails the comparison in the test.
  std::string stageOf(const Vivizev& b, std::string_view id) {
    for (const VivizevItem& it : b.Items) {
      if (it.Job.ID == id) return it.Stage;
    }
    return "";
  }
  // Counts the events logged since the harness was made, not since the last call; a test that
  // wants the effect of one step compares the counts before and after it.
  size_t changedEvents() { return h.eventsNamed("jobs:changed").size(); }
  // The job applied to as the program records a send: an application and
  // the job's status, no stage row.
  void sentByProgram(std::string_view id) {
    store::Application app;
    app.JobID = id;
    app.Status = "applied";
    app.AppliedAt = kT0;
    app.UpdatedAt = kT0;
    // The method is what sets this application apart from a mark made by hand, which is stored as
    // "manual": it counts towards today's sends and its undo is refused.
    app.Method = "engine";
    ASSERT_TRUE(store::SaveApplication(st(), app).has_value());
    setStatus(id, "applied");
  }
};

// Today's sends as the screens read them: the board and the dashboard count
// every send from the program against the same daily limit, marks made by
// hand excepted; auto mode's count is the automatic part of it.
TEST_F(TrackerTest, TodaysSendsAgreeBetweenTheBoardTheDashboardAndAutoMode) {
  // A cap of 4 differs from the 10 the board shows when the profile's cap is 0, so the checks
  // below can tell the profile's value from the default.
  h.prof.Automation = {.DailyApplyCap = 4, .Mode = "auto"};
  addJobs({"g:a:1", "g:a:2", "g:a:3"});
  sentByProgram("g:a:1");
  sentByProgram("g:a:2");
  // After this the three applications of the day have the methods "engine", "auto" and "manual".
  // The board counts the first two and gives 2; auto mode counts only the second and gives 1.
  store::testing::MustExec(st(), "UPDATE applications SET method = 'auto' WHERE job_id = ?", {"g:a:2"});
  ASSERT_TRUE(svc->MarkApplied(ctx, "g:a:3", "").has_value());

  Vivizev b = board();
  auto d = svc->GetDashboard(ctx);
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  auto [a, read] = svc->GetAutoStatus(ctx);
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  EXPECT_EQ(b.AppliedToday, 2);
  EXPECT_EQ(b.DailyCap, 4);
  EXPECT_EQ(d->AppliedToday, b.AppliedToday);
  EXPECT_EQ(d->DailyCap, b.DailyCap);
  EXPECT_EQ(a.SentToday, 1);
}

TEST_F(TrackerTest, BoardStagesAndOrder) {
  addJobs({"g:a:1", "g:a:2", "g:a:3", "g:a:4", "g:a:5", "g:a:6"});
  for (auto id : {"g:a:1", "g:a:2", "g:a:3", "g:a:4", "g:a:5", "g:a:6"}) {
    ASSERT_TRUE(svc->JoinVivizev(ctx, id).has_value());
  }
  // Jobs 2 and 3 share the status "filtered" and differ only in the reason. The reason for a
  // closed posting yields the stage "posting_closed", while any other, here "too senior", leaves
  // the member at "filling".
  setStatus("g:a:2", "filtered", "Filtered: the posting is closed");
  setStatus("g:a:3", "filtered", "Filtered: too senior");
  setStatus("g:a:4", "applying");
  // The test sets no status on this job, so its stage "saved" rests on the saved mark alone.
  ASSERT_TRUE(store::SetSaved(st(), "g:a:5", kT0.Add(base::Hour)).has_value());
  ASSERT_TRUE(svc->MarkApplied(ctx, "g:a:6", "").has_value());

  Vivizev b = board();
  ASSERT_EQ(b.Items.size(), 6u);
  EXPECT_EQ(stageOf(b, "g:a:1"), "filling");
  EXPECT_EQ(stageOf(b, "g:a:2"), "posting_closed");
  EXPECT_EQ(stageOf(b, "g:a:3"), "filling");
  EXPECT_EQ(stageOf(b, "g:a:4"), "sending");
  EXPECT_EQ(stageOf(b, "g:a:5"), "saved");
  // A member with an application is listed once, after the working items.
  EXPECT_EQ(b.Items.back().Job.ID, "g:a:6");
  EXPECT_EQ(b.Items.back().Stage, "applied");
  ASSERT_TRUE(b.Items.back().App.has_value());
  EXPECT_EQ(b.Items.back().App->Method, "manual");
  EXPECT_EQ(b.DailyCap, 10);  // the profile's cap is 0

  // A board built with no content must write its empty lists as [] and not as null, so that the
  // user interface can walk them without a check.
  auto json = base::json::Marshal(Vivizev{});
  ASSERT_TRUE(json.has_value());
  EXPECT_NE(json->find("\"items\":[]"), std::string::npos) << *json;
  EXPECT_NE(json->find("\"confirmations\":[]"), std::string::npos) << *json;
}

TEST_F(TrackerTest, StageMoves) {
  addJobs({"g:a:1", "g:a:2"});
  // The first four are real stages, but they are worked out from the job's status, its saved mark
  // and its filter reason, so they can't be set by hand. They get the same refusal as "done",
  // which is no stage at all.
  for (std::string_view bad : {"filling", "saved", "sending", "posting_closed", "done"}) {
    auto r = svc->SetVivizevStage(ctx, "g:a:1", bad, "", "menu");
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().Message(), "pipeline: unknown stage \"" + std::string(bad) + "\"");
  }
  // "ready" without an application changes nothing.
  auto ready = svc->SetVivizevStage(ctx, "g:a:1", "ready", "", "menu");
  ASSERT_TRUE(ready.has_value());
  EXPECT_EQ(ready->Stage, "ready");
  // The count still being 0 covers the five refusals above as well as "ready": none of them
  // announced a change.
  EXPECT_EQ(changedEvents(), 0u);

  // "interview" without an application: applied, then interview.
  auto iv = svc->SetVivizevStage(ctx, "g:a:2", "interview", "", "drag");
  ASSERT_TRUE(iv.has_value()) << iv.error().Message();
  EXPECT_EQ(iv->Stage, "interview");
  auto counts = store::StageCountsSince(st(), kT0.Add(-base::Hour));
  ASSERT_TRUE(counts.has_value());
  // The one call to "interview" leaves a count of one for each stage, so the step through
  // "applied" is recorded in the stage history and not skipped.
  EXPECT_EQ((*counts)["applied"], 1);
  EXPECT_EQ((*counts)["interview"], 1);

  auto badStatus = svc->MoveApplication(ctx, "g:a:2", "hired", "menu");
  ASSERT_FALSE(badStatus.has_value());
  EXPECT_EQ(badStatus.error().Message(), "pipeline: unknown application status \"hired\"");
  auto noApp = svc->MoveApplication(ctx, "g:a:1", "offer", "menu");
  // MoveApplication needs an existing application and reports ErrNotFound without one, unlike
  // SetVivizevStage, which made the application for "interview" above.
  ASSERT_FALSE(noApp.has_value());
  EXPECT_TRUE(base::Is(noApp.error(), store::ErrNotFound));

  // Leaving: refused with an application; a non-member still gets "ready".
  auto leave = svc->SetVivizevMember(ctx, "g:a:2", false);
  ASSERT_FALSE(leave.has_value());
  EXPECT_NE(leave.error().Message().find("can't leave"), std::string::npos);
  size_t before = changedEvents();
  auto off = svc->SetVivizevMember(ctx, "g:a:1", false);
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(off->Stage, "ready");
  // Leaving the board announces a change even for a job that was no member, whereas setting
  // "ready" on the same job above announced none.
  EXPECT_EQ(changedEvents(), before + 1);
}

TEST_F(TrackerTest, UndoRefusedForProgramSends) {
  addJobs({"g:a:1"});
  sentByProgram("g:a:1");
  auto r = svc->UnmarkApplied(ctx, "g:a:1");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "this application was sent by the app; it can't move back");
  // The refusal must come before anything is deleted: the record of a real send has to be there
  // afterwards.
  EXPECT_TRUE(store::GetApplication(st(), "g:a:1").has_value());
}

// Follows one job through mark, undo, mark, undo. The first mark has to put the skip reason aside,
// the undo has to give it back and set notes and interviews aside, and the second mark has to
// restore those and keep the reason again for the last undo.
TEST_F(TrackerTest, MarkUndoMarkKeepsNotesInterviewsAndReason) {
  addJobs({"g:a:1"});
  setStatus("g:a:1", "skipped", "not now");
  ASSERT_TRUE(svc->SetVivizevStage(ctx, "g:a:1", "applied", "", "menu").has_value());
  // A move from "applied" to "applied" leaves the stage as it is and serves only to attach the
  // note, which SetVivizevStage has no argument for.
  ASSERT_TRUE(store::MoveApplicationStage(st(), "g:a:1", "applied", std::string("called HR"),
                                          kT0, "menu")
                  .has_value());
  store::Interview iv;
  iv.JobID = "g:a:1";
  // Taken from the store's own list of kinds, since saving an interview of an unknown kind fails;
  // MarkAnnouncedEvenWhenInterviewResaveFails builds on that failure.
  iv.Kind = store::InterviewKinds()[1];
  iv.Notes = "panel";
  ASSERT_TRUE(store::SaveInterview(st(), iv, kT0).has_value());

  ASSERT_TRUE(svc->SetVivizevStage(ctx, "g:a:1", "ready", "", "menu").has_value());
  store::JobRecord rec = MustJob(st(), "g:a:1");
  EXPECT_EQ(rec.Status, "skipped");
  EXPECT_EQ(rec.SkipReason, "not now");

  ASSERT_TRUE(svc->SetVivizevStage(ctx, "g:a:1", "applied", "", "menu").has_value());
  auto app = store::GetApplication(st(), "g:a:1");
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(app->Notes, "called HR");
  auto ivs = store::Interviews(st(), "g:a:1");
  ASSERT_TRUE(ivs.has_value());
  // Exactly one: the second mark must bring the interview back, and must not add it twice.
  ASSERT_EQ(ivs->size(), 1u);
  EXPECT_EQ((*ivs)[0].Notes, "panel");

  // The first undo went through the stage "ready", this one through UnmarkApplied. Both must end
  // in the same status and reason.
  ASSERT_TRUE(svc->UnmarkApplied(ctx, "g:a:1").has_value());
  rec = MustJob(st(), "g:a:1");
  EXPECT_EQ(rec.Status, "skipped");
  EXPECT_EQ(rec.SkipReason, "not now");
}

TEST_F(TrackerTest, RefusedUndoKeepsTheReasonForTheNextOne) {
  addJobs({"g:a:1"});
  setStatus("g:a:1", "filtered", "Filtered: too far");
  ASSERT_TRUE(svc->MarkApplied(ctx, "g:a:1", "").has_value());
  setStatus("g:a:1", "queued");  // moved on meanwhile
  auto r = svc->UnmarkApplied(ctx, "g:a:1");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "pipeline: job g:a:1 changed meanwhile; not moving it back");
  // Putting the status back is enough for the undo to go through. Had the refused attempt used up
  // the reason kept by the mark, this one could no longer return "Filtered: too far".
  setStatus("g:a:1", "applied");
  ASSERT_TRUE(svc->UnmarkApplied(ctx, "g:a:1").has_value());
  store::JobRecord rec = MustJob(st(), "g:a:1");
  EXPECT_EQ(rec.Status, "filtered");
  EXPECT_EQ(rec.FilteredReason, "Filtered: too far");
}

TEST_F(TrackerTest, AppliedDates) {
  // The clock stands at kT0, which falls on 2024-05-01. An empty day and today's date both give
  // the present moment, a past day gives noon of that day, and blanks around the date are ignored.
  // Today is the last day accepted, and month and day need two digits each.
  struct {
    std::string day;
    std::string err;      // empty: accepted
    // Compared for accepted dates only; the refused rows leave it empty.
    base::Time appliedAt;
  } cases[] = {
      {"", "", kT0},
      {"2024-05-01", "", kT0},
      {" 2024-04-30 ", "", base::Date(2024, 4, 30, 12, 0, 0, 0, base::Location::UTC())},
      {"2024-05-02", "pipeline: the applied date is in the future", {}},
      {"1999-12-31", "pipeline: the applied date is too far back (the earliest is 2000)", {}},
      {"2024/05/01", "pipeline: applied date \"2024/05/01\" is not YYYY-MM-DD", {}},
      {"2024-5-1", "pipeline: applied date \"2024-5-1\" is not YYYY-MM-DD", {}},
  };
  // Each row gets a job of its own, because a job already applied can't be marked again. The first
  // row's job, g:a:1, is accepted, and the repeated mark after the loop depends on that.
  int n = 0;
  for (const auto& c : cases) {
    std::string id = "g:a:" + std::to_string(++n);
    addJobs({id});
    auto r = svc->MarkApplied(ctx, id, c.day);
    if (c.err.empty()) {
      ASSERT_TRUE(r.has_value()) << c.day << ": " << r.error().Message();
      EXPECT_EQ(r->AppliedAt, c.appliedAt) << c.day;
    } else {
      ASSERT_FALSE(r.has_value()) << c.day;
      EXPECT_EQ(r.error().Message(), c.err);
      // A refused date must leave no half-made mark: the job still has the status it was added
      // with.
      EXPECT_EQ(MustJob(st(), id).Status, "new") << c.day;
    }
  }
  auto again = svc->MarkApplied(ctx, "g:a:1", "");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Message(), "pipeline: job g:a:1 is already applied");
}

// Undoing "applied" and marking it again takes the applied day as the user
// sees it in their zone: west of UTC late in the evening the UTC day is
// already tomorrow (refused as in the future), east of UTC early in the
// morning it is still yesterday (the date would move back).
TEST_F(TrackerTest, UndoneMarkComesBackOnItsOwnDayInTheUsersZone) {
  // In the first case 21:30 at three hours behind UTC is 00:30 UTC on the 28th; in the second
  // 08:30 at nine hours ahead is 23:30 UTC on the 26th. The user's day is the 27th in both.
  struct {
    const char* name;
    base::Location zone;
    base::Time at;               // the moment of the mark, in the zone
    std::string utcDay;          // the same moment's day in UTC
    std::string utcDayRefusal;   // what the UTC day gets when marked again
  } cases[] = {
      {"São Paulo 21:30", base::FixedZone("-03", -3 * 3600),
       base::Date(2026, 12, 27, 21, 30, 0, 0, base::FixedZone("-03", -3 * 3600)), "2026-12-28",
       "pipeline: the applied date is in the future"},
      {"Tokyo 08:30", base::FixedZone("JST", 9 * 3600),
       base::Date(2026, 12, 27, 8, 30, 0, 0, base::FixedZone("JST", 9 * 3600)), "2026-12-26", ""},
  };
  // The service reads the clock in the user's zone, as the program's does.
  base::Time at;
  Options o = h.options();
  // The lambda holds a reference to at, so assigning it moves the service's clock from case to
  // case. That is why at is declared before the service and outlives it.
  o.Now = [&at] { return at; };
  std::unique_ptr<Service> zoned = h.make(std::move(o));
  ASSERT_NE(zoned, nullptr);
  // Hides the fixture's svc, whose clock is the harness's, so that the calls below reach the zoned
  // service.
  Service* svc = zoned.get();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    at = c.at;
    const std::string id = "g:z:" + std::to_string(++n);
    addJobs({id});
    ASSERT_TRUE(svc->SetVivizevStage(ctx, id, "applied", "", "menu").has_value());
    auto made = store::GetApplication(st(), id);
    ASSERT_TRUE(made.has_value());
    // Confirms that the moment really falls on another day in UTC; without that the case would
    // prove nothing.
    EXPECT_EQ(base::FormatDate(made->AppliedAt.UTC()), c.utcDay);
    const std::string day = base::FormatDate(made->AppliedAt.In(c.zone));
    EXPECT_EQ(day, "2026-12-27");

    // The UTC day is wrong either way.
    ASSERT_TRUE(svc->SetVivizevStage(ctx, id, "ready", "", "toast").has_value());
    auto wrong = svc->SetVivizevStage(ctx, id, "applied", c.utcDay, "toast");
    if (!c.utcDayRefusal.empty()) {
      ASSERT_FALSE(wrong.has_value());
      EXPECT_EQ(wrong.error().Message(), c.utcDayRefusal);
    } else {
      ASSERT_TRUE(wrong.has_value()) << wrong.error().Message();
      auto moved = store::GetApplication(st(), id);
      ASSERT_TRUE(moved.has_value());
      EXPECT_EQ(base::FormatDate(moved->AppliedAt.In(c.zone)), "2026-12-26");
      // The wrong day was accepted here, so the job is applied again and has to be undone before
      // the next mark. In the refused case it is still unmarked.
      ASSERT_TRUE(svc->SetVivizevStage(ctx, id, "ready", "", "toast").has_value());
    }

    // The zone's own day is taken and kept.
    auto again = svc->SetVivizevStage(ctx, id, "applied", day, "toast");
    ASSERT_TRUE(again.has_value()) << again.error().Message();
    auto back = store::GetApplication(st(), id);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(base::FormatDate(back->AppliedAt.In(c.zone)), "2026-12-27");
    // Noon is no good as the time for today's date: in the Tokyo case it would lie after the mark
    // at 08:30, and so in the future.
    EXPECT_FALSE(back->AppliedAt.After(c.at));
  }
}

TEST_F(TrackerTest, MarkAnnouncedEvenWhenInterviewResaveFails) {
  addJobs({"g:a:1"});
  // The key is kStashPrefix followed by the job ID, and the value has the JSON form of markStash.
  // The unknown kind makes the interview fail to save when the mark restores the stash.
  ASSERT_TRUE(st().Set("vivizev.stash.g:a:1",
                       R"({"notes":"n","interviews":[{"id":4,"kind":"no such kind"}]})")
                  .has_value());
  auto r = svc->MarkApplied(ctx, "g:a:1", "");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(MustJob(st(), "g:a:1").Status, "applied");  // the mark stays
  // The call returns an error, yet the job has become "applied", so the change must be announced
  // all the same or the screens would go on showing the old status.
  EXPECT_GE(changedEvents(), 1u);
}

TEST_F(TrackerTest, Confirmations) {
  addJobs({"g:a:1", "g:a:2"});
  // Signals are recorded at minutes 0 to 5 after kT0. The confirmation carries five of them,
  // newest first, so index 0 is minute 5, index 4 is minute 1, and the one at minute 0 drops out.
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(svc->RecordApplySignal(ctx, "g:a:1", "open_site").has_value());
    h.clock.Advance(base::Minute);
  }
  Vivizev b = board();
  ASSERT_EQ(b.Confirmations.size(), 1u);
  ASSERT_EQ(b.Confirmations[0].Signals.size(), 5u);
  EXPECT_EQ(b.Confirmations[0].Signals[0].At, kT0.Add(5 * base::Minute));
  EXPECT_EQ(b.Confirmations[0].Signals[4].At, kT0.Add(base::Minute));
  EXPECT_EQ(stageOf(b, "g:a:1"), "filling");  // a signal puts the job on the board

  auto bad = svc->AnswerApplyConfirmation(ctx, "g:a:1", "maybe", "");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "pipeline: unknown answer \"maybe\"");
  auto badKind = svc->RecordApplySignal(ctx, "g:a:1", "telepathy");
  EXPECT_FALSE(badKind.has_value());

  // Snoozed for exactly four hours; a signal meanwhile does not wake it.
  ASSERT_TRUE(svc->AnswerApplyConfirmation(ctx, "g:a:1", "still_filling", "").has_value());
  h.clock.Advance(base::Hour);
  ASSERT_TRUE(svc->RecordApplySignal(ctx, "g:a:1", "copy_letter").has_value());
  // One hour and then three hours less a nanosecond make kSnooze less a nanosecond, so the
  // question is still quiet. The next nanosecond reaches the limit exactly and brings it back.
  h.clock.Advance(3 * base::Hour - base::Nanosecond);
  EXPECT_TRUE(board().Confirmations.empty());
  h.clock.Advance(base::Nanosecond);
  EXPECT_EQ(board().Confirmations.size(), 1u);

  // Dismissed, then revived by a newer signal counted from it.
  ASSERT_TRUE(svc->AnswerApplyConfirmation(ctx, "g:a:1", "not_applied", "").has_value());
  EXPECT_TRUE(board().Confirmations.empty());
  // The clock moves on so that the next signal is later than the dismissal.
  h.clock.Advance(base::Minute);
  base::Time revived = h.clock.Now();
  ASSERT_TRUE(svc->RecordApplySignal(ctx, "g:a:1", "open_resume").has_value());
  b = board();
  ASSERT_EQ(b.Confirmations.size(), 1u);
  // FirstAt starts from the signal that revived the question; those from before the dismissal no
  // longer count.
  EXPECT_EQ(b.Confirmations[0].FirstAt, revived);

  // A future date is refused and records nothing; "applied" then ends it.
  auto future = svc->AnswerApplyConfirmation(ctx, "g:a:1", "applied", "2030-01-01");
  ASSERT_FALSE(future.has_value());
  EXPECT_FALSE(store::GetApplication(st(), "g:a:1").has_value());
  auto yes = svc->AnswerApplyConfirmation(ctx, "g:a:1", "applied", "");
  ASSERT_TRUE(yes.has_value()) << yes.error().Message();
  EXPECT_EQ(yes->Stage, "applied");
  EXPECT_TRUE(board().Confirmations.empty());
  // Undoing it clears the answer: the recent signals ask again.
  ASSERT_TRUE(svc->UnmarkApplied(ctx, "g:a:1").has_value());
  EXPECT_EQ(board().Confirmations.size(), 1u);
}

TEST_F(TrackerTest, SummaryNewMatches) {
  addJobs({"g:a:1"});
  setStatus("g:a:1", "scored");
  EXPECT_EQ(board().Summary.NewMatches, 0);  // never looked
  ASSERT_TRUE(svc->MarkJobsSeen(ctx).has_value());
  EXPECT_EQ(board().Summary.NewMatches, 0);  // first seen exactly then
  // Moves the stored time to one second before kT0, when the job was first seen. A job counts as
  // new only if first seen after that time, so the equal times above gave 0 and this gives 1.
  ASSERT_TRUE(st().Set("vivizev.jobsSeenAt", base::FormatRFC3339Nano(kT0.Add(-base::Second)))
                  .has_value());
  EXPECT_EQ(board().Summary.NewMatches, 1);
}

TEST_F(TrackerTest, SummaryCountsTheApplicationsTheProgramSent) {
  addJobs({"g:a:1"});
  sentByProgram("g:a:1");
  Vivizev b = board();
  // sentByProgram writes no stage row, so this count has to come from the applications themselves;
  // the stage history alone would give 0.
  EXPECT_EQ(b.Summary.SentWeek, 1);
}

// ---- posting checks ----

TEST_F(TrackerTest, TrackerCheckWithoutCandidates) {
  auto r = svc->CheckVivizev(ctx, {});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Total, 0);
  auto ev = h.eventsNamed("vivizev:check");
  // A check with nothing to look at still announces its start and its end, so a screen that
  // follows the running flag sees it finish.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_NE(ev[0].payload.find("\"running\":true"), std::string::npos);
  EXPECT_NE(ev[1].payload.find("\"closedIds\":[]"), std::string::npos) << ev[1].payload;
}

TEST_F(TrackerTest, ClosedAndExpiredReasons) {
  addJobs({"g:a:1", "g:a:2", "g:a:3", "g:a:4"});
  for (auto id : {"g:a:1", "g:a:2", "g:a:3"}) ASSERT_TRUE(svc->JoinVivizev(ctx, id).has_value());
  setStatus("g:a:1", "queued");
  setStatus("g:a:2", "applying");  // never a candidate
  setStatus("g:a:4", "queued");    // not on the board
  boards.states = {{"g:a:1", "expired"}, {"g:a:2", "expired"}, {"g:a:3", "open"},
                   {"g:a:4", "expired"}};
  auto t = svc->CheckVivizev(ctx, {});
  ASSERT_TRUE(t.has_value());
  // The two are g:a:1 and g:a:3: g:a:2 is being sent and g:a:4 is not on the board, although the
  // reader would call both expired.
  EXPECT_EQ(t->Total, 2);
  EXPECT_EQ(t->ClosedIDs, std::vector<std::string>{"g:a:1"});
  EXPECT_EQ(MustJob(st(), "g:a:1").FilteredReason, "Filtered: the posting is closed");
  EXPECT_EQ(MustJob(st(), "g:a:2").Status, "applying");
  EXPECT_TRUE(store::PostingCheckedAt(st(), "g:a:3")->second);

  auto q = svc->CheckQueueExpiry(ctx);
  ASSERT_TRUE(q.has_value());
  // g:a:1 is no longer queued, since the tracker check has just filtered it, which leaves g:a:4.
  // The reader's answer was "expired" for both, but each check stores its own reason text, and
  // RestoreExpired goes by the one for expired postings.
  EXPECT_EQ(q->ExpiredIDs, std::vector<std::string>{"g:a:4"});
  EXPECT_EQ(MustJob(st(), "g:a:4").FilteredReason, "Filtered: the posting expired");
  EXPECT_EQ(h.eventsNamed("queue:expiry").size(), 3u);  // start, one result, end

  // Restoring puts back only the expired one.
  auto restored = svc->RestoreExpired(ctx, {"g:a:1", "g:a:4"});
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(*restored, std::vector<std::string>{"g:a:4"});
  EXPECT_EQ(MustJob(st(), "g:a:1").Status, "filtered");

  // Reopened: the next pre-fill check is skipped once.
  auto item = svc->ReopenClosedPosting(ctx, "g:a:1");
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->Stage, "filling");
  store::JobRecord rec = MustJob(st(), "g:a:1");
  EXPECT_EQ(rec.Status, "queued");
  // Both calls get the same record, so the difference lies in what the service remembers. The
  // first uses up the pass given by reopening; the second asks the reader, hears "expired" and
  // filters the job again.
  EXPECT_FALSE(svc->closedBeforeFill(ctx, rec));
  EXPECT_TRUE(svc->closedBeforeFill(ctx, rec));
  EXPECT_EQ(MustJob(st(), "g:a:1").FilteredReason, "Filtered: the posting is closed");
}

TEST_F(TrackerTest, CancelAfterFourOfTen) {
  std::vector<jobs::Job> js;
  for (int i = 0; i < 10; ++i) js.push_back(Posting("g:a:" + std::to_string(i)));
  MustUpsert(st(), js);
  for (const auto& j : js) ASSERT_TRUE(svc->JoinVivizev(ctx, j.ID).has_value());
  boards.pauseAfter = 4;
  // Runs inside CheckPostings, while the check is still going. CancelExpiryCheck must therefore
  // return without waiting for the check to end, or the two would wait for each other.
  boards.onPause = [&] { ASSERT_TRUE(svc->CancelExpiryCheck(ctx).has_value()); };
  auto r = svc->CheckVivizev(ctx, {});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Checked, 4);
  EXPECT_TRUE(r->Cancelled);
  // onPause is still set and now cancels after the tenth and last result. All postings are
  // answered by then, so the check counts as whole and not as cancelled. It also shows that the
  // cancelled run gave up its slot.
  boards.pauseAfter = 10;
  auto whole = svc->CheckVivizev(ctx, {});
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->Checked, 10);
  EXPECT_FALSE(whole->Cancelled);
}

TEST_F(TrackerTest, AutoCheckOncePerDayAndHoldsTheSlot) {
  addJobs({"g:a:1"});
  h.clock.Advance(30 * 24 * base::Hour);  // the posting is old enough
  std::mutex mu;
  std::condition_variable cv;
  bool inside = false, release = false;
  // Holds the automatic check inside the reader until release is set, so it surely occupies the
  // slot while the tracker check is tried.
  boards.beforeFirst = [&] {
    std::unique_lock l(mu);
    inside = true;
    cv.notify_all();
    cv.wait(l, [&] { return release; });
  };
  EXPECT_TRUE(svc->AutoCheckJobs(ctx));
  {
    std::unique_lock l(mu);
    // Without this wait CheckVivizev could run before the background thread has reached the
    // reader. The predicate also covers a notify that came before the wait began.
    cv.wait(l, [&] { return inside; });
  }
  auto refused = svc->CheckVivizev(ctx, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), "a check for expired postings is already running");
  {
    std::lock_guard l(mu);
    // Has to come before stopChecks, which joins the automatic checks and would otherwise wait for
    // a thread that is itself waiting here.
    release = true;
  }
  cv.notify_all();
  // Once the thread is joined, the last event is in the log, and mu and cv are no longer in use
  // when they go out of scope.
  svc->stopChecks();
  auto ev = h.eventsNamed("jobs:check");
  ASSERT_FALSE(ev.empty());
  EXPECT_NE(ev.back().payload.find("\"auto\":true"), std::string::npos);
  EXPECT_FALSE(svc->AutoCheckJobs(ctx));  // stopped
}

TEST_F(TrackerTest, AutoCheckTwiceWithinADayStartsOnce) {
  Options o = h.options();
  o.Boards = &boards;
  auto fresh = h.make(std::move(o));
  h.clock.Advance(30 * 24 * base::Hour);
  // Nothing to check still waits a day.
  EXPECT_FALSE(fresh->AutoCheckJobs(ctx));
  addJobs({"g:a:1"});
  h.clock.Advance(base::Hour);
  // There is now a job to check, but the attempt an hour ago stored its time although it found
  // nothing, and a day has not passed since.
  EXPECT_FALSE(fresh->AutoCheckJobs(ctx));
  // A stored time in the future does not hold it back.
  ASSERT_TRUE(st().Set("jobs_auto_check_at",
                       base::FormatRFC3339Nano(h.clock.Now().Add(base::Hour).UTC()))
                  .has_value());
  EXPECT_TRUE(fresh->AutoCheckJobs(ctx));
  fresh->stopChecks();
  EXPECT_FALSE(fresh->AutoCheckJobs(ctx));
}

TEST_F(TrackerTest, ReaderWithoutChecks) {
  plainBoards plain;
  Options o = h.options();
  // plainBoards does not implement PostingChecker, so the service finds no checker behind it and
  // checkWith answers in its place.
  o.Boards = &plain;
  auto s = h.make(std::move(o));
  addJobs({"g:a:1"});
  ASSERT_TRUE(s->JoinVivizev(ctx, "g:a:1").has_value());
  auto r = s->CheckVivizev(ctx, {});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Unknown, 1);
  EXPECT_EQ(r->Closed, 0);
  h.clock.Advance(30 * 24 * base::Hour);
  // The posting is old enough by now, but no automatic check starts when the reader can't tell
  // anything about it.
  EXPECT_FALSE(s->AutoCheckJobs(ctx));

  std::vector<std::string> seen;
  auto [done, cancel] = base::WithCancel(ctx);
  std::vector<jobs::Job> js{Posting("g:a:1"), Posting("g:a:2")};
  checkWith(ctx, nullptr, js, [&](const ats::PostingCheck& c) { seen.push_back(c.Why); }, {});
  EXPECT_EQ(seen, (std::vector<std::string>{"this reader can't check postings",
                                            "this reader can't check postings"}));
  cancel();
  seen.clear();
  // The context has ended before the call, so not even the first posting is reported.
  checkWith(done, nullptr, js, [&](const ats::PostingCheck& c) { seen.push_back(c.ID); }, {});
  EXPECT_TRUE(seen.empty());
}

// Jobs typed by hand have no board to ask: the real board client reports
// them unknown without a request, and the result keeps them apart from a
// posting whose board was asked and did not answer.
TEST(PostingCheckOfHandAddedJobs, NoBoardAskedIsToldApartFromNoAnswer) {
  Harness h;
  auto srv = testserver::Server::Start();
  ASSERT_TRUE(srv.has_value());
  (*srv)->Reply("GET", "/v1/boards/down/jobs", {.status = 500, .body = "{}"});
  std::unique_ptr<ats::Client> client = ats::NewClient();
  // Points every board source at the local server, so that no request leaves the machine and its
  // log shows each one made.
  for (std::string_view src : jobs::BoardSources()) client->BaseURLs[std::string(src)] = (*srv)->URL();
  // Returns at once, so the test does not sit through the client's waits, yet still passes on the
  // context's error so that a cancel is noticed.
  client->Sleep = [](const base::Context& c, base::Duration) { return c.Err(); };
  std::unique_ptr<ATSDiscoverer> disc = NewATSDiscoverer(client.get(), nullptr);
  Options o = h.options();
  o.Boards = disc.get();
  std::unique_ptr<Service> svc = h.make(std::move(o));
  ASSERT_NE(svc, nullptr);
  base::Context ctx = base::Background();

  std::vector<std::string> ids;
  for (std::string_view company : {"Ironclad Haulage", "Lumen Freight"}) {
    auto added = svc->AddManualJob(
        ctx, {"Dispatcher", std::string(company), "", "",
              "Plan the routes of our trucks and keep the drivers informed every day."});
    ASSERT_TRUE(added.has_value()) << added.error().Message();
    ids.push_back(added->Job.ID);
  }
  jobs::Job board_job = Posting("greenhouse:down:1");
  board_job.Source = "greenhouse";
  // Matches the path that the server answers with status 500, which makes this the posting whose
  // board is asked and gives no answer.
  board_job.BoardSlug = "down";
  board_job.ExternalID = "1";
  MustUpsert(*h.ts.store, {board_job});
  ids.push_back(board_job.ID);
  for (const std::string& id : ids) ASSERT_TRUE(svc->JoinVivizev(ctx, id).has_value());

  auto r = svc->CheckVivizev(ctx, {});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Total, 3);
  EXPECT_EQ(r->Checked, 3);  // results received, as before
  EXPECT_EQ(r->Unknown, 3);
  // NotAsked is a part of Unknown, not an addition to it: of the 3 unknown, 2 are the typed jobs
  // and the remaining 1 is the board job. The 500 must not count as closed either.
  EXPECT_EQ(r->NotAsked, 2);
  EXPECT_EQ(r->Closed, 0);
  EXPECT_FALSE(r->Cancelled);
  // Only the board job's site was asked.
  for (const testserver::Request& req : (*srv)->Log()) EXPECT_EQ(req.path, "/v1/boards/down/jobs");
  // The loop above would also pass on an empty log, so this makes sure the board was asked at all.
  EXPECT_FALSE((*srv)->Log().empty());
  auto ev = h.eventsNamed("vivizev:check");
  ASSERT_FALSE(ev.empty());
  // The text has both keys side by side, so it depends on the order of the fields in the JSON
  // description of VivizevCheck.
  EXPECT_NE(ev.back().payload.find("\"unknown\":3,\"notAsked\":2"), std::string::npos)
      << ev.back().payload;

  // The stored-jobs check over the same jobs counts them the same way.
  auto jc = svc->CheckJobs(ctx, ids);
  ASSERT_TRUE(jc.has_value()) << jc.error().Message();
  EXPECT_EQ(jc->Unknown, 3);
  EXPECT_EQ(jc->NotAsked, 2);
}

}  // namespace
}  // namespace kestrova::pipeline
