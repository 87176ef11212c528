#pragma once
// What the settings screen receives of the platform integrations, the
// failures of the manager as the user reads them, and the schedule of the
// background catalog checks.
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "integrations/manager.h"

namespace kestrova::app {

// The manager's state plus what affects every platform at once.
struct PlatformIntegrations {
  integrations::IntegrationState State;
  // "", "reset_needed", "trust", "clock", "offline" or "check_failed".
  std::string Notice;
  bool CanReset = false;
  // Why the latest catalog timestamp was not confirmed: "", "unreachable",
  // "clock", "pending", "stale", "rejected" or "other".
  std::string Freshness;
};

// The freshness code of a timestamp failure.
std::string timestampCode(const std::optional<base::Error>& err);
// The bilingual message of a manager failure; none for success.
std::optional<base::Error> platformError(const std::optional<base::Error>& err);
std::optional<base::Error> platformError(const base::Status& s);

// The view from the manager's state (none: no manager), the failure the
// manager was built with, whether the data folder is known, the manager's
// last timestamp failure and whether the account can download.
PlatformIntegrations platformViewOf(const std::optional<integrations::IntegrationState>& state,
                                    const std::optional<base::Error>& buildErr, bool dirKnown,
                                    const std::optional<base::Error>& timestampErr, bool hasCredentials);

// Lets the check schedule start once per process.
class platformLoopGuard {
 public:
  bool start();

 private:
  std::mutex mu_;
  bool started_ = false;
};

// When the next catalog check is due: at once at first, one interval after
// a success, after a doubling delay (capped at the interval) after failures.
struct platformSchedule {
  base::Time next;  // zero: due
  int failures = 0;
  base::Duration interval = base::Hour;
  base::Duration firstDelay = 5 * base::Minute;

  void checked(base::Time now, bool ok);
  // One cycle: a due check runs `check` (true on success) and is recorded;
  // otherwise only `resume` runs.
  void step(base::Time now, const std::function<bool()>& check, const std::function<void()>& resume);
};

}  // namespace kestrova::app

namespace kestrova::app {
KESTROVA_JSON(PlatformIntegrations, Embed(&Self::State), M("notice", &Self::Notice), M("canReset", &Self::CanReset),
              M("freshness", &Self::Freshness));
}  // namespace kestrova::app
