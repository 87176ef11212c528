// The package's pacing and tab helpers: the pauses a person's pace takes
// between actions, closing a tab the package opened, and whether the window
// the program works in still exists.
#include <mutex>
#include <random>

#include "linkedin/linkedin.h"

namespace kestrova::linkedin {

base::Status sleep(const base::Context& ctx, base::Duration d) { return base::SleepFor(ctx, d); }

base::Status humanPause(const base::Context& ctx, base::Duration shortest, base::Duration longest) {
  static std::mutex mu;
  static std::mt19937_64 rng{std::random_device{}()};
  int64_t lo = shortest.Nanoseconds(), hi = longest.Nanoseconds();
  int64_t pick = lo;
  if (hi > lo) {
    std::lock_guard g(mu);
    pick = std::uniform_int_distribution<int64_t>(lo, hi - 1)(rng);
  }
  return sleep(ctx, base::Duration(pick));
}

base::Status humanPause(const base::Context& ctx, const PauseRange& range) {
  return humanPause(ctx, range.Shortest, range.Longest);
}

void hostClose(const cdp::Page& page) {
  if (!page.valid() || page.TargetID().empty()) return;
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 3 * base::Second);
  // A page that is already gone needs no closing.
  (void)cdp::Browser(page.conn()).CloseTarget(ctx, page.TargetID());
  cancel();
}

bool windowGone(const cdp::Browser& browser, const std::string& target_id) {
  if (!browser.valid()) return true;
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 2 * base::Second);
  auto targets = browser.Targets(ctx);
  cancel();
  if (!targets) return true;
  for (const auto& t : *targets) {
    if (t.TargetID == target_id) return false;
  }
  return true;
}

}  // namespace kestrova::linkedin
