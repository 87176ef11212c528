#pragma once
// Fixtures for the job tests: postings, a store on a fake clock, and raw
// rows of the tables the job queries read.
#include <gtest/gtest.h>

#include <string>

#include "base/format.h"
#include "base/time.h"
#include "jobs/job.h"
#include "profile/profile.h"
#include "store/job_records.h"
#include "store/test_support.h"

namespace kestrova::store::testing {

inline const base::Time kT0 = base::Date(2024, 5, 1, 10, 0, 0, 0, base::Location::UTC());

// The time `hours` hours after kT0.
inline base::Time AfterT0(int hours) { return kT0.Add(std::chrono::hours(hours)); }

inline jobs::Job Posting(std::string_view id, std::string_view title = "Engineer",
                         std::string_view company = "Acme") {
  jobs::Job j;
  j.ID = id;
  j.Source = "greenhouse";
  j.Company = company;
  j.BoardSlug = "acme";
  j.ExternalID = id;
  j.Title = title;
  j.Location = "Remote";
  j.DescriptionText = "Build things.";
  j.URL = "https://example.test/" + std::string(id);
  j.PostedAt = kT0;
  j.FetchedAt = kT0;
  return j;
}

// A store whose clock is a FakeClock at kT0.
// A default profile carrying only a name, to tell stored layers apart.
inline profile::Profile NamedProfile(std::string_view name) {
  profile::Profile p = profile::New();
  p.Basics.Name = std::string(name);
  return p;
}

struct ClockStore {
  base::FakeClock clock{kT0};
  TempStore ts{OpenOptions{.clock = &clock, .migrations = {}}};
  Store& s() { return *ts; }
};

inline void MustUpsert(Store& s, std::vector<jobs::Job> postings, base::Time at = kT0) {
  auto r = UpsertJobs(s, postings, at);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
}

inline void MustExec(Store& s, std::string_view sql, std::initializer_list<Arg> args = {}) {
  auto r = s.Exec(sql, args);
  ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().Message();
}

// An apply run row; returns nothing, ids are autoincrement from 1.
inline void AddRun(Store& s, std::string_view job, std::string_view mode, base::Time finished,
                   std::string_view error = "", std::string_view unfilled = "[]") {
  MustExec(s,
           "INSERT INTO apply_runs (job_id, mode, started_at, finished_at, submitted, "
           "confirmation, fields, unfilled, screenshot_path, error) "
           "VALUES (?, ?, ?, ?, 0, '', '[]', ?, '', ?)",
           {job, mode, ts(finished), ts(finished), unfilled, error});
}

inline JobRecord MustJob(Store& s, std::string_view id) {
  auto r = Job(s, id);
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return r ? *r : JobRecord{};
}

}  // namespace kestrova::store::testing
