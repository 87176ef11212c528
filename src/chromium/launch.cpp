/*
 * Finds a browser binary and starts it with the program's quiet settings. Setup puts the first
 * installed candidate on the launcher or, failing that, a fetcher for the pinned Chromium if the
 * snapshot table has the platform. Launch then applies the switches again, hooks in the profile
 * settings and starts the browser; LaunchProfile first ends a browser left running on the same
 * profile folder. Start failures are wrapped in an error that shows a localized hint and keeps the
 * cause reachable, while cancellation and deadlines pass through unchanged.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "chromium/chromium.h"
#include "i18n/i18n.h"
#include "platform/cdp/process.h"

namespace kestrova::chromium {
namespace {

constexpr std::string_view kGOOS = "linux";

// A bare "/" comes back empty, so a separator and a relative path can be appended without doubling
// the slash.
std::string TrimSlashes(std::string s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

std::string Home() {
  // An empty HOME counts as unset and falls through to the user database.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// The hint the user reads, in the language of the moment it is read.
class StartErrorNode final : public base::ErrorNode {
 public:
  explicit StartErrorNode(base::Error cause) : detail_{std::move(cause)} {}
  const std::string& Message() const override { return i18n::IsPT() ? pt_ : en_; }
  std::span<const base::Error> Wrapped() const override { return {&detail_.Err, 1}; }
  const void* Detail(std::type_index t) const override {
    // The pointer leads into this node, so it is valid only while the error is held.
    return t == std::type_index(typeid(StartError)) ? &detail_ : nullptr;
  }

 private:
  StartError detail_;
  // Both texts are members because Message returns a reference, which must outlive the call.
  const std::string en_ =
      "the browser didn't open; check that Chrome, Edge or Chromium is installed and opens on its "
      "own, then try again";
  const std::string pt_ =
      "o navegador não abriu; confira se o Chrome, o Edge ou o Chromium está instalado e abre "
      "normalmente, depois tente de novo";
};

}  // namespace

// Lists paths and bare names in order of preference without checking that they exist; Find does
// that. Everything it depends on comes in as an argument, so another system's list can be computed
// too.
std::vector<std::string> Candidates(std::string_view goos, const Getenv& getenv, const std::string& home) {
  std::vector<std::string> out;
  std::string explicit_bin(base::TrimSpace(getenv("KESTROVA_CHROME")));
  if (!explicit_bin.empty()) out.push_back(explicit_bin);
  if (goos == "windows") {
    std::vector<std::string> bases;
    std::set<std::string> seen;
    for (const char* var : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)", "LocalAppData"}) {
      std::string v = getenv(var);
      if (v.empty()) continue;
      std::string key = base::ToLower(TrimSlashes(v));
      // Compared without case or trailing slashes: "C:\Apps\" and "c:\apps" share the key
      // "c:\apps", so only the first is kept, in its own spelling.
      if (!seen.insert(key).second) continue;
      bases.push_back(TrimSlashes(v));
    }
    for (const char* rel : {"Google\\Chrome\\Application\\chrome.exe", "Microsoft\\Edge\\Application\\msedge.exe",
                            "Chromium\\Application\\chrome.exe"}) {
      // Folders are the inner loop, so a browser found in any of them ranks ahead of the next
      // browser in the first.
      for (const auto& b : bases) out.push_back(b + "\\" + rel);
    }
    for (const char* n : {"chrome", "msedge", "chromium"}) out.emplace_back(n);
  } else if (goos == "darwin") {
    std::vector<std::string> roots = {"/Applications"};
    if (!home.empty()) roots.push_back(TrimSlashes(home) + "/Applications");
    for (const char* app : {"Google Chrome", "Microsoft Edge", "Chromium"}) {
      for (const auto& r : roots) {
        out.push_back(base::Sprintf("%s/%s.app/Contents/MacOS/%s", r, app, app));
      }
    }
    out.emplace_back("google-chrome");
    out.emplace_back("chromium");
  } else {
    for (const char* n : {"google-chrome-stable", "google-chrome", "chrome", "microsoft-edge-stable",
                          "microsoft-edge", "chromium", "chromium-browser", "/snap/bin/chromium"}) {
      out.emplace_back(n);
    }
  }
  return out;
}

std::optional<std::string> Find() {
  Getenv env = [](std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    return std::string(v ? v : "");
  };
  for (const std::string& c : Candidates(kGOOS, env, Home())) {
    // The first candidate that resolves wins, so a KESTROVA_CHROME that leads nowhere is passed
    // over and the usual names are tried.
    if (auto p = cdp::LookPath(c)) return *p;
  }
  return std::nullopt;
}

Found FindOrFallback(const base::Context& ctx) {
  if (auto p = Find()) return Found{*p, false, true};
  std::string plat = Platform();
  auto us = plat.find('_');
  Downloader d = fallback(ctx, plat.substr(0, us), plat.substr(us + 1));
  auto r = d.Fetch(ctx);
  // The download's error is dropped here; the caller sees just an empty Found.
  if (!r || r->empty()) return Found{};
  return Found{*r, true, true};
}

base::Error NewStartError(base::Error cause) {
  return base::Error(std::make_shared<StartErrorNode>(std::move(cause)));
}

cdp::Launcher& Setup(cdp::Launcher& l) {
  if (auto bin = Find()) {
    l.Bin(*bin);
  } else {
    std::string plat = Platform();
    auto it = snapshots().find(plat);
    if (it != snapshots().end()) {
      auto us = plat.find('_');
      Downloader d = fallback(base::Background(), plat.substr(0, us), plat.substr(us + 1));
      l.Revision(it->second.revision);
      // The downloader is captured by copy because the local one ends with this block, while the
      // fetcher is called later.
      l.Fetcher([d](const base::Context& ctx) { return d.Fetch(ctx); });
      l.Set("disable-component-update");
    }
  }
  if (kGOOS == "windows") l.Leakless(false);
  return Quiet(l);
}

base::Result<std::shared_ptr<cdp::Conn>> Launch(const base::Context& ctx, cdp::Launcher& l) {
  static const std::set<std::string> kSelfFetching = {"linux_amd64", "windows_386", "darwin_amd64",
                                                      "darwin_arm64", "windows_amd64"};
  auto fail = [](const base::Error& err) -> base::Result<std::shared_ptr<cdp::Conn>> {
    // Returned as they are, unlogged, so that a stop or timeout isn't shown to the user as a
    // missing browser.
    if (base::Is(err, base::Canceled) || base::Is(err, base::DeadlineExceeded)) return base::Fail(err);
    base::Logf("browser launch failed: %v", err);
    return base::Fail(NewStartError(err));
  };
  std::string plat = Platform();
  if (l.BinPath().empty() && !kSelfFetching.count(plat) && snapshots().count(plat)) {
    auto us = plat.find('_');
    Downloader d = fallback(base::Background(), plat.substr(0, us), plat.substr(us + 1));
    auto bin = d.Fetch(base::Background());
    if (!bin) return fail(bin.error());
    l.Bin(*bin);
  }
  // Again at the start: switches set after Setup may have replaced the
  // features it turned off.
  Quiet(l);
  l.Prepare([](const std::string& dir) {
    // An unreadable settings file keeps the user's browser from nothing:
    // it starts with the browser's own defaults, and the log says so.
    if (base::Status st = QuietProfile(dir); !st) base::Logf("browser settings not written: %v", st.error());
    return base::Ok();
  });
  auto conn = l.Launch(ctx);
  if (!conn) return fail(conn.error());
  return conn;
}

base::Result<std::shared_ptr<cdp::Conn>> LaunchProfile(const base::Context& ctx, cdp::Launcher& l) {
  std::optional<std::string> dir = l.Get("user-data-dir");
  // This must come before the start, or the new browser would hand its work to the old one and
  // exit. Without a profile folder the call does nothing; the binary's path lets a browser with an
  // unusual name be recognized.
  closeLeftover(dir.value_or(""), l.BinPath());
  return Launch(ctx, l);
}

}  // namespace kestrova::chromium
