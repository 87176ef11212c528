/*
 * Checks the language rules from the bottom up: how a clause is cut into tokens, whether a run at
 * given token positions is a demand, and what reason a whole text gives. requiredLanguages has no
 * test of its own and is exercised through languageReason. The last test builds the spoken set
 * from a profile instead of naming the languages directly.
 */
#include "ats/text/language_requirements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::ats {
namespace {

using S = std::vector<std::string>;

LanguageSet Speaks(S names) { return LanguageSet(names.begin(), names.end()); }

TEST(LanguageRequirements, ClauseTokens) {
  // The opening bracket becomes a token while the closing one leaves no trace.
  EXPECT_EQ(clauseTokens("Fluent English, Spanish (a plus)"),
            (S{"fluent", "english", ",", "spanish", "(", "a", "plus"}));
  EXPECT_EQ(clauseTokens("English/Spanish & German"),
            (S{"english", "or", "spanish", "and", "german"}));
  // A trailing comma stays as the last token, with no empty token after it.
  EXPECT_EQ(clauseTokens("Inglês avançado,"), (S{"ingles", "avancado", ","}));
  EXPECT_EQ(clauseTokens(""), S{});
}

TEST(LanguageRequirements, Requires) {
  struct Case {
    // first and last count tokens, not characters, and marks count too, so a changed clause may
    // need new positions.
    std::string clause;
    size_t first, last;
    bool want;
  };
  const Case cases[] = {
      {"English: fluent", 0, 0, true},
      {"Spanish required", 0, 0, true},
      {"inglês avançado", 0, 0, true},
      {"fluent English", 1, 1, true},
      {"fluência em inglês", 2, 2, true},
      {"strong English communication skills", 1, 1, true},
      {"strong English", 1, 1, false},
      {"you speak German", 2, 2, true},
      {"we speak German", 2, 2, false},
      {"German-speaking markets", 0, 0, false},
      {"Spanish customers", 0, 0, false},
      {"Native German speaker", 1, 1, true},
      {"German speakers", 0, 0, false},
      {"German", 0, 0, false},
      {"with the written English", 3, 3, false},
  };
  for (const Case& c : cases) {
    S tokens = clauseTokens(c.clause);
    EXPECT_EQ(requiresRun(tokens, c.first, c.last), c.want) << c.clause;
  }
}

// The same sentence appears with different speakers to show the joining rules: "German or French"
// is met by a French speaker and reported in full to someone who speaks neither, while "German and
// French" still reports German to the French speaker.
TEST(LanguageRequirements, LanguageReason) {
  struct Case {
    std::string text;
    S speaks;
    std::string want;
  };
  const S en_pt = {"English", "Portuguese"};
  const Case cases[] = {
      {"Fluent German required.", en_pt, "requires German"},
      {"German is a plus.", en_pt, ""},
      {"Fluent German or French", {"English", "French"}, ""},
      {"Fluent German or French", en_pt, "requires German or French"},
      {"Fluent English or Spanish", {"English"}, ""},
      {"Fluent German and French required", en_pt, "requires German and French"},
      {"Fluent German and French required", {"English", "French"}, "requires German"},
      {"Native German speaker", en_pt, "requires German"},
      {"Our German speakers will help", en_pt, ""},
      {"Fluent English, Spanish is a plus", {"English"}, ""},
      {"Fluent Japanese, German is a plus", {"English"}, "requires Japanese"},
      {"Nice to have: fluent German", en_pt, ""},
      {"Nice to have:\n- Fluent Japanese\n\n* Fluent Korean", en_pt, ""},
      {"Requirements:\n- Fluent Japanese", en_pt, "requires Japanese"},
      // A paragraph after the soft heading ends the heading's reach.
      {"Diferenciais\n- Fluent Japanese\nFluent Korean", en_pt, "requires Korean"},
      {"Espanhol fluente é obrigatório", en_pt, "requires Spanish"},
      {"You must speak Dutch. Fluent Italian", en_pt, "requires Dutch"},
      {"We sell to German-speaking markets.", en_pt, ""},
      {"Fluent German German required", en_pt, "requires German"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(languageReason(c.text, Speaks(c.speaks)), c.want) << c.text;
  }
  // Even a plain demand gives no reason when the spoken languages are unknown.
  EXPECT_EQ(languageReason("Fluent German required.", std::nullopt), "");

  // A heading of more than 80 bytes never silences the bullets under it.
  std::string heading =
      "Nice to have, and here is a long heading that goes on and on and on past eighty bytes:";
  // Guards the premise: if the heading were shortened to 80 bytes or less, it would count as soft
  // and the check below would fail for a misleading reason.
  ASSERT_GT(heading.size(), 80u);
  EXPECT_EQ(languageReason(heading + "\n- Fluent Japanese", Speaks(en_pt)), "requires Japanese");
}

TEST(LanguageRequirements, FromProfile) {
  profile::Profile p;
  p.Languages = {{.Name = "Inglês (fluente)"}};
  // French is not among the listed languages, so the empty result for the French demand rests on
  // this location.
  p.Basics.Location = "Montréal, Canada";
  EXPECT_EQ(languageReason("Fluent French required", spokenSet(p)), "");
  EXPECT_EQ(languageReason("Fluent German required", spokenSet(p)), "requires German");
  profile::Profile unknown;
  // A name that is no known language behaves like a profile without languages: no demand is
  // reported, rather than every one.
  unknown.Languages = {{.Name = "Klingon"}};
  EXPECT_EQ(languageReason("Fluent German required", spokenSet(unknown)), "");
  EXPECT_EQ(languageReason("Fluent German required", spokenSet(profile::Profile{})), "");
}

}  // namespace
}  // namespace kestrova::ats
