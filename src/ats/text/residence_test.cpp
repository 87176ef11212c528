/*
 * Runs the residence reader against fixed texts, from its text helpers up to the full requirements
 * check. The early tests pin one step each: abbreviations, sentence splitting, place clean-up and
 * the reading of an "only" sentence. The later ones feed whole postings through those steps. Two
 * tests compare results instead of listing them: the sentence scan against a regular expression,
 * and the residence reason against the prefilter's verdict.
 */
#include "ats/text/residence.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ats/text/norm_text.h"
#include "base/format.h"
#include "base/regex.h"

namespace kestrova::ats {
namespace {

using S = std::vector<std::string>;

// Sets the locations alone, so a test that needs PCD or HideExclusive has to set it on the result.
profile::Preferences Wants(S locations) {
  profile::Preferences prefs;
  prefs.Locations = std::move(locations);
  return prefs;
}

TEST(Residence, RewriteAbbreviations) {
  EXPECT_EQ(rewriteAbbreviations("Remote (U.S. only)"), "Remote (US only)");
  // "U.S.A." has to be tried before "U.S."; the other way round, the shorter form would match
  // first and leave "USA." with a dot that still ends a sentence.
  EXPECT_EQ(rewriteAbbreviations("U.S.A. or U.K., e.g. London, i.e. soon"),
            "USA or UK, eg London, ie soon");
  EXPECT_EQ(rewriteAbbreviations("u.s. stays"), "u.s. stays");
  EXPECT_EQ(rewriteAbbreviations(""), "");
}

TEST(Residence, SplitSentences) {
  // A stop takes one white space character with it, so "!\n" is a single break with no empty piece
  // after it. A bullet takes none, which is why "Three " and " Four" keep their spaces.
  EXPECT_EQ(splitSentences("One. Two!\nThree • Four; five"),
            (S{"One", "Two", "Three ", " Four", "five"}));
  EXPECT_EQ(splitSentences("Version 1.5 ships"), S{"Version 1.5 ships"});
}

// The sentences are the pieces of a split at the matches of this pattern.
TEST(Residence, SplitSentencesAsThePattern) {
  const base::Regex pattern = base::Regex::MustCompile(R"([.;!?]+(?:\s|$)|\n|•)");
  // The three bytes of the bullet also appear singly, so a random text can hold a broken bullet or
  // one put together from parts. A lone 0xE2 must not end a sentence. The no-break space is there
  // because the scan does not count it as white space.
  const std::string_view parts[] = {"a", "B", " ", ".", ";", "!", "?", "\n", "\t", "\r", "\u2022",
                                    "\xE2", "\x80", "\xA2", "1.5", "U.S.", "\u00e9", "\u00a0"};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    // Zero parts are possible: an empty text must give one empty piece, not an empty list.
    size_t n = rng() % 12;
    for (size_t i = 0; i < n; ++i) text += parts[rng() % std::size(parts)];
    EXPECT_EQ(splitSentences(text), pattern.Split(text)) << base::Quote(text);
  }
}

TEST(Residence, PlaceAfter) {
  // Lower-case "us" is read as the pronoun and ends the place, while "US" is kept. "EU." keeps its
  // dot because only commas and colons are trimmed. A time word empties the whole result, and the
  // ten letters show the cut after eight words.
  const std::pair<std::string, std::string> cases[] = {
      {"the United States or Canada to apply", "United States or Canada"},
      {"Brazilian time zone", ""},
      {"us in person", ""},
      {"US in person", "US in person"},
      {"anywhere in the EU.", "EU."},
      {"one of the following countries: Brazil, Chile, Peru", "Brazil, Chile, Peru"},
      {"Brazil (preferably São Paulo)", "Brazil"},
      {"Brazil and", "Brazil"},
      {"Portugal, Spain,", "Portugal, Spain"},
      {"a b c d e f g h i j", "a b c d e f g h"},
      {"Europe during working hours", "Europe"},
      {"o Brasil durante o contrato", "o Brasil"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(placeAfter(text), want) << text;
}

TEST(Residence, OnlyAboutResidence) {
  auto about = [](std::string s2) {
    // The spaces around the text let padded phrases such as " visa " match at the first or last
    // word too.
    std::string s3 = " " + normText(s2) + " ";
    return onlyAboutResidence(s2, s3);
  };
  EXPECT_TRUE(about("Remote - US only"));
  EXPECT_TRUE(about("Remote (US only)"));
  EXPECT_TRUE(about("US candidates only"));
  // Benefit words are tested before anything else, so "visa" decides here.
  EXPECT_FALSE(about("US visa sponsorship only"));
  // No capitalised place stands right before "only", so nothing is removed and "available", which
  // is no location word, decides.
  EXPECT_FALSE(about("Available for US customers only"));
}

TEST(Residence, ResidencePlaces) {
  const std::pair<std::string, S> cases[] = {
      {"You must be based in the United States to apply.", {"United States"}},
      {"For candidates in Europe, we offer relocation.", {}},
      {"Candidates must be located in the EST time zone", {}},
      {"Remote (US only)", {"US"}},
      {"Somente para candidatos residentes no Brasil.", {"Brasil"}},
      {"Necessário residir em São Paulo ou região.", {"São Paulo ou região"}},
      {"Solo para candidatos que residan en México.", {"México"}},
      {"EU only", {"EU"}},
      {"Remote - LATAM only. We value  you.", {"LATAM"}},
      {"If you live in Brazil, you must be based in Brazil.", {}},
      {"You don't need to live in Canada.", {}},
      {"We are only hiring candidates based in Canada or the US.", {"Canada or the US"}},
      {"Must have the legal right to work in the UK; the role is UK-based", {"UK"}},
      {"We build software for everyone.", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(residencePlaces(text), want) << text;
}

TEST(Residence, OutsideLocationsAndPreferredPlace) {
  EXPECT_TRUE(outsideLocations("United States", Wants({"Brazil"})));
  EXPECT_FALSE(outsideLocations("United States", Wants({"Texas"})));
  // Wanting "Remote" rules no place out, and below, a place the index does not know is not called
  // outside either.
  EXPECT_FALSE(outsideLocations("United States", Wants({"Remote"})));
  EXPECT_FALSE(outsideLocations("Atlantis", Wants({"Brazil"})));

  EXPECT_TRUE(namesPreferredPlace("São Paulo, Brazil", Wants({"São Paulo"})));
  EXPECT_FALSE(namesPreferredPlace("Berlin, Germany", Wants({"São Paulo"})));
  EXPECT_FALSE(namesPreferredPlace("Europe", Wants({"Germany"})));  // a region is no place here
  EXPECT_TRUE(namesPreferredPlace("Berlin", Wants({"Remote"})));
  EXPECT_FALSE(namesPreferredPlace("Remote", Wants({"Brazil"})));
}

TEST(Residence, ResidenceReasonFollowsTheLocationRule) {
  // The requirements check judges places with the location filter it built
  // once; its verdict must be the prefilter's, place by place.
  const S places = {"United States", "Brazil", "Germany", "EU", "São Paulo", "Atlantis", "Texas"};
  const std::vector<S> wants = {
      {"Brazil"}, {"Texas"}, {"Europe"}, {"Remote"}, {"São Paulo", "DACH"}};
  for (const S& w : wants) {
    for (const std::string& place : places) {
      // The expected text comes from outsideLocations, which sends a made-up posting through the
      // whole prefilter, while residenceReason asks the location filter directly.
      std::string want =
          outsideLocations(place, Wants(w)) ? "only open to candidates in " + place : "";
      EXPECT_EQ(residenceReason("You must reside in " + place + ".", Wants(w)), want) << place;
    }
  }
}

TEST(Residence, RequirementsReason) {
  auto reason = [](std::string location, std::string description, profile::Preferences prefs,
                   std::string title = "Engineer") {
    jobs::Job job;
    job.Title = std::move(title);
    job.Location = std::move(location);
    job.DescriptionText = std::move(description);
    profile::Profile p;
    // German is left out so that a demand for it can raise the language reason below.
    p.Languages = {{.Name = "English"}, {.Name = "Português"}};
    p.Preferences = std::move(prefs);
    return RequirementsReason(job, p);
  };
  const std::string us = "You must be based in the United States to apply.";
  EXPECT_EQ(reason("Remote", us, Wants({"Brazil"})), "only open to candidates in United States");
  EXPECT_EQ(reason("Remote", us, Wants({"United States"})), "");
  EXPECT_EQ(reason("Remote", us, Wants({"Remote"})), "");
  // The posting's own location is a wanted one, so the demand in its text is not read.
  EXPECT_EQ(reason("São Paulo, Brazil", us, Wants({"São Paulo"})), "");
  // Without the abbreviation step the text would split after "U.S." and "only" would lose its
  // place.
  EXPECT_EQ(reason("Remote", "Remote (U.S. only)", Wants({"Brazil"})),
            "only open to candidates in US");

  profile::Preferences no_pcd = Wants({"Brazil"});
  no_pcd.PCD = "no";
  const std::string pcd = "Vaga exclusiva para pessoas com deficiência.";
  EXPECT_EQ(reason("Remote", pcd, no_pcd), "only open to people with disabilities (PCD)");
  EXPECT_EQ(reason("Remote", pcd, Wants({"Brazil"})), "");

  profile::Preferences hide = Wants({"Brazil"});
  hide.HideExclusive = true;
  EXPECT_EQ(reason("Remote", "", hide, "Vaga exclusiva para mulheres - Desenvolvedora"),
            "exclusive posting for women");
  // HideExclusive does not cover disability postings; the PCD preference alone decides those.
  EXPECT_EQ(reason("Remote", pcd, hide), "");

  // The language reason wins over every other reason.
  no_pcd.HideExclusive = true;
  // The language, disability, exclusive and residence demands are all present, so the result shows
  // which is checked first.
  EXPECT_EQ(reason("Remote", "Fluent German required.\n" + pcd + "\n" + us, no_pcd,
                   "Vaga exclusiva para mulheres"),
            "requires German");
  EXPECT_EQ(reason("Remote", "", {}), "");
}

}  // namespace
}  // namespace kestrova::ats
