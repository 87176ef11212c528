// Live batches and sending from a live tab, over a fake applier and a
// real store: the batch lock and lease a live batch holds until End, its
// runs and profile snapshot, the send gate's reasons, and what a send from
// a tab stores.
#include "pipeline/live_batch.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "pipeline/apply_test_support.h"
#include "store/applications.h"
#include "store/submission.h"

namespace kestrova::pipeline {
namespace {

using testing::ApplyHarness;
using testing::kAdapter;
using testing::kT0;
using testing::onThread;

// Drives the service as the live view would, each test over its own harness: it opens a batch and
// runs dry runs through it, or asks the gate about a job and sends it. A lambda plays the browser
// in a send and is handed the hook to call just before its click. Around that lambda the job goes
// to applying, the click is recorded, and the job ends as applied, as failed, or back where it
// was. Tests therefore look at the store both inside the lambda and after the call.
const std::string kBatchJob = "greenhouse:acme:1";

// Returns null on failure, as a function with a return value cannot use ASSERT; callers assert on
// the pointer themselves.
std::shared_ptr<LiveBatch> begin(ApplyHarness& a) {
  auto b = a.s->BeginLiveBatch(base::Background());
  EXPECT_TRUE(b.has_value()) << (b ? "" : b.error().Message());
  return b ? *b : nullptr;
}

TEST(LiveBatch, HoldsTheBatchLockAndLeaseUntilEnd) {
  ApplyHarness a;
  auto b = begin(a);
  ASSERT_TRUE(b);
  EXPECT_TRUE(a.leaseStored());
  // The same service is refused at its in-process lock, before the lease is looked at.
  auto second = a.s->BeginLiveBatch(base::Background());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Message(), "pipeline: an apply batch is already in progress");
  // Even an ordinary batch with no jobs is turned away while the live one holds the lock.
  auto batch = a.s->ApplyJobs(base::Background(), {}, "dry_run");
  ASSERT_FALSE(batch);
  EXPECT_TRUE(base::Is(batch.error(), ErrApplyInProgress));
  b->End();
  EXPECT_FALSE(a.leaseStored());
  // Releasing also ends the batch context, so run contexts linked to it stop as well.
  EXPECT_TRUE(b->Context().Done());
  // A second End must not free what the next batch holds.
  auto next = begin(a);
  ASSERT_TRUE(next);
  // The first End took the release function out of the batch, so this late call from another
  // thread finds nothing to run. Were it to release again, it would free the lock and lease now
  // held by next.
  onThread([&] {
    b->End();
    return 0;
  });
  EXPECT_TRUE(a.leaseStored());
  EXPECT_FALSE(a.s->BeginLiveBatch(base::Background()).has_value());
  // This is the last reference, so the destructor runs here and calls End.
  next.reset();  // dropped without End: ended all the same
  EXPECT_FALSE(a.leaseStored());
  // The batch is a temporary that ends with this statement. That it could begin proves the lock
  // was freed, not just the lease.
  EXPECT_TRUE(begin(a));
}

TEST(LiveBatch, RefusedToBegin) {
  {
    ApplyHarness a([](Options& o) { o.Applier = nullptr; });
    auto b = a.s->BeginLiveBatch(base::Background());
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().Message(), "pipeline: no applier configured");
  }
  {
    // Declared before the harness because the profile function keeps a reference to it, and it
    // must outlive the service that calls that function.
    bool fail = true;
    ApplyHarness a([&](Options& o) {
      auto profiles = o.Profiles;
      // Wraps the harness's own profile function and looks at the flag on each call, so a test can
      // make reads fail partway through.
      o.Profiles = [&fail, profiles](const base::Context& c) -> base::Result<profile::Profile> {
        if (fail) return base::Fail(base::Error::New("profile unreadable"));
        return profiles(c);
      };
    });
    // The profile is read after the lock and lease are taken, so this failure path has to give
    // both back.
    auto b = a.s->BeginLiveBatch(base::Background());
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().Message(), "profile unreadable");
    // Nothing stays held.
    EXPECT_FALSE(a.leaseStored());
    fail = false;
    // The lease check above cannot see the in-process lock; only a second successful begin can.
    EXPECT_TRUE(begin(a));
  }
}

