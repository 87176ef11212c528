#include "store/job_list.h"

#include <algorithm>
#include <array>
#include <map>

#include "base/format.h"
#include "base/text.h"
#include "store/tracker.h"

namespace kestrova::store {

namespace {

struct NamedView {
  std::string_view name;
  std::vector<std::string_view> statuses;
};

const std::vector<NamedView>& namedViews() {
  static const std::vector<NamedView>* views = new std::vector<NamedView>{
      {"matches",
       {StatusNew, StatusScored, StatusTailored, StatusQueued, StatusApplying, StatusFailed,
        StatusTailorFailed}},
      {"applied", {StatusApplied}},
      {"set_aside", {StatusFiltered, StatusSkipped}},
  };
  return *views;
}

constexpr std::array<std::string_view, 15> kKindOrder = {
    "location", "role",   "work_mode",   "seniority", "language",
    "residence", "pcd",   "affirmative", "company",   "stale",
    "talent_pool", "closed", "ai",       "skipped",   "other"};

constexpr std::string_view kAsideKindExpr =
    "set_aside_kind(jobs.status, jobs.filtered_reason, jobs.skip_reason)";

size_t kindRank(std::string_view kind) {
  auto it = std::find(kKindOrder.begin(), kKindOrder.end(), kind);
  return static_cast<size_t>(it - kKindOrder.begin());  // unknown kinds: after all known
}

std::string whereClause(const std::vector<std::string>& conds) {
  std::string out;
  for (const std::string& c : conds) {
    out += out.empty() ? " WHERE " : " AND ";
    out += c;
  }
  return out;
}

// A condition "jobs.status IN (?, ...)" over the given statuses.
template <class List>
void statusIn(const List& statuses, std::vector<std::string>& conds, std::vector<Arg>& args) {
  conds.push_back("jobs.status IN (" + placeholders(statuses.size()) + ")");
  for (const auto& st : statuses) args.emplace_back(std::string(st));
}

}  // namespace

std::span<const std::string_view> asideKindOrder() { return kKindOrder; }

ListStatements listStatements(const JobFilter& f) {
  ListStatements out;
  std::vector<std::string> conds;
  std::vector<Arg>& args = out.args;
  // The erased set is small: taking it once by rowid lets the counts run on
  // an index alone, without a table read per job.
  conds.push_back(std::string(kNotErased));
  const NamedView* view = nullptr;
  for (const NamedView& v : namedViews()) {
    if (v.name == f.View) view = &v;
  }
  if (view != nullptr) statusIn(view->statuses, conds, args);
  if (!f.Statuses.empty()) statusIn(f.Statuses, conds, args);
  if (f.ExcludeVivizev) {
    conds.push_back(kOffVivizev);
  }
  if (f.WithDryRun) {
    conds.push_back("EXISTS (SELECT 1 FROM apply_runs r WHERE r.job_id = jobs.id AND r.mode = 'dry_run')");
  }
  if (f.MinScore > 0) {
    conds.push_back("jobs.score >= ?");
    args.emplace_back(f.MinScore);
  }
  std::string search = base::TrimSpace(f.Search);
  if (!search.empty()) {
    std::string pattern = "%" + EscapeLike(search) + "%";
    conds.push_back(
        "(jobs.search_title LIKE ? ESCAPE '\\' OR jobs.search_company LIKE ? ESCAPE '\\')");
    args.emplace_back(std::string(pattern));
    args.emplace_back(std::move(pattern));
  }

  if (view != nullptr && view->name == "set_aside") {
    std::vector<std::string> all = conds;
    all.insert(all.begin(), "jobs.status IN ('filtered', 'skipped')");
    out.kinds = base::Sprintf("SELECT %s AS kind, COUNT(*) FROM jobs%s GROUP BY kind",
                              kAsideKindExpr, whereClause(all));
    out.kinds_args = args;
  }
  if (!f.Kind.empty()) {
    conds.push_back(std::string(kAsideKindExpr) + " = ?");
    args.emplace_back(std::string(f.Kind));
  }
  std::string where = whereClause(conds);
  // The status index lacks the search columns: with a view and a search
  // the planner would take it and read every matching job's large row, so
  // a searched count walks the list index that holds them all.
  out.count = std::string("SELECT COUNT(*) FROM jobs") +
              (search.empty() ? "" : " INDEXED BY jobs_list_posted") + where;

  // Each order has an index that holds every column the conditions read, so
  // a page walks the index in order and reads only its own rows from the
  // table. Without statistics the planner would rather take the status
  // index and sort every matching job, hence the explicit choice.
  const bool by_score = f.Sort == "score";
  std::string_view order =
      by_score ? "jobs.score IS NULL, jobs.score DESC, jobs.relevance DESC, jobs.posted_at DESC, "
                 "jobs.first_seen_at DESC, jobs.id"
               : "jobs.posted_at DESC, jobs.first_seen_at DESC, jobs.id";
  out.page = base::Sprintf("SELECT %s FROM jobs INDEXED BY %s%s ORDER BY %s LIMIT ? OFFSET ?",
                           jobColumns, by_score ? "jobs_list_score" : "jobs_list_posted", where,
                           order);
  return out;
}

base::Result<JobPage> ListJobs(Store& s, const JobFilter& f) {
  ListStatements q = listStatements(f);
  JobPage page;
  // The counts read every matching job: they are kept until the jobs change,
  // so paging and searching again count once.
  if (!q.kinds.empty()) {
    TRY_ASSIGN(std::vector<Tally> kinds,
               s.Tallies(q.kinds, Args(q.kinds_args.data(), q.kinds_args.size())));
    for (Tally& t : kinds) {
      if (!t.Label.empty() && t.Count > 0) page.Kinds.push_back(KindCount{std::move(t.Label), t.Count});
    }
    std::stable_sort(page.Kinds.begin(), page.Kinds.end(),
                     [](const KindCount& a, const KindCount& b) {
                       if (a.Count != b.Count) return a.Count > b.Count;
                       return kindRank(a.Kind) < kindRank(b.Kind);
                     });
  }
  TRY_ASSIGN(std::vector<Tally> total, s.Tallies(q.count, Args(q.args.data(), q.args.size())));
  if (!total.empty()) page.Total = total.front().Count;
  std::vector<Arg> args = q.args;
  args.emplace_back(f.Limit > 0 ? f.Limit : int64_t{-1});
  args.emplace_back(f.Offset > 0 ? f.Offset : int64_t{0});
  TRY_ASSIGN(std::vector<JobRecord> recs, queryJobs(s, q.page, Args(args.data(), args.size())));
  base::Time now = s.clock().Now();
  page.Items.reserve(recs.size());
  for (const JobRecord& rec : recs) page.Items.push_back(View(rec, now));
  return page;
}

}  // namespace kestrova::store
