// Key/value state and the pipeline settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/settings.h"
#include "store/store.h"
#include "store/test_support.h"

namespace kestrova::store {
namespace {

using testing::TempStore;

// The defaults are neither empty nor zero, so a member that kept its default can be told from one
// that was cleared.
struct Prefs {
  std::string Theme = "dark";
  int64_t Zoom = 100;
};
KESTROVA_JSON(Prefs, M("theme", &Self::Theme), M("zoom", &Self::Zoom))

TEST(KeyValue, GetSetAndAbsentKeys) {
  TempStore st;
  // Checked first because the lines below reach the store through st; a failed open ends the test
  // here.
  ASSERT_TRUE(st.store);
  EXPECT_EQ(st->Get("never.written").value(), "");
  ASSERT_TRUE(st->Set("onboarding.step", "2").has_value());
  // Writing an existing key replaces its value, so 2 gives way to 3 without a key conflict.
  ASSERT_TRUE(st->Set("onboarding.step", "3").has_value());
  EXPECT_EQ(st->Get("onboarding.step").value(), "3");

  Prefs p;
  // A marker no stored value contains: if GetJSON reset or filled the object for an absent key,
  // the text would change.
  p.Theme = "caller default";
  EXPECT_FALSE(st->GetJSON("never.written", p).value());
  EXPECT_EQ(p.Theme, "caller default");
  // Here the row does exist, but its empty value must read as not set: false, no syntax error, and
  // the object untouched.
  ASSERT_TRUE(st->Set("empty", "").has_value());
  EXPECT_FALSE(st->GetJSON("empty", p).value());
  EXPECT_EQ(p.Theme, "caller default");
}

TEST(KeyValue, JSONRoundTripKeepsDefaultsForAbsentMembers) {
  TempStore st;
  ASSERT_TRUE(st.store);
  ASSERT_TRUE(st->SetJSON("prefs", Prefs{"light", 120}).has_value());
  EXPECT_EQ(st->Get("prefs").value(), R"({"theme":"light","zoom":120})");
  Prefs back;
  EXPECT_TRUE(st->GetJSON("prefs", back).value());
  EXPECT_EQ(back.Theme, "light");
  EXPECT_EQ(back.Zoom, 120);

  // Member names match whatever their case, so THEME fills Theme, while the missing zoom leaves
  // the default of 100.
  ASSERT_TRUE(st->Set("partial", R"({"THEME":"blue"})").has_value());
  Prefs partial;
  EXPECT_TRUE(st->GetJSON("partial", partial).value());
  EXPECT_EQ(partial.Theme, "blue");
  EXPECT_EQ(partial.Zoom, 100);

  ASSERT_TRUE(st->Set("broken", "{nope").has_value());
  // The error names the key in front and can still be recognised as ErrSyntax underneath. Reading
  // does not repair or remove the broken text, as the last check shows.
  auto r = st->GetJSON("broken", partial);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message().rfind("app_state broken: ", 0), 0u) << r.error().Message();
  EXPECT_TRUE(base::Is(r.error(), base::json::ErrSyntax));
  EXPECT_EQ(st->Get("broken").value(), "{nope");
}

TEST(KeyValue, ListsAddEachItemOnceInOrder) {
  TempStore st;
  ASSERT_TRUE(st.store);
  EXPECT_TRUE(st->List("review.dismissedGaps").value().empty());
  // The second "a" is dropped and the first keeps its place, so four calls leave three items. The
  // last item has accents and quotes to prove that the SQL side escapes text in a way List can
  // decode.
  for (const char* item : {"a", "b", "a", "ção \"quoted\""}) {
    ASSERT_TRUE(st->AddToList("review.dismissedGaps", item).has_value()) << item;
  }
  EXPECT_EQ(st->Get("review.dismissedGaps").value(), R"(["a","b","ção \"quoted\""])");
  EXPECT_EQ(st->List("review.dismissedGaps").value(),
            (std::vector<std::string>{"a", "b", "ção \"quoted\""}));

  // A number 1 in the list is not the text "1".
  ASSERT_TRUE(st->Set("mixed", "[1]").has_value());
  // json_each reports the stored 1 as an integer, and AddToList compares only elements of type
  // text, so the item is appended.
  ASSERT_TRUE(st->AddToList("mixed", "1").has_value());
  EXPECT_EQ(st->Get("mixed").value(), R"([1,"1"])");

  // An empty value counts as not set.
  ASSERT_TRUE(st->Set("blank", "").has_value());
  // Goes through the conflict branch, since the row exists; the CASE there starts a new list
  // instead of parsing the empty text as JSON.
  ASSERT_TRUE(st->AddToList("blank", "x").has_value());
  EXPECT_EQ(st->Get("blank").value(), R"(["x"])");

