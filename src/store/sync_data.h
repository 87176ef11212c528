#pragma once
// The snapshot the profile sync carries with the account: every stored
// profile layer, the achievement bank and a chosen set of key/value entries,
// and the way to put such a snapshot back in one step.
//
// A restored snapshot comes from outside (the account's copy of the
// profile), so RestoreSyncData decides what it may touch from its own
// arguments, never from the snapshot: only the keys the caller lists are
// written or deleted, whatever the snapshot's State holds, and only layers
// under the known sources (profile::Sources) are stored.
#include <map>
#include <span>
#include <string>
#include <vector>

#include "bank/achievement.h"
#include "base/errors.h"
#include "base/time.h"
#include "profile/profile.h"
#include "store/store.h"

namespace kestrova::store {

struct SyncData {
  std::map<profile::Source, profile::Profile> Sources;  // every stored layer
  std::vector<bank::Achievement> Achievements;          // the bank, as Achievements reads it
  std::map<std::string, std::string> State;             // the asked-for keys that are set
  // The latest updated_at among the layers and the achievements; zero when
  // there are none.
  base::Time UpdatedAt;

  // No layer and no achievement; State and UpdatedAt do not count.
  bool Empty() const { return Sources.empty() && Achievements.empty(); }
};

// The snapshot (named Get… because the record has the operation's name):
// the layers, the bank and the given keys (only those with a non-empty
// value), read as separate statements, so a write in between can make the
// snapshot mix two moments.
base::Result<SyncData> GetSyncData(Store& s, std::span<const std::string> keys);

// In one transaction: replaces every layer with the snapshot's layers of
// known sources, replaces the bank with the snapshot's achievements (in
// normal form; a later one with the same id replaces the earlier one but
// keeps its creation time), and for each given key stores the snapshot's
// value when its State holds the key (even empty text) or deletes the key
// otherwise. Keys outside the list are left alone. Any failure rolls
// everything back; a layer that cannot be stored fails with
// "restore source <source>: <error>". The snapshot's UpdatedAt is not used.
base::Status RestoreSyncData(Store& s, const SyncData& data, std::span<const std::string> keys);

}  // namespace kestrova::store