TEST(LiveBatch, RunsDryRunsWithItsProfileSnapshot) {
  ApplyHarness a;
  a.job(kBatchJob);
  a.job("greenhouse:acme:2");
  // Collects the name the applier was given in each run, which shows the snapshot in use better
  // than asking the batch for it.
  std::vector<std::string> names;
  a.applier.fallback = [&](const base::Context& c, const jobs::Job& j, const ApplicantFiles& f,
                           std::string_view m) {
    names.push_back(f.Profile.Basics.Name);
    // A dry run gets no hook, so it has no means of recording a submit click.
    EXPECT_FALSE(f.BeforeSubmit);
    return testing::fillAndSend(c, j, f, m);
  };
  // Set before the batch begins, since the snapshot is read there.
  a.h.prof.Basics.Name = "Ana";
  auto b = begin(a);
  ASSERT_TRUE(b);
  a.h.prof.Basics.Name = "Bia";  // saved meanwhile; not seen before Reload
  store::ApplyRun first = b->Run(base::Background(), kBatchJob);
  EXPECT_EQ(first.Mode, "dry_run");
  EXPECT_EQ(first.Error, "");
  // A non-zero id means the run was stored.
  EXPECT_NE(first.ID, 0);
  ASSERT_TRUE(b->Reload(base::Background()).has_value());
  EXPECT_EQ(b->Profile().Basics.Name, "Bia");
  store::ApplyRun second = b->Run(base::Background(), "greenhouse:acme:2");
  EXPECT_EQ(second.Error, "");
  // Ana in the first run proves the snapshot held after the profile changed, and Bia in the second
  // proves Reload reaches later runs.
  EXPECT_EQ(names, (std::vector<std::string>{"Ana", "Bia"}));
  // Each is stored as a live tab's fill; a dry run of the job's own is not.
  EXPECT_TRUE(first.Live);
  // Reads the run back, so the live mark is checked in the store and not just in the returned
  // record.
  auto stored = store::GetApplyRun(a.st(), first.ID);
  ASSERT_TRUE(stored) << stored.error().Message();
  EXPECT_TRUE(stored->Live);
  auto job = b->Job(kBatchJob);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->ID, kBatchJob);
  auto missing = b->Job("nope");
  ASSERT_FALSE(missing);
  // The store's error passes through unwrapped, so callers can test for it directly.
  EXPECT_TRUE(base::Is(missing.error(), store::ErrNotFound));
  // A live dry run announces no outcome; its result goes to the caller.
  EXPECT_TRUE(a.h.eventsNamed("apply:outcome").empty());
  // Must come first: ApplyJobs needs the lock this batch holds.
  b->End();
  auto own = a.s->ApplyJobs(base::Background(), {kBatchJob}, "dry_run");
  ASSERT_TRUE(own) << own.error().Message();
  ASSERT_EQ(own->size(), 1u);
  EXPECT_EQ((*own)[0].Error, "");
  EXPECT_FALSE((*own)[0].Live);
  auto dry = store::GetApplyRun(a.st(), (*own)[0].ID);
  ASSERT_TRUE(dry);
  EXPECT_FALSE(dry->Live);
}

TEST(LiveBatch, FailedReloadKeepsTheSnapshot) {
  // Starts false, because beginning the batch needs one good read.
  bool fail = false;
  ApplyHarness a([&](Options& o) {
    auto profiles = o.Profiles;
    o.Profiles = [&fail, profiles](const base::Context& c) -> base::Result<profile::Profile> {
      if (fail) return base::Fail(base::Error::New("profile unreadable"));
      return profiles(c);
    };
  });
  a.h.prof.Basics.Name = "Ana";
  auto b = begin(a);
  ASSERT_TRUE(b);
  fail = true;
  auto r = b->Reload(base::Background());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "profile unreadable");
  // Reload replaces the snapshot only after a successful read, so the tabs keep working with the
  // old one.
  EXPECT_EQ(b->Profile().Basics.Name, "Ana");
}

