/*
 * Runs the ranking functions on small hand-made inputs and compares whole results, reasons
 * included. Tables drive the headline and scoring rules, with many expected scores written as sums
 * so that each term can be matched to one rule. Separate tests cover folding, sort order, JSON and
 * location parts. The Rank tests build their people with person, whose omitted arguments stay
 * blank or zero and so earn no points.
 */
#include "linkedin/rank.h"

#include <gtest/gtest.h>

namespace kestrova::linkedin {
namespace {

Person person(std::string name, std::string headline, std::string location = "",
              std::string degree = "", int64_t mutuals = 0) {
  Person p;
  p.Name = std::move(name);
  p.Headline = std::move(headline);
  p.Location = std::move(location);
  p.Degree = std::move(degree);
  p.Mutuals = mutuals;
  return p;
}

TEST(RecruiterTitle, Headlines) {
  struct Case {
    std::string headline, title;
    bool technical;
  };
  // Near misses sit beside matches: “IT Recruiter” is technical through the whole word “it”, while
  // “Itaú” folds to “itau” and “TI” isn't in the technical list. “front-end” matches because its
  // hyphen folds to a blank.
  const Case cases[] = {
      {"Talent Acquisition | ENGINEERING", "recruiter", true},
      {"Recruiting Coordinator", "possible", false},
      {"Recrutadora de TI", "recruiter", false},
      {"IT Recruiter", "recruiter", true},
      {"Recruiter for Itaú", "recruiter", false},
      {"Recruiter, front-end and data", "recruiter", true},
      {"Human Resources Business Partner", "possible", false},
      {"Software Engineer", "other", false},
      {"", "other", false},
  };
  for (const Case& c : cases) {
    auto [title, technical] = RecruiterTitle(c.headline);
    EXPECT_EQ(title, c.title) << c.headline;
    EXPECT_EQ(technical, c.technical) << c.headline;
  }
}

TEST(FoldText, AccentsAndPunctuation) {
  // The dash and the slash become blanks and runs of blanks collapse, so the end of the text folds
  // to “ti tech”.
  EXPECT_EQ(foldText("  Aquisição de Talentos — TI/Tech  "), "aquisicao de talentos ti tech");
  // Punctuation alone folds to nothing, which RecruiterTitle then treats like an empty headline.
  EXPECT_EQ(foldText("---"), "");
}

TEST(Rank, Rules) {
  struct Case {
    std::string name;
    Person p;
    RankInput in;
    int64_t score;
    std::vector<std::string> reasons;
    bool low, uncertain;
  };
  // Region and keywords are blank, so of this input only city and country can earn points.
  const RankInput sp{"São Paulo", "Brazil", "", ""};
  // In “city beats country”, 50 for the city, 5 for the 1st degree and 5 for a plain recruiter
  // title make 60, and the matching country adds nothing. The two 3rd+ cases differ only in
  // mutuals: two of them give 4 + 5, none gives 5 - 15 and sets low.
  const Case cases[] = {
      {"coordinator: possible and low", person("A", "Recruiting Coordinator"), {}, 3 - 25,
       {"may be a recruiter: check the headline", "coordinator or executive recruiter"}, true, true},
      {"technical recruiter", person("B", "Talent Acquisition - Engineering"), {}, 15,
       {"recruits for technical roles"}, false, false},
      {"recruiter, search names recruiting and tech",
       person("C", "Recruiter"), {"", "", "", "tech recruiter"}, 8,
       {"recruiter title matches your search", "no technical focus in the headline"}, false, true},
      {"recruiter, search names recruiting only", person("C2", "Recruiter"),
       {"", "", "", "recruiter"}, 8, {"recruiter title matches your search"}, false, false},
      {"recruiter, keywords without recruiting", person("D", "Recruiter"),
       {"", "", "", "backend"}, 5, {}, false, false},
      {"25 mutuals count as 20", person("E", "Recruiter", "", "", 25), {}, 40 + 5,
       {"25 mutual connections"}, false, false},
      {"one mutual", person("F", "Recruiter", "", "", 1), {}, 2 + 5, {"1 mutual connection"},
       false, false},
      {"3rd+ with mutuals is fine", person("G", "Recruiter", "", "3rd+", 2), {}, 4 + 5,
       {"2 mutual connections"}, false, false},
      {"3rd+ alone", person("H", "Recruiter", "", "3rd+"), {}, 5 - 15,
       {"3rd+ with no mutual connections"}, true, false},
      {"2nd with none", person("I", "Recruiter", "", "2nd"), {}, 20 + 5,
       {"2nd-degree connection"}, false, false},
      {"city beats country", person("J", "Recruiter", "São Paulo, Brazil", "1st"), sp, 50 + 5 + 5,
       {"in your city", "already a connection"}, false, false},
      {"country", person("K", "Recruiter", "Curitiba, Brazil"), sp, 30 + 5, {"in your country"},
       false, false},
      {"region as given", person("L", "Recruiter for LATAM"), {"", "", "LATAM", ""}, 5 + 10,
       {"mentions LATAM"}, false, false},
      {"not a recruiter", person("M", "Engineer"), sp, -10, {"not a recruiter title"}, false, false},
  };
  for (const Case& c : cases) {
    // Each person is ranked alone, so sorting plays no part and got[0] is the case's own person.
    auto got = Rank({c.p}, c.in);
    // Ends the test on a wrong size, because the checks below index got[0].
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Score, c.score) << c.name;
    EXPECT_EQ(got[0].Reasons, c.reasons) << c.name;
    EXPECT_EQ(got[0].Low, c.low) << c.name;
    EXPECT_EQ(got[0].Uncertain, c.uncertain) << c.name;
  }
}

TEST(Rank, StableSortAndJSON) {
  // The scores are -10, 5, 3 and 5, as “Talent” alone makes a possible recruiter. The tied a and b
  // have to keep their input order, with zero and neg behind them.
  auto got = Rank({person("neg", "Engineer"), person("a", "Recruiter"), person("zero", "Talent"),
                   person("b", "Recruiter")},
                  {});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].Person.Name, "a");
  EXPECT_EQ(got[1].Person.Name, "b");
  EXPECT_EQ(got[2].Person.Name, "zero");
  EXPECT_EQ(got[3].Person.Name, "neg");
  // This is b, whose plain recruiter title scores 5 without a reason, so reasons is written as an
  // empty array.
  auto text = base::json::Marshal(got[1]);
  ASSERT_TRUE(text.has_value());
  // Comparing the whole string fixes the key names and their order. The person's fields stand at
  // the top level beside score, not in an object of their own.
  EXPECT_EQ(*text,
            R"({"name":"b","headline":"Recruiter","location":"","degree":"","mutuals":0,"snippet":"","profileUrl":"","score":5,"reasons":[],"low":false,"title":"recruiter","technical":false,"uncertain":false})");
}

TEST(SplitLocation, Parts) {
  EXPECT_EQ(SplitLocation("Lisbon"), (std::pair<std::string, std::string>{"Lisbon", ""}));
  EXPECT_EQ(SplitLocation("São Paulo, SP, Brazil"),
            (std::pair<std::string, std::string>{"São Paulo", "Brazil"}));
  // Blank parts at the ends or between commas count neither as first nor as last.
  EXPECT_EQ(SplitLocation(" , Porto,, Portugal ,"),
            (std::pair<std::string, std::string>{"Porto", "Portugal"}));
  EXPECT_EQ(SplitLocation(" , "), (std::pair<std::string, std::string>{"", ""}));
}

}  // namespace
}  // namespace kestrova::linkedin
