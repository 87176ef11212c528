/*
 * Pins the readings of work modes from the single field up to the full description, mostly as
 * tables of text and expected mode. The tests call the public functions directly, including the
 * two helpers that the description reader is built on. The helpers get sentences already padded
 * and in lower case, because they do not normalize their input themselves.
 */
#include "ats/text/work_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::ats {
namespace {

// The lookup takes the whole text as one key, so "remote first" becomes "remotefirst" and is
// unknown although it contains a known word.
TEST(NormalizeWorkMode, ThreeLanguages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Remoto", "remote"},      {"Teletrabajo", "remote"}, {"teletrabalho", "remote"},
      {"Fully Remote", "remote"}, {"H\u00edbrida", "hybrid"}, {"Presencial", "onsite"},
      {"On-Premise", "onsite"},  {"in-office", "onsite"},   {"Telecommute", "remote"},
      {"remote first", "unknown"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(NormalizeWorkMode(text), want) << text;
}

TEST(InferWorkMode, FieldThenTexts) {
  EXPECT_EQ(InferWorkMode("Hybrid", {"Remote"}), "hybrid");
  // Two texts that name different modes cancel each other.
  EXPECT_EQ(InferWorkMode("", {"Remote", "S\u00e3o Paulo (hybrid)"}), "unknown");
  EXPECT_EQ(InferWorkMode("", {"Remote - Brazil"}), "remote");
  // "unknown" in the field counts as naming no mode, so the texts decide.
  EXPECT_EQ(InferWorkMode("unknown", {"Lisboa", "Trabajo presencial"}), "onsite");
  EXPECT_EQ(InferWorkMode("", {"Home office"}), "remote");
  EXPECT_EQ(InferWorkMode("", {"Remotely-ish"}), "remote");  // "remotely ish"
  EXPECT_EQ(InferWorkMode("", {"Remoteville"}), "unknown");   // whole words only
  EXPECT_EQ(InferWorkMode("", {}), "unknown");
  const std::vector<std::string> texts = {"Anywhere", "Remote"};
  EXPECT_EQ(InferWorkMode("", texts), "remote");  // one mode noted twice
}

// Rows with two sentences show how votes and hints combine; the others check one wording each. "2
// or 3 days a week in the office" is hybrid because the captured number is 2, and "Onsite is a
// must. Remote position" is unknown because neither sentence states a mode firmly enough to vote.
TEST(DescriptionWorkMode, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"This is a fully remote role.", "remote"},
      {"Hybrid model: 3 days a week in the office", "hybrid"},
      {"We work 5 days a week in office", "onsite"},
      {"This is a hybrid role. This position is remote.", "unknown"},
      {"Hybrid model. Our team works remotely from anywhere", "unknown"},
      {"This role is not remote.", "unknown"},
      {"2 or 3 days a week in the office", "hybrid"},
      {"5 dias por semana presencial", "onsite"},
      {"Trabalho h\u00edbrido, 2x por semana no escrit\u00f3rio", "hybrid"},
      {"Modalidad h\u00edbrida; 3 d\u00edas por semana en la oficina", "hybrid"},
      {"Vaga 100% remota.", "remote"},
      {"Hybrid position. Work from home on Fridays", "hybrid"},
      {"Hybrid position. We support remote teams", "hybrid"},  // "remote teams" is no mention
      {"Fully remote, with an office in Lisbon", "unknown"},  // counter-phrase
      {"Onsite is a must. Remote position", "unknown"},
      {"In the office three days per week.", "hybrid"},
      {"", "unknown"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(DescriptionWorkMode(text), want) << text;
}

TEST(MentionsRemote, WordsAfterRemote) {
  EXPECT_FALSE(mentionsRemote(" remote team "));
  EXPECT_TRUE(mentionsRemote(" remote position "));
  EXPECT_TRUE(mentionsRemote(" we are remote "));
  // Holds no remote word, so it passes through the phrase list that is tried after the word scan.
  EXPECT_TRUE(mentionsRemote(" work from home "));
  EXPECT_FALSE(mentionsRemote(" office job "));
}

TEST(ContainsAny, Substrings) {
  const std::string_view phrases[] = {" a ", "xyz"};
  EXPECT_TRUE(containsAny(" b a c ", phrases));
  EXPECT_TRUE(containsAny("wxyz", phrases));
  // The spaces belong to the phrase: " a " is not found in " ba c ".
  EXPECT_FALSE(containsAny(" ba c ", phrases));
}

TEST(WithDescribedWorkMode, FillsOnlyUnstated) {
  jobs::Job j;
  j.DescriptionText = "This is a fully remote role.";
  // The job goes in by value, so j itself keeps its empty WorkMode for the next step.
  EXPECT_EQ(WithDescribedWorkMode(j).WorkMode, "remote");
  j.WorkMode = "unknown";
  EXPECT_EQ(WithDescribedWorkMode(j).WorkMode, "remote");
  j.WorkMode = "onsite";
  EXPECT_EQ(WithDescribedWorkMode(j).WorkMode, "onsite");
  j.WorkMode = "";
  j.DescriptionText = "Great team.";
  // A description without a mode leaves the empty value as it was instead of turning it into
  // "unknown".
  EXPECT_EQ(WithDescribedWorkMode(j).WorkMode, "");
}

}  // namespace
}  // namespace kestrova::ats
