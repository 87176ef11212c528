/*
 * Turns titles into family tokens and picks the families that a list of titles has in common.
 * TagFamilies counts the classifier's answers per family, and TopFamilies ranks and filters those
 * counts.
 */
#include "ats/text/title_families.h"

#include <algorithm>

#include "ats/text/role_tokens.h"
#include "ats/text/text_table.h"

namespace kestrova::ats {
namespace {

const WordSet& fillerWords() {
  static const WordSet set(familyFillerWords());
  return set;
}

// A family's place in the key order; -1 for a family outside the list.
int64_t familyPosition(std::string_view family) {
  std::span<const std::string_view> keys = familyKeys();
  auto it = std::find(keys.begin(), keys.end(), family);
  return it == keys.end() ? -1 : static_cast<int64_t>(it - keys.begin());
}

}  // namespace

std::vector<std::string> FamilyTokens(std::string_view title) {
  std::vector<std::string> tokens = canonicalRole(title);
  std::erase_if(tokens, [](const std::string& t) { return fillerWords().Contains(t); });
  return tokens;
}

std::vector<std::string> TopFamilies(const std::map<std::string, int64_t>& counts,
                                     const FamilyKeep& keep, int64_t n) {
  struct Ranked {
    std::string family;
    int64_t count;
    int64_t position;
  };
  std::vector<Ranked> ranked;
  int64_t max = 0;
  for (const auto& [family, count] : counts) {
    if (count <= 0) continue;
    // An unlisted family gets position -1 and so sorts ahead of listed ones with the same count.
    ranked.push_back({family, count, familyPosition(family)});
    max = std::max(max, count);
  }
  // counts is ordered by key, so unlisted families of equal count stay in key
  // order under the stable sort.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.position < b.position;
  });
  std::vector<std::string> out;
  for (const Ranked& r : ranked) {
    // The limit counts families already accepted, so one refused by keep does not use up a place.
    if (static_cast<int64_t>(out.size()) >= n) break;
    if (keep && keep(r.count, max)) out.push_back(r.family);
  }
  return out;
}

std::vector<std::string> TagFamilies(std::span<const std::string> titles,
                                     const Classifier* classifier) {
  std::map<std::string, int64_t> counts;
  int64_t classified = 0;
  if (classifier != nullptr) {
    for (const std::string& title : titles) {
      TitleClass tc = classifier->Class(title).first;
      for (const std::string& family : tc.Families) ++counts[family];
      // Titles without a family stay out of the base for the percentage.
      if (!tc.Families.empty()) ++classified;
    }
  }
  // Whole-number form of the 8 % rule: with 30 classified titles, 2 fails (200 < 240) and 3 passes
  // (300). Up to 25 titles, the minimum of two decides.
  std::vector<std::string> shared = TopFamilies(
      counts, [classified](int64_t count, int64_t) { return count >= 2 && count * 100 >= classified * 8; },
      6);
  if (!shared.empty()) return shared;
  // With one sales and one data title neither reaches two, so data wins by key order; without
  // counts the result is empty.
  return TopFamilies(counts, [](int64_t, int64_t) { return true; }, 1);
}

}  // namespace kestrova::ats
