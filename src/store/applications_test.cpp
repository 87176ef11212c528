#include "store/applications.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "store/apply_runs.h"
#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

// Sets the process's local zone for one test and puts the old one back.
class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~LocalZone() {
    if (had_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  bool had_ = false;
  std::string saved_;
};

Application App(std::string_view job, base::Time applied, std::string_view method = "") {
  Application a;
  a.JobID = job;
  a.Company = "Acme";
  a.Title = "Engineer";
  a.URL = "https://example.test/" + std::string(job);
  a.AppliedAt = applied;
  a.Status = AppApplied;
  a.UpdatedAt = applied;
  a.Method = method;
  return a;
}

void MustSave(Store& s, const Application& a) {
  auto r = SaveApplication(s, a);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
}

// A submit run of the job started at `started`, clicked or not.
void Submit(Store& s, std::string_view job, base::Time started, bool clicked = true) {
  ApplyRun run;
  run.JobID = job;
  run.Mode = ModeSubmit;
  run.StartedAt = started;
  run.FinishedAt = started.Add(base::Minute);
  run.Clicked = clicked;
  run.Submitted = clicked;
  auto r = AddApplyRun(s, run);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
}

int64_t Today(Store& s, base::Time now) {
  auto n = AppliedToday(s, now);
  EXPECT_TRUE(n.has_value()) << n.error().Message();
  return n ? *n : -1;
}

class ApplicationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MustUpsert(s(), {Posting("gh:1", "Engineer", "Acme"), Posting("gh:2", "Designer", "Beta"),
                     Posting("gh:3", "Writer", "Gamma"), Posting("gh:4", "Tester", "Delta")});
  }
  Store& s() { return cs_.s(); }
  ClockStore cs_;
};

TEST_F(ApplicationsTest, SaveDefaultsAndReplaceInPlace) {
  MustSave(s(), App("gh:1", kT0));
  auto list = Applications(s()).value();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Method, "engine");
  EXPECT_EQ(list[0].RecordedAt, kT0);  // the update time stood in

  // The stage log and interviews hang on the application; saving again must
  // keep them (a delete-and-insert would cascade them away).
  MustExec(s(), "INSERT INTO application_stages (job_id, status, at) VALUES ('gh:1', 'applied', ?)",
           {ts(kT0)});
  MustExec(s(), "INSERT INTO interviews (job_id, created_at, updated_at) VALUES ('gh:1', ?, ?)",
           {ts(kT0), ts(kT0)});
  Application again{.JobID = "gh:1", .Company = "Acme 2", .Title = "Lead", .URL = "u2",
                    .AppliedAt = kT0.Add(base::Hour), .Status = std::string(AppInterview), .Notes = "n",
                    .UpdatedAt = kT0.Add(2 * base::Hour), .Method = "manual",
                    .RecordedAt = kT0.Add(3 * base::Hour)};
  MustSave(s(), again);
  list = Applications(s()).value();
  ASSERT_EQ(list.size(), 1u);
  const Application& got = list[0];
  EXPECT_EQ(got.Company, "Acme 2");
  EXPECT_EQ(got.Title, "Lead");
  EXPECT_EQ(got.URL, "u2");
  EXPECT_EQ(got.AppliedAt, kT0.Add(base::Hour));
  EXPECT_EQ(got.Status, "interview");
  EXPECT_EQ(got.Notes, "n");
  EXPECT_EQ(got.UpdatedAt, kT0.Add(2 * base::Hour));
  EXPECT_EQ(got.Method, "manual");
  EXPECT_EQ(got.RecordedAt, kT0.Add(3 * base::Hour));
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM application_stages"), "1");  // and writes none
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM interviews"), "1");
}

TEST_F(ApplicationsTest, SaveForUnknownJobIsRefusedWhole) {
  auto r = SaveApplication(s(), App("gh:none", kT0));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM applications"), "0");
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM application_recorded"), "0");
}

