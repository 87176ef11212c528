// The one retry of a failed dry run with an updated filler, over a fake
// platform runtime: when it is made, what the interface hears, what is
// stored, and when a retried run still needs the user's review.
#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "pipeline/apply_test_support.h"

namespace kestrova::pipeline {
namespace {

using testing::ApplyHarness;
using testing::kAdapter;

const std::string kRetryJob = "greenhouse:acme:1";
const std::string kFault = "the filler's selector matched nothing";

// Only the version and digest differ from kAdapter; the id stays "generic". retryAfterUpdate takes
// a staged release only when its id equals the failed run's and its digest is neither empty nor
// the same, so 64 b's against kAdapter's 64 a's is what makes this one count as new.
adapterid::Identity newer() {
  adapterid::Identity id = kAdapter;
  id.AdapterVersion = "1.3.0";
  id.AdapterDigest = "sha256:" + std::string(64, 'b');
  return id;
}

// Each staging call gets the same preset result, so a test picks the outcome by setting `staged`
// before the run. `active` is separate: staging does not change it, and only AdapterActive reads
// it.
struct fakeUpdater final : AdapterUpdater {
  std::mutex mu;
  base::Result<adapterid::Identity> staged = newer();
  std::vector<std::string> stagedFor;
  adapterid::Identity active = kAdapter;

  bool AdapterActive(const adapterid::Identity& a) override { return a.Equal(active); }
  std::string AdapterName(std::string_view id) override {
    // Only "generic" has a display name that differs from its id, so a test can tell the two
    // apart: messages carry "Generic", while the events carry the raw id.
    return id == "generic" ? "Generic" : std::string(id);
  }
  base::Result<adapterid::Identity> StageAdapterUpdate(const base::Context&,
                                                       std::string_view id) override {
    std::lock_guard lock(mu);
    // Recorded whatever `staged` holds, so the size counts the questions asked and not the updates
    // found.
    stagedFor.emplace_back(id);
    return staged;
  }
};

// A dry run that fails by its filler's fault, with no side effects, and
// then, given an override, does what retry says.
struct retryScript {
  std::string fault = kFault;
  bool sideEffectsKnown = true;
  // Left empty, a fill with an override fails just as the first one did.
  std::function<ApplyAttempt(const ApplicantFiles&)> retry;
  std::vector<adapterid::Identity> overrides;

  ApplyAttempt operator()(const ApplicantFiles& f, std::string_view mode) {
    // Noted before the branch below, so entry 0 is the first fill and entry 1 the retry.
    overrides.push_back(f.AdapterOverride);
    if (!f.AdapterOverride.IsZero() && retry) return retry(f);
    ApplyAttempt at;
    // The qualified call assigns only the Identity part of the run and leaves its other fields as
    // they were.
    at.run.adapterid::Identity::operator=(kAdapter);
    at.run.AdapterFault = fault;
    // A list that is present but empty says that nothing happened on the site. Leaving it unset
    // means unknown, which the retry treats like a possible side effect and skips.
    if (sideEffectsKnown) at.run.SideEffects = std::vector<store::SideEffect>{};
    at.err = base::Error::New("the form's step button was not found");
    (void)mode;
    return at;
  }
};

// Takes its identity from the override, as a run made with the staged release would, so a test can
// check which release reached the second fill.
ApplyAttempt filledWith(const ApplicantFiles& f) {
  ApplyAttempt at;
  at.run.adapterid::Identity::operator=(f.AdapterOverride);
  at.run.Fields = {store::FieldResult{.Label = "Email", .FieldType = "text", .Value = "a@b.c"}};
  at.run.SideEffects = std::vector<store::SideEffect>{};
  return at;
}

// The updater and script must be declared before `a`: its constructor runs the lambda that takes
// the updater's address, and reverse destruction keeps both alive until the service is gone. The
// lambdas hold `this`, so the harness must stay where it was built.
struct retryHarness {
  fakeUpdater updater;
  retryScript script;
  ApplyHarness a{[this](Options& o) { o.AdapterUpdates = &updater; }};

