#pragma once
// The install gate keeps an update (or an integration package) from being
// installed while applications are being sent. Every apply batch and every
// unattended send holds it shared; an install only ever tries to take it
// alone and never waits, so a batch is never stalled by an update.
#include <atomic>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <utility>

#include "base/errors.h"

namespace kestrova::app {

// "the app is restarting to install an update", in the interface language.
const base::Error& errRestartingForUpdate();

class installGate {
 public:
  using release = std::function<void()>;

  installGate() = default;
  installGate(const installGate&) = delete;
  installGate& operator=(const installGate&) = delete;

  // Takes the gate shared, waiting only while an install holds it alone.
  // Refused once a restart into an update is under way. The returned
  // function ends the hold; it must be called exactly once.
  base::Result<release> beginApply();

  // Tries the gate alone without waiting: the release function and true,
  // or nothing and false while any batch or another install holds it. It
  // does not look at the restarting flag.
  std::pair<release, bool> holdInstall();

  // Batches and sends holding the gate now.
  int32_t applying() const { return applying_.load(); }

  // Set once a restart into a ready update (or a terminal update) is under
  // way; stays set for the rest of the run.
  void setRestarting() { restarting_.store(true); }
  // Only a terminal update that could not be launched takes it back.
  void clearRestarting() { restarting_.store(false); }
  bool restarting() const { return restarting_.load(); }

 private:
  std::shared_mutex gate_;
  std::atomic<int32_t> applying_{0};
  std::atomic<bool> restarting_{false};
};

}  // namespace kestrova::app
