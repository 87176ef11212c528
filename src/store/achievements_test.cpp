// The achievement bank in the store: merging, reading, deleting with
// tombstones, the last interview time, and all-or-nothing changes.
#include "store/achievements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/achievement.h"
#include "base/json.h"
#include "base/text.h"
#include "store/test_support.h"

namespace kestrova::bank {
// Failures show the entry's JSON.
inline void PrintTo(const Achievement& a, std::ostream* os) {
  // Encoding can fail, so the result is dereferenced only when it holds text; otherwise the
  // error's message is printed in its place.
  auto text = base::json::Marshal(a);
  *os << (text ? *text : text.error().Message());
}
}  // namespace kestrova::bank

namespace kestrova::store {
namespace {

using testing::Column;
using testing::One;
using testing::TempStore;

// A literal that does not parse is reported as a non-fatal failure and gives the zero time: ASSERT
// macros return without a value, so they cannot be used in a function that returns one.
base::Time TimeOf(std::string_view text) {
  auto t = base::ParseRFC3339(text);
  EXPECT_TRUE(t.has_value()) << text;
  return t.value_or(base::Time());
}

// The id and both times stay unset, so values found there after a merge were filled in by it.
// Experience and Result are fixed: two entries made with one title have the same content and can
// differ only in source.
bank::Achievement Entry(std::string title, std::string source) {
  bank::Achievement a;
  a.Title = std::move(title);
  a.Experience = {"Acme", "Engineer", ""};
  a.Result = "It worked";
  a.Source = std::move(source);
  return a;
}

// SQLite counts the rows changed over the life of a connection, including a row rewritten with the
// values it already had. An equal count before and after a call therefore shows that no row was
// written, which comparing the contents could not.
int64_t TotalChanges(Store& s) { return std::stoll(One(s, "SELECT total_changes()")); }

// Merges and reports an error as a test failure. It then returns an empty list, so callers take
// entries with at(0), which throws on that list and ends the test, where [0] would read past its
// end.
std::vector<bank::Achievement> MustMerge(Store& s, const std::vector<bank::Achievement>& in,
                                         const base::Time& now) {
  auto r = MergeAchievements(s, in, now);
  // The streamed text is evaluated only when the check fails, so error() is not called on a result
  // that holds a value.
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return r.value_or(std::vector<bank::Achievement>{});
}

TEST(AchievementStore, NewEntryGetsTheCallsTimeInUTC) {
  TempStore st;
  ASSERT_TRUE(st.store);
  // The empty source must come back as "user", and 12:00:00.5 at +02:00 as 10:00:00.5Z, with the
  // half second kept.
  auto out = MustMerge(*st, {Entry("Cut latency", "")}, TimeOf("2024-05-01T12:00:00.5+02:00"));
  ASSERT_EQ(out.size(), 1u);
  const bank::Achievement& a = out[0];
  // Only the part made from the title is checked; the rest of the id is left open.
  EXPECT_TRUE(a.ID.starts_with("cut-latency-")) << a.ID;
  EXPECT_EQ(a.Source, "user");
  EXPECT_EQ(base::FormatRFC3339Nano(a.CreatedAt), "2024-05-01T10:00:00.5Z");
  EXPECT_EQ(a.UpdatedAt, a.CreatedAt);

  // Id, source and times are held twice, in columns of their own and inside the JSON. Both copies
  // are compared with the returned entry, since a merge that updated just one would leave them in
  // conflict.
  EXPECT_EQ(Column(*st, "SELECT id || ' ' || source || ' ' || created_at || ' ' || updated_at "
                        "FROM achievements"),
            std::vector<std::string>{a.ID + " user 2024-05-01T10:00:00.5Z 2024-05-01T10:00:00.5Z"});
  bank::Achievement stored;
  ASSERT_TRUE(base::json::Unmarshal(One(*st, "SELECT json FROM achievements"), stored).has_value());
  EXPECT_EQ(stored, a);

  auto back = Achievement(*st, a.ID);
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(*back, a);
  auto all = Achievements(*st);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, std::vector<bank::Achievement>{a});
}

TEST(AchievementStore, ChangedEntryKeepsCreationTimeUnchangedOneWritesNothing) {
  TempStore st;
  ASSERT_TRUE(st.store);
  const base::Time t1 = TimeOf("2024-05-01T10:00:00Z");
  const base::Time t2 = TimeOf("2024-06-01T10:00:00Z");
  const base::Time t3 = TimeOf("2024-07-01T10:00:00Z");
  bank::Achievement first = MustMerge(*st, {Entry("Cut latency", "user")}, t1).at(0);

  // The same content with other times: nothing is written, the stored entry
  // comes back with its old times.
  bank::Achievement same = Entry("  cut latency ", "user");
  same.Title = "Cut latency";
  same.CreatedAt = t3;
  same.UpdatedAt = t3;
  // Taken after the first merge, so only writes of the second one can move the count.
  int64_t before = TotalChanges(*st);
  // Both inputs lead to the one stored row, and the output keeps one place per input, so that row
  // is returned twice.
  auto out = MustMerge(*st, {same, Entry("Cut latency", "resume")}, t2);
  EXPECT_EQ(TotalChanges(*st), before);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], first);
  EXPECT_EQ(out[1], first);  // a resume entry leaves the user's alone
  // The call's time was t2; the May date shows that it did not reach the row.
  EXPECT_EQ(One(*st, "SELECT updated_at FROM achievements"), "2024-05-01T10:00:00Z");

  bank::Achievement changed = Entry("Cut latency", "user");
  // Result takes no part in finding the stored entry, so this is an update of it: the id and t1
  // stay, and t2 becomes the update time.
  changed.Result = "Latency halved";
  bank::Achievement after = MustMerge(*st, {changed}, t2).at(0);
  EXPECT_EQ(after.ID, first.ID);
  EXPECT_EQ(after.CreatedAt, t1);
  EXPECT_EQ(after.UpdatedAt, t2);
  EXPECT_EQ(One(*st, "SELECT created_at || ' ' || updated_at FROM achievements"),
            "2024-05-01T10:00:00Z 2024-06-01T10:00:00Z");
  EXPECT_EQ(Achievement(*st, first.ID).value().Result, "Latency halved");
}

