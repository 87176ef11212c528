#pragma once
// The account's copy of the profile on the backend ("/v1/profile").
//
// The copy is versioned: an upload names the version it was based on (as an
// entity tag in "If-Match") and the backend refuses one based on an old
// version. Three answers of the backend become typed errors here:
//
//   ErrNoSyncedProfile    the account has no copy yet ("no_profile")
//   ProfileConflictError  another device stored a newer version first
//                         ("version_conflict"); holds the backend's copy
//   ProfileDeletedError   the copy was deleted on another device
//                         ("profile_deleted"); holds when and by which device
//
//   auto bound = client->WithSession(pinned);       // one sign-in
//   auto got = api::GetProfile(*bound, ctx);
//   if (!got && base::Is(got.error(), api::ErrNoSyncedProfile)) ...
//   auto put = api::PutProfile(*bound, ctx, got->Version, doc, "laptop", false);
//   if (const auto* c = base::As<api::ProfileConflictError>(put.error())) merge(c->Current);
//
// Every other failure is the client's typed error, unchanged. Nothing is
// retried here: whether to merge, ask the user or upload again with
// replace_deleted set is the caller's decision.
#include <cstdint>
#include <string>
#include <string_view>

#include "api/client.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "tasks/account.h"

namespace kestrova::api {

// Deadline of every call on the synced copy, whatever the client's Timeout.
inline constexpr base::Duration kProfileCopyTimeout = 30 * base::Second;

// The account has no synced copy.
inline const base::Error ErrNoSyncedProfile = base::Error::New("no synced profile");

// An upload based on an old version; Current is the backend's copy.
struct ProfileConflictError {
  tasks::ProfileSnapshot Current;
};
// "the synced profile changed on another device", detail ProfileConflictError.
base::Error NewProfileConflictError(tasks::ProfileSnapshot current);

// The copy was deleted on another device.
struct ProfileDeletedError {
  int64_t Version = 0;
  base::Time DeletedAt;
  std::string Device;
};
// "the synced profile was deleted", detail ProfileDeletedError.
base::Error NewProfileDeletedError(ProfileDeletedError detail);

// GET: the account's copy.
base::Result<tasks::ProfileSnapshot> GetProfile(const Client& c, const base::Context& ctx);

// PUT with "If-Match" holding base_version as a quoted entity tag ("12"):
// the stored copy with its new version.
base::Result<tasks::ProfileSnapshot> PutProfile(const Client& c, const base::Context& ctx,
                                                int64_t base_version, base::json::Raw snapshot,
                                                std::string device_name, bool replace_deleted);

// DELETE with {"deviceName": device_name}; the answer is not read.
base::Status DeleteProfile(const Client& c, const base::Context& ctx, std::string device_name);

}  // namespace kestrova::api
