/*
 * Exercises the browser search, the snapshot download, the launch, the quiet settings and the
 * clearing of leftovers against real files, links and processes. Only the network is faked: the
 * snapshot fixture serves archives from a map and records each address asked. Environment
 * variables, snapshot settings and the interface language belong to the whole process, so the
 * tests change them for a short stretch, put them back or leave a known value, and cannot share a
 * process with each other in parallel. Some launch tests need a Chromium installed on the machine,
 * while the leftover tests use renamed copies of the shell instead.
 */
#include "chromium/chromium.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/log.h"
#include "i18n/i18n.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/network_testing.h"
#include "platform/cdp/process.h"

namespace kestrova::chromium {
namespace {

using base::Background;

// Sets (or unsets) an environment variable for one test.
class ScopedEnv {
 public:
  // Keeps only the pointer to the name, so the name must outlive the object; the callers pass
  // literals.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied before the change, because setenv may overwrite or free the text getenv points to.
    // With no old value old_ stays empty, and the destructor then unsets the variable instead of
    // leaving it set to "".
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The map is captured by value, so the lookup stays valid after the argument is gone. A name not
// in the map gives "", so unset and empty look the same to Candidates.
Getenv EnvOf(std::map<std::string, std::string> m) {
  return [m](std::string_view k) {
    auto it = m.find(std::string(k));
    return it == m.end() ? std::string() : it->second;
  };
}

TEST(CandidatesTest, PerSystemInOrder) {
  // The explicit browser comes first with its surrounding blanks and line break trimmed. The home
  // folder adds nothing to the Linux list.
  EXPECT_EQ(Candidates("linux", EnvOf({{"KESTROVA_CHROME", "  /opt/b/chrome \n"}}), "/home/u"),
            (std::vector<std::string>{"/opt/b/chrome", "google-chrome-stable", "google-chrome", "chrome",
                                      "microsoft-edge-stable", "microsoft-edge", "chromium",
                                      "chromium-browser", "/snap/bin/chromium"}));
  // ProgramFiles and ProgramW6432 name one folder, differing only in case and a trailing
  // backslash, so it counts once, in its first spelling. The empty LocalAppData adds nothing. Two
  // folders times three browsers make six paths, followed by three bare names.
  auto win = Candidates("windows",
                        EnvOf({{"ProgramFiles", "C:\\Program Files\\"},
                               {"ProgramW6432", "c:\\program files"},
                               {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                               {"LocalAppData", ""}}),
                        "");
  EXPECT_EQ(win, (std::vector<std::string>{
                     "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                     "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
                     "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
                     "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                     "C:\\Program Files\\Chromium\\Application\\chrome.exe",
                     "C:\\Program Files (x86)\\Chromium\\Application\\chrome.exe", "chrome", "msedge",
                     "chromium"}));
  auto mac = Candidates("darwin", EnvOf({}), "/Users/u");
  // Six application paths, system and home folder in turn, come before the bare names, which start
  // at index 6. An empty home drops the three home paths, hence 8 - 3 = 5 further down.
  ASSERT_EQ(mac.size(), 8u);
  EXPECT_EQ(mac[0], "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
  EXPECT_EQ(mac[1], "/Users/u/Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
  EXPECT_EQ(mac[6], "google-chrome");
  EXPECT_EQ(Candidates("darwin", EnvOf({}), "").size(), 5u);
}

TEST(FindTest, ExplicitBrowserWinsAndBadOnesAreSkipped) {
  auto dir = base::TempDir::Make("find");
  ASSERT_TRUE(dir);
  std::string exe = dir->Join("my-browser");
  ASSERT_TRUE(base::WriteFileAtomic(exe, "#!/bin/sh\n", 0755));
  std::string plain = dir->Join("not-executable");
  ASSERT_TRUE(base::WriteFileAtomic(plain, "x", 0644));
  {
    // The blanks check that Find, too, works with the trimmed value: the result must equal the
    // path without them.
    ScopedEnv e("KESTROVA_CHROME", "  " + exe + "  ");
    EXPECT_EQ(Find(), exe);
  }
  {
    // Only a PATH with a "chromium" on it: the explicit non-executable file
    // is passed over.
    std::string bin = dir->Join("bin");
    ASSERT_TRUE(base::MkdirAll(bin));
    ASSERT_TRUE(base::WriteFileAtomic(bin + "/chromium", "#!/bin/sh\n", 0755));
    ScopedEnv e("KESTROVA_CHROME", plain);
    // Replaces the whole PATH, so a Chrome or Edge on the machine cannot win, although their names
    // come before "chromium" in the list.
    ScopedEnv p("PATH", bin);
    EXPECT_EQ(Find(), bin + "/chromium");
  }
  {
    ScopedEnv e("KESTROVA_CHROME", std::nullopt);
    ScopedEnv p("PATH", dir->Join("empty"));
    // This candidate is an absolute path, which changing PATH does not hide. "No browser" can
    // therefore be expected only on a machine without it.
    if (!base::Exists("/snap/bin/chromium")) {
      EXPECT_EQ(Find(), std::nullopt);
    }
  }
}

TEST(SetupTest, InstalledBrowserOrThePinnedSnapshot) {
  {
    // Needs a real executable at this path: Find skips a named browser that does not resolve, and
    // BinPath would then be something else.
    ScopedEnv e("KESTROVA_CHROME", "/usr/bin/chromium");
    cdp::Launcher l;
    chromium::Setup(l);
    EXPECT_EQ(l.BinPath(), "/usr/bin/chromium");
    EXPECT_FALSE(l.HasFetcher());
    EXPECT_TRUE(l.LeaklessOn());
  }
  ScopedEnv e("KESTROVA_CHROME", std::nullopt);
  ScopedEnv p("PATH", "/nonexistent");
  // Skipping ends the test here, but the checks of the installed-browser block above have already
  // run.
  if (base::Exists("/snap/bin/chromium")) GTEST_SKIP() << "a snap browser is installed";
  cdp::Launcher l;
  // Removed first, so that finding it again afterwards shows that Setup itself puts it there.
  l.Delete("disable-component-update");
  chromium::Setup(l);
  EXPECT_EQ(l.BinPath(), "");
  EXPECT_TRUE(l.HasFetcher());
  EXPECT_EQ(l.RevisionNumber(), 1727463);
  EXPECT_TRUE(l.Has("disable-component-update"));
  // The address is the base, the platform's folder, the revision and the archive name, joined by
  // slashes. The snapshot tests build the addresses of their fake store with the same function.
  EXPECT_EQ(url(snapshots().at("linux_amd64"), kSnapshotStore),
            "https://storage.googleapis.com/chromium-browser-snapshots/Linux_x64/1727463/chrome-linux.zip");
}

// ---------------------------------------------------------------- snapshot

struct Entry {
  std::string name;
  // For a link entry this is the link's target.
  std::string body;
  // File type and permission bits together, since the type decides whether the entry unpacks as a
  // folder, a file or a link.
  mode_t mode = S_IFREG | 0644;
};

// Builds an archive in a temporary folder and returns its bytes. Entry names go in exactly as
// given, which lets the tests make archives whose paths climb out of the target folder.
std::string MakeZip(const std::vector<Entry>& entries) {
  auto dir = base::TempDir::Make("zip");
  std::string path = dir->Join("a.zip");
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  for (const auto& e : entries) {
    // The last argument 0 means libzip neither copies nor frees the body, so the entries must stay
    // alive until zip_close has read them.
    zip_source_t* s = zip_source_buffer(z, e.body.data(), e.body.size(), 0);
    zip_int64_t i = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(i, 0) << e.name;
    // Unix systems keep the mode in the upper 16 bits of the external attributes: a link with 0777
    // is 0xA1FF, stored as 0xA1FF0000. Without this, links and executables could not be told from
    // plain files.
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(e.mode) << 16);
  }
  // libzip writes the archive only on closing, so the file can be read back only after this.
  EXPECT_EQ(zip_close(z), 0);
  return *base::ReadFile(path);
}

// Gives each test its own cache folder and a fake store. A test puts archives into served_, builds
// a Downloader with Make, and reads from asked_ what was requested.
class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = std::make_unique<base::TempDir>(*base::TempDir::Make("snap"));
    // One entry of each kind: a folder, an executable, a plain file, and a link whose target stays
    // inside the archive's folder.
    good_ = MakeZip({{"chrome-linux/", "", S_IFDIR | 0755},
                     {"chrome-linux/chrome", "#!/bin/sh\necho fake\n", S_IFREG | 0755},
                     {"chrome-linux/lib/x.so", "lib", S_IFREG | 0644},
                     {"chrome-linux/current", "lib/x.so", S_IFLNK | 0777}});
  }
  // Goes through the process-wide settings so that fallback is tested as well, then resets them at
  // once; the Downloader carries its own values and works on after the reset. It must not outlive
  // the fixture, because the fake downloader captures this. An empty digest stands for a platform
  // without a pin.
  Downloader Make(std::string digest, std::vector<std::string> bases = {"https://store.test/snaps"}) {
    SnapshotSettings s;
    s.Bases = std::move(bases);
    s.Digests["linux_amd64"] = std::move(digest);
    s.CacheDir = cache_->Join("cache");
    s.Get = [this](const base::Context&, const std::string& u) -> base::Result<std::string> {
      // Recorded before the lookup, so failed requests show up in asked_ too.
      asked_.push_back(u);
      auto it = served_.find(u);
      if (it == served_.end()) return base::Fail(base::Error::New("404 Not Found"));
      return it->second;
    };
    SetSnapshotSettings(s);
    Downloader d = fallback(Background(), "linux", "amd64");
    SetSnapshotSettings({});
    return d;
  }
  std::string Url(std::string_view base) { return url(snapshots().at("linux_amd64"), base); }

  std::unique_ptr<base::TempDir> cache_;
  std::string good_;
  std::map<std::string, std::string> served_;
  std::vector<std::string> asked_;
};

TEST_F(SnapshotTest, PinnedArchiveIsUnpackedOnceAndCached) {
  served_[Url("https://mirror.test/snaps")] = good_;
  Downloader d = Make(base::Sha256Hex(good_), {"http://plain.test/snaps", "https://store.test/snaps",
                                               "https://mirror.test/snaps"});
  auto exe = d.Fetch(Background());
  ASSERT_TRUE(exe) << exe.error().Message();
  EXPECT_EQ(*exe, cache_->Join("cache") + "/1727463/chrome-linux/chrome");
  // The executable bit can only come from the mode stored in the archive.
  EXPECT_EQ(::access(exe->c_str(), X_OK), 0);
  char target[64] = {};
  // readlink adds no terminating zero. The zeroed 64-byte buffer and the limit of 63 guarantee
  // one.
  ASSERT_GT(::readlink((cache_->Join("cache") + "/1727463/chrome-linux/current").c_str(), target, 63), 0);
  EXPECT_STREQ(target, "lib/x.so");
  // Plain http is never asked; the store failed, the mirror served.
  EXPECT_EQ(asked_, (std::vector<std::string>{Url("https://store.test/snaps"), Url("https://mirror.test/snaps")}));
  // Cleared so that only the second Fetch is seen: it must return the same path without any
  // request.
  asked_.clear();
  EXPECT_EQ(d.Fetch(Background()), *exe);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(SnapshotTest, NoPinnedDigestRefusesWithoutDownloading) {
  served_[Url("https://store.test/snaps")] = good_;
  auto r = Make("").Fetch(Background());
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrNoPinnedDigest));
  EXPECT_NE(r.error().Message().find("install Chromium"), std::string::npos);
  // The archive was there to be had, so an empty list shows that the missing pin is noticed before
  // the first request.
  EXPECT_TRUE(asked_.empty());
}

TEST_F(SnapshotTest, BadArchivesLeaveNothingBehind) {
  struct Case {
    std::string name;
    std::string archive;
    std::string digest;  // empty: the archive's own
    // A part of the expected error message, which shows that the case failed for its own reason
    // and not for another.
    std::string want;
  } cases[] = {
      {"mismatch", good_, std::string(64, 'a'), "does not match its pinned SHA-256"},
      {"escape", MakeZip({{"chrome-linux/chrome", "x", S_IFREG | 0755}, {"../../evil", "x"}}), "",
       "leaves its folder"},
      {"absolute", MakeZip({{"/tmp/evil-abs", "x"}}), "", "leaves its folder"},
      {"link out", MakeZip({{"chrome-linux/chrome", "x", S_IFREG | 0755}, {"chrome-linux/l", "../../../etc/passwd", S_IFLNK | 0777}}),
       "", "points outside"},
      // Each link looks inside on its own, but together they climb out.
      {"link chain", MakeZip({{"chrome-linux/chrome", "x", S_IFREG | 0755},
                              {"d/s1", "..", S_IFLNK | 0777},
                              {"d/s1/s2", "..", S_IFLNK | 0777},
                              {"d/s1/s2/s3/escaped.txt", "x"}}),
       "", "goes through a link"},
      {"file under a link", MakeZip({{"chrome-linux/chrome", "x", S_IFREG | 0755},
                                     {"d/up", "..", S_IFLNK | 0777},
                                     {"d/up/planted", "x"}}),
       "", "goes through a link"},
      {"no browser", MakeZip({{"chrome-linux/readme", "x"}}), "", "has no browser"},
      {"not a zip", "PK\x03\x04garbage", "", "read the snapshot archive"},
  };
  for (const auto& c : cases) {
    served_.clear();
    served_[Url("https://store.test/snaps")] = c.archive;
    // With the archive's own digest the checksum passes, so the refusal must come from reading or
    // unpacking. The cases share one cache folder, where a snapshot left complete by one would be
    // visible to the next.
    auto r = Make(c.digest.empty() ? base::Sha256Hex(c.archive) : c.digest).Fetch(Background());
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().Message().find(c.want), std::string::npos) << c.name << ": " << r.error().Message();
    if (c.name == "mismatch") {
      EXPECT_TRUE(base::Is(r.error(), ErrDigestMismatch));
    }
    // Nothing unpacked, nothing outside.
    auto left = base::ReadFile(cache_->Join("cache") + "/1727463/.complete");
    EXPECT_FALSE(left) << c.name;
    // From cache/1727463, the entry "../../evil" would land two levels up, beside the cache
    // folder.
    EXPECT_FALSE(base::Exists(cache_->path() + "/evil")) << c.name;
    EXPECT_FALSE(base::Exists("/tmp/evil-abs")) << c.name;
    // Traces the link chain: d/s1 leads to the snapshot folder 1727463, so d/s1/s2 would be
    // created there, leading to the cache folder, and s3/escaped.txt would end up in cache/s3. The
    // next check looks one level higher.
    EXPECT_FALSE(base::Exists(cache_->Join("cache") + "/s3/escaped.txt")) << c.name;
    EXPECT_FALSE(base::Exists(cache_->Join("s3/escaped.txt"))) << c.name;
    // Here d/up leads back to the snapshot folder, so the file would still lie inside it. Writing
    // through a link is refused all the same.
    EXPECT_FALSE(base::Exists(cache_->Join("cache") + "/1727463/planted")) << c.name;
  }
}

TEST_F(SnapshotTest, WithoutAFakeThePlatformClientIsUsed) {
  SnapshotSettings s;
  s.Bases = {"https://127.0.0.1:1/snaps"};  // nothing listens there
  // A pin must be present or Fetch refuses before connecting. Its value does not matter, as no
  // archive arrives to be compared.
  s.Digests["linux_amd64"] = std::string(64, 'a');
  s.CacheDir = cache_->Join("cache");
  SetSnapshotSettings(s);
  Downloader d = fallback(Background(), "linux", "amd64");
  SetSnapshotSettings({});
  auto r = d.Fetch(Background());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("chromium: download https://127.0.0.1:1/snaps/Linux_x64/1727463/"),
            std::string::npos)
      << r.error().Message();
}

