// LinkedIn suggestions and their applied marks.
#include "store/suggestions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::One;

std::vector<std::string> Marks(Store& s, std::string_view set) {
  auto r = AppliedSuggestions(s, set);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  std::vector<std::string> out;
  if (!r) return out;
  for (const AppliedSuggestion& a : *r) {
    out.push_back(a.Key + "/" + a.Via + "/" + base::FormatRFC3339(a.AppliedAt));
  }
  return out;
}

TEST(LinkedInSuggestions, AbsentBeforeAnySave) {
  ClockStore cs;
  auto r = GetLinkedInSuggestions(cs.s());
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_FALSE(r->has_value());
}

TEST(LinkedInSuggestions, ListsAreAlwaysWrittenAndReadAsLists) {
  ClockStore cs;
  LinkedInSuggestions bare;
  bare.OptimizeLinkedInResponse.Headline = "Engineer <backend>";
  bare.CreatedAt = kT0;
  ASSERT_TRUE(SaveLinkedInSuggestions(cs.s(), bare).has_value());
  EXPECT_EQ(cs.s().Get(kLinkedInSuggestionsKey).value(),
            "{\"headline\":\"Engineer \\u003cbackend\\u003e\",\"about\":\"\",\"skillsToAdd\":[],"
            "\"experienceEdits\":[],\"notes\":[],\"createdAt\":\"2024-05-01T10:00:00Z\","
            "\"baselineHash\":\"\",\"ambiguous\":[]}");

  // A document with null and missing lists reads back with empty lists.
  MustExec(cs.s(), "UPDATE app_state SET value = ? WHERE key = ?",
           {R"({"headline":"H","skillsToAdd":null,"notes":null,"createdAt":"2024-05-01T10:00:00Z"})",
            kLinkedInSuggestionsKey});
  auto r = GetLinkedInSuggestions(cs.s());
  ASSERT_TRUE(r.has_value() && r->has_value()) << (r ? "" : r.error().Message());
  EXPECT_EQ((*r)->OptimizeLinkedInResponse.Headline, "H");
  EXPECT_TRUE((*r)->OptimizeLinkedInResponse.SkillsToAdd.empty());
  EXPECT_TRUE((*r)->OptimizeLinkedInResponse.ExperienceEdits.empty());
  EXPECT_TRUE((*r)->OptimizeLinkedInResponse.Notes.empty());
  EXPECT_TRUE((*r)->Ambiguous.empty());
  EXPECT_FALSE((*r)->Baseline.has_value());
  EXPECT_EQ((*r)->CreatedAt, kT0);
}

