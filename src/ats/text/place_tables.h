#pragma once
// The fixed tables the place index is built from. All entries are lower case
// and without accents (the form normText gives), except the upper-case title
// aliases. Rows keep the tables' order.
#include <span>
#include <string_view>

#include "ats/text/text_table.h"

namespace kestrova::ats {

// {canonical place, another spelling of it}; a canonical place is also a
// spelling of itself, which the rows do not repeat.
std::span<const TextPair> placeAliases();
// {region, member country}: only the region's own members.
std::span<const TextPair> regionCountries();
// {region, a region that contains it}.
std::span<const TextPair> regionParents();
// {metro area, member city}.
std::span<const TextPair> metroAreas();
// {city, its country}.
std::span<const TextPair> cityCountries();
// {two-letter code, name} of the US states and the District of Columbia.
std::span<const TextPair> usStates();
// State codes that also name other places (Brazilian or Australian states,
// countries): they count only beside a place already in the United States.
std::span<const std::string_view> ambiguousStateCodes();
// {two-letter code, name} of the Canadian provinces.
std::span<const TextPair> canadianProvinces();
// {ISO 3166-1 alpha-3 code in lower case, country name}.
std::span<const TextPair> alpha3Countries();
// Indexes of the three code tables above, code to name, built at first use.
const PairIndex& stateNames();
const PairIndex& provinceNames();
const PairIndex& alpha3Names();

// {upper-case alias read in job titles, case-sensitively; its place}.
std::span<const TextPair> titleAliases();
// Phrases blanked out before matching, so that a place inside them is not read.
std::span<const std::string_view> placeStopPhrases();

}  // namespace kestrova::ats
