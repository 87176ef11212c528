// The shell's side of the self-updater: the install gate, the updater's
// configuration, its start once the window is up, the six update bindings,
// the "update:state" event and the install after the window loop ended.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "api/address.h"
#include "app/app.h"
#include "app/datadir.h"
#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "base/version.h"
#include "i18n/i18n.h"
#include "platform/shell/bindings.h"
#include "platform/shell/opener.h"
#include "update/build.h"
#include "update/updater/handover.h"

namespace kestrova::app {

namespace {

constexpr std::string_view kVersion = base::kAppVersion;

const base::Error& errNoUpdater() {
  static const base::Error e = i18n::E("the updater is not running", "o atualizador não está rodando");
  return e;
}

base::Error errBatchRunning() {
  return i18n::E("applications are being sent: restart when the batch has finished (or cancel it first)",
                 "candidaturas estão sendo enviadas: reinicie quando o lote terminar (ou cancele antes)");
}

base::Error errInstalling() {
  return i18n::E("an update is being installed: try again in a moment",
                 "uma atualização está sendo instalada: tente de novo em instantes");
}

std::optional<std::string> processEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// The program's own executable, links resolved (unresolved when that fails).
std::string ownExecutable() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return "/proc/self/exe";
  buf.resize(static_cast<size_t>(n));
  char resolved[PATH_MAX];
  if (::realpath(buf.c_str(), resolved) != nullptr) return resolved;
  return buf;
}

// $XDG_CACHE_HOME, else ~/.cache; empty when neither can be found.
std::string userCacheDir() {
  if (auto x = processEnv("XDG_CACHE_HOME"); x && x->starts_with("/")) return *x;
  std::string home = homeDir();
  if (home.empty()) return "";
  return home + "/.cache";
}

}  // namespace

std::string_view appVersion() { return kVersion; }

std::string manifestURL(const Getenv& env) {
  if (std::optional<std::string> v = env("KESTROVA_UPDATE_URL"); v) {
    std::string t = base::TrimSpace(*v);
    if (!t.empty()) return t;
  }
  if (std::string_view fixed = update::BuildManifestURL(); !fixed.empty()) return std::string(fixed);
  std::string base = api::defaultBaseURL();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/downloads/latest.json";
}

std::string updatePublicKeyFor(std::string_view built_in) {
  if (built_in.empty()) return {};
  base::Result<std::string> key = update::ParsePublicKey(built_in);
  if (!key) {
    base::Logf("update key: %v", key.error());
    return {};
  }
  return *key;
}

std::string updatePublicKeyFor() { return updatePublicKeyFor(update::BuildPublicKey()); }

base::Result<installGate::release> App::beginApply() { return installs_.beginApply(); }

std::pair<installGate::release, bool> App::holdInstall() { return installs_.holdInstall(); }

std::shared_ptr<update::Updater> App::newUpdater() {
  update::Config cfg;
  cfg.CurrentVersion = kVersion;
  cfg.PublicKey = updatePublicKeyFor();
  cfg.ManifestURL = manifestURL(processEnv);
  cfg.GOOS = "linux";
  cfg.GOARCH = "amd64";
  cfg.Install = update::Detect("linux", ownExecutable(),
                               [](const std::string& name) { return processEnv(name).value_or(""); });
  if (std::string cache = userCacheDir(); !cache.empty()) cfg.CacheDir = cache + "/zenta-vori/updates";
  cfg.Busy = [this] { return installs_.applying() > 0; };
  cfg.Hold = [this] { return holdInstall(); };
  cfg.OnState = [this](const update::State& st) { emitValue("update:state", st); };
  cfg.Logf = [](std::string_view line) { base::Log(line); };
  if (o_.UpdateHook) o_.UpdateHook(cfg);
  return std::make_shared<update::Updater>(std::move(cfg));
}

void App::startUpdates() {
  if (!LocalProfile().empty()) return;  // no updater for the whole run
  std::shared_ptr<update::Updater> u;
  {
    std::lock_guard lock(mu_);
    if (!upd_) upd_ = newUpdater();
    u = upd_;
  }
  prefs p = o_.Prefs != nullptr ? o_.Prefs->load() : prefs{};
  u->Start(p.AutoUpdateCheck.value_or(true));
}

base::Result<std::shared_ptr<update::Updater>> App::updater() {
  std::lock_guard lock(mu_);
  if (!upd_) return base::Fail(errNoUpdater());
  return upd_;
}

update::State App::GetUpdateState() {
  base::Result<std::shared_ptr<update::Updater>> u = updater();
  if (u) return (*u)->State();
  update::State st;
  st.CurrentVersion = kVersion;
  st.Status = "disabled";
  st.DisabledReason = u.error().Message();
  return st;
}

