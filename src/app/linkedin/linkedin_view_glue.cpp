// The in-app LinkedIn view in the app: made at start-up with the shared
// LinkedIn host on the profile folder, closed at shutdown, its bindings, and
// the LinkedIn plain-window hand-off that frees the folder around it.
#include "app/app.h"
#include "app/applier/browser_applier.h"
#include "app/linkedin/linkedin_window.h"
#include "base/log.h"
#include "i18n/i18n.h"
#include "linkedin/host.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {

const base::Error& errLinkedInWindowBusy() {
  static const base::Error e = i18n::E("the assisted LinkedIn window is busy: stop its step first",
                                       "a janela do LinkedIn está ocupada: pare o passo atual primeiro");
  return e;
}

base::Status releaseStoppingStep(const base::Context& ctx, const std::function<base::Status()>& release,
                                 const std::function<void()>& stop_step, base::Duration every) {
  auto busy = [](const base::Status& st) { return !st && base::Is(st.error(), errLinkedInWindowBusy()); };
  base::Status st = release();
  if (!busy(st)) return st;
  // The step ends on its own thread once stopped; the window is free after.
  stop_step();
  for (int i = 0; i < 40; ++i) {
    TRY(base::SleepFor(ctx, every));
    st = release();
    if (!busy(st)) return st;
  }
  return st;
}

std::shared_ptr<linkedInLive> App::linkedInView() {
  std::lock_guard lock(mu_);
  return liLive_;
}

void App::startLinkedInLive() {
  std::string dir;
  {
    std::lock_guard lock(mu_);
    if (liLive_ || !store_) return;
    dir = dir_ + "/browser-profile";
  }
  // The view's hooks go through the link: the host's threads may call them
  // while App is going.
  std::shared_ptr<link> ln = link_;
  linkedInLive::Hooks hooks;
  hooks.emit = [ln](std::string_view event, std::string_view payload) {
    linkUse use(ln);
    if (use.app() != nullptr) use.app()->emitAny(event, payload);
  };
  hooks.log = [ln](std::string_view line) {
    linkUse use(ln);
    if (use.app() != nullptr) use.app()->logErr(line);
  };
  // Closing the view also gives back the assisted LinkedIn window, which
  // refuses while a step of the user's is open in it.
  hooks.releaseWindow = [ln]() -> base::Status {
    linkUse use(ln);
    return use.app() != nullptr ? use.app()->releaseLinkedInWindow() : base::Ok();
  };
  auto v = linkedInLive::make(std::move(hooks), dir);
  v->start();
  std::lock_guard lock(mu_);
  liLive_ = std::move(v);
}

void App::stopLinkedInLive() {
  std::shared_ptr<linkedInLive> v = linkedInView();
  if (v) v->stop();
}

LinkedInLive App::GetLinkedInLive() {
  std::shared_ptr<linkedInLive> v = linkedInView();
  if (!v) return LinkedInLive{.Open = false, .Kind = "", .Window = true};
  return v->state();
}

base::Result<livebrowser::Session> App::LinkedInLiveConnect(int64_t width, int64_t height, double scale) {
  std::shared_ptr<linkedInLive> v = linkedInView();
  if (!v) return base::Fail(errNoLinkedInView());
  return v->connect(width, height, scale);
}

base::Status App::LinkedInLiveResize(int64_t width, int64_t height, double scale) {
  std::shared_ptr<linkedInLive> v = linkedInView();
  if (!v) return base::Fail(errNoLinkedInView());
  return v->resize(width, height, scale);
}

base::Status App::LinkedInLiveClose() {
  TRY_ASSIGN(gatePass pass, enter());
  std::shared_ptr<linkedInLive> v = linkedInView();
  if (!v) return base::Ok();  // no view: no assistant window shown in it either
  return v->close();
}

base::Status App::LinkedInUseWindow() {
  TRY_ASSIGN(gatePass pass, enter());
  std::shared_ptr<linkedInLive> v = linkedInView();
  if (!v) return base::Fail(errNoLinkedInView());
  return v->useWindow();
}

base::Status App::googleHandoffLinkedIn(const base::Context& ctx, const std::string& address, Handoff h) {
  std::shared_ptr<linkedInLive> v = linkedInView();
  if (!v) return base::Fail(errNoLinkedInView());
  std::string dir;
  {
    std::lock_guard lock(mu_);
    dir = dir_ + "/browser-profile";
  }
  std::shared_ptr<linkedin::Host> host = v->host();
  const bool wasOff = host->Off();
  auto release = std::make_shared<linkedin::ReleaseFunc>();
  h.Prepare = [this, v, host, dir, release](const base::Context& c) -> base::Status {
    // A step open in the assisted window is stopped for the hand-off.
    TRY(releaseStoppingStep(c, [v] { return v->close(); }, [this] { (void)StopLinkedInAssist(); }));
    TRY(host->DisableWhenIdle(c, 400 * base::Millisecond, [this] {
      emitValue("google:handoff", GoogleHandoff{.Profile = "linkedin", .Phase = "queued"});
    }));
    v->set([](LinkedInLive& st) {
      st.Open = false;
      st.Kind.clear();
    });
    auto held = linkedin::HoldProfile(c, dir);
    if (!held) {
      host->Enable();
      return base::Fail(held.error());
    }
    *release = *held;
    return base::Ok();
  };
  h.Finish = [host, release, wasOff] {
    if (*release) (*release)();
    if (!wasOff) host->Enable();
  };
  return h.Run(ctx, dir, address);
}

void App::bindLinkedInLive(shell::Bindings& b) {
  b.Bind("GetLinkedInLive", std::function([this]() -> base::Result<LinkedInLive> { return GetLinkedInLive(); }));
  b.Bind("LinkedInLiveConnect", std::function([this](int64_t width, int64_t height, double scale) {
           return LinkedInLiveConnect(width, height, scale);
         }));
  b.Bind("LinkedInLiveResize", std::function([this](int64_t width, int64_t height, double scale) {
           return LinkedInLiveResize(width, height, scale);
         }));
  b.Bind("LinkedInLiveClose", std::function([this]() { return LinkedInLiveClose(); }));
  b.Bind("LinkedInUseWindow", std::function([this]() { return LinkedInUseWindow(); }));
}

}  // namespace kestrova::app
