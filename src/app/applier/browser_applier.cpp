#include "app/applier/browser_applier.h"

#include <filesystem>
#include <utility>

#include "apply/adapters/defaults.h"
#include "apply/guard/pages_ahead.h"
#include "apply/step/formmap.h"
#include "base/format.h"
#include "base/log.h"
#include "chromium/chromium.h"
#include "i18n/i18n.h"

namespace kestrova::app {

namespace json = base::json;

namespace {

// The common switches of a driven browser on one of the app's profiles: a
// visible 1200 by 900 window, without the marks automation leaves on pages.
void commonSwitches(cdp::Launcher& l, const std::string& dir) {
  chromium::Setup(l);
  l.UserDataDir(dir);
  l.Set("window-size", "1200,900");
  l.Set("disable-blink-features", "AutomationControlled");
  l.Delete("enable-automation");
}

// Asks the browser to exit, waits up to `exitWait` for its process, then
// kills it.
void closeGracefully(const cdp::Browser& b, cdp::Launcher& l, base::Duration exitWait) {
  if (b.valid()) {
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 2 * base::Second);
    (void)b.Close(ctx);  // a browser that does not answer is killed below
    cancel();
  }
  auto [ctx, cancel] = base::WithTimeout(base::Background(), exitWait);
  (void)l.Wait(ctx);  // the kill below ends one that did not exit in time
  cancel();
  l.Kill();
  l.Cleanup();
}

}  // namespace

browserApplier::browserApplier(std::string dir) : userDataDir(std::move(dir)) {
  auto [c, cf] = base::WithCancel(base::Background());
  ctx = c;
  cancel = cf;
}

browserApplier::~browserApplier() { Close(); }

std::unique_ptr<cdp::Launcher> browserApplier::launcherFor(bool embedded_mode) {
  auto launcher = std::make_unique<cdp::Launcher>();
  commonSwitches(*launcher, userDataDir);
  // No window of the browser's own, so no empty start tab beside a run's:
  // each run's tab opens its own, and once the last one closes (a send's, a
  // review the user is done with) the browser stays ready for the next run.
  // The live view shows only the runs' tabs, and its start tab cost every
  // start a page process of its own.
  launcher->Set("no-startup-window");
  if (embedded_mode) {
    launcher->Set("headless", "new");
    launcher->Set("force-device-scale-factor", base::Sprintf("%v", liveDPR));
    launcher->Set("disable-backgrounding-occluded-windows");
    launcher->Set("disable-renderer-backgrounding");
    launcher->Set("disable-background-timer-throttling");
    launcher->Set("window-size", base::Sprintf("%d,%d", liveWidth, liveHeight));
  } else if (Headless) {
    launcher->Headless(true);
  }
  for (const auto& [name, value] : ExtraSwitches) {
    if (value.empty()) {
      launcher->Set(name);
    } else {
      launcher->Set(name, value);
    }
  }
  // After the extra switches, which may name features to turn off too: a
  // page the browser prepared ahead would run before any guard owned it.
  apply::preparesNoPagesAhead(*launcher);
  // And the browser's own services off, whatever the extra switches replaced.
  chromium::Quiet(*launcher);
  return launcher;
}

std::vector<std::string> browserApplier::switchesFor(bool embedded_mode) {
  std::lock_guard lock(mu);
  return launcherFor(embedded_mode)->Args();
}

base::Result<std::shared_ptr<apply::Engine>> browserApplier::ensureMode(bool embedded_mode) {
  base::Result<std::shared_ptr<apply::Engine>> e = ensureModeLocked(embedded_mode);
  tellClosedByStop();
  return e;
}

void browserApplier::tellClosedByStop() {
  std::vector<std::string> jobs;
  {
    std::lock_guard lock(mu);
    jobs = std::exchange(closedByStop, {});
  }
  if (OnKeptClosed) {
    for (const std::string& job : jobs) OnKeptClosed(job);
  }
}

