#pragma once
// Place texts of postings: Brazilian state codes (UF) and their names, the
// location line of a Brazilian posting, a country's display name, and the
// small helpers that tidy a city name and join place parts.
#include <span>
#include <string>
#include <string_view>

#include "ats/text/text_table.h"

namespace kestrova::ats {

// {upper-case UF code, state name as displayed, with accents}: the 27 states.
std::span<const TextPair> brazilStates();

// The state's name for a UF code (trimmed, any case), or "" for an unknown code.
std::string BrazilStateName(std::string_view code);

// The location text of a Brazilian posting: the city (re-cased when written in
// capitals), the state's name (or the state text as written when it is no
// known code) and "Brazil", joined by joinPlace.
std::string brazilPlace(std::string_view city, std::string_view state);

// Whether a country text names Brazil: normText of it is "br", "bra",
// "brasil" or "brazil".
bool isBrazil(std::string_view country);

// A country's English name with every word capitalised ("United States"), or
// "" for an unknown code.
std::string countryDisplayName(std::string_view code);

// The city name with runs of white space collapsed to single spaces; a name
// written entirely in capitals is re-cased: each word lower-cased with its
// first letter upper-cased, except "e", "da", "de", "do", "das" and "dos"
// after the first word.
std::string solidesCityName(std::string_view city);

// The parts trimmed, empty parts left out, and a part equal (ignoring case) to
// the part kept just before it left out, joined with ", ".
std::string joinPlace(std::span<const std::string> parts);

}  // namespace kestrova::ats
