#include "bank/achievement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hash.h"
#include "base/json.h"
#include "base/text.h"

namespace kestrova::bank {

// Failures show the entry's JSON.
inline void PrintTo(const Achievement& a, std::ostream* os) {
  auto text = base::json::Marshal(a);
  *os << (text ? *text : text.error().Message());
}
namespace {

base::Time At(std::string_view text) {
  auto t = base::ParseRFC3339(text);
  EXPECT_TRUE(t.has_value()) << text;
  return t.value_or(base::Time());
}

Achievement Entry(std::string title, std::string company, std::string source) {
  Achievement a;
  a.Title = std::move(title);
  a.Experience.Company = std::move(company);
  a.Experience.Title = "Engineer";
  a.Source = std::move(source);
  return a;
}

TEST(MetricTest, String) {
  struct Case {
    std::string value, unit, want;
  };
  const std::vector<Case> cases = {
      {"40", "%", "40%"},         {"3", "X", "3X"},           {"3", "x", "3x"},
      {"3", "\u00d7", "3\u00d7"}, {"5", "$", "$5"},           {" 10 ", " \u20ac ", "\u20ac10"},
      {"12", "weeks", "12 weeks"}, {"7", "", "7"},             {"7", "  ", "7"},
      {"5", "USD", "5 USD"},      {"5", "$$", "5 $$"},        {"2", "#", "2 #"},
  };
  for (const Case& c : cases) {
    Metric m{c.value, c.unit, "ignored label"};
    EXPECT_EQ(m.String(), c.want) << c.value << " / " << c.unit;
  }
}

TEST(AchievementTest, TextLinesAndTags) {
  Achievement a;
  a.Title = "  Cut latency ";
  a.Situation = "";
  a.Task = "   ";
  a.Action = "Rewrote the cache";
  a.Result = "Faster pages";
  a.Metrics = {{"40", "%", " latency cut "}, {"3", "x", ""}, {"  ", "", "empty"}};
  EXPECT_EQ(a.Text(), "Cut latency\nRewrote the cache\nFaster pages\nlatency cut: 40%\n3x\nempty: ");

  Achievement none;
  EXPECT_EQ(none.Text(), "");

  a.Skills = {"Go", "SQL"};
  a.Tech = {"Redis", "Go"};
  a.RoleTypes = {"backend"};
  a.Domain = "  fintech ";
  EXPECT_EQ(a.Tags(), (std::vector<std::string>{"Go", "SQL", "Redis", "Go", "backend", "fintech"}));
  a.Domain = " ";
  EXPECT_EQ(a.Tags().size(), 5u);
}

TEST(AchievementTest, KeyIgnoresCaseAndSpacingButNotAccents) {
  Achievement a = Entry("Reduced  API latency", "Acme  Corp", "user");
  Achievement b = Entry(" reduced api LATENCY ", "acme corp", "resume");
  b.Experience.Title = "ENGINEER";
  EXPECT_EQ(AchievementKey(a), AchievementKey(b));
  EXPECT_EQ(AchievementKey(a), "reduced api latency|acme corp|engineer|");

  Achievement c = Entry("Réduced API latency", "Acme Corp", "user");
  EXPECT_NE(AchievementKey(a), AchievementKey(c));
  Achievement d = a;
  d.Experience.Project = "Gateway";
  EXPECT_NE(AchievementKey(a), AchievementKey(d));
}

TEST(AchievementTest, IDFromTitle) {
  struct Case {
    std::string title, slug;
  };
  const std::vector<Case> cases = {
      {"Reduced p95 latency \u2014 API gateway", "reduced-p95-latency-api-gateway"},
      {"\u041e\u043f\u0442\u0438\u043c\u0438\u0437\u0430\u0446\u0438\u044f \u043f\u043e\u0438\u0441\u043a\u0430",
       "achievement"},
      {"\u6027\u80fd\u4f18\u5316", "achievement"},
      {"", "achievement"},
      {"!!!", "achievement"},
      {"  --Hello!!World--  ", "hello-world"},
      {"Caf\u00e9 d\u00e9j\u00e0 vu", "caf-d-j-vu"},
      {"C++ & C# in .NET (v2.0)", "c-c-in-net-v2-0"},
      {"\u041f\u043e\u0438\u0441\u043a 2x faster", "2x-faster"},
      // Stops once the slug reaches 40 characters; a pending separator can
      // make it 41.
      {std::string(45, 'a'), std::string(40, 'a')},
      {std::string(39, 'b') + " cdef", std::string(39, 'b') + "-c"},
  };
  for (const Case& c : cases) {
    Achievement a = Entry(c.title, "Acme", "user");
    std::string id = AchievementID(a);
    std::string hex = base::Sha256Hex(AchievementKey(a)).substr(0, 6);
    EXPECT_EQ(id, c.slug + "-" + hex) << c.title;
  }

  Achievement a = Entry("Shipped billing", "Acme", "user");
  Achievement same = Entry("shipped   BILLING", "ACME", "resume");
  Achievement other = Entry("Shipped billing", "Globex", "user");
  EXPECT_EQ(AchievementID(a), AchievementID(same));
  EXPECT_NE(AchievementID(a), AchievementID(other));
  EXPECT_TRUE(AchievementID(a).starts_with("shipped-billing-"));
}

TEST(AchievementTest, Tombstones) {
  Achievement a = Entry("Shipped billing", "Acme", "user");
  a.ID = "shipped-billing-abc123";
  EXPECT_EQ(AchievementTombstones(a),
            (std::vector<std::string>{"id:shipped-billing-abc123", "key:shipped billing|acme|engineer|"}));
}

TEST(AchievementTest, NormalForm) {
  Achievement a;
  a.ID = "  ";
  a.Title = "  Shipped billing\t";
  a.Experience = {" Acme ", " Engineer ", " Billing "};
  a.Situation = " s ";
  a.Start = " 2023-01 ";
  a.Skills = {"SQL", " sql ", "", "  ", "Go"};
  a.Tech = {"Postgres", "POSTGRES  ", "Redis"};
  a.RoleTypes = {" backend", "Backend"};
  a.Metrics = {{" 40 ", " % ", "first"}, {"40", "%", "second"}, {"", "%", "no value"},
               {"40", "ms", "other unit"}, {"  ", "x", "blank value"}};
  a.CreatedAt = At("2024-01-02T03:04:05.5+02:00");

  Achievement n = NormalizeAchievement(a);
  EXPECT_EQ(n.Title, "Shipped billing");
  EXPECT_EQ(n.Experience, (AchievementLink{"Acme", "Engineer", "Billing"}));
  EXPECT_EQ(n.Situation, "s");
  EXPECT_EQ(n.Start, "2023-01");
  EXPECT_EQ(n.Skills, (std::vector<std::string>{"SQL", "Go"}));
  EXPECT_EQ(n.Tech, (std::vector<std::string>{"Postgres", "Redis"}));
  EXPECT_EQ(n.RoleTypes, (std::vector<std::string>{"backend"}));
  EXPECT_EQ(n.Metrics, (std::vector<Metric>{{"40", "%", "first"}, {"40", "ms", "other unit"}}));
  EXPECT_EQ(n.Source, "user");
  EXPECT_EQ(n.ID, AchievementID(n));
  EXPECT_TRUE(n.ID.starts_with("shipped-billing-"));
  EXPECT_EQ(base::FormatRFC3339Nano(n.CreatedAt), "2024-01-02T03:04:05.5+02:00");
  EXPECT_TRUE(n.UpdatedAt.IsZero());

  a.ID = " kept-id ";
  a.Source = "linkedin";
  Achievement k = NormalizeAchievement(a);
  EXPECT_EQ(k.ID, "kept-id");
  EXPECT_EQ(k.Source, "linkedin");
  EXPECT_EQ(NormalizeAchievement(k), k);
}

TEST(AchievementTest, JSONForm) {
  Achievement a = Entry("Cut <latency>", "Acme", "interview");
  a.ID = "cut-latency-000000";
  a.Metrics = {{"40", "%", "p95"}};
  a.Skills = {"Go"};
  a.CreatedAt = At("2024-05-01T10:00:00Z");
  a.UpdatedAt = At("2024-05-01T10:00:00.25Z");
  auto text = base::json::Marshal(a);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            R"({"id":"cut-latency-000000","title":"Cut \u003clatency\u003e",)"
            R"("experience":{"company":"Acme","title":"Engineer","project":""},)"
            R"("situation":"","task":"","action":"","result":"",)"
            R"("metrics":[{"value":"40","unit":"%","label":"p95"}],"skills":["Go"],"tech":[],)"
            R"("domain":"","roleTypes":[],"start":"","end":"","source":"interview",)"
            R"("createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:00.25Z"})");
  Achievement back;
  ASSERT_TRUE(base::json::Unmarshal(*text, back).has_value());
  EXPECT_EQ(back, a);

