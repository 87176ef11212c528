#include "app/applier/handoff.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "base/files.h"
#include "base/format.h"
#include "base/json_edit.h"
#include "base/log.h"
#include "base/text.h"
#include "base/url.h"
#include "chromium/chromium.h"
#include "i18n/i18n.h"
#include "linkedin/host.h"
#include "linkedin/import.h"
#include "platform/cdp/launcher.h"

extern char** environ;

namespace kestrova::app {

namespace json = base::json;

const base::Error& errUnknownProfile() {
  static const base::Error e = i18n::E("unknown browser profile", "perfil de navegador desconhecido");
  return e;
}
const base::Error& errWindowOpen() {
  static const base::Error e =
      i18n::E("the Chrome window for signing in is already open", "a janela do Chrome para entrar já está aberta");
  return e;
}
const base::Error& errNoBrowser() {
  static const base::Error e = i18n::E("Chrome, Edge or Chromium isn't installed; install one and try again",
                                       "o Chrome, o Edge ou o Chromium não está instalado; instale um e tente de novo");
  return e;
}
const base::Error& errNoApplyBrowser() {
  static const base::Error e =
      i18n::E("the apply browser isn't available", "o navegador de candidatura não está disponível");
  return e;
}
const base::Error& errNoLinkedInView() {
  static const base::Error e =
      i18n::E("the LinkedIn view is unavailable", "a janela do LinkedIn no app está indisponível");
  return e;
}
const base::Error& errLinkedInNotYet() {
  static const base::Error e = i18n::E(
      "LinkedIn doesn't show you signed in yet; try again, and press “I'm signed in” once you're in",
      "o LinkedIn ainda não aparece como conectado; tente de novo e aperte “Já entrei” depois de entrar");
  return e;
}

const base::Error& errWindowNotOpenYet() {
  static const base::Error e =
      i18n::E("the sign-in window hasn't opened yet: wait for it, or cancel",
              "a janela para entrar ainda não abriu: espere por ela ou cancele");
  return e;
}

const base::Error& errPlainWontStart() {
  static const base::Error e = i18n::E(
      "the browser for signing in couldn't be started; check that Chrome, Edge or Chromium is installed and opens on "
      "its own, then try again",
      "não deu para abrir o navegador para entrar; confira se o Chrome, o Edge ou o Chromium está instalado e abre "
      "normalmente, depois tente de novo");
  return e;
}

const base::Error& errPlainEnded() {
  static const base::Error e = i18n::E(
      "the sign-in window closed on an error before you finished; check that Chrome, Edge or Chromium opens on its "
      "own, then try again",
      "a janela para entrar fechou com um erro antes de você terminar; confira se o Chrome, o Edge ou o Chromium abre "
      "normalmente, depois tente de novo");
  return e;
}

const base::Error& errSignInCancelled() {
  static const base::Error e = i18n::E("the sign-in was cancelled", "o login foi cancelado");
  return e;
}

const base::Error& errSiteNotYet() {
  static const base::Error e = i18n::E(
      "the site doesn't show you signed in yet; try again, and press “I'm signed in” once you're in",
      "o site ainda não aparece como conectado; tente de novo e aperte “Já entrei” depois de entrar");
  return e;
}

GoogleHandoff handoffEnd(std::string_view profile, const base::Status& result, const handoffOutcome& how,
                         const base::Error& notYet) {
  GoogleHandoff ev{.Profile = std::string(profile), .Phase = "done"};
  if (how.stopped || (how.finished && how.cancelled)) {
    ev.Cancelled = true;
    return ev;
  }
  if (!result) {
    ev.Phase = "failed";
    ev.Error = result.error().Message();
    return ev;
  }
  if (how.finished) {
    if (how.signedIn == false) {
      ev.Phase = "failed";
      ev.Error = notYet.Message();
    }
    return ev;
  }
  // Closed by hand: a sign-in only where the check saw one.
  ev.Cancelled = how.signedIn != true;
  return ev;
}

namespace {

std::mutex hostsMu;
signInHosts& hosts() {
  static signInHosts h;
  return h;
}

bool knownProfile(std::string_view p) { return p == "apply" || p == "linkedin"; }

// An https address with a host and without a user part.
std::optional<base::url::URL> httpsWithHost(std::string_view address) {
  base::Result<base::url::URL> u = base::url::Parse(address);
  if (!u || u->Scheme != "https" || u->Hostname().empty() || u->User.has_value()) return std::nullopt;
  return *u;
}

std::string exitText(int status) {
  if (WIFEXITED(status)) return base::Sprintf("exit status %d", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return base::Sprintf("signal: %d", WTERMSIG(status));
  return "exited";
}

}  // namespace

signInHosts currentSignInHosts() {
  std::lock_guard lock(hostsMu);
  return hosts();
}

void setSignInHosts(signInHosts h) {
  std::lock_guard lock(hostsMu);
  hosts() = std::move(h);
}

std::string defaultSignInURL(std::string_view profile) {
  signInHosts h = currentSignInHosts();
  if (profile == "linkedin") return "https://" + h.LinkedIn + "/login";
  return "https://" + h.GoogleAccounts + "/ServiceLogin?continue=" +
         base::url::QueryEscape("https://" + h.GoogleAccount + "/");
}

std::string signInURLFor(std::string_view profile, std::string_view address) {
  return SignInURL(address, defaultSignInURL(profile));
}

std::string plainSignInFor(std::string_view address) {
  std::optional<base::url::URL> u;
  if (base::Result<base::url::URL> p = base::url::Parse(address); p && p->Scheme == "https") u = *p;
  if (!u || u->Hostname().empty()) return "";
  signInHosts h = currentSignInHosts();
  std::string host = base::ToLower(u->Hostname());
  if (host == h.GoogleAccounts || host == h.YouTubeAccounts) return "";
  if (host == h.LinkedInDomain || host.ends_with("." + h.LinkedInDomain)) return "https://" + h.LinkedIn + "/login";
  return "https://" + host + "/";
}

// ---- the signal ----

void finishSignal::fire() {
  std::lock_guard lock(mu_);
  fired_ = true;
  cv_.notify_all();
}

bool finishSignal::fired() const {
  std::lock_guard lock(mu_);
  return fired_;
}

void finishSignal::windowClosed() {
  std::lock_guard lock(mu_);
  if (!fired_) closedFirst_ = true;
}

bool finishSignal::closedFirst() const {
  std::lock_guard lock(mu_);
  return closedFirst_;
}

bool finishSignal::wait(const base::Context& ctx, base::Duration step) {
  std::unique_lock lock(mu_);
  if (!fired_) cv_.wait_for(lock, std::chrono::nanoseconds(step.Nanoseconds()));
  (void)ctx;
  return fired_;
}

// ---- the plain window ----

const base::Error& ErrNoPlainBrowser() {
  static const base::Error e = base::Error::New("no installed browser to hand the sign-in to");
  return e;
}

std::string SignInURL(std::string_view address, std::string_view fallback) {
  if (std::optional<base::url::URL> u = httpsWithHost(address)) return u->String();
  return std::string(fallback);
}

std::string passwordStore(std::string_view os, const std::function<std::string(const char*)>& env) {
  // The plain window picks the same store as every browser on a LinkedIn
  // folder, so a profile's saved secrets stay readable by both.
  return linkedin::passwordStore(os, [&](std::string_view name) { return env(std::string(name).c_str()); });
}

std::vector<std::string> PlainChromeArgs(const std::string& profileDir, const std::string& address) {
  std::vector<std::string> args = {"--user-data-dir=" + profileDir, "--no-first-run"};
  // The same rule as the driven browsers: a plain window that breaks it
  // exits at once, before the user sees anything.
  for (const std::string& s : cdp::UserSwitches(::geteuid())) args.push_back("--" + s);
  std::string store = passwordStore("linux", [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
  });
  if (!store.empty()) args.push_back("--password-store=" + store);
  // Not driven, but the program's all the same: it asks no service of its own.
  for (std::string& a : chromium::QuietArgs()) args.push_back(std::move(a));
  args.push_back(address);
  return args;
}

namespace {

// One plain browser process.
struct plainProc {
  pid_t pid = 0;
  std::mutex mu;
  std::condition_variable cv;
  bool exited = false;
  std::optional<base::Error> err;
  bool closing = false;

