#pragma once
// The paged, filtered and sorted job lists of the user interface and the
// pipeline: matches, applied jobs, set-aside jobs with per-kind counts,
// searches by title or company. Erased jobs never appear and are never
// counted.
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "store/job_views.h"
#include "store/store.h"

namespace kestrova::store {

struct JobFilter {
  std::string View{};                 // "matches", "applied", "set_aside"; else no status condition
  std::vector<JobStatus> Statuses{};  // when non-empty, only these
  std::string Kind{};               // when non-empty, only set-aside jobs of this kind
  int64_t MinScore = 0;             // when above 0, only scores at least this
  std::string Search{};               // trimmed; title or company contains it (ASCII case ignored)
  int64_t Limit = 0;                // 0 or less: no limit
  int64_t Offset = 0;               // less than 0 counts as 0
  std::string Sort{};                 // "score", else the date order
  bool ExcludeVivizev = false;      // leave out tracker jobs and jobs with an application
  // Only jobs with at least one dry run (what the question inbox reads);
  // never on the wire.
  bool WithDryRun = false;
};
KESTROVA_JSON(JobFilter,
    M("view", &Self::View),
    M("statuses", &Self::Statuses),
    M("kind", &Self::Kind),
    M("minScore", &Self::MinScore),
    M("search", &Self::Search),
    M("limit", &Self::Limit),
    M("offset", &Self::Offset),
    M("sort", &Self::Sort),
    M("excludeVivizev", &Self::ExcludeVivizev))

struct KindCount {
  std::string Kind;
  int64_t Count = 0;
};
KESTROVA_JSON(KindCount, M("kind", &Self::Kind), M("count", &Self::Count))

struct JobPage {
  std::vector<JobView> Items;   // never null
  int64_t Total = 0;            // every job meeting the conditions, whatever the page
  std::vector<KindCount> Kinds; // filled for the view "set_aside" only
};
KESTROVA_JSON(JobPage, M("items", &Self::Items), M("total", &Self::Total),
              M("kinds", &Self::Kinds))

// The fixed order of set-aside kinds that breaks ties of equal counts.
std::span<const std::string_view> asideKindOrder();

// One page of jobs. The counts and the page are separate statements, so a
// job that changes between them may make Total or Kinds differ by that job.
base::Result<JobPage> ListJobs(Store& s, const JobFilter& filter);

// The statements of one list page: the per-kind counts (set-aside view
// only; empty otherwise) with their arguments, the total count and the page
// with theirs (the page adds LIMIT and OFFSET). Every outside value is a
// bound argument; the SQL is made of fixed fragments only.
struct ListStatements {
  std::string kinds{};
  std::vector<Arg> kinds_args{};
  std::string count{};
  std::string page{};
  std::vector<Arg> args{};
};
ListStatements listStatements(const JobFilter& filter);

}  // namespace kestrova::store
