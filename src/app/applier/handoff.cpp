#include "app/applier/handoff.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "base/files.h"
#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"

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
const base::Error& errLinkedInSignIn() {
  static const base::Error e = i18n::E("sign in to LinkedIn in the Chrome window first",
                                       "entre no LinkedIn na janela do Chrome primeiro");
  return e;
}
const base::Error& errLinkedInNotYet() {
  static const base::Error e = i18n::E(
      "LinkedIn doesn't show you signed in yet; try again, and press \"I'm signed in\" once you're in",
      "o LinkedIn ainda não aparece como conectado; tente de novo e aperte \"Já entrei\" depois de entrar");
  return e;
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

// The profile keeps its session cookies when the window closes: the
// browser's "continue where you left off" start-up choice does that.
void keepSessionCookies(const std::string& profile_dir) {
  std::string path = profile_dir + "/Default/Preferences";
  json::Value prefs = json::Value::object();
  if (base::Result<std::string> text = base::ReadFile(path)) {
    json::Value read = json::Value::parse(*text, nullptr, false);
    if (read.is_object()) prefs = std::move(read);
  }
  prefs["session"]["restore_on_startup"] = 1;
  if (base::Status s = base::MkdirAll(profile_dir + "/Default"); !s) {
    base::Log("plain sign-in window: " + s.error().Message());
    return;
  }
  if (base::Status s = base::WriteFileAtomic(path, prefs.dump()); !s) {
    base::Log("plain sign-in window: " + s.error().Message());
  }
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
  if (httpsWithHost(address)) return std::string(address);
  return defaultSignInURL(profile);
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

bool finishSignal::wait(const base::Context& ctx, base::Duration step) {
  std::unique_lock lock(mu_);
  if (!fired_) cv_.wait_for(lock, std::chrono::nanoseconds(step.Nanoseconds()));
  (void)ctx;
  return fired_;
}

// ---- the window ----

base::Status plainWindow::Run(const base::Context& ctx, finishSignal& finish,
                              const std::function<void()>& started) const {
  if (Browser.empty()) return base::Fail(base::Error::New("no installed browser to hand the sign-in to"));
  keepSessionCookies(ProfileDir);
  std::vector<std::string> args = {Browser};
  for (const std::string& s : Switches) args.push_back(s);
  for (const char* s : {"--no-first-run", "--no-default-browser-check", "--password-store=basic"}) args.emplace_back(s);
  args.push_back("--user-data-dir=" + ProfileDir);
  args.push_back(URL);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);  // a group of its own, so its helpers end with it
  pid_t pid = 0;
  int rc = posix_spawn(&pid, Browser.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return base::Fail(base::Errorf("start %s: %s", Browser, std::strerror(rc)));
  if (started) started();

  int status = 0;
  bool byUs = false;
  for (;;) {
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (finish.fired() || ctx.Done()) {
      byUs = true;
      ::kill(-pid, SIGINT);
      for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
      }
      break;
    }
    (void)finish.wait(ctx, 100 * base::Millisecond);
  }
  // A window the program closed is no error.
  if (byUs || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return base::Ok();
  return base::Fail(base::Error::New(exitText(status)));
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
  return claim{signal};
}

void googleHandoffs::end(std::string_view profile) {
  std::lock_guard lock(mu_);
  running_.erase(std::string(profile));
  finish_.erase(std::string(profile));
  cancelled_.erase(std::string(profile));
}

base::Status googleHandoffs::finish(std::string_view profile, bool cancelled) {
  if (!knownProfile(profile)) return base::Fail(errUnknownProfile());
  std::lock_guard lock(mu_);
  auto it = finish_.find(profile);
  if (it == finish_.end()) return base::Ok();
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
  if (first || !base::Is(first.error(), errLinkedInSignIn())) return first;
  TRY(signInWindow());
  TRY_ASSIGN(bool in, signedIn());
  if (!in) return base::Fail(errLinkedInNotYet());
  return action();
}

}  // namespace kestrova::app
