#pragma once
// Country names in English, Portuguese and Spanish, codes and long forms, as
// application forms write them. NamedCountry reads the country a text names;
// CountrySpellings lists the spellings under which a country may appear
// among a form's options. Pure functions over fixed data; any thread.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ats/text/text_table.h"

namespace kestrova::ats {

// {code, spelling}: further spellings of countries of countryByName.
std::span<const TextPair> countryAliases();
// {code, spelling}: countries outside countryByName, the English name first,
// then the Portuguese and Spanish names where they differ.
std::span<const TextPair> otherCountries();

// The lookup key of a country text: the words of normText without "and" and
// "the", joined by single spaces ("Bosnia and Herzegovina" -> "bosnia
// herzegovina", "Côte d'Ivoire" -> "cote d ivoire").
std::string countryKey(std::string_view text);

// Every known spelling (a lookup key) with its code: the names of
// countryByName, then countryAliases, then otherCountries.
const StringMap<std::string>& namedCountries();

// The code a token written in capitals stands for, and whether it was one of
// the trusted upper-case aliases ("US", "UK", "UAE", "PRC"). Alpha-3 codes and
// two-letter codes give their code and false; anything else ("", false).
std::pair<std::string, bool> codeCountry(std::string_view token);

// The code of the country a text names ("" when none), and whether it was
// recognised only from a bare code (a single token such as "BR" or "DEU").
std::pair<std::string, bool> NamedCountry(std::string_view text);

// The known spellings of a country (trimmed, any case): its English name, its
// names in other languages and the longer aliases. Empty for an unknown code.
std::vector<std::string> CountrySpellings(std::string_view code);

}  // namespace kestrova::ats