base::Result<std::shared_ptr<apply::Engine>> browserApplier::ensureModeLocked(bool embedded_mode) {
  std::lock_guard lock(mu);
  if (closed) return base::Fail(ErrShutDown);
  if (engine && launchedEmbedded == embedded_mode && alive(browser, AnswerWait)) return engine;
  stopLocked();
  liveRuns.clear();
  lastLiveID.clear();

  std::unique_ptr<cdp::Launcher> launcher = launcherFor(embedded_mode);
  TRY_ASSIGN(std::shared_ptr<cdp::Conn> conn, chromium::LaunchProfile(ctx, *launcher));
  cdp::Browser b(conn);
  // The pipe connection is the browser; it answers, or the browser is no
  // use: killed, and the next run tries again.
  {
    auto [probe, cancel_probe] = base::WithTimeout(ctx, 10 * base::Second);
    base::Result<cdp::Version> v = b.GetVersion(probe);
    cancel_probe();
    if (!v) {
      launcher->Kill();
      launcher->Cleanup();
      return base::Fail(base::Errorf("connect to apply browser: %w", v.error()));
    }
  }
  seedLinkedIn(b);

  auto e = std::make_shared<apply::Engine>(b, staticAdapterSet().adapters);
  e->Pace = Pace.value_or(apply::defaultPace());
  e->Timeout = 300 * base::Second;
  e->KeepDryRunOpen = KeepDryRunOpen;
  e->KeepMany = embedded_mode && multi;
  e->OnKeptClosed = OnKeptClosed;
  e->Embedded = embedded_mode;
  e->SettlePoll = SettlePoll;
  e->StepPoll = StepPoll;
  if (!embedded_mode && onSignIn) e->OnSignIn = onSignIn;
  std::string data = std::filesystem::path(userDataDir).parent_path().string();
  e->FormMaps = std::make_shared<apply::FormMapCache>(data + "/form-maps.json");

  launchedEmbedded = embedded_mode;
  l = std::move(launcher);
  browser = b;
  engine = std::move(e);
  return engine;
}

void browserApplier::stopLocked() {
  bool answers = l && alive(browser, AnswerWait);
  if (answers) keepSessions(browser);
  if (engine) {
    const std::map<std::string, apply::keptGoneNote> before = engine->KeptGoneNotes();
    engine->CloseKept(apply::kKeptGoneBrowser);
    for (auto& [job, note] : engine->KeptGoneNotes()) {
      auto was = before.find(job);
      if (was == before.end() || was->second.token != note.token) closedByStop.push_back(job);
      goneNotes[job] = std::move(note);
    }
    engine->CloseLoginWall();
  }
  if (l) closeGracefully(answers ? browser : cdp::Browser(), *l, ExitWait);
  engine.reset();
  browser = cdp::Browser();
  l.reset();
  signIns.clear();
}

void browserApplier::Close() {
  if (live != nullptr) live->end("closed");
  std::vector<std::jthread> ending;
  {
    std::lock_guard lock(mu);
    if (closed) return;
    closed = true;
    if (demoStop) {
      demoStop();
      demoStop = nullptr;
    }
    stopLocked();
    cancel();
    ending = std::move(watchers);
  }
  ending.clear();  // joins the sign-in watches, which end with the context
}

void browserApplier::setLive(bool embedded_view, int64_t width, int64_t height, double dpr, bool several) {
  std::lock_guard lock(mu);
  embedded = embedded_view;
  if (width > 0) liveWidth = width;
  if (height > 0) liveHeight = height;
  if (dpr > 0) liveDPR = dpr;
  multi = several;
}

browserApplier::liveModes browserApplier::liveMode() {
  std::lock_guard lock(mu);
  return {.embedded = embedded, .multi = multi};
}

std::optional<liveRun> browserApplier::runFor(const std::string& jobID) {
  std::lock_guard lock(mu);
  auto it = liveRuns.find(jobID.empty() ? lastLiveID : jobID);
  if (it == liveRuns.end()) return std::nullopt;
  return it->second;
}

void browserApplier::dropLive(const std::string& jobID) {
  // Under this lock the engine is the running one: a relaunch replaces it
  // under the same lock.
  std::lock_guard lock(mu);
  liveRuns.erase(jobID);
  if (lastLiveID == jobID) lastLiveID.clear();
  if (engine) engine->CloseKeptFor(jobID, kKeptGoneLiveClosed);
}

void browserApplier::userChoseFile(const std::string& path) {
  if (path.empty()) return;
  std::lock_guard lock(mu);
  chosenFiles.insert(path);
}

apply::filePlaces browserApplier::filePlaces() {
  std::lock_guard lock(mu);
  return apply::filePlaces{.FilesDir = dataDir() + "/files", .Picked = chosenFiles};
}

pid_t browserApplier::browserPID() {
  std::lock_guard lock(mu);
  return l ? l->PID() : 0;
}

cdp::Browser browserApplier::current() {
  std::lock_guard lock(mu);
  return browser;
}

// ---- plain sign-in windows ----

