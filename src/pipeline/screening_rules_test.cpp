#include "pipeline/screening_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ats/text/target_roles.h"
#include "base/format.h"
#include "pipeline/test_support.h"
#include "store/job_records.h"
#include "store/job_status.h"
#include "store/prefilter.h"
#include "store/triage.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

TEST(ScreeningRules, ScreenPrefsAddsTheOwnLocationOnlyWithoutAPlace) {
  struct Case {
    std::vector<std::string> locations;
    std::string own;
    std::vector<std::string> want;
  } cases[] = {
      {{"Remote"}, " Lisbon ", {"Remote", "Lisbon"}},
      {{}, "Lisbon", {"Lisbon"}},
      {{"Berlin"}, "Lisbon", {"Berlin"}},
      {{"remoto", " "}, "Lisbon", {"remoto", " ", "Lisbon"}},
      {{"Remote"}, "  ", {"Remote"}},
  };
  for (const auto& c : cases) {
    profile::Profile p = profile::New();
    p.Preferences.Locations = c.locations;
    p.Basics.Location = c.own;
    EXPECT_EQ(screenPrefs(p).Locations, c.want) << c.own;
    EXPECT_EQ(p.Preferences.Locations, c.locations);  // the profile is not changed
  }
}

TEST(ScreeningRules, FilterPrefsTakesRolesFromTheProfileWhenNoneAreGiven) {
  profile::Profile p = profile::New();
  p.Basics.Headline = "Senior Backend Engineer";
  p.Preferences.TargetRoles = {"  "};
  ats::TitleClasses classes;
  EXPECT_EQ(filterPrefs(p, &classes).TargetRoles, ats::ProfileRoles(&classes, p));
  EXPECT_EQ(screenPrefs(p).TargetRoles, std::vector<std::string>{"  "});
  p.Preferences.TargetRoles = {"Data Analyst"};
  EXPECT_EQ(filterPrefs(p, &classes).TargetRoles, std::vector<std::string>{"Data Analyst"});
}

struct RefilterFixture : ::testing::Test {
  Harness h;
  std::unique_ptr<Service> s;
  store::Store& st() { return *h.ts.store; }
  void SetUp() override { s = h.make(); }
  store::JobRecord job(std::string_view id) {
    auto r = store::Job(st(), id);
    EXPECT_TRUE(r.has_value());
    return r ? *r : store::JobRecord{};
  }
};

TEST_F(RefilterFixture, SetsAsideLiftsAndLeavesOtherVerdictsAlone) {
  jobs::Job excluded = Posting("greenhouse:acme:1", "Backend Engineer", "Globex");
  jobs::Job lifted = Posting("greenhouse:acme:2", "Backend Engineer", "Acme");
  jobs::Job triaged = Posting("greenhouse:acme:3", "Backend Engineer", "Globex");
  jobs::Job manual = Posting("manual:x:4", "Backend Engineer", "Globex");
  manual.Source = "manual";
  MustUpsert(st(), {excluded, lifted, triaged, manual});
  ASSERT_TRUE(store::SetPrefiltered(st(), lifted.ID, "Excluded company: Acme").has_value());
  ASSERT_TRUE(store::SetJobStatus(st(), triaged.ID, "filtered", "AI triage: not a fit").has_value());
  h.prof.Preferences.ExcludedCompanies = {"Globex"};

  auto n = s->Refilter(base::Background());
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  EXPECT_EQ(*n, 2);  // one set aside, one lifted
  EXPECT_EQ(job(excluded.ID).Status, store::StatusFiltered);
  EXPECT_FALSE(job(excluded.ID).FilteredReason.empty());
  EXPECT_EQ(job(lifted.ID).Status, store::StatusNew);
  EXPECT_EQ(job(triaged.ID).Status, store::StatusFiltered);
  EXPECT_EQ(job(triaged.ID).FilteredReason, "AI triage: not a fit");
  EXPECT_EQ(job(manual.ID).Status, store::StatusNew);
  auto rel = store::Relevance(st(), manual.ID);
  ASSERT_TRUE(rel.has_value());
  EXPECT_EQ(*rel, 100);
  EXPECT_EQ(h.eventsNamed("jobs:changed").size(), 1u);

  // Nothing left to change: 0 and no event.
  auto again = s->Refilter(base::Background());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, 0);
  EXPECT_EQ(h.eventsNamed("jobs:changed").size(), 1u);
}