  Achievement nulls;
  ASSERT_TRUE(base::json::Unmarshal(R"({"title":"x","skills":null,"metrics":null})", nulls).has_value());
  EXPECT_TRUE(nulls.Skills.empty());
  EXPECT_TRUE(nulls.Metrics.empty());
}

TEST(AchievementTest, Find) {
  std::vector<Achievement> list = {Entry("One", "Acme", "user"), Entry("Two", "Acme", "user"),
                                   Entry("two", "ACME", "user")};
  list[0].ID = "id-one";
  list[1].ID = "id-two";
  list[2].ID = "id-two-again";

  Achievement q = Entry("Two", "Acme", "resume");
  EXPECT_EQ(FindAchievement(list, q), 1);  // no id: by key, first match
  q.ID = "id-two-again";
  EXPECT_EQ(FindAchievement(list, q), 2);  // the id wins over the key
  q.ID = "id-unknown";
  EXPECT_EQ(FindAchievement(list, q), 1);  // unknown id: falls back to the key
  q.ID = "id-one";
  EXPECT_EQ(FindAchievement(list, q), 0);
  EXPECT_EQ(FindAchievement(list, Entry("Three", "Acme", "user")), -1);
  EXPECT_EQ(FindAchievement({}, q), -1);
}

TEST(MergeTest, InterviewEnrichesResumeEntry) {
  Achievement stored = NormalizeAchievement(Entry("Cut latency", "Acme", "resume"));
  stored.Situation = "Slow API";
  stored.Result = "From the resume";
  stored.Skills = {"Go"};
  stored.Metrics = {{"40", "%", "p95"}};
  stored.CreatedAt = At("2024-01-01T00:00:00Z");
  stored.UpdatedAt = At("2024-02-01T00:00:00Z");

  Achievement in = Entry(" cut LATENCY ", "acme", "interview");
  in.Result = "From the interview";
  in.Action = "Added a cache";
  in.Skills = {"go", "Redis"};
  in.Metrics = {{"40", "%", "other label"}, {"2", "x", "throughput"}};
  in.CreatedAt = At("2024-03-01T00:00:00Z");
  in.UpdatedAt = At("2024-01-15T00:00:00Z");

  std::vector<Achievement> out = MergeAchievements({stored}, {in}, {});
  ASSERT_EQ(out.size(), 1u);
  const Achievement& m = out[0];
  EXPECT_EQ(m.ID, stored.ID);
  EXPECT_EQ(m.CreatedAt, stored.CreatedAt);
  EXPECT_EQ(m.UpdatedAt, stored.UpdatedAt);  // the later of the two
  EXPECT_EQ(m.Source, "interview");
  EXPECT_EQ(m.Title, "cut LATENCY");
  EXPECT_EQ(m.Result, "From the interview");
  EXPECT_EQ(m.Action, "Added a cache");
  EXPECT_EQ(m.Situation, "Slow API");
  EXPECT_EQ(m.Skills, (std::vector<std::string>{"go", "Redis"}));
  EXPECT_EQ(m.Metrics, (std::vector<Metric>{{"40", "%", "other label"}, {"2", "x", "throughput"}}));

  // The other way round: the interview entry's texts stay, gaps are filled.
  Achievement resume = Entry("Cut latency", "Acme", "resume");
  resume.Result = "From the resume";
  resume.Task = " Own the API ";
  resume.Tech = {"Redis"};
  std::vector<Achievement> back = MergeAchievements(out, {resume}, {});
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Source, "interview");
  EXPECT_EQ(back[0].Result, "From the interview");
  EXPECT_EQ(back[0].Task, "Own the API");
  EXPECT_EQ(back[0].Tech, (std::vector<std::string>{"Redis"}));
  EXPECT_EQ(back[0].ID, stored.ID);
}

