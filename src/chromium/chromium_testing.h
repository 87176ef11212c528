#pragma once
// Test support: the tests' wrapper of Debian's chromium for the browsers the
// program starts itself (found through KESTROVA_CHROME).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/cdp/network_testing.h"

namespace kestrova::chromium::testing {

// While it lives, every browser the program starts itself (on a profile
// folder, the apply browser, the printer) runs through a wrapper script at
// `path` (named by KESTROVA_CHROME) that runs Debian's chromium with
// `before` ahead of the program's switches, and with the test browsers'
// features and password store (network_testing.h): the network stack
// inside the browser process, no address-bar popups and no desktop keyring.
// The browser takes the last of repeated switches, so they go after the
// program's own, the features joined to those the program turns on and off
// itself.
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

}  // namespace kestrova::chromium::testing
