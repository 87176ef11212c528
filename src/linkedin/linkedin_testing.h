#pragma once
// Test support of the package's tests.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "linkedin/host.h"
#include "platform/cdp/network_testing.h"

namespace kestrova::linkedin::testing {

// While it lives, every browser the program starts on a profile folder runs
// through a wrapper script at `path` (named by KESTROVA_CHROME) that runs
// Debian's chromium with `before` ahead of the program's switches, and with
// the test browsers' features and password store (network_testing.h): the
// network stack inside the browser process, no address-bar popups and no
// desktop keyring. The browser takes the last of repeated switches, so they
// go after the program's own, the features joined to those the program
// turns on and off itself.
class ChromeWrapper {
 public:
  ChromeWrapper(const std::string& path, const std::string& before = "") : path_(path) {
    std::ofstream w(path_);
    w << "#!/bin/sh\n" << cdp::testing::TestFeaturesExec("/usr/bin/chromium", before);
    w.close();
    ::chmod(path_.c_str(), 0700);
    if (const char* old = std::getenv("KESTROVA_CHROME")) old_ = old;
    ::setenv("KESTROVA_CHROME", path_.c_str(), 1);
  }
  // Puts KESTROVA_CHROME back as it was and deletes the script.
  ~ChromeWrapper() {
    ::unlink(path_.c_str());
    if (old_) {
      ::setenv("KESTROVA_CHROME", old_->c_str(), 1);
    } else {
      ::unsetenv("KESTROVA_CHROME");
    }
  }
  ChromeWrapper(const ChromeWrapper&) = delete;
  ChromeWrapper& operator=(const ChromeWrapper&) = delete;

 private:
  std::string path_;
  std::optional<std::string> old_;
};

// Whether the folder's profile gate becomes free within `within` (it is
// taken and given back at once when it does).
inline bool gateFreedWithin(const std::string& dir, std::chrono::milliseconds within) {
  auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    auto [release, ok] = tryAcquireProfile(dir);
    if (ok) {
      release();
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace kestrova::linkedin::testing