// ---------------------------------------------------------------- launching

TEST(QuietTest, TheLaunchersFeaturesStayBesideTheQuietOnes) {
  cdp::Launcher l;
  l.Set("disable-features", std::string("TranslateUI,OptimizationHints"));
  // Applied twice to show that repeating it adds nothing. OptimizationHints is in both lists and
  // keeps its place from the launcher's own; only the two missing features are appended.
  Quiet(Quiet(l));
  // Each feature once, the launcher's own first: the browser reads only
  // the last "disable-features" it is given.
  EXPECT_EQ(l.Get("disable-features"), "TranslateUI,OptimizationHints,AutofillServerCommunication,NetworkTimeServiceQuerying");
  for (const QuietSwitch& q : QuietSwitches()) EXPECT_EQ(l.Get(q.name), std::string(q.value)) << q.name;
}

TEST(QuietTest, ProfileSettingsAreMergedIntoTheUsersOwn) {
  const std::string setting = R"("password_manager_leak_detection":false)";
  // The spelling check's settings, added after the user's own.
  const std::string spelling =
      R"("browser":{"enable_spellchecking":false},)"
      R"("spellcheck":{"dictionaries":["en-US"],"blocked_dictionaries":["en-US"],"use_spelling_service":false})";
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no settings file yet
    std::string want;                   // the file afterwards
  };
  // The odd space after "Ana" must survive in the result, which a parse and rewrite of the whole
  // file would lose.
  const std::string users = R"({"profile":{"name":"Ana" ,"exit_type":"Crashed"},"session":{"restore_on_startup":1}})";
  // Holds every wanted value, but spaced differently from what QuietProfile writes. An unchanged
  // file shows that values are compared, not their text.
  const std::string allSet =
      R"({ "profile" : { "password_manager_leak_detection" : false }, "browser": {"enable_spellchecking": false},)"
      R"( "spellcheck": {"dictionaries": ["en-US"], "blocked_dictionaries": ["en-US"], "use_spelling_service": false} })";
  for (const Case& c : std::vector<Case>{
           {"a new profile", std::nullopt, R"({"profile":{)" + setting + "}," + spelling + "}"},
           {"the user's settings keep their bytes", users,
            R"({"profile":{"name":"Ana" ,"exit_type":"Crashed",)" + setting + R"(},"session":{"restore_on_startup":1},)" +
                spelling + "}"},
           {"turned back off", R"({"profile":{"password_manager_leak_detection":true}})",
            "{\"profile\":{" + setting + "}," + spelling + "}"},
           // The browser fills an empty list from its own language, or the
           // user chose one: the list is the one set again.
           {"dictionaries chosen again",
            R"({"spellcheck":{"dictionaries":["pt-BR","en-US"],"blocked_dictionaries":[]},"browser":{"enable_spellchecking":true}})",
            R"({"spellcheck":{"dictionaries":["en-US"],"blocked_dictionaries":["en-US"],"use_spelling_service":false},)"
            R"("browser":{"enable_spellchecking":false},"profile":{)" + setting + "}}"},
           {"already set: left as it is", allSet, allSet},
       }) {
    base::TempDir dir = *base::TempDir::Make("quiet-profile");
    std::string file = dir.Join("Default/Preferences");
    // For a new profile not even the Default folder exists, so QuietProfile has to create it
    // together with the file.
    if (c.before) {
      ASSERT_TRUE(base::MkdirAll(dir.Join("Default")));
      ASSERT_TRUE(base::WriteFileAtomic(file, *c.before));
    }
    ASSERT_TRUE(QuietProfile(dir.path())) << c.name;
    EXPECT_EQ(base::ReadFile(file).value_or(""), c.want) << c.name;
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
  }

  // A file that is no settings object is left alone, and said so.
  base::TempDir dir = *base::TempDir::Make("quiet-profile");
  ASSERT_TRUE(base::MkdirAll(dir.Join("Default")));
  ASSERT_TRUE(base::WriteFileAtomic(dir.Join("Default/Preferences"), "[1,2"));
  EXPECT_FALSE(QuietProfile(dir.path()));
  EXPECT_EQ(base::ReadFile(dir.Join("Default/Preferences")).value_or(""), "[1,2");
}