TEST(MergeTest, CombinedEntryWithoutCreationTimeTakesIncomingOne) {
  Achievement stored = NormalizeAchievement(Entry("Cut latency", "Acme", "resume"));
  Achievement in = Entry("Cut latency", "Acme", "resume");
  in.CreatedAt = At("2024-03-01T00:00:00Z");
  std::vector<Achievement> out = MergeAchievements({stored}, {in}, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].CreatedAt, in.CreatedAt);
}

TEST(MergeTest, UserEntriesWinAndAreNeverRefused) {
  Achievement mine = NormalizeAchievement(Entry("Cut latency", "Acme", "user"));
  mine.Result = "My words";
  mine.CreatedAt = At("2024-01-01T00:00:00Z");

  for (std::string source : {"interview", "resume", "linkedin"}) {
    Achievement in = Entry("Cut latency", "Acme", source);
    in.Result = "Other words";
    in.Skills = {"Go"};
    std::vector<Achievement> out = MergeAchievements({mine}, {in}, {});
    ASSERT_EQ(out.size(), 1u) << source;
    EXPECT_EQ(out[0], mine) << source;
  }

  Achievement edit = Entry("Cut latency", "Acme", "");  // no source: the user's
  edit.ID = "";
  edit.Result = "Edited";
  edit.CreatedAt = At("2025-01-01T00:00:00Z");
  std::vector<Achievement> out = MergeAchievements({mine}, {edit}, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Result, "Edited");
  EXPECT_EQ(out[0].ID, mine.ID);
  EXPECT_EQ(out[0].CreatedAt, mine.CreatedAt);
  EXPECT_EQ(out[0].Skills, std::vector<std::string>{});  // replaced, not combined

  // A user entry with no creation time takes the incoming one's.
  Achievement bare = mine;
  bare.CreatedAt = base::Time();
  out = MergeAchievements({bare}, {edit}, {});
  EXPECT_EQ(out[0].CreatedAt, edit.CreatedAt);
}

