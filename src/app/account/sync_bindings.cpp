// The profile sync bindings and the engine's wiring into App.
#include "app/app.h"
#include "app/gate.h"
#include "auth/session.h"
#include "base/log.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {

// The callbacks look things up in the App at each call and copy nothing here, so the engine can
// exist before the store is open. They hold this, so the engine must not outlive the App.
std::unique_ptr<profileSync> App::newSync() {
  syncDeps d;
  d.store = [this]() -> base::Result<store::Store*> {
    view v = snapshot();
    // Checked before the null store, so that a failed start reports its own error and not "still
    // starting".
    if (v.initErr) return base::Fail(*v.initErr);
    if (v.store == nullptr) return base::Fail(errStillStarting());
    return v.store;
  };
  d.prefs = o_.Prefs;
  d.identity = [this] { return identity(); };
  d.loadSeen = [this]() -> base::Result<profile::Seen> {
    onboarding::Service* o = onboardingService();
    // Without the service the step has to fail, since a snapshot built without this data would
    // differ from the real one. The name below is a mere fallback, so there the same case gives an
    // empty string.
    if (o == nullptr) return base::Fail(errStillStarting());
    return o->loadSeen();
  };
  d.workingName = [this]() -> std::string {
    onboarding::Service* o = onboardingService();
    if (o == nullptr) return "";
    base::Result<onboarding::Service::Merged> m = o->merged();
    return m ? m->working.Basics.Name : "";
  };
  d.deviceName = [] { return deviceName(); };
  d.emit = [this](std::string_view event, const std::string& payload) { emitAny(event, payload); };
  // Tells the thread's step whether it may run; an entry that was granted is given back through
  // leaveGate.
  d.enterGate = [this] { return calls_.enter(); };
  d.leaveGate = [this] { calls_.leave(); };
  d.log = [this](std::string_view line) { logErr(line); };
  // clock, tick and debounce keep their defaults: the system clock, 30 s and 3 s.
  return std::make_unique<profileSync>(std::move(d));
}

// A static key goes before a session. With no client, no session or no signed-in user the result
// has ok false, which the engine takes as nobody signed in. accMu_ is held just while the identity
// is put together, not during the step that uses it, so a sign-out can happen in between.
syncIdentity App::identity() {
  std::lock_guard lock(accMu_);
  if (!api_) return {};
  if (api_->HasCredentials() && !api_->Credentials().second.empty()) {
    return syncIdentity{.base = base_, .user = "token", .client = api_, .ok = true};
  }
  if (!session_) return {};
  // Bound to the sign-in of this moment: a sign-out or another sign-in
  // while a step runs fails its requests instead of syncing someone else.
  auth::Pin pin = session_->Pin();
  // The sync state is matched by base and user, so a sign-in without a user ID cannot be used and
  // counts as signed out.
  if (!pin.OK || pin.UserID.empty()) return {};
  return syncIdentity{.base = base_,
                      .user = pin.UserID,
                      .client = api_->WithSession(session_->Pinned(pin)),
                      .ok = true};
}

// To be called once the store is open, because the thread runs its first step at once.
void App::startProfileSync(const base::Context& ctx) { sync_->start(ctx); }

// May be called at any time: before the thread has started the kick is dropped, and the first step
// picks up the change anyway.
void App::kickSync() { sync_->kick(); }

namespace {

// A sync call admitted like a store call: refused while starting, after a
// failed start and once shutdown began; an exception becomes the internal
// error after a crash record.
template <class T>
base::Result<T> admitted(App& app, const std::function<base::Result<T>()>& fn) {
  // A refusal returns from here with its error. Otherwise pass stays in scope until fn has
  // finished, network requests included.
  TRY_ASSIGN(gatePass pass, app.enter());
  try {
    return fn();
  } catch (...) {
    return base::Fail(panicked("binding"));
  }
}

}  // namespace

// Not wrapped in admitted: before the store is open, the error comes from the store callback in
// newSync.
base::Result<SyncStatus> App::GetSyncStatus() { return sync_->status(); }

base::Result<SyncResult> App::ReconcileProfile() {
  // True asks for the account's copy even if nothing changed here. T is spelled out because it
  // cannot be deduced from a lambda.
  return admitted<SyncResult>(*this, [&] { return sync_->step(callCtx(), true); });
}

base::Result<SyncResult> App::SyncProfileNow() {
  // False keeps the step off the network when there is no local change to send.
  return admitted<SyncResult>(*this, [&] { return sync_->step(callCtx(), false); });
}

base::Result<SyncResult> App::ResolveProfileConflict(std::string keep) {
  // admitted runs the lambda before it returns, so holding keep by reference is enough.
  return admitted<SyncResult>(*this, [&] { return sync_->resolveConflict(callCtx(), keep); });
}

base::Result<SyncResult> App::ResolveOtherProfile(std::string choice) {
  return admitted<SyncResult>(*this, [&] { return sync_->resolveOther(callCtx(), choice); });
}

base::Result<SyncResult> App::MergeProfiles() {
  return admitted<SyncResult>(*this, [&] { return sync_->merge(callCtx()); });
}

base::Result<SyncResult> App::UndoProfileReplace() {
  return admitted<SyncResult>(*this, [&] { return sync_->undo(callCtx()); });
}

// Takes no context because it sends nothing: after turning sync on, the exchange is left to the
// next step.
base::Result<SyncStatus> App::SetProfileSync(bool on) { return sync_->setEnabled(on); }

base::Result<SyncStatus> App::DeleteSyncedProfile() {
  return admitted<SyncStatus>(*this, [&] { return sync_->deleteCopy(callCtx()); });
}

// The strings are the names the page calls, so renaming one breaks the page. Wrapping in
// std::function makes argument and result types part of what Bind receives. The lambdas hold this,
// so the bindings must not be called once the App is gone.
void App::bindSync(shell::Bindings& b) {
  b.Bind("GetSyncStatus", std::function([this]() { return GetSyncStatus(); }));
  b.Bind("ReconcileProfile", std::function([this]() { return ReconcileProfile(); }));
  b.Bind("SyncProfileNow", std::function([this]() { return SyncProfileNow(); }));
  b.Bind("ResolveProfileConflict",
         std::function([this](std::string keep) { return ResolveProfileConflict(std::move(keep)); }));
  b.Bind("ResolveOtherProfile",
         std::function([this](std::string choice) { return ResolveOtherProfile(std::move(choice)); }));
  b.Bind("MergeProfiles", std::function([this]() { return MergeProfiles(); }));
  b.Bind("UndoProfileReplace", std::function([this]() { return UndoProfileReplace(); }));
  b.Bind("SetProfileSync", std::function([this](bool on) { return SetProfileSync(on); }));
  b.Bind("DeleteSyncedProfile", std::function([this]() { return DeleteSyncedProfile(); }));
}

}  // namespace kestrova::app