TEST(AchievementStore, ListsMostRecentlyChangedFirstThenByID) {
  TempStore st;
  ASSERT_TRUE(st.store);
  // Zeta and Alpha share one update time, which leaves their order to the id. Ids begin with the
  // title in lower case, so Alpha comes first although it was merged second.
  MustMerge(*st, {Entry("Zeta", "user"), Entry("Alpha", "user")}, TimeOf("2024-01-01T00:00:00Z"));
  MustMerge(*st, {Entry("Middle", "user")}, TimeOf("2024-02-01T00:00:00Z"));
  auto all = Achievements(*st);
  ASSERT_TRUE(all.has_value());
  std::vector<std::string> titles;
  for (const auto& a : *all) titles.push_back(a.Title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Middle", "Alpha", "Zeta"}));
}

TEST(AchievementStore, RowIDIsAuthoritativeAndRecordsComeBackNormalised) {
  TempStore st;
  ASSERT_TRUE(st.store);
  // Plain SQL goes round the merge, which is how the row gets a JSON id unlike its column and
  // fields that were not normalised.
  ASSERT_TRUE(st->Exec("INSERT INTO achievements (id, json, source, created_at, updated_at) "
                       "VALUES ('row-id', ?, 'user', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')",
                       {R"({"id":"json-id","title":"  Padded ","skills":["Go","go"," "]})"})
                  .has_value());
  auto a = Achievement(*st, "row-id");
  ASSERT_TRUE(a.has_value()) << a.error().Message();
  EXPECT_EQ(a->ID, "row-id");
  EXPECT_EQ(a->Title, "Padded");
  // "Go" and "go" count as one skill and the first spelling is kept; the blank one is dropped.
  EXPECT_EQ(a->Skills, std::vector<std::string>{"Go"});
  EXPECT_EQ(a->Source, "user");
  EXPECT_EQ(Achievements(*st).value().at(0).ID, "row-id");

  // The id inside the JSON is no way to reach the row: lookups go by the column.
  EXPECT_TRUE(base::Is(Achievement(*st, "json-id"), ErrNoAchievement));
  EXPECT_EQ(Achievement(*st, "json-id").error().Message(), "no such experience bank entry");
}

TEST(AchievementStore, DeleteLeavesTombstonesThatOnlyTheUserCanPassOver) {
  TempStore st;
  ASSERT_TRUE(st.store);
  const base::Time t1 = TimeOf("2024-05-01T10:00:00Z");
  bank::Achievement a = MustMerge(*st, {Entry("Cut latency", "resume")}, t1).at(0);
  // Computed from the merged entry while it is at hand; the delete below must leave a tombstone
  // with this same key.
  const std::string key = bank::AchievementKey(a);

  // The padding checks that the id is trimmed before the lookup.
  ASSERT_TRUE(DeleteAchievement(*st, "  " + a.ID + " ").has_value());
  EXPECT_EQ(One(*st, "SELECT count(*) FROM achievements"), "0");
  auto list = st->List(kBankDeletedKey);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (std::vector<std::string>{"id:" + a.ID, "key:" + key}));

  // From any source but the user the entry stays out, by id and by key.
  bank::Achievement by_key = Entry("CUT  latency", "interview");
  // With another id only the key can match, so "CUT  latency", with its capitals and double space,
  // must give the same key as "Cut latency".
  by_key.ID = "a-different-id";
  bank::Achievement by_id = Entry("Renamed", "linkedin");
  // The other title leaves the id as the only link to the deleted entry.
  by_id.ID = a.ID;
  int64_t before = TotalChanges(*st);
  auto refused = MustMerge(*st, {Entry("Cut latency", "resume"), by_key, by_id}, t1);
  EXPECT_EQ(TotalChanges(*st), before);
  // A refused entry is no error: it leaves a default entry in its place, so the output still lines
  // up with the input.
  EXPECT_EQ(refused, std::vector<bank::Achievement>(3));
  EXPECT_EQ(One(*st, "SELECT count(*) FROM achievements"), "0");

  // The user can always bring it back; the tombstones stay.
  bank::Achievement again = MustMerge(*st, {Entry("Cut latency", "user")}, t1).at(0);
  // The entry was given no id, yet gets the old one back: the same content leads to the same id,
  // even from another source.
  EXPECT_EQ(again.ID, a.ID);
  EXPECT_EQ(One(*st, "SELECT source FROM achievements"), "user");

  ASSERT_TRUE(DeleteAchievement(*st, a.ID).has_value());
  auto twice = DeleteAchievement(*st, a.ID);
  EXPECT_TRUE(base::Is(twice, ErrNoAchievement));
  // Deleting the entry a second time adds nothing, because its two tombstones are already listed.
  EXPECT_EQ(st->List(kBankDeletedKey).value(),
            (std::vector<std::string>{"id:" + a.ID, "key:" + key}));
  EXPECT_TRUE(base::Is(DeleteAchievement(*st, "   "), ErrNoAchievement));
}

