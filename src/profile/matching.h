#pragma once
// Role, school and text matching: which role, school or highlight of one
// version of a profile is the same item as one of another version, even
// after it was reworded.
//
// Every pairing gives each item of the second list at most one partner
// (the index of an item of the first list, or -1) and uses each item of the
// first list at most once. Ties are settled by the pair order below, so the
// same inputs always give the same pairs.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "profile/highlights.h"
#include "profile/profile.h"

namespace kestrova::profile {

// One candidate pairing: x indexes the first list, y the second.
struct pair {
  int64_t x = 0;
  int64_t y = 0;
  double score = 0;
};

// Pair order: higher score first; among equal scores smaller y first; among
// equal y smaller x first (a stable sort).
void sortPairs(std::vector<pair>& pairs);

// Walks sorted pairs, taking each whose second item has no partner yet and
// whose first item is still unused. partner has one entry per second-list
// item (-1 = none), used one per first-list item.
void takePairs(const std::vector<pair>& sorted, std::vector<int64_t>& partner,
               std::vector<bool>& used);

// The loose role pairing used after the scored walk: for each second-list
// role still without a partner, in order, when exactly one unused first-list
// role loosely matches it, and that role loosely matches exactly one
// second-list role still without a partner, the two are paired. A loose
// match: idsAllow, companySimilarity of at least 0.8 and periodsOverlap.
void pairLooseRoles(const std::vector<Experience>& a, const std::vector<Experience>& b,
                    std::vector<int64_t>& partner, std::vector<bool>& used);

// For each role of b, the index of its partner in a, or -1.
std::vector<int64_t> MatchRoles(const std::vector<Experience>& a, const std::vector<Experience>& b);

// 0 for no match; 10 for equal ids; 2.8..5 for a company match; 1.6..2 for
// a title-and-start match without the company.
double roleMatch(const Experience& a, const Experience& b);

// Neither the two ids nor the two company ids are both set and different.
bool idsAllow(const Experience& a, const Experience& b);

// The trimmed starts name the same year and, where both give more than the
// year, are equal.
bool sameStart(const Experience& a, const Experience& b);

// The significant words of a company name: its folded words without a
// leading "the" and without trailing legal forms ("inc", "ltda", "gmbh", a
// trailing "s a", ...); a single word is always kept.
std::vector<std::string> companyWords(std::string_view name);

// 1 for the same company words, 0.8 when one name leads the other or the
// two are alternative names of one employer, else the share of common words.
double companySimilarity(std::string_view a, std::string_view b);

// The significant words of a title (or school name): folded, common
// abbreviations expanded ("sr" -> "senior", "swe" -> "software engineer"),
// stop words and "at" dropped, each word cut to five characters. Order and
// repeats are kept.
std::vector<std::string> titleWords(std::string_view text);

// jaccard of the titleWords sets; 0 when either is empty.
double titleSimilarity(std::string_view a, std::string_view b);

// |A ∩ B| / |A ∪ B|; 0 when both are empty.
double jaccard(const std::set<std::string>& a, const std::set<std::string>& b);

// For each school of b, the index of its partner in a, or -1.
std::vector<int64_t> matchEducation(const std::vector<Education>& a,
                                    const std::vector<Education>& b);

// The two schools' periods (start and end, never current) overlap.
bool yearsOverlap(const Education& a, const Education& b);

// For each text of b, the index of its partner in a, or -1: exact repeats
// under norm first, then reworded ones by word overlap.
std::vector<int64_t> matchTexts(const std::vector<std::string>& a,
                                const std::vector<std::string>& b);

// 0 unless both sets hold more than two words; else the common words over
// the size of the smaller set.
double highlightOverlap(const std::set<std::string>& a, const std::set<std::string>& b);

// highlightOverlap of the stems of at least 0.6; numbers play no part.
bool similarHighlight(const HighlightWords& a, const HighlightWords& b);

using HighlightTest = bool (*)(const HighlightWords&, const HighlightWords&);

// Some element of the list passes the test against the text (the element's
// words first, the text's second).
bool hasHighlight(const std::vector<std::string>& list, std::string_view text, HighlightTest test);

}  // namespace kestrova::profile
