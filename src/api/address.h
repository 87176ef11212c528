#pragma once
// The backend's base address and the static API key: where they come from,
// how a typed-in address or key is checked, and the small account file a
// development build keeps them in.
//
//   TRY_ASSIGN(std::string path, api::AccountPath());
//   auto file = api::LoadAccountFile(path, *keychain, service);   // may fail: still start
//   api::Resolved r = api::Resolve(file ? file->Address : "", file ? file->Key : "");
//   if (auto w = api::InsecureURLWarning(r.Address); !w.empty()) base::Log(w);
//
// Address sources, first non-blank wins: the environment ("KESTROVA_API_URL",
// taken trimmed and not normalised), the account file, the address the build
// carries (defaultBaseURL). Key sources: "KESTROVA_API_TOKEN", then
// "KESTROVA_DEV_TOKEN" (source "env"), then the account file's key (source
// "settings").
//
// The static key is a secret: it lives only in the keyring entry named by
// kStaticKeyAccount under the application's keyring service, never in the
// account file. An older file that still holds a key in "apiKey" is read,
// and the key moves into the keyring at that read (the file is then
// rewritten without it). Addresses never reach a message with their login
// part: NormalizeURL refuses one, and InsecureURLWarning shows the address
// without it.
#include <string>
#include <string_view>

#include "api/development.h"
#include "base/errors.h"
#include "base/json.h"
#include "platform/keyring/keyring.h"

namespace kestrova::api {

// On in development builds, off in the program users get (the build
// setting KESTROVA_DEVELOPMENT).
inline constexpr bool devBuild = KESTROVA_DEV_BUILD != 0;

// The production backend address the build carries (KESTROVA_PRODUCTION_API_URL
// at build time; the public service by default, empty for a build without one).
std::string_view productionBaseURL();

// The built-in default address, computed once: productionBaseURL() through
// NormalizeURL, or "http://localhost:8080" when that is blank or refused.
const std::string& defaultBaseURL();
// The same rule for any built-in text.
std::string defaultBaseURLFor(std::string_view built_in);

// The fixed start of the backend's API keys (8 characters) and the number of
// ASCII letters and digits that follow it.
inline constexpr std::string_view kKeyPrefix = "kv_live_";
inline constexpr int kKeyBodyLength = 32;

// Keyring account name of the static key's entry: never a backend address
// (the saved sign-ins use the bare base address as account name).
inline constexpr std::string_view kStaticKeyAccount = "static-api-key";
// The keyring service when the caller passes none (the saved sign-ins'
// default service).
inline constexpr std::string_view kDefaultKeyringService = "zenta-vori";

// The account file's content.
struct AccountFile {
  std::string APIURL;
  std::string APIKey;  // written empty; a key in an older file is still read
};
KESTROVA_JSON(AccountFile, M("apiUrl", &Self::APIURL), M("apiKey", &Self::APIKey))

// What LoadAccountFile found.
struct AccountSettings {
  std::string Address;
  std::string Key;
};

// "account.json" in the application's data folder: the user's configuration
// folder ($XDG_CONFIG_HOME, else $HOME/.config) joined with "zenta-vori", or
// with "zenta-vori-profiles/profile-<name>" under the local profile named by
// "KESTROVA_LOCAL_PROFILE". Fails when neither variable gives a folder, or
// when the profile name is not 1 to 40 lower-case letters, digits or
// hyphens starting with a letter or digit. Creates nothing.
base::Result<std::string> AccountPath();

// The address and key of the account file at `path`. A missing file gives
// empty values and no error; another read failure is returned as it is; a
// file that does not decode gives "read <path>: <cause>". The key is the
// keyring entry's (under `service`, empty meaning kDefaultKeyringService);
// when that entry is empty or missing, the file's "apiKey". A key found in
// the file is moved into the keyring and the file rewritten without it;
// when the keyring cannot take it, the file is left as it is and the key
// still returned.
base::Result<AccountSettings> LoadAccountFile(const std::string& path, keyring::Keyring& keychain,
                                              std::string_view service = {});

// Writes the account file at `path`: its folder is made (0700) when
// missing; `key` goes into the keyring entry (an empty key removes the
// entry) and a keyring failure is returned with the file left as it was;
// then the file is replaced atomically (0600, through a temporary file in
// the same folder) with `address` and an empty "apiKey".
base::Status SaveAccountFile(const std::string& path, std::string_view address,
                             std::string_view key, keyring::Keyring& keychain,
                             std::string_view service = {});

// The outcome of Resolve. Source is "env", "settings" or "none".
struct Resolved {
  std::string Address;
  std::string Key;
  std::string Source;
};
Resolved Resolve(std::string_view file_address, std::string_view file_key);

// What the account settings resolve to in a development build (dev_build)
// or in the program users get: only a development build takes the account
// file's address and key. Source is "env", "dev_key" (the file's key) or
// "none"; without an environment token there is no key but the file's.
Resolved ResolveAccount(bool dev_build, std::string_view file_address, std::string_view file_key);

// A typed-in backend address in its standard form (trailing "/" removed, a
// path prefix kept), or the plain error that says what is wrong with it.
base::Result<std::string> NormalizeURL(std::string_view text);

// Checks a typed-in static API key.
base::Status ValidateKey(std::string_view key);

// The warning to log once at start for a base address that sends data
// unencrypted, or that does not parse; empty when there is nothing to warn
// about. The address appears without its login part.
std::string InsecureURLWarning(std::string_view address);

// True for exactly "localhost" and for loopback IP literals (127.0.0.0/8,
// ::1 and IPv4-mapped 127.0.0.0/8). `host` is without port and brackets.
bool isLocalhost(std::string_view host);

// `address` with any "user:password@" part of its authority removed; works
// on text that does not parse as well.
std::string StripUserInfo(std::string_view address);

}  // namespace kestrova::api
