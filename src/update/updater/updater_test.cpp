/*
 * Drives the updater from check to relaunch against a loopback server with a manifest signed for
 * the test. The fixture publishes a release, builds a configuration for an AppImage in a temporary
 * folder and records each reported state and log line. Tests usually call publish, then Check,
 * then Wait, and compare the state, the files on disk and the number of requests. Callbacks can
 * arrive on the download thread, so what they record is guarded by a mutex, and values shared with
 * Hold are atomic.
 */
#include "update/updater/updater.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/regex.h"
#include "i18n/i18n.h"
#include "update/update_testing.h"
#include "update/updater/handover.h"

namespace kestrova::update {
namespace {

using std::chrono::milliseconds;

// Repeats the 23 letters A to W, so byte 22 is 'W' and byte 23 is 'A' again. A shorter package is
// a prefix of a longer one, and they differ in length and hash.
std::string packageBytes(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + i % 23));
  return s;
}

// The language is shared by the whole process. The destructor sets English, not the language
// before, so that the English texts expected elsewhere hold again, also after a failed ASSERT.
struct languageScope {
  explicit languageScope(std::string_view lang) { i18n::Set(lang); }
  ~languageScope() { i18n::Set("en"); }
};

// The signed manifest, its package and an updater pointed at them, over a
// loopback https server with a CA made for the test.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = base::TempDir::Make("updater");
    ASSERT_TRUE(d);
    dir_.emplace(std::move(*d));
    appimage_ = dir_->Join("Kestrova.AppImage");
    // The updated file is compared with this text and this mode later.
    ASSERT_TRUE(base::WriteFileAtomic(appimage_, "old version", 0755));
    // package_ is read when the request arrives, so a test can swap the package without a new
    // handler. It must then call publish again, because the manifest holds the size and hash of
    // the old one.
    https_.server->Handle("GET", "/pkg/Kestrova.AppImage", [this](const testserver::Request&) {
      return testserver::Reply::Text(200, package_);
    });
  }

  // Publishes a manifest for version with the AppImage package (and, for
  // kinds other than appimage, the package under that kind).
  void publish(std::string_view version, std::string_view kind = "appimage") {
    // The size and hash are taken from package_ as it is at this moment. The file name and address
    // stay the same for each kind.
    std::string m = base::Sprintf(
        R"({"schema":1,"version":%q,"notes":"Faster scoring.","published_at":"2026-12-01T10:00:00Z",)"
        R"("release_url":"https://kestrova.example/releases/%s","assets":[)"
        R"({"os":"linux","arch":"amd64","kind":%q,"name":"Kestrova.AppImage","url":%q,"sha256":%q,"size":%d}]})",
        version, version, kind, https_.URL("/pkg/Kestrova.AppImage"), base::Sha256Hex(package_),
        static_cast<int64_t>(package_.size()));
    https_.server->Reply("GET", "/latest.json", testserver::Reply::JSON(200, m));
    // The signature covers the exact bytes served as the manifest, so both replies are made from
    // the same string.
    https_.server->Reply("GET", "/latest.json.sig", testserver::Reply::Text(200, keys_.Sign(m)));
  }

  // Interval and FirstDelay are left unset and take their defaults of an hour and 20 s, so no
  // timer fires during a test that does not shorten them.
  Config config() {
    Config c;
    c.CurrentVersion = "1.3.4";
    c.PublicKey = keys_.public_key;
    c.ManifestURL = https_.URL("/latest.json");
    c.GOOS = "linux";
    c.GOARCH = "amd64";
    c.Install = {.Kind = "appimage", .Path = appimage_};
    c.CacheDir = dir_->Join("cache");
    c.HTTP = https_.client;
    // Short, so that a test of the waiting state sees several tries within a fraction of a second.
    c.BusyPoll = 30 * base::Millisecond;
    // The callback points at the fixture. Each Updater is a local of a test body and is destroyed,
    // with its threads joined, before the fixture's members are.
    c.OnState = [this](const State& s) {
      std::lock_guard lock(mu_);
      events_.push_back(s);
    };
    c.Logf = [this](std::string_view line) {
      std::lock_guard lock(mu_);
      log_.emplace_back(line);
    };
    return c;
  }

  std::vector<State> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Folds repeats into one, since each progress report is an event of its own: "downloading" three
  // times and then "ready" gives two entries.
  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    for (const State& s : events()) {
      if (out.empty() || out.back() != s.Status) out.push_back(s.Status);
    }
    return out;
  }
  int manifestRequests() const { return https_.server->Count("GET", "/latest.json"); }

  testing::HTTPS https_;
  testing::KeyPair keys_ = testing::KeyPair::Make();
  // Large enough for the download to report progress on the way.
  std::string package_ = packageBytes(300000);
  std::optional<base::TempDir> dir_;
  std::string appimage_;
  std::mutex mu_;
  std::vector<State> events_;
  std::vector<std::string> log_;
};

