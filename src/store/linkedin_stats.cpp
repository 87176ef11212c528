/*
 * Stores snapshots of LinkedIn counters as rows of linkedin_stats and reads them back, either as a
 * series from a given time on or as the newest time alone. Times go in through ts() and come out
 * through parseTime(). The SELECT list and the indexes read in the row callback must keep the same
 * order.
 */
#include "store/linkedin_stats.h"

namespace kestrova::store {

base::Status AddStatsSnapshot(Store& s, const StatsSnapshot& snap) {
  TRY(s.Exec("INSERT INTO linkedin_stats (taken_at, profile_views, search_appearances, "
             "post_impressions, connections, followers) VALUES (?, ?, ?, ?, ?, ?)",
             {ts(snap.TakenAt), snap.ProfileViews, snap.SearchAppearances, snap.PostImpressions,
              snap.Connections, snap.Followers}));
  return base::Ok();
}

base::Result<std::vector<StatsSnapshot>> StatsSnapshots(Store& s, const base::Time& since) {
  std::vector<StatsSnapshot> out;
  // taken_at is TEXT, so the bound and the order compare strings; id settles equal times.
  TRY(s.Query("SELECT taken_at, profile_views, search_appearances, post_impressions, "
              "connections, followers FROM linkedin_stats WHERE taken_at >= ? "
              "ORDER BY taken_at, id",
              {ts(since)}, [&](const Row& row) {
                StatsSnapshot snap;
                snap.TakenAt = parseTime(row.TextView(0));
                snap.ProfileViews = row.OptInt(1);
                snap.SearchAppearances = row.OptInt(2);
                snap.PostImpressions = row.OptInt(3);
                snap.Connections = row.OptInt(4);
                snap.Followers = row.OptInt(5);
                out.push_back(std::move(snap));
                return base::Ok();
              }));
  return out;
}

base::Result<base::Time> LastStatsAt(Store& s) {
  base::Time last;
  TRY(s.QueryRow("SELECT MAX(taken_at) FROM linkedin_stats", {}, [&](const Row& row) {
    // MAX over an empty table still yields one row, holding NULL, so last stays at its initial
    // value then.
    if (!row.IsNull(0)) last = parseTime(row.TextView(0));
    return base::Ok();
  }));
  return last;
}

}  // namespace kestrova::store