  // Waits up to the duration for the process to end; true when it has.
  bool waitFor(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, d, [&] { return exited; });
  }
};

std::mutex plainMu;
std::map<std::string, std::shared_ptr<plainProc>>& plainTable() {
  static std::map<std::string, std::shared_ptr<plainProc>> t;
  return t;
}

}  // namespace

base::Result<plainWait> StartPlain(const std::string& executable, const std::vector<std::string>& args) {
  std::string folder;
  for (const std::string& a : args) {
    if (a.starts_with("--user-data-dir=")) {
      folder = a.substr(std::string_view("--user-data-dir=").size());
      break;
    }
  }
  std::vector<std::string> all = {executable};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);  // a group of its own, so its helpers end with it
  pid_t pid = 0;
  int rc = posix_spawn(&pid, executable.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // The page gets a sentence it can show; the system's reason stays in
    // the log.
    base::Logf("plain sign-in browser: start %s: %s", executable, std::strerror(rc));
    return base::Fail(errPlainWontStart());
  }

  auto p = std::make_shared<plainProc>();
  p->pid = pid;
  std::thread([p] {
    int status = 0;
    pid_t got = 0;
    do {
      got = ::waitpid(p->pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    std::lock_guard lock(p->mu);
    if (got != p->pid) {
      p->err = base::Error::New("wait for the browser: " + std::string(std::strerror(errno)));
    } else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      if (!p->closing) base::Logf("plain sign-in browser ended: %s", exitText(status));
      p->err = errPlainEnded();
    }
    p->exited = true;
    p->cv.notify_all();
  }).detach();
  if (!folder.empty()) {
    std::lock_guard lock(plainMu);
    plainTable()[folder] = p;
  }
  return plainWait([p, folder]() -> base::Status {
    {
      std::unique_lock lock(p->mu);
      p->cv.wait(lock, [&] { return p->exited; });
    }
    if (!folder.empty()) {
      std::lock_guard lock(plainMu);
      auto it = plainTable().find(folder);
      if (it != plainTable().end() && it->second == p) plainTable().erase(it);
    }
    std::lock_guard lock(p->mu);
    // A window the program closed is no failure.
    if (p->closing || !p->err) return base::Ok();
    return base::Fail(*p->err);
  });
}

plainStart plainStarter(bool snapshot, plainStart injected) {
  return [snapshot, injected = std::move(injected)](const std::string& exe,
                                                    const std::vector<std::string>& args) -> base::Result<plainWait> {
    std::vector<std::string> all;
    if (snapshot) all.emplace_back("--disable-component-update");
    all.insert(all.end(), args.begin(), args.end());
    if (injected) return injected(exe, all);
    return StartPlain(exe, all);
  };
}

void ClosePlain(const std::string& profileDir, base::Duration grace) {
  std::shared_ptr<plainProc> p;
  {
    std::lock_guard lock(plainMu);
    auto it = plainTable().find(profileDir);
    if (it == plainTable().end()) return;
    p = it->second;
  }
  {
    std::lock_guard lock(p->mu);
    if (p->closing) return;
    p->closing = true;
    if (p->exited) return;
  }
  ::kill(-p->pid, SIGINT);
  if (p->waitFor(std::chrono::milliseconds(grace.Milliseconds()))) return;
  ::kill(-p->pid, SIGKILL);
  (void)p->waitFor(std::chrono::seconds(3));
}

std::pair<int64_t, bool> setRestoreOnStartup(const std::string& profileDir, int64_t value) {
  static const std::vector<std::string> kSetting = {"session", "restore_on_startup"};
  std::string folder = profileDir + "/Default";
  std::string path = folder + "/Preferences";
  // The browser owns this file: only the one member changes, every other
  // byte (key order, number forms) stays as the browser wrote it.
  std::string prefs = "{}";
  if (!base::Exists(path)) {
    if (value < 0) return {-1, true};
    if (!base::MkdirAll(folder, 0700)) return {-1, false};
  } else {
    base::Result<std::string> text = base::ReadFile(path);
    if (!text) return {-1, false};
    prefs = std::move(*text);
  }
  size_t first = prefs.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || prefs[first] != '{' || !base::json::Valid(prefs)) return {-1, false};
  int64_t earlier = -1;
  if (auto r = base::json::MemberText(prefs, kSetting)) {
    int64_t n = 0;
    auto [end, ec] = std::from_chars(r->data(), r->data() + r->size(), n);
    if (ec == std::errc() && end == r->data() + r->size()) earlier = n;
  }
  if (value == earlier) return {earlier, true};
  base::Result<std::string> changed = value < 0 ? base::json::RemoveMember(prefs, kSetting)
                                                : base::json::SetMember(prefs, kSetting, std::to_string(value));
  if (!changed) return {earlier, false};
  std::string tmp = path + ".zt-tmp";
  if (!base::WriteFileAtomic(tmp, *changed, 0600)) return {earlier, false};
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    (void)::unlink(tmp.c_str());  // the old file stays as it was
    return {earlier, false};
  }
  return {earlier, true};
}