namespace {

// Waits to hold the run lock alone until the context ends or the hand-off's
// cancel fires: true with the lock held, false when the cancel came first.
base::Result<bool> lockUnlessCancelled(base::Gate& run, const base::Context& ctx,
                                       const std::shared_ptr<finishSignal>& cancelled) {
  base::WithCancelResult w = base::WithCancel(ctx);
  const base::Context wait = w.ctx;
  const base::CancelFunc stop_wait = w.cancel;
  std::jthread watch;
  if (cancelled) {
    watch = std::jthread([wait, stop_wait, cancelled] {
      while (!wait.Done()) {
        if (cancelled->wait(wait, 100 * base::Millisecond)) {
          stop_wait();
          return;
        }
      }
    });
  }
  base::Status got = run.Lock(wait);
  stop_wait();
  watch = std::jthread();  // joined
  if (!got) {
    if (ctx.Done()) return base::Fail(ctx.Err().error());
    return false;
  }
  if (cancelled && cancelled->fired()) {
    run.Unlock();  // cancelled as the run let go: no window to open
    return false;
  }
  return true;
}

}  // namespace

base::Status browserApplier::plainGoogle(const base::Context& c, const std::string& address, Handoff h,
                                         bool afterRun, const std::function<void()>& queued, plainSignIns* seen) {
  std::unique_lock run(runMu, std::try_to_lock);
  if (!run.owns_lock()) {
    static const base::Error busy = i18n::E(
        "close the forms filling in the app first: Google's sign-in needs the browser window",
        "feche os formulários que estão sendo preenchidos no app antes: o login do Google precisa da janela do navegador");
    if (!afterRun) return base::Fail(busy);
    // The run that asked holds the browser until it ends.
    if (queued) queued();
    TRY_ASSIGN(bool held, lockUnlessCancelled(runMu, c, h.Cancel));
    if (!held) return base::Ok();
    run = std::unique_lock(runMu, std::adopt_lock);
  }
  // The plain browser opens the apply profile's folder: the driven one
  // leaves it first, keeping its sign-ins.
  h.Prepare = [this](const base::Context&) -> base::Status {
    {
      std::lock_guard lock(mu);
      if (closed) return base::Fail(ErrShutDown);
      stopLocked();
    }
    tellClosedByStop();
    return base::Ok();
  };
  h.Finish = [this, seen] {
    keepPlainSessions();
    plainSignIns found = checkGoogle();
    if (seen) *seen = found;
  };
  return h.Run(c, userDataDir, address);
}

// ---- sessions kept between runs ----

std::string browserApplier::dataDir() const { return std::filesystem::path(userDataDir).parent_path().string(); }
std::string browserApplier::seedFile() const { return dataDir() + "/linkedin-seed.json"; }
std::string browserApplier::googleFile() const { return dataDir() + "/google-connected.json"; }

void browserApplier::seedLinkedIn(const cdp::Browser& b) {
  if (linkedInDir.empty() || !linkedInCookies) return;
  base::Time now = Clock();
  seedMark mark = readSeedMark(seedFile());
  bool has = hasLinkedInSession(b);
  switch (seedDecision(mark, has, now)) {
    case seedStep::stop:
      return;
    case seedStep::markOwn:
      writeSeedMark(seedFile(), {now.Unix(), false});
      return;
    case seedStep::copy:
      break;
  }
  auto [copy_ctx, cancel_copy] = base::WithTimeout(ctx, 45 * base::Second);
  base::Result<std::vector<browserCookie>> cookies = linkedInCookies(copy_ctx, linkedInDir);
  if (!cookies) {
    bool in_use = base::Is(cookies.error(), ErrLinkedInProfileBusy);
    cancel_copy();
    // The profile is busy or the app is closing: the next launch asks again.
    if (in_use || ctx.Done()) return;
    writeSeedMark(seedFile(), {now.Unix(), mark.Seeded && has});
    return;
  }
  if (cookies->empty()) {
    cancel_copy();
    writeSeedMark(seedFile(), {now.Unix(), mark.Seeded && has});
    return;
  }
  json::Value params = json::Value::object();
  params["cookies"] = cookieParams(*cookies);
  base::Result<json::Value> set = b.Call(copy_ctx, "Storage.setCookies", std::move(params));
  cancel_copy();
  if (set) writeSeedMark(seedFile(), {now.Unix(), true});
}

void browserApplier::forgetLinkedInSeed() {
  if (linkedInDir.empty()) return;
  writeSeedMark(seedFile(), {1, true});
}

void browserApplier::keepPlainSessions() {
  base::Time until = Clock().Add(kKeptCookieSeconds * base::Second);
  (void)keepCookieFileSessions(userDataDir, until);  // a database that cannot be changed keeps its cookies as they were
}

