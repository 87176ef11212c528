/*
 * Exercises the screening rules: how preferences come out of a profile, when a time rule next
 * changes its mind, and what a refilter does to the jobs in a test store. Most refilter tests
 * follow one path: store postings, change the harness's profile, clock or rows, call Refilter,
 * then read status, reason and rating back from the store. The later fixtures test that work is
 * left out. One counts pages read to tell a skipped pass from a full one, the other plants a false
 * rating to show whether a kept verdict was used. Both make a single change between passes, so a
 * missed change shows up as an outdated verdict or rating.
 */
#include "pipeline/screening_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "api/errors.h"
#include "ats/text/prefilter.h"
#include "ats/text/relevance.h"
#include "ats/text/target_roles.h"
#include "base/format.h"
#include "base/text.h"
#include "pipeline/test_support.h"
#include "store/fast_screening.h"
#include "store/job_records.h"
#include "store/job_status.h"
#include "store/prefilter.h"
#include "store/queues.h"
#include "store/triage.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

// Entries such as "Remote", "remoto" or a blank do not name a place, so the own location is still
// appended, trimmed: " Lisbon " arrives as "Lisbon". One real place, as "Berlin", keeps it out,
// and a blank own location adds nothing. Given entries stay as typed and in order, even the blank
// one.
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

// A target role made of blanks counts as none given, so filterPrefs puts the profile's own roles
// in its place while screenPrefs passes the blank through. One real role is enough to keep the
// profile's roles out.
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

// Tests change h.prof after SetUp has made the service, and the next Refilter works with the
// changed profile. The harness is declared before the service, so the service is destroyed first,
// while the store it was made with still exists.
struct RefilterFixture : ::testing::Test {
  Harness h;
  std::unique_ptr<Service> s;
  store::Store& st() { return *h.ts.store; }
  void SetUp() override { s = h.make(); }
  // A failed read marks the test as failed but still returns an empty record, so the caller's
  // comparisons run on without dereferencing an error.
  store::JobRecord job(std::string_view id) {
    auto r = store::Job(st(), id);
    EXPECT_TRUE(r.has_value());
    return r ? *r : store::JobRecord{};
  }
};

// Three of the four jobs are from the excluded company, yet only the first is set aside. The
// triaged one is filtered without a prefilter record, so its verdict belongs to something else,
// and the manual one is exempt and rated 100.
TEST_F(RefilterFixture, SetsAsideLiftsAndLeavesOtherVerdictsAlone) {
  jobs::Job excluded = Posting("greenhouse:acme:1", "Backend Engineer", "Globex");
  jobs::Job lifted = Posting("greenhouse:acme:2", "Backend Engineer", "Acme");
  jobs::Job triaged = Posting("greenhouse:acme:3", "Backend Engineer", "Globex");
  jobs::Job manual = Posting("manual:x:4", "Backend Engineer", "Globex");
  manual.Source = "manual";
  MustUpsert(st(), {excluded, lifted, triaged, manual});
  // The two calls differ in what the refilter may undo: SetPrefiltered leaves a reason the rules
  // own, while SetJobStatus sets the same status with a reason they must not touch.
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
  // Two jobs changed but one event is sent: the event stands for the pass, not for a job.
  EXPECT_EQ(h.eventsNamed("jobs:changed").size(), 1u);

  // Nothing left to change: 0 and no event.
  auto again = s->Refilter(base::Background());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, 0);
  EXPECT_EQ(h.eventsNamed("jobs:changed").size(), 1u);
}

// The rating is kept in two places, the job's own relevance and the job_relevance table, and a
// pass has to leave both with the same value. The planted 3 sits in the table alone, so a pass
// that trusted it would skip rating the job.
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
    // The raw score can fall outside the stored range, so the expected value is clamped to 0..100
    // as the stored one is. It is scored from the job as read back from the store, not from the
    // posting built above.
    int64_t want = std::clamp<int64_t>(rel.Score(job(j->ID).Job, kT0), 0, 100);
    EXPECT_EQ(store::Relevance(st(), j->ID).value(), want) << j->ID;
    EXPECT_EQ(store::testing::One(st(), "SELECT relevance FROM job_relevance WHERE job_id = ?", {j->ID}),
              std::to_string(want))
        << j->ID;
  }
  // Set aside: no longer unscored, so not rated.
  EXPECT_EQ(store::Relevance(st(), excluded.ID).value(), -1);
}

