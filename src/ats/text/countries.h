#pragma once
// Countries of places: the two-letter codes that location texts and titles
// name, the countries a whole board mostly posts in, the countries and remote
// wish of the user's preferences, and whether the places a text names lie
// within the preferred places. A country travels as its ISO 3166-1 alpha-2
// code in lower case ("us", "br"). Everything here is a pure function over
// fixed data and the place index; any thread may call it.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ats/text/text_table.h"

namespace kestrova::ats {

// {English lower-case name, code} of the 78 countries that have a code here.
// Every name is a canonical place of the place index.
std::span<const TextPair> countryByName();

// The code of a canonical place that is a country of countryByName, or "".
std::string_view countryCodeOfName(std::string_view name);

// The country's English lower-case name for a code (trimmed, any case), or "".
std::string CountryName(std::string_view code);

// The sorted, duplicate-free codes of the places a text names, including the
// listed members of the regions it names; empty when none.
std::vector<std::string> CountryCodes(std::string_view text);

// The one country a location text names, or "" when it names none or several.
std::string countryOf(std::string_view text);
// countryOf for a job title or other free text (read as a title).
std::string TextCountry(std::string_view text);

// Whether the text (read as a title) names any place, and whether every place
// it names lies within or around the preferred locations.
std::pair<bool, bool> PlacesWithin(std::string_view text, std::span<const std::string> preferred);

// Up to 8 codes: the countries a board's posting locations keep naming, most
// frequent first (ties by code).
std::vector<std::string> BoardCountries(std::span<const std::string> locations);

// The codes of the preferred locations in order, or of the home location when
// those give none.
std::vector<std::string> ProfileCountries(std::string_view home_location,
                                          std::span<const std::string> preferred_locations);

// Whether the preferred work mode, or any preferred location, reads as remote.
bool ProfileRemote(std::string_view work_mode, std::span<const std::string> preferred_locations);

}  // namespace kestrova::ats