std::function<void()> KeepCookiesOnWindowClose(const std::string& profileDir) {
  auto [earlier, done] = setRestoreOnStartup(profileDir, 1);
  if (!done) return [] {};
  std::string sessions = profileDir + "/Default/Sessions";
  (void)base::RemoveAll(sessions);  // saved windows would only reopen the sign-in page
  return [profileDir, sessions, earlier] {
    (void)setRestoreOnStartup(profileDir, earlier);  // a setting left on 1 only reopens tabs
    (void)base::RemoveAll(sessions);
  };
}

bool CanKeepCookiesOnWindowClose() { return true; }

base::Status Handoff::Run(const base::Context& ctx, const std::string& profileDir, const std::string& address) const {
  auto [exe, found] = Find ? Find() : std::pair<std::string, bool>{"", false};
  if (!found) return base::Fail(ErrNoPlainBrowser());
  if (Prepare) TRY(Prepare(ctx));
  struct onExit {
    std::function<void()> restore;
    const std::function<void()>& finish;
    ~onExit() {
      if (restore) restore();
      if (finish) finish();
    }
  } exit{nullptr, Finish};
  if (CanKeepCookiesOnWindowClose() || Snapshot) exit.restore = KeepCookiesOnWindowClose(profileDir);
  if (base::Status st = chromium::QuietProfile(profileDir); !st) {
    base::Logf("plain sign-in browser: settings not written: %v", st.error());
  }
  std::vector<std::string> args = PlainChromeArgs(profileDir, address);
  TRY_ASSIGN(plainWait wait, Start ? Start(exe, args) : StartPlain(exe, args));
  if (Opened) Opened();
  if (!Cancel) return wait();

  struct outcome {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    base::Status result = base::Ok();
  };
  auto out = std::make_shared<outcome>();
  std::jthread waiter([out, wait, cancel = Cancel] {
    base::Status r = wait();
    // Ended before any finish: closed by hand. The check of the sign-in
    // that follows takes a while, and a finish pressed meanwhile is no
    // finish of a window already gone.
    cancel->windowClosed();
    std::lock_guard lock(out->mu);
    out->result = std::move(r);
    out->done = true;
    out->cv.notify_all();
  });
  auto finished = [&] {
    std::lock_guard lock(out->mu);
    return out->done;
  };
  while (!finished()) {
    // The app's end closes the window as a cancel does.
    if (Cancel->fired() || ctx.Done()) {
      if (Close) {
        Close(profileDir);
      } else {
        ClosePlain(profileDir);
      }
      break;
    }
    (void)Cancel->wait(ctx, 100 * base::Millisecond);
  }
  waiter.join();
  std::lock_guard lock(out->mu);
  return out->result;
}

