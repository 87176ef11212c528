#pragma once
// Search keys: a Google Jobs search in a canonical form that no longer
// depends on wording: the role words, where the search is, whether it asks
// for remote work, and its language.
//
//   ats::CanonicalSearch c = ats::CanonicalizeSearch({.Q = "Senior C# Developer",
//                                                    .Location = "Portland, OR"});
//   // c.Role "c# engineer", c.Words {"csharp", "engineer"},
//   // c.City "portland", c.Area "oregon", c.Country "us"
//
// Everything here is pure over fixed tables; any thread may call it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ats/boards/google_jobs.h"
#include "ats/text/places.h"
#include "ats/text/worldwide.h"  // titleWords

namespace kestrova::ats {

struct CanonicalSearch {
  std::string Role{};                // display forms of the role words, in query order
  std::vector<std::string> Words{};  // distinct canonical role tokens, byte order
  std::string City{};                // the most specific place, or the unplaced words
  std::string Area{};                // the state or province that qualifies the city
  std::string Region{};              // a region of countries, when no country is named
  std::string Country{};             // two-letter code, lower case
  bool Remote = false;
  std::string Language{};

  friend bool operator==(const CanonicalSearch&, const CanonicalSearch&) = default;

  // Fills Area and Country for an ambiguous city ("portland", "london"...)
  // from the states, provinces and countries the location also names.
  void disambiguate(std::string_view location, std::string_view city, const PlaceSet& places,
                    std::string_view rest);
};

CanonicalSearch CanonicalizeSearch(const GoogleJobsSearch& search);

// The words of the location that are not part of the named places, without
// place filler words ("remote", "greater", "area"...) and codes of named
// places, joined by single spaces.
std::string placeRest(std::string_view location, const PlaceSet& places);

// The language code of a hint: "en" when empty, "zh-tw" for Traditional
// Chinese (zh-tw, zh-hk), "zh-cn" for any other "zh", else the part before
// the first "-", lower case ("pt-BR" -> "pt").
std::string searchLang(std::string_view hint);

// The text lower-cased with technology names written with symbols ("c#",
// ".net", "node.js") turned into words (" csharp ", " dotnet ", " nodejs ")
// wherever they start a word.
std::string searchSymbols(std::string_view text);

struct SymbolMatch {
  std::string_view word;
  size_t length;  // bytes of the symbol in the text
};
// The search symbol the text begins with, when no letter, digit, "+" or "#"
// follows it.
std::optional<SymbolMatch> symbolAt(std::string_view text);

// A letter or a digit.
bool isWordRune(char32_t r);

}  // namespace kestrova::ats
