#pragma once
// Course levels named by a profile's school entry, shared by the board
// fillers whose curriculum editors ask for a level from a fixed list, and
// the one field result that sums up a list of added entries.
#include <string>
#include <string_view>
#include <vector>

#include "apply/answers/records.h"

namespace kestrova::apply {

// One course level and the folded phrases that name it.
struct courseLevel {
  std::string_view Label;
  std::vector<std::string_view> Phrases;
};

// The levels in search order: the first level with a matching phrase wins.
const std::vector<courseLevel>& courseLevelTable();

// Folded words that make a school a higher-education institution.
const std::vector<std::string_view>& schoolWords();

// The candidate level labels of a school entry, in order: the level its
// degree names, the level its field names, the level the saved
// education-level answer names, and "Graduação" when the school's name
// holds a school word. A label may repeat.
std::vector<std::string> solidesCourseLevels(std::string_view savedLevel, std::string_view school,
                                             std::string_view degree, std::string_view field);

// Completes `result` for a list: the failures after "not added: " (in the
// interface language) as its error, marked for review; the added entries
// joined by "; " as its value from the profile, else skipped for review.
FieldResult entriesResult(const std::vector<std::string>& added, const std::vector<std::string>& failed,
                          FieldResult result);

// Under a confirmed plan, the entries (`sep` apart) of the review's row
// `label`, as a list's result shows them; none without a plan or such a
// row.
std::vector<std::string> plannedEntries(const Applicant& a, std::string_view label, std::string_view sep);

// Why an entry the review listed is not added: the profile no longer has
// it as the review showed it.
std::string notAsReviewed();

// Under a confirmed plan, the entries of `pool` a board adds for a row of
// the review that lists `listed`: for each summary listed, the first entry
// of the pool whose summary (`summaryOf`) is that very one, once. A
// summary no entry has is added to `failed` with the reason: nothing else
// stands in for it.
template <typename T, typename Summary>
std::vector<const T*> plannedPick(const std::vector<std::string>& listed, const std::vector<T>& pool,
                                  const Summary& summaryOf, std::vector<std::string>& failed) {
  std::vector<const T*> out;
  std::vector<bool> taken(pool.size(), false);
  for (const std::string& want : listed) {
    const T* hit = nullptr;
    for (size_t i = 0; i < pool.size() && hit == nullptr; ++i) {
      if (!taken[i] && summaryOf(pool[i]) == want) {
        taken[i] = true;
        hit = &pool[i];
      }
    }
    if (hit != nullptr) {
      out.push_back(hit);
    } else {
      failed.push_back(want + ": " + notAsReviewed());
    }
  }
  return out;
}
}  // namespace kestrova::apply