// One error object is read under two languages, so the text cannot have been fixed when the error
// was made.
TEST(StartErrorTest, HintIsReadInTheLanguageOfTheMoment) {
  const base::Error cause = base::Error::New("fork/exec /x: no such file or directory");
  base::Error e = NewStartError(cause);
  i18n::Set("en");
  EXPECT_EQ(e.Message(),
            "the browser didn't open; check that Chrome, Edge or Chromium is installed and opens on its own, "
            "then try again");
  i18n::Set("pt-BR");
  EXPECT_EQ(e.Message(),
            "o navegador não abriu; confira se o Chrome, o Edge ou o Chromium está instalado e abre "
            "normalmente, depois tente de novo");
  // The language outlasts the test, so it is left at English.
  i18n::Set("en");
  EXPECT_TRUE(base::Is(e, cause));
  ASSERT_NE(base::As<StartError>(e), nullptr);
  EXPECT_EQ(base::As<StartError>(e)->Err, cause);
}

TEST(LaunchTest, FailuresBecomeTheHintButCancellationDoesNot) {
  {
    cdp::Launcher l;
    // Exits at once without ever answering on the pipe, which makes the start fail the same way
    // each time.
    l.Bin("/bin/false");
    base::LogCapture log;
    auto r = Launch(Background(), l);
    ASSERT_FALSE(r);
    ASSERT_NE(base::As<StartError>(r.error()), nullptr);
    // The user sees only the hint, so the log is where the actual cause has to appear.
    EXPECT_NE(log.Text().find("browser launch failed: cdp: the browser exited at start"), std::string::npos)
        << log.Text();
  }
  {
    cdp::Launcher l;
    l.Bin("/usr/bin/chromium");
    auto [ctx, cancel] = base::WithCancel(Background());
    // Cancelled before the launch, so the outcome does not depend on how fast a browser opens.
    cancel();
    auto r = Launch(ctx, l);
    ASSERT_FALSE(r);
    EXPECT_EQ(base::As<StartError>(r.error()), nullptr);
    EXPECT_TRUE(base::Is(r.error(), base::Canceled));
  }
}

