// Role searches: when a large board's listing is cut short, the board's own
// search results for the user's roles are added, so postings for those
// roles are found even beyond the listing's cap.
#include "ats/boards/role_search.h"

#include <set>

#include "ats/boards/client.h"
#include "base/format.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

constexpr size_t kMaxSearches = 3;
constexpr int64_t kSearchLimit = 60;

}  // namespace

std::vector<std::string> cleanQueries(std::span<const std::string> queries) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> kept;
  for (const std::string& q : queries) {
    if (out.size() == kMaxSearches) break;
    std::string c = base::CollapseSpace(q);
    if (c.empty() || !kept.insert(base::ToLower(c)).second) continue;
    out.push_back(std::move(c));
  }
  return out;
}

base::Result<std::vector<jobs::Job>> Client::listSearched(const base::Context& ctx,
                                                          const jobs::Board& board,
                                                          const ListOptions& options,
                                                          const listFunc& list) {
  const std::vector<std::string> queries = cleanQueries(options.Queries);
  if (queries.empty() || !base::TrimSpace(options.SearchText).empty()) {
    return list(ctx, board, options);
  }
  ListOptions opts = options;
  ListCoverage own;
  if (opts.Coverage == nullptr) opts.Coverage = &own;

  TRY_ASSIGN(std::vector<jobs::Job> out, list(ctx, board, opts));
  ListCoverage& cov = *opts.Coverage;
  // Searches only for a listing known to be partial.
  if (!cov.Known || cov.Complete) return out;

  std::set<std::string, std::less<>> seen;
  for (const jobs::Job& j : out) seen.insert(j.ID);
  int64_t searches = 0;
  std::vector<base::Error> failed;
  for (const std::string& q : queries) {
    ListOptions search;
    search.SearchText = q;
    search.limit = kSearchLimit;
    auto found = list(ctx, board, search);
    if (!found) {
      failed.push_back(base::Errorf("search %q: %w", q, found.error()));
      if (ctx.Done()) break;
      continue;
    }
    ++searches;
    for (jobs::Job& j : *found) {
      if (seen.insert(j.ID).second) out.push_back(std::move(j));
    }
  }
  cov.Searches += searches;
  if (failed.empty()) {
    cov.SearchErr.reset();
  } else {
    cov.SearchErr = base::Join(std::move(failed));
  }
  return out;
}

}  // namespace kestrova::ats