TEST(LiveBatch, RunsAfterTheBatchEndedAreRefused) {
  struct Case {
    const char* name;
    // Gets both the harness and the batch, as one way of ending goes through the batch and the
    // other through the service.
    std::function<void(ApplyHarness&, LiveBatch&)> end;
  };
  const Case cases[] = {
      {"ended", [](ApplyHarness&, LiveBatch& b) { b.End(); }},
      {"cancelled",
       [](ApplyHarness& a, LiveBatch&) {
         // Cancelling ends the context but not the batch, which still holds its lock and lease
         // until End.
         EXPECT_TRUE(a.s->CancelApply(base::Background()).has_value());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApplyHarness a;
    a.job(kBatchJob);
    auto b = begin(a);
    ASSERT_TRUE(b);
    c.end(a, *b);
    EXPECT_TRUE(b->Context().Done());
    // The caller's own context is live here, so the refusal comes from the batch's context.
    store::ApplyRun run = b->Run(base::Background(), kBatchJob);
    EXPECT_EQ(run.Error, "cancelled");
    // Refused before the applier was reached, so no run was stored and the id stays zero.
    EXPECT_EQ(run.ID, 0);
    EXPECT_EQ(run.Mode, "dry_run");
    EXPECT_TRUE(a.applier.seen().empty());
    auto progress = a.payloads<ApplyProgress>("apply:progress");
    // A refused run still reports its end as progress, so whoever follows the job is not left
    // waiting. No outcome follows.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().Stage, "error");
    EXPECT_EQ(progress.back().Message, "cancelled");
    EXPECT_TRUE(a.h.eventsNamed("apply:outcome").empty());
  }
}

TEST(LiveBatch, CancelApplyStopsARunInFlight) {
  ApplyHarness a;
  a.job(kBatchJob);
  // Tells the test that the applier has been entered. Without it the cancellation could come first
  // and the run would be refused, which is a different path.
  std::promise<void> started;
  a.applier.fallback = [&](const base::Context& ctx, const jobs::Job&, const ApplicantFiles&,
                           std::string_view) {
    started.set_value();
    ApplyAttempt at;
    // Waits for the batch's cancellation to reach the run's own context.
    while (!ctx.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The applier returns the context's own error, which the pipeline words as "cancelled" in the
    // stored run.
    at.err = ctx.Err().error();
    return at;
  };
  auto b = begin(a);
  ASSERT_TRUE(b);
  // Run blocks until the applier returns, so it needs its own thread while this one cancels.
  auto run = std::async(std::launch::async, [&] { return b->Run(base::Background(), kBatchJob); });
  started.get_future().wait();
  EXPECT_TRUE(a.s->CancelApply(base::Background()).has_value());
  store::ApplyRun done = run.get();
  EXPECT_EQ(done.Error, "cancelled");
  EXPECT_NE(done.ID, 0);  // reached the applier: stored
}

// ---- the send gate ----

struct sendHarness {
  ApplyHarness a;
  explicit sendHarness(std::function<void(Options&)> tweak = {}) : a(std::move(tweak)) {}
  // An empty string means the job may be sent; otherwise it is the code of the first reason that
  // applies.
  std::string reason(const std::string& id) { return a.s->LiveSendReason(base::Background(), id); }
};

// The gate asks three things in turn: whether the job may already have been sent, whether a usable
// dry run exists, and whether the daily cap is reached. A job stored with the harness's defaults
// passes all three, so the cases change just what they test. An unknown job is answered as
// possibly sent, since nothing can be read to rule that out.
TEST(LiveSendReason, ReasonsInOrder) {
  struct Case {
    const char* name;
    std::function<void(sendHarness&)> setup;
    std::string want;
  };
  const Case cases[] = {
      {"sendable", [](sendHarness& h) { h.a.job(kBatchJob); }, ""},
      {"unknown job", [](sendHarness&) {}, "may_have_been_sent"},
      {"applied", [](sendHarness& h) { h.a.job(kBatchJob, store::StatusApplied); },
       "may_have_been_sent"},
      {"applying", [](sendHarness& h) { h.a.job(kBatchJob, store::StatusApplying); },
       "may_have_been_sent"},
      {"click still recorded",
       [](sendHarness& h) {
         h.a.job(kBatchJob);
         // A failed ASSERT leaves the lambda, not the test; the comparison in the loop would then
         // fail too.
         ASSERT_TRUE(store::MarkSubmitClicked(h.a.st(), kBatchJob, kT0).has_value());
       },
       "may_have_been_sent"},
      {"no dry run", [](sendHarness& h) { h.a.job(kBatchJob, store::StatusQueued, false); },
       "needs_fill"},
      {"dry run 7 days and a minute old",
       [](sendHarness& h) {
         h.a.job(kBatchJob, store::StatusQueued, false);
         // Tailored a day before the dry run, so the age of the dry run is what decides and not
         // the order of the two.
         h.a.tailor(kBatchJob, kT0.Add(-8 * 24 * base::Hour));
         // One minute beyond the seven days a dry run stays usable. The next case is one minute
         // inside and passes.
         h.a.dryRun(kBatchJob, kT0.Add(-7 * 24 * base::Hour - base::Minute));
       },
       "needs_fill"},
      {"dry run 7 days less a minute old",
       [](sendHarness& h) {
         h.a.job(kBatchJob, store::StatusQueued, false);
         h.a.tailor(kBatchJob, kT0.Add(-8 * 24 * base::Hour));
         h.a.dryRun(kBatchJob, kT0.Add(-7 * 24 * base::Hour + base::Minute));
       },
       ""},
      {"dry run before the latest tailoring",
       [](sendHarness& h) {
         h.a.job(kBatchJob);
         // Later than the dry run the harness stored with the job, so that fill used documents
         // since replaced.
         h.a.tailor(kBatchJob, kT0.Add(-30 * base::Minute));
       },
       "needs_fill"},
      {"an errored dry run is no fill",
       [](sendHarness& h) {
         h.a.job(kBatchJob, store::StatusQueued, false);
         // Recent enough and newer than any tailoring, but its error means the form was not
         // filled.
         h.a.dryRun(kBatchJob, kT0.Add(-base::Minute), kAdapter, "the page didn't load");
       },
       "needs_fill"},
      {"cap reached",
       [](sendHarness& h) {
         h.a.h.prof.Automation.DailyApplyCap = 3;
         // Three sent against a cap of three blocks the next send, as the gate compares with "at
         // least". Two sent, in the next case, leaves room for one.
         for (int i = 0; i < 3; ++i) h.a.sentToday("greenhouse:acme:s" + std::to_string(i));
         h.a.job(kBatchJob);
       },
       "cap"},
      {"below the cap",
       [](sendHarness& h) {
         h.a.h.prof.Automation.DailyApplyCap = 3;
         for (int i = 0; i < 2; ++i) h.a.sentToday("greenhouse:acme:s" + std::to_string(i));
         h.a.job(kBatchJob);
       },
       ""},
      {"no cap set: ten",
       [](sendHarness& h) {
         // Zero does not mean unlimited: a cap that is not above zero falls back to the default of
         // ten, which these ten sends use up.
         h.a.h.prof.Automation.DailyApplyCap = 0;
         for (int i = 0; i < 10; ++i) h.a.sentToday("greenhouse:acme:s" + std::to_string(i));
         h.a.job(kBatchJob);
       },
       "cap"},
      {"negative cap: ten, nine sent",
       [](sendHarness& h) {
         h.a.h.prof.Automation.DailyApplyCap = -4;
         // Minus four falls back to ten as well, and nine sent is one below it.
         for (int i = 0; i < 9; ++i) h.a.sentToday("greenhouse:acme:s" + std::to_string(i));
         h.a.job(kBatchJob);
       },
       ""},
      {"sent before clicked wins over cap",
       [](sendHarness& h) {
         h.a.h.prof.Automation.DailyApplyCap = 1;
         h.a.sentToday("greenhouse:acme:s0");
         // Both reasons hold, with a cap of one and one sent. The status is checked first, so the
         // user is told of the more serious one.
         h.a.job(kBatchJob, store::StatusApplying);
       },
       "may_have_been_sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case, or the sends counted today would add up from one case to the
    // next.
    sendHarness h;
    c.setup(h);
    EXPECT_EQ(h.reason(kBatchJob), c.want);
  }
}

TEST(LiveSendReason, NoCapWithoutTheProfile) {
  bool fail = false;
  sendHarness h([&](Options& o) {
    auto profiles = o.Profiles;
    o.Profiles = [&fail, profiles](const base::Context& c) -> base::Result<profile::Profile> {
      if (fail) return base::Fail(base::Error::New("profile unreadable"));
      return profiles(c);
    };
  });
  // One sent against a cap of one, so the cap blocks while the profile can be read.
  h.a.h.prof.Automation.DailyApplyCap = 1;
  h.a.sentToday("greenhouse:acme:s0");
  h.a.job(kBatchJob);
  EXPECT_EQ(h.reason(kBatchJob), "cap");
  fail = true;
  // Same job and same count, but with the profile unreadable there is no cap to compare with, and
  // the user's own send goes ahead.
  EXPECT_EQ(h.reason(kBatchJob), "");
}

TEST(LiveSendReason, PinnedAdapterNeedsAFullIdentity) {
  // Makes the service demand a pinned adapter for every job in this test.
  sendHarness h([](Options& o) { o.NeedsAdapterPin = [](const jobs::Job&) { return true; }; });
  // Stored without the default dry run, whose complete identity would satisfy the gate at once.
  h.a.job(kBatchJob, store::StatusQueued, false);
  adapterid::Identity partial = kAdapter;
  // One blank field is enough to make the identity incomplete.
  partial.AdapterPolicy = "";
  h.a.dryRun(kBatchJob, kT0.Add(-base::Hour), partial);
  EXPECT_EQ(h.reason(kBatchJob), "needs_fill");
  // Newer than the partial run and complete, so it becomes the fill that counts.
  h.a.dryRun(kBatchJob, kT0.Add(-30 * base::Minute));
  EXPECT_EQ(h.reason(kBatchJob), "");
}

// ---- sending from a tab ----

// A send that calls the hook and, when it lets the click happen, is
// confirmed.
ApplyAttempt clickAndConfirm(const std::function<base::Status()>& beforeClick) {
  ApplyAttempt at;
  // Called from another thread, which the hook has to allow for.
  base::Status gate = onThread([&] { return beforeClick(); });
  if (!gate) {
    // A refused hook means no click: the error is passed on and nothing is marked as submitted.
    at.err = gate.error();
    return at;
  }
  // Assigns through the base class, so only the adapter fields of the run change.
  at.run.adapterid::Identity::operator=(kAdapter);
  // Clicked is left unset on purpose, as SendFromTab works it out from the hook and from
  // Submitted.
  at.run.Submitted = true;
  at.run.Confirmation = "thank_you_page";
  return at;
}

// Tells a refusal by the gate from other failures. Null covers both no error and an error of
// another kind, so callers that care check err as well.
const ErrLiveSend* refusal(const ApplyAttempt& at) {
  return at.err ? base::As<ErrLiveSend>(*at.err) : nullptr;
}

TEST(SendFromTab, SentIsRecordedAsASubmit) {
  sendHarness h;
  h.a.job(kBatchJob);
  std::optional<store::JobRecord> atClick;
  ApplyAttempt at = h.a.s->SendFromTab(base::Background(), kBatchJob,
                                       [&](const std::function<base::Status()>& hook) {
                                         // The job is moved before the send starts, so a second
                                         // caller already finds it applying.
                                         EXPECT_EQ(store::testing::MustJob(h.a.st(), kBatchJob).Status,
                                                   "applying");
                                         ApplyAttempt out = clickAndConfirm(hook);
                                         // Read after the hook but before SendFromTab resumes, the
                                         // one moment when the recorded click can be seen on a
                                         // send that succeeds.
                                         atClick = store::testing::MustJob(h.a.st(), kBatchJob);
                                         return out;
                                       });
  ASSERT_FALSE(at.err) << at.err->Message();
  ASSERT_TRUE(atClick);
  EXPECT_TRUE(atClick->SubmitClickedAt.has_value());  // before the click returned
  EXPECT_EQ(at.run.Mode, "submit");
  EXPECT_EQ(at.run.JobID, kBatchJob);
  EXPECT_TRUE(at.run.Clicked);
  EXPECT_NE(at.run.ID, 0);
  // The fake set no reviewed adapter; it is copied from the dry run the gate accepted.
  EXPECT_TRUE(at.run.ReviewedAdapter.Equal(kAdapter));
  // The fake left the start time empty, so the service fills it from its clock, which stands at
  // kT0.
  EXPECT_EQ(at.run.StartedAt, kT0);
  store::JobRecord rec = store::testing::MustJob(h.a.st(), kBatchJob);
  EXPECT_EQ(rec.Status, "applied");
  // A known outcome clears the mark, which exists to hold back sends whose result is uncertain.
  EXPECT_FALSE(rec.SubmitClickedAt.has_value());
  auto apps = store::Applications(h.a.st());
  ASSERT_TRUE(apps);
  ASSERT_EQ(apps->size(), 1u);
  EXPECT_EQ(h.a.payloads<ApplyOutcome>("apply:outcome").size(), 1u);
  // At least two: one for the move to applying and one for the recorded click. Finishing the run
  // may add more, so the exact number is not fixed.
  EXPECT_GE(h.a.h.eventsNamed("jobs:changed").size(), 2u);
  // Sent: the tab cannot send it again.
  EXPECT_EQ(h.reason(kBatchJob), "may_have_been_sent");
}

TEST(SendFromTab, RefusedByTheGate) {
  sendHarness h;
  // Stored without a dry run, which the gate reports as needing a fill.
  h.a.job(kBatchJob, store::StatusQueued, false);
  bool called = false;
  ApplyAttempt at = h.a.s->SendFromTab(base::Background(), kBatchJob,
                                       [&](const std::function<base::Status()>&) {
                                         called = true;
                                         return ApplyAttempt{};
                                       });
  ASSERT_TRUE(refusal(at));
  EXPECT_EQ(refusal(at)->Reason, "needs_fill");
  EXPECT_EQ(at.err->Message(), "pipeline: the send was refused: needs_fill");
  EXPECT_FALSE(called);
  // A refusal returns before the run is filled in, so it has no job id and nothing is stored for
  // it.
  EXPECT_TRUE(at.run.JobID.empty());
  EXPECT_TRUE(h.a.stored(kBatchJob).empty());
  // An unknown job: the store's own error, not a refusal.
  ApplyAttempt unknown = h.a.s->SendFromTab(
      base::Background(), "nope", [&](const std::function<base::Status()>&) {
        called = true;
        return ApplyAttempt{};
      });
  ASSERT_TRUE(unknown.err);
  EXPECT_TRUE(base::Is(*unknown.err, store::ErrNotFound));
  // The error's type is what lets a caller show a refusal differently from a failed read.
  EXPECT_FALSE(refusal(unknown));
  EXPECT_FALSE(called);
}

TEST(SendFromTab, NotClickedPutsTheJobBack) {
  struct Case {
    const char* name;
    std::string status;
    std::function<ApplyAttempt(const std::function<base::Status()>&)> send;
    base::Context ctx;
    std::string error;
  };
  // Cancelled before the cases are built, so the hook finds it done on its first check and returns
  // before recording a click.
  auto [cancelled, cancel] = base::WithCancel(base::Background());
  cancel();
  // The second case keeps the context's own wording, "context canceled": the short "cancelled" is
  // set by SendFromTab just for runs that were clicked.
  const Case cases[] = {
      {"failed before the hook", std::string(store::StatusQueued),
       [](const std::function<base::Status()>&) {
         ApplyAttempt at;
         at.err = base::Error::New("the tab was closed");
         return at;
       },
       base::Background(), "the tab was closed"},
      {"hook refused: cancelled", std::string(store::StatusQueued), clickAndConfirm, cancelled,
       "context canceled"},
      {"from failed, keeping its reason", std::string(store::StatusFailed),
       [](const std::function<base::Status()>&) {
         ApplyAttempt at;
         at.err = base::Error::New("the tab was closed");
         return at;
       },
       base::Background(), "the tab was closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sendHarness h;
    h.a.job(kBatchJob);
    if (c.status == store::StatusFailed) {
      // Stored with a reason, to see that putting the job back restores the reason along with the
      // status.
      ASSERT_TRUE(store::SetJobStatus(h.a.st(), kBatchJob, store::StatusFailed, "earlier failure")
                      .has_value());
    }
    ApplyAttempt at = h.a.s->SendFromTab(c.ctx, kBatchJob, c.send);
    ASSERT_TRUE(at.err);
    // The gate let the job through; the failure came later, from the send or the hook.
    EXPECT_FALSE(refusal(at));
    EXPECT_FALSE(at.run.Clicked);
    EXPECT_EQ(at.run.Error, c.error);
    EXPECT_NE(at.run.ID, 0);
    // The dry run's adapter stands in for the one the send did not name.
    EXPECT_TRUE(static_cast<const adapterid::Identity&>(at.run).Equal(kAdapter));
    store::JobRecord rec = store::testing::MustJob(h.a.st(), kBatchJob);
    EXPECT_EQ(rec.Status, c.status);
    if (c.status == store::StatusFailed) {
      EXPECT_EQ(rec.FailReason, "earlier failure");
    }
    EXPECT_FALSE(rec.SubmitClickedAt.has_value());
    auto runs = h.a.stored(kBatchJob);
    // The dry run and the failed attempt. The newest comes first, so the submit is at index 0.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Mode, "submit");
    EXPECT_FALSE(runs[0].Clicked);
    EXPECT_EQ(runs[0].Error, c.error);
    // Not clicked: it may be sent from the tab again.
    EXPECT_EQ(h.reason(kBatchJob), "");
  }
}

TEST(SendFromTab, ClickedWithoutAConfirmedSuccess) {
  struct Case {
    const char* name;
    bool cancelAfterClick;
    // False plays a browser that reports a click in its run without having called the hook.
    bool viaHook;
    std::string error;
  };
  // The run's error adds the cause in brackets, while the job's fail reason is this text alone.
  const std::string head = std::string(kMayHaveBeenSent);
  const Case cases[] = {
      {"no confirmation", false, true, head + " (no confirmation seen)"},
      {"cancelled after the click", true, true, head + " (cancelled)"},
      {"clicked without the hook", false, false, head + " (no confirmation seen)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sendHarness h;
    h.a.job(kBatchJob);
    auto [ctx, cancel] = base::WithCancel(base::Background());
    ApplyAttempt at = h.a.s->SendFromTab(ctx, kBatchJob, [&](const std::function<base::Status()>& hook) {
      ApplyAttempt out;
      if (c.viaHook) {
        base::Status gate = hook();
        EXPECT_TRUE(gate.has_value());
      } else {
        // SendFromTab sees that the hook recorded nothing and marks the click itself, so the job
        // ends as in the other cases.
        out.run.Clicked = true;
      }
      // After the hook, since a context cancelled earlier would make the hook refuse and no click
      // would count.
      if (c.cancelAfterClick) cancel();
      return out;
    });
    EXPECT_TRUE(at.run.Clicked);
    EXPECT_EQ(at.run.Error, c.error);
    store::JobRecord rec = store::testing::MustJob(h.a.st(), kBatchJob);
    EXPECT_EQ(rec.Status, "failed");
    EXPECT_EQ(rec.FailReason, head);
    // The mark stays while the result is unknown. It is what keeps the gate closed until the user
    // has checked.
    EXPECT_TRUE(rec.SubmitClickedAt.has_value());
    EXPECT_EQ(h.reason(kBatchJob), "may_have_been_sent");
    // Ends the context in the cases that did not cancel it themselves.
    cancel();
  }
}

// The guard held the form's submission as the page changed a field on the
// press: with nothing else gone after the click nothing was sent, and the
// tab may send the job again; with another request gone, it may have been
// sent, the reason beside it.
TEST(SendFromTab, AHeldSendSaysWhetherAnythingWasSent) {
  // The message shown to the user names the label but neither of the two values.
  const std::vector<apply::FormDifference> d = {
      {.Label = "First name", .FieldType = "text", .Want = "Maria", .Have = "Mallory", .Reason = "rewritten"}};
  for (const bool nothingLeft : {true, false}) {
    SCOPED_TRACE(nothingLeft ? "nothing left" : "another request left");
    sendHarness h;
    h.a.job(kBatchJob);
    ApplyAttempt at = h.a.s->SendFromTab(base::Background(), kBatchJob, [&](const std::function<base::Status()>& hook) {
      ApplyAttempt out;
      // The click is recorded in both variants, so the error returned next is all that separates
      // them.
      EXPECT_TRUE(hook().has_value());
      // Both errors describe the same changed field, but just the first also says that nothing
      // left the page.
      out.err = nothingLeft ? apply::heldNotSent(d) : apply::formDiffers(d);
      return out;
    });
    // Stays true even when nothing was sent: the button was pressed, and the run says so.
    EXPECT_TRUE(at.run.Clicked);
    store::JobRecord rec = store::testing::MustJob(h.a.st(), kBatchJob);
    if (nothingLeft) {
      EXPECT_EQ(at.run.Error, "the page changed \u201cFirst name\u201d as Send was pressed; nothing was sent");
      EXPECT_EQ(rec.Status, store::StatusQueued);
      // The mark has to go with the status, because the gate refuses a job on either one.
      EXPECT_FALSE(rec.SubmitClickedAt.has_value());
      EXPECT_EQ(h.reason(kBatchJob), "");
      std::vector<ApplyOutcome> outcomes = h.a.payloads<ApplyOutcome>("apply:outcome");
      ASSERT_EQ(outcomes.size(), 1u);
      // Gives listeners a code of its own for this ending, so they need not read the message.
      EXPECT_EQ(outcomes[0].Problem, "held_not_sent");
      // The checks below belong to the other variant, where a request did leave.
      continue;
    }
    EXPECT_EQ(at.run.Error, std::string(kMayHaveBeenSent) +
                                " (the page changed \u201cFirst name\u201d as Send was pressed, and another request "
                                "of the page left after the click)");
    // With something gone after the click the result is uncertain, so the job fails and the tab
    // may not send it again.
    EXPECT_EQ(rec.Status, store::StatusFailed);
    EXPECT_EQ(h.reason(kBatchJob), "may_have_been_sent");
  }
}

TEST(SendFromTab, TwoSendsOfOneJobAtOnce) {
  sendHarness h;
  h.a.job(kBatchJob);
  // Holds both threads until the other has arrived, so the calls overlap as closely as possible.
  std::latch ready(2);
  std::promise<void> loserDone;
  // Shared because the send may run on either thread, and a plain future can be waited on by one
  // owner only.
  std::shared_future<void> loserDoneF = loserDone.get_future().share();
  std::atomic<int> sends{0};
  auto send = [&](const std::function<base::Status()>& hook) {
    ++sends;
    // The winner holds its send open until the other call has returned.
    loserDoneF.wait();
    return clickAndConfirm(hook);
  };
  auto one = [&] {
    ready.arrive_and_wait();
    ApplyAttempt at = h.a.s->SendFromTab(base::Background(), kBatchJob, send);
    // Set by the call that lost, which frees the winner waiting inside its send. The loser may be
    // refused by the gate, when it already reads applying, or by the conditional status move, when
    // both read queued; the reason is the same.
    if (refusal(at)) loserDone.set_value();
    return at;
  };
  auto f1 = std::async(std::launch::async, one);
  auto f2 = std::async(std::launch::async, one);
  ApplyAttempt r1 = f1.get();
  ApplyAttempt r2 = f2.get();
  // The loser was refused before its send was called.
  EXPECT_EQ(sends.load(), 1);
  // Either thread may win, so the results are told apart by the refusal and not by their order.
  const ApplyAttempt& lost = refusal(r1) ? r1 : r2;
  const ApplyAttempt& won = refusal(r1) ? r2 : r1;
  ASSERT_TRUE(refusal(lost));
  EXPECT_EQ(refusal(lost)->Reason, "may_have_been_sent");
  EXPECT_FALSE(won.err);
  EXPECT_TRUE(won.run.Submitted);
  EXPECT_EQ(store::testing::MustJob(h.a.st(), kBatchJob).Status, "applied");
  EXPECT_EQ(h.a.stored(kBatchJob).size(), 2u);  // the dry run and one submit
}

TEST(SendFromTab, ResultIdentityIsKeptButReviewedIsTheDryRuns) {
  sendHarness h;
  h.a.job(kBatchJob);
  adapterid::Identity other = kAdapter;
  // One differing field is enough to make the identities unequal.
  other.AdapterVersion = "9.9.9";
  ApplyAttempt at = h.a.s->SendFromTab(base::Background(), kBatchJob,
                                       [&](const std::function<base::Status()>& hook) {
                                         ApplyAttempt out = clickAndConfirm(hook);
                                         out.run.adapterid::Identity::operator=(other);
                                         // Claims the wrong reviewed adapter as well; SendFromTab
                                         // overwrites it with the dry run's, which is the one the
                                         // user looked at.
                                         out.run.ReviewedAdapter = other;
                                         return out;
                                       });
  // The identity the send reports is kept, as the dry run's stands in only when the send names
  // none.
  EXPECT_TRUE(static_cast<const adapterid::Identity&>(at.run).Equal(other));
  EXPECT_TRUE(at.run.ReviewedAdapter.Equal(kAdapter));
  // Sent with another adapter than the reviewed one: said in the run.
  EXPECT_NE(at.run.Error.find(kOtherAdapter), std::string::npos);
}

}  // namespace
}  // namespace kestrova::pipeline
