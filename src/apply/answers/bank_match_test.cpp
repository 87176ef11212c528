/*
 * Checks the word reduction by itself, then the comparison of two questions, and last the two bank
 * lookups through a resolver built from a handful of saved answers. The lookup tests put decoys
 * beside the real entries, such as a consent answer, a blank question and contradicting pairs, so
 * that a refusal is tested as well as a hit. Expected results are pairs of text and flag, where an
 * empty text with false means not found.
 */
#include "apply/answers/bank_match.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "apply/answers/resolver.h"
#include "profile/answers.h"

namespace kestrova::apply {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The rest of the applicant stays at its defaults, so a hit in these tests comes from the given
// answers.
resolver withAnswers(std::vector<profile::Answer> answers) {
  Applicant a;
  a.Profile.Answers = std::move(answers);
  return newResolver(std::move(a));
}

profile::Answer saved(std::string key, std::string question, std::string answer) {
  return {.Key = std::move(key), .Question = std::move(question), .Answer = std::move(answer)};
}

TEST(QuestionTokens, StopWordsSpellingsPlurals) {
  EXPECT_THAT(questionTokens("Are you legally authorised to work in the UK?"),
              ElementsAre("authorized", "uk", "work"));
  // "yrs" goes through both rewrites, first to "years" and then to "year".
  EXPECT_THAT(questionTokens("How many yrs of experience do you have?"),
              ElementsAre("experience", "how", "many", "year"));
  // "bus" is too short to lose its "s", "process" is kept by its "ss", and "skills" becomes
  // "skill".
  EXPECT_THAT(questionTokens("process skills bus"), ElementsAre("bus", "process", "skill"));
  // Stop words alone leave nothing, the case in which sameWording falls back to the text.
  EXPECT_THAT(questionTokens("What is your?"), IsEmpty());
  EXPECT_THAT(questionTokens("Você tem CNH?"), ElementsAre("cnh", "tem"));
}

TEST(SameWording, WordsElseText) {
  EXPECT_TRUE(sameWording("Are you legally authorised to work in the UK?", "Are you authorized to work in the UK?"));
  EXPECT_TRUE(sameWording("How many yrs of experience do you have?", "How many years of experience do you have?"));
  // "how" and "many" are not stop words, so {experience, year} differs from {experience, how,
  // many, year}.
  EXPECT_FALSE(sameWording("Years of experience?", "How many years of experience do you have?"));
  EXPECT_TRUE(sameWording("Do you have a valid driving licence?", "Do you have a valid driving license?"));
  // Neither side has question words, so the normalized texts decide; case and the question mark do
  // not count.
  EXPECT_TRUE(sameWording("What is your?", "what is YOUR"));
  EXPECT_FALSE(sameWording("What is your?", "What is it?"));
  // Punctuation leaves no text to compare, and two questions without text are not the same
  // question.
  EXPECT_FALSE(sameWording("?", "!"));
}

TEST(BankExact, KeyThenNormalizedText) {
  const std::string q = "Why do you want to work here?";
  // The first entry's key comes from q while its question text is something else, so a hit on q
  // can only come through the key. The spaces around the answers check the trimming.
  resolver r = withAnswers({saved(profile::QuestionKey(q), "Stored under another text", " Mission "),
                            saved("q_other", "Are you OK with weekend shifts?", " Yes "),
                            saved("recruitment_data_consent", "Do you consent?", "Yes")});
  EXPECT_EQ(r.bankExact(q), (std::pair<std::string, bool>{"Mission", true}));
  EXPECT_EQ(r.bankExact("are you ok with WEEKEND shifts"), (std::pair<std::string, bool>{"Yes", true}));
  EXPECT_EQ(r.bankExact("Do you consent?"), (std::pair<std::string, bool>{"", false}));
  EXPECT_EQ(r.bankExact("?!"), (std::pair<std::string, bool>{"", false}));
  // Sharing some words with a saved question is not enough for the exact lookup.
  EXPECT_EQ(r.bankExact("Weekend shifts?"), (std::pair<std::string, bool>{"", false}));
}

TEST(BankMatch, OneAnswerOrNone) {
  resolver r = withAnswers({saved("q_a", "Are you legally authorised to work in the UK?", " Yes "),
                            saved("q_b", "Are you authorized to work in the UK", "yes"),
                            saved("q_c", "Do you have a valid driving licence?", "Yes"),
                            saved("q_d", "Do you have a valid driving license", "No"),
                            saved("q_e", "", "orphan"),
                            saved("recruitment_data_consent", "Do you consent to processing?", "Yes")});
  std::pair<std::string, bool> m = r.bankMatch("Are you authorized to work in the UK?");
  EXPECT_TRUE(m.second);
  // The two saved answers differ in case alone, so they agree; the test accepts either spelling
  // and does not depend on which entry is met first.
  EXPECT_TRUE(m.first == "Yes" || m.first == "yes") << m.first;
  // Both spellings of the word reduce to one word set, but their answers are Yes and No, so the
  // bank gives neither.
  EXPECT_EQ(r.bankMatch("Do you have a valid driving licence?"), (std::pair<std::string, bool>{"", false}));
  EXPECT_EQ(r.bankMatch("What is your?"), (std::pair<std::string, bool>{"", false}));
  EXPECT_EQ(r.bankMatch("Do you consent to processing?"), (std::pair<std::string, bool>{"", false}));
  // {authorized, work} lacks the "uk" of the saved question, and a part of the words is no match.
  EXPECT_EQ(r.bankMatch("Authorized to work?"), (std::pair<std::string, bool>{"", false}));
}

}  // namespace
}  // namespace kestrova::apply