base::Result<update::State> App::CheckForUpdates() {
  TRY_ASSIGN(std::shared_ptr<update::Updater> u, updater());
  if (!calls_.enter()) return base::Fail(errShuttingDown());
  gatePass pass(&calls_);
  // The run context while the window lives: a closing window cancels the
  // check. Before start-up it is a background context.
  return u->Check(callCtx());
}

base::Result<update::State> App::SetAutoUpdateCheck(bool on) {
  TRY_ASSIGN(std::shared_ptr<update::Updater> u, updater());
  if (o_.Prefs == nullptr) return base::Fail(ErrNoPrefsFolder);
  if (base::Status s = o_.Prefs->update([&](prefs& p) { p.AutoUpdateCheck = on; }).second; !s) {
    // The caller gets the unchanged state with the error; a binding can
    // carry only one of them, so the error wins.
    return base::Fail(s.error());
  }
  return u->SetAutoCheck(on);
}

base::Status App::takeRestart() {
  if (installs_.applying() > 0) return base::Fail(errBatchRunning());
  auto [release, ok] = installs_.holdInstall();
  if (!ok) return base::Fail(installs_.applying() > 0 ? errBatchRunning() : errInstalling());
  // Set while the gate is held alone: no batch holds it now, and every later
  // one reads the flag under its shared hold and refuses.
  installs_.setRestarting();
  release();
  return base::Ok();
}

void App::quitWindow() {
  std::shared_ptr<WindowPort> w;
  {
    std::lock_guard lock(mu_);
    w = window_;
  }
  if (w) w->Quit();
}

base::Status App::RestartToUpdate() {
  TRY_ASSIGN(std::shared_ptr<update::Updater> u, updater());
  if (u->State().Status != "ready") {
    return base::Fail(i18n::E("no update is ready to install", "nenhuma atualização está pronta para instalar"));
  }
  TRY(takeRestart());
  restart_.store(true);
  quitWindow();
  return base::Ok();
}

base::Status App::RunTerminalUpdate() {
  TRY_ASSIGN(std::shared_ptr<update::Updater> u, updater());
  // The Linux updater never offers a terminal update: nothing here fetches
  // a script to run.
  if (u->State().Action != "terminal") {
    return base::Fail(i18n::E("no terminal update is available",
                              "nenhuma atualização pelo Terminal está disponível"));
  }
  TRY(takeRestart());
  base::Result<std::string> script = update::InstallScriptURL(u->ManifestURL());
  if (!script) {
    installs_.clearRestarting();
    return base::Fail(script.error());
  }
  std::string fail_text = i18n::Current() == "pt-BR" ? "A atualização falhou. Pressione Enter para fechar..."
                                                      : "Update failed. Press Enter to close...";
  if (base::Status s = update::LaunchTerminalUpdate(*script, ::getpid(), fail_text); !s) {
    installs_.clearRestarting();
    return s;
  }
  quitWindow();
  return base::Ok();
}

base::Status App::OpenReleasePage() {
  TRY_ASSIGN(std::shared_ptr<update::Updater> u, updater());
  std::string address = u->State().ReleaseURL;
  if (address.empty()) {
    address = u->ManifestURL();  // manifestURL's answer, fixed when the updater was made
    if (address.ends_with("latest.json")) address.resize(address.size() - std::string_view("latest.json").size());
  }
  TRY(update::CheckHTTPS(address));
  std::shared_ptr<WindowPort> w;
  {
    std::lock_guard lock(mu_);
    w = window_;
  }
  if (!w) return base::Ok();  // no window to open it from
  base::Status opened = o_.OpenBrowser ? o_.OpenBrowser(address) : shell::OpenURL(address);
  if (!opened) logErr("open the release page: " + opened.error().Message());
  return base::Ok();
}

void App::afterExit() {
  std::shared_ptr<update::Updater> u;
  {
    std::lock_guard lock(mu_);
    u = upd_;
  }
  if (!u) return;
  u->Stop();
  if (!calls_.closeAndWait(100 * base::Millisecond)) {
    base::Log("update: a call is still running; not installing now");
    return;
  }
  if (base::Status s = u->AfterExit(restart_.load()); !s) base::Logf("update: %v", s.error());
}

void App::bindUpdates(shell::Bindings& b) {
  // GetUpdateState reads memory only; CheckForUpdates enters the call gate
  // itself, so it is refused only at shutdown.
  b.Bind("GetUpdateState", std::function([this]() -> base::Result<update::State> { return GetUpdateState(); }));
  b.Bind("CheckForUpdates", std::function([this]() { return CheckForUpdates(); }));
  b.Bind("SetAutoUpdateCheck", std::function([this](bool on) { return SetAutoUpdateCheck(on); }));
  b.Bind("RestartToUpdate", std::function([this]() { return RestartToUpdate(); }));
  b.Bind("RunTerminalUpdate", std::function([this]() { return RunTerminalUpdate(); }));
  b.Bind("OpenReleasePage", std::function([this]() { return OpenReleasePage(); }));
}

}  // namespace kestrova::app
