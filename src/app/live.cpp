#include "app/live.h"

#include <utility>

namespace kestrova::app {

namespace {

// The same page: the same connection and the same attached session.
bool samePage(const cdp::Page& a, const cdp::Page& b) {
  return a.conn() == b.conn() && a.ID() == b.ID() && a.TargetID() == b.TargetID();
}

}  // namespace

liveView::liveView(std::shared_ptr<browserApplier> a, livebrowser::Options opts)
    : applier(std::move(a)), m(std::make_shared<livebrowser::Manager>(std::move(opts))) {}

liveView::~liveView() { close(); }

std::shared_ptr<livebrowser::liveScheduler> liveView::scheduler() {
  std::lock_guard lock(liveMu);
  return sched;
}

base::Result<liveRun> liveView::keptLiveFor(const std::string& jobID) {
  std::optional<liveRun> r = applier->runFor(jobID);
  if (!r || !r->tab || r->engine == nullptr || !m->Armed(r->jobID)) {
    return base::Fail(livebrowser::errNoLivePage());
  }
  std::optional<cdp::Page> kept = r->engine->KeptFor(r->jobID);
  if (!kept || !samePage(*kept, *r->tab)) return base::Fail(livebrowser::errNoLivePage());
  return std::move(*r);
}

void liveView::dropScheduler() {
  std::shared_ptr<livebrowser::liveScheduler> s;
  {
    std::lock_guard lock(liveMu);
    s = std::exchange(sched, nullptr);
  }
  if (s) s->close();
}

void liveView::close() {
  dropScheduler();
  // Never fails: every tab goes to "closed" and the hub is shut.
  (void)m->End("closed");
}

}  // namespace kestrova::app
