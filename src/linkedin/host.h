#pragma once
// The one shared browser of a LinkedIn profile folder (Host), the folder's
// profile gate, and how every browser on such a folder is started and shut.
//
// A profile folder serves one browser process at a time. While a Host is
// registered for a folder, every LinkedIn user borrows the Host's headless
// browser (Browser / done); otherwise a user takes the folder's gate, which
// stays taken until that user's browser process has exited. The gate is
// freed when the process has exited as the launcher's waitpid saw it, so an
// exited browser is never counted alive.
//
// Browsers are driven over the DevTools pipe only, never a debugging port.
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "linkedin/linkedin.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/launcher.h"
#include "platform/cdp/page.h"

namespace kestrova::linkedin {

// ---------------------------------------------------------------- timers

// Stops a timer; true when that kept its callback from running.
using StopTimer = std::function<bool()>;

// Where the host arms its idle timer; tests hand in a fake clock's timers.
class Timers {
 public:
  virtual ~Timers() = default;
  // Runs fn on a thread of its own once d has passed, unless stopped.
  virtual StopTimer AfterFunc(base::Duration d, std::function<void()> fn) = 0;
};
// Real timers (process-wide).
Timers& SystemTimers();

// Runs fn on a background thread owned by the package (joined at exit); fn
// should return soon after its stop token is set. An unexpected failure is
// reported to crash reporting with the label.
void goBackground(std::string label, std::function<void(std::stop_token)> fn);
// Returns once the launcher's process has exited (looked at every 200 ms)
// or the stop token is set.
void waitExit(const cdp::Launcher& l, std::stop_token st);

// ---------------------------------------------------------------- launching

// A started browser on a profile folder: its launcher (which knows the
// process and whether it still runs) and the connection's browser handle.
struct Launched {
  std::shared_ptr<cdp::Launcher> l;
  cdp::Browser b;
};

extern const base::Error ErrBrowserUnavailable;
extern const base::Error ErrBrowserConnect;
// Another user holds the profile folder's gate.
extern const base::Error ErrProfileInUse;

// A launcher with the switch set of every browser on a profile folder, for
// a browser with a window.
std::shared_ptr<cdp::Launcher> NewLauncher(const base::Context& ctx, const std::string& dir);
// NewLauncher plus "headless=new".
std::shared_ptr<cdp::Launcher> headlessLauncher(const base::Context& ctx, const std::string& dir);
// The environment lookup of passwordStore.
using EnvLookup = std::function<std::string(std::string_view)>;
std::string passwordStore(std::string_view goos, const EnvLookup& env);
bool UseMockKeychain(const std::string& dir, std::string_view goos,
                     const std::function<std::string()>& home);

// Makes sure the launcher has an executable (fetching the pinned snapshot
// through fetch when none is set).
base::Status resolveProfileBrowser(const base::Context& ctx, cdp::Launcher& l, const cdp::FetchFunc& fetch);
// Starts a browser on the folder (headless unless show) and connects to it;
// a headless browser gets its user-agent override. Does not take the gate.
base::Result<Launched> launchProfile(const base::Context& ctx, const std::string& dir, bool show);
// A new blank page for reading; with an override in force (or metrics) the
// page reports a 1920 x 1080 screen.
base::Result<cdp::Page> newReadPage(const cdp::Browser& b, bool metrics, bool background);
// The user-agent override in force for a browser (empty when none).
json::Value overrideFor(const cdp::Browser& b);

void SetShowWindow(const std::string& dir, bool show);
bool showWindow(const std::string& dir);

// Browser.close, then up to 5 s for the process to end (checked every
// 100 ms). Callers kill the process afterwards.
void CloseGracefully(const cdp::Browser& b, const cdp::Launcher* l);
// Whether a process with this id exists (the null signal).
bool processAlive(pid_t pid);

// The assistant's own windowed browser on a folder when no host is
// registered; replaceable (tests).
using LaunchFunc = std::function<base::Result<Launched>(const base::Context&, const std::string& dir)>;
LaunchFunc& assistLaunch();
// The assistant's launch without the gate: a browser with a window on the
// folder, connected ("connect to browser: %w" kills it when that fails).
base::Result<Launched> launchWindowed(const base::Context& ctx, const std::string& dir);
// Wraps a launch in the folder's profile gate: taken (waiting) before the
// launch, given back at once when it fails, else held until the started
// browser process has ended, however it ends.
LaunchFunc gatedLaunch(LaunchFunc inner);
// Adjusts every launcher of a launch with a window; replaceable (default:
// the launcher unchanged).
using LauncherHook = std::function<std::shared_ptr<cdp::Launcher>(std::shared_ptr<cdp::Launcher>)>;
LauncherHook& windowedLauncher();

// ---------------------------------------------------------------- the gate

using ReleaseFunc = std::function<void()>;

// Waits for the folder's one slot; the release function (once-only) frees it.
base::Result<ReleaseFunc> HoldProfile(const base::Context& ctx, const std::string& dir);
// HoldProfile, or a do-nothing release while a host serves the folder.
base::Result<ReleaseFunc> acquireProfile(const base::Context& ctx, const std::string& dir);
// Without waiting: the release and whether the slot was taken.
std::pair<ReleaseFunc, bool> tryAcquireProfile(const std::string& dir);
// Calls release once the launcher's process has exited (checked every 200 ms).
void releaseOnExit(std::shared_ptr<cdp::Launcher> l, ReleaseFunc release);

// ---------------------------------------------------------------- the host

extern const base::Error ErrHostOff;

// A borrowed browser and the function that gives it back (acts once).
struct Borrowed {
  cdp::Browser browser;
  std::function<void()> done;
};

class Host : public std::enable_shared_from_this<Host> {
 public:
  // Use NewHost.
  Host(std::string dir, std::shared_ptr<Display> display, Timers* timers);
  ~Host();