// Multiples of 3 from 0 to 1233 go to the excluded company: 1233 / 3 + 1 = 412 set aside, which
// leaves 1234 - 412 = 822 to be rated. A slice dropped or judged twice at a boundary would upset
// these counts.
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
  // Counts a job only if it has a rating and both places agree on it, so one missing or differing
  // table row makes the total fall short of 822.
  EXPECT_EQ(store::testing::One(st(), "SELECT count(*) FROM jobs WHERE status = 'new' AND "
                                      "relevance >= 0 AND relevance = (SELECT r.relevance FROM "
                                      "job_relevance r WHERE r.job_id = jobs.id)"),
            "822");
  // The jobs set aside in this pass keep -1, the mark of a job without a rating.
  EXPECT_EQ(store::testing::One(st(), "SELECT count(*) FROM jobs WHERE status = 'filtered' AND "
                                      "relevance = -1"),
            "412");
}

TEST(Refilter, EveryUnscoredTitleIsClassedOnceAcrossTheSlices) {
  Harness h;
  h.prof.Preferences.TargetRoles = {"Backend Engineer"};
  // More jobs than one slice of the read, each with a title of its own; a
  // job added by hand has its title asked about by nobody.
  std::vector<jobs::Job> all;
  for (int i = 0; i < 1100; ++i) {
    all.push_back(Posting(base::Sprintf("greenhouse:acme:%d", i), base::Sprintf("Engineer %d", i), "Initech"));
  }
  jobs::Job manual = Posting("manual:pasted:1", "Own Title", "Initech");
  manual.Source = jobs::SourceManual;
  all.push_back(manual);
  MustUpsert(*h.ts.store, all);
  // Counts how often a title is sent to the classifier. The callback holds a reference to it, so
  // it has to outlive the service made below.
  std::map<std::string, int> asked;
  Options o = h.options();
  // Answers with one class per title, in the order asked, so that the book learns all of them and
  // has no reason to ask again.
  o.ClassifyTitles = [&](const base::Context&, const std::vector<std::string>& titles)
      -> base::Result<ats::ClassifyTitlesResponse> {
    ats::ClassifyTitlesResponse a;
    for (const std::string& t : titles) {
      ++asked[t];
      a.Classes.push_back(ats::TitleClass{.Families = {"engineering"}});
    }
    return a;
  };
  auto s = h.make(std::move(o));
  auto n = s->Refilter(base::Background());
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  for (int i = 0; i < 1100; ++i) {
    // Titles are compared in lower case, so the test does not depend on the case in which the
    // service sends them.
    std::string key = base::ToLower(base::Sprintf("engineer %d", i));
    auto it = std::find_if(asked.begin(), asked.end(),
                           [&](const auto& e) { return base::ToLower(e.first) == key; });
    ASSERT_NE(it, asked.end()) << key;
    EXPECT_EQ(it->second, 1) << key;
  }
  // The manual job gets a fixed rating whatever its title, so asking for its class would be a
  // wasted request.
  for (const auto& [title, times] : asked) EXPECT_EQ(base::ToLower(title).find("own title"), std::string::npos);
  // Every title has its class now: nothing is asked again.
  const size_t before = asked.size();
  // The size check catches a title asked for the first time in the second pass; the loop after it
  // catches one asked twice.
  ASSERT_TRUE(s->Refilter(base::Background()).has_value());
  EXPECT_EQ(asked.size(), before);
  for (const auto& [title, times] : asked) EXPECT_EQ(times, 1) << title;
}

// The count is of jobs whose status moved. This one is filtered before and after, so the result is
// 0 although its stored reason is rewritten to the one the current rules give.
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

