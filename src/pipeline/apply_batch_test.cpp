// Apply batches over a fake applier: guards, the daily cap, cancellation,
// one application's refusals and endings, and what the interface hears.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "adapterfault/known_errors.h"
#include "pipeline/apply_test_support.h"
#include "pipeline/review_open.h"
#include "store/applications.h"
#include "store/submission.h"
#include "store/tracker.h"

namespace kestrova::pipeline {
namespace {

using testing::ApplyHarness;
using testing::kAdapter;
using testing::kT0;
using testing::onThread;

// applyJobs checks the mode first, then the applier, then the lock and the ids. Each block builds
// its own harness, so a lock or lease left behind by one case can't make the next one pass or
// fail.
TEST(ApplyBatch, RefusedBeforeItStarts) {
  {
    ApplyHarness a;
    // The mode is checked before the ids are looked at, so an empty list is enough to reach this
    // refusal. The whole call fails here, whereas a refused job is reported inside its own run.
    auto r = a.s->ApplyJobs(base::Background(), {}, "send");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "pipeline: unknown apply mode \"send\"");
  }
  {
    ApplyHarness a([](Options& o) { o.Applier = nullptr; });
    auto r = a.s->ApplyJobs(base::Background(), {}, "dry_run");
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), ErrNoApplier));
  }
  {
    // An unknown id is found before the lease is taken: no lease, no run,
    // and the batch lock is free again.
    ApplyHarness a;
    // Just the first of the two ids is stored. The lookup loop accepts it and stops at "nope", so
    // one unknown id turns away the whole batch, known jobs included.
    a.job("greenhouse:acme:1");
    auto r = a.s->ApplyJobs(base::Background(), {"greenhouse:acme:1", "nope"}, "dry_run");
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), store::ErrNotFound)) << r.error().Message();
    EXPECT_TRUE(a.applier.seen().empty());
    EXPECT_FALSE(a.leaseStored());
    // On an unknown id applyJobs unlocks the batch lock by hand, as its releaser does not exist
    // yet at that point. If that unlock were lost, this call would come back with
    // ErrApplyInProgress.
    EXPECT_TRUE(a.s->ApplyJobs(base::Background(), {}, "dry_run").has_value());
  }
}

// An empty list skips both loops over the ids but still goes through the lock, the lease, the
// profile read and the count of today's sends, so the result is an empty vector and not an error.
TEST(ApplyBatch, EmptyListStillTakesAndReleasesTheLease) {
  bool heldDuring = false;
  // The profile is read inside the batch: the lease must be held then.
  ApplyHarness a([&](Options& opts) {
    // The pointer is taken out here and captured by value, because the profile callback runs
    // later, during ApplyJobs, when this setup lambda and its locals are gone. heldDuring is
    // captured by reference and is declared before the harness, so it outlives it.
    store::Store* st = opts.Store;
    opts.Profiles = [&heldDuring, st](const base::Context&) -> base::Result<profile::Profile> {
      // Asking under a foreign owner name makes the service's own lease count as another's. The
      // time must be the system clock's, since holdApplyLease stamps the lease with that clock and
      // not with the service's.
      auto held = store::LeaseHeldByOther(*st, store::kApplyLease, "someone:else",
                                          base::SystemClock().Now());
      heldDuring = held.has_value() && held->Held;
      return profile::New();
    };
  });
  auto r = a.s->ApplyJobs(base::Background(), {}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(r->empty());
  EXPECT_TRUE(heldDuring);
  // The lease is given up by the releaser's destructor as applyJobs returns, so it can be checked
  // as soon as the call is over.
  EXPECT_FALSE(a.leaseStored());
}

// The second batch is started from inside the first one's applier call. That guarantees the first
// still holds the lock, with no sleeps or timing involved.
TEST(ApplyBatch, SecondBatchDuringOneIsRefusedAtOnce) {
  ApplyHarness a;
  a.job("greenhouse:acme:1");
  a.job("greenhouse:acme:2");
  std::string second;
  a.applier.per_job["greenhouse:acme:1"] = [&](const base::Context& ctx, const jobs::Job& j,
                                               const ApplicantFiles& f, std::string_view m) {
    // get() blocks the first batch until the second call returns. The refusal therefore has to
    // come from a try_lock: if the second call waited for the lock, each batch would wait for the
    // other and the test would hang.
    auto other = std::async(std::launch::async, [&] {
      return a.s->ApplyJobs(base::Background(), {"greenhouse:acme:2"}, "dry_run");
    }).get();
    second = other ? "ran" : other.error().Message();
    return testing::fillAndSend(ctx, j, f, m);
  };
  auto r = a.s->ApplyJobs(base::Background(), {"greenhouse:acme:1", "greenhouse:acme:2"},
                          "dry_run");
  ASSERT_TRUE(r) << r.error().Message();
  // This is the bare text of the refusal by the lock inside the process. A refusal by the lease
  // would go on with "in another Kestrova process" and a pid, so the match also shows which guard
  // answered.
  EXPECT_EQ(second, "pipeline: an apply batch is already in progress");
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].Error, "");
  EXPECT_EQ((*r)[1].Error, "");
  // Job 2 appears once, from the first batch. The refused call did not reach the applier with it.
  EXPECT_EQ(a.applier.seen(),
            (std::vector<std::string>{"greenhouse:acme:1 dry_run", "greenhouse:acme:2 dry_run"}));
}