// Each row breaks one more condition the constructor looks at. The second has neither a key nor an
// https address and must name the key, which fixes the order of the reasons.
TEST_F(UpdaterTest, DisabledBuildsSayWhyAndNeverAsk) {
  struct row {
    std::string version, key, url, reason, pt;
  };
  const std::string key = keys_.public_key;
  for (const row& r : std::vector<row>{
           {"dev", key, "https://x.example/latest.json", "This is a development build (dev): it does not update itself.",
            "Esta é uma versão de desenvolvimento (dev): ela não se atualiza sozinha."},
           {"1.3.4", "", "http://x.example/latest.json", "This build has no update key, so it can't verify updates.",
            "Esta versão não tem chave de atualização, então não consegue verificar atualizações."},
           {"1.3.4", key, "http://x.example/latest.json", "The update address must be an https URL.",
            "O endereço de atualização precisa ser uma URL https."},
       }) {
    Config c = config();
    c.CurrentVersion = r.version;
    c.PublicKey = r.key;
    c.ManifestURL = r.url;
    Updater u(c);
    State st = u.Check(base::Background());
    EXPECT_FALSE(st.Enabled) << r.reason;
    EXPECT_EQ(st.Status, "disabled");
    EXPECT_EQ(st.DisabledReason, r.reason);
    languageScope pt("pt-BR");
    // The same object answers in the other language without a new check, because the state is
    // translated when it is read.
    EXPECT_EQ(u.State().DisabledReason, r.pt);
  }
  EXPECT_EQ(manifestRequests(), 0);
  EXPECT_TRUE(events().empty()) << "a disabled updater's check changes nothing";
}

