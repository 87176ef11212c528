// The synced profile copy: read, versioned upload, delete, and the three
// special answers turned into typed errors.
#include "api/profile_copy.h"

#include <string>
#include <utility>

#include "api/errors.h"
#include "base/format.h"

namespace kestrova::api {

namespace {

// Reads, stores and deletes the account's profile copy through one path, with the method telling
// the three calls apart. Each call makes a single request under the same fixed deadline. When a
// read or an upload fails, the error is matched against the known special codes, and a match is
// replaced by a typed error the caller can act on. Deletion passes its errors on untranslated.
constexpr std::string_view kProfilePath = "/v1/profile";
constexpr std::string_view kCodeNoProfile = "no_profile";
constexpr std::string_view kCodeDeleted = "profile_deleted";

struct DeleteProfileRequest {
  std::string DeviceName;
};
KESTROVA_JSON(DeleteProfileRequest, M("deviceName", &Self::DeviceName))

// The conflict record in an error body; empty when the body does not read
// as one (a partly read body is not trusted either).
tasks::ProfileConflict ReadConflict(const HTTPError& he) {
  tasks::ProfileConflict conflict;
  if (!base::json::Unmarshal(he.Body, conflict)) return tasks::ProfileConflict{};
  return conflict;
}

// A copy deleted on another device becomes ProfileDeletedError; every other
// error is returned as it is.
base::Error asDeleted(const base::Error& err) {
  const HTTPError* he = base::As<HTTPError>(err);
  if (he == nullptr || he->Code != kCodeDeleted) return err;
  // The code has already settled the error type, so an unreadable body still gives a
  // ProfileDeletedError, only with default details.
  tasks::ProfileConflict conflict = ReadConflict(*he);
  return NewProfileDeletedError(ProfileDeletedError{.Version = conflict.Current.Version,
                                                    .DeletedAt = conflict.Current.UpdatedAt,
                                                    .Device = conflict.Current.DeviceName});
}

}  // namespace

base::Error NewProfileConflictError(tasks::ProfileSnapshot current) {
  return base::Error::Typed(ProfileConflictError{std::move(current)},
                            "the synced profile changed on another device");
}

base::Error NewProfileDeletedError(ProfileDeletedError detail) {
  return base::Error::Typed(std::move(detail), "the synced profile was deleted");
}

base::Result<tasks::ProfileSnapshot> GetProfile(const Client& c, const base::Context& ctx) {
  tasks::ProfileSnapshot snapshot;
  base::Status st = c.sendHeaders(ctx, kProfileCopyTimeout, "GET", kProfilePath, {}, nullptr,
                                  &snapshot);
  if (!st) {
    const HTTPError* he = base::As<HTTPError>(st.error());
    // Tested before asDeleted, which knows nothing of this code and would pass it on as a plain
    // HTTPError.
    if (he != nullptr && he->Code == kCodeNoProfile) return base::Fail(ErrNoSyncedProfile);
    return base::Fail(asDeleted(st.error()));
  }
  return snapshot;
}

base::Result<tasks::ProfileSnapshot> PutProfile(const Client& c, const base::Context& ctx,
                                                int64_t base_version, base::json::Raw snapshot,
                                                std::string device_name, bool replace_deleted) {
  tasks::PutProfileRequest request{.Snapshot = std::move(snapshot),
                                   .DeviceName = std::move(device_name),
                                   .ReplaceDeleted = replace_deleted};
  // The inner quotes belong to the entity tag syntax of HTTP: version 7 is sent as "7" with its
  // quotes, not as a bare 7.
  Headers headers{{"If-Match", base::Sprintf("\"%d\"", base_version)}};
  tasks::ProfileSnapshot stored;
  base::Status st =
      c.sendHeaders(ctx, kProfileCopyTimeout, "PUT", kProfilePath, headers, request, &stored);
  if (!st) {
    const HTTPError* he = base::As<HTTPError>(st.error());
    // A conflict needs three things: status 409, a body that parses and the version conflict code
    // in it. A 409 that misses one of them, such as a deleted copy, falls through to asDeleted,
    // which goes by the code and ignores the status.
    if (he != nullptr && he->Status == 409) {
      tasks::ProfileConflict conflict;
      if (base::json::Unmarshal(he->Body, conflict) &&
          conflict.Code == tasks::CodeVersionConflict) {
        // Hands over the backend's copy, so the caller can merge and upload again on
        // Current.Version without another read.
        return base::Fail(NewProfileConflictError(std::move(conflict.Current)));
      }
    }
    return base::Fail(asDeleted(st.error()));
  }
  return stored;
}

base::Status DeleteProfile(const Client& c, const base::Context& ctx, std::string device_name) {
  DeleteProfileRequest request{std::move(device_name)};
  return c.sendHeaders(ctx, kProfileCopyTimeout, "DELETE", kProfilePath, {}, request, nullptr);
}

}  // namespace kestrova::api