// ---- the registry ----

googleHandoffs::~googleHandoffs() {
  std::vector<std::jthread> tasks;
  {
    std::lock_guard lock(tasksMu_);
    tasks = std::move(tasks_);
  }
}

base::Result<googleHandoffs::claim> googleHandoffs::begin(std::string_view profile) {
  if (!knownProfile(profile)) return base::Fail(errUnknownProfile());
  std::lock_guard lock(mu_);
  if (running_[std::string(profile)]) return base::Fail(errWindowOpen());
  auto signal = std::make_shared<finishSignal>();
  running_[std::string(profile)] = true;
  finish_[std::string(profile)] = signal;
  cancelled_[std::string(profile)] = false;
  opened_[std::string(profile)] = false;
  return claim{signal};
}

void googleHandoffs::end(std::string_view profile) {
  std::lock_guard lock(mu_);
  running_.erase(std::string(profile));
  finish_.erase(std::string(profile));
  cancelled_.erase(std::string(profile));
  opened_.erase(std::string(profile));
}

void googleHandoffs::opened(std::string_view profile) {
  std::lock_guard lock(mu_);
  if (finish_.contains(profile)) opened_[std::string(profile)] = true;
}

base::Status googleHandoffs::finish(std::string_view profile, bool cancelled) {
  if (!knownProfile(profile)) return base::Fail(errUnknownProfile());
  std::lock_guard lock(mu_);
  auto it = finish_.find(profile);
  if (it == finish_.end()) return base::Ok();
  if (!cancelled && !it->second->fired() && !opened_[std::string(profile)]) return base::Fail(errWindowNotOpenYet());
  bool& c = cancelled_[std::string(profile)];
  c = c || cancelled;
  if (!it->second->fired()) it->second->fire();
  return base::Ok();
}

bool googleHandoffs::cancelled(std::string_view profile) {
  std::lock_guard lock(mu_);
  auto it = cancelled_.find(profile);
  return it != cancelled_.end() && it->second;
}

bool googleHandoffs::running(std::string_view profile) {
  std::lock_guard lock(mu_);
  auto it = running_.find(profile);
  return it != running_.end() && it->second;
}

bool googleHandoffs::any() {
  std::lock_guard lock(mu_);
  for (const auto& [name, on] : running_) {
    if (on) return true;
  }
  return false;
}

void googleHandoffs::spawn(std::function<void()> fn) {
  std::lock_guard lock(tasksMu_);
  tasks_.emplace_back(std::move(fn));
}

base::Status withLinkedInSignIn(const std::function<base::Status()>& action,
                                const std::function<base::Status()>& signInWindow,
                                const std::function<base::Result<bool>()>& signedIn) {
  base::Status first = action();
  // The LinkedIn reader's own refusal: the shared browser cannot wait for a
  // sign-in, so the user signs in in a plain window instead.
  if (first || !base::Is(first.error(), linkedin::ErrSignInFirst)) return first;
  TRY(signInWindow());
  TRY_ASSIGN(bool in, signedIn());
  if (!in) return base::Fail(errLinkedInNotYet());
  return action();
}

}  // namespace kestrova::app
