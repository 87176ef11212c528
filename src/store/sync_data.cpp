// Reading and restoring the synced snapshot of the profile.
#include "store/sync_data.h"

#include <algorithm>
#include <string>

#include "base/format.h"
#include "store/achievements.h"
#include "store/profile_layers.h"

namespace kestrova::store {
namespace {

bool knownSource(std::string_view source) {
  return std::find(profile::Sources.begin(), profile::Sources.end(), source) !=
         profile::Sources.end();
}

}  // namespace

base::Result<SyncData> GetSyncData(Store& s, std::span<const std::string> keys) {
  SyncData out;
  TRY_ASSIGN(out.Sources, Sources(s));
  TRY_ASSIGN(out.Achievements, Achievements(s));
  for (const std::string& key : keys) {
    TRY_ASSIGN(std::string value, s.Get(key));
    if (!value.empty()) out.State[key] = std::move(value);
  }
  // Both columns hold the RFC 3339 form; the greatest text is the latest
  // time (to the second).
  std::string latest;
  TRY(s.QueryRow("SELECT MAX(at) FROM ("
                 "SELECT MAX(updated_at) AS at FROM profile_sources "
                 "UNION ALL SELECT MAX(updated_at) FROM achievements)",
                 {}, [&](const Row& r) {
                   latest = r.Text(0);
                   return base::Ok();
                 }));
  if (!latest.empty()) out.UpdatedAt = parseTime(latest);
  return out;
}

base::Status RestoreSyncData(Store& s, const SyncData& data, std::span<const std::string> keys) {
  const base::Time t = s.clock().Now().UTC();
  const std::string at = base::FormatRFC3339Nano(t);
  return s.WithTx([&](Tx& tx) -> base::Status {
    TRY(tx.Exec("DELETE FROM profile_sources"));
    for (const auto& [source, p] : data.Sources) {
      // The snapshot is outside input: a layer under a name this program
      // does not know would never be read or merged, so it is not stored.
      if (!knownSource(source)) continue;
      TRY_ASSIGN(std::string text, marshal(p));
      auto r = tx.Exec("INSERT INTO profile_sources (source, json, updated_at) VALUES (?, ?, ?)",
                       {source, text, at});
      if (!r) return base::Fail(base::Errorf("restore source %s: %w", source, r.error()));
    }

    TRY(tx.Exec("DELETE FROM achievements"));
    for (const bank::Achievement& incoming : data.Achievements) {
      bank::Achievement a = bank::NormalizeAchievement(incoming);
      if (a.ID.empty()) continue;
      base::Time created = a.CreatedAt.IsZero() ? t : a.CreatedAt.UTC();
      base::Time updated = a.UpdatedAt.IsZero() ? created : a.UpdatedAt.UTC();
      TRY_ASSIGN(std::string text, marshal(a));
      TRY(tx.Exec("INSERT INTO achievements (id, json, source, created_at, updated_at) "
                  "VALUES (?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET json = excluded.json, "
                  "source = excluded.source, updated_at = excluded.updated_at",
                  {a.ID, text, a.Source, base::FormatRFC3339Nano(created),
                   base::FormatRFC3339Nano(updated)}));
    }

    // Only the listed keys: the snapshot's State decides their values, never
    // which keys are touched.
    for (const std::string& key : keys) {
      auto value = data.State.find(key);
      if (value != data.State.end()) {
        TRY(tx.Exec("INSERT INTO app_state (key, value) VALUES (?, ?) "
                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                    {key, value->second}));
      } else {
        TRY(tx.Exec("DELETE FROM app_state WHERE key = ?", {key}));
      }
    }
    return base::Ok();
  });
}

}  // namespace kestrova::store
