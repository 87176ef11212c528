#pragma once
// The place index: recognises places in free text (a posting's location, a
// job title, a preferred location, a search) and knows how places contain
// each other — a city lies in a metro area and a country, a state in a
// country, a country in one or more regions, a region in a larger region.
//
// Every place is known under one canonical name: lower case, accent-free
// ("united states", "sao paulo", "bay area", "europe"). Regions have level 3,
// countries 2, US states and Canadian provinces 1; cities and metro areas
// have none (0).
//
// knownPlaces() is built once, at first use, from the fixed tables and never
// changes afterwards: any number of threads may call every lookup at once.
// Every lookup returns a fresh set that belongs to the caller.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ats/text/text_table.h"

namespace kestrova::ats {

// A set of canonical places.
using PlaceSet = std::set<std::string, std::less<>>;

// A spelling with the canonical place it stands for.
struct placeTerm {
  std::string text;
  std::string canon;
};

// One distinct spelling; padded is the text with one space on each side.
struct placeSpelling {
  std::string text;
  std::string padded;
  std::vector<std::string> canons;
};

class placeIndex {
 public:
  // Every known spelling with its canonical place, longest first (in bytes),
  // ties in ascending byte order.
  std::vector<placeTerm> terms;
  // One per distinct spelling, in the order of terms.
  std::vector<placeSpelling> spellings;
  // Indexes into spellings, filed under each spelling's first word.
  StringMap<std::vector<int64_t>> byWord;
  // Indexes of spellings with no word at all.
  std::vector<int64_t> wordless;
  // The places that directly contain a place (order unspecified).
  StringMap<std::vector<std::string>> parents;
  // The metro area a city belongs to.
  StringMap<std::string> metro;
  // 3 region, 2 country, 1 US state or Canadian province.
  StringMap<int64_t> level;

  // The places a location text or preference names: named(text, 1), then
  // codes(text, ...).
  PlaceSet direct(std::string_view text) const;
  // The places whose spellings of at least min_len bytes occur in the text
  // as whole words. A spelling found hides every shorter spelling inside it.
  PlaceSet named(std::string_view text, size_t min_len) const;
  // Adds to `set` the places that codes in the raw text stand for: upper-case
  // ISO alpha-3 country codes, and US state or Canadian province codes that
  // follow a comma or end a stretch of words.
  void codes(std::string_view text, PlaceSet& set) const;
  // The places of `set` and every place containing one of them, directly or
  // not. Never goes downwards.
  PlaceSet closure(const PlaceSet& set) const;
  // The places a job title names: spellings shorter than four bytes are
  // ignored, and case-sensitive upper-case aliases ("US", "UK") are read
  // instead when the title is not written all in capitals.
  PlaceSet inTitle(std::string_view text) const;
  // The level of a canonical place; 0 when it has none.
  int64_t levelOf(std::string_view canon) const;
};

// Builds the index from the fixed tables.
placeIndex buildPlaces();
// The package-wide index, built once at first use.
const placeIndex& knownPlaces();

// `padded` with every occurrence of the spelling that has a space on each
// side (left to right, no overlaps) turned into spaces; the length is kept.
std::string blankOut(std::string_view padded, std::string_view spelling);
// The maximal runs of Unicode letters; every other character separates runs.
std::vector<std::string> letterRuns(std::string_view text);
// The first letter run, or "".
std::string firstWord(std::string_view text);
// True for exactly two capital letters A to Z.
bool isUpperCode(std::string_view s);

}  // namespace kestrova::ats
