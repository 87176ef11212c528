/*
 * Works out the folder that holds a user's data from the environment and a validated local profile
 * name. Setup must run before DataDir, which otherwise gives the folder used without a profile.
 * The lookup is passed in as a function, so the path rules can run without the real environment.
 */
#include "app/datadir.h"

#include <cstdlib>
#include <mutex>

namespace kestrova::app {

namespace {

// Guards profile_name; readers get a copy made under the lock.
std::mutex profile_mu;
std::string profile_name;

std::optional<std::string> processEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace

bool validProfileName(std::string_view name) {
  if (name.empty() || name.size() > 40 || name.front() == '-') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

base::Status SetupProfile(std::string_view value) {
  std::lock_guard lock(profile_mu);
  // Cleared before validation, so a refused name does not leave an earlier profile active.
  profile_name.clear();
  if (value.empty()) return base::Ok();
  if (!validProfileName(value)) return base::Fail(base::Error::New(std::string(kBadProfileName)));
  profile_name = std::string(value);
  return base::Ok();
}

base::Status Setup() { return SetupProfile(processEnv(kLocalProfileEnv).value_or("")); }

std::string LocalProfile() {
  std::lock_guard lock(profile_mu);
  return profile_name;
}

base::Result<std::string> dataDirFor(const Getenv& env, std::string_view profile) {
  // The XDG rule: an absolute $XDG_CONFIG_HOME, else $HOME/.config.
  std::string config;
  // A relative value is ignored and HOME is tried instead.
  if (auto x = env("XDG_CONFIG_HOME"); x && !x->empty() && x->front() == '/') {
    config = *x;
  } else if (auto h = env("HOME"); h && !h->empty()) {
    config = *h + "/.config";
  } else {
    return base::Fail(base::Error::New("neither $XDG_CONFIG_HOME nor $HOME are defined"));
  }
  while (config.size() > 1 && config.back() == '/') config.pop_back();
  // With HOME "/home/u" and profile "work" the result is
  // "/home/u/.config/zenta-vori-profiles/profile-work".
  if (profile.empty()) return config + "/zenta-vori";
  return config + "/zenta-vori-profiles/profile-" + std::string(profile);
}

std::string homeDir() { return processEnv("HOME").value_or(""); }

base::Result<std::string> DataDir() { return dataDirFor(processEnv, LocalProfile()); }

}  // namespace kestrova::app
