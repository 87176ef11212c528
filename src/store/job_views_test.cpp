/*
 * Checks the dry-run rule at its exact edges and the way View carries a record into the view and
 * its JSON. Every time is set relative to kT0 and passed in as now, so no result depends on the
 * system clock. Records start from testing::Posting, and each test sets just the record fields it
 * is about.
 */
#include "store/job_views.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::kT0;

TEST(DryRunValid, AgeAndTailoringBounds) {
  const base::Time now = kT0;
  // The last moment that still counts: with now at 10:00 on 1 May 2024, this is 10:00 on 24 April.
  const base::Time limit = now.Add(-168 * base::Hour);
  struct Case {
    const char* name;
    base::Time dry_run;
    base::Time tailored;
    bool want;
  };
  // The first four cases leave tailoring at zero, so age alone decides; the last three use recent
  // runs, so the order of run and tailoring decides.
  const Case cases[] = {
      {"none", base::Time(), base::Time(), false},
      {"167 hours", now.Add(-167 * base::Hour), base::Time(), true},
      {"exactly 168 hours", limit, base::Time(), true},
      {"one nanosecond past", limit.Add(-base::Nanosecond), base::Time(), false},
      {"at the tailoring time", now.Add(-base::Hour), now.Add(-base::Hour), true},
      {"before the tailoring", now.Add(-base::Hour), now.Add(-base::Minute), false},
      {"after the tailoring", now.Add(-base::Minute), now.Add(-base::Hour), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DryRunValid(c.dry_run, c.tailored, now), c.want) << c.name;
  }
}

TEST(View, DryRunFieldsFollowTheRule) {
  JobRecord rec;
  rec.Job = testing::Posting("g:a:1");
  rec.Status = "queued";
  rec.DryRunOKAt = kT0.Add(-167 * base::Hour);
  JobView v = View(rec, kT0);
  EXPECT_FALSE(v.RequiresDryRun);
  ASSERT_TRUE(v.LastDryRunAt.has_value());
  EXPECT_EQ(*v.LastDryRunAt, rec.DryRunOKAt);

  // One nanosecond past the limit is enough to flip the flag.
  rec.DryRunOKAt = kT0.Add(-168 * base::Hour).Add(-base::Nanosecond);
  v = View(rec, kT0);
  EXPECT_TRUE(v.RequiresDryRun);
  // An expired run is still reported with its time; only RequiresDryRun changes.
  EXPECT_EQ(v.LastDryRunAt, rec.DryRunOKAt);

  // The run is 60 minutes old and the tailoring 1 minute old, so the run is well within its age
  // limit and fails only because the documents are newer.
  rec.DryRunOKAt = kT0.Add(-base::Hour);
  rec.TailoredAt = kT0.Add(-base::Minute);  // documents made again after the run
  EXPECT_TRUE(View(rec, kT0).RequiresDryRun);
}

TEST(View, PinRuleOnlyWhenAsked) {
  JobRecord rec;
  rec.Job = testing::Posting("g:a:1");
  rec.DryRunOKAt = kT0.Add(-base::Hour);
  rec.DryRunPinned = false;
  EXPECT_TRUE(ReviewValid(rec, kT0, false));
  EXPECT_FALSE(ReviewValid(rec, kT0, true));
  // View evaluates without the pin, so the same unpinned record passes here and fails after the
  // refresh that asks for it.
  JobView v = View(rec, kT0);
  EXPECT_FALSE(v.RequiresDryRun);
  RefreshRequiresReview(v, kT0, true);
  EXPECT_TRUE(v.RequiresDryRun);
  rec.DryRunPinned = true;
  // The view holds its own copy of the pin, so a change to the record shows only once the view is
  // built again.
  v = View(rec, kT0);
  RefreshRequiresReview(v, kT0, true);
  EXPECT_FALSE(v.RequiresDryRun);
}

TEST(View, EmptyJobJSON) {
  JobRecord rec;
  rec.Job = testing::Posting("g:a:1");
  rec.Status = "scored";
  // A reason left over from an earlier state: it must reach the JSON as it is, yet give a scored
  // job no set-aside kind or label.
  rec.FilteredReason = "stale text";
  JobView v = View(rec, kT0);
  EXPECT_EQ(v.SetAsideKind, "");
  EXPECT_EQ(v.SetAside, "");
  EXPECT_TRUE(v.RequiresDryRun);
  EXPECT_FALSE(v.MayHaveBeenSent);
  auto text = base::json::Marshal(v);
  ASSERT_TRUE(text.has_value());
  // The whole text is compared, which fixes member order, null for absent optionals and [] for
  // empty lists. It also shows that tailorActivity is left out when empty and that tailoredAt and
  // dryRunPinned are not written.
  EXPECT_EQ(*text,
            "{\"id\":\"g:a:1\",\"source\":\"greenhouse\",\"company\":\"Acme\",\"title\":\"Engineer\","
            "\"location\":\"Remote\",\"workMode\":\"\",\"url\":\"https://example.test/g:a:1\","
            "\"applyUrl\":\"\",\"postedAt\":\"2024-05-01T10:00:00Z\","
            "\"firstSeenAt\":\"0001-01-01T00:00:00Z\",\"compensation\":null,\"status\":\"scored\","
            "\"score\":null,\"dealbreaker\":false,\"reasons\":[],\"concerns\":[],"
            "\"filteredReason\":\"stale text\",\"skipReason\":\"\",\"failReason\":\"\","
            "\"affirmative\":\"\",\"affirmativeGroups\":[],\"setAsideKind\":\"\",\"setAside\":\"\","
            "\"hasTailored\":false,\"lastApplyMode\":\"\",\"lastApplyOk\":false,"
            "\"mayHaveBeenSent\":false,\"lastDryRunAt\":null,\"requiresDryRun\":true,"
            "\"autoApply\":false}");
}

TEST(View, CopiesStateAffirmativeAndSetAside) {
  JobRecord rec;
  // The Portuguese title reserves the job for women; the kind and the group are both read from the
  // posting, as the record has no field for them.
  rec.Job = testing::Posting("g:a:1", "Vaga exclusiva para mulheres - Desenvolvedora");
  rec.Job.Compensation = jobs::Compensation{100, 200, "BRL", "month"};
  rec.Status = "filtered";
  rec.FilteredReason = "Filtered: the posting is closed";
  rec.Score = 80;
  rec.SubmitClickedAt = kT0;
  rec.Reasons = {"good"};
  JobView v = View(rec, kT0);
  EXPECT_EQ(v.Affirmative, "exclusive");
  EXPECT_EQ(v.AffirmativeGroups, std::vector<std::string>{"women"});
  EXPECT_EQ(v.SetAsideKind, "closed");
  EXPECT_EQ(v.SetAside, "Posting closed");
  EXPECT_EQ(v.Score, 80);
  EXPECT_TRUE(v.MayHaveBeenSent);
  EXPECT_EQ(v.Reasons, std::vector<std::string>{"good"});
  ASSERT_TRUE(v.Compensation.has_value());
  EXPECT_EQ(v.Compensation->Currency, "BRL");
}

}  // namespace
}  // namespace kestrova::store
