/*
 * Runs the self-update from the first check to the relaunch. A background loop or a caller enters
 * Check, which fetches the manifest, compares versions and either leaves a note for the user or
 * starts a thread that downloads, waits for the gate and installs. The threads share st_ and the
 * flags under mu_, and changes of st_ after construction go through set, which reports a
 * translated copy. checking_ admits one check at a time and stays set until the download it
 * started has ended. Stop has to end the threads before the object goes away; AfterExit then acts
 * on what was staged.
 */
#include "update/updater/updater.h"

#include <unistd.h>

#include <chrono>
#include <climits>

#include "base/files.h"
#include "base/format.h"
#include "crash/guard.h"
#include "i18n/i18n.h"
#include "update/updater/handover.h"
#include "update/version.h"

namespace kestrova::update {

namespace {

// These texts are stored in the state in English and are also the lookup keys of kTexts in
// texts.cpp. A change of wording here needs the same change there.
constexpr std::string_view kNoKey = "This build has no update key, so it can't verify updates.";
constexpr std::string_view kNotHTTPS = "The update address must be an https URL.";
constexpr std::string_view kNothingPublished = "No update information is published yet.";
constexpr std::string_view kNoPackage = "This release has no package that can update this installation.";
constexpr std::string_view kDownloadPage = "Download the new version from the release page.";
constexpr std::string_view kNoCacheFolder = "There is no folder to download the installer to.";
constexpr std::string_view kAppNotWritable =
    "The folder the app is in is not writable: download the new version from the release page.";
constexpr std::string_view kAppImageNotWritable =
    "The AppImage's folder is not writable, so it can't be replaced: download the new version from the "
    "release page.";
constexpr std::string_view kTarball =
    "This copy was installed from the tarball: download the new version from the release page and run "
    "install.sh again.";
constexpr std::string_view kPortableZip =
    "This is the portable zip: download the new version from the release page and replace zenta-vori.exe.";
constexpr std::string_view kTerminalCopy =
    "This copy can't update itself in place. Run the update in Terminal to install the latest version.";
constexpr std::string_view kTerminalNotWritable =
    "The folder the app is in is not writable. Run the update in Terminal to install the latest version.";

// "/opt/app/x" gives "/opt/app", "/x" gives "/", and a bare "x" gives ".", so the result can be
// used as a folder in each case.
std::string dirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A path that ends in a slash gives an empty name.
std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// RFC 3339 in UTC, whole seconds, "Z".
std::string checkedText(const base::Time& t) {
  // Rebuilding the time from its whole seconds drops the fraction, so 10:00:00.75 is written as
  // 10:00:00Z.
  base::Time u = t.UTC();
  return base::FormatRFC3339(base::Unix(u.Unix(), 0).UTC());
}

base::Result<std::string> runningExecutable() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return base::Fail(base::PathErrorFromErrno("readlink", "/proc/self/exe", errno));
  // readlink writes no terminating NUL and returns the number of bytes, so the buffer is cut to
  // that length; otherwise the path would carry a tail of NULs.
  buf.resize(static_cast<size_t>(n));
  return buf;
}

}  // namespace

base::Duration nextDelayAfterWake(bool checked_before, const base::Time& last, const base::Time& now,
                                  base::Duration interval, base::Duration first_delay) {
  if (!checked_before) return first_delay;
  // The time left is negative when the check is overdue, and the lower bound covers that too. With
  // an interval of 1 h and a first delay of 20 s, a check made 10 minutes ago leaves 50 minutes;
  // one made 2 hours ago gives 20 s.
  base::Duration left = last.Add(interval).Sub(now);
  return left < first_delay ? first_delay : left;
}

