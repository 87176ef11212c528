// The auto-mode bindings, the hooks the account bindings call around
// sign-ins and sign-outs, and auto mode's desktop notifications.
#include "app/app.h"
#include "pipeline/auto_mode.h"
#include "platform/shell/bindings.h"
#include "platform/shell/notify.h"

namespace kestrova::app {

namespace {

// Passes the page's auto-mode calls to the pipeline service, folding a status and error pair into
// one result where the service returns both. Account changes arrive through two hooks that fetch
// the service themselves and only log a failure. Desktop notices go to the notifier from the
// options or else to the freedesktop one, after a one-time setup that decides whether this App
// shows any.
constexpr std::string_view kNotifierName = "Kestrova";
constexpr std::string_view kAutoNoteID = "auto-mode";

// The freedesktop service has no per-program right to notify: a program
// that can reach it may show notifications.
class freedesktop final : public desktopNotifier {
 public:
  base::Status Init() override { return shell::NotifyInit(kNotifierName); }
  base::Result<bool> Authorized() override { return true; }
  base::Result<bool> RequestAuthorization() override { return true; }
  base::Status Send(std::string_view id, std::string_view title, std::string_view body) override {
    return shell::Notify(kNotifierName, id, title, body);
  }
};

// The status with the service's error winning, as the page receives it.
base::Result<pipeline::AutoStatus> answer(std::pair<pipeline::AutoStatus, base::Status> r) {
  // An error drops the status that came with it: the caller gets one or the other.
  if (!r.second) return base::Fail(r.second.error());
  return std::move(r.first);
}

}  // namespace

std::shared_ptr<desktopNotifier> freedesktopNotifier() { return std::make_shared<freedesktop>(); }

base::Result<pipeline::AutoStatus> App::GetAutoStatus() {
  return call<pipeline::AutoStatus>(
      [](const base::Context& ctx, pipeline::Service& s) { return answer(s.GetAutoStatus(ctx)); });
}

base::Result<pipeline::AutoStatus> App::AcceptAutoAuthorization(std::string version) {
  return call<pipeline::AutoStatus>([&](const base::Context& ctx, pipeline::Service& s) {
    return s.AcceptAutoAuthorization(ctx, version);
  });
}

base::Result<pipeline::AutoStatus> App::PauseAuto() {
  // The reason records that the user asked for this pause; signing out uses another one.
  return call<pipeline::AutoStatus>([](const base::Context& ctx, pipeline::Service& s) {
    return answer(s.PauseAuto(ctx, pipeline::kPauseUser));
  });
}

base::Result<pipeline::AutoStatus> App::ResumeAuto() {
  return call<pipeline::AutoStatus>(
      [](const base::Context& ctx, pipeline::Service& s) { return answer(s.ResumeAuto(ctx)); });
}

base::Result<std::vector<pipeline::YourselfJob>> App::ApplyYourselfJobs() {
  return call<std::vector<pipeline::YourselfJob>>(
      [](const base::Context& ctx, pipeline::Service& s) { return s.ApplyYourselfJobs(ctx); });
}

void App::bindAuto(shell::Bindings& b) {
  b.Bind("GetAutoStatus", std::function([this]() { return GetAutoStatus(); }));
  b.Bind("AcceptAutoAuthorization", std::function([this](std::string version) {
           return AcceptAutoAuthorization(std::move(version));
         }));
  b.Bind("PauseAuto", std::function([this]() { return PauseAuto(); }));
  b.Bind("ResumeAuto", std::function([this]() { return ResumeAuto(); }));
  b.Bind("ApplyYourselfJobs", std::function([this]() { return ApplyYourselfJobs(); }));
}

// Copies the pointer and context under mu_, so callers work without the lock and their service
// stays alive even if svc_ changes. The pointer may be null, which callers must check; without a
// run context they get the background one.
std::pair<std::shared_ptr<pipeline::Service>, base::Context> App::service() {
  std::lock_guard lock(mu_);
  return {svc_, hasRunCtx_ ? runCtx_ : base::Background()};
}

// Returns nothing, so a pause that fails is logged and cannot stop the sign-out.
void App::pauseAutoSignedOut() {
  auto [svc, ctx] = service();
  if (!svc) return;
  auto [status, err] = svc->PauseAuto(ctx, pipeline::kPauseSignedOut);
  if (!err) logErr("pause auto mode after signing out: " + err.error().Message());
}

void App::checkAutoAccount() {
  auto [svc, ctx] = service();
  if (!svc) return;
  auto [status, err] = svc->CheckAutoAccount(ctx);
  if (!err) logErr("check auto mode's account after signing in: " + err.error().Message());
}

void App::notify(std::string_view title, std::string_view body) {
  {
    // Held just for this check; the notifier is called without mu_.
    std::lock_guard lock(mu_);
    if (!window_) return;
  }
  // The fallback has no state of its own, so a new object on each call still fits a setup that ran
  // only once.
  std::shared_ptr<desktopNotifier> notes = o_.Notifier ? o_.Notifier : freedesktopNotifier();
  // An early return still counts as done: after a failed Init or a denied request, notesOn_ stays
  // false and later notices are dropped without another try. Callers arriving meanwhile wait here,
  // so they read a settled flag.
  std::call_once(notesOnce_, [&] {
    if (base::Status s = notes->Init(); !s) {
      logErr("desktop notifications: " + s.error().Message());
      return;
    }
    base::Result<bool> allowed = notes->Authorized();
    if (allowed && !*allowed) {
      base::Result<bool> granted = notes->RequestAuthorization();
      if (!granted || !*granted) return;
    }
    notesOn_.store(true);
  });
  if (!notesOn_.load()) return;
  // A failed send is only logged and leaves notesOn_ set, so the next notice is tried again.
  if (base::Status s = notes->Send(kAutoNoteID, title, body); !s) {
    logErr("desktop notification: " + s.error().Message());
  }
}

}  // namespace kestrova::app
