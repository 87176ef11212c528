#include <algorithm>
#include <filesystem>

#include "base/files.h"
#include "base/json_edit.h"
#include "base/log.h"
#include "base/text.h"
#include "chromium/chromium.h"

namespace kestrova::chromium {
namespace {

// Port 9 is on the browser's list of ports it never connects to, so an
// address there is one the browser gives up on before any connection: the
// services that have no off switch of their own are pointed at it.
constexpr std::string_view kNowhere = "http://127.0.0.1:9";

// Each with the service it keeps from asking.
constexpr QuietSwitch kSwitches[] = {
    // The driven browsers' switch from the start; with the rest below in
    // place, a browser without it asked nothing more.
    {"disable-background-networking", ""},
    // The regular component checks (update.googleapis.com). On-demand
    // fetches (the models manifest, asked at every start with the
    // machine's CPU flags and memory) still go: to the address below.
    {"disable-component-update", ""},
    {"component-updater", "url-source=http://127.0.0.1:9/"},
    // Without it every start fetches from redirector.gvt1.com.
    {"disable-sync", ""},
    // The browser's list of signed-in accounts (accounts.google.com),
    // asked at every start whether or not sign-in to the browser is allowed.
    {"gaia-url", kNowhere},
    // Reports of the maker's own sites' failed requests.
    {"disable-domain-reliability", ""},
    // A page that failed to load is asked for again on its own, a second
    // and then five after, and on: a driven tab then re-asks a site nobody
    // asked again, and the reload cuts off the navigation the program
    // started meanwhile (a posting's fallback page, say).
    {"disable-auto-reload", ""},
};

}  // namespace

std::span<const QuietSwitch> QuietSwitches() { return kSwitches; }

const std::vector<QuietPreference>& QuietPreferences() {
  static const std::vector<QuietPreference> prefs = {
      // The password manager's check of typed passwords against the leak
      // service; it has no switch.
      {"Default/Preferences", {"profile", "password_manager_leak_detection"}, "false"},
      // The spelling check, which the first word typed into a text box
      // starts: it fetches the dictionaries of the languages in its list
      // (redirector.gvt1.com), whether or not checking is switched on, and
      // an empty list is filled again from the browser's language. The list
      // therefore holds one language, which is also on the list of
      // languages not to check: no dictionary is wanted, whatever the
      // browser's language. The spelling service (the typed words sent out
      // for suggestions) stays off too.
      {"Default/Preferences", {"browser", "enable_spellchecking"}, "false"},
      {"Default/Preferences", {"spellcheck", "dictionaries"}, "[\"en-US\"]"},
      {"Default/Preferences", {"spellcheck", "blocked_dictionaries"}, "[\"en-US\"]"},
      {"Default/Preferences", {"spellcheck", "use_spelling_service"}, "false"},
  };
  return prefs;
}

cdp::Launcher& Quiet(cdp::Launcher& l) {
  for (const QuietSwitch& s : kSwitches) {
    if (s.value.empty()) {
      l.Set(std::string(s.name));
    } else {
      l.Set(std::string(s.name), std::string(s.value));
    }
  }
  std::string off = l.Get("disable-features").value_or("");
  std::vector<std::string> have = off.empty() ? std::vector<std::string>{} : base::Split(off, ",");
  for (const std::string& f : base::Split(kQuietFeatures, ",")) {
    if (std::find(have.begin(), have.end(), f) == have.end()) have.push_back(f);
  }
  l.Set("disable-features", have);
  return l;
}

std::vector<std::string> QuietArgs() {
  std::vector<std::string> out;
  for (const QuietSwitch& s : kSwitches) {
    std::string a = "--" + std::string(s.name);
    if (!s.value.empty()) a += "=" + std::string(s.value);
    out.push_back(std::move(a));
  }
  out.push_back("--disable-features=" + std::string(kQuietFeatures));
  return out;
}

base::Status QuietProfile(const std::string& dir) {
  for (const QuietPreference& p : QuietPreferences()) {
    std::string path = dir + "/" + std::string(p.file);
    std::string text = "{}";
    if (base::Exists(path)) {
      TRY_ASSIGN(text, base::ReadFile(path));
    } else {
      TRY(base::MkdirAll(std::filesystem::path(path).parent_path().string(), 0700));
    }
    if (base::json::MemberText(text, p.path) == p.value) continue;
    base::Result<std::string> changed = base::json::SetMember(text, p.path, p.value);
    if (!changed) return base::Fail(base::Wrap(changed.error(), path));
    TRY(base::WriteFileAtomic(path, *changed, 0600));
  }
  return base::Ok();
}

}  // namespace kestrova::chromium
