#pragma once
// The achievement bank in the local database: one row per entry in
// `achievements` (id, the whole record as JSON, source, created_at and
// updated_at as RFC 3339 text in UTC), the tombstones of deleted entries
// under "bank.deleted" (a JSON list of "id:..." / "key:..." texts, only ever
// added to) and the time of the last achievement interview under
// "bank.lastInterviewAt" in the key/value table.
//
// The row's id is authoritative: a record read back always carries its
// row's id, whatever its JSON says, and is returned in normal form.
//
// Merging and deleting each run in one transaction: a reader never sees a
// merge half written, or a deleted row without its tombstones, and any
// failure leaves the rows and the list as they were.
#include <string>
#include <string_view>
#include <vector>

#include "bank/achievement.h"
#include "base/errors.h"
#include "base/time.h"
#include "store/store.h"

namespace kestrova::store {

// An id that names no stored entry.
inline const base::Error ErrNoAchievement = base::Error::New("no such experience bank entry");

inline constexpr std::string_view kBankDeletedKey = "bank.deleted";
inline constexpr std::string_view kBankLastInterviewKey = "bank.lastInterviewAt";

// The whole bank, most recently changed first (then by id). A row whose JSON
// does not decode fails the whole read with "achievement <id>: <error>".
base::Result<std::vector<bank::Achievement>> Achievements(Store& s);
// The same read inside an open transaction (for snapshots and restores that
// must see the bank together with other tables).
base::Result<std::vector<bank::Achievement>> achievements(Tx& tx);
// The tombstone list inside an open transaction; absent means none, a value
// that does not decode fails with "app_state bank.deleted: <error>".
base::Result<std::vector<std::string>> tombstones(Tx& tx);

// One entry; ErrNoAchievement when no row has that id.
base::Result<bank::Achievement> Achievement(Store& s, std::string_view id);

// Folds the incoming entries into the bank with the bank's merge rules
// (tombstoned entries from anyone but the user stay out), at time `now`.
// Only entries whose content (everything but the two times) changed, or
// that are new, are written: both their times become `now` for a new row,
// only the update time for an existing one. Returns one entry per incoming
// entry, in order: the stored result it ended up in, or an empty record
// where a tombstone refused it. On error nothing is written.
base::Result<std::vector<bank::Achievement>> MergeAchievements(
    Store& s, const std::vector<bank::Achievement>& incoming, const base::Time& now);

// Deletes the entry for good and adds its two tombstones to "bank.deleted"
// (each once). ErrNoAchievement when no row has the (trimmed) id.
base::Status DeleteAchievement(Store& s, std::string_view id);

// Remembers the last achievement interview (UTC, to the second).
base::Status SetLastInterview(Store& s, const base::Time& t);
// The last interview; the zero time when none was recorded.
base::Result<base::Time> LastInterview(Store& s);

}  // namespace kestrova::store