TEST(AchievementStore, UndecodableRowFailsReadsAndMergesWithoutWriting) {
  TempStore st;
  ASSERT_TRUE(st.store);
  MustMerge(*st, {Entry("Good one", "user")}, TimeOf("2024-05-01T10:00:00Z"));
  // The JSON stops after the colon, so the row can be found but not decoded.
  ASSERT_TRUE(st->Exec("INSERT INTO achievements (id, json, source, created_at, updated_at) "
                       "VALUES ('broken', '{\"title\":', 'user', '', '')")
                  .has_value());

  auto all = Achievements(*st);
  ASSERT_FALSE(all.has_value());
  // One bad row fails the whole listing instead of being skipped, and the message names its id so
  // that it can be found.
  EXPECT_TRUE(all.error().Message().starts_with("achievement broken: ")) << all.error().Message();
  EXPECT_TRUE(base::Is(all.error(), base::json::ErrSyntax));

  int64_t before = TotalChanges(*st);
  // The new entry has nothing to do with the broken row, but a merge compares with the whole bank
  // and so must be able to read all of it first.
  auto merged = MergeAchievements(*st, {Entry("New one", "user")}, TimeOf("2024-06-01T00:00:00Z"));
  ASSERT_FALSE(merged.has_value());
  EXPECT_TRUE(merged.error().Message().starts_with("achievement broken: "));
  EXPECT_EQ(TotalChanges(*st), before);
  EXPECT_EQ(One(*st, "SELECT count(*) FROM achievements"), "2");

  auto one = Achievement(*st, "broken");
  EXPECT_TRUE(base::Is(one, base::json::ErrSyntax));
  // Deleting needs the entry's content for the key tombstone, so a row that cannot be decoded is
  // not removed.
  EXPECT_TRUE(base::Is(DeleteAchievement(*st, "broken"), base::json::ErrSyntax));
  EXPECT_EQ(One(*st, "SELECT count(*) FROM achievements"), "2");
}

TEST(AchievementStore, UnreadableTombstonesFailMergeAndDelete) {
  TempStore st;
  ASSERT_TRUE(st.store);
  bank::Achievement a = MustMerge(*st, {Entry("Kept", "user")}, TimeOf("2024-05-01T10:00:00Z")).at(0);
  ASSERT_TRUE(st->Set(kBankDeletedKey, "{not a list").has_value());

  // A user entry may pass over tombstones, yet the merge still fails: the list has to be readable
  // whatever the source.
  auto merged = MergeAchievements(*st, {Entry("New one", "user")}, TimeOf("2024-06-01T00:00:00Z"));
  ASSERT_FALSE(merged.has_value());
  EXPECT_TRUE(merged.error().Message().starts_with("app_state bank.deleted: "))
      << merged.error().Message();
  auto deleted = DeleteAchievement(*st, a.ID);
  ASSERT_FALSE(deleted.has_value());
  EXPECT_TRUE(deleted.error().Message().starts_with("app_state bank.deleted: "));
  EXPECT_EQ(Column(*st, "SELECT id FROM achievements"), std::vector<std::string>{a.ID});
  // The unreadable text is left as it was; writing a new list over it would lose the earlier
  // deletions.
  EXPECT_EQ(st->Get(kBankDeletedKey).value(), "{not a list");

  // Absent and empty both mean no tombstones.
  ASSERT_TRUE(st->Set(kBankDeletedKey, "").has_value());
  // The source is "resume" on purpose: a user entry would get in whatever the list held, and so
  // would prove nothing about it.
  EXPECT_EQ(MustMerge(*st, {Entry("New one", "resume")}, TimeOf("2024-06-01T00:00:00Z")).at(0).Title,
            "New one");
}

