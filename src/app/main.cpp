// kestrova: the desktop program. Validates the local profile, reads the
// preferences, starts crash reporting, builds App and runs the one window
// until the user closes it.
#include <unistd.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/address.h"
#include "app/app.h"
#include "app/datadir.h"
#include "app/gate.h"
#include "app/prefs.h"
#include "apply/page/run_context.h"
#include "base/files.h"
#include "base/log.h"
#include "base/version.h"
#include "crash/guard.h"
#include "crash/log_ring.h"
#include "crash/reporter.h"
#include "crash/stack.h"
#include "i18n/i18n.h"
#include "platform/shell/bindings.h"
#include "platform/shell/tee_logger.h"
#include "platform/shell/ui/ui_assets.h"
#include "platform/shell/webkit_plan.h"
#include "platform/shell/window.h"
#include "procutil/procutil.h"
#include "update/updater/handover.h"

#include <gtk/gtk.h>

namespace kestrova::app {
namespace {

constexpr std::string_view kVersion = base::kAppVersion;

// The crash session: the log ring beside standard error, the reporter with
// its record store in the data folder, and this run's session log.
struct crashSession {
  std::shared_ptr<crash::LogRing> ring;
  std::shared_ptr<crash::Reporter> reporter;
};

crashSession startCrashReporting(prefsFile& prefs) {
  crashSession cs;
  std::string home = homeDir();
  cs.ring = std::make_shared<crash::LogRing>(home);
  (void)crash::AttachToLog(cs.ring);  // stays attached for the life of the process
  cs.reporter = std::make_shared<crash::Reporter>();
  cs.reporter->Ring = cs.ring;
  cs.reporter->Version = kVersion;
  cs.reporter->OS = "linux";
  cs.reporter->Arch = "amd64";
  cs.reporter->InstallID = [&prefs] { return prefs.installID(); };
  cs.reporter->Home = home;
  base::Result<std::string> dir = DataDir();
  if (dir) {
    std::string crashes = *dir + "/crashes";
    cs.reporter->Store = std::make_shared<crash::Store>(crashes);
    int64_t n = cs.reporter->CollectFatal(crashes);
    if (n > 0) base::Logf("crash: the last run crashed (%d report(s) saved)", n);
    if (base::Status s = cs.reporter->StartSession(crashes); !s) {
      base::Logf("crash: session file: %v", s.error());
    }
  }
  crash::SetDefault(cs.reporter);
  return cs;
}

// The window as App sees it.
class windowPort final : public WindowPort {
 public:
  explicit windowPort(shell::Window w) : w_(std::move(w)) {}
  void Emit(std::string_view name, std::string_view payload) override { w_.Emit(name, payload); }
  void Show() override { w_.Show(); }
  void Quit() override { w_.Quit(); }
  base::Result<std::string> OpenFileDialog(const shell::OpenDialogOptions& opts) override {
    return w_.OpenFileDialog(opts);
  }
  base::Status SetClipboard(std::string_view text) override { return w_.SetClipboard(text); }

