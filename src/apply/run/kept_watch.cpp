// A kept review tab can go without the engine closing it: the user closes
// it in the visible apply browser. Its guard still holds what the page
// sends on its way out; the engine then lets go of the entry, so that no
// later operation finds a tab that is gone, ends the guard (which closes
// the windows the tab opened) and tells its owner.
#include <mutex>

#include "apply/run/engine.h"

namespace kestrova::apply {

// Outlives the engine in the guards' callbacks: a callback that runs while
// the engine goes either finishes first or finds no engine.
struct keptWatch {
  std::mutex mu;
  Engine* engine = nullptr;
};

void Engine::watchKeptClose(const std::string& jobID, const std::shared_ptr<keptEntry>& e) {
  if (!e || !e->g.guard) return;
  std::shared_ptr<keptWatch> w;
  {
    std::lock_guard<std::mutex> l(keptMu);
    if (!keptWatch_) {
      keptWatch_ = std::make_shared<keptWatch>();
      keptWatch_->engine = this;
    }
    w = keptWatch_;
  }
  std::weak_ptr<keptEntry> weak = e;
  e->g.guard->onTabGone([w, jobID, weak] {
    std::lock_guard<std::mutex> l(w->mu);
    if (w->engine != nullptr) w->engine->keptTabGone(jobID, weak);
  });
}

void Engine::keptTabGone(const std::string& jobID, const std::weak_ptr<keptEntry>& weak) {
  std::shared_ptr<keptEntry> e = weak.lock();
  if (!e) return;
  bool dropped = false;
  {
    std::lock_guard<std::mutex> l(keptMu);
    auto it = keptJobs.find(jobID);
    if (it != keptJobs.end() && it->second == e) dropped = dropKeptLocked(jobID, kKeptGoneClosed) != nullptr;
  }
  // The tab is gone already; its guard closes the windows it opened, which
  // leave sealed.
  e->g.guard->stop();
  if (dropped && OnKeptClosed) OnKeptClosed(jobID);
}

void Engine::endKeptWatch() {
  std::shared_ptr<keptWatch> w;
  {
    std::lock_guard<std::mutex> l(keptMu);
    w = std::move(keptWatch_);
  }
  if (!w) return;
  std::lock_guard<std::mutex> l(w->mu);
  w->engine = nullptr;
}

}  // namespace kestrova::apply