  const std::string& Dir() const { return dir_; }

  base::Result<Borrowed> Browser(const base::Context& ctx);
  HideFunc Show(const cdp::Page& page, const std::string& kind);
  void SetKind(const cdp::Page& page, const std::string& kind);
  bool Reading();
  bool TryDisable();
  base::Status DisableWhenIdle(const base::Context& ctx, base::Duration poll, const std::function<void()>& notify);
  bool Off();
  void Disable();
  void Enable();
  void Close();

  // How the host starts its browser (default: launchProfile, headless);
  // set before the first Browser call.
  void SetLaunch(LaunchFunc launch);
  // The idle time before the browser closes (45 s).
  static constexpr base::Duration kIdle = 45 * base::Second;

 private:
  struct shownPage {
    uint64_t id;
    cdp::Page page;
    std::string kind;
    HideFunc hide;
  };
  using Cleanup = std::function<void()>;

  bool aliveLocked() const;
  base::Status launch(const base::Context& ctx);
  Cleanup stopLocked();
  void armIdleLocked();
  void refreshLocked();
  bool readingLocked() const;
  std::pair<Cleanup, base::CancelFunc> disableLocked();
  void done();

  const std::string dir_;
  const std::shared_ptr<Display> display_;
  Timers* const timers_;
  LaunchFunc launch_;

  std::mutex mu_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::shared_ptr<cdp::Launcher> l_;
  std::optional<cdp::Browser> b_;
  std::optional<cdp::Page> anchor_;
  ReleaseFunc release_;
  int64_t users_ = 0;
  StopTimer idle_;
  uint64_t idle_gen_ = 0;
  bool off_ = false;
  std::shared_ptr<bool> launching_;  // set while one caller launches
  std::condition_variable launched_cv_;
  std::vector<shownPage> shown_;
  uint64_t next_shown_ = 1;
};

// A host for the folder that is not off, with no browser yet. timers:
// none gives the real ones.
std::shared_ptr<Host> NewHost(std::string dir, std::shared_ptr<Display> display, Timers* timers = nullptr);
void RegisterHost(std::shared_ptr<Host> h);
void UnregisterHost(const std::string& dir);
// The registered host of the folder unless it is off.
std::shared_ptr<Host> hostFor(const std::string& dir);
bool HostActive(const std::string& dir);

// Every cookie of the LinkedIn domain held by the browser on the folder,
// when a non-empty "li_at" is among them; else none.
base::Result<std::vector<cdp::Cookie>> SessionCookies(const base::Context& ctx, const std::string& dir);
// The LinkedIn cookies among these when they make a session; else none.
std::vector<cdp::Cookie> sessionOf(const std::vector<cdp::Cookie>& cookies);

}  // namespace kestrova::linkedin