TEST(AchievementStore, ForcedFailureInsideTheTransactionLeavesNothing) {
  TempStore st;
  ASSERT_TRUE(st.store);
  bank::Achievement kept = MustMerge(*st, {Entry("Kept", "user")}, TimeOf("2024-05-01T10:00:00Z")).at(0);
  // Ids begin with the title in lower case, so of the entries here only the one titled "Boom" sets
  // this off.
  ASSERT_TRUE(st->Exec("CREATE TRIGGER boom_row BEFORE INSERT ON achievements "
                       "WHEN NEW.id LIKE 'boom-%' BEGIN SELECT RAISE(ABORT, 'forced failure'); END")
                  .has_value());
  // Fires on an update only, and only when the new list names "gone". The first delete, which
  // inserts the list, gets through, and so would later ones for other entries.
  ASSERT_TRUE(st->Exec("CREATE TRIGGER boom_list BEFORE UPDATE ON app_state "
                       "WHEN NEW.key = 'bank.deleted' AND NEW.value LIKE '%gone%' "
                       "BEGIN SELECT RAISE(ABORT, 'forced failure'); END")
                  .has_value());

  // The first new entry is written before the second one fails: both go.
  bank::Achievement changed = kept;
  changed.Result = "Changed";
  auto merged = MergeAchievements(*st, {changed, Entry("Fresh", "user"), Entry("Boom", "user")},
                                  TimeOf("2024-06-01T00:00:00Z"));
  ASSERT_FALSE(merged.has_value());
  EXPECT_TRUE(base::Contains(merged.error().Message(), "forced failure")) << merged.error().Message();
  EXPECT_EQ(Column(*st, "SELECT id FROM achievements"), std::vector<std::string>{kept.ID});
  // The whole entry is compared, so the changed Result and the June update time must both have
  // been rolled back.
  EXPECT_EQ(Achievement(*st, kept.ID).value(), kept);

  // Deleting: the row is removed before the tombstone write fails; it stays.
  bank::Achievement gone = MustMerge(*st, {Entry("Gone", "user")}, TimeOf("2024-06-01T00:00:00Z")).at(0);
  ASSERT_TRUE(DeleteAchievement(*st, kept.ID).has_value());  // creates the list row
  auto del = DeleteAchievement(*st, gone.ID);
  ASSERT_FALSE(del.has_value());
  EXPECT_TRUE(base::Contains(del.error().Message(), "forced failure"));
  EXPECT_EQ(Column(*st, "SELECT id FROM achievements"), std::vector<std::string>{gone.ID});
  // These are the id and key of the first deleted entry; the failed delete added neither of its
  // own.
  EXPECT_EQ(st->List(kBankDeletedKey).value().size(), 2u);
}

TEST(AchievementStore, LastInterview) {
  TempStore st;
  ASSERT_TRUE(st.store);
  auto none = LastInterview(*st);
  ASSERT_TRUE(none.has_value());
  // A time that was never set reads as the zero time, not as an error.
  EXPECT_TRUE(none->IsZero());

  ASSERT_TRUE(SetLastInterview(*st, TimeOf("2024-05-01T12:00:00.75+02:00")).has_value());
  // Stored in UTC and whole seconds: the .75 is cut off, not rounded up to 10:00:01.
  EXPECT_EQ(st->Get(kBankLastInterviewKey).value(), "2024-05-01T10:00:00Z");
  auto got = LastInterview(*st);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, TimeOf("2024-05-01T10:00:00Z"));

  ASSERT_TRUE(st->Set(kBankLastInterviewKey, "yesterday").has_value());
  // Text that is no time is an error, so that damage is not taken for "no interview yet"; empty
  // text, below, does mean that.
  EXPECT_FALSE(LastInterview(*st).has_value());
  ASSERT_TRUE(st->Set(kBankLastInterviewKey, "").has_value());
  EXPECT_TRUE(LastInterview(*st).value().IsZero());
}

}  // namespace
}  // namespace kestrova::store