TEST_F(ApplicationsTest, ListingOrderAndMissingRecordedTime) {
  MustSave(s(), App("gh:1", kT0));
  MustSave(s(), App("gh:2", kT0.Add(base::Hour)));
  MustSave(s(), App("gh:3", kT0.Add(-base::Hour)));
  MustExec(s(), "DELETE FROM application_recorded WHERE job_id = 'gh:2'");
  auto list = Applications(s()).value();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].JobID, "gh:2");
  EXPECT_EQ(list[1].JobID, "gh:1");
  EXPECT_EQ(list[2].JobID, "gh:3");
  EXPECT_EQ(list[0].RecordedAt, list[0].AppliedAt);
}

TEST_F(ApplicationsTest, StatusChangesAndCounts) {
  auto empty = ApplicationsByStatus(s()).value();
  EXPECT_EQ(empty, (std::map<std::string, int64_t>{{"applied", 0}, {"replied", 0},
                                                   {"interview", 0}, {"offer", 0},
                                                   {"rejected", 0}, {"ghosted", 0}}));
  MustSave(s(), App("gh:1", kT0));
  MustSave(s(), App("gh:2", kT0));
  MustSave(s(), App("gh:3", kT0));
  ASSERT_TRUE(SetApplicationStatus(s(), "gh:1", AppOffer, "call Friday", kT0.Add(base::Hour))
                  .has_value());
  MustExec(s(), "UPDATE applications SET status = 'archived' WHERE job_id = 'gh:3'");
  auto counts = ApplicationsByStatus(s()).value();
  EXPECT_EQ(counts.at("offer"), 1);
  EXPECT_EQ(counts.at("applied"), 1);
  EXPECT_EQ(counts.at("archived"), 1);
  EXPECT_EQ(counts.size(), 7u);
  auto list = Applications(s()).value();
  auto it = std::find_if(list.begin(), list.end(), [](auto& a) { return a.JobID == "gh:1"; });
  ASSERT_NE(it, list.end());
  EXPECT_EQ(it->Notes, "call Friday");
  EXPECT_EQ(it->UpdatedAt, kT0.Add(base::Hour));

  base::Status missing = SetApplicationStatus(s(), "gh:4", AppOffer, "", kT0);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::Is(missing.error(), ErrNotFound));
  EXPECT_EQ(missing.error().Message(), "application gh:4: store: not found");
}

TEST_F(ApplicationsTest, StartOfDayInAZoneBehindUTC) {
  const base::Location zone = base::FixedZone("", -3 * 3600);
  base::Time t = base::Date(2024, 5, 1, 23, 30, 0, 0, zone);
  base::Time start = StartOfDay(t);
  EXPECT_EQ(start, base::Date(2024, 5, 1, 0, 0, 0, 0, zone));
  EXPECT_EQ(ts(start), "2024-05-01T03:00:00.000000000Z");
  EXPECT_EQ(ts(StartOfDay(base::Date(2024, 5, 1, 23, 30, 0, 0, base::Location::UTC()))),
            "2024-05-01T00:00:00.000000000Z");
}

TEST_F(ApplicationsTest, AppliedTodayCountsEachSendOnce) {
  const base::Location zone = base::FixedZone("", -3 * 3600);
  auto at = [&](int day, int h, int m) { return base::Date(2024, 5, day, h, m, 0, 0, zone); };
  const base::Time now = at(1, 18, 0);
  EXPECT_EQ(Today(s(), now), 0);
  // A clicked submit at 09:00 and its "engine" application at 09:01: one.
  Submit(s(), "gh:1", at(1, 9, 0));
  MustSave(s(), App("gh:1", at(1, 9, 1)));
  EXPECT_EQ(Today(s(), now), 1);
  // A second clicked submit of the same job today: two.
  Submit(s(), "gh:1", at(1, 10, 0));
  EXPECT_EQ(Today(s(), now), 2);
  // A hand-recorded application dated today adds nothing.
  MustSave(s(), App("gh:2", at(1, 11, 0), "manual"));
  EXPECT_EQ(Today(s(), now), 2);
  // An "auto" application today whose clicked run started yesterday 23:59
  // counts through its row.
  Submit(s(), "gh:3", at(0, 23, 59));  // day 0 is 30 April
  MustSave(s(), App("gh:3", at(1, 0, 1), "auto"));
  EXPECT_EQ(Today(s(), now), 3);
  // Unclicked submits and dry runs never count.
  Submit(s(), "gh:4", at(1, 12, 0), /*clicked=*/false);
  EXPECT_EQ(Today(s(), now), 3);
  // The next day starts from zero.
  EXPECT_EQ(Today(s(), at(2, 0, 0)), 0);
}

