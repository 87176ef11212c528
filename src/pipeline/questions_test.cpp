/*
 * Tests the splitting of pasted form text from the outside and through its helpers. A table runs
 * whole pastes through SplitQuestions and compares question, kind and limit; separate tests cover
 * the size caps, the edge values of each helper and the common question patterns. The cases share
 * no state, so a failure points to its own input.
 */
#include "pipeline/questions.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace kestrova::pipeline {
namespace {

// Listed in the order used to build a store::ManualQuestion from it below: question, kind, limit.
struct want {
  std::string question;
  std::string kind;
  int64_t limit;
};

// Flattens a result into one string such as "[Why us?|long|0]", so that a single failed comparison
// prints the complete lists, including missing or extra questions.
std::string show(const std::vector<store::ManualQuestion>& qs) {
  std::string out;
  for (const auto& q : qs) out += "[" + q.Question + "|" + q.Kind + "|" + std::to_string(q.MaxLength) + "]";
  return out;
}

TEST(SplitQuestions, Table) {
  struct tc {
    std::string name;
    std::string text;
    std::vector<want> out;
  };
  // Limits are in characters, so 300 words appear as 1500. Hints with no question before them
  // vanish, as the second case shows. A limit on its own line fills only a question without one:
  // 300 stays 300 although 1,000 follows. "Cover letter (optional)" stays because its bracket
  // states no limit, and it is long because its opening words are on the open-ended list. In the
  // strict case the uploaded-file caption and name fields make the paste a form page, so the plain
  // statement is dropped.
  const std::vector<tc> cases = {
      {"empty", "", {}},
      {"only noise, hints and blanks", "  \n\nRequired\nSelect...\n(0/500)\nMax 300 words\nYes\nNo\n", {}},
      {"contact fields dropped, counter moves up",
       "Name\nEmail\nWhy do you want to work with us?\n(0/500)",
       {{"Why do you want to work with us?", "long", 500}}},
      {"a lone basic field stays", "Email", {{"Email", "short", 0}}},
      {"wrapped question joined", "What is your notice\nperiod in weeks?",
       {{"What is your notice period in weeks?", "short", 0}}},
      {"capital letter starts a new question", "What is your notice\nPeriod in weeks?",
       {{"What is your notice", "short", 0}, {"Period in weeks?", "short", 0}}},
      {"previous line ending a sentence starts a new one",
       "Tell us a story:\nabout your last job", {{"Tell us a story", "long", 0}, {"about your last job", "short", 0}}},
      {"bracketed word limit", "Describe a project you led (max. 300 words)",
       {{"Describe a project you led", "long", 1500}}},
      {"bracket without a limit stays", "Cover letter (optional)",
       {{"Cover letter (optional)", "long", 0}}},
      {"limit line after a question without one",
       "Why this role?\nMax 1,000 characters", {{"Why this role?", "long", 1000}}},
      {"limit line does not override the question's own",
       "Why this role? (max 300 characters)\nMax 1,000 characters", {{"Why this role?", "long", 300}}},
      {"limit capped", "Why this role?\nUp to 50000 characters", {{"Why this role?", "long", 20000}}},
      {"zero counter gives no limit", "Why this role?\n0 / 0", {{"Why this role?", "long", 0}}},
      {"trailing hint after a sentence", "Tell us about you. Max 300 words",
       {{"Tell us about you.", "long", 1500}}},
      {"trailing hint after a dash", "Your motivation – 500 characters max",
       {{"Your motivation", "long", 500}}},
      {"small limit is short", "Why us? (max 150 characters)", {{"Why us?", "short", 150}}},
      {"list markers cut", "1. - Why us?\n• a) Where are you based?",
       {{"Why us?", "long", 0}, {"Where are you based?", "short", 0}}},
      {"same key once", "Why us?\nwhy  US?*\nWhy us?:", {{"Why us?", "long", 0}}},
      {"trailing colon and required mark cut", "Your salary expectation:*",
       {{"Your salary expectation", "short", 0}}},
      {"bare link is noise, link in a sentence is not",
       "https://acme.example/jobs/1\nHave you read https://acme.example/about ?",
       {{"Have you read https://acme.example/about ?", "short", 0}}},
      {"strict mode keeps questions only",
       "First name\nLast name\nUpload file\nWhere did you hear about us?\nSome statement about the company.\nDescribe your biggest project here",
       {{"Where did you hear about us?", "short", 0},
        {"Describe your biggest project here", "long", 0}}},
      {"boilerplate dropped", "Powered by Somebody\nPrivacy Policy\nWhat is your notice period?",
       {{"What is your notice period?", "short", 0}}},
      {"Portuguese limit", "Conte sobre você (até 500 caracteres)",
       {{"Conte sobre você", "long", 500}}},
      {"carriage returns", "Why us?\r\nWhere are you?\rWhen can you start?",
       {{"Why us?", "long", 0}, {"Where are you?", "short", 0}, {"When can you start?", "short", 0}}},
  };
  // The case name is printed on failure, as the loop would otherwise not show which paste went
  // wrong.
  for (const tc& c : cases) {
    std::vector<store::ManualQuestion> got = SplitQuestions(c.text);
    std::vector<store::ManualQuestion> expect;
    for (const want& w : c.out) expect.push_back({w.question, w.kind, w.limit});
    EXPECT_EQ(show(got), show(expect)) << c.name;
  }
}

TEST(SplitQuestions, AtMostThirtyAndLongQuestionsCutByCodePoint) {
  std::string text;
  // Each line ends with "?" and has its own number, so none are joined or dropped as duplicates
  // and the cap alone reduces 35 to 30. Checking that number 30 comes last shows that the surplus
  // is cut from the end.
  for (int i = 1; i <= 35; ++i) text += "Question number " + std::to_string(i) + " here?\n";
  std::vector<store::ManualQuestion> got = SplitQuestions(text);
  ASSERT_EQ(got.size(), 30u);
  EXPECT_EQ(got.back().Question, "Question number 30 here?");

  // One single-byte letter and 2499 two-byte ones make 2500 code points in 4999 bytes. A cut at
  // 2000 bytes would land inside an "é", so the count and the UTF-8 check together show that the
  // cut goes by code point.
  std::string long_q = "W";
  for (int i = 0; i < 2499; ++i) long_q += "é";
  got = SplitQuestions(long_q);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(base::RuneCount(got[0].Question), 2000u);
  EXPECT_TRUE(base::ValidUTF8(got[0].Question));
}

TEST(SplitQuestions, Helpers) {
  // Covers both cleaning steps at once: the runs of spaces collapse, then "1." and "-" go in two
  // rounds.
  EXPECT_EQ(cleanLine("  1.   -   Why  us? "), "Why us?");
  EXPECT_EQ(cleanLine("Q2. What next?"), "What next?");
  EXPECT_EQ(toLimit("1.000", "characters"), 1000);
  EXPECT_EQ(toLimit("300", "Words"), 1500);
  EXPECT_EQ(toLimit("0", "chars"), 0);
  // Too large for 64 bits, so it counts as unreadable and gives 0; 9000 words on the next line can
  // be read and are capped at 20000 instead.
  EXPECT_EQ(toLimit("99999999999999999999", "chars"), 0);
  EXPECT_EQ(toLimit("9000", "palavras"), 20000);
  EXPECT_EQ(lineLimit("(12/500)"), (std::pair<int64_t, bool>{500, true}));
  EXPECT_EQ(lineLimit("500 characters remaining"), (std::pair<int64_t, bool>{500, true}));
  // The limit is found, but other words remain around it, so the flag is false and the line is
  // kept as a question.
  EXPECT_EQ(lineLimit("Why us, in 200 words?"), (std::pair<int64_t, bool>{1000, false}));
  EXPECT_EQ(lineLimit("Why us?"), (std::pair<int64_t, bool>{0, false}));
  EXPECT_TRUE(isNoise("Apply now:*"));
  EXPECT_TRUE(isNoise("© 2024 Acme"));
  // One letter is below the minimum of two for a line to be kept.
  EXPECT_TRUE(isNoise("A"));
  EXPECT_FALSE(isNoise("Why us?"));
  EXPECT_TRUE(isFormQuestion("Why us ?*"));
  EXPECT_TRUE(isFormQuestion("Please describe your last role"));
  // Two words are too few for an imperative, which needs four. The asterisk cases below differ in
  // the same way: "Start date" has the two words required, "Date" only one.
  EXPECT_FALSE(isFormQuestion("Describe it"));
  EXPECT_TRUE(isFormQuestion("Start date *"));
  EXPECT_FALSE(isFormQuestion("Date*"));
  EXPECT_TRUE(endsSentence(""));
  EXPECT_TRUE(endsSentence("note)"));
  EXPECT_FALSE(endsSentence("What is your"));
  // The accented pair checks that the first character is decoded as a whole rather than read as a
  // byte.
  EXPECT_TRUE(startsLower("ébano"));
  EXPECT_FALSE(startsLower("Ébano"));
  EXPECT_EQ(letters("a1 é-z"), 3);
  EXPECT_EQ(guessKind("Anything else?", 0), "long");
  // One below the threshold of 200: the small limit makes it short even though the wording is
  // open. The next line shows the reverse, with 200 making a plain label long.
  EXPECT_EQ(guessKind("Anything else?", 199), "short");
  EXPECT_EQ(guessKind("Your city", 200), "long");
}

TEST(CommonQuestionPatterns, MatchTheirQuestions) {
  const auto& p = commonQuestionPatterns();
  EXPECT_TRUE(p[0].Match("Why do you want to join Acme?"));
  EXPECT_TRUE(p[0].Match("Por que você quer trabalhar aqui?"));
  // Starting with "why" is not enough for the first pattern, which also needs a phrase about
  // working, joining or applying. This question belongs to the second one.
  EXPECT_FALSE(p[0].Match("Why are you a good fit?"));
  EXPECT_TRUE(p[1].Match("Why are you a good fit for this role?"));
  EXPECT_TRUE(p[1].Match("Por que você é uma boa opção para esta vaga?"));
  EXPECT_TRUE(p[2].Match("Há algo mais que você queira nos contar?"));
  EXPECT_TRUE(p[2].Match("Additional information"));
}

}  // namespace
}  // namespace kestrova::pipeline
