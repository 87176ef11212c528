// Site accounts before sending, over a fake applier that offers the account
// step: which submits are routed to it, what the batch gives back, and which
// jobs are no longer listed as needing a dry run.
#include <gtest/gtest.h>

#include "pipeline/apply_test_support.h"
#include "store/submission.h"

namespace kestrova::pipeline {
namespace {

using testing::ApplyHarness;
using testing::kAdapter;
using testing::kT0;

const std::string kAccountJob = "workday:acme:1";
const std::string kNeedsAccount = "Acme needs a Workday account (created when applying)";

// The fake applier with the account step; fills through the harness's
// applier.
struct accountApplier final : Applier, AccountSetter {
  testing::fakeApplier* fills = nullptr;
  std::function<base::Status(const base::Context&, const ApplicantFiles&)> setUp =
      [](const base::Context&, const ApplicantFiles& f) -> base::Status {
    f.Progress("account", "Creating your Acme account");
    return base::Ok();
  };
  std::vector<std::string> accounts;

  ApplyAttempt Apply(const base::Context& ctx, const jobs::Job& posting,
                     const ApplicantFiles& files, std::string_view mode) override {
    return fills->Apply(ctx, posting, files, mode);
  }
  base::Status SetUpAccount(const base::Context& ctx, const jobs::Job& job,
                            const ApplicantFiles& files) override {
    accounts.push_back(job.ID);
    EXPECT_TRUE(files.ResumePath.empty());  // only the profile and progress
    EXPECT_FALSE(files.Answer);
    return setUp(ctx, files);
  }
};

struct accountHarness {
  accountApplier account;
  bool canAuto = true;
  ApplyHarness a{[this](Options& o) {
    account.fills = &a.applier;
    o.Applier = &account;
    o.CanAutoApply = [this](const jobs::Job&) { return canAuto; };
  }};