TEST(LaunchTest, LaunchProfileStartsTheInstalledBrowserOnItsFolder) {
  auto dir = base::TempDir::Make("profile");
  ASSERT_TRUE(dir);
  // Needs an installed browser: no digest is pinned by default, so the snapshot fallback would
  // refuse to download.
  cdp::Launcher l;
  chromium::Setup(l).Headless(true).UserDataDir(dir->path());
  cdp::testing::UseTestPasswordStore(l);
  auto conn = LaunchProfile(Background(), l);
  ASSERT_TRUE(conn) << conn.error().Message();
  // A round trip over the pipe, showing that the returned connection really reaches a running
  // browser.
  auto v = cdp::Browser(*conn).GetVersion(Background());
  ASSERT_TRUE(v) << v.error().Message();
  // The browser's own lock now names it: a second look finds it as the
  // leftover a later launch would end.
  auto found = findLeftovers(dir->path(), l.BinPath());
  EXPECT_EQ(found, std::vector<pid_t>{l.PID()});
  l.Kill();
  l.Cleanup();
}

// ---------------------------------------------------------------- leftovers

class LeftoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<base::TempDir>(*base::TempDir::Make("leftover"));
    profile_ = dir_->Join("profile");
    ASSERT_TRUE(base::MkdirAll(profile_));
    // Zeroed, and passed one byte short, so the name is terminated even if it gets cut off.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    host_ = host;
  }
  // SIGKILL also ends a stopped process, and waitpid then removes the zombie. Children that Alive
  // has already reaped are no longer in the list, so a reused process id is not signalled.
  void TearDown() override {
    for (pid_t p : children_) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
  }
  // A process whose executable is named `name` (a copy of the shell) and
  // whose command line names `profile` as its user-data-dir. It stops
  // itself, so it has no child of its own.
  pid_t StandIn(const std::string& name, const std::string& profile) {
    std::string exe = dir_->Join(name);
    if (!base::Exists(exe)) {
      auto sh = base::ReadFile("/bin/dash");
      if (!sh) sh = base::ReadFile("/bin/sh");
      EXPECT_TRUE(base::WriteFileAtomic(exe, *sh, 0755));
    }
    cdp::SpawnRequest s;
    s.path = exe;
    // After the -c script, "sh" becomes $0 and the profile switch a positional parameter. The
    // shell ignores it, yet it shows in the process's command line, where a browser would carry
    // it.
    s.argv = {exe, "-c", "kill -STOP $$", "sh", "--user-data-dir=" + profile};
    s.fds = {-1, -1, -1};
    auto pid = cdp::Spawn(s);
    EXPECT_TRUE(pid) << pid.error().Message();
    children_.push_back(*pid);
    // Ready once it has stopped itself: by then it runs under its own name
    // and command line. (waitpid also returns if it ended instead.)
    int status = 0;
    EXPECT_EQ(::waitpid(*pid, &status, WUNTRACED), *pid);
    EXPECT_TRUE(WIFSTOPPED(status)) << "the stand-in ended instead of stopping: " << status;
    return *pid;
  }
  // The lock is a link whose target is not a path but "<host>-<pid>". The old one goes first,
  // because symlink fails when the name already exists.
  void Lock(const std::string& target) {
    ::unlink((profile_ + "/SingletonLock").c_str());
    ASSERT_EQ(::symlink(target.c_str(), (profile_ + "/SingletonLock").c_str()), 0);
  }
  bool Alive(pid_t p) {
    // Our own child: reaped when it died, so a zombie counts as gone.
    // A killed process may still be on its way out: give it a moment.
    for (int i = 0; i < 100; ++i) {
      int status;
      // Without WUNTRACED a stopped child gives 0 here and so counts as alive. The answer true
      // comes only after 100 steps of 10 ms, about one second.
      if (::waitpid(p, &status, WNOHANG) == p) {
        // Forgotten once reaped, since TearDown would otherwise signal an id the system may have
        // given to another process.
        std::erase(children_, p);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::unique_ptr<base::TempDir> dir_;
  std::string profile_;
  std::string host_;
  std::vector<pid_t> children_;
};

TEST_F(LeftoverTest, OnlyABrowserOnThisFolderOnThisHostIsEnded) {
  pid_t browser = StandIn("chromium", profile_);
  pid_t other_profile = StandIn("chromium", profile_ + "-other");
  pid_t unrelated = StandIn("sleep", profile_);

  // The right process id under another host's name, as on a shared folder: the id means nothing on
  // this machine.
  Lock("elsewhere-" + std::to_string(browser));
  EXPECT_TRUE(findLeftovers(profile_, "").empty());
  Lock(host_ + "-" + std::to_string(unrelated));  // a recycled id: not a browser
  EXPECT_TRUE(findLeftovers(profile_, "").empty());
  Lock(host_ + "-" + std::to_string(other_profile));  // a browser on another folder
  EXPECT_TRUE(findLeftovers(profile_, "").empty());
  Lock(host_ + "-notanumber");
  EXPECT_TRUE(findLeftovers(profile_, "").empty());
  ::unlink((profile_ + "/SingletonLock").c_str());
  EXPECT_TRUE(findLeftovers(profile_, "").empty());

  Lock(host_ + "-" + std::to_string(browser));
  EXPECT_EQ(findLeftovers(profile_, ""), std::vector<pid_t>{browser});
  // The launcher's own executable name counts too.
  Lock(host_ + "-" + std::to_string(unrelated));
  EXPECT_EQ(findLeftovers(profile_, "/usr/bin/Sleep.exe"), std::vector<pid_t>{unrelated});

  Lock(host_ + "-" + std::to_string(browser));
  base::LogCapture log;
  closeLeftover(profile_, "");
  EXPECT_FALSE(Alive(browser));
  EXPECT_TRUE(Alive(other_profile));
  EXPECT_TRUE(Alive(unrelated));
  EXPECT_NE(log.Text().find(base::Sprintf("closed a browser left running on its profile (pid %d)", browser)),
            std::string::npos);
}

TEST_F(LeftoverTest, UpgradedBrowserIsStillRecognised) {
  pid_t browser = StandIn("chrome", profile_);
  // The process runs on after its file is removed, as when an update replaces a browser in use.
  ASSERT_EQ(::unlink(dir_->Join("chrome").c_str()), 0);  // its link now ends in " (deleted)"
  Lock(host_ + "-" + std::to_string(browser));
  closeLeftover(profile_, "");
  EXPECT_FALSE(Alive(browser));
  // Backslashes separate path elements on every system here, and ".EXE" is dropped whatever its
  // case.
  EXPECT_EQ(exeName("C:\\Program Files\\Google\\Chrome\\Application\\CHROME.EXE"), "chrome");
  EXPECT_EQ(exeName("/usr/lib/chromium/chromium"), "chromium");
}

}  // namespace
}  // namespace kestrova::chromium
