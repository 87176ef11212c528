#pragma once
// Updater: the program's self-updater. One object per process checks the
// signed manifest an hour apart and whenever the user asks, decides what
// this installation can do with a newer release, downloads and stages the
// package when the program can replace itself, waits for the install gate,
// installs, and reports every change of its state. Running a staged
// installer or relaunching after the window closed is AfterExit.
//
//   update::Updater u(cfg);
//   u.Start(auto_check);      // the loop, when enabled
//   u.Check(ctx);             // one check now
//   u.Stop();                 // at shutdown
//   (void)u.AfterExit(restart);
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "update/download.h"
#include "update/install.h"
#include "update/manifest.h"

namespace kestrova::update {

// The updater's state as the user interface sees it; every key is always
// written.
struct State {
  std::string CurrentVersion;
  bool Enabled = false;
  std::string DisabledReason;
  bool AutoCheck = false;
  // "idle", "disabled", "checking", "error", "up_to_date", "available",
  // "downloading", "waiting" or "ready".
  std::string Status;
  std::string LatestVersion;
  std::string Notes;
  std::string ReleaseURL;
  std::string Install;  // the installation's kind
  bool SelfUpdate = false;
  std::string Action;  // "download", "terminal", "restart" or ""
  double Progress = 0;
  std::string Error;
  std::string Note;
  std::string LastChecked;  // RFC 3339, UTC, whole seconds
};
KESTROVA_JSON(State, M("currentVersion", &Self::CurrentVersion), M("enabled", &Self::Enabled),
              M("disabledReason", &Self::DisabledReason), M("autoCheck", &Self::AutoCheck),
              M("status", &Self::Status), M("latestVersion", &Self::LatestVersion),
              M("notes", &Self::Notes), M("releaseUrl", &Self::ReleaseURL),
              M("install", &Self::Install), M("selfUpdate", &Self::SelfUpdate),
              M("action", &Self::Action), M("progress", &Self::Progress), M("error", &Self::Error),
              M("note", &Self::Note), M("lastChecked", &Self::LastChecked))

// The state's texts in the interface language: the fixed English texts of
// the updater have Brazilian Portuguese forms; anything else stays English.
std::string localizeText(std::string_view text, std::string_view lang);
State localizeState(State st, std::string_view lang);

using ReleaseFunc = std::function<void()>;

struct Config {
  std::string CurrentVersion;
  std::string PublicKey;  // 32 raw bytes for a usable key
  std::string ManifestURL;
  std::string GOOS;
  std::string GOARCH;
  struct Install Install;
  // Where packages other than AppImages are downloaded to.
  std::string CacheDir;
  std::shared_ptr<HTTPClient> HTTP;  // NewHTTPClient when null
  base::Duration Interval{};           // 1 hour when below 1
  base::Duration FirstDelay{};         // 20 s when below 1
  // True while installing must wait (consulted only without Hold).
  std::function<bool()> Busy;
  // Tries, without waiting, to take the install gate: its release and true.
  std::function<std::pair<ReleaseFunc, bool>()> Hold;
  base::Duration BusyPoll{};  // 15 s when below 1
  std::function<void(const State&)> OnState;
  // The updater's log lines, already formatted.
  std::function<void(std::string_view)> Logf;
  // Checks an unpacked bundle (installed path, new path) before it replaces
  // the installed one.
  std::function<base::Status(const std::string&, const std::string&)> VerifyApp;
  std::function<base::Time()> Now;
};

// The delay of the loop's next automatic check after a wake-up: FirstDelay
// when no check ever completed, else the time left until last + interval,
// but never less than FirstDelay.
base::Duration nextDelayAfterWake(bool checked_before, const base::Time& last, const base::Time& now,
                                  base::Duration interval, base::Duration first_delay);

class Updater {
 public:
  // Never fails: an unusable configuration gives a disabled updater.
  explicit Updater(Config cfg);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Records the choice; the first call also starts the loop when enabled.
  void Start(bool auto_check);
  // Records the choice and wakes the loop; the state.
  update::State SetAutoCheck(bool on);
  // The state in the interface language.
  update::State State() const;
  // One check now; returns at once (with the current state) while another
  // check or its download runs. A download it starts runs on a thread of
  // its own; Check does not wait for it.
  update::State Check(const base::Context& ctx);
  // Until a running download task has ended.
  void Wait();
  // Stops the loop and the download task and waits for both; may be called
  // again.
  void Stop();
  bool Ready() const;
  std::string ManifestURL() const { return cfg_.ManifestURL; }
  // The staged Windows installer, or empty.
  std::string Installer() const;
  // After the window loop: runs a staged installer, or with relaunch starts
  // the replaced AppImage or bundle.
  base::Status AfterExit(bool relaunch);

 private:
  using Change = std::function<void(update::State&)>;
  update::State set(const Change& change);
  void loop();
  std::string preflight() const;
  std::string notifyNote(bool mac_package) const;
  void fail(const base::Error& err);
  void progress(int64_t done, int64_t size);
  void downloadAndInstall(const Manifest& m, const Asset& a);
  base::Status installBundle(const std::string& zip, const std::string& bundle);
  void logf(std::string_view line) const;
  base::Time now() const;

  Config cfg_;
  mutable std::mutex mu_;
  std::condition_variable cv_;  // the download task's end and the loop's wake-up
  update::State st_;
  bool checking_ = false;
  std::string installed_;  // the version installed or staged
  std::string installer_;
  Asset installerAsset_;
  base::Time lastCheck_;
  bool checkedOnce_ = false;
  bool stopped_ = false;
  bool wake_ = false;  // the one-slot wake-up
  bool downloading_ = false;
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::once_flag started_;
  std::thread loop_;
  std::thread download_;
};

}  // namespace kestrova::update