TEST(MergeTest, TombstonesKeepDeletedEntriesOutExceptFromTheUser) {
  Achievement gone = NormalizeAchievement(Entry("Cut latency", "Acme", "resume"));
  const std::string by_id = "id:" + gone.ID;
  const std::string by_key = "key:" + AchievementKey(gone);

  struct Case {
    std::string name;
    Achievement in;
    std::vector<std::string> tombstones;
    bool kept;
  };
  Achievement same_id_new_title = Entry("Renamed entirely", "Acme", "interview");
  same_id_new_title.ID = gone.ID;
  Achievement same_key_other_id = Entry("cut  latency", "ACME", "linkedin");
  same_key_other_id.ID = "some-other-id";
  Achievement from_user = Entry("Cut latency", "Acme", "user");
  Achievement unrelated = Entry("Shipped billing", "Acme", "resume");

  const std::vector<Case> cases = {
      {"id tombstone, other title", same_id_new_title, {by_id}, false},
      {"key tombstone, other id", same_key_other_id, {by_key}, false},
      {"generated id matches", Entry("Cut latency", "Acme", "interview"), {by_id}, false},
      {"both tombstones", Entry("Cut latency", "Acme", "resume"), {by_id, by_key}, false},
      {"user brings it back", from_user, {by_id, by_key}, true},
      {"unrelated entry", unrelated, {by_id, by_key}, true},
      {"no tombstones", Entry("Cut latency", "Acme", "resume"), {}, true},
  };
  for (const Case& c : cases) {
    std::vector<Achievement> out = MergeAchievements({}, {c.in}, c.tombstones);
    EXPECT_EQ(out.size(), c.kept ? 1u : 0u) << c.name;
  }
}

TEST(MergeTest, BatchEntriesMergeIntoEachOtherAndExistingStayAsGiven) {
  Achievement raw;  // an existing entry that is not in normal form
  raw.ID = "raw";
  raw.Title = "  Untouched  ";
  raw.Skills = {"x", "X"};

  Achievement first = Entry("Cut latency", "Acme", "resume");
  first.Result = "first";
  Achievement second = Entry("CUT latency", "acme", "resume");
  second.Result = "second";
  second.Action = "from the second";

  std::vector<Achievement> out = MergeAchievements({raw}, {first, second}, {});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], raw);
  EXPECT_EQ(out[1].Result, "second");  // equal rank: the incoming one is the base
  EXPECT_EQ(out[1].Action, "from the second");
  EXPECT_EQ(out[1].Title, "CUT latency");
  EXPECT_EQ(out[1].ID, NormalizeAchievement(first).ID);
}

}  // namespace
}  // namespace kestrova::bank
