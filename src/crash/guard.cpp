#include "crash/guard.h"

#include "base/log.h"
#include "crash/fatal_output.h"
#include "crash/stack.h"

namespace kestrova::crash {

void Report(std::string_view context, const PanicValue& value, std::string_view stack) {
  if (std::shared_ptr<Reporter> r = Default()) {
    (void)r->RecordPanic(context, value, stack);  // stored and logged by the reporter
    return;
  }
  base::Logf("panic in %s: %v\n%s", context, panicMessage(value), stack);
}

namespace detail {

void reportCurrent(std::string_view context) noexcept {
  try {
    Report(context, PanicValue(std::current_exception()), stackText());
  } catch (...) {
    // Out of memory while recording: the failure is still stopped here.
  }
}

void disarmForRepanic() noexcept {
  if (Default()) (void)SetCrashOutput(-1);  // unregistering cannot fail
}

}  // namespace detail
}  // namespace kestrova::crash
