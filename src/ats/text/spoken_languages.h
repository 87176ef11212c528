#pragma once
// The languages the user speaks, read from the profile: every word of a
// language entry's name that names a language ("Inglês (fluente)",
// "Português nativo", "Deutsch") counts, in any of several languages.
// Someone who names at least one language is taken to speak English too,
// and the languages of the country they live in.
//
// The tables are fixed; every function is pure and may run on any thread.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ats/text/places.h"
#include "profile/profile.h"

namespace kestrova::ats {

// A set of English language names ("English", "Portuguese", ...).
using LanguageSet = std::set<std::string, std::less<>>;

// The English name of a language word (a word of normText form: "ingles",
// "deutsch", "mandarim"), or "" when the word names no language.
std::string_view languageWordName(std::string_view word);

// The languages spoken in a canonical country of the place index
// ("switzerland": German, French, Italian); empty for a country not listed.
// English is not among them: it is added for every user separately.
std::vector<std::string_view> countryLanguages(std::string_view country);

// Every country of the table above, in table order.
std::vector<std::string_view> countriesWithLanguages();

// The canonical countries (places of level 2) the location text names or
// lies in.
PlaceSet homeCountries(std::string_view location);

// The spoken set: the English names of the language words in the names of
// the profile's languages, plus "English" and the languages of every
// country of the profile's location; no set when the names hold no
// language word (the user's languages are then unknown).
std::optional<LanguageSet> spokenSet(const profile::Profile& p);

// The spoken set as a list in ascending byte order; empty when there is no
// set.
std::vector<std::string> SpokenLanguages(const profile::Profile& p);

}  // namespace kestrova::ats
