/*
 * Pins the rules that sort postings into exclusive, inclusive or silent about people with
 * disabilities, and the doubts raised from that verdict and from the posting's location. The cases
 * go from the bottom up: the stem pre-test, its one-scan form, single sentences, whole postings,
 * places, and last the doubt drawn from a posting and the user's preferences. The wording and
 * place cases are mostly tables that print their input on failure. The stem-set case instead
 * compares random texts with the plain per-piece functions.
 */
#include "ats/text/disability_postings.h"
#include "ats/text/worldwide.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ats/text/residence.h"
#include "base/format.h"

namespace kestrova::ats {
namespace {

// The location comes last and may be left out, so wording cases run with no place at all. The
// StatesWhere table lists its location before the description, and its loop swaps the two when it
// calls this.
jobs::Job DisabilityPosting(std::string title, std::string description, std::string location = "") {
  jobs::Job j;
  j.Title = std::move(title);
  j.DescriptionText = std::move(description);
  j.Location = std::move(location);
  return j;
}

TEST(DisabilityPostings, HasStem) {
  EXPECT_TRUE(hasStem("Vaga para PCD", disabilityStems));
  EXPECT_TRUE(hasStem("PESSOAS COM DEFICIÊNCIA", disabilityStems));
  EXPECT_TRUE(hasStem("Disabled candidates", disabilityStems));
  EXPECT_FALSE(hasStem("We build software.", disabilityStems));
  EXPECT_FALSE(hasStem("", disabilityStems));
  // Characters that case-insensitive matching reads as "s" and "k".
  EXPECT_TRUE(hasStem("di\u017Fabled", disabilityStems));
  // No stem is present here at all. The pre-test may say yes too often, but a no must mean that no
  // expression can match.
  EXPECT_TRUE(hasStem("\u212A", disabilityStems));
  // The stem holds a lower-case accented letter and the text its capital, so this passes only when
  // lower-casing goes beyond ASCII.
  const std::string_view stems[] = {"indígen"};
  EXPECT_TRUE(hasStem("Pessoas INDÍGENAS", stems));
}

// One scan of a whole text answers for each of its sentences as a scan of
// each sentence would.
TEST(DisabilityPostings, StemSetPieces) {
  constexpr std::string_view stems[] = {"pcd", "defici", "ind\u00edgen", "50"};
  // The set keeps views of the stems, so the array has to outlive it.
  const StemSet set(stems);
  // The parts aim at the edges: "5" and "0" can meet to form a stem, marks and line breaks split
  // pieces, U+023A grows from two bytes to three when lower-cased and so shifts later positions,
  // and "\xff" is not valid UTF-8.
  const std::string_view parts[] = {"PCD", "x", " ", ". ", "\n", "\u2022", "DEFICI\u00caNCIA",
                                    "IND\u00cdGENA", "50", "5", "0", "\u017F", "\u212A",
                                    "\u023A", "\xff", "\u00e9"};
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    size_t n = rng() % 14;
    for (size_t i = 0; i < n; ++i) text += parts[rng() % std::size(parts)];
    std::vector<std::string_view> pieces = sentenceViews(text);
    std::vector<uint64_t> found = set.FoundIn(text, pieces);
    ASSERT_EQ(found.size(), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      // The exact bits are held against a scan of the piece alone; the next check holds only "some
      // bit set" against hasStem.
      EXPECT_EQ(found[i], set.Found(pieces[i])) << base::Quote(text) << " piece " << i;
      EXPECT_EQ(found[i] != 0, hasStem(pieces[i], stems)) << base::Quote(text) << " piece " << i;
    }
  }
  // Bit i stands for stem i: "pcd" is stem 0 and "50" is stem 3, giving 1 + 8. The ordinary "s"
  // letters in the next text do not set every bit.
  EXPECT_EQ(set.Found("pcd 50"), 0b1001u);
  EXPECT_EQ(set.Found("Pessoas INDÍGENAS"), 0b0100u);
}

TEST(DisabilityPostings, Reserves) {
  // A reserving phrase is not enough by itself: "Vaga exclusiva para PCD" turns false once the
  // sentence lets everyone apply, adds women, or goes on to ask for a medical report.
  const std::pair<std::string, bool> cases[] = {
      {"Vaga exclusiva para pessoas com deficiência", true},
      {"Vaga aberta exclusivamente para PCD", true},
      {"Vaga exclusiva para pessoas com deficiência e também para PCD", false},
      {"Vaga exclusiva para PCD, mas todos podem se candidatar", false},
      {"Vaga exclusiva para PCD - necessário laudo médico", false},
      {"Vaga exclusiva para mulheres e PCD", false},
      {"This position is for people with disabilities only", true},
      {"Programa de contratação PCD", true},
      {"Pessoas com deficiência são bem-vindas", false},
  };
  for (const auto& [sentence, want] : cases) EXPECT_EQ(reserves(sentence), want) << sentence;
}

TEST(DisabilityPostings, PCDPosting) {
  struct Case {
    std::string title, description, want;
  };
  // "PCD" in the title makes a posting exclusive even with an empty description, but a description
  // that says the job is "também" open to the group turns the same title inclusive. The last row
  // needs line breaks to separate sentences, as its lines have no full stops.
  const Case cases[] = {
      {"Analista de Dados", "We build software.", ""},
      {"Analista de Dados - PCD", "Venha fazer parte.", "exclusive"},
      {"Analista de Dados - PCD", "Esta vaga também é aberta a pessoas com deficiência.",
       "inclusive"},
      {"Analista (PCD)", "", "exclusive"},
      {"Analista de Dados", "Vaga exclusiva para pessoas com deficiência.", "exclusive"},
      {"Analista de Dados", "Vaga exclusiva para PCD, mas todos podem se candidatar.",
       "inclusive"},
      {"Analista de Dados", "Também contratamos pessoas com deficiência!", "inclusive"},
      // Welcoming words after the group are no inclusive phrasing.
      {"Analista de Dados", "Pessoas com deficiência são bem-vindas!", ""},
      {"Analista de Dados", "Valorizamos a diversidade. Temos acessibilidade para deficientes.",
       ""},
      {"Vaga também aberta a PCD", "", "inclusive"},
      {"Analista", "Intro.\nVaga afirmativa exclusiva para PCD\nMais texto", "exclusive"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PCDPosting(DisabilityPosting(c.title, c.description)), c.want)
        << c.title << " / " << c.description;
  }
}

// "Anywhere" alone is worldwide, but a place after it narrows it, and "Remote" says nothing about
// the region.
TEST(DisabilityPostings, Worldwide) {
  EXPECT_TRUE(worldwide("Remote - Worldwide"));
  EXPECT_TRUE(worldwide("Anywhere"));
  EXPECT_FALSE(worldwide("Anywhere in Brazil"));
  EXPECT_FALSE(worldwide("Remote"));
  EXPECT_FALSE(worldwide(""));
}

TEST(DisabilityPostings, StatesWhere) {
  locFilter brazil = locationPrefs({"Brazil"});
  struct Case {
    std::string title, location, description;
    bool want;
  };
  // Stating a place differs from fitting the filter: Berlin and a demand to live in the U.S. both
  // count under a Brazil filter. A sentence that merely sells in Brazil does not count, although
  // the place fits.
  const Case cases[] = {
      {"Engineer", "Remote", "", false},
      {"Engineer", "Berlin, Germany", "", true},
      {"Engineer", "Remote - Worldwide", "", true},
      {"Engineer", "Remote; Anywhere", "", true},
      {"Engineer - Brasil", "Remote", "", true},
      {"Engineer", "Remote", "You must be based in the U.S. to apply.", true},
      {"Engineer", "Remote", "You can work from anywhere.", true},
      {"Engineer", "Remote", "Our team is based in Brazil.", true},
      {"Engineer", "Remote", "Our office is in Germany.", false},
      {"Engineer", "Remote", "We sell in Brazil.", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statesWhere(brazil, DisabilityPosting(c.title, c.description, c.location)), c.want)
        << c.title << " / " << c.location << " / " << c.description;
  }
}

TEST(DisabilityPostings, EligibilityDoubt) {
  // The location settles where the job is, so once the PCD question is answered no other doubt can
  // take its place.
  jobs::Job exclusive = DisabilityPosting("Analista - PCD", "", "São Paulo, Brazil");
  profile::Preferences prefs;
  prefs.Locations = {"Brazil"};
  EXPECT_EQ(EligibilityDoubt(exclusive, prefs), "pcd");
  prefs.PCD = "yes";
  EXPECT_EQ(EligibilityDoubt(exclusive, prefs), "");
  prefs.PCD = "no";
  EXPECT_EQ(EligibilityDoubt(exclusive, prefs), "");

  jobs::Job nowhere = DisabilityPosting("Engineer", "We build software.", "Remote");
  EXPECT_EQ(EligibilityDoubt(nowhere, prefs), "where");
  EXPECT_EQ(EligibilityDoubt(DisabilityPosting("Engineer", "", "Remote - Worldwide"), prefs), "");
  profile::Preferences no_places;
  // "Remote" names no place to compare with, so the preferences are not usable and the "where"
  // doubt stays away. Empty preferences below behave the same.
  no_places.Locations = {"Remote"};
  EXPECT_EQ(EligibilityDoubt(nowhere, no_places), "");
  EXPECT_EQ(EligibilityDoubt(DisabilityPosting("Engineer", "We build software."), {}), "");
}

}  // namespace
}  // namespace kestrova::ats
