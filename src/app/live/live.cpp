/*
 * Builds the live view's parts and takes them down. Callers get the scheduler as a shared copy
 * read under the lock. Closing drops the scheduler first, then ends the Manager.
 */
#include "app/live/live.h"

#include <utility>

namespace kestrova::app {

liveView::liveView(std::shared_ptr<browserApplier> a, livebrowser::Options opts)
    : applier(std::move(a)),
      m(std::make_shared<livebrowser::Manager>(std::move(opts))),
      runs(std::make_unique<embeddedRuns>(*applier, *m, liveMu)),
      work(std::make_unique<tabWork>(*runs)) {}

liveView::~liveView() { close(); }

std::shared_ptr<livebrowser::liveScheduler> liveView::scheduler() {
  std::lock_guard lock(liveMu);
  return sched;
}

base::Result<liveRun> liveView::keptLiveFor(const std::string& jobID) { return runs->keptLiveFor(jobID); }

void liveView::dropScheduler() {
  std::shared_ptr<livebrowser::liveScheduler> s;
  {
    std::lock_guard lock(liveMu);
    s = std::exchange(sched, nullptr);
  }
  // Closed after liveMu is released; the exchange lets one caller take it, so concurrent drops
  // close it once.
  if (s) s->close();
}

void liveView::close() {
  dropScheduler();
  // Never fails: every tab goes to "closed" and the hub is shut.
  (void)m->End("closed");
}

}  // namespace kestrova::app
