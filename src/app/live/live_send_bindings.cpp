// The live tab's drafts, its save for later and its send, as bindings of
// the application object over the live view of application tabs.
#include <mutex>

#include "app/app.h"
#include "app/live/live.h"
#include "app/live/live_drafts.h"
#include "app/live/live_send.h"
#include "base/log.h"
#include "base/text.h"
#include "livebrowser/scheduler.h"
#include "store/apply_runs.h"

namespace kestrova::app {

namespace {

// Both panel lookups get the same job id and field list that go into the result, so what they
// return belongs to exactly these fields. The panel is read at the moment of the call, so callers
// build this right before they save, ask the gate or send.
savedRun savedOf(const liveRun& r, const liveView& v) {
  return savedRun{.jobID = r.jobID, .fields = r.fields, .job = r.job, .profile = r.profile,
                  .panel = v.panel.of(r.jobID, r.fields), .own = v.panel.savedOf(r.jobID, r.fields)};
}

// The job's kept run while its tab waits for the user (or stands at a wall
// the user works through).
base::Result<liveRun> idleRun(liveView& v, const std::string& jobID) {
  // Whatever error the lookup gave is replaced by errNoLivePage, which captureDrafts recognises by
  // identity and passes over quietly.
  base::Result<liveRun> r = v.keptLiveFor(jobID);
  if (!r) return base::Fail(livebrowser::errNoLivePage());
  const std::string phase = v.m->Phase(r->jobID);
  // A tab in "ready" gets through, while one in "sending" is refused as busy. The phase is only a
  // reading of this moment: the callers' shared hold on the run lock does not come from here, so
  // take it first.
  if (phase != "wall" && phase != "ready" && phase != "takeover" && phase != "needs_you") {
    return base::Fail(livebrowser::errLiveBusy());
  }
  return r;
}

}  // namespace

// What a page save of the run reaches: the store, the view and the run's
// engine, the user's profile and answer bank, and the window's events.
static pageSaver saverFor(App& app, store::Store* st, liveView& v, std::shared_ptr<apply::Engine> engine,
                          onboarding::Service* onboard) {
  // Only the engine is shared by ownership. The app, store, view and onboarding service are
  // borrowed, so the saver must not outlive the caller's hold on the view.
  pageSaver s;
  s.store = st;
  s.live = v.m.get();
  // The engine is captured by value, which keeps it alive as long as this function object. A null
  // engine is reported only when a snapshot is asked for, so the gate can build a saver even for a
  // job without a run.
  s.snapshot = [engine](const base::Context& ctx, const std::string& job)
      -> base::Result<std::vector<apply::SnapshotField>> {
    if (engine == nullptr) return base::Fail(livebrowser::errNoLivePage());
    return engine->KeptSnapshot(ctx, job);
  };
  // The profile is merged anew at each call, so it can differ from the one the run carries in
  // savedOf.
  s.merged = [onboard]() -> base::Result<profile::Profile> {
    if (onboard == nullptr) return base::Fail(errNoProfile());
    TRY_ASSIGN(onboarding::Service::Merged m, onboard->merged());
    return std::move(m.working);
  };
  s.learn = [&app, onboard](const std::vector<apply::LearnedAnswer>& answers) -> base::Status {
    if (onboard == nullptr) return base::Fail(errNoProfile());
    return app.saveLearnedAnswers(*onboard, answers);
  };
  s.emit = [&app](std::string_view event) { app.emitAny(event, "{}"); };
  s.noted = [&v](const std::string& job, const apply::FieldResult& field, std::string_view value) {
    v.panel.noteSaved(job, field, value);
  };
  return s;
}

void App::saveDraft(const std::string& ref, const std::string& value, const std::string& fileChoice,
                    const liveRun& run) {
  const apply::FieldResult* field = nullptr;
  for (const apply::FieldResult& f : run.fields) {
    // A field without a label is passed over because the draft's key is built from the label. With
    // no match nothing is noted or stored and no event goes out.
    if (f.Ref == ref && !f.Label.empty()) {
      field = &f;
      break;
    }
  }
  if (field == nullptr) return;
  // The page shows the panel's fill there now; the page's own edits are
  // told from it.
  if (std::shared_ptr<liveView> v = liveNow()) v->panel.note(run.jobID, *field, base::TrimSpace(value));
  // The panel has been told by now, so it knows of the fill even when there is no store to write
  // to.
  store::Store* st = snapshot().store;
  if (st == nullptr) return;
  // The key comes from label, type and intent, not from the ref used to find the field. The value
  // is trimmed just as it was for the panel: " Yes " becomes "Yes" in both places, so stray spaces
  // never make the two differ.
  const store::Draft d{.FieldKey = liveDraftKey(field->Label, field->FieldType, field->Intent),
                       .Label = field->Label,
                       .FieldType = field->FieldType,
                       .Value = std::string(base::TrimSpace(value)),
                       .FileChoice = fileChoice};
  if (store::SaveDrafts(*st, run.jobID, std::vector<store::Draft>{d}, base::Now())) emitAny("jobs:changed", "{}");
}

base::Result<std::vector<apply::LearnedAnswer>> App::captureLiveAnswers(const std::string& tabID) {
  std::shared_ptr<liveView> v = liveNow();
  if (!v) return base::Fail(livebrowser::errNoLivePage());
  // The lock is tried, not waited for, so a caller gets errLiveBusy at once. The hold lasts to the
  // end of the function and so covers the page read and the save.
  std::optional<base::Gate::SharedHold> hold = v->applier->runLock().TryAcquireShared();
  if (!hold) return base::Fail(livebrowser::errLiveBusy());
  TRY_ASSIGN(liveRun run, idleRun(*v, tabID));
  // idleRun lets a tab at a wall through, so it is turned away here; "ready", "takeover" and
  // "needs_you" remain.
  if (v->m->Phase(run.jobID) == "wall") return base::Fail(livebrowser::errLiveBusy());
  auto [ctx, cancel] = base::WithTimeout(liveRunCtx(), 10 * base::Second);
  base::Result<savedPage> saved =
      savePage(ctx, saverFor(*this, snapshot().store, *v, run.engine, onboardingService()), false, savedOf(run, *v));
  // Cancelled before the result is looked at, so the deadline is released on success and failure
  // alike.
  cancel();
  if (!saved) return base::Fail(saved.error());
  return std::move(saved->learned);
}

// Runs the full save but drops the learned answers and returns nothing, so a caller cannot tell
// whether anything was stored.
void App::captureDrafts(const std::string& tabID) {
  base::Result<std::vector<apply::LearnedAnswer>> r = captureLiveAnswers(tabID);
  if (r) return;
  // A tab that closes while it fills, or whose page is already gone, has
  // nothing to store.
  if (base::Is(r.error(), livebrowser::errLiveBusy()) || base::Is(r.error(), livebrowser::errNoLivePage())) return;
  logErr("live drafts: " + r.error().Message());
}

base::Status App::LiveSaveForLater(std::string jobID) {
  // The access object has to stay in scope, since the view used below is reached through it.
  TRY_ASSIGN(liveAccess access, liveApplier());
  liveView& v = *access.view;
  std::optional<base::Gate::SharedHold> hold = v.applier->runLock().TryAcquireShared();
  if (!hold) return base::Fail(livebrowser::errLiveBusy());
  TRY_ASSIGN(liveRun run, idleRun(v, jobID));
  if (v.m->Phase(run.jobID) == "wall") return base::Fail(livebrowser::errLiveBusy());
  auto [ctx, cancel] = base::WithTimeout(liveRunCtx(), 20 * base::Second);
  base::Result<savedPage> saved =
      savePage(ctx, saverFor(*this, snapshot().store, v, run.engine, onboardingService()), true, savedOf(run, v));
  cancel();
  if (!saved) return base::Fail(saved.error());
  return base::Ok();
}

namespace {

liveSender senderFor(pageSaver saver, adapterRuntime* platform, base::Context parent,
                     const std::function<base::Result<std::string>(const std::string&)>& reason,
                     const std::function<base::Result<pipeline::ApplyAttempt>(
                         const std::string&, const pipeline::Service::SendOp&)>& send) {
  liveSender s;
  s.saver = std::move(saver);
  s.reason = reason;
  s.sendFromTab = send;
  // Without a platform runtime the function stays empty, and that emptiness is how the sender
  // shows that releases cannot be checked.
  if (platform != nullptr) {
    s.verify = [platform](const std::string& id, const std::string& digest) { return platform->verify(id, digest); };
  }
  s.parent = std::move(parent);
  return s;
}

// The pipeline's send reason for the job through the app's call gate.
std::function<base::Result<std::string>(const std::string&)> reasonVia(App& app) {
  return [&app](const std::string& job) {
    return app.call<std::string>([&](const base::Context& ctx, pipeline::Service& svc) -> base::Result<std::string> {
      return svc.LiveSendReason(ctx, job);
    });
  };
}

}  // namespace

liveGate App::liveSendGate(const std::string& jobID) {
  std::shared_ptr<liveView> v = liveNow();
  // With no live view the answer is "busy" with no fields named, and the digest stays empty.
  if (!v) return {false, std::string(kSendBusy), {}};
  std::optional<liveRun> run = v->applier->runFor(jobID);
  std::optional<sendTab> tab;
  if (run) tab = sendTab{.run = savedOf(*run, *v), .engine = run->engine};
  // The send function is null because the gate only asks; a sender built here must not be handed
  // to liveSubmit.
  liveSender s = senderFor(
      saverFor(*this, snapshot().store, *v, run ? run->engine : nullptr, onboardingService()),
      v->applier->Platform, liveRunCtx(), reasonVia(*this), nullptr);
  // The qualifier is needed: inside this member the plain name would find the member itself, not
  // the free function.
  return app::liveSendGate(s, tab, jobID);
}

base::Status App::LiveSubmit(std::string jobID, std::string shown) {
  TRY_ASSIGN(liveAccess access, liveApplier());
  liveView& v = *access.view;
  std::optional<base::Gate::SharedHold> hold = v.applier->runLock().TryAcquireShared();
  if (!hold) return base::Fail(livebrowser::errLiveBusy());
  // The phase is not checked here as idleRun does for the saves; the move to "sending" inside
  // liveSubmit decides whether this send may go on.
  base::Result<liveRun> run = v.keptLiveFor(jobID);
  if (!run) return base::Fail(livebrowser::errNoLivePage());
  liveSender s = senderFor(
      saverFor(*this, snapshot().store, v, run->engine, onboardingService()), v.applier->Platform,
      liveRunCtx(), reasonVia(*this),
      [this](const std::string& job, const pipeline::Service::SendOp& op) {
        return call<pipeline::ApplyAttempt>(
            [&](const base::Context& ctx, pipeline::Service& svc) -> base::Result<pipeline::ApplyAttempt> {
              return svc.SendFromTab(ctx, job, op);
            });
      });
  return liveSubmit(s, sendTab{.run = savedOf(*run, v), .engine = run->engine}, shown);
}

void App::bindLiveSend(shell::Bindings& b) {
  b.Bind("LiveSaveForLater", std::function([this](std::string id) { return LiveSaveForLater(std::move(id)); }));
  // With the digest of what the panel showed when the user said yes.
  b.Bind("LiveSubmit", std::function([this](std::string id, std::string shown) {
           return LiveSubmit(std::move(id), std::move(shown));
         }));
  // Asked before the panel offers to send: the same gate a press of the
  // page's own submit control meets.
  b.Bind("LiveSendCheck", std::function([this](std::string id) -> base::Result<liveGate> {
           // Called only for its error, so the interface learns why the live view cannot be
           // reached instead of getting a plain "busy" from the gate.
           TRY_ASSIGN(liveAccess access, liveApplier());
           (void)access;
           return liveSendGate(id);
         }));
  b.Bind("LiveSaveAnswers", std::function([this](std::string id) -> base::Result<std::vector<apply::LearnedAnswer>> {
           TRY_ASSIGN(liveAccess access, liveApplier());
           (void)access;
           return captureLiveAnswers(id);
         }));
}

}  // namespace kestrova::app
