/*
 * Drops repeated postings in one pass over pointers sorted by ID. Each posting first meets the set
 * of seen IDs, then the kept postings with its DedupeKey; it is copied out only when crossPostOf
 * finds none of those on another board. The sort thus decides which copy survives.
 */
#include "ats/text/dedupe.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "ats/text/norm_text.h"
#include "ats/text/normalize.h"

namespace kestrova::ats {

std::string DedupeKey(const jobs::Job& job) {
  std::string key = NormalizeCompany(job.Company);
  key += '|';
  key += normText(job.Title);
  key += '|';
  key += normText(job.Location);
  key += '|';
  key += normText(job.Department);
  return key;
}

std::string postingBoard(const jobs::Job& job) {
  if (!job.BoardSlug.empty()) return job.Source + ":" + job.BoardSlug;
  size_t colon = job.ID.rfind(':');
  return colon == std::string::npos ? job.ID : job.ID.substr(0, colon);
}

std::optional<size_t> crossPostOf(std::span<const jobs::Job> retained,
                                  std::span<const size_t> indexes, std::string_view board) {
  for (size_t i : indexes) {
    if (postingBoard(retained[i]) != board) return i;
  }
  return std::nullopt;
}

std::vector<jobs::Job> Dedupe(std::span<const jobs::Job> jobs) {
  std::vector<const jobs::Job*> sorted;
  sorted.reserve(jobs.size());
  for (const jobs::Job& j : jobs) sorted.push_back(&j);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const jobs::Job* a, const jobs::Job* b) { return a->ID < b->ID; });

  std::vector<jobs::Job> out;
  // These views point into the IDs of the input, which do not move while out grows.
  std::unordered_set<std::string_view> seen;
  std::unordered_map<std::string, std::vector<size_t>> by_key;
  for (const jobs::Job* j : sorted) {
    if (!seen.insert(j->ID).second) continue;
    std::string key = DedupeKey(*j);
    std::vector<size_t>& same = by_key[key];
    if (std::optional<size_t> kept = crossPostOf(out, same, postingBoard(*j))) {
      // Only missing pay is filled, so the first dropped copy that has any supplies it and later
      // ones change nothing.
      if (!out[*kept].Compensation) out[*kept].Compensation = j->Compensation;
      continue;
    }
    // The index is taken before push_back, so it is the place the posting is about to get.
    same.push_back(out.size());
    out.push_back(*j);
  }
  return out;
}

}  // namespace kestrova::ats