  // A queued job whose only dry run stopped with error, finished an hour
  // ago.
  int64_t failedDryRun(const std::string& id, const std::string& error,
                       base::Time at = kT0.Add(-base::Hour)) {
    a.job(id, store::StatusQueued, false);
    return failed(id, error, at);
  }
  int64_t failed(const std::string& id, const std::string& error, base::Time at) {
    return a.dryRun(id, at, kAdapter, error);
  }
  store::ApplyRun submit(const std::string& id, const base::Context& ctx = base::Background()) {
    auto r = a.s->ApplyJobs(ctx, {id}, "submit");
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    return r && r->size() == 1 ? (*r)[0] : store::ApplyRun{};
  }
};

TEST(AccountFirst, SubmitMakesTheAccountAndFillsAgain) {
  accountHarness h;
  const int64_t old = h.failedDryRun(kAccountJob, kNeedsAccount);
  store::ApplyRun run = h.submit(kAccountJob);
  EXPECT_EQ(h.account.accounts, (std::vector<std::string>{kAccountJob}));
  // The batch's result is a new dry run; nothing was sent.
  EXPECT_EQ(run.Mode, "dry_run");
  EXPECT_EQ(run.Error, "");
  EXPECT_NE(run.ID, 0);
  EXPECT_NE(run.ID, old);
  EXPECT_EQ(h.a.applier.seen(), (std::vector<std::string>{kAccountJob + " dry_run"}));
  store::JobRecord rec = store::testing::MustJob(h.a.st(), kAccountJob);
  EXPECT_EQ(rec.Status, "queued");
  EXPECT_FALSE(rec.SubmitClickedAt.has_value());
  EXPECT_TRUE(h.a.h.eventsNamed("apply:outcome").empty());
  bool heard = false;
  for (const auto& p : h.a.payloads<ApplyProgress>("apply:progress")) {
    heard = heard || (p.JobID == kAccountJob && p.Stage == "account" &&
                      p.Message == "Creating your Acme account");
  }
  EXPECT_TRUE(heard);
  // Only a later submit sends it, on the new dry run.
  store::ApplyRun sent = h.submit(kAccountJob);
  EXPECT_EQ(sent.Mode, "submit");
  EXPECT_EQ(sent.Error, "");
  EXPECT_EQ(h.account.accounts.size(), 1u);
  EXPECT_EQ(store::testing::MustJob(h.a.st(), kAccountJob).Status, "applied");
}

TEST(AccountFirst, AccountStepEndings) {
  struct Case {
    const char* name;
    std::string error;
    bool fillsAgain;
  };
  const Case cases[] = {
      {"e-mail to confirm", "verify your email for Acme, then send again", true},
      {"e-mail to confirm, in Portuguese", "confirme seu e-mail para a Acme", true},
      {"sign-up refused", "workday: sign-up refused", false},
      {"account exists", "ana@example.com already has a Workday account for Acme", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accountHarness h;
    h.failedDryRun(kAccountJob, kNeedsAccount);
    h.account.setUp = [&](const base::Context&, const ApplicantFiles&) -> base::Status {
      return base::Fail(base::Error::New(c.error));
    };
    store::ApplyRun run = h.submit(kAccountJob);
    EXPECT_EQ(run.Mode, "dry_run");
    EXPECT_NE(run.ID, 0);
    if (c.fillsAgain) {
      EXPECT_EQ(run.Error, "");
      EXPECT_EQ(h.a.applier.seen().size(), 1u);
    } else {
      EXPECT_EQ(run.Error, c.error);
      EXPECT_TRUE(h.a.applier.seen().empty());
      EXPECT_EQ(h.a.stored(kAccountJob).front().Error, c.error);
    }
    // Whatever the ending, the job keeps its status.
    EXPECT_EQ(store::testing::MustJob(h.a.st(), kAccountJob).Status, "queued");
    EXPECT_EQ(h.a.stored(kAccountJob).size(), 2u);
  }
}

TEST(AccountFirst, CancelledDuringTheStepLeavesTheOldRun) {
  accountHarness h;
  const int64_t old = h.failedDryRun(kAccountJob, kNeedsAccount);
  h.account.setUp = [&](const base::Context&, const ApplicantFiles&) -> base::Status {
    EXPECT_TRUE(testing::onThread([&] { return h.a.s->CancelApply(base::Background()); })
                    .has_value());
    return base::Fail(base::Error::New("workday: sign-up refused"));
  };
  store::ApplyRun run = h.submit(kAccountJob);
  EXPECT_EQ(run.ID, old);
  EXPECT_EQ(run.Error, kNeedsAccount);
  EXPECT_EQ(h.a.stored(kAccountJob).size(), 1u);
  EXPECT_TRUE(h.a.applier.seen().empty());
}

TEST(AccountFirst, OrdinarySubmits) {
  struct Case {
    const char* name;
    std::function<void(accountHarness&)> setup;
    std::string error;  // of the ordinary submit
  };
  const Case cases[] = {
      {"failed for another reason",
       [](accountHarness& h) { h.failedDryRun(kAccountJob, "the form's step button was not found"); },
       std::string(kNoDryRun)},
      {"submit click still recorded",
       [](accountHarness& h) {
         h.failedDryRun(kAccountJob, kNeedsAccount);
         ASSERT_TRUE(store::MarkSubmitClicked(h.a.st(), kAccountJob, kT0).has_value());
       },
       std::string(kSentBefore)},
      {"valid review after the account run",
       [](accountHarness& h) {
         h.failedDryRun(kAccountJob, kNeedsAccount, kT0.Add(-90 * base::Minute));
         h.a.dryRun(kAccountJob, kT0.Add(-base::Hour));
       },
       ""},
      {"not fillable automatically",
       [](accountHarness& h) {
         h.canAuto = false;
         h.failedDryRun(kAccountJob, kNeedsAccount);
       },
       std::string(kNoDryRun)},
      {"no dry run at all", [](accountHarness& h) { h.a.job(kAccountJob, store::StatusQueued, false); },
       std::string(kNoDryRun)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accountHarness h;
    c.setup(h);
    store::ApplyRun run = h.submit(kAccountJob);
    EXPECT_TRUE(h.account.accounts.empty());
    EXPECT_EQ(run.Mode, "submit");
    EXPECT_EQ(run.Error, c.error);
  }
}

TEST(AccountFirst, ApplierWithoutTheAccountStep) {
  ApplyHarness a([](Options& o) { o.CanAutoApply = [](const jobs::Job&) { return true; }; });
  a.job(kAccountJob, store::StatusQueued, false);
  const int64_t id = a.dryRun(kAccountJob, kT0.Add(-base::Minute), kAdapter, kNeedsAccount);
  store::ApplyRun dry = store::GetApplyRun(a.st(), id).value();
  auto r = a.s->ApplyJobs(base::Background(), {kAccountJob}, "submit");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].Mode, "submit");
  EXPECT_EQ((*r)[0].Error, kNoDryRun);
  // accountFirst gives the dry run back unchanged.
  applyOpts opts;
  store::ApplyRun same = a.s->accountFirst(base::Background(), opts, a.h.prof,
                                           store::testing::MustJob(a.st(), kAccountJob), dry);
  EXPECT_EQ(same.Error, kNeedsAccount);
  EXPECT_EQ(a.stored(kAccountJob).size(), 1u);
  // And the job is listed as needing a dry run.
  auto page = a.s->ListJobs(base::Background(), store::JobFilter{});
  ASSERT_TRUE(page);
  ASSERT_EQ(page->Items.size(), 1u);
  EXPECT_TRUE(page->Items[0].RequiresDryRun);
}

TEST(AccountReady, OnlyJobsWaitingForTheirAccount) {
  accountHarness h;
  h.failedDryRun("workday:acme:1", kNeedsAccount);
  h.failedDryRun("workday:acme:2", "the form's step button was not found");
  // An account run that was later filled again and failed otherwise.
  h.failedDryRun("workday:acme:3", kNeedsAccount, kT0.Add(-2 * base::Hour));
  h.failed("workday:acme:3", "the page didn't load", kT0.Add(-base::Hour));
  h.a.job("workday:acme:4");  // a clean, valid dry run
  auto page = h.a.s->ListJobs(base::Background(), store::JobFilter{});
  ASSERT_TRUE(page);
  std::map<std::string, bool> needs;
  for (const store::JobView& v : page->Items) needs[v.ID] = v.RequiresDryRun;
  EXPECT_EQ(needs, (std::map<std::string, bool>{{"workday:acme:1", false},
                                                  {"workday:acme:2", true},
                                                  {"workday:acme:3", true},
                                                  {"workday:acme:4", false}}));
  // A job the app cannot fill keeps needing one.
  ApplyHarness other([&](Options& o) {
    h.account.fills = &h.a.applier;
    o.Applier = &h.account;
    o.CanAutoApply = [](const jobs::Job&) { return false; };
    o.CanTryApply = [](const jobs::Job&) { return false; };
  });
  other.job("workday:acme:1", store::StatusQueued, false);
  other.dryRun("workday:acme:1", kT0.Add(-base::Minute), kAdapter, kNeedsAccount);
  auto listed = other.s->ListJobs(base::Background(), store::JobFilter{});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->Items.size(), 1u);
  EXPECT_TRUE(listed->Items[0].RequiresDryRun);
}

}  // namespace
}  // namespace kestrova::pipeline
