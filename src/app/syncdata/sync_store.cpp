// The sync records kept in the store: the sync state and the undo backup.
// Apart from the snapshot's parsing and merging, which need no database, so
// the fuzz target of received snapshots links those alone.
#include "app/syncdata/sync_snapshot.h"

namespace kestrova::app {

syncState loadSyncState(store::Store& st) {
  syncState s;
  base::Result<std::string> text = st.Get(kSyncStateKey);
  if (!text || text->empty()) return s;
  if (!base::json::Unmarshal(*text, s)) return syncState{};  // unreadable: no common base
  return s;
}

base::Status saveSyncState(store::Store& st, const syncState& s) {
  TRY_ASSIGN(std::string text, base::json::Marshal(s));
  return st.Set(kSyncStateKey, text);
}

// ---- the undo backup ----

base::Status saveBackup(store::Store& st, std::string_view replaced, const Snapshot& kept,
                        base::Time now) {
  syncBackupDoc doc{.Head = {.Replaced = std::string(replaced), .At = now.UTC(),
                             .Summary = syncSummary(kept)},
                    .Kept = kept};
  return saveBackupDoc(st, doc);
}

base::Status saveBackupDoc(store::Store& st, const syncBackupDoc& doc) {
  TRY_ASSIGN(std::string text, base::json::Marshal(doc));
  return st.Set(kSyncBackupKey, text);
}

std::optional<syncBackupDoc> loadBackup(store::Store& st, base::Time now) {
  base::Result<std::string> text = st.Get(kSyncBackupKey);
  if (!text || text->empty()) return std::nullopt;
  syncBackupDoc doc;
  if (!base::json::Unmarshal(*text, doc)) return std::nullopt;
  if (doc.Head.At.IsZero()) return std::nullopt;
  if (now.Sub(doc.Head.At) > kBackupLife) {
    (void)st.Set(kSyncBackupKey, "");  // an expired backup is only tidied away
    return std::nullopt;
  }
  return doc;
}

}  // namespace kestrova::app