// The unknown id stands between two good ones on purpose: the change before it shows that the
// fallback ran, the one after it shows whether the fallback went on.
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
  // Both endings are accepted, but the stored state has to fit the one reported: when the changes
  // stopped at the unknown id, b is still new, otherwise b was moved as well.
  if (!err) {
    EXPECT_EQ(job(b.ID).Status, store::StatusNew);
  } else {
    EXPECT_TRUE(moved.contains(b.ID));  // the store passes over unknown ids one by one
  }
}

// The time rules' turns, checked against the rules themselves: within the
// span a turn leaves, neither the stale rule nor the recency points change,
// and at the turn one of them does.
TEST(ScreeningRules, TimeTurnIsTheFirstInstantATimeRuleJudgesOtherwise) {
  // Sweeps one posting from about three days in the future to 200 days old. The turn is checked
  // against the rules it predicts, so a changed threshold in a rule that timeTurn does not follow
  // fails here.
  jobs::Job j = Posting("bamboo:acme:1");
  j.Source = "bamboo";  // a source whose postings go stale
  const base::Time now = kT0;
  // The pair holds the two judgements that depend on the clock. A further time rule would have to
  // be added here as well as to timeTurn, or its turns would go untested.
  auto judged = [&](const base::Time& at) {
    return std::pair{ats::stale(at, j), ats::recencyScore(j.PostedAt, at)};
  };
  // Steps of 7 hours do not divide a day, so the ages drift through the hours of the day. The
  // extra 13 minutes keep the age off a whole hour, and so keep now from falling exactly on a
  // threshold counted in hours or days.
  for (int64_t hours = -72; hours <= 200 * 24; hours += 7) {
    j.PostedAt = now.Add(-base::Hour * hours - base::Minute * 13);
    base::Time turn = timeTurn(j, now);
    auto at_now = judged(now);
    // Zero promises that no rule will turn again, which is tested by judging once more 400 days
    // later.
    if (turn.IsZero()) {
      EXPECT_EQ(judged(now.Add(base::Hour * 24 * 400)), at_now) << hours;
      continue;
    }
    ASSERT_GT(turn, now) << hours;
    // Looks just after now, halfway and one nanosecond before the turn. With the check at the turn
    // itself, this pins the boundary exactly: the old verdict holds up to the turn but not at it.
    for (base::Time t : {now.Add(base::Nanosecond), now.Add(turn.Sub(now) / 2),
                         turn.Add(-base::Nanosecond)}) {
      EXPECT_EQ(judged(t), at_now) << hours << " at " << base::FormatRFC3339Nano(t);
    }
    EXPECT_NE(judged(turn), at_now) << hours;
  }
  // A posting without a date has no age to grow, so it has no turn.
  j.PostedAt = base::Time{};
  EXPECT_TRUE(timeTurn(j, now).IsZero());
}

// The refilter skips its work while nothing it reads changed, and does it
// again after any one change of what it reads.
struct RefilterSkipFixture : RefilterFixture {
  // The four postings have one part each: kept is the one whose row the cases change, role is set
  // aside for its title, aging goes stale soon, and recent is about to lose recency points.
  jobs::Job kept = Posting("greenhouse:acme:1", "Backend Engineer", "Initech");
  jobs::Job role = Posting("greenhouse:acme:2", "Backend Engineer", "Initech");
  jobs::Job aging = Posting("bamboo:acme:3", "Backend Engineer", "Initech");
  jobs::Job recent = Posting("greenhouse:acme:4", "Backend Engineer", "Initech");
  static constexpr std::string_view kRoleReason = "title Backend Engineer doesn't match target roles";