// With a cap of 3 and two sends already today, one submit is left. If job 1 clicks, the count goes
// from 2 to 3 and jobs 2 and 3 are capped. If job 1 fails before the click, the count stays at 2,
// job 2 takes the last place and job 3 is capped.
TEST(ApplyBatch, DailyCapCountsClickedSubmits) {
  struct Case {
    const char* name;
    bool firstClicks;
    std::vector<std::string> errors;  // per job
  };
  const std::string capped = "daily apply cap reached (3)";
  const Case cases[] = {
      {"clicked", true, {"", capped, capped}},
      {"not clicked", false, {"x", "", capped}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApplyHarness a;
    a.h.prof.Automation.DailyApplyCap = 3;
    // applyJobs reads today's sends from the store once, before its loop, and from then on adds to
    // its own count after each clicked run. These two give it a starting value of 2.
    a.sentToday("greenhouse:acme:s1");
    a.sentToday("greenhouse:acme:s2");
    for (const char* id : {"greenhouse:acme:1", "greenhouse:acme:2", "greenhouse:acme:3"}) {
      a.job(id);
    }
    if (!c.firstClicks) {
      // The first one stops before the click: it is not counted.
      a.applier.per_job["greenhouse:acme:1"] = [](const base::Context&, const jobs::Job&,
                                                  const ApplicantFiles&, std::string_view) {
        ApplyAttempt at;
        // Calling the base class's assignment copies just the adapter identity into the run and
        // leaves its other fields alone. The same form is used wherever a test fills in an
        // identity.
        at.run.adapterid::Identity::operator=(kAdapter);
        at.err = base::Error::New("x");
        return at;
      };
    }
    auto r = a.s->ApplyJobs(base::Background(),
                            {"greenhouse:acme:1", "greenhouse:acme:2", "greenhouse:acme:3"},
                            "submit");
    ASSERT_TRUE(r) << r.error().Message();
    ASSERT_EQ(r->size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*r)[i].Error, c.errors[i]) << i;
    // Cap refusals are not stored.
    EXPECT_TRUE(a.stored("greenhouse:acme:3").size() == 1u);  // only its dry run
  }
}

// The cap of 1 is already used up, so a submit would be refused at once. The cap check applies to
// submits alone, so both dry runs go ahead.
TEST(ApplyBatch, DryRunsIgnoreTheCap) {
  ApplyHarness a;
  a.h.prof.Automation.DailyApplyCap = 1;
  a.sentToday("greenhouse:acme:s1");
  a.job("greenhouse:acme:1");
  a.job("greenhouse:acme:2");
  auto r = a.s->ApplyJobs(base::Background(), {"greenhouse:acme:1", "greenhouse:acme:2"},
                          "dry_run");
  ASSERT_TRUE(r);
  for (const auto& run : *r) {
    EXPECT_EQ(run.Error, "");
    // A run turned away by the batch loop carries ID 0. A non-zero ID shows that the job was
    // really run and stored.
    EXPECT_NE(run.ID, 0);
  }
}

// No cap is set in this test, and applyJobs falls back to kDefaultDailyCap when the profile's
// value is below 1. Ten sends meet the limit exactly: the check is sent >= cap, so 10 >= 10
// already refuses the first submit.
TEST(ApplyBatch, DefaultCapIsTen) {
  ApplyHarness a;
  for (int i = 0; i < 10; ++i) a.sentToday("greenhouse:acme:s" + std::to_string(i));
  a.job("greenhouse:acme:1");
  auto r = a.s->ApplyJobs(base::Background(), {"greenhouse:acme:1"}, "submit");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].Error, "daily apply cap reached (10)");
}

// A stop pressed while a batch is still starting (the lock taken, its
// cancel hook not yet set) cancels that batch; it never reaches the next.
TEST(ApplyBatch, AStopWhileTheBatchStartsIsKept) {
  ApplyHarness a;
  // The test calls the two starting steps of a batch itself, to stand in the gap between them. The
  // lock is now held while cancelApply_ is still empty, which is the state in which CancelApply
  // sets cancelPending_.
  ASSERT_TRUE(a.s->tryApplyLock());
  EXPECT_TRUE(a.s->CancelApply(base::Background()).has_value());
  // lockedApply sets the cancel hook and takes up the pending stop under one hold of cancelMu_, so
  // a stop falls either before it and is kept, or after it and finds the hook. The batch still
  // starts without an error; the stop shows as a context that is already done.
  base::Result<Service::lockedBatch> b = a.s->lockedApply(base::Background());
  ASSERT_TRUE(b) << b.error().Message();
  EXPECT_TRUE(b->ctx.Done());
  // applyJobs leaves this call to its releaser; here it has to be made by hand. It clears the
  // hook, stops the renewal, gives up the lease and unlocks the batch lock, without which the
  // ApplyJobs below would be refused.
  b->release();

  // The stop was that batch's: the next one runs its job.
  a.job("greenhouse:acme:1");
  auto r = a.s->ApplyJobs(base::Background(), {"greenhouse:acme:1"}, "dry_run");
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].Error, "");
}