// Covers both kinds of failure text: the fixed one for a 404, which is translated, and the message
// of any other HTTP status, which is not.
TEST_F(UpdaterTest, ManifestFailuresShowAsErrors) {
  https_.server->Reply("GET", "/latest.json", testserver::Reply::Text(404, "no"));
  Updater u(config());
  State st = u.Check(base::Background());
  EXPECT_EQ(st.Status, "error");
  EXPECT_EQ(st.Error, "No update information is published yet.");
  // Only whole seconds with a "Z" match; a fraction or an offset such as -03:00 would not.
  EXPECT_TRUE(base::Regex::MustCompile(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)").Match(st.LastChecked))
      << st.LastChecked;
  {
    languageScope pt("pt-BR");
    EXPECT_EQ(u.State().Error, "Ainda não há informações de atualização publicadas.");
  }
  // Replaces the 404 for the next request.
  https_.server->Reply("GET", "/latest.json", testserver::Reply::Text(500, "down"));
  st = u.Check(base::Background());
  std::string want = "GET " + https_.URL("/latest.json") + ": HTTP 500";
  EXPECT_EQ(st.Error, want);
  languageScope pt("pt-BR");
  EXPECT_EQ(u.State().Error, want) << "other failures stay in English";
}

// A release equal to the running version ends the check without notes, and the list of statuses
// shows that no "downloading" came between.
TEST_F(UpdaterTest, TheSameVersionIsUpToDate) {
  publish("1.3.4");
  Updater u(config());
  State st = u.Check(base::Background());
  EXPECT_EQ(st.Status, "up_to_date");
  EXPECT_EQ(st.LatestVersion, "1.3.4");
  EXPECT_EQ(st.Notes, "");
  EXPECT_EQ(statuses(), (std::vector<std::string>{"checking", "up_to_date"}));
}

// The tarball and "other" rows can't update themselves and get a note for their kind. The AppImage
// row could, and is stopped by the test for a writable folder instead.
TEST_F(UpdaterTest, InstallationsThatCannotReplaceThemselvesOnlyTell) {
  struct row {
    Install install;
    std::string note;
  };
  for (const row& r : std::vector<row>{
           {{.Kind = "tarball", .Path = "/opt/kestrova/kestrova"},
            "This copy was installed from the tarball: download the new version from the release page and run "
            "install.sh again."},
           // A folder nobody may write to, whoever runs the test.
           {{.Kind = "appimage", .Path = "/proc/Kestrova.AppImage"},
            "The AppImage's folder is not writable, so it can't be replaced: download the new version from the "
            "release page."},
           {{.Kind = "other", .Path = "/usr/bin/kestrova"}, "Download the new version from the release page."},
       }) {
    publish("1.4.0");
    Config c = config();
    c.Install = r.install;
    Updater u(c);
    State st = u.Check(base::Background());
    EXPECT_EQ(st.Status, "available") << r.install.Kind;
    EXPECT_EQ(st.Action, "download");
    EXPECT_EQ(st.Note, r.note);
    EXPECT_EQ(st.LatestVersion, "1.4.0");
    EXPECT_EQ(st.ReleaseURL, "https://kestrova.example/releases/1.4.0");
    // Returns at once when no download was started; if one had been, it would be over before the
    // requests are counted below.
    u.Wait();
  }
  EXPECT_EQ(https_.server->Count("GET", "/pkg/Kestrova.AppImage"), 0) << "nothing was downloaded";
}

// The manifest has a package for this system, but of kind "tarball", and an AppImage installation
// looks for "appimage". The release is still announced, with the download left to the user.
TEST_F(UpdaterTest, AReleaseWithoutAFittingPackageCannotUpdateThisCopy) {
  publish("1.4.0", "tarball");
  Updater u(config());
  State st = u.Check(base::Background());
  EXPECT_EQ(st.Status, "available");
  EXPECT_EQ(st.Note, "This release has no package that can update this installation.");
  EXPECT_EQ(st.Action, "download");
}

// Follows one update through all its steps, then checks twice more to see that a staged version
// survives both an unchanged manifest and a server error.
TEST_F(UpdaterTest, AnAppImageIsDownloadedAndReplacedInPlace) {
  publish("1.4.0");
  Updater u(config());
  State st = u.Check(base::Background());
  EXPECT_EQ(st.Status, "downloading");
  u.Wait();
  st = u.State();
  EXPECT_EQ(st.Status, "ready");
  EXPECT_EQ(st.Action, "restart");
  EXPECT_EQ(st.Progress, 1);
  EXPECT_TRUE(u.Ready());
  // The whole content is compared, so a partly written file would fail.
  EXPECT_EQ(base::ReadFile(appimage_).value_or(""), package_);
  // The new file must be executable like the old one, or it could not be started.
  struct stat sb {};
  ASSERT_EQ(::stat(appimage_.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0755u);
  EXPECT_FALSE(base::Exists(StagePath(appimage_))) << "the staged file was moved over it";
  EXPECT_EQ(statuses(), (std::vector<std::string>{"checking", "downloading", "ready"}));
  bool progressed = false;
  // The status starts at progress 0, so a value above it can only come from a report during the
  // download.
  for (const State& e : events()) progressed |= e.Status == "downloading" && e.Progress > 0;
  EXPECT_TRUE(progressed);

  // A later check for the same release keeps it ready; so does one that
  // fails, which still counts as a check.
  st = u.Check(base::Background());
  EXPECT_EQ(st.Status, "ready");
  https_.server->Reply("GET", "/latest.json", testserver::Reply::Text(500, "down"));
  std::string before = u.State().LastChecked;
  std::this_thread::sleep_for(milliseconds(1100));  // LastChecked has whole seconds
  st = u.Check(base::Background());
  EXPECT_EQ(st.Status, "ready");
  EXPECT_EQ(st.Error, "");
  EXPECT_NE(st.LastChecked, before);
}

// Releases are compared with the staged version and not just the running one: 1.5.0 replaces the
// staged 1.4.0, while 1.4.5 is newer than the running 1.3.4 but older than what is staged.
TEST_F(UpdaterTest, AReleaseNewerThanTheStagedOneStartsAgain) {
  publish("1.4.0");
  Updater u(config());
  (void)u.Check(base::Background());
  u.Wait();
  ASSERT_EQ(u.State().Status, "ready");
  // The download has ended, so the server is not reading package_ while it changes. It has to
  // change before publish, which hashes it.
  package_ = packageBytes(1000);
  publish("1.5.0");
  EXPECT_EQ(u.Check(base::Background()).Status, "downloading");
  u.Wait();
  State st = u.State();
  EXPECT_EQ(st.Status, "ready");
  EXPECT_EQ(st.LatestVersion, "1.5.0");
  EXPECT_EQ(base::ReadFile(appimage_).value_or(""), package_);
  // An older one than the staged release changes nothing.
  publish("1.4.5");
  st = u.Check(base::Background());
  EXPECT_EQ(st.Status, "ready");
  EXPECT_EQ(st.LatestVersion, "1.5.0");
}

// Hold refuses until free is set. The package is downloaded meanwhile but not installed, and the
// gate is released after the install.
TEST_F(UpdaterTest, ABusyGateMakesTheInstallWait) {
  publish("1.4.0");
  // Hold runs on the download thread while the test reads these values. They are declared before
  // the updater, whose destructor joins that thread, so the references stay valid.
  std::atomic<int> tries{0};
  std::atomic<bool> free{false}, released{false};
  Config c = config();
  c.Hold = [&]() -> std::pair<ReleaseFunc, bool> {
    ++tries;
    if (!free.load()) return {ReleaseFunc{}, false};
    return {[&] { released = true; }, true};
  };
  c.Busy = [] { return false; };  // not asked when Hold is there
  Updater u(c);
  (void)u.Check(base::Background());
  // Polls for at least 2 s in all and then goes on, so a missing status shows as a failed
  // expectation and not as a hang.
  for (int i = 0; i < 200 && u.State().Status != "waiting"; ++i) std::this_thread::sleep_for(milliseconds(10));
  State st = u.State();
  EXPECT_EQ(st.Status, "waiting");
  EXPECT_EQ(st.Progress, 1);
  EXPECT_EQ(base::ReadFile(appimage_).value_or(""), "old version") << "nothing installed while a batch runs";
  // With a poll of 30 ms the third try comes some 60 ms after the first.
  for (int i = 0; i < 200 && tries.load() < 3; ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_GE(tries.load(), 3) << "tried again every poll";
  free = true;
  u.Wait();
  EXPECT_EQ(u.State().Status, "ready");
  EXPECT_TRUE(released.load()) << "the gate is given back";
  EXPECT_EQ(base::ReadFile(appimage_).value_or(""), package_);
}

// The file matches its hash when the download ends and no longer does when the gate opens, so only
// the check made after the wait can catch it.
TEST_F(UpdaterTest, AStagedFileChangedWhileWaitingIsDiscarded) {
  publish("1.4.0");
  std::atomic<int> tries{0};
  Config c = config();
  const std::string staged = StagePath(appimage_);
  c.Hold = [&]() -> std::pair<ReleaseFunc, bool> {
    // The first try happens after the download has finished, which makes it a sure moment to
    // overwrite the file. The refusal then forces one more poll before the install goes on.
    if (++tries == 1) {
      // Someone changes the downloaded file before the gate opens.
      EXPECT_TRUE(base::WriteFileAtomic(staged, "tampered"));
      return {ReleaseFunc{}, false};
    }
    return {[] {}, true};
  };
  Updater u(c);
  (void)u.Check(base::Background());
  u.Wait();
  State st = u.State();
  EXPECT_EQ(st.Status, "error");
  EXPECT_TRUE(st.Error.starts_with("install 1.4.0: ")) << st.Error;
  // Removing the file makes the next check download it again, and the installed version is
  // untouched.
  EXPECT_FALSE(base::Exists(staged));
  EXPECT_EQ(base::ReadFile(appimage_).value_or(""), "old version");
}

// The manifest is good and the package is missing, so Check itself succeeds and the error appears
// once the task has ended.
TEST_F(UpdaterTest, AFailedDownloadIsAnError) {
  publish("1.4.0");
  https_.server->Reply("GET", "/pkg/Kestrova.AppImage", testserver::Reply::Text(404, "gone"));
  Updater u(config());
  (void)u.Check(base::Background());
  u.Wait();
  State st = u.State();
  EXPECT_EQ(st.Status, "error");
  EXPECT_EQ(st.Error, "download Kestrova.AppImage: GET " + https_.URL("/pkg/Kestrova.AppImage") + ": HTTP 404");
  // The progress goes back to 0 and does not stay where the download stopped.
  EXPECT_EQ(st.Progress, 0);
}

// The first check is kept inside its request while the second is made, so the second surely finds
// checking_ set.
TEST_F(UpdaterTest, ConcurrentChecksMakeOneRequest) {
  publish("1.3.4");
  // The manifest's answer is held back until the second check returned.
  auto gate = std::make_shared<testserver::Gate>();
  testserver::Reply held = testserver::Reply::Text(404, "no");
  held.gate = gate;
  https_.server->Reply("GET", "/latest.json", held);
  Updater u(config());
  std::thread first([&] { (void)u.Check(base::Background()); });
  // Without this wait the second call could come first and be the one that is held, and the test
  // would block.
  ASSERT_TRUE(gate->WaitArrived(1, 10 * base::Second));
  State second = u.Check(base::Background());
  EXPECT_EQ(second.Status, "checking") << "the running check's state, at once";
  gate->Open();
  first.join();
  // The second call was answered from the state and sent nothing.
  EXPECT_EQ(manifestRequests(), 1);
}

// The gate is never given, so the task can end only because Stop cancels its context. That must
// not turn "waiting" into an error.
TEST_F(UpdaterTest, StopDuringAWaitLeavesTheStatus) {
  publish("1.4.0");
  Config c = config();
  c.Hold = [] { return std::pair<ReleaseFunc, bool>{ReleaseFunc{}, false}; };
  Updater u(c);
  (void)u.Check(base::Background());
  for (int i = 0; i < 300 && u.State().Status != "waiting"; ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_EQ(u.State().Status, "waiting");
  u.Stop();
  u.Stop();  // again: harmless
  EXPECT_EQ(u.State().Status, "waiting");
  int downloads = https_.server->Count("GET", "/pkg/Kestrova.AppImage");
  (void)u.Check(base::Background());
  u.Wait();
  EXPECT_EQ(https_.server->Count("GET", "/pkg/Kestrova.AppImage"), downloads)
      << "a stopped updater starts no download";
}

// With the last check at 9:00, an hour's interval and a first delay of 20 s, waking at 9:05 leaves
// 55 minutes. At 9:59:50 only 10 s are left, which is raised to 20 s, and at 12:00 the check is
// two hours overdue and also gets 20 s.
TEST(NextDelay, AfterAWakeUp) {
  base::Time last = base::Date(2026, 12, 16, 9, 0, 0, 0, base::Location::UTC());
  const base::Duration hour = base::Hour, first = 20 * base::Second;
  EXPECT_EQ(nextDelayAfterWake(true, last, last.Add(5 * base::Minute), hour, first), 55 * base::Minute);
  // With no check made yet, the empty time passed as the last check plays no part.
  EXPECT_EQ(nextDelayAfterWake(false, base::Time{}, last, hour, first), first);
  EXPECT_EQ(nextDelayAfterWake(true, last, last.Add(59 * base::Minute + 50 * base::Second), hour, first), first);
  EXPECT_EQ(nextDelayAfterWake(true, last, last.Add(3 * base::Hour), hour, first), first);
}

// The interval stays at an hour, so each updater can make one check at most during the test, and
// the request count tells how many loops have fired.
TEST_F(UpdaterTest, TheLoopChecksWhenAutomaticChecksAreOn) {
  publish("1.3.4");
  Config c = config();
  c.FirstDelay = 50 * base::Millisecond;
  {
    Updater off(c);
    off.Start(false);
    // Eight times the first delay: a timer that ran in spite of the setting would have fired by
    // now.
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_EQ(manifestRequests(), 0) << "no timer while automatic checks are off";
    EXPECT_FALSE(off.State().AutoCheck);
    // Turning them on wakes the loop: with no check yet, one follows after
    // the first delay.
    EXPECT_TRUE(off.SetAutoCheck(true).AutoCheck);
    for (int i = 0; i < 500 && manifestRequests() == 0; ++i) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(manifestRequests(), 1);
  }
  // A new updater knows nothing of the check made by the one before, so it makes its own after the
  // first delay and the count goes from 1 to 2.
  Updater on(c);
  on.Start(true);
  on.Start(true);  // the loop starts once
  for (int i = 0; i < 500 && manifestRequests() < 2; ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(manifestRequests(), 2);
  on.Stop();
}

// The package is a shell script that writes the wait variable to a file, so the file's existence
// shows whether the new version was started and its content shows what it was given.
TEST_F(UpdaterTest, AfterExitRelaunchesAReplacedAppImageOnlyWhenAsked) {
  std::string out = dir_->Join("ran");
  // The relaunch passes on the environment the program was started with, not
  // what it set while it ran: the new version is told where to write in its
  // own text.
  package_ = "#!/bin/sh\necho \"$ZENTAVORI_UPDATE_WAIT_PID\" > '" + out + "'\n";
  publish("1.4.0");
  Updater u(config());
  // The status is still "idle", so AfterExit returns before it starts anything.
  EXPECT_TRUE(u.AfterExit(true)) << "nothing ready: nothing to do";
  (void)u.Check(base::Background());
  u.Wait();
  ASSERT_EQ(u.State().Status, "ready");
  EXPECT_TRUE(u.AfterExit(false));
  // Gives a script started by mistake the time to write its file.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(base::Exists(out)) << "a plain exit leaves the new version for the next start";
  EXPECT_TRUE(u.AfterExit(true));
  std::string text;
  // The shell creates the file before echo writes to it, so an empty file means the script is not
  // done yet and is read again.
  for (int i = 0; i < 200 && text.empty(); ++i) {
    std::this_thread::sleep_for(milliseconds(20));
    text = base::ReadFile(out).value_or("");
  }
  // The variable names the process the new version has to wait for, here the test itself.
  EXPECT_EQ(text, std::to_string(::getpid()) + "\n");
}

// A package of kind "nsis" goes to the cache folder and is left for AfterExit. The system stays
// "linux" in the configuration because the published manifest lists the package for it.
TEST_F(UpdaterTest, AWindowsInstallerIsStagedAndHandedOverAfterExit) {
  publish("1.4.0", "nsis");
  Config c = config();
  c.GOOS = "linux";
  c.Install = {.Kind = "nsis", .Path = dir_->Join("kestrova.exe")};
  Updater u(c);
  (void)u.Check(base::Background());
  u.Wait();
  ASSERT_EQ(u.State().Status, "ready") << u.State().Error;
  // The name comes from the manifest's asset, which publish does not vary by kind.
  EXPECT_EQ(u.Installer(), dir_->Join("cache/Kestrova.AppImage"));
  // No relaunch is asked for and the installer is launched all the same. The error returned
  // outside Windows proves that the call got that far.
  base::Status s = u.AfterExit(false);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "installers only run on Windows");
}

}  // namespace
}  // namespace kestrova::update
