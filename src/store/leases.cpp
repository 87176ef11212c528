#include "store/leases.h"

namespace kestrova::store {

std::string leaseKey(std::string_view name) { return "lease." + std::string(name); }

base::Status AcquireLease(Store& s, std::string_view name, std::string_view owner, int64_t pid,
                          base::Duration ttl, const base::Time& now) {
  LeaseEntry entry{std::string(owner), pid, ts(now.Add(ttl))};
  TRY_ASSIGN(std::string value, marshal(entry));
  // One statement: of two processes racing for the lease only one can
  // write, since the engine runs the conditional overwrite atomically.
  TRY_ASSIGN(ExecResult res,
             s.Exec("INSERT INTO app_state (key, value) VALUES (?1, ?2) "
                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value "
                    "WHERE json_extract(app_state.value, '$.expires') < ?3 "
                    "OR json_extract(app_state.value, '$.owner') = ?4",
                    {leaseKey(name), value, ts(now), owner}));
  if (res.changes == 0) return base::Fail(ErrLeaseHeld);
  return base::Ok();
}

base::Status ReleaseLease(Store& s, std::string_view name, std::string_view owner) {
  TRY(s.Exec("DELETE FROM app_state WHERE key = ? AND json_extract(value, '$.owner') = ?",
             {leaseKey(name), owner}));
  return base::Ok();
}

base::Status DropLeaseOf(Store& s, std::string_view name, int64_t pid) {
  TRY(s.Exec("DELETE FROM app_state WHERE key = ? AND json_extract(value, '$.pid') = ?",
             {leaseKey(name), pid}));
  return base::Ok();
}

base::Result<LeaseState> LeaseHeldByOther(Store& s, std::string_view name, std::string_view owner,
                                          const base::Time& now) {
  LeaseEntry entry;
  TRY_ASSIGN(bool found, s.GetJSON(leaseKey(name), entry));
  if (!found) return LeaseState{};
  if (entry.Owner == owner) return LeaseState{false, entry.PID};
  return LeaseState{entry.Expires >= ts(now), entry.PID};
}

}  // namespace kestrova::store
