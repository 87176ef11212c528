#pragma once
// The live view of application tabs in the app: the tabs' Manager, the
// browser applier whose runs it shows, the live lock and the current live
// batch's scheduler. App makes one with the browser applier when the
// pipeline starts and closes it at shutdown, before the applier.
//
// Locks: `liveMu` (the live lock) serialises the calls that change the live
// mode (connecting in tab mode, running jobs, opening one tab, closing or
// popping out the view) and guards `sched`; it is taken before the
// scheduler's lock and the Manager's, and before the applier's.
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/applier/browser_applier.h"
#include "app/applier/embedded_run.h"
#include "app/applier/tab_work.h"
#include "app/live/live_drafts.h"
#include "base/context.h"
#include "base/errors.h"
#include "livebrowser/livebrowser.h"
#include "livebrowser/scheduler.h"
#include "pipeline/live_batch.h"

namespace kestrova::app {

// The pipeline's live batch behind the scheduler.
class pipelineLiveBatch final : public livebrowser::liveBatch {
 public:
  explicit pipelineLiveBatch(std::shared_ptr<pipeline::LiveBatch> b) : b_(std::move(b)) {}
  const base::Context& Context() const override { return b_->Context(); }
  void End() override { b_->End(); }
  base::Result<jobs::Job> Job(const std::string& id) override { return b_->Job(id); }
  base::Status Reload(const base::Context& ctx) override { return b_->Reload(ctx); }
  store::ApplyRun Run(const base::Context& ctx, const std::string& id) override { return b_->Run(ctx, id); }

 private:
  std::shared_ptr<pipeline::LiveBatch> b_;
};

class liveView {
 public:
  // The Manager is made from opts; the applier must outlive nothing here
  // (the view holds a share of it).
  liveView(std::shared_ptr<browserApplier> applier, livebrowser::Options opts);
  ~liveView();
  liveView(const liveView&) = delete;
  liveView& operator=(const liveView&) = delete;

  const std::shared_ptr<browserApplier> applier;
  const std::shared_ptr<livebrowser::Manager> m;

  // The live lock.
  std::mutex liveMu;
  // The current live batch's scheduler; none before the first LiveRun and
  // after the view was closed or popped out. Under liveMu.
  std::shared_ptr<livebrowser::liveScheduler> sched;

  // The dry runs shown in the view and the work on their kept pages.
  const std::unique_ptr<embeddedRuns> runs;
  const std::unique_ptr<tabWork> work;
  // What the panel filled in the kept pages, which no page save takes for
  // the user's edit.
  panelFills panel;

  // sched, read under liveMu.
  std::shared_ptr<livebrowser::liveScheduler> scheduler();
  // The job's live run, when its page is still the one the engine keeps
  // for it and the view has its tab; else errNoLivePage.
  base::Result<liveRun> keptLiveFor(const std::string& jobID);
  // Drops the scheduler under liveMu and closes it (its tabs' drafts are
  // stored, its fills stopped, its batch ended); nothing without one.
  void dropScheduler();
  // At shutdown: the scheduler closed, the view ended with "closed".
  void close();
};

}  // namespace kestrova::app