TEST(LinkedInSuggestions, AFullSetRoundTrips) {
  ClockStore cs;
  LinkedInSuggestions full;
  full.OptimizeLinkedInResponse.HeadlineExplanation = tasks::SuggestionExplanation{
      .Original = "Dev", .Suggested = "Backend engineer", .Changes = "title", .Why = "clearer",
      .Sources = {{.Field = "headline", .Quote = "Dev"}}, .NeedsConfirmation = {"Go"}};
  full.OptimizeLinkedInResponse.Headline = "Backend engineer";
  full.OptimizeLinkedInResponse.About = "I build APIs.";
  full.OptimizeLinkedInResponse.SkillsToAdd = {"Go", "SQL"};
  tasks::ExperienceEdit edit;
  edit.Index = 1;
  edit.Company = "Acme";
  edit.Title = "Senior engineer";
  full.OptimizeLinkedInResponse.ExperienceEdits = {edit};
  full.OptimizeLinkedInResponse.Notes = {"Add a photo"};
  full.CreatedAt = base::Date(2024, 5, 1, 7, 0, 0, 0, base::FixedZone("BRT", -3 * 3600));
  full.BaselineHash = "abc123";
  full.Ambiguous = {{.Source = "linkedin", .Company = "Acme", .Title = "Engineer"}};
  full.Baseline = BaselineSummary{.Headline = "Dev", .About = "", .Positions = {"Engineer at Acme"}};
  ASSERT_TRUE(SaveLinkedInSuggestions(cs.s(), full).has_value());

  auto r = GetLinkedInSuggestions(cs.s());
  ASSERT_TRUE(r.has_value() && r->has_value()) << (r ? "" : r.error().Message());
  const LinkedInSuggestions& got = **r;
  ASSERT_TRUE(got.OptimizeLinkedInResponse.HeadlineExplanation.has_value());
  EXPECT_EQ(got.OptimizeLinkedInResponse.HeadlineExplanation->Why, "clearer");
  EXPECT_FALSE(got.OptimizeLinkedInResponse.AboutExplanation.has_value());
  EXPECT_EQ(got.OptimizeLinkedInResponse.SkillsToAdd, full.OptimizeLinkedInResponse.SkillsToAdd);
  ASSERT_EQ(got.OptimizeLinkedInResponse.ExperienceEdits.size(), 1u);
  EXPECT_EQ(got.OptimizeLinkedInResponse.ExperienceEdits[0].Title, "Senior engineer");
  EXPECT_EQ(got.CreatedAt, full.CreatedAt);
  EXPECT_EQ(base::FormatRFC3339(got.CreatedAt), "2024-05-01T07:00:00-03:00");
  ASSERT_TRUE(got.Baseline.has_value());
  EXPECT_EQ(got.Baseline->Positions, full.Baseline->Positions);
  ASSERT_EQ(got.Ambiguous.size(), 1u);
  EXPECT_EQ(got.Ambiguous[0].Company, "Acme");

  // A broken document is an error naming the key, not an absent set.
  MustExec(cs.s(), "UPDATE app_state SET value = '{\"headline\":' WHERE key = ?",
           {kLinkedInSuggestionsKey});
  r = GetLinkedInSuggestions(cs.s());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message().rfind("app_state linkedin.suggestions: ", 0), 0u)
      << r.error().Message();
}

// The stored document is a format: rows written by earlier versions must
// read back as they were written.
TEST(LinkedInSuggestions, AFullSetKeepsItsStoredForm) {
  ClockStore cs;
  LinkedInSuggestions full;
  full.OptimizeLinkedInResponse.AboutExplanation = tasks::SuggestionExplanation{
      .Original = "Dev", .Suggested = "I build APIs.", .Changes = "longer", .Why = "concrete",
      .Sources = {{.Field = "summary", .Quote = "APIs"}}, .NeedsConfirmation = {}};
  full.OptimizeLinkedInResponse.Headline = "Backend engineer";
  full.OptimizeLinkedInResponse.About = "I build APIs.";
  full.OptimizeLinkedInResponse.SkillsToAdd = {"Go"};
  tasks::ExperienceEdit edit;
  edit.ExperienceID = "acme|engineer";
  edit.Explanation = tasks::SuggestionExplanation{.Why = "impact"};
  edit.Index = 2;
  edit.Company = "Acme";
  edit.Title = "Senior engineer";
  edit.Description = "Led the API team.";
  edit.Sources = {"highlights"};
  full.OptimizeLinkedInResponse.ExperienceEdits = {edit};
  full.OptimizeLinkedInResponse.Notes = {"Add a photo"};
  full.CreatedAt = kT0;
  full.BaselineHash = "abc123";
  full.Ambiguous = {{.Source = "linkedin", .Company = "Acme", .Title = "Engineer"}};
  full.Baseline = BaselineSummary{.Headline = "Dev", .About = "", .Positions = {"Engineer"}};
  ASSERT_TRUE(SaveLinkedInSuggestions(cs.s(), full).has_value());

  const std::string stored =
      R"({"aboutExplanation":{"original":"Dev","suggested":"I build APIs.","changes":"longer",)"
      R"("why":"concrete","sources":[{"field":"summary","quote":"APIs"}],"needsConfirmation":[]},)"
      R"("headline":"Backend engineer","about":"I build APIs.","skillsToAdd":["Go"],)"
      R"("experienceEdits":[{"experienceId":"acme|engineer","explanation":{"original":"",)"
      R"("suggested":"","changes":"","why":"impact","sources":[],"needsConfirmation":[]},)"
      R"("index":2,"company":"Acme","title":"Senior engineer","description":"Led the API team.",)"
      R"("sources":["highlights"]}],"notes":["Add a photo"],"createdAt":"2024-05-01T10:00:00Z",)"
      R"("baselineHash":"abc123","ambiguous":[{"source":"linkedin","company":"Acme",)"
      R"("title":"Engineer"}],"baseline":{"headline":"Dev","about":"","positions":["Engineer"]}})";
  EXPECT_EQ(cs.s().Get(kLinkedInSuggestionsKey).value(), stored);

  // Such a row reads back whole, and is written again the same.
  MustExec(cs.s(), "DELETE FROM app_state WHERE key = ?", {kLinkedInSuggestionsKey});
  MustExec(cs.s(), "INSERT INTO app_state (key, value) VALUES (?, ?)",
           {kLinkedInSuggestionsKey, stored});
  auto r = GetLinkedInSuggestions(cs.s());
  ASSERT_TRUE(r.has_value() && r->has_value()) << (r ? "" : r.error().Message());
  EXPECT_EQ((*r)->OptimizeLinkedInResponse.About, "I build APIs.");
  ASSERT_TRUE((*r)->OptimizeLinkedInResponse.AboutExplanation.has_value());
  EXPECT_EQ((*r)->OptimizeLinkedInResponse.AboutExplanation->Why, "concrete");
  ASSERT_EQ((*r)->OptimizeLinkedInResponse.ExperienceEdits.size(), 1u);
  EXPECT_EQ((*r)->OptimizeLinkedInResponse.ExperienceEdits[0].Description, "Led the API team.");
  EXPECT_EQ((*r)->CreatedAt, kT0);
  ASSERT_TRUE(SaveLinkedInSuggestions(cs.s(), **r).has_value());
  EXPECT_EQ(cs.s().Get(kLinkedInSuggestionsKey).value(), stored);
}

