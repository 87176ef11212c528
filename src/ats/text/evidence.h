#pragma once
// What a learned board's recent titles and locations show: its title
// families and the countries it posts in.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ats/text/title_families.h"

namespace kestrova::ats {

// The list's entries trimmed and lower-cased, kept when 1 to 40 bytes long,
// known, not yet taken, and fewer than max taken so far.
std::vector<std::string> keepKnown(std::span<const std::string> list, size_t max,
                                   const std::function<bool(std::string_view)>& known);

// (families, countries) of one board. Families: with fewer than 10 titles
// the three most frequent families of the titles' classes, else the
// board-level family tagging. Countries: with 10 or more locations the
// board-level reading when it names any; otherwise each location split at
// ";" and "|", each country counted once per location, the three most
// counted (ties by code). classifier may be null.
std::pair<std::vector<std::string>, std::vector<std::string>> EvidenceTags(
    std::span<const std::string> titles, std::span<const std::string> locations,
    const Classifier* classifier);

}  // namespace kestrova::ats