  // The base SetUp runs first because it makes the service. The profile is filled in afterwards,
  // before any pass has run, so the first pass already sees it.
  void SetUp() override {
    RefilterFixture::SetUp();
    h.prof.Preferences.TargetRoles = {"Backend Engineer"};
    h.prof.Preferences.ExcludedCompanies = {"Globex"};
    aging.Source = "bamboo";
    // Both dates put the turn at kT0 plus 30 minutes. Moving the clock by 20 minutes therefore
    // stays before it and 31 minutes passes it, which is what the tests below rely on.
    aging.PostedAt = kT0.Add(-180 * 24 * base::Hour + 30 * base::Minute);  // stale in 30 minutes
    recent.PostedAt = kT0.Add(-4 * 24 * base::Hour + 30 * base::Minute);   // 4 days old in 30
    // Enough postings that a pass reads many pages.
    std::vector<jobs::Job> all = {kept, role, aging, recent};
    // The long descriptions spread the jobs over many pages. With a small store a full pass would
    // read so little that the factor of ten between a full and a skipped pass could not be told.
    for (int i = 0; i < 300; ++i) {
      jobs::Job j = Posting(base::Sprintf("greenhouse:acme:filler%d", i), "Backend Engineer", "Initech");
      j.DescriptionText = std::string(2000, 'x');
      all.push_back(j);
    }
    MustUpsert(st(), all);
    ASSERT_TRUE(store::SetPrefiltered(st(), role.ID, kRoleReason).has_value());
  }
  // Runs the refilter; the count and the pages it read.
  std::pair<int64_t, int64_t> refilterPages() {
    // The counter runs on over the life of the store, so the cost of a pass is the difference
    // around the call. A failed pass returns -1, which no expected count equals.
    int64_t before = st().PagesRead().value();
    auto n = s->Refilter(base::Background());
    EXPECT_TRUE(n.has_value()) << n.error().Message();
    return {n.value_or(-1), st().PagesRead().value() - before};
  }
};

// Work is measured in pages read, since a count of 0 changed jobs looks the same for a full pass
// and a skipped one. A skipped pass has to read less than a tenth of a full one.
TEST_F(RefilterSkipFixture, NothingChangedIsNoWorkUntilTheClockReachesATurn) {
  auto [first, full] = refilterPages();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(job(role.ID).FilteredReason, kRoleReason);  // its title has no class: it stays
  auto [again, skipped] = refilterPages();
  EXPECT_EQ(again, 0);
  EXPECT_LT(skipped * 10, full) << skipped << " of " << full;
  EXPECT_TRUE(h.eventsNamed("jobs:changed").empty());

  h.clock.Advance(20 * base::Minute);  // before any turn
  EXPECT_LT(refilterPages().second * 10, full);
  // The clock ends 20 minutes before the first pass. A turn is worked out forward from the time of
  // a pass and says nothing about earlier instants, so the result cannot be reused. The pass done
  // here is recorded in turn, and the call after it is skipped again.
  h.clock.Advance(-40 * base::Minute);  // a clock set back: the work is done again
  auto [back, read_back] = refilterPages();
  EXPECT_EQ(back, 0);
  // The lower bound of 1 keeps the comparison meaningful when the skipped pass read no page at
  // all.
  EXPECT_GT(read_back, 10 * std::max<int64_t>(skipped, 1)) << read_back << " vs " << skipped;
  EXPECT_LT(refilterPages().second * 10, full);
}

TEST_F(RefilterSkipFixture, APassThatFailedIsDoneAgainInFull) {
  ASSERT_EQ(refilterPages().first, 0);
  // All postings of the fixture are from this company, so the next pass has something to write and
  // runs into the lock.
  h.prof.Preferences.ExcludedCompanies = {"Initech"};
  // Another running copy holds the write lock, so the pass fails at its
  // first write, having changed nothing and moved no stamp.
  auto other = store::Store::Open(h.ts.dir.path());
  ASSERT_TRUE(other.has_value()) << other.error().Message();
  // Cuts SQLite's wait for a lock to one millisecond, so the pass fails at once.
  ASSERT_TRUE(st().Exec("PRAGMA busy_timeout = 1").has_value());
  // IMMEDIATE takes the write lock at the start; a plain BEGIN would take none until the first
  // statement that needs it, and the pass would get through.
  ASSERT_TRUE((*other)->Exec("BEGIN IMMEDIATE").has_value());
  EXPECT_FALSE(s->Refilter(base::Background()).has_value());
  ASSERT_TRUE((*other)->Exec("ROLLBACK").has_value());
  EXPECT_EQ(job(kept.ID).Status, store::StatusNew);

  // Profile, rows and clock are the same as in the failed call. If that call had been recorded as
  // complete, this one would be skipped and the jobs would stay new.
  auto n = s->Refilter(base::Background());
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  EXPECT_GT(*n, 0);
  EXPECT_EQ(job(kept.ID).Status, store::StatusFiltered);
}