plainSignIns browserApplier::checkGoogle() {
  {
    std::lock_guard lock(mu);
    if (closed) return {};
  }
  bool launched = false;
  {
    bool was = false;
    {
      std::lock_guard lock(mu);
      was = Headless;
      Headless = true;
    }
    launched = ensureMode(false).has_value();
    std::lock_guard lock(mu);
    Headless = was;
  }
  if (!launched) return {};
  plainSignIns found;
  cdp::Browser b = current();
  if (alive(b, AnswerWait)) {
    // As keepSessions does, each platform's answer kept for the caller.
    found.known = true;
    found.gupy = keepSession(b, gupySession());
    found.solides = keepSession(b, solidesSession());
    (void)keepEverySession(b);  // how many it made lasting is of no use here
    found.google = keepSession(b, googleSession());
    if (found.google) {
      googleSignedIn(b);
      return found;
    }
  }
  std::lock_guard lock(mu);
  stopLocked();
  return found;
}

void browserApplier::googleSignedIn(const cdp::Browser& b) {
  writeGoogleRecord(googleFile(), Clock());
  if (!base::SleepFor(ctx, 2 * base::Second)) return;  // the applier is closing
  std::lock_guard lock(mu);
  if (closed || !browser.valid() || browser.conn() != b.conn()) return;
  std::string dotted = currentSessionSettings().GoogleDomain;
  if (auto it = signIns.find(dotted); it != signIns.end()) {
    auto [op, cancel_op] = base::WithTimeout(ctx, 5 * base::Second);
    (void)browser.CloseTarget(op, it->second.TargetID());  // a page already gone needs no closing
    cancel_op();
    signIns.erase(it);
  }
  if (signIns.empty() && (!engine || !engine->Kept())) stopLocked();
}

app::GoogleConnection browserApplier::GoogleConnection() {
  std::optional<base::Time> at = readGoogleRecord(googleFile());
  cookieVerdict v = hasGoogleCookies();
  app::GoogleConnection out;
  out.Connected = v.known ? v.has : at.has_value();
  if (out.Connected && at) out.At = base::FormatRFC3339(*at);
  return out;
}

cookieVerdict browserApplier::hasGoogleCookies() {
  cdp::Browser b = current();
  if (b.valid() && alive(b, AnswerWait)) {
    auto [op, cancel_op] = base::WithTimeout(ctx, 10 * base::Second);
    base::Result<std::vector<browserCookie>> all = browserCookies(op, b);
    cancel_op();
    if (all && googleCookieIn(*all, Clock())) return {true, true};
  }
  return cookieFileHas(userDataDir, googleCheckNames(), googleDomain(), Clock());
}

// ---- site sign-in windows ----

base::Status browserApplier::OpenSignIn(const std::string& url) {
  sessionSettings cfg = currentSessionSettings();
  siteSession s = url.starts_with(cfg.SolidesSignIn) ? solidesSession() : gupySession();
  std::unique_lock run(runMu);
  TRY_ASSIGN(std::shared_ptr<apply::Engine> opened, ensureMode(false));
  (void)opened;  // the sign-in page opens in that browser, below
  std::lock_guard lock(mu);
  if (!engine || !browser.valid()) return base::Fail(ErrShutDown);
  auto [op, cancel_op] = base::WithTimeout(ctx, 15 * base::Second);
  if (auto it = signIns.find(s.domain); it != signIns.end()) {
    base::Result<std::vector<cdp::TargetInfo>> targets = browser.Targets(op);
    bool there = false;
    if (targets) {
      for (const cdp::TargetInfo& t : *targets) there = there || t.TargetID == it->second.TargetID();
    }
    if (there) {
      (void)it->second.BringToFront(op);  // the page is there; raising it is a courtesy
      cancel_op();
      engine->CloseLoginWall();
      return base::Ok();
    }
    signIns.erase(it);
  }
  base::Result<cdp::Page> page = browser.NewPage(op, cdp::TargetOptions{.URL = url});
  if (!page) {
    cancel_op();
    return base::Fail(base::Errorf("open %s: %w", url, page.error()));
  }
  (void)page->BringToFront(op);  // opened either way; raising it is a courtesy
  cancel_op();
  signIns[s.domain] = *page;
  engine->CloseLoginWall();
  watchers.emplace_back([this, b = browser, s]() { watchSignIn(b, s); });
  return base::Ok();
}

void browserApplier::watchSignIn(cdp::Browser b, siteSession s) {
  base::Time until = base::Now().Add(15 * base::Minute);
  while (base::Now() < until) {
    if (!base::SleepFor(ctx, SignInPoll)) return;  // the applier is closing
    if (!alive(b, AnswerWait)) return;
    if (keepSession(b, s)) {
      if (s.domain == currentSessionSettings().GoogleDomain) googleSignedIn(b);
      return;
    }
  }
}

}  // namespace kestrova::app