TEST(ApplyBatch, CancelDuringTheThirdOfFive) {
  ApplyHarness a;
  std::vector<std::string> ids;
  for (int i = 1; i <= 5; ++i) {
    ids.push_back("greenhouse:acme:" + std::to_string(i));
    a.job(ids.back());
  }
  // With no hook set and the lock free, CancelApply records nothing. If it did leave a mark
  // behind, the first two jobs below would come back as cancelled.
  EXPECT_TRUE(a.s->CancelApply(base::Background()).has_value());  // none running: nothing
  a.applier.per_job[ids[2]] = [&](const base::Context& ctx, const jobs::Job&,
                                  const ApplicantFiles&, std::string_view) {
    // Cancelling from another thread while a job runs can't deadlock on cancelMu_: the batch holds
    // that mutex just while it sets or clears the hook, not during a job.
    EXPECT_TRUE(onThread([&] { return a.s->CancelApply(base::Background()); }).has_value());
    ApplyAttempt at;
    // ctx.Err() holds a value as long as the context is live and an error once it is cancelled.
    // Had the stop not reached this job's context, the run would carry "not cancelled" and the
    // check on its error would fail.
    at.err = ctx.Err().has_value() ? base::Error::New("not cancelled") : ctx.Err().error();
    return at;
  };
  auto r = a.s->ApplyJobs(base::Background(), ids, "dry_run");
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_EQ(r->size(), 5u);
  EXPECT_EQ((*r)[0].Error, "");
  EXPECT_EQ((*r)[1].Error, "");
  EXPECT_EQ((*r)[2].Error, "cancelled");
  EXPECT_NE((*r)[2].ID, 0);  // ended and stored
  // Job 3 was already running, so it ends through applyOne and is stored. Jobs 4 and 5 meet the
  // Done() check at the top of the loop and get a refused run each, so the result still has one
  // entry per id, in the order asked.
  for (size_t i = 3; i < 5; ++i) {
    EXPECT_EQ((*r)[i].Error, "cancelled");
    EXPECT_EQ((*r)[i].ID, 0);  // refused, not stored
  }
  EXPECT_EQ(a.applier.seen().size(), 3u);
  EXPECT_FALSE(a.leaseStored());
  // The next batch runs normally.
  auto again = a.s->ApplyJobs(base::Background(), {ids[3]}, "dry_run");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0].Error, "");
}

// ---- one submit ----

TEST(ApplySubmit, SentRecordsTheApplicationAndClearsTheClick) {
  ApplyHarness a;
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  a.applier.fallback = [](const base::Context& c, const jobs::Job& j, const ApplicantFiles& f,
                          std::string_view m) {
    EXPECT_FALSE(f.Answer);  // a submit answers nothing anew
    EXPECT_EQ(f.DryRunAnswers.size(), 1u);
    EXPECT_TRUE(f.ReviewedAdapter.Equal(kAdapter));
    ApplyAttempt at = testing::fillAndSend(c, j, f, m);
    at.run.Screenshot = "PNG";
    // The two times are fixed because later checks are derived from them: the start gives the
    // stamp in the screenshot's name, and the 2.5 seconds between them are reported as a duration
    // of 3.
    at.run.StartedAt = kT0;
    at.run.FinishedAt = kT0.Add(2500 * base::Millisecond);
    return at;
  };
  auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  const store::ApplyRun& run = (*r)[0];
  EXPECT_EQ(run.Error, "");
  EXPECT_TRUE(run.Clicked);
  EXPECT_NE(run.ID, 0);
  ASSERT_TRUE(run.SideEffects.has_value());
  EXPECT_EQ(*run.SideEffects, (std::vector<std::string>{"click"}));
  store::JobRecord rec = store::testing::MustJob(a.st(), id);
  EXPECT_EQ(rec.Status, "applied");
  // A confirmed send removes the click mark again. Contrast the clicked but unconfirmed case,
  // where the mark stays and blocks the next submit.
  EXPECT_FALSE(rec.SubmitClickedAt.has_value());
  auto apps = store::Applications(a.st());
  ASSERT_TRUE(apps);
  ASSERT_EQ(apps->size(), 1u);
  EXPECT_EQ((*apps)[0].Method, "engine");
  EXPECT_EQ((*apps)[0].Title, "Engineer");
  // The screenshot, private to the user.
  const std::string dir = a.h.ts.dir.Join("files") + "/screenshots/greenhouse_acme_1";
  EXPECT_EQ(run.ScreenshotPath, dir + "/20240501T100000.000-submit.png");
  struct stat fs{}, ds{};
  // stat has to succeed before the mode bits mean anything. The 0777 mask drops the file type,
  // leaving read and write for the owner on the file and full access for the owner on its
  // directory.
  ASSERT_EQ(::stat(run.ScreenshotPath.c_str(), &fs), 0);
  ASSERT_EQ(::stat(dir.c_str(), &ds), 0);
  EXPECT_EQ(fs.st_mode & 0777, 0600u);
  EXPECT_EQ(ds.st_mode & 0777, 0700u);
  // What the interface heard.
  auto outcomes = a.payloads<ApplyOutcome>("apply:outcome");
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].Via, "manual");
  EXPECT_EQ(outcomes[0].Board, "greenhouse");
  EXPECT_TRUE(outcomes[0].Clicked && outcomes[0].Submitted);
  EXPECT_EQ(outcomes[0].Problem, "");
  EXPECT_EQ(outcomes[0].AdapterDigest, "aaaaaaaaaaaa");
  EXPECT_EQ(outcomes[0].DurationS, 3);
  auto progress = a.payloads<ApplyProgress>("apply:progress");
  // The number of stages in between is left open, so more may be added. At least three are
  // required before front(), [1] and back() are read as separate messages.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front().Stage, "opening");
  EXPECT_EQ(progress.front().Message, "Engineer at Acme");
  EXPECT_EQ(progress[1].Stage, "filling");  // from the applier's thread
  EXPECT_EQ(progress.back().Stage, "done");
  EXPECT_EQ(progress.back().Message, "thank_you_page");
}

