#pragma once
// Test support of the package's tests.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "linkedin/host.h"
#include "chromium/chromium_testing.h"

namespace kestrova::linkedin::testing {

// The tests' browser wrapper (chromium_testing.h): every browser the program
// starts on a profile folder runs through it while it lives.
using ChromeWrapper = chromium::testing::ChromeWrapper;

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