  retryHarness() {
    a.job(kRetryJob);
    // The script is reached through `this` at each call, so a test may change its fault or retry
    // after construction and before dryRun().
    a.applier.per_job[kRetryJob] = [this](const base::Context&, const jobs::Job&,
                                     const ApplicantFiles& f, std::string_view m) {
      return script(f, m);
    };
  }
  store::ApplyRun dryRun() {
    auto r = a.s->ApplyJobs(base::Background(), {kRetryJob}, "dry_run");
    EXPECT_TRUE(r.has_value());
    // EXPECT does not stop the test, so a failed call or a result count other than one gives an
    // empty run, and the caller's own checks then fail without reading past the end.
    return r && r->size() == 1 ? (*r)[0] : store::ApplyRun{};
  }
  std::vector<std::string> outcomes() {
    std::vector<std::string> out;
    for (const auto& e : a.payloads<AdapterUpdateEvent>("apply:adapter-update")) {
      EXPECT_EQ(e.Adapter, "generic");
      out.push_back(e.Outcome);
    }
    return out;
  }
  // The dry runs the job has now, newest first, without the harness's own.
  std::vector<store::ApplyRun> newRuns() {
    std::vector<store::ApplyRun> out;
    for (store::ApplyRun& r : a.stored(kRetryJob)) {
      // ApplyHarness::job stores a dry run that finishes at kT0 minus one hour, and dryRunWith
      // starts it a minute earlier, so it is recognised by a start of kT0 minus 61 minutes. A
      // change to either offset must be made here too.
      if (r.StartedAt != testing::kT0.Add(-base::Hour - base::Minute)) out.push_back(r);
    }
    return out;
  }
};

// `staged` tells how far each case gets: 0 means a check on the failed run ended it before the
// updater was asked, 1 means the updater was asked and its answer led to no second fill. Either
// way the first failure is returned and stored as an ordinary run.
TEST(RetryAfterUpdate, NoRetry) {
  struct Case {
    const char* name;
    std::function<void(retryHarness&)> setup;
    std::vector<std::string> outcomes;
    size_t staged;
  };
  const Case cases[] = {
      {"side effects unknown", [](retryHarness& h) { h.script.sideEffectsKnown = false; },
       {"skipped_side_effects"}, 0},
      {"not the filler's fault", [](retryHarness& h) { h.script.fault = ""; }, {}, 0},
      {"same release staged", [](retryHarness& h) { h.updater.staged = kAdapter; },
       {"no_update"}, 1},
      {"another adapter staged",
       [](retryHarness& h) {
         adapterid::Identity other = newer();
         other.AdapterID = "firstparty.greenhouse";
         h.updater.staged = other;
       },
       {"no_update"}, 1},
      {"staged without a digest",
       [](retryHarness& h) {
         adapterid::Identity bare = newer();
         bare.AdapterDigest = "";
         h.updater.staged = bare;
       },
       {"no_update"}, 1},
      {"no newer release", [](retryHarness& h) { h.updater.staged = base::Fail(ErrNoNewerAdapter); },
       {"no_update"}, 1},
      {"needs approval",
       [](retryHarness& h) {
         // Wrapped on purpose: the service must recognise the approval error with base::Is through
         // added context, not by comparing it directly.
         h.updater.staged = base::Fail(base::Wrap(ErrAdapterNeedsApproval, "catalog"));
       },
       {"needs_approval"}, 1},
      {"staging failed",
       [](retryHarness& h) { h.updater.staged = base::Fail(base::Error::New("catalog offline")); },
       {"error"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    retryHarness h;
    c.setup(h);
    store::ApplyRun run = h.dryRun();
    EXPECT_EQ(run.Error, "the form's step button was not found");
    EXPECT_EQ(h.outcomes(), c.outcomes);
    EXPECT_EQ(h.updater.stagedFor.size(), c.staged);
    EXPECT_EQ(h.a.applier.seen().size(), 1u);  // filled once
    ASSERT_EQ(h.newRuns().size(), 1u);
    EXPECT_EQ(h.newRuns()[0].RetryOf, 0);
    EXPECT_EQ(run.ID, h.newRuns()[0].ID);
  }
}

// The run stays an error, and the note set in opts.doneNote is joined to the run's own message
// with a dash, so the user reads both in one final event.
TEST(RetryAfterUpdate, ApprovalNoteEndsTheProgress) {
  retryHarness h;
  h.updater.staged = base::Fail(ErrAdapterNeedsApproval);
  (void)h.dryRun();
  auto progress = h.a.payloads<ApplyProgress>("apply:progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().Stage, "error");
  EXPECT_EQ(progress.back().Message,
            "the form's step button was not found — An update to the Generic filler needs your "
            "approval: Settings → App → Platform integrations.");
}

TEST(RetryAfterUpdate, FilledWithTheUpdatedFiller) {
  for (bool versionInRun : {true, false}) {
    SCOPED_TRACE(versionInRun);
    retryHarness h;
    h.script.retry = [&](const ApplicantFiles& f) {
      ApplyAttempt at = filledWith(f);
      // With no version in the run, the note has to fall back to the staged identity's version.
      // Both passes therefore expect the same "(v1.3.0)".
      if (!versionInRun) at.run.AdapterVersion = "";
      return at;
    };
    store::ApplyRun run = h.dryRun();
    EXPECT_EQ(run.Error, "");
    EXPECT_EQ(h.outcomes(), (std::vector<std::string>{"updated_and_filled"}));
    ASSERT_EQ(h.script.overrides.size(), 2u);
    EXPECT_TRUE(h.script.overrides[0].IsZero());
    EXPECT_TRUE(h.script.overrides[1].Equal(newer()));
    // Both runs are stored; the retry points at the failed one.
    auto runs = h.newRuns();
    ASSERT_EQ(runs.size(), 2u);
    // Stored runs come newest first, so index 0 is the retry and index 1 the failure it replaces.
    EXPECT_EQ(runs[0].ID, run.ID);
    EXPECT_EQ(runs[0].RetryOf, runs[1].ID);
    EXPECT_EQ(runs[0].RetryReason, kFault);
    EXPECT_EQ(runs[1].Error, "the form's step button was not found");
    EXPECT_EQ(runs[1].RetryOf, 0);
    EXPECT_EQ(runs[0].Mode, "dry_run");
    EXPECT_FALSE(runs[0].Clicked);
    // One final message for the whole application.
    auto progress = h.a.payloads<ApplyProgress>("apply:progress");
    int finals = 0;
    for (const auto& p : progress) finals += p.Stage == "done" || p.Stage == "error";
    // The failed run is finished with quiet set, so its error must not appear as a final stage. A
    // count of 2 would mean the user was told of a failure and then of a success.
    EXPECT_EQ(finals, 1);
    EXPECT_EQ(progress.back().Stage, "done");
    EXPECT_EQ(progress.back().Message, "Filled with the updated Generic filler (v1.3.0)");
    bool checking = false;
    for (const auto& p : progress) {
      checking = checking || (p.Stage == "updating" &&
                              p.Message == "Checking for an update to the Generic filler…");
    }
    EXPECT_TRUE(checking);
  }
}

// A retry counts as failing when it has an error or when it only leaves fields unfilled; the first
// case ends with an empty Error and is still announced as failing. In both, the second run is
// returned in place of the first.
TEST(RetryAfterUpdate, StillFailing) {
  struct Case {
    const char* name;
    std::function<ApplyAttempt(const ApplicantFiles&)> retry;
    std::string error;
  };
  const Case cases[] = {
      {"a required field unfilled",
       [](const ApplicantFiles& f) {
         ApplyAttempt at = filledWith(f);
         at.run.Unfilled = {store::FieldResult{.Label = "Visa", .Required = true}};
         return at;
       },
       ""},
      {"failed again",
       [](const ApplicantFiles& f) {
         ApplyAttempt at = filledWith(f);
         at.err = base::Error::New("still broken");
         return at;
       },
       "still broken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    retryHarness h;
    h.script.retry = c.retry;
    store::ApplyRun run = h.dryRun();
    EXPECT_EQ(h.outcomes(), (std::vector<std::string>{"updated_still_failing"}));
    EXPECT_EQ(run.Error, c.error);
    EXPECT_TRUE(static_cast<const adapterid::Identity&>(run).Equal(newer()));
    auto runs = h.newRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].ID, run.ID);  // the retry is the application's result
    EXPECT_EQ(runs[0].RetryOf, runs[1].ID);
    auto progress = h.a.payloads<ApplyProgress>("apply:progress");
    for (const auto& p : progress) EXPECT_EQ(p.Message.find("Filled with"), std::string::npos);
  }
}

// The script still reports a filler fault and no side effects, so the mode alone is what must stop
// the retry here.
TEST(RetryAfterUpdate, SubmitsAreNeverRetried) {
  retryHarness h;
  auto r = h.a.s->ApplyJobs(base::Background(), {kRetryJob}, "submit");
  ASSERT_TRUE(r);
  EXPECT_NE((*r)[0].Error, "");
  EXPECT_TRUE(h.updater.stagedFor.empty());
  EXPECT_TRUE(h.outcomes().empty());
  EXPECT_EQ(h.a.applier.seen(), (std::vector<std::string>{kRetryJob + " submit"}));
}

// Built on ApplyHarness directly, since retryHarness always installs an updater. The fill still
// fails by the filler's fault, so the missing updater is what ends the attempt.
TEST(RetryAfterUpdate, WithoutAnUpdaterNothingIsAsked) {
  ApplyHarness a;
  a.job(kRetryJob);
  retryScript script;
  a.applier.per_job[kRetryJob] = [&](const base::Context&, const jobs::Job&, const ApplicantFiles& f,
                                std::string_view m) { return script(f, m); };
  auto r = a.s->ApplyJobs(base::Background(), {kRetryJob}, "dry_run");
  ASSERT_TRUE(r);
  EXPECT_EQ(a.applier.seen().size(), 1u);
  EXPECT_TRUE(a.h.eventsNamed("apply:adapter-update").empty());
}

TEST(RetryAfterUpdate, PortugueseNote) {
  i18n::Set("pt-BR");
  retryHarness h;
  h.script.retry = filledWith;
  (void)h.dryRun();
  // Switched back before the assertions: ASSERT_FALSE leaves the test on failure, and a later
  // reset would be skipped, leaving the following tests in Portuguese.
  i18n::Set("en");
  auto progress = h.a.payloads<ApplyProgress>("apply:progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().Message, "Preenchido com o preenchedor atualizado da Generic (v1.3.0)");
}

TEST(UpdateNeedsReview, ByRetryAndActiveRelease) {
  fakeUpdater updater;
  ApplyHarness with([&](Options& o) { o.AdapterUpdates = &updater; });
  ApplyHarness without;
  store::ApplyRun retried;
  retried.adapterid::Identity::operator=(kAdapter);
  // Any value but 0 marks a retry. updateNeedsReview reads only the run it is given, so no run 7
  // has to be stored.
  retried.RetryOf = 7;
  store::ApplyRun plain = retried;
  plain.RetryOf = 0;
  store::ApplyRun unnamed = retried;
  unnamed.AdapterID = "";

  EXPECT_FALSE(with.s->updateNeedsReview(plain));
  EXPECT_FALSE(with.s->updateNeedsReview(unnamed));
  EXPECT_FALSE(without.s->updateNeedsReview(plain));
  // With no updater there is nothing to confirm that the release is active, so a named retry needs
  // review.
  EXPECT_TRUE(without.s->updateNeedsReview(retried));
  EXPECT_FALSE(with.s->updateNeedsReview(retried));  // its release is the active one
  // Any of the five strings differing means another release is in use.
  store::ApplyRun otherPolicy = retried;
  otherPolicy.AdapterPolicy = "policy2";
  EXPECT_TRUE(with.s->updateNeedsReview(otherPolicy));
  // The same run gave false above: the answer follows the release active at the time of the call
  // and is not fixed when the run is made.
  updater.active = newer();
  EXPECT_TRUE(with.s->updateNeedsReview(retried));
}

}  // namespace
}  // namespace kestrova::pipeline