  // The value is not empty, so List does decode it; JSON null yields an empty list, not an error.
  ASSERT_TRUE(st->Set("null", "null").has_value());
  EXPECT_TRUE(st->List("null").value().empty());
}

TEST(KeyValue, ListsRefuseValuesThatAreNotTextLists) {
  TempStore st;
  ASSERT_TRUE(st.store);
  ASSERT_TRUE(st->Set("obj", R"({"x":1})").has_value());
  // An object cannot become a list of strings, and the error carries the key it was stored under.
  auto r = st->List("obj");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message().rfind("app_state obj: json: cannot unmarshal object", 0), 0u)
      << r.error().Message();

  ASSERT_TRUE(st->Set("bad", "[oops").has_value());
  // This failure comes from the database parsing the stored text, not from the JSON code here,
  // hence no app_state prefix. The statement fails as a whole, so the old value stays.
  auto add = st->AddToList("bad", "x");
  ASSERT_FALSE(add.has_value());
  EXPECT_EQ(add.error().Message(), "malformed JSON");
  EXPECT_EQ(st->Get("bad").value(), "[oops");
}

TEST(Settings, SaveWritesTheDeclaredMembersAndOmitsEmptyOnes) {
  TempStore st;
  ASSERT_TRUE(st.store);
  Settings s;
  s.BoardsVersion = 3;
  s.RunEveryHours = 6;
  ASSERT_TRUE(st->SaveSettings(s).has_value());
  // AutoSearchKey and Picks are unset and leave no member behind, whereas Boards is written as
  // null and plain zeros and false values are kept.
  EXPECT_EQ(st->Get("pipeline.settings").value(),
            R"({"boardsVersion":3,"boards":null,"autoRun":false,"runEveryHours":6,)"
            R"("maxScorePerRun":0,"scoreBudgetMode":"","maxTailorPerRun":0,"minScoreToTailor":0,)"
            R"("aiTriage":false,"triageExcludeAgencies":false})");

  // A present but empty list is written as [], so the stored text keeps unset and empty apart.
  s.Boards.emplace();
  ASSERT_TRUE(st->SaveSettings(s).has_value());
  EXPECT_NE(st->Get("pipeline.settings").value().find(R"("boards":[])"), std::string::npos);

  s.AutoSearchKey = "k1";
  // Inside picks, the empty countries list is still written, while the two empty strings at the
  // end are left out.
  s.Picks = BoardPicks{2, 1, {"data"}, {}, "", ""};
  s.Boards->push_back(BoardSetting{"lever", "acme", "Acme", true, false, "", true, "", ""});
  ASSERT_TRUE(st->SaveSettings(s).has_value());
  EXPECT_EQ(st->Get("pipeline.settings").value(),
            R"({"boardsVersion":3,"autoSearchKey":"k1",)"
            R"("picks":{"count":2,"learned":1,"families":["data"],"countries":[]},)"
            R"("boards":[{"source":"lever","slug":"acme","company":"Acme","enabled":true,"picked":true}],)"
            R"("autoRun":false,"runEveryHours":6,"maxScorePerRun":0,"scoreBudgetMode":"",)"
            R"("maxTailorPerRun":0,"minScoreToTailor":0,"aiTriage":false,"triageExcludeAgencies":false})");

  Settings back;
  EXPECT_TRUE(st->LoadSettings(back).value());
  ASSERT_TRUE(back.Picks.has_value());
  EXPECT_EQ(back.Picks->Families, std::vector<std::string>{"data"});
  ASSERT_TRUE(back.Boards.has_value());
  EXPECT_EQ(back.Boards->at(0).Slug, "acme");
  EXPECT_TRUE(back.Boards->at(0).Picked);
}

TEST(Settings, LoadKeepsDefaultsForMissingMembers) {
  TempStore st;
  ASSERT_TRUE(st.store);
  Settings defaults;
  defaults.RunEveryHours = 12;
  defaults.MaxScorePerRun = 40;
  // With nothing stored, the result is false and the caller's 12 and 40 stand.
  EXPECT_FALSE(st->LoadSettings(defaults).value());
  EXPECT_EQ(defaults.RunEveryHours, 12);

  // Stored members overwrite and missing ones do not: MaxScorePerRun goes from 40 to 10,
  // RunEveryHours stays 12.
  ASSERT_TRUE(st->Set("pipeline.settings", R"({"boardsVersion":2,"maxScorePerRun":10,"aiTriage":true})").has_value());
  EXPECT_TRUE(st->LoadSettings(defaults).value());
  EXPECT_EQ(defaults.RunEveryHours, 12);
  EXPECT_EQ(defaults.MaxScorePerRun, 10);
  EXPECT_EQ(defaults.BoardsVersion, 2);
  EXPECT_TRUE(defaults.AITriage);
}

}  // namespace
}  // namespace kestrova::store
