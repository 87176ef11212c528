#pragma once
// Snapshots of the numbers the user's own LinkedIn pages show, taken from
// time to time so their course can be drawn. A number the page did not show
// is absent (stored as NULL); zero is a known value.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/store.h"

namespace kestrova::store {

struct StatsSnapshot {
  base::Time TakenAt{};
  std::optional<int64_t> ProfileViews{};
  std::optional<int64_t> SearchAppearances{};
  std::optional<int64_t> PostImpressions{};
  std::optional<int64_t> Connections{};
  std::optional<int64_t> Followers{};
};
KESTROVA_JSON(StatsSnapshot,
    M("takenAt", &Self::TakenAt),
    M("profileViews", &Self::ProfileViews),
    M("searchAppearances", &Self::SearchAppearances),
    M("postImpressions", &Self::PostImpressions),
    M("connections", &Self::Connections),
    M("followers", &Self::Followers))

// Stores one snapshot.
base::Status AddStatsSnapshot(Store& s, const StatsSnapshot& snap);
// Snapshots taken at or after since, oldest first; empty when none.
base::Result<std::vector<StatsSnapshot>> StatsSnapshots(Store& s, const base::Time& since);
// The latest snapshot's time; the zero time, and no error, when none.
base::Result<base::Time> LastStatsAt(Store& s);

}  // namespace kestrova::store
