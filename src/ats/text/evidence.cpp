/*
 * Boils a board's titles and locations down to short tag lists, and cleans lists of tags against a
 * given test. Small samples are counted here, with one vote per title or location for each tag;
 * samples of ten or more go to the board-level functions, and an empty country answer from there
 * falls back to counting. Families and countries are worked out independently, so either input may
 * be empty.
 */
#include "ats/text/evidence.h"

#include <algorithm>
#include <map>
#include <set>

#include "ats/text/countries.h"
#include "base/text.h"

namespace kestrova::ats {

std::vector<std::string> keepKnown(std::span<const std::string> list, size_t max,
                                   const std::function<bool(std::string_view)>& known) {
  std::vector<std::string> out;
  for (const std::string& entry : list) {
    std::string v = base::ToLower(base::TrimSpace(entry));
    if (out.size() >= max || v.empty() || v.size() > 40) continue;
    // An empty function means no test, so every entry passes as known.
    if (known && !known(v)) continue;
    if (std::find(out.begin(), out.end(), v) != out.end()) continue;
    out.push_back(std::move(v));
  }
  return out;
}

std::pair<std::vector<std::string>, std::vector<std::string>> EvidenceTags(
    std::span<const std::string> titles, std::span<const std::string> locations,
    const Classifier* classifier) {
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  if (titles.size() < 10) {
    std::map<std::string, int64_t> counts;
    if (classifier != nullptr) {
      for (const std::string& t : titles) {
        auto [cls, known] = classifier->Class(t);
        if (!known) continue;
        // A title counts once for each family its class holds, even when
        // the class names a family twice.
        std::set<std::string> families(cls.Families.begin(), cls.Families.end());
        for (const std::string& f : families) ++counts[f];
      }
    }
    // The test accepts any count, so in a small sample a family seen once can still be among the
    // three.
    out.first = TopFamilies(counts, [](int64_t, int64_t) { return true; }, 3);
  } else {
    out.first = TagFamilies(titles, classifier);
  }

  if (locations.size() >= 10) {
    std::vector<std::string> board = BoardCountries(locations);
    if (!board.empty()) {
      out.second = std::move(board);
      return out;
    }
  }
  std::map<std::string, int64_t> counts;
  for (const std::string& loc : locations) {
    std::set<std::string> seen;
    size_t start = 0;
    // The bound is inclusive because start may equal the size after a trailing separator, where
    // substr still gives an empty part. For "a;b" start runs 0, 2, 4 and the loop ends.
    while (start <= loc.size()) {
      size_t end = loc.find_first_of(";|", start);
      if (end == std::string::npos) end = loc.size();
      std::string c = countryOf(std::string_view(loc).substr(start, end - start));
      if (!c.empty() && seen.insert(c).second) ++counts[c];
      start = end + 1;
    }
  }
  std::vector<std::pair<std::string, int64_t>> ranked(counts.begin(), counts.end());
  // The map yields codes in order and the stable sort keeps that order among equal counts.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (size_t i = 0; i < ranked.size() && i < 3; ++i) out.second.push_back(ranked[i].first);
  return out;
}

}  // namespace kestrova::ats
