#include "app/app.h"

#include <filesystem>
#include <future>
#include <map>

#include "api/address.h"
#include "app/applier/browser_applier.h"
#include "app/live/live.h"
#include "app/live/live_send.h"
#include "app/datadir.h"
#include "base/files.h"
#include "base/log.h"
#include "crash/guard.h"
#include "i18n/i18n.h"
#include "profile/merge.h"
#include "store/profile_layers.h"

namespace kestrova::app {

const base::Error& errNoProfile() {
  static const base::Error err = i18n::E("no profile yet: complete onboarding first",
                                         "ainda não há perfil: conclua a configuração inicial primeiro");
  return err;
}

namespace {

// What shutdown had to leave running: kept until the process ends, so the
// database stays open under the calls and work still inside it.
void keepUntilExit(std::shared_ptr<void> held) {
  static std::mutex mu;
  static auto* kept = new std::vector<std::shared_ptr<void>>();  // never destroyed
  std::lock_guard lock(mu);
  kept->push_back(std::move(held));
}

// Private copies of résumés under review are held for one run only; a run
// that ended without dropping its review (a crash, a kill) left one behind.
void removeStaleResumeCopies(const std::string& files_dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(files_dir, ec);
  if (ec) return;  // no files folder yet
  for (const std::filesystem::directory_entry& e : it) {
    std::string name = e.path().filename().string();
    if (!name.starts_with(".pending-resume-")) continue;
    if (base::Status gone = base::RemoveAll(e.path().string()); !gone) {
      base::Log("resume review: remove an earlier pending copy: " + gone.error().Message());
    }
  }
}

}  // namespace

App::App(AppOptions o) : o_(std::move(o)), link_(std::make_shared<link>()) {
  link_->app = this;
  if (!o_.DataDir) o_.DataDir = [] { return DataDir(); };
  if (!o_.Notifier) o_.Notifier = freedesktopNotifier();
  initAccount();
  sync_ = newSync();
  liAssist_ = newLinkedInAssist();
}

App::~App() {
  sync_.reset();  // its thread calls into App
  liAssist_.reset();  // so do its step threads
  if (hookedReporter_) {
    o_.Reporter->SetOnRecord({});
    o_.Reporter->SetLiterals({});
  }
  {
    std::unique_lock lock(link_->mu);  // waits for hooks running inside App
    link_->app = nullptr;
    link_->cv.wait(lock, [&] { return link_->uses == 0; });
  }
  waitUploads();
  // The onboarding service waits for its background work, which may still
  // call into the pipeline: it goes first, outside the lock those calls take.
  std::unique_ptr<onboarding::Service> onboard;
  {
    std::lock_guard lock(mu_);
    if (shutDown_ && (leftOpen_ || !calls_.closeAndWait(base::Duration(0)))) {
      keepUntilExit(std::move(svc_));
      keepUntilExit(std::move(wiring_));
      keepUntilExit(std::move(store_));
      // Its background work may still be running inside it.
      keepUntilExit(std::shared_ptr<onboarding::Service>(std::move(onboard_)));
    }
    onboard = std::move(onboard_);
  }
}

App::view App::snapshot() const {
  std::lock_guard lock(mu_);
  return view{initErr_, pipeErr_, store_.get(), svc_.get(), runCtx_};
}

bool App::started() const {
  std::lock_guard lock(mu_);
  return svc_ != nullptr;
}

// The page's calls are answered "app is still starting" until start-up
// ends; this tells it they are admitted now (or what start-up failed with,
// which they answer from then on), so it reads again without waiting.
void App::emitStarted() {
  std::string error;
  {
    std::lock_guard lock(mu_);
    if (initErr_) error = initErr_->Message();
    else if (pipeErr_) error = pipeErr_->Message();
  }
  emitValue("app:started", std::map<std::string, std::string>{{"error", error}});
}

std::string App::dataDir() const {
  std::lock_guard lock(mu_);
  return dir_;
}

std::string App::filesDir() const {
  std::lock_guard lock(mu_);
  if (!filesDir_.empty()) return filesDir_;
  return dir_.empty() ? "" : dir_ + "/files";
}

void App::emitAny(std::string_view event, std::string_view payload_json) {
  std::shared_ptr<WindowPort> w;
  {
    std::lock_guard lock(mu_);
    w = window_;
  }
  if (w) w->Emit(event, payload_json);
}

void App::logErr(std::string_view line) {
  {
    std::lock_guard lock(mu_);
    if (!window_) return;
  }
  base::Log(line);
}

void App::onSecondInstanceLaunch() {
  std::shared_ptr<WindowPort> w;
  {
    std::lock_guard lock(mu_);
    w = window_;
  }
  if (w) w->Show();
}

base::Status App::call0(const Body0& body) {
  base::Result<bool> r = call<bool>([&](const base::Context& ctx, pipeline::Service& svc) -> base::Result<bool> {
    TRY(body(ctx, svc));
    return true;
  });
  if (!r) return base::Fail(r.error());
  return base::Ok();
}

base::Result<gatePass> App::enter() {
  view v = snapshot();
  if (v.initErr) return base::Fail(*v.initErr);
  if (v.store == nullptr) return base::Fail(errStillStarting());
  if (!calls_.enter()) return base::Fail(errShuttingDown());
  return gatePass(&calls_);
}

// ---- start-up ----

void App::interruptStartup() {
  // Nothing of the sign-in is written by that read: once it ends, the
  // program goes on as if signed out, and shuts down.
  std::shared_ptr<keyring::Keyring> k = o_.Keychain ? o_.Keychain : keyring::SecretService();
  k->CancelReads();
}

void App::startup(std::shared_ptr<WindowPort> window) {
  struct background {
    App* app;
    ~background() {
      app->emitStarted();
      app->readSavedSignIn();
      app->startBackground();
    }
  } at_end{this};
  {
    std::lock_guard lock(mu_);
    window_ = std::move(window);
    auto [ctx, cancel] = base::WithCancel(base::Background());
    runCtx_ = ctx;
    stopRuns_ = cancel;
    hasRunCtx_ = true;
  }
  base::Result<std::string> dir = o_.DataDir();
  base::Result<std::unique_ptr<store::Store>> st =
      dir ? store::Store::Open(*dir) : base::Result<std::unique_ptr<store::Store>>(base::Fail(dir.error()));
  if (!st) {
    base::Error err = base::Errorf("open local database: %w", st.error());
    {
      std::lock_guard lock(mu_);
      initErr_ = err;
      if (dir) dir_ = *dir;
    }
    logErr(err.Message());
    startIntegrations();
    return;
  }
  {
    std::lock_guard lock(mu_);
    dir_ = *dir;
    store_ = std::move(*st);
  }
  startIntegrations();
  startLinkedInLive();
  removeStaleResumeCopies(*dir + "/" + std::string(store::kFilesDir));
  startOnboarding();
  if (base::Status s = startPipeline(); !s) {
    base::Error err = base::Errorf("start job pipeline: %w", s.error());
    {
      std::lock_guard lock(mu_);
      pipeErr_ = err;
    }
    logErr(err.Message());
  }
}

// The working profile as the Profile screen shows it: what the user removed
// stays removed (the record of items already shown) and the signed-in
// account's name and address fill in.
base::Result<profile::Profile> App::profile(const base::Context& ctx) {
  (void)ctx;
  TRY_ASSIGN(gatePass pass, enter());
  onboarding::Service* o = onboardingService();
  if (o == nullptr) return base::Fail(errStillStarting());
  TRY_ASSIGN(onboarding::Service::Merged m, o->merged());
  if (m.layers.empty()) return base::Fail(errNoProfile());
  return std::move(m.working);
}

void App::reportRunError(std::string_view text) {
  if (!o_.Reporter) return;
  prefs p = o_.Prefs != nullptr ? o_.Prefs->load() : prefs{};
  if (crashUploadChoice(p) != "always") return;
  (void)o_.Reporter->RecordRunError(text);  // refused only by the run's cap
}

base::Status App::startPipeline() {
  pipeline::Options po;
  std::string files;
  std::string dir;
  base::Context run_ctx;
  {
    std::lock_guard lock(mu_);
    po.Store = store_.get();
    filesDir_ = dir_ + "/files";
    files = filesDir_;
    dir = dir_;
    run_ctx = runCtx_;
  }
  std::shared_ptr<pipeline::backendWiring> wiring = pipeline::wireBackend(po, api_, run_ctx);
  if (o_.Prefs != nullptr && wiring->boards && wiring->boards->client) {
    for (const auto& [source, address] : o_.Prefs->load().BoardURLs) {
      // Only a plain http(s) address without a login part is taken.
      base::Result<std::string> normal = api::NormalizeURL(address);
      if (!normal) {
        base::Logf("board address for %s not used: %v", source, normal.error());
        continue;
      }
      wiring->boards->client->BaseURLs[source] = *normal;
    }
  }
  po.FilesDir = files;
  // The service's threads may outlive App: its hooks go through the link.
  std::shared_ptr<link> ln = link_;
  po.Profiles = [ln](const base::Context& ctx) -> base::Result<profile::Profile> {
    linkUse use(ln);
    if (use.app() == nullptr) return base::Fail(errShuttingDown());
    return use.app()->profile(ctx);
  };
  po.Emit = [ln](std::string_view event, const std::string& payload) {
    linkUse use(ln);
    if (use.app() != nullptr) use.app()->emitAny(event, payload);
  };
  po.ReportRunError = [ln](std::string_view text) {
    linkUse use(ln);
    if (use.app() != nullptr) use.app()->reportRunError(text);
  };
  po.Report = [](std::string_view label, std::string_view panic, std::string_view stack) {
    crash::Report(label, crash::PanicValue(panic), stack);
  };
  po.Account = [ln]() -> std::string {
    linkUse use(ln);
    return use.app() != nullptr ? use.app()->accountUser() : std::string();
  };
  po.Notify = [ln](std::string_view title, std::string_view body) {
    linkUse use(ln);
    if (use.app() != nullptr) use.app()->notify(title, body);
  };
  // An automatic send holds the install gate shared, like a batch started
  // by the user. Its release finds nobody once App is gone.
  po.ApplyHold = [ln]() -> base::Result<std::function<void()>> {
    linkUse use(ln);
    if (use.app() == nullptr) return base::Fail(errShuttingDown());
    TRY_ASSIGN(installGate::release release, use.app()->beginApply());
    return std::function<void()>([ln, release = std::move(release)] {
      linkUse later(ln);
      if (later.app() != nullptr) release();
    });
  };
  // The apply browser starts with the first run that needs it, never here.
  std::shared_ptr<browserApplier> applier = newApplier(dir);
  po.Applier = applier.get();
  applier->onSignIn = [ln](const std::string& address) {
    linkUse use(ln);
    if (use.app() != nullptr) use.app()->headedSignIn(address);
  };
  // The live view of application tabs over the applier; its events go to
  // the window, its pages and tasks end with the run context.
  livebrowser::Options lo;
  lo.Emit = [ln](std::string_view event, const std::string& payload) {
    linkUse use(ln);
    if (use.app() != nullptr) use.app()->emitAny(event, payload);
  };
  lo.Logf = [](std::string_view line) { base::Log(std::string(line)); };
  lo.SendGate = [ln](const std::string& job) -> std::pair<bool, std::string> {
    linkUse use(ln);
    if (use.app() == nullptr) return {false, "busy"};
    liveGate g = use.app()->liveSendGate(job);
    return {g.Allowed, g.Reason};
  };
  lo.Ctx = run_ctx;
  auto live = std::make_shared<liveView>(applier, std::move(lo));
  wireLiveTabs(*live);
  // What can be applied comes from the packages in force.
  (void)platformNow();
  std::shared_ptr<platformRuntime> rt = runtime_;
  applier->Platform = rt.get();
  po.CanAutoApply = [rt](const jobs::Job& j) { return rt->canFill(j); };
  po.AutoReady = [rt](const jobs::Job& j) { return rt->autoReady(j); };
  po.CanTryApply = [rt](const jobs::Job& j) { return rt->canTry(j); };
  po.NeedsAdapterPin = [rt](const jobs::Job& j) { return rt->needsPin(j); };
  // A dry run that failed by its filler's fault is tried once more with a
  // newer release; the predicates above keep the runtime alive.
  po.AdapterUpdates = rt.get();
  if (o_.PipelineHook) {
    if (base::Status s = o_.PipelineHook(po); !s) {
      applier->Close();
      return s;
    }
  }
  base::Result<std::shared_ptr<pipeline::Service>> made = pipeline::Service::New(std::move(po));
  if (!made) {
    applier->Close();
    return base::Fail(made.error());
  }
  std::shared_ptr<pipeline::Service> svc = std::move(*made);
  wiring->svc.store(svc.get());
  std::shared_ptr<pipeline::Scheduler> sched = svc->NewScheduler(nullptr);
  sched->OnError = [](const base::Error& e) { base::Log("scheduled pipeline run: " + e.Message()); };
  std::shared_ptr<pipeline::Service> sender = svc;
  {
    std::lock_guard lock(mu_);
    wiring_ = std::move(wiring);
    svc_ = std::move(svc);
    sched_ = sched;
    applier_ = std::move(applier);
    live_ = std::move(live);
  }
  sched->Start();
  // The sender sleeps until woken and checks the mode, the consent and the
  // pause before every send, so it runs whatever the settings are now.
  sender->StartAuto();
  startPlatformIntegrationChecks();
  fetchRecipes();
  return base::Ok();
}

// ---- shutdown ----

void App::shutdown() {
  std::shared_ptr<update::Updater> upd;
  std::shared_ptr<pipeline::Scheduler> sched;
  std::shared_ptr<pipeline::Service> svc;
  std::shared_ptr<pipeline::backendWiring> wiring;
  std::shared_ptr<store::Store> st;
  std::shared_ptr<browserApplier> applier;
  std::shared_ptr<liveView> live;
  base::CancelFunc stop;
  {
    std::lock_guard lock(mu_);
    if (shutDown_) return;
    shutDown_ = true;
    live = live_;
    upd = upd_;
    sched = sched_;
    svc = svc_;
    wiring = wiring_;
    st = store_;
    applier = applier_;
    stop = stopRuns_;
  }
  closeSignInWindows();
  if (upd) upd->Stop();  // first: a download or install in progress ends here
  // The renderer is closed in its place below, not when the wiring goes:
  // the wiring may outlive shutdown with work that did not stop.
  pipeline::PDFRenderer* renderer = wiring ? wiring->renderer.get() : nullptr;
  // The service's background work stops on a thread of its own, so a stuck
  // worker cannot hold the window's shutdown without bound. The thread owns
  // a share of the service and of what it points at: it may end after App.
  auto stopped = std::make_shared<std::promise<void>>();
  std::future<void> stoppedF = stopped->get_future();
  // The applier reaches the adapter runtime until it goes.
  std::thread([svc, wiring = std::move(wiring), st = std::move(st), applier, rt = runtime_, stopped]() mutable {
    if (svc != nullptr) {
      svc->StopAuto();
      svc->StopBackground();
      svc->joinBackground();
    }
    stopped->set_value();
    svc.reset();  // before what it points at
    wiring.reset();
    applier.reset();
    rt.reset();
    st.reset();
  }).detach();
  if (sched) sched->Stop();
  if (stop) stop();
  if (svc != nullptr) {
    svc->CancelPipeline(base::Background());
    (void)svc->CancelApply(base::Background());  // never fails
  }
  // A LinkedIn profile read (or a sign-in again) in progress ends too.
  cancelLinkedIn();
  if (onboarding::Service* onb = onboardingService(); onb != nullptr) (void)onb->CancelLinkedIn();
  auto waitStopped = [&](base::Duration d) {
    return stoppedF.wait_for(std::chrono::nanoseconds(d.Nanoseconds())) == std::future_status::ready;
  };
  bool ok = calls_.closeAndWait(o_.CallWait) && waitStopped(o_.StopWait);
  if (!ok) {
    base::Log("shutdown: calls still running after " + o_.CallWait.String() +
              "; closing the browsers under them");
  }
  // The browsers go with the calls that used them, or under the ones still
  // running, which then end with their error: the document renderer first,
  // then the apply browser. The live batch ends (its fills were cancelled
  // with the run context) and the view closes before the browser its tabs
  // show.
  if (renderer != nullptr) renderer->Close();
  if (live) live->close();
  if (applier) applier->Close();
  // The LinkedIn assistant and the in-app LinkedIn view outlast the calls
  // that may still be showing or reading LinkedIn in them.
  shutdownLinkedInAssist();
  stopLinkedInLive();
  // The review's private copy of a résumé is not kept past this run.
  if (onboarding::Service* onb = onboardingService(); onb != nullptr) onb->dropResumeReviews();
  if (!ok) ok = calls_.closeAndWait(o_.CloseWait) && waitStopped(o_.CloseWait);
  if (!ok) {
    base::Log("shutdown: calls still running; leaving the database open until the process exits");
    std::lock_guard lock(mu_);
    leftOpen_ = true;
    return;
  }
  // The service and store objects stay until App goes, so later calls still
  // find them and are refused by the closed gate, not as "still starting".
  std::lock_guard lock(mu_);
  if (store_) {
    if (base::Status s = store_->Close(); !s) base::Log("close local database: " + s.error().Message());
  }
}

}  // namespace kestrova::app