// Guards the order of steps in a pass: a write that lands after the jobs were listed must not be
// covered by the state recorded at the end, or the late job would never be judged.
TEST(RefilterSkip, AWriteByAnotherThreadDuringThePassLeavesNothingRecorded) {
  Harness h;
  h.prof.Preferences.ExcludedCompanies = {"Globex"};
  store::Store& st = *h.ts.store;
  MustUpsert(st, {Posting("greenhouse:acme:1", "Platform Engineer", "Initech")});
  const jobs::Job late = Posting("greenhouse:acme:2", "Backend Engineer", "Globex");
  // The pass asks for the classes of the stored titles after it listed the
  // jobs it judges; another thread stores a job just then. The answer is
  // "signed out", which teaches the book nothing and holds nothing back.
  std::atomic<int> writes = 0;
  Options o = h.options();
  o.ClassifyTitles = [&](const base::Context&, const std::vector<std::string>& titles)
      -> base::Result<ats::ClassifyTitlesResponse> {
    // Acts on the request that carries the stored job's title, and only the first time, so a
    // repeated request does not store the job again.
    if (std::find(titles.begin(), titles.end(), "Platform Engineer") != titles.end() &&
        writes.fetch_add(1) == 0) {
      // Joining before the answer is returned makes sure that the write falls inside the pass. It
      // comes from a thread of its own, so the pass cannot take it for one of its own writes.
      std::thread([&] { MustUpsert(st, {late}); }).join();
    }
    return base::Fail(base::Error::Typed(api::HTTPError{.Status = 401}, "backend error (401)"));
  };
  auto s = h.make(std::move(o));
  auto first = s->Refilter(base::Background());
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  // Shows that the write did happen; without this the test could pass with no race in it.
  ASSERT_EQ(writes.load(), 1);
  // The late job was rated with the others but never judged.
  auto late_job = store::Job(st, late.ID);
  ASSERT_TRUE(late_job.has_value());
  ASSERT_EQ(late_job->Status, store::StatusNew);

  auto second = s->Refilter(base::Background());
  ASSERT_TRUE(second.has_value()) << second.error().Message();
  EXPECT_EQ(*second, 1);
  EXPECT_EQ(store::Job(st, late.ID)->Status, store::StatusFiltered);
}

// One change of what the refilter reads, made after a pass and a skipped
// second call, and what the next call must then have done.
struct SkipCase {
  // The name becomes part of the test's name, so it has to be unique and made of letters and
  // digits. The two steps are plain function pointers: a lambda given here cannot capture and
  // reaches everything through the fixture.
  const char* name;
  void (*change)(RefilterSkipFixture&);
  void (*check)(RefilterSkipFixture&);
};

struct RefilterChangeFixture : RefilterSkipFixture, ::testing::WithParamInterface<SkipCase> {};

// Edits the company inside the stored JSON directly, without going through the calls that store a
// posting.
constexpr std::string_view kMakeGlobex =
    "UPDATE jobs SET json = json_set(json, '$.company', 'Globex') WHERE id = ?";

// Checks the reason as well as the status, so a job filtered for some other cause does not pass.
void keptIsFiltered(RefilterSkipFixture& f) {
  EXPECT_EQ(f.job(f.kept.ID).Status, store::StatusFiltered);
  EXPECT_EQ(f.job(f.kept.ID).FilteredReason, "excluded company: Globex");
}