 private:
  shell::Window w_;
};

// A diagnostics run (KESTROVA_WINDOW_PROBE=<file>, development builds
// only: it changes the user's data and answers the file dialog by itself):
// once the page has loaded, a script calls bindings from the page and leaves
// what it saw in window.__probe; the result, a picture of the window and the
// moment the page first finished loading are written to the file, and the
// window closes. The built-in script calls a few job bindings and waits for
// the event a skip causes. KESTROVA_WINDOW_PROBE_SCRIPT names a script file
// to run instead; it may ask for pictures on the way by
// setting window.__probeShot to a short name (lower-case letters, digits and
// "-"), which is cleared once "<file>.<name>.png" is written.
struct probeRun {
  std::string out;
  std::string script;  // empty: the built-in one
  // CLOCK_MONOTONIC nanoseconds of the first load-finished, 0 until then;
  // the same clock for every process, so a launcher can compare.
  std::atomic<int64_t> first_load_ns{0};
  // The count of "app is still starting" answers just before the script
  // was handed to the page; -1 until then.
  std::atomic<int64_t> answers_before_script{-1};
  // Whether the page has run the script's first turn (its first calls are
  // made by then).
  std::atomic<bool> script_ran{false};
  // Whether the window is up (start-up runs beside it from then on).
  std::atomic<bool> window_open{false};
};

constexpr const char* kBuiltinProbe = R"js((() => {
    const k = window.kestrova;
    window.__probe = null;
    (async () => {
      const out = { title: document.title };
      const event = new Promise((res) => k.on("jobs:changed", res));
      const page = await k.app.ListJobs({});
      out.total = page.total;
      out.ids = page.items.map((j) => j.id);
      await k.app.SkipJob(out.ids[0], "probe");
      out.event = await event;
      out.skipped = (await k.app.ListJobs({ statuses: ["skipped"] })).total;
      try { await k.app.OpenPath("/etc/passwd"); } catch (e) { out.openPath = String(e); }
      window.__probe = JSON.stringify(out);
    })().catch((e) => { window.__probe = JSON.stringify({ error: String(e) }); });
    return true;
  })())js";

// The picture name a probe script asked for, or empty when none (or one
// that is not a plain short name: it becomes part of a file name).
std::string shotName(const std::string& evaluated) {
  if (evaluated.size() < 3 || evaluated.front() != '"' || evaluated.back() != '"') return "";
  std::string name = evaluated.substr(1, evaluated.size() - 2);
  if (name.empty() || name.size() > 40) return "";
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return "";
  }
  return name;
}

