#pragma once
// Starting a Chromium-family browser for driving.
//
// The browser is always driven over its debugging pipe ("--remote-debugging-
// pipe": it reads our messages on descriptor 3 and writes its own on 4), never
// over a debugging port: a port on the loopback address would let any local
// process drive the user's browser and read its sessions. Launch therefore
// hands back the connection itself where a port-based launcher would give a
// control address; "remote-debugging-port" and "remote-debugging-address"
// switches are dropped.
//
//   cdp::Launcher l;                       // the client's default switches
//   l.Headless(true).Bin("/usr/bin/chromium");
//   TRY_ASSIGN(auto conn, l.Launch(ctx));  // started and answering
//   ...
//   l.Kill(); l.Cleanup();
//
// The browser leads a process group of its own; killing kills the group, so
// no helper process stays behind. With Leakless on (the default) the browser
// is also killed when this process ends. Without a "user-data-dir" switch the
// launcher makes a throw-away profile folder and Cleanup removes it.
//
// Configure a Launcher from one thread before Launch; PID, Running, Wait,
// Kill and Cleanup may then be called from any thread.
#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/time.h"
#include "platform/cdp/conn.h"

namespace kestrova::cdp {

// Gives the path of a browser executable to run when none was set (a
// downloader of a pinned build, for instance).
using FetchFunc = std::function<base::Result<std::string>(const base::Context&)>;

// The features that build the address bar's suggestion popups, pages of their
// own in every window the browser opens: a browser whose address bar nobody
// types into (a headless one) starts a second faster without them.
inline constexpr std::string_view kAddressBarPopupFeatures =
    "WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup";

class Launcher {
 public:
  // The client's default switches: "no-first-run", "no-default-browser-check",
  // "disable-background-networking", "disable-component-update",
  // "disable-sync", "disable-breakpad", "disable-dev-shm-usage",
  // "disable-auto-reload" (a failed page the browser reloads on its own
  // cuts off the client's next navigation of that tab), and the
  // UserSwitches of this process's user.
  Launcher();
  // Kills a browser still running and removes the throw-away profile.
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // The executable (a path or a bare name searched on PATH).
  Launcher& Bin(std::string path);
  const std::string& BinPath() const { return bin_; }
  // A switch "--name" (no values) or "--name=v1,v2".
  Launcher& Set(std::string name, std::vector<std::string> values = {});
  Launcher& Set(std::string name, std::string value);
  Launcher& Delete(std::string_view name);
  bool Has(std::string_view name) const;
  // The switch's values joined by ","; nullopt when it is not set.
  std::optional<std::string> Get(std::string_view name) const;
  // Headless: adds "headless" and "disable-gpu"; off removes "headless".
  Launcher& Headless(bool on);
  Launcher& UserDataDir(std::string dir) { return Set("user-data-dir", std::move(dir)); }
  // Kill the browser when this process ends (default on).
  Launcher& Leakless(bool on);
  bool LeaklessOn() const { return leakless_; }
  // Used by Launch when no executable is set.
  Launcher& Fetcher(FetchFunc fetch);
  bool HasFetcher() const { return static_cast<bool>(fetch_); }
  // The revision a fetcher downloads (informational; set by whoever sets the
  // fetcher).
  Launcher& Revision(int64_t revision);
  int64_t RevisionNumber() const { return revision_; }
  // The browser's environment (default: this process's).
  Launcher& Env(std::vector<std::string> env);
  // Run by Launch once the profile folder is known (a throw-away one too)
  // and before the browser starts, to write settings into it; its failure
  // fails the launch.
  using PrepareFunc = std::function<base::Status(const std::string& profile_dir)>;
  Launcher& Prepare(PrepareFunc prepare);
  // How long Launch waits for the started browser to answer (default 60 s;
  // the caller's context may end it sooner).
  Launcher& StartTimeout(base::Duration d);

  // The switches as they are passed, in name order.
  std::vector<std::string> Args() const;

  // Starts the browser and waits until it answers over the pipe. The
  // context bounds the start only. A start that fails kills what was
  // started; a cancelled start gives the context's error unchanged.
  base::Result<std::shared_ptr<Conn>> Launch(const base::Context& ctx);

  // The browser's process id; 0 before Launch.
  pid_t PID() const;
  // Started and not yet exited.
  bool Running() const;
  // Waits for the browser to exit; ctx's error when ctx ends first.
  base::Status Wait(const base::Context& ctx);
  // The exit status text ("exit status 1", "signal: killed"); empty while it
  // runs.
  std::string ExitStatus() const;
  // Kills the browser's process group. Harmless when it is not running.
  void Kill();
  // Waits (at most 5 s, then kills) for the browser to end, then removes
  // the throw-away profile folder if the launcher made one.
  void Cleanup();
  // The last lines the browser wrote to its standard error.
  std::string StderrTail() const;

 private:
  void WaitLoop(pid_t pid);
  void DrainLoop(std::stop_token st, int fd);
  void JoinThreads();

  std::string bin_;
  std::map<std::string, std::vector<std::string>, std::less<>> flags_;
  bool leakless_ = true;
  FetchFunc fetch_;
  int64_t revision_ = 0;
  std::optional<std::vector<std::string>> env_;
  PrepareFunc prepare_;
  base::Duration start_timeout_ = 60 * base::Second;

  mutable std::mutex mu_;
  std::condition_variable exited_cv_;
  pid_t pid_ = 0;
  bool started_ = false;
  bool exited_ = false;
  bool reaped_ = false;
  int status_ = 0;
  std::string stderr_tail_;
  std::optional<base::TempDir> temp_profile_;
  std::mutex join_mu_;
  std::thread waiter_;
  std::jthread drainer_;
};

// The switches (names without "--") that a Chromium-family browser needs to
// start at all for a process of the given effective user: "no-sandbox" for
// root, since Chromium refuses to start sandboxed as root and exits at once.
// Every browser the program starts, driven or plain, takes them from here.
std::vector<std::string> UserSwitches(uid_t euid);

}  // namespace kestrova::cdp
