#pragma once
// Named leases across running copies of the program on one data folder.
// A lease is the key/value entry "lease." + name holding
// {"owner":…,"pid":…,"expires":…,"boot":…,"pidns":…,"started":…}, the
// expiry as fixed-width time text, so expiry times compare as text both here
// and in SQL. The last three tell where the holder's process id means
// something (its boot and process-id namespace) and which process it named
// (its start time); leases written by older builds lack them.
//
// What a holder can rely on: no other owner takes the lease before its
// expiry has passed (taking is one conditional write, atomic between
// processes; a second process waits for the first one's lock up to the
// busy time-out); the holder may renew at any moment; release and drop
// never delete a lease held by someone else. What is left to the caller:
// renewing before the expiry, and checking that a process is really gone
// before dropping its lease.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "procutil/procutil.h"
#include "store/store.h"

namespace kestrova::store {

inline const base::Error ErrLeaseHeld =
    base::Error::New("store: lease held by another process");

// The lease that lets one running copy apply at a time.
inline constexpr std::string_view kApplyLease = "apply";

// The stored value of a lease.
struct LeaseEntry {
  std::string Owner{};
  int64_t PID = 0;
  std::string Expires{};  // fixed-width time text
  std::string Boot{};     // the holder's procutil::Identity beyond its id;
  std::string PidNS{};    // empty and 0 when written by an older build
  int64_t Started = 0;
};
KESTROVA_JSON(LeaseEntry, M("owner", &Self::Owner), M("pid", &Self::PID),
              M("expires", &Self::Expires), M("boot", &Self::Boot, OmitEmpty),
              M("pidns", &Self::PidNS, OmitEmpty), M("started", &Self::Started, OmitEmpty))

// What LeaseHeldByOther found.
struct LeaseState {
  bool Held = false;  // another owner holds it unexpired
  int64_t PID = 0;    // the stored holder's process id, held or not; 0 when none
  procutil::Identity Holder{};  // the stored holder, its PID the same as above
};

// The key/value key of a lease.
std::string leaseKey(std::string_view name);

// Takes or renews the lease until now + ttl. ErrLeaseHeld (the stored lease
// unchanged) when another owner holds it and its expiry is not earlier than
// now; the same owner always succeeds.
base::Status AcquireLease(Store& s, std::string_view name, std::string_view owner,
                          const procutil::Identity& holder, base::Duration ttl,
                          const base::Time& now);
// The same with only a process id: no other process can tell whether this
// holder is gone, so its lease is only ever taken once it expired.
base::Status AcquireLease(Store& s, std::string_view name, std::string_view owner, int64_t pid,
                          base::Duration ttl, const base::Time& now);
// Deletes the lease if this owner holds it; nothing happens otherwise.
base::Status ReleaseLease(Store& s, std::string_view name, std::string_view owner);
// Deletes the lease if that very holder holds it (the same id, boot,
// namespace and start time), whoever the owner: a process with the same id
// elsewhere keeps its lease.
base::Status DropLeaseOf(Store& s, std::string_view name, const procutil::Identity& holder);
// Whether another owner holds the lease at now (an expiry equal to now
// still holds), with the stored process id. No entry: not held, pid 0; a
// value that does not decode: its error.
base::Result<LeaseState> LeaseHeldByOther(Store& s, std::string_view name, std::string_view owner,
                                          const base::Time& now);

}  // namespace kestrova::store