void runProbe(shell::Window w, probeRun* p) {
  auto eval = [&](const std::string& js) {
    base::Result<std::string> r = w.Evaluate(js);
    return r ? *r : "error: " + r.error().Message();
  };
  std::string ready = "null";
  for (int i = 0; i < 300 && ready != "true"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ready = eval("!!(window.kestrova && window.kestrova.app && document.readyState === 'complete')");
  }
  p->answers_before_script.store(stillStartingAnswers());
  (void)eval(p->script.empty() ? kBuiltinProbe : p->script);  // the script reports through __probe
  p->script_ran.store(true);
  // A scripted run may drive a whole pipeline run and a tailoring.
  const int limit_ticks = p->script.empty() ? 200 : 20 * 60 * 10;
  std::string result = "null";
  std::vector<std::string> shots;
  // One call to the page a tick reads both what the script asks for and
  // its result: the page is asked twenty times a second for the whole walk.
  for (int i = 0; i < limit_ticks && result == "null"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    nlohmann::json both = nlohmann::json::parse(eval("[window.__probeShot ?? null, window.__probe ?? null]"), nullptr,
                                                false);
    if (!both.is_array() || both.size() != 2) {
      result = eval("window.__probe");  // a text the parser refuses is passed on as the page gave it
      continue;
    }
    if (std::string name = shotName(both[0].dump()); !name.empty()) {
      base::Status shot = w.Snapshot(p->out + "." + name + ".png");
      shots.push_back(name + (shot ? " ok" : ": " + shot.error().Message()));
      (void)eval("window.__probeShot = null");  // lets the script go on
      continue;
    }
    result = both[1].dump();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  base::Status shot = w.Snapshot(p->out + ".png");
  std::ofstream f(p->out);
  f << result << "\n" << (shot ? "snapshot ok" : shot.error().Message()) << "\n";
  f << "first load " << p->first_load_ns.load() << "\n";
  for (const std::string& s : shots) f << "shot " << s << "\n";
  f.close();
  w.Quit();
}

int64_t monotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int run() {
  // 1. The local profile, before anything else.
  if (base::Status s = Setup(); !s) {
    base::Log(s.error().Message());
    return 1;
  }
  std::string profile = LocalProfile();
  // Descriptors for the browser's pipes, the live view's and the tabs'
  // sockets and the store: the soft limit goes up to the hard one.
  (void)procutil::RaiseOpenFileLimit();
  // 2. A process an update started waits for the one it replaces.
  update::WaitForPrevious();
  // 3-4. Preferences and the interface language.
  prefsFile prefs(defaultPrefsPath());
  initLanguage(&prefs);
  // 5. Crash reporting; the session log is closed on the way out.
  crashSession cs = startCrashReporting(prefs);
  installShellFatalReporter();
  struct closer {
    crash::Reporter* r;
    ~closer() { r->Close(); }
  } close_session{cs.reporter.get()};
  return crash::RecoverRepanic("main", [&]() -> int {
    // 6. Rendering defaults, before the window and other threads exist.
    std::optional<shell::LinuxOptions> linux_opts = shell::webkitDefaults();
    // 7. The application object.
    probeRun probe;
    AppOptions app_opts{.Prefs = &prefs, .Reporter = cs.reporter};
    // A diagnostics run has no one at the file dialog: KESTROVA_PROBE_RESUME
    // names the file it answers with. Read only in that mode.
    if (api::devBuild && std::getenv("KESTROVA_WINDOW_PROBE") != nullptr) {
      if (const char* f = std::getenv("KESTROVA_PROBE_RESUME"); f != nullptr) {
        app_opts.ChooseFile = [file = std::string(f)](const shell::OpenDialogOptions&)
            -> base::Result<std::string> { return file; };
      }
      // KESTROVA_PROBE_QUICK_APPLY=1: the walk looks at what the applier
      // fills, never at how it types, so each text goes in as one piece, no
      // pause follows a field and a step's page is read every 100 ms, as in
      // the applier's own tests. Read only in that mode.
      if (const char* q = std::getenv("KESTROVA_PROBE_QUICK_APPLY"); q != nullptr && std::string_view(q) == "1") {
        app_opts.ApplierPace = apply::Pace{};
        app_opts.ApplierPoll = 100 * base::Millisecond;
      }
      // KESTROVA_PROBE_SLOW_STORE_MS=N: the store opens late, as on a slow
      // disk: once a call made after the probe script began has been
      // answered "app is still starting", so the script's first calls meet
      // that answer however slowly the page loads, and at most N
      // milliseconds after the store began to open. Read only in that mode.
      if (const char* ms = std::getenv("KESTROVA_PROBE_SLOW_STORE_MS"); ms != nullptr) {
        int64_t bound = std::strtoll(ms, nullptr, 10);
        if (bound > 0 && bound <= 120'000) {
          app_opts.DataDir = [bound, &probe]() -> base::Result<std::string> {
            // The account file is looked up while the program is being
            // built, before there is a window: only the store's opening,
            // which starts beside the window, is held.
            if (!probe.window_open.load()) return DataDir();
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound);
            while (std::chrono::steady_clock::now() < until) {
              const int64_t before = probe.answers_before_script.load();
              if (before >= 0 && probe.script_ran.load() && stillStartingAnswers() > before) break;
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return DataDir();
          };
        }
      }
    }
    // KESTROVA_PROBE_OPENER names the program that opens the sign-in page in
    // place of the desktop's (one that fails stands for a desktop with no
    // browser); it gets the address as its one argument, never a shell.
    if (const char* opener = std::getenv("KESTROVA_PROBE_OPENER");
        opener != nullptr && std::getenv("KESTROVA_WINDOW_PROBE") != nullptr && api::devBuild) {
      app_opts.OpenBrowser = [cmd = std::string(opener)](const std::string& address) -> base::Status {
        std::string prog = cmd, arg = address;
        char* argv[] = {prog.data(), arg.data(), nullptr};
        gint status = 0;
        GError* err = nullptr;
        if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr,
                          nullptr, &status, &err)) {
          std::string why = err != nullptr ? err->message : "cannot start it";
          if (err != nullptr) g_error_free(err);
          return base::Fail(base::Error::New(why));
        }
        if (!g_spawn_check_wait_status(status, nullptr)) {
          return base::Fail(base::Errorf("%s failed", cmd));
        }
        return base::Ok();
      };
    }
    App app(std::move(app_opts));
    app.hookReporter();
    // 8. A plain-http backend outside the loopback is worth a warning.
    if (std::string w = api::InsecureURLWarning(app.backendURL()); !w.empty()) base::Log(w);

    shell::Bindings bindings;
    app.Bind(bindings);
    shell::teeLogger tee(&shell::DefaultLog(), [ring = cs.ring](std::string_view text) -> base::Status {
      (void)ring->Write(text);
      return base::Ok();
    });

    if (const char* p = std::getenv("KESTROVA_WINDOW_PROBE"); p != nullptr && api::devBuild) probe.out = p;
    if (const char* p = std::getenv("KESTROVA_WINDOW_PROBE_SCRIPT"); p != nullptr && !probe.out.empty()) {
      base::Result<std::string> script = base::ReadFile(p);
      if (!script) {
        base::Log("window probe script: " + script.error().Message());
        return 1;
      }
      probe.script = std::move(*script);
    }
    std::thread starter, prober;
    shell::Options o;
    o.Title = profile.empty() ? "Kestrova" : "Kestrova — " + profile;
    o.Width = 1100;
    o.Height = 780;
    o.MinWidth = 900;
    o.MinHeight = 640;
    o.BackgroundColour = {248, 250, 252, 255};
    o.Assets = &shell::EmbeddedUI();
    // The page starts in the program's language: without a saved choice it
    // keeps the web view's and reports it back, so the two never differ.
    o.Languages = {i18n::Current()};
    o.Linux = linux_opts;
    o.SingleInstance.UniqueId =
        profile.empty() ? "com.zentavori.desktop" : "com.zentavori.desktop.profile." + profile;
    o.SingleInstance.OnSecondInstanceLaunch = [&app] { app.onSecondInstanceLaunch(); };
    o.Log = &tee;
    o.Bind = &bindings;
    o.EnumBind = {
        {"ApplyMode", {{"dry_run", "DRY_RUN"}, {"submit", "SUBMIT"}}},
        {"AppStatus",
         {{"applied", "APPLIED"}, {"replied", "REPLIED"}, {"interview", "INTERVIEW"},
          {"offer", "OFFER"}, {"rejected", "REJECTED"}, {"ghosted", "GHOSTED"}}},
    };
    if (base::Result<std::string> dir = DataDir(); dir) o.StorageDir = *dir + "/webview";
    o.OnStartup = [&](shell::Window w) {
      probe.window_open.store(true);
      // The store opens beside the window, so the page can draw meanwhile;
      // its calls are answered "app is still starting" until then.
      starter = std::thread([&app, w] { app.startup(std::make_shared<windowPort>(w)); });
      if (!probe.out.empty()) prober = std::thread([w, &probe] { runProbe(w, &probe); });
    };
    o.OnLoadFinished = [&probe] {
      crash::startStackPreparation();
      int64_t none = 0;
      probe.first_load_ns.compare_exchange_strong(none, monotonicNanos());
    };
    o.OnShutdown = [&] {
      app.interruptStartup();  // a keyring prompt left open must not hold the window
      if (starter.joinable()) starter.join();
      app.shutdown();
    };
    base::Status st = shell::Run(std::move(o));
    if (starter.joinable()) starter.join();
    if (prober.joinable()) prober.join();
    if (!st) {
      base::Log(st.error().Message());
      return 1;
    }
    // 11. A staged update installs (or the program relaunches) now.
    app.afterExit();
    base::Log("shut down cleanly");
    return 0;
  });
}

}  // namespace
}  // namespace kestrova::app

int main() { return kestrova::app::run(); }
