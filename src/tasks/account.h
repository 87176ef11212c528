#pragma once
// Records of the backend's account-side calls: the account's copy of the
// profile (sync), the mail preferences, vocabulary look-ups and the
// backend's error body.
//
// JSON: members in the order declared; only the members marked OmitEmpty
// are left out when empty. A snapshot is JSON text carried as it came
// (written back compacted, as any embedded JSON value is).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace kestrova::tasks {

// The account's copy of the synced data.
struct ProfileSnapshot {
  int64_t Version = 0;     // the account copy's version number
  base::Time UpdatedAt;    // when it was stored
  std::string DeviceName;  // the device that stored it
  int64_t Size = 0;        // the size of the snapshot
  base::json::Raw Snapshot;
};
KESTROVA_JSON(ProfileSnapshot,
    M("version", &Self::Version),
    M("updatedAt", &Self::UpdatedAt),
    M("deviceName", &Self::DeviceName),
    M("size", &Self::Size),
    M("snapshot", &Self::Snapshot, OmitEmpty))

struct PutProfileRequest {
  base::json::Raw Snapshot;     // the synced data
  std::string DeviceName;       // this device's name
  bool ReplaceDeleted = false;  // the copy replaces one that was deleted on the account
};
KESTROVA_JSON(PutProfileRequest,
    M("snapshot", &Self::Snapshot),
    M("deviceName", &Self::DeviceName, OmitEmpty),
    M("replaceDeleted", &Self::ReplaceDeleted, OmitEmpty))

// The code of a ProfileConflict when another device stored a newer version
// first.
inline constexpr std::string_view CodeVersionConflict = "version_conflict";

struct ProfileConflict {
  std::string Error;  // the message
  std::string Code;   // "version_conflict"
  ProfileSnapshot Current;  // the account's current copy
};
KESTROVA_JSON(ProfileConflict,
    M("error", &Self::Error),
    M("code", &Self::Code),
    M("current", &Self::Current))

struct MailPreferences {
  std::map<std::string, bool> Categories;  // for each e-mail category, whether it is wanted
};
KESTROVA_JSON(MailPreferences, M("categories", &Self::Categories))

struct VocabularyResponse {
  std::vector<std::string> Items;  // the entries that match the typed text
};
KESTROVA_JSON(VocabularyResponse, M("items", &Self::Items))

// The backend's error body: {"error": "...", "code": "..."}.
struct ErrorResponse {
  std::string Error;  // the message
  std::string Code;   // a machine-readable code
};
KESTROVA_JSON(ErrorResponse,
    M("error", &Self::Error),
    M("code", &Self::Code, OmitEmpty))

}  // namespace kestrova::tasks