Updater::Updater(Config cfg) : cfg_(std::move(cfg)) {
  if (!cfg_.HTTP) cfg_.HTTP = NewHTTPClient();
  // Anything below one nanosecond, so zero or negative, counts as not set.
  if (cfg_.Interval < base::Nanosecond) cfg_.Interval = base::Hour;
  if (cfg_.FirstDelay < base::Nanosecond) cfg_.FirstDelay = 20 * base::Second;
  if (cfg_.BusyPoll < base::Nanosecond) cfg_.BusyPoll = 15 * base::Second;
  if (!cfg_.VerifyApp) cfg_.VerifyApp = VerifyCodesign;
  if (!cfg_.Now) cfg_.Now = [] { return base::Now(); };
  auto [ctx, cancel] = base::WithCancel(base::Background());
  ctx_ = ctx;
  cancel_ = cancel;

  st_.CurrentVersion = cfg_.CurrentVersion;
  st_.Enabled = true;
  st_.AutoCheck = true;
  st_.Status = "idle";
  st_.Install = cfg_.Install.Kind;
  st_.SelfUpdate = cfg_.Install.SelfUpdate();
  std::string reason;
  // The first reason that applies is shown. The address is judged only when the key has 32 bytes,
  // so a build with neither a key nor an https address reports the missing key.
  if (!ParseVersion(cfg_.CurrentVersion)) {
    // texts.cpp recognises this sentence by its start and its end, so the wording must stay the
    // same in both places.
    reason = "This is a development build (" + cfg_.CurrentVersion + "): it does not update itself.";
  } else if (cfg_.PublicKey.size() == 32 && !CheckHTTPS(cfg_.ManifestURL)) {
    reason = std::string(kNotHTTPS);
  } else if (cfg_.PublicKey.size() != 32) {
    reason = std::string(kNoKey);
  }
  if (!reason.empty()) {
    // Enabled is decided here once and not changed later; Check and Start both look at it and do
    // nothing for a disabled updater beyond returning or recording the state.
    st_.Enabled = false;
    st_.Status = "disabled";
    st_.DisabledReason = reason;
  }
}

// A std::thread that is destroyed while still joinable ends the process, so the threads are joined
// first.
Updater::~Updater() { Stop(); }

void Updater::logf(std::string_view line) const {
  if (cfg_.Logf) cfg_.Logf(line);
}

base::Time Updater::now() const { return cfg_.Now(); }

// The change runs with mu_ held, so it must not call anything that locks mu_ again. OnState is
// called after the lock is released, on the thread that made the change, and may therefore call
// State() itself. st_ keeps the English texts; only the copy is translated.
update::State Updater::set(const Change& change) {
  update::State copy;
  {
    std::lock_guard lock(mu_);
    change(st_);
    copy = st_;
  }
  copy = localizeState(std::move(copy), i18n::Current());
  if (cfg_.OnState) cfg_.OnState(copy);
  return copy;
}

update::State Updater::State() const {
  std::lock_guard lock(mu_);
  // Translating at each read means a change of language shows at the next call, without a change
  // of st_.
  return localizeState(st_, i18n::Current());
}

bool Updater::Ready() const {
  std::lock_guard lock(mu_);
  return st_.Status == "ready";
}

std::string Updater::Installer() const {
  std::lock_guard lock(mu_);
  return installer_;
}

void Updater::Start(bool auto_check) {
  bool enabled = set([&](update::State& s) { s.AutoCheck = auto_check; }).Enabled;
  // The first call uses up the flag even if it starts nothing; later calls only record the choice.
  std::call_once(started_, [&] {
    std::lock_guard lock(mu_);
    // Tested under the lock in which loop_ is assigned: either Stop has already set stopped_ and
    // no thread is made, or Stop finds the thread in loop_ and joins it.
    if (!enabled || stopped_) return;
    loop_ = std::thread(crash::Guarded("update.loop", [this] { loop(); }));
  });
}

update::State Updater::SetAutoCheck(bool on) {
  update::State st = set([&](update::State& s) { s.AutoCheck = on; });
  {
    // The choice is stored before the flag is raised, so the loop reads the new value when it
    // wakes. If the loop is busy in Check, the flag waits for it.
    std::lock_guard lock(mu_);
    wake_ = true;  // one slot: a waiting wake-up is not doubled
  }
  cv_.notify_all();
  return st;
}

// Each pass of the outer loop is one wait. If the timer ends it, a check runs with mu_ released;
// if a wake-up ends it, the delay is worked out anew and the next pass reads AutoCheck again. A
// check asked for by the user does not move a deadline that is already running.
void Updater::loop() {
  base::Duration delay = cfg_.FirstDelay;
  while (true) {
    bool timer = false;
    {
      std::unique_lock lock(mu_);
      bool armed = st_.AutoCheck;
      // The steady clock keeps a change of the system time from moving the deadline.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(delay.Nanoseconds());
      while (true) {
        if (stopped_) return;
        if (wake_) {
          wake_ = false;
          break;
        }
        // cv_ is also notified when a download ends. Neither flag is set then, so the inner loop
        // goes back to waiting for the same deadline.
        if (!armed) {
          cv_.wait(lock);
        } else if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
          if (stopped_) return;
          // A wake-up that arrives together with the timeout wins, so switching automatic checks
          // off at that moment still prevents the check.
          if (wake_) continue;
          timer = true;
          break;
        }
      }
      if (!timer) {
        // mu_ is still held here, as lastCheck_ and checkedOnce_ need.
        delay = nextDelayAfterWake(checkedOnce_, lastCheck_, now(), cfg_.Interval, cfg_.FirstDelay);
        continue;
      }
    }
    (void)Check(ctx_);
    // The next wait is a full interval whatever the check's result, so a failing server is not
    // asked more often.
    delay = cfg_.Interval;
  }
}