// The skip is proved before the change is made. Without that, a refilter that never skips would
// pass all the cases.
TEST_P(RefilterChangeFixture, IsJudgedAgain) {
  auto [first, full] = refilterPages();
  ASSERT_EQ(first, 0);
  auto [again, skipped] = refilterPages();
  ASSERT_EQ(again, 0);
  ASSERT_LT(skipped * 10, full);
  GetParam().change(*this);
  ASSERT_TRUE(s->Refilter(base::Background()).has_value());
  GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RefilterChangeFixture,
    ::testing::Values(
        SkipCase{"JobStoredSince",
                 [](RefilterSkipFixture& f) {
                   MustUpsert(f.st(), {Posting("greenhouse:acme:9", "Backend Engineer", "Globex")});
                 },
                 [](RefilterSkipFixture& f) {
                   EXPECT_EQ(f.job("greenhouse:acme:9").Status, store::StatusFiltered);
                 }},
        SkipCase{"JobStoredAgainWithAnotherCompany",
                 [](RefilterSkipFixture& f) {
                   // Same id with another company: the stored row is replaced and the number of
                   // jobs stays the same, so counting rows would not reveal this change.
                   jobs::Job moved = f.kept;
                   moved.Company = "Globex";
                   MustUpsert(f.st(), {moved});
                 },
                 keptIsFiltered},
        SkipCase{"RowChangedWithSQLThroughTheStore",
                 [](RefilterSkipFixture& f) {
                   ASSERT_TRUE(f.st().Exec(kMakeGlobex, {f.kept.ID}).has_value());
                 },
                 keptIsFiltered},
        SkipCase{"RowChangedByAnotherConnection",
                 [](RefilterSkipFixture& f) {
                   // This write does not pass through the service's own store object, so the
                   // refilter has to learn of it from the database.
                   auto other = store::Store::Open(f.h.ts.dir.path());
                   ASSERT_TRUE(other.has_value()) << other.error().Message();
                   ASSERT_TRUE((*other)->Exec(kMakeGlobex, {f.kept.ID}).has_value());
                 },
                 keptIsFiltered},
        SkipCase{"ProfileChanged",
                 [](RefilterSkipFixture& f) { f.h.prof.Preferences.ExcludedCompanies = {"Initech"}; },
                 [](RefilterSkipFixture& f) {
                   EXPECT_EQ(f.job(f.kept.ID).Status, store::StatusFiltered);
                 }},
        SkipCase{"TitleClassLearned",
                 [](RefilterSkipFixture& f) {
                   // No row and no part of the profile changes here, only the title book. The job
                   // set aside for its title could not be judged while the title had no class; now
                   // it can, and it matches the target role.
                   f.s->titles()->add({{"Backend Engineer", ats::TitleClass{{"software"}, true}}});
                 },
                 [](RefilterSkipFixture& f) {
                   EXPECT_EQ(f.job(f.role.ID).Status, store::StatusNew);  // now judged: lifted
                 }},
        SkipCase{"StaleRuleTurned",
                 [](RefilterSkipFixture& f) { f.h.clock.Advance(31 * base::Minute); },
                 [](RefilterSkipFixture& f) {
                   // One minute past the turn the posting is more than 180 days old, with nothing
                   // changed but the clock.
                   EXPECT_EQ(f.job(f.aging.ID).Status, store::StatusFiltered);
                 }},
        SkipCase{"RecencyTurned",
                 [](RefilterSkipFixture& f) { f.h.clock.Advance(31 * base::Minute); },
                 [](RefilterSkipFixture& f) {
                   ats::Relevance rel = newRelevance(f.h.prof, f.s->titles());
                   int64_t want = std::clamp<int64_t>(rel.Score(f.recent, f.h.clock.Now()), 0, 100);
                   // Makes sure that the two instants really give different ratings; otherwise a
                   // rating left over from the first pass would satisfy the check below.
                   ASSERT_NE(want, std::clamp<int64_t>(rel.Score(f.recent, kT0), 0, 100));
                   EXPECT_EQ(store::Relevance(f.st(), f.recent.ID).value(), want);
                 }}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

// A verdict kept with a posting as it was stored is taken by the refilter
// in place of reading the posting, and only while what it was worked out
// from holds. The kept verdict is planted (a rating no rule gives), so a
// pass that takes it shows it; a pass that must not, gives the real one.
struct KeptVerdictCase {
  // The change runs after the posting and its verdict are stored and before the refilter. The flag
  // taken says whether the planted rating should then come out.
  const char* name;
  void (*change)(RefilterFixture&, const jobs::Job&);
  bool taken;
};

struct KeptVerdictFixture : RefilterFixture, ::testing::WithParamInterface<KeptVerdictCase> {};

// Lies within 0..100, so it passes for a proper rating and clamping does not alter it.
constexpr int64_t kPlanted = 77;

// The store gets the true rating and the kept verdict a false one, so after the refilter the
// rating tells which way the job was judged: 77 from the kept verdict, the real value from reading
// the posting.
TEST_P(KeptVerdictFixture, IsTakenOnlyWhileItHolds) {
  h.prof.Preferences.ExcludedCompanies = {"Globex"};
  jobs::Job kept = Posting("greenhouse:acme:1", "Backend Engineer", "Initech");
  kept.PostedAt = kT0.Add(-4 * 24 * base::Hour + 30 * base::Minute);  // its rating steps in 30 minutes
  // This case has to alter the posting before it is stored, which its change function is too late
  // for, so it is picked out by name. The byte 0xff occurs in no valid UTF-8 text.
  if (std::string_view(GetParam().name) == "PostingWithInvalidUTF8") kept.Title = "Backend \xff Engineer";

  // Stored as the discovery stores new postings, with their true marks;
  // the verdicts kept beside them say otherwise.
  const base::Time now = h.clock.Now();
  // Taken before the case makes its change, so a changed profile or title book no longer matches
  // it.
  auto basis = newVerdictBasis(h.prof, s->titles()->generation());
  ASSERT_NE(basis, nullptr);
  ats::Relevance rel = newRelevance(h.prof, s->titles());
  store::NewJobMarks marks;
  // An id has to be in both Covered and Relevance, or no verdict is kept for it and the cases that
  // expect 77 would fail.
  marks.Covered.insert(kept.ID);
  marks.Relevance[kept.ID] = relevanceOf(rel, kept, now);
  // If the true rating happened to be 77, the two ways could not be told apart.
  ASSERT_NE(marks.Relevance[kept.ID], kPlanted);
  std::vector<jobs::Job> postings = {kept};
  auto outcome = store::UpsertScreened(st(), postings, now, marks);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().Message();
  ASSERT_EQ(outcome->Prints.size(), 1u);
  // The change is made to a copy, after the upsert, so that 77 never reaches the database by way
  // of the marks.
  store::NewJobMarks planted = marks;
  planted.Relevance[kept.ID] = kPlanted;
  keepNewVerdicts(*s, *basis, postings, planted, outcome->Prints, now);

  GetParam().change(*this, kept);
  auto n = s->Refilter(base::Background());
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  // Worked out after the pass from the stored job, the current profile and the current clock, so
  // it is right for the cases that change any of these.
  const int64_t real = std::clamp<int64_t>(newRelevance(h.prof, s->titles()).Score(job(kept.ID).Job, h.clock.Now()), 0, 100);
  EXPECT_EQ(store::Relevance(st(), kept.ID).value(), GetParam().taken ? kPlanted : real);
  EXPECT_EQ(job(kept.ID).Status, store::StatusNew);

  // A later pass with the stored postings changed judges them again.
  jobs::Job moved = kept;
  // Globex is excluded in all cases, also in the one that changes the profile, so this last step
  // holds for the whole list.
  moved.Company = "Globex";
  MustUpsert(st(), {moved});
  ASSERT_TRUE(s->Refilter(base::Background()).has_value());
  EXPECT_EQ(job(kept.ID).Status, store::StatusFiltered);
  EXPECT_EQ(job(kept.ID).FilteredReason, "excluded company: Globex");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptVerdictFixture,
    ::testing::Values(
        KeptVerdictCase{"NothingChanged", [](RefilterFixture&, const jobs::Job&) {}, true},
        KeptVerdictCase{"ClockMovedBeforeATurn",
                        [](RefilterFixture& f, const jobs::Job&) { f.h.clock.Advance(20 * base::Minute); },
                        true},
        KeptVerdictCase{"PostingStoredAgainOtherwise",
                        [](RefilterFixture& f, const jobs::Job& kept) {
                          // The new text has another print than the one kept, so the verdict no
                          // longer belongs to the stored posting.
                          jobs::Job other = kept;
                          other.DescriptionText = "Build other things.";
                          MustUpsert(f.st(), {other});
                        },
                        false},
        KeptVerdictCase{"RowChangedWithSQL",
                        [](RefilterFixture& f, const jobs::Job& kept) {
                          // Changes the JSON and leaves the columns of its print unmentioned, so
                          // the refilter must not rely on a print written before the edit.
                          ASSERT_TRUE(f.st()
                                          .Exec("UPDATE jobs SET json = json_set(json, '$.location', "
                                                "'Lisbon') WHERE id = ?",
                                                {kept.ID})
                                          .has_value());
                        },
                        false},
        KeptVerdictCase{"RowChangedWithSQLThatRewritesThePrint",
                        [](RefilterFixture& f, const jobs::Job& kept) {
                          // Also assigns the print columns, but to their old values. That a
                          // statement names these columns is therefore no sign that the print fits
                          // the new text.
                          ASSERT_TRUE(f.st()
                                          .Exec("UPDATE jobs SET json = json_set(json, '$.location', "
                                                "'Lisbon'), json_hash = json_hash, json_size = "
                                                "json_size WHERE id = ?",
                                                {kept.ID})
                                          .has_value());
                        },
                        false},
        KeptVerdictCase{"RowChangedByAnotherConnection",
                        [](RefilterFixture& f, const jobs::Job& kept) {
                          // The same edit from a second connection, to show that noticing it does
                          // not depend on the store object that kept the verdict.
                          auto other = store::Store::Open(f.h.ts.dir.path());
                          ASSERT_TRUE(other.has_value()) << other.error().Message();
                          ASSERT_TRUE((*other)
                                          ->Exec("UPDATE jobs SET json = json_set(json, '$.location', "
                                                 "'Lisbon') WHERE id = ?",
                                                 {kept.ID})
                                          .has_value());
                        },
                        false},
        KeptVerdictCase{"DetailsSavedOtherwise",
                        [](RefilterFixture& f, const jobs::Job& kept) {
                          // Details reach the row by another call than the upsert; the text they
                          // change must end the verdict just the same.
                          jobs::Job more = kept;
                          more.DescriptionText = "Build things, and more.";
                          ASSERT_TRUE(store::SaveJobDetails(f.st(), more, f.h.clock.Now()).has_value());
                        },
                        false},
        // The text is the same: its print, worked out again, still matches.
        KeptVerdictCase{"RowPrintClearedWithSQL",
                        [](RefilterFixture& f, const jobs::Job& kept) {
                          ASSERT_TRUE(
                              f.st().Exec("UPDATE jobs SET json_hash = NULL WHERE id = ?", {kept.ID}).has_value());
                        },
                        true},
        KeptVerdictCase{"ProfileChanged",
                        [](RefilterFixture& f, const jobs::Job&) {
                          // The added company matches no job here, so the rules would conclude the
                          // same. The verdict is dropped all the same, because the profile is
                          // compared as a whole and not by its effect.
                          f.h.prof.Preferences.ExcludedCompanies = {"Globex", "Umbrella"};
                        },
                        false},
        KeptVerdictCase{"TitleClassLearned",
                        [](RefilterFixture& f, const jobs::Job&) {
                          // The learned title has nothing to do with the posting. The basis holds
                          // the generation of the whole book, so any class learned ends the
                          // verdicts made before it.
                          f.s->titles()->add({{"Chef", ats::TitleClass{{"food"}, true}}});
                        },
                        false},
        KeptVerdictCase{"RatingTurned",
                        [](RefilterFixture& f, const jobs::Job&) { f.h.clock.Advance(31 * base::Minute); },
                        false},
        KeptVerdictCase{"ClockSetBack",
                        [](RefilterFixture& f, const jobs::Job&) { f.h.clock.Advance(-1 * base::Minute); },
                        false},
        KeptVerdictCase{"PostingWithInvalidUTF8", [](RefilterFixture&, const jobs::Job&) {}, false}),
    [](const ::testing::TestParamInfo<KeptVerdictCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova::pipeline
