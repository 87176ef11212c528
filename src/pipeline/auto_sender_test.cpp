/*
 * Drives one-job sends through autoSend and whole batches through the sender thread, with a fake
 * applier standing in for the browser and a fake clock for time. SendHarness sets up a consented
 * auto mode; a test then queues jobs, may replace a job's applier entry with a failing one, and
 * runs the send. Results are read back from four places: the returned autoSendResult, the
 * applier's list of calls, the stored auto state and the per-job marks. The AutoLoop tests run a
 * second thread, so they poll in real time for its calls or events before checking them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "pipeline/apply_test_support.h"
#include "pipeline/auto_mode.h"

namespace kestrova::pipeline {
namespace {

using testing::ApplyHarness;
using testing::kT0;

// Auto mode on and consented, one queued job of 90 points.
struct SendHarness : ApplyHarness {
  std::vector<std::string> notes;
  // Account has to be in the options before the constructor body runs, because
  // AcceptAutoAuthorization refuses an empty account. The threshold of 75 sits below the 90 points
  // queued() gives, so score alone never holds a job back.
  SendHarness()
      : ApplyHarness([](Options& o) {
          o.Account = [] { return std::string("user-a"); };
          o.CanAutoApply = [](const jobs::Job&) { return true; };
        }) {
    h.prof.Automation = {.AutoThreshold = 75, .Mode = "auto"};
    auto ok = s->AcceptAutoAuthorization(base::Background(), kAutoAuthorizationVersion);
    // EXPECT, not ASSERT: gtest's fatal assertions return from the function and do not compile in
    // a constructor. The message after << is evaluated only on failure, so error() is not touched
    // on success.
    EXPECT_TRUE(ok.has_value()) << ok.error().Message();
  }
  // Stores the posting first, then moves it to queued and writes the score straight into its row;
  // both updates need the row to exist. The tests that queue several jobs give each its own
  // company.
  void queued(const std::string& id, std::string_view company = "Acme") {
    jobs::Job j = store::testing::Posting(id, "Engineer", company);
    store::testing::MustUpsert(st(), {j});
    // A fatal failure here leaves only this helper, not the test that called it, so the test would
    // run on with a half-prepared job.
    ASSERT_TRUE(store::SetJobStatus(st(), id, store::StatusQueued, "").has_value());
    store::testing::MustExec(st(), "UPDATE jobs SET score = 90 WHERE id = ?", {id});
    tailor(id, kT0.Add(-2 * base::Hour));
  }
  autoState state() {
    autoState st;
    // The local st hides the harness method st(), hence this->.
    EXPECT_TRUE(this->st().GetJSON(kAutoStateKey, st).has_value());
    return st;
  }
  // Gives "" for a job with no mark, so comparing with "" checks that nothing was marked.
  std::string mark(const std::string& id) {
    auto m = s->yourselfMarks();
    EXPECT_TRUE(m.has_value());
    auto it = m->find(id);
    return it == m->end() ? "" : it->second;
  }
  // The job's dry runs fail with the error.
  void dryRunFails(const std::string& id, std::string error) {
    // The error is captured by value because the lambda outlives this call. The ordinary fake
    // attempt runs first and only its dry-run result is changed; a submit would still succeed,
    // which lets a test notice a send that should not have happened.
    applier.per_job[id] = [error](const base::Context& c, const jobs::Job& j,
                                  const ApplicantFiles& f, std::string_view mode) {
      ApplyAttempt a = testing::fillAndSend(c, j, f, mode);
      if (mode == store::ModeDryRun) a.err = base::Error::New(error);
      return a;
    };
  }
  // The job's send is clicked and ends with the error, unconfirmed.
  void sendFails(const std::string& id, base::Error error) {
    // The dry run is left to pass so that autoSend gets as far as the submit. Only then are
    // Submitted and the confirmation wiped, after the fake has filled in the run; wiping earlier
    // would be overwritten.
    applier.per_job[id] = [error](const base::Context& c, const jobs::Job& j,
                                  const ApplicantFiles& f, std::string_view mode) {
      ApplyAttempt a = testing::fillAndSend(c, j, f, mode);
      if (mode == store::ModeSubmit) {
        a.run.Submitted = false;
        a.run.Confirmation.clear();
        a.err = error;
      }
      return a;
    };
  }
};

using R = Service::autoSendResult;

TEST(AutoSend, CleanDryRunThenConfirmedSend) {
  SendHarness t;
  t.queued("g:a:1");
  // Starts one short of the three failures that pause, so the final 0 shows that a confirmed send
  // resets the count rather than that it was never raised.
  ASSERT_TRUE(t.s->updateAutoState([](autoState& s) { s.Failures = 2; }).has_value());
  EXPECT_EQ(t.s->autoSend(base::Background(), "g:a:1"), R::sent);
  EXPECT_EQ(t.applier.seen(), (std::vector<std::string>{"g:a:1 dry_run", "g:a:1 submit"}));
  EXPECT_EQ(t.state().Failures, 0);
  EXPECT_FALSE(t.leaseStored()) << "the lease is released after the send";
}

TEST(AutoSend, DryRunOutcomes) {
  struct Case {
    const char* error;
    R want;
    const char* mark;
    const char* pause;
  };
  // Four rows share the prefix "application form not found", and the words after it decide: a
  // sign-in or captcha stops the batch with a wall pause, a closed posting is skipped unmarked,
  // and the bare prefix marks the job "form" but goes on.
  const Case cases[] = {
      {"the AI is busy right now: run the dry run again in a few minutes", R::next, "", ""},
      {"apply: application form not found: the site asks to sign in first", R::stop, "login",
       "wall"},
      {"apply: application form not found: a captcha shows instead of the form", R::stop,
       "captcha", "wall"},
      {"apply: application form not found: the posting is closed or gone", R::next, "", ""},
      {"apply: application form not found", R::next, "form", ""},
      {"apply: the page crashed", R::next, "", ""},
  };
  for (const Case& c : cases) {
    // A new harness for each row keeps marks, the pause and the failure count of one row out of
    // the next.
    SendHarness t;
    t.queued("g:a:1");
    t.dryRunFails("g:a:1", c.error);
    EXPECT_EQ(t.s->autoSend(base::Background(), "g:a:1"), c.want) << c.error;
    EXPECT_EQ(t.mark("g:a:1"), c.mark) << c.error;
    autoState st = t.state();
    EXPECT_EQ(st.Reason, c.pause) << c.error;
    if (std::string_view(c.pause) == "wall") {
      // A wall names just the company, while a possibly sent application names title and company.
      EXPECT_EQ(st.Detail, "Acme");
    }
    for (const std::string& call : t.applier.seen()) {
      EXPECT_EQ(call.find("submit"), std::string::npos) << c.error;
    }
  }
}

TEST(AutoSend, ThreeFailuresInARowPause) {
  SendHarness t;
  for (int i = 1; i <= 3; ++i) {
    std::string id = "g:f:" + std::to_string(i);
    t.queued(id, "Co" + std::to_string(i));
    t.dryRunFails(id, "apply: the page crashed");
  }
  EXPECT_EQ(t.s->autoSend(base::Background(), "g:f:1"), R::next);
  EXPECT_EQ(t.s->autoSend(base::Background(), "g:f:2"), R::next);
  EXPECT_EQ(t.s->autoSend(base::Background(), "g:f:3"), R::stop);
  EXPECT_EQ(t.state().Reason, "failures");

  // Two failures, a success, two failures: no pause.
  SendHarness u;
  for (int i = 1; i <= 5; ++i) u.queued("g:u:" + std::to_string(i), "Co" + std::to_string(i));
  // Job 3 keeps the default applier and succeeds, so the count runs 1, 2, 0, 1, 2 and never
  // reaches three.
  for (int i : {1, 2, 4, 5}) u.dryRunFails("g:u:" + std::to_string(i), "apply: the page crashed");
  for (int i = 1; i <= 5; ++i) {
    R got = u.s->autoSend(base::Background(), "g:u:" + std::to_string(i));
    EXPECT_EQ(got, i == 3 ? R::sent : R::next) << i;
  }
  EXPECT_FALSE(u.state().Paused);
  EXPECT_EQ(u.state().Failures, 2);
}

TEST(AutoSend, APauseBeforeTheClickSendsNothing) {
  SendHarness t;
  t.queued("g:a:1");
  Service* s = t.s.get();
  // The pause lands after the dry run has passed and just before the fake would click. It comes
  // from inside the applier call, so autoSend must not hold autoMu_ there, as PauseAuto locks it.
  t.applier.per_job["g:a:1"] = [s](const base::Context& c, const jobs::Job& j,
                                   const ApplicantFiles& f, std::string_view mode) {
    if (mode == store::ModeSubmit) {
      auto paused = s->PauseAuto(base::Background(), "user");
      EXPECT_TRUE(paused.second.has_value());
    }
    return testing::fillAndSend(c, j, f, mode);
  };
  EXPECT_EQ(t.s->autoSend(base::Background(), "g:a:1"), R::stop);
  for (const store::ApplyRun& r : t.stored("g:a:1")) EXPECT_FALSE(r.Clicked);
  EXPECT_EQ(t.state().Failures, 0) << "a refused click is no failure";
  EXPECT_EQ(t.state().Reason, "user");
}

TEST(AutoSend, ClickedWithoutConfirmationPauses) {
  SendHarness t;
  t.queued("g:a:1");
  // The text mentions a captcha, yet the pause reason must be may_have_been_sent and not wall,
  // since the click has already happened. The captcha still shows up as the job's mark.
  t.sendFails("g:a:1", base::Error::New("apply: no confirmation after submit; a captcha is showing"));
  EXPECT_EQ(t.s->autoSend(base::Background(), "g:a:1"), R::stop);
  autoState st = t.state();
  EXPECT_EQ(st.Reason, "may_have_been_sent");
  EXPECT_EQ(st.Detail, "Engineer at Acme");
  EXPECT_EQ(t.mark("g:a:1"), "captcha");
}

// The guard held the send as the page changed a field on the press, and
// nothing was sent: auto mode goes on without pausing, and leaves the job
// to the user, whose review now shows the page's change.
TEST(AutoSend, AHeldSendWithNothingSentIsLeftToTheUser) {
  SendHarness t;
  t.queued("g:a:1");
  // The run is the same as in the test above; only the error differs, so heldNotSent alone turns a
  // stop with a pause into a plain next.
  t.sendFails("g:a:1", apply::heldNotSent({{.Label = "Email", .FieldType = "text", .Have = "x", .Reason = "rewritten"}}));
  EXPECT_EQ(t.s->autoSend(base::Background(), "g:a:1"), R::next);
  EXPECT_FALSE(t.state().Paused);
  EXPECT_EQ(t.mark("g:a:1"), "review");
  EXPECT_FALSE(store::testing::MustJob(t.st(), "g:a:1").SubmitClickedAt.has_value());
}

TEST(AutoSend, BusyWhileTheUsersBatchHoldsTheLock) {
  SendHarness t;
  t.queued("g:a:1");
  ASSERT_TRUE(t.s->tryApplyLock());
  EXPECT_EQ(t.s->autoSend(base::Background(), "g:a:1"), R::busy);
  EXPECT_TRUE(t.applier.seen().empty());
}

TEST(AutoSend, AClickLeftInFlightPausesOnlyWhenAutoModeIsOn) {
  SendHarness t;
  // The record is passed in without being stored, so the title and company in the pause detail can
  // come only from it.
  store::JobRecord rec;
  rec.Job = store::testing::Posting("g:a:1", "Engineer", "Acme");
  ASSERT_TRUE(t.s->recoveredClicks({rec}).has_value());
  EXPECT_EQ(t.state().Reason, "may_have_been_sent");
  EXPECT_EQ(t.state().Detail, "Engineer at Acme");

  SendHarness off;
  // The consent accepted in the constructor stays stored; only the mode differs from the first
  // half.
  off.h.prof.Automation.Mode = "companion";
  ASSERT_TRUE(off.s->recoveredClicks({rec}).has_value());
  EXPECT_FALSE(off.state().Paused);
}

// The sender thread on the fake clock: the gap from the last click, and
// wake-ups during a batch collapsing into one more batch.
TEST(AutoLoop, WaitsTheGapFromTheLastClick) {
  SendHarness t;
  t.queued("g:a:1", "Globex");
  t.sentToday("g:old:1");  // Acme, clicked three hours ago
  // The last click was at kT0 minus 3 hours; adding the 4-hour gap plans the send for kT0 plus 1
  // hour.
  t.s->setAutoGap([] { return 4 * base::Hour; });
  t.s->StartAuto();
  t.s->KickAuto();
  // Advancing before the sender waits on the fake clock could let it miss the step, so the test
  // holds here until one waiter is registered.
  ASSERT_TRUE(t.h.clock.AwaitWaiting(1));
  EXPECT_TRUE(t.applier.seen().empty());
  auto status = t.s->GetAutoStatus(base::Background()).first;
  EXPECT_TRUE(status.Sending);
  ASSERT_TRUE(status.NextSendAt.has_value());
  EXPECT_EQ(*status.NextSendAt, kT0.Add(base::Hour));
  t.h.clock.Advance(base::Hour);
  for (int i = 0; i < 500 && t.applier.seen().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(t.applier.seen(), (std::vector<std::string>{"g:a:1 dry_run", "g:a:1 submit"}));
  t.s->StopAuto();
}

// What the screens read of a batch: the planned time while it waits, none
// from the end of a send until the next wait plans one (the batch only
// chooses then), and the next planned time measured from the send.
TEST(AutoLoop, APlannedTimeShowsOnlyUntilItsSendEnds) {
  SendHarness t;
  t.queued("g:a:1", "Globex");
  t.queued("g:b:1", "Initech");
  t.sentToday("g:old:1");  // clicked three hours ago
  t.s->setAutoGap([] { return 4 * base::Hour; });
  t.s->StartAuto();
  t.s->KickAuto();
  ASSERT_TRUE(t.h.clock.AwaitWaiting(1));
  t.h.clock.Advance(base::Hour);
  // The first send is due at kT0 plus 1 hour, and its click plus the 4-hour gap gives kT0 plus 5
  // hours.
  const base::Time second = kT0.Add(5 * base::Hour);
  auto planned = [](const AutoStatus& a) { return a.NextSendAt.value_or(base::Time()); };
  std::vector<AutoStatus> seen;
  for (int i = 0; i < 1000; ++i) {
    seen.clear();
    for (const testing::Event& e : t.h.eventsNamed("auto:status")) {
      AutoStatus a;
      ASSERT_TRUE(base::json::Unmarshal(e.payload, a).has_value()) << e.payload;
      seen.push_back(a);
    }
    if (!seen.empty() && planned(seen.back()) == second) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  t.s->StopAuto();
  ASSERT_EQ(t.applier.seen().size(), 2u);
  // From the last event planning the first send to the one planning the
  // second: at least one event in between says a batch runs with no
  // planned time, and none goes on showing the first send's.
  size_t first = seen.size();
  // Both indexes start at the end, so a planned time that never showed fails the ASSERT_LT below
  // instead of passing unnoticed.
  size_t next = seen.size();
  for (size_t i = 0; i < seen.size(); ++i) {
    if (planned(seen[i]) == kT0.Add(base::Hour)) first = i;
    if (planned(seen[i]) == second && next == seen.size()) next = i;
  }
  ASSERT_LT(first, next) << "both waits are shown";
  // Without at least one event in between, the loop below would check nothing and pass.
  ASSERT_LT(first + 1, next) << "the end of the send is shown";
  for (size_t i = first + 1; i < next; ++i) {
    EXPECT_TRUE(seen[i].Sending) << i;
    EXPECT_FALSE(seen[i].NextSendAt.has_value()) << i;
  }
}

TEST(AutoLoop, KicksDuringABatchStartOneMore) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> batches{0};
  SendHarness t;
  t.h.prof.Automation.Mode = "companion";  // every batch ends at the gate
  Service* s = t.s.get();
  (void)s;
  // The first batch blocks in its profile read until the test lets it go.
  Options o = t.h.options();
  o.Account = [] { return std::string("user-a"); };
  o.Profiles = [&](const base::Context&) -> base::Result<profile::Profile> {
    // This counts profile reads rather than batches, since GetAutoStatus reads the profile too.
    // fetch_add returns the old value, so just the very first read blocks.
    if (batches.fetch_add(1) == 0) released.wait();
    return t.h.prof;
  };
  auto svc = t.h.make(o);
  svc->StartAuto();
  svc->KickAuto();
  for (int i = 0; i < 500 && batches.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  svc->KickAuto();
  svc->KickAuto();
  // Taken while the first batch is still blocked, so the two events awaited next belong to that
  // batch and to the one both kicks merge into.
  size_t before = t.h.eventsNamed("auto:status").size();
  release.set_value();
  for (int i = 0; i < 500 && t.h.eventsNamed("auto:status").size() < before + 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Gives a wrongly started third batch time to emit before the exact count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(t.h.eventsNamed("auto:status").size(), before + 2)
      << "the batch that ran, and exactly one more";
  svc->StopAuto();
}

}  // namespace
}  // namespace kestrova::pipeline