// Finds, before anything is downloaded, what would make the install impossible; an empty string
// means go ahead. The folder around the installed copy is tested, not the copy itself, because the
// new version is put beside it first.
std::string Updater::preflight() const {
  const std::string& kind = cfg_.Install.Kind;
  if (kind == "macapp" && !Writable(dirOf(cfg_.Install.Path))) return std::string(kAppNotWritable);
  if (kind == "appimage" && !Writable(dirOf(cfg_.Install.Path))) return std::string(kAppImageNotWritable);
  if (kind == "nsis" && cfg_.CacheDir.empty()) return std::string(kNoCacheFolder);
  return "";
}

std::string Updater::notifyNote(bool mac_package) const {
  // A macOS package takes precedence over the installation's kind, because Check then offers the
  // "terminal" action and the note has to match it.
  if (mac_package) return std::string(kTerminalCopy);
  if (cfg_.Install.Kind == "tarball") return std::string(kTarball);
  if (cfg_.Install.Kind == "zip") return std::string(kPortableZip);
  return std::string(kDownloadPage);
}

update::State Updater::Check(const base::Context& ctx) {
  std::thread ended;
  {
    std::lock_guard lock(mu_);
    // A refused call changes nothing and does not reach OnState.
    if (!st_.Enabled || checking_) return localizeState(st_, i18n::Current());
    checking_ = true;
    ended = std::move(download_);  // an earlier task has finished: checking_ was clear
  }
  // The old thread has to be joined before download_ gets a new one, since assigning to a joinable
  // std::thread ends the process. The join happens outside mu_.
  if (ended.joinable()) ended.join();
  // Clears checking_ on each way out of Check. With keep set, that duty passes to the download
  // thread.
  struct unmark {
    Updater* u;
    bool keep = false;
    ~unmark() {
      if (keep) return;
      std::lock_guard lock(u->mu_);
      u->checking_ = false;
    }
  } mark{this};

  set([](update::State& s) {
    s.Status = "checking";
    s.Error.clear();
    s.Progress = 0;
  });
  base::Result<Manifest> m = FetchManifest(ctx, *cfg_.HTTP, cfg_.ManifestURL, cfg_.PublicKey);
  base::Time t = now();
  std::string installed;
  {
    std::lock_guard lock(mu_);
    // A failed fetch counts as a check too, so the delay after a wake-up is measured from it.
    lastCheck_ = t;
    checkedOnce_ = true;
    installed = installed_;
  }
  const std::string when = checkedText(t);
  if (!m) {
    logf(base::Sprintf("update check: %v", m.error()));
    std::string text = m.error().Message();
    // A 404 gets a fixed text, which has a translation; other failures show their own message in
    // English.
    if (const HTTPStatusError* he = base::As<HTTPStatusError>(m.error()); he != nullptr && he->Code == 404) {
      text = std::string(kNothingPublished);
    }
    // A version already staged stays ready: a failed check changes nothing
    // about it, but the check did happen.
    return set([&](update::State& s) {
      s.LastChecked = when;
      if (!installed.empty()) {
        s.Status = "ready";
        s.Error.clear();
      } else {
        s.Status = "error";
        s.Error = text;
      }
    });
  }
  base::Result<bool> newer = IsNewer(m->Version, cfg_.CurrentVersion);
  if (!newer) {
    return set([&](update::State& s) {
      s.Status = "error";
      s.Error = newer.error().Message();
      s.LastChecked = when;
    });
  }
  bool is_newer = *newer;
  // With 1.4.0 staged while 1.3.4 runs, a manifest for 1.4.0 is newer than the running version but
  // not than the staged one, so nothing is downloaded again. A comparison that fails counts as not
  // newer.
  if (is_newer && !installed.empty()) {
    base::Result<bool> over_staged = IsNewer(m->Version, installed);
    is_newer = over_staged && *over_staged;
  }
  if (!is_newer) {
    return set([&](update::State& s) {
      s.LastChecked = when;
      if (!installed.empty()) {
        // LatestVersion is left alone here, so it goes on naming the staged release and not an
        // older one from the manifest.
        s.Status = "ready";
        return;
      }
      s.Status = "up_to_date";
      s.LatestVersion = m->Version;
      s.Notes.clear();
      s.Action.clear();
    });
  }

  logf(base::Sprintf("update available: %s (running %s)", m->Version, cfg_.CurrentVersion));
  auto [asset, fits] = m->Find(cfg_.GOOS, cfg_.GOARCH, cfg_.Install.AssetKind());
  bool macos_package = cfg_.GOOS == "darwin" && m->Find("darwin", cfg_.GOARCH, "zip").second;
  std::string note, action;
  // The note decides what follows: empty means download, anything else means tell the user. Each
  // branch that sets an action must therefore set a note as well.
  if (cfg_.Install.SelfUpdate()) {
    if (!fits) {
      note = std::string(kNoPackage);
      action = "download";
    } else if (std::string pf = preflight(); !pf.empty()) {
      if (macos_package) {
        note = std::string(kTerminalNotWritable);
        action = "terminal";
      } else {
        note = pf;
        action = "download";
      }
    }
  } else {
    note = notifyNote(macos_package);
    action = macos_package ? "terminal" : "download";
  }
  update::State st = set([&](update::State& s) {
    s.LastChecked = when;
    s.LatestVersion = m->Version;
    s.Notes = m->Notes;
    s.ReleaseURL = m->ReleaseURL;
    s.Note = note;
    s.Error.clear();
    if (!note.empty()) {
      s.Status = "available";
      s.Action = action;
    } else {
      s.Status = "downloading";
      s.Action.clear();
      s.Progress = 0;
    }
  });
  if (!note.empty()) return st;

  // The lock is held from the test of stopped_ until download_ is assigned, so Stop can't miss a
  // thread started here. It is declared after mark and so released before mark's destructor, which
  // locks mu_ itself.
  std::lock_guard lock(mu_);
  if (stopped_) return st;
  mark.keep = true;  // the task is part of this check until it ends
  downloading_ = true;
  // The manifest and asset are copied into the thread because Check returns, and its locals go,
  // while the download runs.
  download_ = std::thread(crash::Guarded("update.download", [this, man = *m, a = asset] {
    // Runs at the end of the task however it returns; Wait and the next Check depend on it.
    struct done {
      Updater* u;
      ~done() {
        {
          std::lock_guard lock(u->mu_);
          u->checking_ = false;
          u->downloading_ = false;
        }
        u->cv_.notify_all();
      }
    } at_end{this};
    downloadAndInstall(man, a);
  }));
  return st;
}

