// Carrying answers between the tabs of a live batch: each batch's
// Propagator, its page operations over the engine's kept review tabs, the
// scheduler's hooks that feed it, and the undo and update bindings.
#include <memory>
#include <thread>
#include <utility>

#include "app/app.h"
#include "app/live/live.h"

namespace kestrova::app {

namespace {

// Each page operation has a time of its own; the remembering, finishing,
// undo and update calls only bound their own waiting.
constexpr base::Duration kPageOpTimeout = 15 * base::Second;
constexpr base::Duration kCarryTimeout = 45 * base::Second;

using pageStep = std::function<base::Status(const base::Context&, const liveRun&)>;

// Runs one page operation on a tab's kept page: beside the live fills
// (the run lock shared, waiting while a run holds it alone), on the live run
// the engine still keeps, within its own 15 s.
base::Status onKeptPage(const std::weak_ptr<liveView>& view, const base::Context& base, const std::string& tab,
                        const pageStep& step) {
  std::shared_ptr<liveView> v = view.lock();
  if (!v) return base::Fail(livebrowser::errNoLivePage());
  TRY_ASSIGN(base::Gate::SharedHold hold, v->applier->runLock().AcquireShared(base));
  TRY_ASSIGN(liveRun run, v->keptLiveFor(tab));
  auto [ctx, cancel] = base::WithTimeout(base, kPageOpTimeout);
  base::Status st = step(ctx, run);
  cancel();
  return st;
}

}  // namespace

void App::wirePropagation(liveView& v, livebrowser::liveScheduler& s) {
  std::weak_ptr<liveView> view = liveNow();
  std::weak_ptr<livebrowser::liveScheduler> sched = s.weak_from_this();
  base::Context base = liveRunCtx();

  livebrowser::PropagationDeps deps;
  deps.Fill = [view, base](const base::Context&, const std::string& tab, const std::string& ref,
                           const std::string& value) {
    return onKeptPage(view, base, tab, [&](const base::Context& ctx, const liveRun& run) {
      return run.engine->FillKeptFor(ctx, run.jobID, ref, value);
    });
  };
  deps.Read = [view, base](const base::Context&, const std::string& tab,
                           const std::vector<std::string>& refs) -> base::Result<std::map<std::string, std::string>> {
    std::map<std::string, std::string> values;
    TRY(onKeptPage(view, base, tab, [&](const base::Context& ctx, const liveRun& run) -> base::Status {
      TRY_ASSIGN(values, run.engine->KeptValuesFor(ctx, run.jobID, refs));
      return base::Ok();
    }));
    return values;
  };
  deps.Clear = [view, base](const base::Context&, const std::string& tab, const std::string& ref) {
    return onKeptPage(view, base, tab, [&](const base::Context& ctx, const liveRun& run) {
      return run.engine->ClearKeptFor(ctx, run.jobID, ref);
    });
  };
  deps.Run = [applier = std::weak_ptr<browserApplier>(v.applier),
              sched](const std::string& tab) -> std::tuple<jobs::Job, std::vector<apply::FieldResult>, bool> {
    if (std::shared_ptr<browserApplier> a = applier.lock()) {
      if (std::optional<liveRun> run = a->runFor(tab); run && !tab.empty()) return {run->job, run->fields, true};
    }
    // A tab whose run has not ended yet is known by its job alone.
    if (std::shared_ptr<livebrowser::liveScheduler> s = sched.lock()) {
      auto [job, found] = s->jobOf(tab);
      return {std::move(job), {}, found};
    }
    return {jobs::Job{}, {}, false};
  };

  auto prop = std::make_shared<livebrowser::Propagator>(*v.m, std::move(deps));
  s.prop = prop;
  // The Propagator reaches the Manager by reference: every task that uses
  // it keeps the Manager alive too.
  s.onDone = [prop, m = v.m, base](const std::string& tab) {
    std::thread([prop, m, base, tab] {
      auto [ctx, cancel] = base::WithTimeout(base, kCarryTimeout);
      prop->Finished(ctx, tab);
      cancel();
    }).detach();
  };
  s.onClose = [prop](const std::string& tab) { prop->Forget(tab); };
  // What the user changed in a tab is stored before the tab goes.
  s.onClosing = [this](const std::string& tab) { captureDrafts(tab); };
}

std::string App::propagateAnswer(const liveRun& run, const apply::LearnedAnswer& answer) {
  std::shared_ptr<liveView> v = liveNow();
  if (!v) return "";
  std::shared_ptr<livebrowser::liveScheduler> s = v->scheduler();
  if (!s || !s->prop) return "";
  std::string batch = livebrowser::newBatchID();
  std::thread([prop = s->prop, m = v->m, base = liveRunCtx(), batch, from = run.jobID, company = run.job.Company,
               answer] {
    auto [ctx, cancel] = base::WithTimeout(base, kCarryTimeout);
    prop->RememberAs(ctx, batch, from, company, answer);
    cancel();
  }).detach();
  return batch;
}

base::Result<App::propagatorAccess> App::propagator() {
  TRY_ASSIGN(liveAccess access, liveApplier());
  std::shared_ptr<livebrowser::liveScheduler> s = access.view->scheduler();
  if (!s || !s->prop) return base::Fail(livebrowser::errNoLivePage());
  std::shared_ptr<livebrowser::Propagator> prop = s->prop;
  return propagatorAccess{.prop = std::move(prop), .access = std::move(access)};
}

base::Status App::LiveUndoPropagated(std::string batch, std::string jobID, std::string ref) {
  TRY_ASSIGN(propagatorAccess p, propagator());
  auto [ctx, cancel] = base::WithTimeout(liveRunCtx(), kCarryTimeout);
  (void)p.prop->Undo(ctx, batch, jobID, ref);  // how many is not the page's concern
  cancel();
  return base::Ok();
}

base::Status App::LiveUpdatePropagated(std::string batch) {
  TRY_ASSIGN(propagatorAccess p, propagator());
  auto [ctx, cancel] = base::WithTimeout(liveRunCtx(), kCarryTimeout);
  (void)p.prop->Update(ctx, batch);
  cancel();
  return base::Ok();
}

}  // namespace kestrova::app
