// The live batch in tabs: connecting the view in tab mode, admitting jobs
// into the live batch, and showing, closing and rerunning its tabs.
#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "app/app.h"
#include "app/live/live.h"
#include "app/live/live_sent.h"
#include "base/log.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {

std::shared_ptr<liveView> App::liveNow() {
  std::lock_guard lock(mu_);
  return live_;
}

base::Context App::liveRunCtx() {
  std::lock_guard lock(mu_);
  return hasRunCtx_ ? runCtx_ : base::Background();
}

base::Result<App::liveAccess> App::liveApplier() {
  TRY_ASSIGN(gatePass pass, enter());
  std::shared_ptr<liveView> v = liveNow();
  if (!v) return base::Fail(livebrowser::errLiveUnavailable());
  return liveAccess{.view = std::move(v), .pass = std::move(pass)};
}

base::Result<std::shared_ptr<pipeline::LiveBatch>> App::beginLiveBatch() {
  return call<std::shared_ptr<pipeline::LiveBatch>>(
      [](const base::Context& ctx, pipeline::Service& s) { return s.BeginLiveBatch(ctx); });
}

base::Result<livebrowser::Session> App::LiveConnect(int64_t width, int64_t height, double ratio) {
  TRY_ASSIGN(liveAccess access, liveApplier());
  liveView& v = *access.view;
  std::lock_guard live(v.liveMu);
  if (v.applier->liveMode().multi && v.m->Armed("")) return v.m->Connect(width, height, ratio);
  // Never switches the browser's mode under a running fill, and never waits
  // for one.
  std::unique_lock<base::Gate> alone(v.applier->runLock(), std::try_to_lock);
  if (!alone.owns_lock()) return base::Fail(livebrowser::errLiveBusy());
  base::Result<livebrowser::Session> session = v.m->Connect(width, height, ratio);
  if (!session) {
    logErr("live view: " + session.error().Message());
    return base::Fail(livebrowser::errLiveUnavailable());
  }
  livebrowser::Surface surface = livebrowser::SurfaceSize(width, height, ratio);
  v.applier->setLive(true, surface.Width, surface.Height, surface.DPR, true);
  if (base::Result<std::shared_ptr<apply::Engine>> e = v.applier->ensureMode(true); !e) {
    logErr("live view: apply browser: " + e.error().Message());
    (void)v.m->End("closed");  // never fails
    v.applier->setLive(false, 0, 0, 0, false);
    return base::Fail(livebrowser::errLiveUnavailable());
  }
  return session;
}

base::Result<livebrowser::LiveAdmission> App::LiveRun(std::vector<std::string> ids) {
  TRY_ASSIGN(liveAccess access, liveApplier());
  liveView& v = *access.view;
  std::lock_guard live(v.liveMu);
  if (!v.applier->liveMode().multi || !v.m->Armed("")) return base::Fail(livebrowser::errNoLivePage());
  // A job that went out, or may have, is never filled again in a tab. It
  // is refused before any batch begins, so a list of such jobs alone takes
  // no batch lock; a job that has its tab (sent from it, say) is only shown.
  livebrowser::LiveAdmission out;
  std::vector<std::string> rest;
  store::Store* st = snapshot().store;
  for (std::string& id : ids) {
    std::optional<base::Error> why;
    if (st != nullptr && !v.m->Armed(id)) why = sentRefusal(*st, id);
    if (!why) {
      rest.push_back(std::move(id));
    } else if (std::ranges::none_of(out.Refused, [&](const livebrowser::LiveRefusal& r) { return r.JobID == id; })) {
      out.Refused.push_back({.JobID = id, .Message = why->Message()});
    }
  }
  if (rest.empty()) return out;
  std::shared_ptr<livebrowser::liveScheduler> s = v.sched;
  if (!s || s->batchEnded()) {
    // A refused batch leaves the old scheduler in place.
    TRY_ASSIGN(std::shared_ptr<pipeline::LiveBatch> batch, beginLiveBatch());
    s = std::make_shared<livebrowser::liveScheduler>(v.m, std::make_shared<pipelineLiveBatch>(std::move(batch)),
                                                     livebrowser::Limits{.Tabs = 4, .Filling = 2});
    s->dropLive = [a = v.applier](const std::string& id) { a->dropLive(id); };
    std::shared_ptr<link> ln = link_;
    s->onResult = [ln](const store::ApplyRun& run, const std::string& board) {
      linkUse use(ln);
      if (use.app() != nullptr) {
        use.app()->emitValue(livebrowser::kEventFillResult, livebrowser::FillResult{.Run = run, .Board = board});
      }
    };
    wirePropagation(v, *s);
    v.sched = s;
  }
  livebrowser::LiveAdmission admitted = s->add(rest);
  out.Started = std::move(admitted.Started);
  out.Queued = std::move(admitted.Queued);
  out.Refused.insert(out.Refused.end(), std::make_move_iterator(admitted.Refused.begin()),
                     std::make_move_iterator(admitted.Refused.end()));
  return out;
}

base::Status App::LiveActivate(std::string id) {
  TRY_ASSIGN(liveAccess access, liveApplier());
  if (!access.view->m->Activate(id)) return base::Fail(livebrowser::errTabClosed());
  return base::Ok();
}

base::Status App::LiveCloseTab(std::string id) {
  TRY_ASSIGN(liveAccess access, liveApplier());
  std::shared_ptr<livebrowser::liveScheduler> s = access.view->scheduler();
  if (!s) return base::Fail(livebrowser::errTabClosed());
  return s->closeTab(id);
}

base::Status App::LiveRerun(std::string id) {
  TRY_ASSIGN(liveAccess access, liveApplier());
  std::shared_ptr<livebrowser::liveScheduler> s = access.view->scheduler();
  if (!s) return base::Fail(livebrowser::errTabClosed());
  // A tab whose job went out (from this tab or elsewhere) is not filled
  // again.
  if (store::Store* st = snapshot().store; st != nullptr) {
    if (std::optional<base::Error> why = sentRefusal(*st, id)) return base::Fail(*why);
  }
  return s->rerun(id);
}

void App::bindLive(shell::Bindings& b) {
  b.Bind("LiveConnect", std::function([this](int64_t width, int64_t height, double ratio) {
           return LiveConnect(width, height, ratio);
         }));
  b.Bind("LiveRun", std::function([this](std::vector<std::string> ids) { return LiveRun(std::move(ids)); }));
  // The tabs as they stand, for an interface that comes back to them (from
  // another screen, or the panel shut and opened again): none unless the
  // view is in tab mode.
  b.Bind("LiveTabs", std::function([this]() -> base::Result<livebrowser::Standing> {
           TRY_ASSIGN(liveAccess access, liveApplier());
           liveView& v = *access.view;
           if (!v.applier->liveMode().multi) return livebrowser::Standing{};
           return v.m->Standing();
         }));
  b.Bind("LiveActivate", std::function([this](std::string id) { return LiveActivate(std::move(id)); }));
  b.Bind("LiveCloseTab", std::function([this](std::string id) { return LiveCloseTab(std::move(id)); }));
  b.Bind("LiveRerun", std::function([this](std::string id) { return LiveRerun(std::move(id)); }));
  b.Bind("LiveUndoPropagated", std::function([this](std::string batch, std::string jobID, std::string ref) {
           return LiveUndoPropagated(std::move(batch), std::move(jobID), std::move(ref));
         }));
  b.Bind("LiveUpdatePropagated",
         std::function([this](std::string batch) { return LiveUpdatePropagated(std::move(batch)); }));
}

}  // namespace kestrova::app
