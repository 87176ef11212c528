/*
 * Stores the achievement bank as JSON rows and keeps the tombstone list beside it in the key/value
 * table. Reads fetch the raw text and pass it through decodeRow, which applies the row's id and
 * the normal form. Merge and delete read the rows and tombstones in the same transaction as their
 * writes, so they decide on the state they change. The rules for combining entries come from the
 * bank namespace; the code here decides which results are written and with what times.
 */
#include "store/achievements.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/format.h"
#include "base/json.h"
#include "base/text.h"

namespace kestrova::store {
namespace {

// The id settles ties between rows with the same update time, such as those written by one merge,
// so the order is stable.
constexpr std::string_view kSelectBank =
    "SELECT id, json FROM achievements ORDER BY updated_at DESC, id ASC";

// A stored row's JSON as a record carrying the row's id, in normal form.
base::Result<bank::Achievement> decodeRow(std::string_view id, std::string_view text) {
  bank::Achievement a;
  TRY(base::json::Unmarshal(text, a));
  // Set before normalizing, so the normal form is worked out with the row's id and not with one
  // left in the JSON.
  a.ID = std::string(id);
  return bank::NormalizeAchievement(std::move(a));
}

// Serves both Store and Tx, which offer the same Query call. Rows are first collected as text and
// decoded once the query is over.
template <class Q>
base::Result<std::vector<bank::Achievement>> readBank(Q& q) {
  std::vector<std::pair<std::string, std::string>> rows;
  TRY(q.Query(kSelectBank, {}, [&](const Row& r) {
    rows.emplace_back(r.Text(0), r.Text(1));
    return base::Ok();
  }));
  std::vector<bank::Achievement> out;
  out.reserve(rows.size());
  for (const auto& [id, text] : rows) {
    base::Result<bank::Achievement> a = decodeRow(id, text);
    if (!a) return base::Fail(base::Errorf("achievement %s: %w", id, a.error()));
    out.push_back(std::move(*a));
  }
  return out;
}

// An entry's JSON with both times cleared: what "changed" means for a merge.
base::Result<std::string> achievementJSON(bank::Achievement a) {
  // The record is a by-value copy, so clearing the times leaves the caller's entry as it was.
  a.CreatedAt = base::Time();
  a.UpdatedAt = base::Time();
  return marshal(a);
}

// The stored time form of the achievement rows.
std::string rowTime(const base::Time& t) { return base::FormatRFC3339Nano(t.UTC()); }

// The JSON of one row, read inside a transaction; false when there is none.
base::Result<bool> rowJSON(Tx& tx, std::string_view id, std::string& text) {
  // When no row matches, the text is left as it was.
  return tx.QueryRow("SELECT json FROM achievements WHERE id = ?", {id}, [&](const Row& r) {
    text = r.Text(0);
    return base::Ok();
  });
}

}  // namespace

base::Result<std::vector<bank::Achievement>> Achievements(Store& s) { return readBank(s); }

base::Result<std::vector<bank::Achievement>> achievements(Tx& tx) { return readBank(tx); }

base::Result<std::vector<std::string>> tombstones(Tx& tx) {
  std::string value;
  // Whether a row was found is not looked at: without one the value stays empty, and that gives
  // the empty list below.
  TRY(tx.QueryRow("SELECT value FROM app_state WHERE key = ?", {kBankDeletedKey},
                  [&](const Row& r) {
                    value = r.Text(0);
                    return base::Ok();
                  }));
  std::vector<std::string> out;
  if (value.empty()) return out;
  base::Status st = base::json::Unmarshal(value, out);
  if (!st) return base::Fail(stateError(kBankDeletedKey, st.error()));
  return out;
}

base::Result<bank::Achievement> Achievement(Store& s, std::string_view id) {
  std::string text;
  TRY_ASSIGN(bool found,
             s.QueryRow("SELECT json FROM achievements WHERE id = ?", {id}, [&](const Row& r) {
               text = r.Text(0);
               return base::Ok();
             }));
  if (!found) return base::Fail(ErrNoAchievement);
  return decodeRow(id, text);
}

base::Result<std::vector<bank::Achievement>> MergeAchievements(
    Store& s, const std::vector<bank::Achievement>& incoming, const base::Time& now) {
  const base::Time at = now.UTC();
  // Declared outside the transaction because the answers for the caller are looked up in it after
  // the commit.
  std::vector<bank::Achievement> merged;
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    TRY_ASSIGN(std::vector<bank::Achievement> stored, achievements(tx));
    TRY_ASSIGN(std::vector<std::string> dead, tombstones(tx));
    struct Before {
      std::string content;
      base::Time created, updated;
    };
    // What each row held before the merge, by id. It decides whether an entry is new, changed or
    // untouched.
    std::map<std::string, Before> before;
    for (const bank::Achievement& a : stored) {
      TRY_ASSIGN(std::string text, achievementJSON(a));
      before.emplace(a.ID, Before{std::move(text), a.CreatedAt, a.UpdatedAt});
    }
    merged = bank::MergeAchievements(stored, incoming, dead);
    for (bank::Achievement& a : merged) {
      TRY_ASSIGN(std::string content, achievementJSON(a));
      auto old = before.find(a.ID);
      // Compared without times, so merging the same entries again writes nothing and does not move
      // them to the top of the bank.
      if (old != before.end() && old->second.content == content) {
        // Not written, so it keeps the times it is stored with (the merge
        // may have carried an incoming entry's update time over).
        a.CreatedAt = old->second.created;
        a.UpdatedAt = old->second.updated;
        continue;
      }
      // A new row gets the merge time even if the incoming entry brought a creation time. An
      // existing one keeps its own unless that is zero.
      if (old == before.end() || a.CreatedAt.IsZero()) a.CreatedAt = at;
      a.UpdatedAt = at;
      // Must come after both times are set, since the JSON carries them too.
      TRY_ASSIGN(std::string text, marshal(a));
      TRY(tx.Exec(
          "INSERT INTO achievements (id, json, source, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?) "
          "ON CONFLICT (id) DO UPDATE SET json = excluded.json, source = excluded.source, "
          "updated_at = excluded.updated_at",
          {a.ID, text, a.Source, rowTime(a.CreatedAt), rowTime(a.UpdatedAt)}));
    }
    return base::Ok();
  }));

  std::vector<bank::Achievement> out;
  out.reserve(incoming.size());
  for (const bank::Achievement& raw : incoming) {
    // Incoming entries are normalized before the lookup. Two of them that were folded together
    // find the same stored entry, and a negative index means the entry is not in the bank.
    int64_t i = bank::FindAchievement(merged, bank::NormalizeAchievement(raw));
    out.push_back(i < 0 ? bank::Achievement{} : merged[static_cast<size_t>(i)]);
  }
  return out;
}