void Updater::Wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !downloading_; });
}

// The order matters: stopped_ keeps new threads from starting, the notification and the cancelled
// context end the waits, and the joins come last and without mu_, which both threads need to
// finish. It must not be called from a callback on one of these threads, as a thread can't join
// itself. A second call finds empty thread objects.
void Updater::Stop() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  cv_.notify_all();
  cancel_();
  std::thread loop, download;
  {
    std::lock_guard lock(mu_);
    loop = std::move(loop_);
    download = std::move(download_);
  }
  if (loop.joinable()) loop.join();
  if (download.joinable()) download.join();
}

void Updater::fail(const base::Error& err) {
  logf(base::Sprintf("update: %v", err));
  set([&](update::State& s) {
    s.Status = "error";
    s.Error = err.Message();
    s.Progress = 0;
  });
}

void Updater::progress(int64_t done, int64_t size) {
  // Without a known size there is no fraction to show, and zero would be a divisor.
  if (size <= 0) return;
  double p = static_cast<double>(done) / static_cast<double>(size);
  set([&](update::State& s) { s.Progress = p; });
}

// Runs on the download thread and reports failures through the state, since nobody waits for a
// result. It uses ctx_, so Stop ends it, while cancelling the context given to Check does not.
void Updater::downloadAndInstall(const Manifest& m, const Asset& a) {
  const std::string& kind = cfg_.Install.Kind;
  std::string dest;
  if (kind == "appimage") {
    dest = StagePath(cfg_.Install.Path);
  } else {
    if (base::Status s = base::MkdirAll(cfg_.CacheDir, 0700); !s) {
      fail(s.error());
      return;
    }
    dest = cfg_.CacheDir + "/" + a.Name;
  }
  base::Status got = Download(ctx_, *cfg_.HTTP, dest, [this](int64_t d, int64_t n) { progress(d, n); }, a);
  if (!got) {
    // Err() is no longer Ok once Stop has cancelled the context, so a shutdown is not shown as a
    // failed download.
    if (!ctx_.Err()) return;  // stopping: no change
    fail(base::Errorf("download %s: %w", a.Name, got.error()));
    return;
  }

  ReleaseFunc release;
  while (true) {
    // Hold takes the gate in the same step as it asks, so it is preferred; Busy only looks. With
    // neither set, the install goes on at once.
    if (cfg_.Hold) {
      auto [r, ok] = cfg_.Hold();
      if (ok) {
        release = std::move(r);
        break;
      }
    } else if (!cfg_.Busy || !cfg_.Busy()) {
      break;
    }
    set([](update::State& s) {
      s.Status = "waiting";
      s.Progress = 1;
    });
    if (!base::SleepFor(ctx_, cfg_.BusyPoll)) return;
  }
  // Gives the gate back on each return below, so it is held through the file check, the install
  // and the report of the result. Without Hold it is empty and does nothing.
  struct releaser {
    ReleaseFunc f;
    ~releaser() {
      if (f) f();
    }
  } gate{std::move(release)};

  // The wait for the gate can be long and the file may have changed on disk meanwhile, so it is
  // checked right before use.
  if (base::Status s = CheckFile(dest, a); !s) {
    (void)::unlink(dest.c_str());  // the next check downloads it anew
    fail(base::Errorf("install %s: %w", m.Version, s.error()));
    return;
  }
  base::Status installed = base::Ok();
  // An installer is only remembered here, with its asset; AfterExit runs it once the program is
  // closing.
  if (kind == "nsis") {
    std::lock_guard lock(mu_);
    installer_ = dest;
    installerAsset_ = a;
  } else if (kind == "macapp") {
    installed = installBundle(dest, cfg_.Install.Path);
  } else if (kind == "appimage") {
    installed = ReplaceFile(dest, cfg_.Install.Path);
  }
  if (!installed) {
    fail(base::Errorf("install %s: %w", m.Version, installed.error()));
    return;
  }
  logf(base::Sprintf("update %s ready (%s)", m.Version, kind));
  {
    std::lock_guard lock(mu_);
    // From now on Check compares releases with this version too, and keeps "ready" when a fetch
    // fails.
    installed_ = m.Version;
  }
  set([](update::State& s) {
    s.Status = "ready";
    s.Action = "restart";
    s.Progress = 1;
    s.Error.clear();
  });
}

