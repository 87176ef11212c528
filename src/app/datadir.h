#pragma once
// The data folder and the local profile.
//
// Everything the program keeps for a user lives in one data folder under the
// XDG configuration folder. A local profile ("KESTROVA_LOCAL_PROFILE") is a
// second, separate set of data with its own folder, window and keyring entry;
// it is chosen once at start and never changes while the process runs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kestrova::app {

inline constexpr std::string_view kLocalProfileEnv = "KESTROVA_LOCAL_PROFILE";

// The refusal of an invalid local profile name.
inline constexpr std::string_view kBadProfileName =
    "KESTROVA_LOCAL_PROFILE must be 1 to 40 lowercase letters, digits, or hyphens and start "
    "with a letter or digit";

// 1 to 40 of a-z, 0-9 and "-", not beginning with "-".
bool validProfileName(std::string_view name);

// Reads KESTROVA_LOCAL_PROFILE (unset or empty: no profile), validates it and
// remembers it for the process. Fails with kBadProfileName and leaves no
// profile set. The value is taken as it is: not trimmed or lower-cased.
base::Status Setup();
// The same for a given value (the environment's, or a test's).
base::Status SetupProfile(std::string_view value);

// The remembered local profile name; empty without one.
std::string LocalProfile();

// The user's home folder ($HOME), or "" when it is not set.
std::string homeDir();

// An environment lookup (tests give their own).
using Getenv = std::function<std::optional<std::string>(std::string_view)>;

// The data folder: $XDG_CONFIG_HOME (else ~/.config) joined with
// "zenta-vori", or with a local profile "zenta-vori-profiles/profile-NAME".
// Does not create it. Fails when no configuration folder can be found.
base::Result<std::string> DataDir();
base::Result<std::string> dataDirFor(const Getenv& env, std::string_view profile);

}  // namespace kestrova::app