TEST_F(ApplicationsTest, AppliedTodayFollowsDaylightSavingInTheLocalZone) {
  struct Case {
    const char* tz;
    base::Time (*now)();               // a local time on the day of the change
    std::string_view start_utc;        // the day's first instant, as stored text
  };
  const Case cases[] = {
      // New York springs forward at 02:00: the day starts at 00:00 EST even
      // though it ends in EDT.
      {"America/New_York",
       [] { return base::Date(2024, 3, 10, 23, 30, 0, 0, base::Location::Local()); },
       "2024-03-10T05:00:00.000000000Z"},
      // São Paulo (2018) skipped midnight itself: the day began at 01:00.
      {"America/Sao_Paulo",
       [] { return base::Date(2018, 11, 4, 12, 0, 0, 0, base::Location::Local()); },
       "2018-11-04T03:00:00.000000000Z"},
  };
  for (const Case& c : cases) {
    LocalZone zone(c.tz);
    ClockStore cs;
    MustUpsert(cs.s(), {Posting("gh:1"), Posting("gh:2")});
    // The store clock stands on the local time; the caller reads it.
    cs.clock.Set(c.now());
    base::Time now = cs.s().clock().Now();
    EXPECT_EQ(ts(StartOfDay(now)), c.start_utc) << c.tz;
    base::Time start = parseTime(c.start_utc);
    Submit(cs.s(), "gh:1", start);                          // the first instant counts
    Submit(cs.s(), "gh:2", start.Add(-base::Nanosecond));   // the previous day does not
    EXPECT_EQ(Today(cs.s(), now), 1) << c.tz;
  }
}

TEST_F(ApplicationsTest, CompaniesSinceAndAutoCounts) {
  const base::Time since = kT0;
  // gh:1: application with an empty company and a clicked run: the
  // posting's company fills in.
  Application empty_company = App("gh:1", kT0.Add(base::Hour), "auto");
  empty_company.Company = "";
  MustSave(s(), empty_company);
  Submit(s(), "gh:1", kT0.Add(base::Hour));
  // gh:2: application only, its own company kept.
  Application named = App("gh:2", kT0.Add(base::Hour), "auto");
  named.Company = "Beta Corp";
  MustSave(s(), named);
  Submit(s(), "gh:2", kT0.Add(base::Hour));
  // gh:3: a clicked run only; gh:4: everything before `since`.
  Submit(s(), "gh:3", kT0.Add(base::Minute));
  MustSave(s(), App("gh:4", kT0.Add(-base::Minute), "auto"));
  Submit(s(), "gh:4", kT0.Add(-base::Minute));
  auto companies = CompaniesAppliedSince(s(), since).value();
  EXPECT_EQ(companies, (std::map<std::string, std::string>{
                           {"gh:1", "Acme"}, {"gh:2", "Beta Corp"}, {"gh:3", "Gamma"}}));
  EXPECT_EQ(AutoSentSince(s(), since).value(), 2);
  EXPECT_EQ(AutoSentSince(s(), kT0.Add(-base::Hour)).value(), 3);
}

TEST_F(ApplicationsTest, LastSubmitClick) {
  EXPECT_TRUE(LastSubmitClick(s()).value().IsZero());
  ApplyRun dry;
  dry.JobID = "gh:1";
  dry.Mode = ModeDryRun;
  dry.StartedAt = kT0.Add(5 * base::Hour);
  dry.Clicked = true;
  ASSERT_TRUE(AddApplyRun(s(), dry).has_value());
  Submit(s(), "gh:1", kT0.Add(4 * base::Hour), /*clicked=*/false);
  EXPECT_TRUE(LastSubmitClick(s()).value().IsZero());
  Submit(s(), "gh:1", kT0);
  Submit(s(), "gh:2", kT0.Add(base::Hour));
  EXPECT_EQ(LastSubmitClick(s()).value(), kT0.Add(base::Hour));
}

}  // namespace
}  // namespace kestrova::store
