#include "api/address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/files.h"
#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "base/url.h"

#ifndef KESTROVA_PRODUCTION_API_URL
#define KESTROVA_PRODUCTION_API_URL "https://api.kestrova.app"
#endif

namespace kestrova::api {

namespace {

namespace url = base::url;

// An account file is a few hundred bytes; anything near this is not one.
constexpr size_t kMaxAccountFileBytes = 1 << 20;

constexpr std::string_view kLocalDevelopmentURL = "http://localhost:8080";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string_view ServiceOr(std::string_view service) {
  return service.empty() ? kDefaultKeyringService : service;
}

bool IsASCIIAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Go's os.UserConfigDir on Linux.
base::Result<std::string> UserConfigDir() {
  std::string dir = Env("XDG_CONFIG_HOME");
  if (dir.empty()) {
    std::string home = Env("HOME");
    if (home.empty()) {
      return base::Fail(base::Error::New("neither $XDG_CONFIG_HOME nor $HOME are defined"));
    }
    return home + "/.config";
  }
  if (dir[0] != '/') {
    return base::Fail(base::Error::New("path in $XDG_CONFIG_HOME is relative"));
  }
  return dir;
}

// The local profile's name is part of a folder name: only the checked form
// may reach the path.
bool ValidLocalProfile(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!lower_or_digit(name[0])) return false;
  for (char c : name) {
    if (!lower_or_digit(c) && c != '-') return false;
  }
  return true;
}

base::Result<std::string> DataDir() {
  TRY_ASSIGN(std::string config, UserConfigDir());
  std::string profile = Env("KESTROVA_LOCAL_PROFILE");
  if (profile.empty()) return config + "/zenta-vori";
  if (!ValidLocalProfile(profile)) {
    return base::Fail(base::Error::New(
        "KESTROVA_LOCAL_PROFILE must be 1 to 40 lowercase letters, digits, or hyphens and start "
        "with a letter or digit"));
  }
  return config + "/zenta-vori-profiles/profile-" + profile;
}

// The file as this package writes it: two-space indentation, no trailing
// newline, and never a key.
base::Result<std::string> EncodeAccountFile(std::string_view address) {
  TRY_ASSIGN(std::string url_json, base::json::Marshal(std::string(address)));
  return "{\n  \"apiUrl\": " + url_json + ",\n  \"apiKey\": \"\"\n}";
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string_view productionBaseURL() { return KESTROVA_PRODUCTION_API_URL; }

std::string defaultBaseURLFor(std::string_view built_in) {
  std::string text = base::TrimSpace(built_in);
  if (!text.empty()) {
    if (auto normal = NormalizeURL(text)) return *normal;
  }
  return std::string(kLocalDevelopmentURL);
}

const std::string& defaultBaseURL() {
  static const std::string kDefault = defaultBaseURLFor(productionBaseURL());
  return kDefault;
}

base::Result<std::string> AccountPath() {
  TRY_ASSIGN(std::string dir, DataDir());
  return dir + "/account.json";
}

base::Result<AccountSettings> LoadAccountFile(const std::string& path, keyring::Keyring& keychain,
                                              std::string_view service) {
  auto text = base::ReadFile(path, kMaxAccountFileBytes);
  if (!text) {
    if (base::Is(text.error(), base::ErrNotExist)) return AccountSettings{};
    return base::Fail(text.error());
  }
  AccountFile file;
  if (auto decoded = base::json::Unmarshal(*text, file); !decoded) {
    return base::Fail(base::Errorf("read %s: %w", path, decoded.error()));
  }

  AccountSettings out{.Address = file.APIURL};
  const std::string_view svc = ServiceOr(service);
  auto kept = keychain.Get(svc, kStaticKeyAccount);
  bool in_keyring = kept && !kept->empty();
  if (in_keyring) {
    out.Key = *kept;
  } else {
    out.Key = file.APIKey;
    // Only an entry known to be absent is filled: a keyring that failed to
    // answer may still hold a key this file must not overwrite.
    if (!file.APIKey.empty() && (kept || base::Is(kept.error(), keyring::ErrNotFound))) {
      in_keyring = keychain.Set(svc, kStaticKeyAccount, file.APIKey).has_value();
    }
  }

  // A key in the plain file is a secret lying in the clear: once the keyring
  // holds the key in use, the file no longer carries one.
  if (!file.APIKey.empty() && in_keyring) {
    base::Status rewritten = [&]() -> base::Status {
      TRY_ASSIGN(std::string encoded, EncodeAccountFile(file.APIURL));
      return base::WriteFileAtomic(path, encoded, 0600);
    }();
    if (!rewritten) {
      base::Logf("account settings: could not remove the API key from %s: %v", path,
                 rewritten.error());
    }
  }
  return out;
}

base::Status SaveAccountFile(const std::string& path, std::string_view address,
                             std::string_view key, keyring::Keyring& keychain,
                             std::string_view service) {
  if (std::string dir = FolderOf(path); !dir.empty()) TRY(base::MkdirAll(dir, 0700));
  const std::string_view svc = ServiceOr(service);
  if (key.empty()) {
    auto removed = keychain.Delete(svc, kStaticKeyAccount);
    if (!removed && !base::Is(removed.error(), keyring::ErrNotFound)) {
      return base::Fail(removed.error());
    }
  } else {
    TRY(keychain.Set(svc, kStaticKeyAccount, key));
  }
  TRY_ASSIGN(std::string encoded, EncodeAccountFile(address));
  return base::WriteFileAtomic(path, encoded, 0600);
}

Resolved Resolve(std::string_view file_address, std::string_view file_key) {
  Resolved r;
  for (const std::string& candidate :
       {base::TrimSpace(Env("KESTROVA_API_URL")), base::TrimSpace(file_address),
        base::TrimSpace(defaultBaseURL())}) {
    if (!candidate.empty()) {
      r.Address = candidate;
      break;
    }
  }
  for (const char* name : {"KESTROVA_API_TOKEN", "KESTROVA_DEV_TOKEN"}) {
    std::string key = base::TrimSpace(Env(name));
    if (!key.empty()) {
      r.Key = std::move(key);
      r.Source = "env";
      return r;
    }
  }
  if (!file_key.empty()) {
    r.Key = std::string(file_key);
    r.Source = "settings";
  } else {
    r.Source = "none";
  }
  return r;
}

Resolved ResolveAccount(bool dev_build, std::string_view file_address, std::string_view file_key) {
  Resolved r = Resolve(dev_build ? file_address : "", "");
  if (r.Source == "env") return r;
  if (dev_build && !file_key.empty()) {
    r.Key = std::string(file_key);
    r.Source = "dev_key";
  }
  return r;
}

base::Result<std::string> NormalizeURL(std::string_view text) {
  std::string s = base::TrimSpace(text);
  if (s.empty()) return base::Fail(base::Error::New("the backend URL is empty"));
  auto u = url::Parse(s);
  if (!u || u->Host.empty() || (u->Scheme != "https" && u->Scheme != "http")) {
    return base::Fail(
        base::Error::New("the backend URL must look like https://api.example.com"));
  }
  if (u->User) return base::Fail(base::Error::New("the backend URL must not contain a login"));
  // A bare "?" counts as a query: kept, it would end up in front of every
  // request path.
  if (!u->RawQuery.empty() || u->ForceQuery || !u->Fragment.empty() ||
      !u->RawFragment.empty()) {
    return base::Fail(base::Error::New("the backend URL must not have a query or fragment"));
  }
  if (u->Scheme == "http" && !isLocalhost(u->Hostname())) {
    return base::Fail(base::Error::New(
        "the backend URL must use https (plain http is only allowed for localhost)"));
  }
  std::string out = u->String();
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

base::Status ValidateKey(std::string_view key) {
  if (key.empty()) return base::Fail(base::Error::New("the API key is empty"));
  if (key.find_first_of(" \t\r\n") != std::string_view::npos) {
    return base::Fail(base::Error::New("the API key must not contain spaces or line breaks"));
  }
  if (key.starts_with(kKeyPrefix)) {
    std::string_view body = key.substr(kKeyPrefix.size());
    bool complete = body.size() == static_cast<size_t>(kKeyBodyLength);
    for (char c : body) complete = complete && IsASCIIAlnum(c);
    if (complete) return base::Ok();
    return base::Fail(base::Errorf(
        "that doesn't look like a complete API key: it should be %s followed by %d letters and "
        "digits",
        kKeyPrefix, kKeyBodyLength));
  }
  if (key.size() >= static_cast<size_t>(kKeyBodyLength)) return base::Ok();
  return base::Fail(
      base::Errorf("that doesn't look like an API key: keys start with %s", kKeyPrefix));
}

std::string InsecureURLWarning(std::string_view address) {
  auto u = url::Parse(address);
  if (!u) {
    // The parser's text quotes the whole address, login included: rebuild it
    // from its parts with the login taken out.
    std::string cause = u.error().Message();
    if (const auto* detail = base::As<url::Error>(u.error())) {
      cause = base::Sprintf("%s %q: %s", detail->Op, StripUserInfo(detail->URL), detail->Err);
    } else {
      cause = "malformed address";
    }
    return base::Sprintf("backend URL %q does not parse: %v", StripUserInfo(address), cause);
  }
  if (u->Scheme != "http") return "";
  const std::string host = u->Hostname();
  if (host == "localhost" || host.ends_with(".localhost") || isLocalhost(host)) return "";
  return "WARNING: the backend URL " + StripUserInfo(address) +
         " is plain http and not localhost: the API token and your profile travel unencrypted";
}

bool isLocalhost(std::string_view host) {
  if (host == "localhost") return true;
  std::string h(host);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    static const in6_addr kLoopback = IN6ADDR_LOOPBACK_INIT;
    if (std::memcmp(&v6, &kLoopback, sizeof v6) == 0) return true;
    // An IPv4 address written in IPv6 form (::ffff:127.0.0.1).
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(v6.s6_addr, kMapped, sizeof kMapped) == 0 && v6.s6_addr[12] == 127;
  }
  return false;
}

std::string StripUserInfo(std::string_view address) {
  // The authority starts after the first "//" and ends at the first "/",
  // "?" or "#" after it; a login is everything in it up to its last "@".
  size_t start = address.find("//");
  if (start == std::string_view::npos) return std::string(address);
  start += 2;
  size_t end = address.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = address.size();
  size_t at = address.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  std::string out(address.substr(0, start));
  out += address.substr(start + at + 1);
  return out;
}

}  // namespace kestrova::api