TEST(ApplySubmit, WhatTheUserCorrectedInTheReviewTabIsSent) {
  ApplyHarness a;
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  // The dry run filled "a@b.c"; the user typed another address in the tab.
  a.applier.keptRun[id] = a.dryRunOf[id];
  a.applier.kept[id] = std::vector<KeptEdit>{
      {{.Label = "Email", .FieldType = "text", .Value = "ana@new.example", .Required = true},
       kT0.Add(-30 * base::Minute)}};
  std::vector<store::Draft> given;
  a.applier.fallback = [&](const base::Context& c, const jobs::Job& j, const ApplicantFiles& f, std::string_view m) {
    given = f.Drafts;
    return testing::fillAndSend(c, j, f, m);
  };
  // The review did not show the correction yet: nothing goes out, and the
  // review shows it now.
  auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_NE((*r)[0].Error.find("\"Email\""), std::string::npos) << (*r)[0].Error;
  EXPECT_TRUE(a.applier.seen().empty());
  EXPECT_EQ(store::testing::MustJob(a.st(), id).Status, store::StatusQueued);
  auto shown = a.s->GetJob(base::Background(), id);
  ASSERT_TRUE(shown) << shown.error().Message();
  ASSERT_FALSE(shown->ApplyRuns.empty());
  EXPECT_EQ(shown->ApplyRuns[0].Fields.at(0).Value, "ana@new.example");
  EXPECT_EQ(shown->ApplyRuns[0].Fields.at(0).Source, "draft");

  // Confirmed again, it is sent.
  r = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ((*r)[0].Error, "");
  EXPECT_EQ(a.applier.keptReads, (std::vector<std::string>{id, id}));
  // The correction reached the submit's fill and stays the job's draft.
  ASSERT_EQ(given.size(), 1u);
  // The key is made of the lower-cased label and the field type, with a third part that is empty
  // here. A draft is matched to its question by this key.
  EXPECT_EQ(given[0].FieldKey, "email|text|");
  EXPECT_EQ(given[0].Value, "ana@new.example");
  auto stored = store::Drafts(a.st(), id);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ((*stored)[0].Value, "ana@new.example");
}