// Unpacks into a scratch folder beside the bundle, verifies, then replaces. Each TRY returns at
// the first failure, so the installed bundle is not touched before the new one has passed
// VerifyApp.
base::Status Updater::installBundle(const std::string& zip, const std::string& bundle) {
  std::string tmpl = dirOf(bundle) + "/.zenta-vori-update-XXXXXX";
  // mkdtemp writes the real name over the X characters, so tmpl names the new folder afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) return base::Fail(base::PathErrorFromErrno("mkdir", tmpl, errno));
  struct remover {
    std::string dir;
    ~remover() { (void)base::RemoveAll(dir); }
  } cleanup{tmpl};
  TRY_ASSIGN(std::string unpacked, ExtractApp(zip, tmpl));
  TRY(cfg_.VerifyApp(bundle, unpacked));
  TRY(ReplaceBundle(unpacked, bundle));
  (void)::unlink(zip.c_str());  // installed: the download is no longer needed
  return base::Ok();
}

base::Status Updater::AfterExit(bool relaunch) {
  std::string installer, status;
  Asset asset;
  {
    std::lock_guard lock(mu_);
    installer = installer_;
    asset = installerAsset_;
    status = st_.Status;
  }
  // A staged installer runs whether or not a relaunch is wanted; the empty path tells it that none
  // is.
  if (!installer.empty()) return launchInstaller(installer, relaunch ? cfg_.Install.Path : "", asset);
  if (!relaunch || status != "ready") return base::Ok();
  if (cfg_.Install.Kind == "macapp") {
    // Only the file name of the running program is used, looked up inside the replaced bundle: for
    // a program file "app" that is Contents/MacOS/app.
    TRY_ASSIGN(std::string exe, runningExecutable());
    return Relaunch(cfg_.Install.Path + "/Contents/MacOS/" + baseName(exe));
  }
  if (cfg_.Install.Kind == "appimage") return Relaunch(cfg_.Install.Path);
  return base::Ok();
}

}  // namespace kestrova::update
