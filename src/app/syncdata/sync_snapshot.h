#pragma once
// The records of the profile sync: the snapshot that travels to the
// account's copy, the sync state kept in the store, the conflict record with
// its per-side counts and differences, the merge of two snapshots and the
// undo backup of a replaced profile.
//
// Everything here is plain data and plain functions; the engine that uses
// them (sync.h) holds the lock they rely on.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bank/achievement.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "profile/merge.h"
#include "profile/profile.h"
#include "store/store.h"

namespace kestrova::app {

// The snapshot format this program writes and reads.
inline constexpr int64_t kSnapshotFormat = 1;

// The key/value entries that travel with the profile, in their fixed order.
std::span<const std::string> syncedKeys();

inline constexpr std::string_view kSyncStateKey = "sync.state";
inline constexpr std::string_view kSyncBackupKey = "sync.backup";

// How long a replaced profile can be put back.
inline constexpr base::Duration kBackupLife = 7 * 24 * base::Hour;

struct Snapshot {
  int64_t Format = 0;
  profile::Layers Sources;
  profile::Profile Merged;
  std::vector<bank::Achievement> Achievements;
  std::map<std::string, std::string> State;
  base::Time UpdatedAt;

  // At least one layer or achievement; state entries alone do not count.
  bool hasContent() const { return !Sources.empty() || !Achievements.empty(); }
  // Lower-case hex SHA-256 of {"sources","achievements","state"} as the one
  // JSON writer writes them: equal content, equal hash on every device.
  std::string hash() const;
};
KESTROVA_JSON(Snapshot, M("format", &Self::Format), M("sources", &Self::Sources),
              M("merged", &Self::Merged), M("achievements", &Self::Achievements),
              M("state", &Self::State), M("updatedAt", &Self::UpdatedAt))

// Reads a received snapshot: unreadable text and any format but 1 are
// refused; auto mode becomes companion in every layer and in the merge.
base::Result<Snapshot> parseSnapshot(std::string_view bytes);

// Auto mode belongs to one device: "auto" in any layer becomes "companion".
void dropAutoMode(profile::Layers& layers);

// The incoming layers to write over the local ones, keeping this device's
// own auto mode in the "user" layer.
profile::Layers keepLocalMode(const profile::Layers& incoming, const profile::Layers& local);

// What the store keeps about the last exchange with the account's copy.
struct syncState {
  std::string Base;
  std::string UserID;
  int64_t Version = 0;
  std::string Hash;
  base::Time At;
  bool Replace = false;

  bool belongsTo(std::string_view base, std::string_view user) const {
    return Base == base && UserID == user;
  }
};
KESTROVA_JSON(syncState, M("base", &Self::Base), M("userId", &Self::UserID),
              M("version", &Self::Version), M("hash", &Self::Hash), M("at", &Self::At),
              M("replace", &Self::Replace, OmitEmpty))

// "sync.state"; a missing or unreadable entry is an empty state.
syncState loadSyncState(store::Store& st);
base::Status saveSyncState(store::Store& st, const syncState& s);

// ---- the conflict record ----

struct SyncSummary {
  int64_t Experiences = 0;
  int64_t Education = 0;
  int64_t Skills = 0;
  int64_t Answers = 0;
  int64_t Preferences = 0;
  int64_t Bank = 0;
};
KESTROVA_JSON(SyncSummary, M("experiences", &Self::Experiences),
              M("education", &Self::Education), M("skills", &Self::Skills),
              M("answers", &Self::Answers), M("preferences", &Self::Preferences),
              M("bank", &Self::Bank))

struct SyncConflict {
  std::optional<base::Time> LocalUpdatedAt;
  base::Time ServerUpdatedAt;
  std::string ServerDevice;
  int64_t ServerVersion = 0;
  SyncSummary Local;
  SyncSummary Server;
  std::vector<std::string> Differences;
  bool ServerIsThisDevice = false;
  std::string LocalOS;
  bool CanMerge = false;
  std::string Cause;  // "other_account", "both_changed" or "unknown_base"
};
KESTROVA_JSON(SyncConflict, M("localUpdatedAt", &Self::LocalUpdatedAt),
              M("serverUpdatedAt", &Self::ServerUpdatedAt),
              M("serverDevice", &Self::ServerDevice), M("serverVersion", &Self::ServerVersion),
              M("local", &Self::Local), M("server", &Self::Server),
              M("differences", &Self::Differences),
              M("serverIsThisDevice", &Self::ServerIsThisDevice), M("localOS", &Self::LocalOS),
              M("canMerge", &Self::CanMerge), M("cause", &Self::Cause))

SyncSummary syncSummary(const Snapshot& s);
// The members of v's JSON object form that are not empty (isZeroJSON).
template <class T>
int64_t filledFields(const T& v);
bool isZeroJSON(const base::json::Value& v);
// The sections whose content differs, in section order ("basics",
// "experience", "education", "skills", "answers", "preferences", "bank").
std::vector<std::string> differences(const Snapshot& local, const Snapshot& account);

// Fills the record's counts, differences (sorted), device and system
// labels, cause and merge flag from the two snapshots, the identity and
// the state.
void fillConflict(SyncConflict& c, std::string_view base, std::string_view user,
                  std::string_view device_name, const Snapshot& local, const Snapshot& account,
                  const syncState& state);

// ---- merge ----

// v written as JSON and read back as a generic value; null when it cannot
// be written.
template <class T>
base::json::Value toAny(const T& v);
// Unites two generic values: a side that is empty gives way, objects merge
// member by member, lists are united; two different filled values fail.
std::pair<base::json::Value, bool> mergeJSON(const base::json::Value& a, const base::json::Value& b);
// The two snapshots merged without losing a change, or false.
std::pair<Snapshot, bool> mergeSnapshots(const Snapshot& local, const Snapshot& account);

// ---- the undo backup ----

struct SyncBackup {
  std::string Replaced;  // "local" or "server": the side that was overwritten
  base::Time At;
  SyncSummary Summary;
};
KESTROVA_JSON(SyncBackup, M("replaced", &Self::Replaced), M("at", &Self::At),
              M("summary", &Self::Summary))

struct syncBackupDoc {
  SyncBackup Head;
  Snapshot Kept;
};
KESTROVA_JSON(syncBackupDoc, Embed(&Self::Head), M("snapshot", &Self::Kept))

// Keeps the overwritten snapshot under "sync.backup", replacing any earlier
// one.
base::Status saveBackup(store::Store& st, std::string_view replaced, const Snapshot& kept,
                        base::Time now);
base::Status saveBackupDoc(store::Store& st, const syncBackupDoc& doc);
// The backup while it is at most seven days old; an older one is cleared.
std::optional<syncBackupDoc> loadBackup(store::Store& st, base::Time now);

// ---- implementation ----
template <class T>
base::json::Value toAny(const T& v) {
  base::Result<std::string> text = base::json::Marshal(v);
  if (!text) return nullptr;
  base::json::Value out;
  if (!base::json::Unmarshal(*text, out)) return nullptr;
  return out;
}

template <class T>
int64_t filledFields(const T& v) {
  base::json::Value any = toAny(v);
  if (!any.is_object()) return 0;
  int64_t n = 0;
  for (const auto& [key, member] : any.items()) {
    (void)key;
    if (!isZeroJSON(member)) ++n;
  }
  return n;
}

}  // namespace kestrova::app