// A dry run that left a required question open, answered since in the
// question inbox (a draft of the job): the review is complete and is sent,
// the answer filled from the draft, although the kept tab still shows the
// question as the dry run left it. Without the answer nothing is sent.
TEST(ApplySubmit, AQuestionAnsweredAfterTheDryRunIsSent) {
  const std::string id = "greenhouse:acme:1";
  const store::FieldResult shift{.Label = "Preferred shift", .FieldType = "select", .Required = true,
                                 .Intent = ""};
  struct Case {
    const char* name;
    std::vector<store::Draft> drafts;
    std::string error;  // "" when sent
  };
  // The third case has a draft, but for another question. It must give the same refusal as no
  // draft at all, so the check has to match the answer to the open field and not merely see that
  // some draft exists.
  const Case cases[] = {
      {"not answered", {}, openFieldsMessage({"Preferred shift"})},
      {"answered",
       {{.FieldKey = "preferred shift|select|", .Label = "Preferred shift", .FieldType = "select",
         .Value = "Evening"}},
       ""},
      {"another question answered",
       {{.FieldKey = "start date|text|", .Label = "Start date", .FieldType = "text", .Value = "May"}},
       openFieldsMessage({"Preferred shift"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApplyHarness a;
    // The last argument keeps the harness from storing its usual dry run. The test adds its own
    // below, because it needs one with a required field left unfilled.
    a.job(id, store::StatusQueued, false);
    store::ApplyRun run;
    run.adapterid::Identity::operator=(kAdapter);
    run.JobID = id;
    run.Mode = std::string(store::ModeDryRun);
    run.StartedAt = kT0.Add(-base::Hour);
    run.FinishedAt = kT0.Add(-base::Hour);
    run.Fields = {store::FieldResult{.Label = "Email", .FieldType = "text", .Value = "a@b.c"}};
    run.Unfilled = {shift};
    base::Result<int64_t> added = store::AddApplyRun(a.st(), run);
    ASSERT_TRUE(added.has_value());
    if (!c.drafts.empty()) {
      ASSERT_TRUE(store::SaveDraftAnswers(a.st(), id, c.drafts, kT0).has_value());
    }
    // The run's tab is open, nothing edited there.
    a.applier.keptRun[id] = *added;
    std::vector<store::Draft> given;
    a.applier.fallback = [&](const base::Context& ctx, const jobs::Job& j, const ApplicantFiles& f,
                             std::string_view m) {
      given = f.Drafts;
      return testing::fillAndSend(ctx, j, f, m);
    };
    auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ((*r)[0].Error, c.error);
    if (!c.error.empty()) {
      EXPECT_TRUE(a.applier.seen().empty());
      EXPECT_EQ(store::testing::MustJob(a.st(), id).Status, store::StatusQueued);
      continue;
    }
    EXPECT_EQ(store::testing::MustJob(a.st(), id).Status, "applied");
    // The send types the review: the email as the run filled it, the
    // shift as answered since.
    std::map<std::string, std::string> typed;
    // Collecting the drafts by label makes the comparison independent of the order in which they
    // were handed to the applier.
    for (const store::Draft& d : given) typed[d.Label] = d.Value;
    EXPECT_EQ(typed, (std::map<std::string, std::string>{{"Email", "a@b.c"}, {"Preferred shift", "Evening"}}));
    auto stored = store::Drafts(a.st(), id);
    ASSERT_TRUE(stored);
    // The applier was given two values, but one draft is stored: the user's own answer. The email
    // taken from the dry run is passed on for this send without becoming a draft of the job.
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ((*stored)[0].Value, "Evening");
    EXPECT_FALSE((*stored)[0].Blank);
  }
}

TEST(ApplySubmit, AReviewTabThatCannotBeReadBackSendsNothing) {
  ApplyHarness a;
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  a.applier.keptRun[id] = a.dryRunOf[id];
  // When the read fails, the service can't know whether the user changed something in the tab. It
  // refuses before the applier is called and leaves the job queued, so the submit can be tried
  // again.
  a.applier.kept[id] = base::Fail(base::Error::New("cdp: the page did not answer"));
  auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_NE((*r)[0].Error.find("could not be read back, so nothing was sent"), std::string::npos) << (*r)[0].Error;
  EXPECT_TRUE(a.applier.seen().empty());
  EXPECT_EQ(store::testing::MustJob(a.st(), id).Status, store::StatusQueued);
}

TEST(ApplySubmit, ClickedButUnconfirmedMayHaveBeenSent) {
  struct Case {
    std::string applierError;
    std::string stored;
  };
  const std::string head = "May have been sent — check your email/ATS before retrying";
  const Case cases[] = {
      {"", head + " (no confirmation seen)"},
      {"the page never changed", head + " (the page never changed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.applierError);
    ApplyHarness a;
    const std::string id = "greenhouse:acme:1";
    a.job(id);
    a.applier.fallback = [&](const base::Context& ctx, const jobs::Job& j,
                             const ApplicantFiles& f, std::string_view m) {
      // The helper performs a normal send, click included, and the result is then rewritten to one
      // without a confirmation. That gives the case in which the site may or may not have taken
      // the application.
      ApplyAttempt at = testing::fillAndSend(ctx, j, f, m);
      at.run.Submitted = false;
      at.run.Confirmation = "";
      if (!c.applierError.empty()) at.err = base::Error::New(c.applierError);
      return at;
    };
    auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].Error, c.stored);
    store::JobRecord rec = store::testing::MustJob(a.st(), id);
    EXPECT_EQ(rec.Status, "failed");
    // The job keeps the general warning alone, while the run's error adds the detail in brackets:
    // the applier's own error, or "no confirmation seen" when it gave none.
    EXPECT_EQ(rec.FailReason, head);
    EXPECT_TRUE(rec.SubmitClickedAt.has_value());  // a new submit stays refused
    auto outcomes = a.payloads<ApplyOutcome>("apply:outcome");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].Problem, "may_have_been_sent");
    EXPECT_EQ(a.stored(id).front().Error, c.stored);
    // The click is on record: the next submit is turned away.
    ASSERT_TRUE(store::SetJobStatus(a.st(), id, store::StatusQueued, "").has_value());
    auto again = a.s->ApplyJobs(base::Background(), {id}, "submit");
    ASSERT_TRUE(again);
    EXPECT_EQ(outcomeProblem((*again)[0].Error), "sent_before");
  }
}

// An applier may report a sent application without having called the gate. The service must then
// set Clicked itself: applyJobs counts a submit against the daily cap by that field, so a missed
// one would let the batch send more than the cap.
TEST(ApplySubmit, SubmittedWithoutClickCountsAsClicked) {
  ApplyHarness a;
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  a.applier.fallback = [](const base::Context&, const jobs::Job&, const ApplicantFiles&,
                          std::string_view) {
    ApplyAttempt at;
    at.run.adapterid::Identity::operator=(kAdapter);
    at.run.Submitted = true;  // the gate was never called
    return at;
  };
  auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(r);
  EXPECT_TRUE((*r)[0].Clicked);
  EXPECT_EQ((*r)[0].Error, "");
  EXPECT_EQ(store::testing::MustJob(a.st(), id).Status, "applied");
}