base::Status DeleteAchievement(Store& s, std::string_view raw_id) {
  const std::string id = base::TrimSpace(raw_id);
  return s.WithTx([&](Tx& tx) -> base::Status {
    std::string text;
    TRY_ASSIGN(bool found, rowJSON(tx, id, text));
    if (!found) return base::Fail(ErrNoAchievement);
    bank::Achievement a;
    // The tombstones are made from the entry's content, so a row that does not decode stops the
    // deletion.
    TRY(base::json::Unmarshal(text, a));
    a.ID = id;
    TRY_ASSIGN(std::vector<std::string> dead, tombstones(tx));
    a = bank::NormalizeAchievement(std::move(a));
    // Recorded in the same transaction as the delete; without them a later merge could bring the
    // entry back.
    for (std::string& stone : bank::AchievementTombstones(a)) {
      if (std::find(dead.begin(), dead.end(), stone) == dead.end()) dead.push_back(std::move(stone));
    }
    TRY(tx.execOne("DELETE FROM achievements WHERE id = ?", {id}));
    TRY_ASSIGN(std::string list, marshal(dead));
    TRY(tx.Exec("INSERT INTO app_state (key, value) VALUES (?, ?) "
                "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                {kBankDeletedKey, list}));
    return base::Ok();
  });
}

base::Status SetLastInterview(Store& s, const base::Time& t) {
  // Written without fractions of a second, unlike the row times, so a value read back can be
  // slightly earlier than the one set.
  return s.Set(kBankLastInterviewKey, base::FormatRFC3339(t.UTC()));
}

base::Result<base::Time> LastInterview(Store& s) {
  TRY_ASSIGN(std::string value, s.Get(kBankLastInterviewKey));
  // An empty value means no interview and is not an error; any other text that does not parse is
  // one.
  if (value.empty()) return base::Time();
  return base::ParseRFC3339(value);
}

}  // namespace kestrova::store