TEST_F(RefilterFixture, RatesEveryJobLeftUnscoredByItsVerdicts) {
  jobs::Job kept = Posting("greenhouse:acme:1", "Backend Engineer", "Initech");
  jobs::Job lifted = Posting("greenhouse:acme:2", "Backend Engineer", "Acme");
  jobs::Job excluded = Posting("greenhouse:acme:3", "Backend Engineer", "Globex");
  kept.DescriptionText = "Backend services in Go and PostgreSQL.";
  MustUpsert(st(), {kept, lifted, excluded});
  ASSERT_TRUE(store::SetPrefiltered(st(), lifted.ID, "Excluded company: Acme").has_value());
  // A stale value in one of the two places is not taken for the rating.
  ASSERT_TRUE(st().Exec("INSERT INTO job_relevance (job_id, relevance) VALUES (?, 3)", {kept.ID})
                  .has_value());
  h.prof.Preferences.ExcludedCompanies = {"Globex"};

  auto n = s->Refilter(base::Background());
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  EXPECT_EQ(*n, 2);
  ats::Relevance rel = newRelevance(h.prof, s->titles());
  for (const jobs::Job* j : {&kept, &lifted}) {
    int64_t want = std::clamp<int64_t>(rel.Score(job(j->ID).Job, kT0), 0, 100);
    EXPECT_EQ(store::Relevance(st(), j->ID).value(), want) << j->ID;
    EXPECT_EQ(store::testing::One(st(), "SELECT relevance FROM job_relevance WHERE job_id = ?", {j->ID}),
              std::to_string(want))
        << j->ID;
  }
  // Set aside: no longer unscored, so not rated.
  EXPECT_EQ(store::Relevance(st(), excluded.ID).value(), -1);
}

TEST_F(RefilterFixture, JudgesAndRatesEveryJobOfALargeStore) {
  // More jobs than one slice of the read.
  std::vector<jobs::Job> all;
  for (int i = 0; i < 1234; ++i) {
    all.push_back(Posting(base::Sprintf("greenhouse:acme:%d", i), "Backend Engineer",
                          i % 3 == 0 ? "Globex" : "Initech"));
  }
  MustUpsert(st(), all);
  h.prof.Preferences.ExcludedCompanies = {"Globex"};
  auto n = s->Refilter(base::Background());
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  EXPECT_EQ(*n, 412);
  EXPECT_EQ(store::testing::One(st(), "SELECT count(*) FROM jobs WHERE status = 'filtered'"), "412");
  EXPECT_EQ(store::testing::One(st(), "SELECT count(*) FROM jobs WHERE status = 'new' AND "
                                      "relevance >= 0 AND relevance = (SELECT r.relevance FROM "
                                      "job_relevance r WHERE r.job_id = jobs.id)"),
            "822");
  EXPECT_EQ(store::testing::One(st(), "SELECT count(*) FROM jobs WHERE status = 'filtered' AND "
                                      "relevance = -1"),
            "412");
}

TEST_F(RefilterFixture, ANewReasonReplacesTheOldWithoutCounting) {
  jobs::Job j = Posting("greenhouse:acme:1", "Backend Engineer", "Globex");
  MustUpsert(st(), {j});
  ASSERT_TRUE(store::SetPrefiltered(st(), j.ID, "an older reason").has_value());
  h.prof.Preferences.ExcludedCompanies = {"Globex"};
  auto n = s->Refilter(base::Background());
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 0);
  EXPECT_EQ(job(j.ID).Status, store::StatusFiltered);
  EXPECT_NE(job(j.ID).FilteredReason, "an older reason");
}

TEST_F(RefilterFixture, ApplyPrefilterFallsBackToSingleChanges) {
  jobs::Job a = Posting("greenhouse:acme:1");
  jobs::Job b = Posting("greenhouse:acme:2", "Designer");
  MustUpsert(st(), {a, b});
  // An unknown id undoes the batch; the single changes before it still land.
  std::vector<store::PrefilterChange> changes = {
      {a.ID, "reason a"}, {"greenhouse:acme:404", "nope"}, {b.ID, "reason b"}};
  auto [moved, err] = applyPrefilter(st(), changes);
  EXPECT_TRUE(moved.contains(a.ID));
  EXPECT_EQ(job(a.ID).FilteredReason, "reason a");
  if (!err) {
    EXPECT_EQ(job(b.ID).Status, store::StatusNew);
  } else {
    EXPECT_TRUE(moved.contains(b.ID));  // the store passes over unknown ids one by one
  }
}

}  // namespace
}  // namespace kestrova::pipeline