// Each refusal is reported inside the run while the call itself succeeds. Every case must leave
// the job's status and its stored runs as they were and must not reach the applier.
TEST(ApplySubmit, Refusals) {
  const std::string id = "greenhouse:acme:1";
  struct Case {
    const char* name;
    // ASSERT_TRUE needs a function returning void, so the setups return nothing. A failed one
    // leaves just its lambda: the test is marked as failed but goes on with the case.
    std::function<void(ApplyHarness&)> setup;
    std::string error;
  };
  const Case cases[] = {
      {"applied", [&](ApplyHarness& a) { a.job(id, store::StatusApplied); },
       "already applied; not submitting again"},
      {"clicked before",
       [&](ApplyHarness& a) {
         a.job(id);
         ASSERT_TRUE(store::MarkSubmitClicked(a.st(), id, kT0).has_value());
       },
       std::string(kSentBefore)},
      {"set aside closed",
       [&](ApplyHarness& a) {
         a.job(id);
         ASSERT_TRUE(store::SetJobStatus(a.st(), id, store::StatusFiltered,
                                         "Filtered: the posting expired").has_value());
       },
       std::string(kSetAsideClosed)},
      {"no résumé file",
       [&](ApplyHarness& a) {
         a.job(id);
         // remove() returns false when there was no file, so this also checks that the harness had
         // put the résumé there and that its absence is what gets refused.
         ASSERT_TRUE(std::filesystem::remove(a.h.ts.dir.Join("greenhouse_acme_1.pdf")));
       },
       std::string(kTailorMissing)},
      {"no dry run", [&](ApplyHarness& a) { a.job(id, store::StatusQueued, false); },
       std::string(kNoDryRun)},
      {"dry run too old",
       [&](ApplyHarness& a) {
         a.job(id, store::StatusQueued, false);
         // The dry run is one minute past seven days old. The tailoring is placed at eight days,
         // before the dry run, so that age is the reason for the refusal and not the order tested
         // in the next case.
         a.dryRun(id, kT0.Add(-(7 * 24 * base::Hour + base::Minute)));
         a.tailor(id, kT0.Add(-8 * 24 * base::Hour));
       },
       std::string(kNoDryRun)},
      {"dry run before the tailoring",
       [&](ApplyHarness& a) {
         a.job(id);
         a.tailor(id, kT0.Add(-base::Minute));
       },
       std::string(kNoDryRun)},
      {"saved with a missing field",
       [&](ApplyHarness& a) {
         a.job(id);
         const std::string missing[] = {"phone|text|phone"};
         ASSERT_TRUE(store::SetSavedWithMissing(a.st(), id, kT0, missing).has_value());
       },
       std::string(kNeedsFill)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApplyHarness a;
    c.setup(a);
    // The setups leave different statuses and numbers of runs, so both are read after the setup
    // and compared with themselves later, not with fixed values.
    const std::string before = store::testing::MustJob(a.st(), id).Status;
    const size_t runsBefore = a.stored(id).size();
    auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ((*r)[0].Error, c.error);
    EXPECT_EQ((*r)[0].ID, 0);
    EXPECT_TRUE(a.applier.seen().empty());
    EXPECT_EQ(store::testing::MustJob(a.st(), id).Status, before);
    EXPECT_EQ(a.stored(id).size(), runsBefore);
    // A refused submit is announced, with its outcome, but changes nothing.
    EXPECT_EQ(a.h.eventsNamed("apply:outcome").size(), 1u);
    EXPECT_TRUE(a.h.eventsNamed("jobs:changed").empty());
  }
}

TEST(ApplySubmit, SavedFormWithSeveralStepsIsSentFromItsTab) {
  ApplyHarness a;
  const std::string id = "greenhouse:acme:1";
  a.job(id, store::StatusQueued, false);
  store::ApplyRun dry;
  dry.adapterid::Identity::operator=(kAdapter);
  dry.JobID = id;
  dry.Mode = "dry_run";
  dry.StartedAt = kT0.Add(-2 * base::Minute);
  dry.FinishedAt = kT0.Add(-base::Minute);
  // Step is 1 here, while the fields in the other tests leave it unset. It tells the service that
  // the saved form has more than one step, and such a form is refused with a pointer to its tab.
  dry.Fields = {store::FieldResult{.Label = "Why us", .FieldType = "textarea", .Step = 1}};
  ASSERT_TRUE(store::AddApplyRun(a.st(), dry).has_value());
  const store::Draft drafts[] = {store::Draft{.JobID = id, .FieldKey = "why us|textarea|",
                                              .Label = "Why us", .FieldType = "textarea",
                                              .Value = "Because"}};
  ASSERT_TRUE(store::SaveFormDrafts(a.st(), id, drafts, kT0, {}).has_value());
  auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].Error, "This form has several steps; send it from its tab.");
}

TEST(ApplySubmit, AnotherAdapterInvalidatesTheReview) {
  ApplyHarness a;
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  // The copy differs from the reviewed identity in its version alone. That must be enough for the
  // gate to refuse, as the user reviewed what another version filled in.
  adapterid::Identity newer = kAdapter;
  newer.AdapterVersion = "1.3.0";
  a.applier.fallback = [&](const base::Context&, const jobs::Job&, const ApplicantFiles& f,
                           std::string_view) {
    ApplyAttempt at;
    at.run.adapterid::Identity::operator=(newer);
    base::Status gate = onThread([&] { return f.BeforeSubmit(newer); });
    EXPECT_FALSE(gate);
    // The gate's error is handed back as the attempt's error, and the service builds the final
    // message from it. An applier that dropped it would hide why nothing was sent.
    if (!gate) at.err = gate.error();
    return at;
  };
  auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(r);
  const std::string& err = (*r)[0].Error;
  // Just the beginning is compared, since the text goes on with the reviewed identity. The version
  // about to submit is looked for separately.
  EXPECT_TRUE(err.starts_with(std::string(kNoDryRun) + " (" + std::string(kAdapterChanged) +
                              "pipeline: the reviewed adapter can't be used for this submit: "
                              "reviewed "))
      << err;
  EXPECT_NE(err.find("about to submit with generic@1.3.0"), std::string::npos) << err;
  EXPECT_EQ(outcomeProblem(err), "adapter_changed");
  store::JobRecord rec = store::testing::MustJob(a.st(), id);
  EXPECT_EQ(rec.Status, "queued");
  EXPECT_FALSE(rec.SubmitClickedAt.has_value());
  auto latest = store::LatestDryRun(a.st(), id);
  ASSERT_TRUE(latest);
  EXPECT_FALSE(latest->has_value());  // the reviewed dry run no longer counts
}

