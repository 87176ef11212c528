/*
 * Keeps named leases as JSON values in app_state, where each change is one SQL statement that
 * tests the stored holder itself, so no other process can slip in between test and write.
 * LeaseHeldByOther only reads, so its answer may be outdated by the time the caller acts;
 * AcquireLease is what settles who holds a lease. The current time is passed in by the caller.
 */
#include "store/leases.h"

namespace kestrova::store {

std::string leaseKey(std::string_view name) { return "lease." + std::string(name); }

base::Status AcquireLease(Store& s, std::string_view name, std::string_view owner, int64_t pid,
                          base::Duration ttl, const base::Time& now) {
  // Boot, namespace and start time stay empty or 0 and are omitted from the JSON, so DropLeaseOf
  // cannot match this entry.
  return AcquireLease(s, name, owner, procutil::Identity{.PID = pid}, ttl, now);
}

base::Status AcquireLease(Store& s, std::string_view name, std::string_view owner,
                          const procutil::Identity& holder, base::Duration ttl,
                          const base::Time& now) {
  LeaseEntry entry{std::string(owner), holder.PID, ts(now.Add(ttl)),
                   holder.Boot,        holder.PidNS, holder.Started};
  TRY_ASSIGN(std::string value, marshal(entry));
  // One statement: of two processes racing for the lease only one can
  // write, since the engine runs the conditional overwrite atomically.
  TRY_ASSIGN(ExecResult res,
             s.Exec("INSERT INTO app_state (key, value) VALUES (?1, ?2) "
                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value "
                    "WHERE json_extract(app_state.value, '$.expires') < ?3 "
                    "OR json_extract(app_state.value, '$.owner') = ?4",
                    {leaseKey(name), value, ts(now), owner}));
  // A new row or an overwrite counts as one change. Zero means a row exists that is another
  // owner's and has not expired: with an expiry of 10:02:30, a try at exactly 10:02:30 ends here.
  if (res.changes == 0) return base::Fail(ErrLeaseHeld);
  return base::Ok();
}

base::Status ReleaseLease(Store& s, std::string_view name, std::string_view owner) {
  TRY(s.Exec("DELETE FROM app_state WHERE key = ? AND json_extract(value, '$.owner') = ?",
             {leaseKey(name), owner}));
  return base::Ok();
}

base::Status DropLeaseOf(Store& s, std::string_view name, const procutil::Identity& holder) {
  // An entry without these members (an older build's) never matches: its
  // holder cannot be told from a namesake elsewhere.
  TRY(s.Exec("DELETE FROM app_state WHERE key = ? AND json_extract(value, '$.pid') = ? "
             "AND json_extract(value, '$.boot') = ? AND json_extract(value, '$.pidns') = ? "
             "AND json_extract(value, '$.started') = ?",
             {leaseKey(name), holder.PID, holder.Boot, holder.PidNS, holder.Started}));
  return base::Ok();
}

base::Result<LeaseState> LeaseHeldByOther(Store& s, std::string_view name, std::string_view owner,
                                          const base::Time& now) {
  LeaseEntry entry;
  TRY_ASSIGN(bool found, s.GetJSON(leaseKey(name), entry));
  if (!found) return LeaseState{};
  const procutil::Identity holder{entry.PID, entry.Boot, entry.PidNS, entry.Started};
  // One's own lease is not held by another, expired or not, but its process is still reported.
  if (entry.Owner == owner) return LeaseState{false, entry.PID, holder};
  // The exact opposite of the < in AcquireLease; changing one without the other would make them
  // disagree at the expiry itself.
  return LeaseState{entry.Expires >= ts(now), entry.PID, holder};
}

}  // namespace kestrova::store
