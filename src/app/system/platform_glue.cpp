// App's side of the adapter runtime and the platform integrations on the
// settings screen: the runtime over the manager made at start-up, the
// bindings that reach the manager, the reset of the update data and the
// background catalog checks.
#include <thread>

#include "app/app.h"
#include "base/format.h"
#include "base/log.h"
#include "i18n/i18n.h"

namespace kestrova::app {

platformRuntime::obtained App::platformNow() {
  // Neither manager nor error means startIntegrations hasn't stored its result yet; after it has,
  // at least one of the two is set.
  platformManager pm = platformIntegrations();
  // Before start-up has made the manager there is nothing to hand over
  // yet; the runtime must not settle on a lesser one.
  if (!pm.manager && !pm.err) return runtime_->loadedManager();
  return runtime_->manager([pm] { return platformRuntime::obtained{pm.manager, pm.err}; });
}

PlatformIntegrations App::platformView() {
  platformRuntime::obtained got = platformNow();
  std::optional<integrations::IntegrationState> state;
  std::optional<base::Error> ts;
  if (got.manager) {
    state = got.manager->State();
    ts = got.manager->TimestampError();
  }
  credentialView cred = credentials();
  bool signedIn = cred.hasClient && (!cred.token.empty() || cred.session != nullptr);
  bool dirKnown = !dataDir().empty();
  // The error goes to the view only beside a manager, where it means the reduced one is in use.
  // Without a manager, state is empty and platformIntegrationAction reports the error itself.
  return platformViewOf(state, got.manager ? got.err : std::nullopt, dirKnown, ts, signedIn);
}

// Common path of the actions that change or check packages: enter the call gate, get the manager,
// run the action, then build the view. The action runs before this returns, so callers' lambdas
// may capture their arguments by reference.
App::platformAnswer App::platformIntegrationAction(
    const std::function<integrations::Outcome(integrations::Manager&, const base::Context&)>& action) {
  if (!calls_.enter()) {
    return {PlatformIntegrations{}, errShuttingDown()};
  }
  gatePass pass(&calls_);
  platformRuntime::obtained got = platformNow();
  // A manager together with an error is the reduced one; it serves installed packages but takes no
  // update actions until ResetPlatformIntegrationCache replaces it.
  if (got.manager && got.err) {
    return {platformView(),
            i18n::E("platform updates are paused until the update data is reset",
                    "as atualizações de plataformas estão pausadas até que os dados de atualização sejam redefinidos")};
  }
  if (!got.manager) return {platformView(), platformError(got.err)};
  integrations::Outcome out = action(*got.manager, snapshot().runCtx);
  // The view is built after the action, so it shows the new state even when the action failed.
  return {platformView(), platformError(out.Err)};
}

App::platformAnswer App::GetPlatformIntegrations() { return {platformView(), std::nullopt}; }

App::platformAnswer App::CheckPlatformIntegrationUpdates() {
  return platformIntegrationAction([](integrations::Manager& m, const base::Context& ctx) { return m.Check(ctx); });
}

namespace {
base::Error noPlatform() { return i18n::E("no platform was given", "nenhuma plataforma foi informada"); }
}  // namespace

App::platformAnswer App::UpdatePlatformIntegration(std::string id, std::string digest, std::string policy) {
  if (id.empty()) return {platformView(), noPlatform()};
  return platformIntegrationAction([&](integrations::Manager& m, const base::Context& ctx) {
    return m.UpdateApproved(ctx, id, digest, policy);
  });
}

// Tells whether a retry needs a new catalog check rather than another download. An expired catalog
// decides for every platform; otherwise the platform's own code does: "expired" or
// "policy_changed" gives true, another code or an unknown id gives false.
bool retryChecks(const integrations::IntegrationState& st, std::string_view id) {
  if (st.Expired) return true;
  for (const integrations::IntegrationInfo& i : st.Integrations) {
    if (i.ID == id) return i.ErrorCode == "expired" || i.ErrorCode == "policy_changed";
  }
  return false;
}

App::platformAnswer App::RetryPlatformIntegration(std::string id) {
  // An empty id must stop here: Manager::Update takes "" as "all platforms", so a retry without an
  // id would update everything.
  if (id.empty()) return {platformView(), noPlatform()};
  return platformIntegrationAction([&](integrations::Manager& m, const base::Context& ctx) {
    return retryChecks(m.State(), id) ? m.Check(ctx) : m.Update(ctx, id);
  });
}

App::platformAnswer App::UpdateAllPlatformIntegrations() {
  return platformIntegrationAction(
      [](integrations::Manager& m, const base::Context& ctx) { return m.Update(ctx, ""); });
}

App::platformAnswer App::SetPlatformIntegrationAutoUpdate(bool on) {
  return platformIntegrationAction([on](integrations::Manager& m, const base::Context&) { return m.SetAutoUpdate(on); });
}

App::platformAnswer App::SetPlatformIntegrationBeta(bool on) {
  return platformIntegrationAction([on](integrations::Manager& m, const base::Context&) { return m.SetBetaEnabled(on); });
}

// Doesn't go through platformIntegrationAction, which refuses to act while the reduced manager is
// in place, the very state this is meant to end.
App::platformAnswer App::ResetPlatformIntegrationCache() {
  if (!calls_.enter()) return {platformView(), errShuttingDown()};
  gatePass pass(&calls_);
  auto failed = [this](const base::Error& e) -> platformAnswer {
    return {platformView(), i18n::Errorf("couldn't reset the platform update data: %v",
                                         "não foi possível redefinir os dados de atualização das plataformas: %v", e)};
  };
  base::Result<integrations::Config> cfg = platformIntegrationConfig();
  if (!cfg) return failed(cfg.error());
  // Reset needs a folder to work on, so a missing data folder is reported before the hook or the
  // reset runs.
  if (cfg->Dir.empty()) return failed(integrations::ErrNoCacheDir);
  if (o_.IntegrationsHook) o_.IntegrationsHook(*cfg);
  base::Result<std::shared_ptr<integrations::Manager>> m = integrations::Reset(*cfg);
  if (!m) return failed(m.error());
  // Both holders must change: the runtime hands out its loaded manager, and platform_ is what
  // platformNow reads first. Storing platform_ without an error also lifts the pause on updates.
  runtime_->replace(*m);
  {
    std::lock_guard lock(mu_);
    platform_ = platformManager{*m, std::nullopt};
  }
  // At start-up the checks don't begin if the manager came with an error, so they get another
  // chance here. A loop already running makes this call return early.
  startPlatformIntegrationChecks();
  return {platformView(), std::nullopt};
}

// Starts at most one background loop, and only for a full manager whose state is enabled. The
// thread holds the link, the runtime and a manager, but not App, so it doesn't keep App alive
// while it sleeps.
void App::startPlatformIntegrationChecks() {
  platformRuntime::obtained got = platformNow();
  if (got.err || !got.manager) return;
  if (!got.manager->State().Enabled) return;
  if (!platformLoop_.start()) return;
  std::shared_ptr<link> ln = link_;
  std::shared_ptr<platformRuntime> rt = runtime_;
  std::shared_ptr<integrations::Manager> first = got.manager;
  base::Duration tick = o_.PlatformCheckTick > base::Duration() ? o_.PlatformCheckTick : 60 * base::Second;
  std::thread([ln, rt, first, tick]() mutable {
    platformSchedule schedule;
    // Moved rather than copied, so after a reset the thread holds no second reference to the old
    // manager.
    std::shared_ptr<integrations::Manager> m = std::move(first);
    for (;;) {
      // Declared outside the inner block because the sleep needs it after App has been released.
      base::Context ctx = base::Background();
      {
        // App is held for one pass only. The gate pass is destroyed before the link use, so the
        // gate is left while App still exists, and both are gone before the sleep.
        linkUse use(ln);
        App* app = use.app();
        if (app == nullptr || !app->calls_.enter()) return;
        gatePass pass(&app->calls_);
        ctx = app->snapshot().runCtx;
        if (ctx.Done()) return;
        platformRuntime::obtained now = rt->loadedManager();
        // Picks up the manager put in by a reset; if the runtime has none, or one with an error,
        // the previous manager stays in use.
        if (now.manager && !now.err) m = now.manager;
        base::Time t = base::Now();
        schedule.step(
            t,
            [&] {
              integrations::Outcome out = m->Check(ctx);
              if (!out.Err) base::Log("scheduled platform integration check: " + out.Err.error().Message());
              // Tells the schedule whether the check succeeded.
              return out.Err.has_value();
            },
            [&] { (void)m->ResumePending(ctx); });
      }
      // Ends the thread when the run context is cancelled, without waiting out the rest of the
      // tick.
      if (!base::SleepFor(ctx, tick)) return;
    }
  }).detach();
}

void App::fetchRecipes() {
  // The error beside the manager is ignored on purpose: the reduced manager can have packages to
  // fetch too.
  std::shared_ptr<integrations::Manager> m = platformNow().manager;
  if (!m || !m->Missing()) return;
  // The thread keeps App (through the link) and its place in the gate until
  // it ends; shutdown's cancelled run context cuts the download short.
  auto use = std::make_shared<linkUse>(link_);
  // The link is tested first, so the gate is entered only when App is there. A successful enter
  // must be matched by the gatePass inside the thread; a return added between the two would leave
  // the gate occupied.
  if (use->app() == nullptr || !calls_.enter()) return;  // start-up failed or shutdown began
  std::thread([use, m] {
    App* app = use->app();
    gatePass pass(&app->calls_);
    base::Context ctx = app->snapshot().runCtx;
    if (base::Status s = m->FetchBaseline(ctx); !s) {
      base::Log("download the built-in form recipes: " + s.error().Message());
    }
  }).detach();
}

// The bound functions capture this, so App must outlive their use.
void App::bindPlatformIntegrations(shell::Bindings& b) {
  // An answer may carry both a view and an error, but a binding returns one or the other: with an
  // error the view is dropped.
  auto wrap = [](platformAnswer a) -> base::Result<PlatformIntegrations> {
    if (a.err) return base::Fail(*a.err);
    return std::move(a.view);
  };
  b.Bind("GetPlatformIntegrations",
         std::function([this, wrap]() { return wrap(GetPlatformIntegrations()); }));
  b.Bind("CheckPlatformIntegrationUpdates",
         std::function([this, wrap]() { return wrap(CheckPlatformIntegrationUpdates()); }));
  b.Bind("UpdatePlatformIntegration", std::function([this, wrap](std::string id, std::string digest, std::string policy) {
           return wrap(UpdatePlatformIntegration(std::move(id), std::move(digest), std::move(policy)));
         }));
  b.Bind("RetryPlatformIntegration",
         std::function([this, wrap](std::string id) { return wrap(RetryPlatformIntegration(std::move(id))); }));
  b.Bind("UpdateAllPlatformIntegrations",
         std::function([this, wrap]() { return wrap(UpdateAllPlatformIntegrations()); }));
  b.Bind("SetPlatformIntegrationAutoUpdate",
         std::function([this, wrap](bool on) { return wrap(SetPlatformIntegrationAutoUpdate(on)); }));
  b.Bind("SetPlatformIntegrationBeta",
         std::function([this, wrap](bool on) { return wrap(SetPlatformIntegrationBeta(on)); }));
  b.Bind("ResetPlatformIntegrationCache",
         std::function([this, wrap]() { return wrap(ResetPlatformIntegrationCache()); }));
}

}  // namespace kestrova::app