TEST(AppliedSuggestions, MarksArePerSetAndKeepTheFirstVia) {
  ClockStore cs;
  const std::string set = "2024-05-01T10:00:00Z";
  EXPECT_TRUE(Marks(cs.s(), set).empty());

  ASSERT_TRUE(SetSuggestionApplied(cs.s(), set, "headline", "assist", kT0).has_value());
  ASSERT_TRUE(SetSuggestionApplied(cs.s(), set, "headline", "manual", kT0.Add(base::Hour)).has_value());
  ASSERT_TRUE(SetSuggestionApplied(cs.s(), set, "about", "manual", kT0).has_value());
  ASSERT_TRUE(SetSuggestionApplied(cs.s(), set, "skill:go", "manual", kT0.Add(-base::Hour)).has_value());
  ASSERT_TRUE(SetSuggestionApplied(cs.s(), "older set", "headline", "manual", kT0).has_value());

  EXPECT_EQ(Marks(cs.s(), set), (std::vector<std::string>{
                                    "skill:go/manual/2024-05-01T09:00:00Z",
                                    "about/manual/2024-05-01T10:00:00Z",
                                    "headline/assist/2024-05-01T10:00:00Z",
                                }));
  EXPECT_EQ(Marks(cs.s(), "older set"),
            (std::vector<std::string>{"headline/manual/2024-05-01T10:00:00Z"}));
  EXPECT_TRUE(Marks(cs.s(), "a set never marked").empty());

  // Cleared and set again: the new via and time.
  ASSERT_TRUE(ClearSuggestionApplied(cs.s(), set, "headline").has_value());
  ASSERT_TRUE(ClearSuggestionApplied(cs.s(), set, "never marked").has_value());
  ASSERT_TRUE(SetSuggestionApplied(cs.s(), set, "headline", "manual", kT0.Add(base::Hour)).has_value());
  EXPECT_EQ(Marks(cs.s(), set).back(), "headline/manual/2024-05-01T11:00:00Z");
  EXPECT_EQ(Marks(cs.s(), "older set").size(), 1u);
}

TEST(AppliedSuggestions, AnUnknownViaStoresNothing) {
  ClockStore cs;
  auto r = SetSuggestionApplied(cs.s(), "set", "headline", "Assist", kT0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "unknown source \"Assist\" (want assist or manual)");
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM linkedin_applied"), "0");
}

}  // namespace
}  // namespace kestrova::store
