/*
 * Checks the cleaning of tag lists and the tagging of small samples, using classifiers built from
 * hand-written title classes. No case has ten titles, so families come from plain counting.
 */
#include "ats/text/evidence.h"

#include <gtest/gtest.h>

namespace kestrova::ats {
namespace {

TEST(KeepKnown, CleansDedupesAndCaps) {
  // The second entry repeats the first once trimmed, "space" is refused and the empty one dropped.
  // "data" then fills the second place, which leaves none for "sales".
  std::vector<std::string> in = {"Engineering", " engineering ", "space", "", "data", "sales"};
  auto known = [](std::string_view v) { return v != "space"; };
  EXPECT_EQ(keepKnown(in, 2, known), (std::vector<std::string>{"engineering", "data"}));
}

TEST(EvidenceTags, FewTitlesTakeTheThreeMostFrequentFamilies) {
  TitleClasses book;
  book["E"] = TitleClass{{"engineering"}, true};
  book["D"] = TitleClass{{"data"}, false};
  book["S"] = TitleClass{{"sales"}, false};
  // Eight titles stay below the limit of ten; the counts are 5, 2 and 1.
  std::vector<std::string> titles = {"E", "E", "E", "E", "E", "D", "D", "S"};
  std::vector<std::string> none;
  auto [families, countries] = EvidenceTags(titles, none, &book);
  EXPECT_EQ(families, (std::vector<std::string>{"engineering", "data", "sales"}));
  EXPECT_TRUE(countries.empty());
  EXPECT_TRUE(EvidenceTags(titles, none, nullptr).first.empty());

  // A class naming a family twice still counts its title once.
  TitleClasses twice;
  twice["A"] = TitleClass{{"data", "data"}, false};
  twice["B"] = TitleClass{{"engineering"}, false};
  twice["C"] = TitleClass{{"sales"}, false};
  // Engineering and sales have 2 each and data 1. Counting "A" twice would make a three-way tie
  // instead of leaving data last.
  std::vector<std::string> few = {"A", "B", "B", "C", "C"};
  EXPECT_EQ(EvidenceTags(few, none, &twice).first,
            (std::vector<std::string>{"engineering", "sales", "data"}));
}

TEST(EvidenceTags, CountriesPerLocationOnce) {
  // Germany appears twice in one location but counts once, so Portugal leads with 2, and "de"
  // precedes "es" at 1 each.
  std::vector<std::string> locations = {"Berlin, Germany; Munich, Germany", "Lisbon, Portugal",
                                        "Porto, Portugal | Madrid, Spain"};
  auto [families, countries] = EvidenceTags({}, locations, nullptr);
  EXPECT_EQ(countries, (std::vector<std::string>{"pt", "de", "es"}));
  // Twelve locations are enough for the board-level reading, and the answer must still be empty
  // when no country is recognised.
  std::vector<std::string> unknown(12, "Nowhere land");
  EXPECT_TRUE(EvidenceTags({}, unknown, nullptr).second.empty());
}

}  // namespace
}  // namespace kestrova::ats