TEST(ApplySubmit, CancelledBeforeTheClickPutsTheJobBack) {
  ApplyHarness a;
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  a.applier.fallback = [&](const base::Context& ctx, const jobs::Job&, const ApplicantFiles& f,
                           std::string_view) {
    EXPECT_TRUE(onThread([&] { return a.s->CancelApply(base::Background()); }).has_value());
    ApplyAttempt at;
    // The stop comes before the gate is asked, and the adapter is the reviewed one, so the
    // cancelled batch is the reason left for the gate to refuse. No click is recorded, and the job
    // can go back to queued.
    base::Status gate = onThread([&] { return f.BeforeSubmit(kAdapter); });
    EXPECT_FALSE(gate);  // the gate refuses a cancelled batch
    at.err = ctx.Err().has_value() ? base::Error::New("?") : ctx.Err().error();
    return at;
  };
  auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].Error, "cancelled");
  EXPECT_FALSE((*r)[0].Clicked);
  EXPECT_NE((*r)[0].ID, 0);
  store::JobRecord rec = store::testing::MustJob(a.st(), id);
  EXPECT_EQ(rec.Status, "queued");
  EXPECT_FALSE(rec.SubmitClickedAt.has_value());
}

TEST(ApplySubmit, ClosedPostingIsSetAside) {
  ApplyHarness a;
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  a.applier.fallback = [](const base::Context&, const jobs::Job&, const ApplicantFiles&,
                          std::string_view) {
    ApplyAttempt at;
    // Wrapping puts a prefix in front of the known error. The service has to recognise the closed
    // posting through it, and then files the job as filtered instead of failed.
    at.err = base::Wrap(adapterfault::ErrPostingClosed, "greenhouse");
    return at;
  };
  auto r = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(r);
  EXPECT_EQ(outcomeProblem((*r)[0].Error), "closed");
  store::JobRecord rec = store::testing::MustJob(a.st(), id);
  EXPECT_EQ(rec.Status, "filtered");
  EXPECT_EQ(rec.FilteredReason, "Filtered: the posting is closed");
}

// ---- dry runs ----

TEST(ApplyDryRun, FillsWithAnswersAndStoresTheRun) {
  ApplyHarness a;
  const std::string id = "greenhouse:acme:1";
  a.job(id, store::StatusQueued, false);
  a.applier.fallback = [](const base::Context& c, const jobs::Job& j, const ApplicantFiles& f,
                          std::string_view m) {
    ApplyAttempt at = testing::fillAndSend(c, j, f, m);
    // The same callback also serves the submit further down, where these conditions are reversed:
    // a submit has a gate and no Answer. The checks are therefore limited to the dry run.
    if (m == store::ModeDryRun) {
      EXPECT_TRUE(f.Answer);
      EXPECT_TRUE(f.AnswerQuestions);
      EXPECT_FALSE(f.BeforeSubmit);
      at.run.Clicked = true;  // a dry run never counts as clicked
    }
    return at;
  };
  auto r = a.s->ApplyJobs(base::Background(), {id}, "dry_run");
  ASSERT_TRUE(r);
  const store::ApplyRun& run = (*r)[0];
  EXPECT_EQ(run.Error, "");
  EXPECT_FALSE(run.Clicked);
  EXPECT_TRUE(run.ReviewedAdapter.IsZero());
  EXPECT_TRUE(run.Equal(kAdapter));
  EXPECT_EQ(a.stored(id).size(), 1u);
  store::JobRecord rec = store::testing::MustJob(a.st(), id);
  EXPECT_EQ(rec.Status, "queued");  // dry runs never move the status
  EXPECT_FALSE(rec.VivizevAt.IsZero());  // put on the tracker board
  EXPECT_TRUE(a.h.eventsNamed("apply:outcome").empty());
  // The submit that follows is based on it.
  auto sent = a.s->ApplyJobs(base::Background(), {id}, "submit");
  ASSERT_TRUE(sent);
  EXPECT_EQ((*sent)[0].Error, "");
  EXPECT_EQ(store::testing::MustJob(a.st(), id).Status, "applied");
}

TEST(ApplyDryRun, RefusedWhenTheSiteCannotBeFilled) {
  // No filler takes the site: without its own CanAutoApply the service
  // would ask the engine's adapters, which take Greenhouse.
  ApplyHarness a([](Options& o) {
    // Both hooks have to refuse. With CanTryApply left open, the test would not show that a site
    // no filler takes is turned away.
    o.CanAutoApply = [](const jobs::Job&) { return false; };
    o.CanTryApply = [](const jobs::Job&) { return false; };
  });
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  auto r = a.s->ApplyJobs(base::Background(), {id}, "dry_run");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].Error, std::string(kNoAutofill));
  EXPECT_EQ(outcomeProblem((*r)[0].Error), "no_autofill");
  // A refused dry run emits only its progress message.
  EXPECT_EQ(a.h.eventsNamed("apply:progress").size(), 1u);
  EXPECT_TRUE(a.h.eventsNamed("apply:outcome").empty());
  EXPECT_TRUE(a.h.eventsNamed("jobs:changed").empty());
}

TEST(ApplyDryRun, ScreenshotThatCannotBeWrittenStillStoresTheRun) {
  // /dev/null is not a directory, so nothing can be created below it, whatever rights the test
  // runs with. That makes the write fail reliably.
  ApplyHarness a([](Options& o) { o.FilesDir = "/dev/null/files"; });
  const std::string id = "greenhouse:acme:1";
  a.job(id);
  a.applier.fallback = [](const base::Context& c, const jobs::Job& j, const ApplicantFiles& f,
                          std::string_view m) {
    ApplyAttempt at = testing::fillAndSend(c, j, f, m);
    at.run.Screenshot = "PNG";
    return at;
  };
  auto r = a.s->ApplyJobs(base::Background(), {id}, "dry_run");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].ScreenshotPath, "");
  EXPECT_FALSE((*r)[0].Error.empty());
  EXPECT_NE((*r)[0].ID, 0);
  // The harness has already stored a dry run for this job, so front() must be the newest run. The
  // failed write is kept in its stored error and not just in the returned copy.
  EXPECT_EQ(a.stored(id).front().Error, (*r)[0].Error);
}

// ---- the outcome record ----

TEST(ApplyOutcome, ProblemCodes) {
  const std::string wall = adapterfault::ErrSignInWall.Message();
  // Several cases depend on the order of the checks. A changed adapter's text begins with
  // kNoDryRun and must still give "adapter_changed", and the two named sign-ins contain the
  // general wall's text and must win over "login_wall". "cancelled" has to be the whole text: "job
  // x: cancelled" is "other".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"cancelled", "cancelled"},
      {"job x: cancelled", "other"},
      {"daily apply cap reached (3)", "cap"},
      {"May have been sent — check your email/ATS before retrying (boom)", "may_have_been_sent"},
      {"apply: no confirmation on the page", "unconfirmed"},
      {std::string(kSentBefore), "sent_before"},
      {std::string(kNoDryRun) + " (" + std::string(kAdapterChanged) + "x)", "adapter_changed"},
      {"a; submitted with another adapter than the reviewed one: reviewed a, ran b",
       "adapter_changed"},
      {std::string(kNoDryRun), "no_dry_run"},
      {std::string(kNeedsFill), "needs_fill"},
      {std::string(kTailorMissing), "tailor_missing"},
      {std::string(kNoAutofill), "no_autofill"},
      {std::string(kSetAsideClosed), "closed"},
      {"the posting is closed", "closed"},
      {adapterfault::ErrPostingClosed.Message(), "closed"},
      {wall + ": sign in to Gupy once in the app's browser", "gupy_signin"},
      {wall + ": sign in to S\u00f3lides once in the app's browser", "solides_signin"},
      {wall, "login_wall"},
      {adapterfault::ErrCaptchaWall.Message(), "captcha"},
      {adapterfault::ErrUserStep.Message(), "needs_you"},
      {"something else", "other"},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(outcomeProblem(text), code) << text;
}

TEST(ApplyOutcome, AdapterDigestAndDuration) {
  struct Case {
    std::string digest;
    std::string shown;
  };
  // The digest shown is the first 12 characters after an optional "sha256:" prefix. A prefix with
  // nothing behind it gives an empty digest, and its key is then left out of the JSON.
  const Case cases[] = {
      {"sha256:" + std::string("0123456789abcdef") + std::string(48, 'f'), "0123456789ab"},
      {"0123456789abcdefXYZ", "0123456789ab"},
      {"sha256:", ""},
  };
  for (const Case& c : cases) {
    store::ApplyRun run;
    run.AdapterID = "generic";
    run.AdapterDigest = c.digest;
    run.StartedAt = kT0;
    run.FinishedAt = kT0.Add(2500 * base::Millisecond);
    ApplyOutcome o = outcomeOf(true, "lever", run);
    EXPECT_EQ(o.AdapterDigest, c.shown) << c.digest;
    EXPECT_EQ(o.DurationS, 3);
    EXPECT_EQ(o.Via, "auto");
    // A run without a confirmation is reported as "none", so the reader of the record gets a word
    // and not an empty field.
    EXPECT_EQ(o.Confirmation, "none");
    auto text = base::json::Marshal(o);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("adapter_digest") != std::string::npos, !c.shown.empty()) << *text;
    EXPECT_EQ(text->find("problem"), std::string::npos);
  }
  // No adapter identity: none of the three adapter keys.
  ApplyOutcome bare = outcomeOf(false, "", store::ApplyRun{});
  // The exact text pins the order of the keys and shows which ones stay when empty: board, the two
  // flags and the duration are written, while problem and the adapter keys are dropped.
  EXPECT_EQ(*base::json::Marshal(bare),
            "{\"via\":\"manual\",\"board\":\"\",\"clicked\":false,\"submitted\":false,"
            "\"confirmation\":\"none\",\"duration_s\":0}");
}

TEST(ApplyOutcome, ScreenshotNames) {
  store::ApplyRun run;
  run.Mode = "dry_run";
  // The start is 07:04:05 at three hours behind UTC, so the name must carry 10:04:05. The fraction
  // is 678.9 milliseconds and is cut to 678, not rounded to 679.
  run.StartedAt = base::Date(2024, 5, 1, 7, 4, 5, 678900000, base::Location::Fixed("X", -3 * 3600));
  EXPECT_EQ(screenshotName(run), "20240501T100405.678-dry_run.png");
  // Colons, slashes and the space each become an underscore, and dots are kept. The é is two bytes
  // in UTF-8 and gives two underscores, so "1 é" ends as "1___". With no slash left, the ".." is
  // just part of a single name.
  EXPECT_EQ(safeJobID("greenhouse:acme/../1 é"), "greenhouse_acme_.._1___");
}

}  // namespace
}  // namespace kestrova::pipeline
