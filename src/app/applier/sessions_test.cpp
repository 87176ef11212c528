// Sign-ins kept between runs: the LinkedIn seed table and its mark, the
// cookie database of a profile in both layouts (real SQLite files made
// here), the Google and LinkedIn cookie tests in Debian's chromium, and the
// seed and Google record through a headless apply browser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/applier/applier_testing.h"
#include "app/applier/browser_applier.h"
#include "app/applier/linkedin_cookies.h"
#include "app/applier/sessions.h"
#include "apply/page/browser_testing.h"
#include "base/files.h"
#include "base/json.h"
#include "linkedin/host.h"
#include "store/sqlite.h"

namespace kestrova::app {
namespace {

namespace json = base::json;
namespace sqlite = store::sqlite;

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;

TEST(SeedTable, EveryRowOnAFixedClock) {
  const base::Time now = base::Unix(1'800'000'000, 0);
  struct row {
    const char* name;
    seedMark mark;
    bool has;
    seedStep want;
  };
  const int64_t t = now.Unix();
  for (const row& r : std::vector<row>{
           {"no mark, own session", {0, false}, true, seedStep::markOwn},
           {"no mark, no session", {0, false}, false, seedStep::copy},
           {"seeded, session, 7 days less a second", {t - 7 * kDay + 1, true}, true, seedStep::stop},
           {"seeded, session, 7 days", {t - 7 * kDay, true}, true, seedStep::copy},
           {"seeded, no session, just now", {t, true}, false, seedStep::copy},
           {"not seeded, session, long ago", {1, false}, true, seedStep::stop},
           {"not seeded, no session, 6 hours less a second", {t - 6 * kHour + 1, false}, false, seedStep::stop},
           {"not seeded, no session, 6 hours", {t - 6 * kHour, false}, false, seedStep::copy},
           // What forgetting the seed writes copies whatever the profile has.
           {"forgotten, session", {1, true}, true, seedStep::copy},
       }) {
    EXPECT_EQ(seedDecision(r.mark, r.has, now), r.want) << r.name;
  }
}

TEST(SeedMark, WrittenPrivatelyAndUnreadableOnesCountAsNone) {
  base::TempDir dir = *base::TempDir::Make("seed-mark");
  std::string path = dir.Join("linkedin-seed.json");
  EXPECT_EQ(readSeedMark(path).At, 0);
  writeSeedMark(path, {1'700'000'000, true});
  EXPECT_EQ(*base::ReadFile(path), R"({"at":1700000000,"seeded":true})");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  ASSERT_TRUE(base::WriteFileAtomic(path, R"({"seeded":false,"at":42})"));
  seedMark m = readSeedMark(path);
  EXPECT_EQ(m.At, 42);
  EXPECT_FALSE(m.Seeded);
  ASSERT_TRUE(base::WriteFileAtomic(path, "not json"));
  EXPECT_EQ(readSeedMark(path).At, 0);

  browserApplier a(dir.Join("apply-profile"));
  EXPECT_EQ(a.seedFile(), path);
  a.forgetLinkedInSeed();  // no LinkedIn folder: nothing
  EXPECT_EQ(*base::ReadFile(path), "not json");
  a.linkedInDir = dir.Join("browser-profile");
  a.forgetLinkedInSeed();
  EXPECT_EQ(*base::ReadFile(path), R"({"at":1,"seeded":true})");
}

TEST(GoogleRecord, RoundTripAndStrictParse) {
  base::TempDir dir = *base::TempDir::Make("google-record");
  std::string path = dir.Join("google-connected.json");
  EXPECT_FALSE(readGoogleRecord(path));
  base::Time at = base::Unix(1'750'000'000, 0).UTC();
  writeGoogleRecord(path, at);
  EXPECT_EQ(*base::ReadFile(path), "2025-06-15T15:06:40Z\n");
  ASSERT_TRUE(readGoogleRecord(path));
  EXPECT_EQ(readGoogleRecord(path)->Unix(), at.Unix());
  ASSERT_TRUE(base::WriteFileAtomic(path, "  2025-06-15T12:06:40-03:00 \n"));
  EXPECT_EQ(readGoogleRecord(path)->Unix(), at.Unix());
  ASSERT_TRUE(base::WriteFileAtomic(path, "2025-06-15 15:06:40\n"));
  EXPECT_FALSE(readGoogleRecord(path));
}

TEST(Domains, EqualOrADotBoundary) {
  struct row {
    const char* host;
    const char* domain;
    bool want;
  };
  for (const row& r : std::vector<row>{
           {".linkedin.com", "linkedin.com", true},
           {"www.linkedin.com", "linkedin.com", true},
           {"LinkedIn.COM", "linkedin.com", true},
           {"xlinkedin.com", "linkedin.com", false},
           {"notgoogle.com", "google.com", false},
           {".accounts.google.com", ".google.com", true},
           {"google.com.evil.test", "google.com", false},
           {"", "google.com", false},
           {"google.com", "", false},
       }) {
    EXPECT_EQ(inDomain(r.host, r.domain), r.want) << r.host << " in " << r.domain;
  }
}

TEST(GoogleCookies, LiveOnesUnderTheGoogleDomain) {
  const base::Time now = base::Unix(1'800'000'000, 0);
  auto cookie = [](const char* name, const char* domain, bool session, double expires) {
    return browserCookie{.Name = name, .Value = "v", .Domain = domain, .Expires = expires, .Session = session};
  };
  const double t = static_cast<double>(now.Unix());
  struct row {
    const char* name;
    browserCookie c;
    bool want;
  };
  for (const row& r : std::vector<row>{
           {"session SID", cookie("SID", ".google.com", true, -1), true},
           {"lasting HSID", cookie("HSID", ".google.com", false, t + 60), true},
           {"expired an hour ago", cookie("SID", ".google.com", false, t - 3600), false},
           {"expires this second", cookie("SID", ".google.com", false, t), false},
           {"other domain", cookie("SID", ".notgoogle.com", true, -1), false},
           {"other name", cookie("NID", ".google.com", true, -1), false},
       }) {
    EXPECT_EQ(googleCookieIn({r.c}, now), r.want) << r.name;
  }
  browserCookie empty = cookie("SID", ".google.com", true, -1);
  empty.Value.clear();
  EXPECT_FALSE(googleCookieIn({empty}, now));
}

// ---- the cookie database ----

// A cookie table with the columns the browser's database has that the app
// reads, in either layout.
class CookieFile : public ::testing::Test {
 protected:
  std::string Make(bool current_layout) {
    std::string folder = dir_.Join("profile") + (current_layout ? "/Default/Network" : "/Default");
    EXPECT_TRUE(base::MkdirAll(folder));
    std::string path = folder + "/Cookies";
    auto db = sqlite::Conn::Open(sqlite::FileURI(path));
    EXPECT_TRUE(db);
    EXPECT_TRUE(db->Script("CREATE TABLE cookies (creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, "
                           "name TEXT NOT NULL, value TEXT NOT NULL, path TEXT NOT NULL, expires_utc INTEGER NOT NULL, "
                           "is_persistent INTEGER NOT NULL, has_expires INTEGER NOT NULL DEFAULT 1)"));
    return path;
  }
  void Add(const std::string& path, const std::string& host, const std::string& name, bool persistent,
           int64_t expires) {
    auto db = sqlite::Conn::Open(sqlite::FileURI(path), false);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->Exec("INSERT INTO cookies VALUES (1, ?, ?, 'v', '/', ?, ?, ?)",
                         {host, name, expires, persistent, persistent}));
  }
  struct stored {
    std::string name;
    int64_t expires;
    bool persistent, hasExpires;
  };
  std::vector<stored> Rows(const std::string& path) {
    std::vector<stored> out;
    auto db = sqlite::Conn::Open(sqlite::FileURI(path), false);
    EXPECT_TRUE(db);
    EXPECT_TRUE(db->Query("SELECT name, expires_utc, is_persistent, has_expires FROM cookies ORDER BY rowid", {},
                          [&](const sqlite::Row& r) {
                            out.push_back({r.Text(0), r.Int(1), r.Bool(2), r.Bool(3)});
                            return base::Ok();
                          }));
    return out;
  }
  std::string Profile() { return dir_.Join("profile"); }
  base::TempDir dir_ = std::move(*base::TempDir::Make("cookie-file"));
};

TEST_F(CookieFile, OnlySessionCookiesBecomeLastingInBothLayouts) {
  for (bool current : {false, true}) {
    SCOPED_TRACE(current ? "current layout" : "older layout");
    std::string path = Make(current);
    EXPECT_EQ(cookieFile(Profile()), path);
    const int64_t kept = cookieTime(base::Unix(1'800'000'000, 0));
    Add(path, ".google.com", "SID", false, 0);
    Add(path, ".google.com", "NID", true, 123);
    Add(path, "www.site.test", "s'; DROP TABLE cookies; --", false, 0);
    base::Result<int64_t> n = keepCookieFileSessions(Profile(), base::Unix(1'800'000'000, 0));
    ASSERT_TRUE(n) << n.error().Message();
    EXPECT_EQ(*n, 2);
    std::vector<stored> rows = Rows(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(kept, (1'800'000'000 + 11644473600) * 1000000);
    EXPECT_EQ(rows[0].expires, kept);
    EXPECT_TRUE(rows[0].persistent && rows[0].hasExpires);
    EXPECT_EQ(rows[1].expires, 123);  // lasting already: untouched
    EXPECT_EQ(rows[2].expires, kept);
    EXPECT_EQ(*keepCookieFileSessions(Profile(), base::Unix(1'900'000'000, 0)), 0);  // nothing left to change
    EXPECT_EQ(Rows(path)[0].expires, kept);
  }
}

TEST_F(CookieFile, NoDatabaseOrNoTableOrALockedOne) {
  EXPECT_EQ(cookieFile(Profile()), "");
  EXPECT_EQ(*keepCookieFileSessions(Profile(), base::Now()), 0);
  cookieVerdict v = cookieFileHas(Profile(), googleCheckNames(), "google.com", base::Now());
  EXPECT_FALSE(v.known);

  ASSERT_TRUE(base::MkdirAll(Profile() + "/Default"));
  ASSERT_TRUE(sqlite::Conn::Open(sqlite::FileURI(Profile() + "/Default/Cookies")));
  EXPECT_FALSE(keepCookieFileSessions(Profile(), base::Now()));
  EXPECT_FALSE(cookieFileHas(Profile(), googleCheckNames(), "google.com", base::Now()).known);
}

TEST_F(CookieFile, GoogleSignInOnDisk) {
  std::string path = Make(true);
  const base::Time now = base::Unix(1'800'000'000, 0);
  EXPECT_EQ(cookieFileHas(Profile(), googleCheckNames(), "google.com", now).known, true);
  EXPECT_FALSE(cookieFileHas(Profile(), googleCheckNames(), "google.com", now).has);

  Add(path, ".google.com", "SID", true, cookieTime(now.Add(-base::Hour)));  // expired an hour ago
  Add(path, ".notgoogle.com", "SID", false, 0);
  Add(path, "xgoogle.com", "__Secure-1PSID", true, cookieTime(now.Add(base::Hour)));
  Add(path, ".google.com", "NID", false, 0);
  cookieVerdict v = cookieFileHas(Profile(), googleCheckNames(), "google.com", now);
  EXPECT_TRUE(v.known);
  EXPECT_FALSE(v.has);

  Add(path, "accounts.google.com", "__Secure-3PSID", true, cookieTime(now.Add(base::Hour)));
  v = cookieFileHas(Profile(), googleCheckNames(), "google.com", now);
  EXPECT_TRUE(v.known && v.has);

  std::string other = dir_.Join("profile2");
  ASSERT_TRUE(base::MkdirAll(other + "/Default"));
  {
    auto db = sqlite::Conn::Open(sqlite::FileURI(other + "/Default/Cookies"));
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->Script("CREATE TABLE cookies (host_key TEXT, name TEXT, is_persistent INTEGER, "
                           "has_expires INTEGER, expires_utc INTEGER);"
                           "INSERT INTO cookies VALUES ('.google.com', 'SID', 0, 0, 0)"));
  }
  v = cookieFileHas(other, googleCheckNames(), ".google.com", now);  // a session SID counts
  EXPECT_TRUE(v.known && v.has);
}

// ---- in a browser ----

class BrowserCookies : public apply::testing::BrowserTest {
 protected:
  static void SetUpTestSuite() { Launch(testBrowserSwitches(false)); }
  void SetUp() override { ASSERT_TRUE(browser_->ClearCookies(ctx_)); }
  void Set(json::Value list) {
    json::Value params = json::Value::object();
    params["cookies"] = std::move(list);
    auto r = browser_->Call(ctx_, "Storage.setCookies", std::move(params));
    ASSERT_TRUE(r) << r.error().Message();
  }
};

TEST_F(BrowserCookies, LinkedInSessionAndCopiesThatKeepTheirKind) {
  json::Value persistent = {{"name", "JSESSIONID"}, {"value", "j"}, {"domain", ".www.linkedin.com"}, {"path", "/"},
                            {"secure", true},       {"httpOnly", false},
                            {"expires", static_cast<double>(base::Now().Unix() + 86400)}};
  Set({{{"name", "li_at"}, {"value", "tok"}, {"domain", ".xlinkedin.com"}, {"path", "/"}}, persistent});
  EXPECT_FALSE(hasLinkedInSession(*browser_));  // not under the LinkedIn domain

  auto all = browserCookies(ctx_, *browser_);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  std::vector<browserCookie> li = {
      {.Name = "li_at", .Value = "tok", .Domain = ".linkedin.com", .Path = "/", .Expires = -1, .HTTPOnly = true,
       .Secure = true, .Session = true, .SameSite = "None", .Priority = "High"}};
  for (const browserCookie& c : *all) {
    if (c.Name == "JSESSIONID") li.push_back(c);
  }
  ASSERT_TRUE(browser_->ClearCookies(ctx_));
  Set(cookieParams(li));
  EXPECT_TRUE(hasLinkedInSession(*browser_));
  all = browserCookies(ctx_, *browser_);
  ASSERT_TRUE(all);
  for (const browserCookie& c : *all) {
    SCOPED_TRACE(c.Name);
    if (c.Name == "li_at") {
      EXPECT_TRUE(c.Session);
      EXPECT_TRUE(c.HTTPOnly);
      EXPECT_EQ(c.Priority, "High");
    } else {
      EXPECT_FALSE(c.Session);
      EXPECT_NEAR(c.Expires, static_cast<double>(base::Now().Unix() + 86400), 5);
    }
  }
}

// ---- the seed through the apply browser ----

class Seed : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = std::make_unique<browserApplier>(dir_.Join("apply-profile"));
    a_->Headless = true;
    a_->ExtraSwitches = testBrowserSwitches(false);
    a_->linkedInDir = dir_.Join("browser-profile");
    a_->Clock = [this] { return now_; };
    a_->linkedInCookies = [this](const base::Context&, const std::string& d) -> base::Result<std::vector<browserCookie>> {
      ++reads_;
      EXPECT_EQ(d, dir_.Join("browser-profile"));
      if (busy_) return base::Fail(base::Wrap(ErrLinkedInProfileBusy, "read LinkedIn cookies"));
      return cookies_;
    };
  }
  void TearDown() override { a_->Close(); }
  // Launches the apply browser afresh and answers its cookies.
  std::vector<browserCookie> Launch() {
    a_->Close();
    auto next = std::make_unique<browserApplier>(dir_.Join("apply-profile"));
    next->Headless = true;
    next->ExtraSwitches = a_->ExtraSwitches;
    next->linkedInDir = a_->linkedInDir;
    next->Clock = a_->Clock;
    next->linkedInCookies = a_->linkedInCookies;
    a_ = std::move(next);
    auto e = a_->ensureMode(false);
    EXPECT_TRUE(e) << e.error().Message();
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 10 * base::Second);
    auto all = browserCookies(ctx, a_->current());
    cancel();
    EXPECT_TRUE(all);
    return all ? *all : std::vector<browserCookie>{};
  }
  seedMark Mark() { return readSeedMark(a_->seedFile()); }

  base::TempDir dir_ = std::move(*base::TempDir::Make("seed"));
  std::unique_ptr<browserApplier> a_;
  base::Time now_ = base::Now();
  std::vector<browserCookie> cookies_;
  bool busy_ = false;
  int reads_ = 0;
};

TEST_F(Seed, CopiedOnceThenAgainAfterAWeekOrWhenForgotten) {
  double later = static_cast<double>(base::Now().Unix() + 30 * 86400);
  cookies_ = {{.Name = "li_at", .Value = "tok", .Domain = ".www.linkedin.com", .Path = "/", .Expires = later,
               .HTTPOnly = true, .Secure = true},
              {.Name = "lang", .Value = "v=2", .Domain = ".linkedin.com", .Path = "/", .Secure = true,
               .Session = true, .SameSite = "None"}};
  // The profile is busy: nothing copied, the mark untouched.
  busy_ = true;
  Launch();
  EXPECT_EQ(reads_, 1);
  EXPECT_FALSE(base::Exists(a_->seedFile()));

  busy_ = false;
  std::vector<browserCookie> got = Launch();
  EXPECT_EQ(reads_, 2);
  EXPECT_EQ(Mark().At, now_.Unix());
  EXPECT_TRUE(Mark().Seeded);
  ASSERT_EQ(got.size(), 2u);
  for (const browserCookie& c : got) {
    SCOPED_TRACE(c.Name);
    if (c.Name == "li_at") {
      EXPECT_FALSE(c.Session);
      EXPECT_NEAR(c.Expires, later, 1);
    } else {
      EXPECT_TRUE(c.Session);  // a session cookie stays one
    }
  }

  // Within the week nothing is read again.
  now_ = now_.Add(6 * 24 * base::Hour);
  Launch();
  EXPECT_EQ(reads_, 2);
  a_->forgetLinkedInSeed();
  Launch();
  EXPECT_EQ(reads_, 3);
}

TEST_F(Seed, AnApplyProfileWithItsOwnSessionIsOnlyMarked) {
  // A lasting sign-in lands in the apply profile and stays there.
  cookies_ = {{.Name = "li_at", .Value = "own", .Domain = ".linkedin.com", .Path = "/",
               .Expires = static_cast<double>(base::Now().Unix() + 86400), .Secure = true}};
  Launch();
  ASSERT_EQ(reads_, 1);
  ASSERT_TRUE(base::RemoveAll(a_->seedFile()));
  Launch();  // no mark, a session of its own: only marked
  EXPECT_EQ(reads_, 1);
  EXPECT_EQ(Mark().At, now_.Unix());
  EXPECT_FALSE(Mark().Seeded);
  now_ = now_.Add(30 * 24 * base::Hour);
  Launch();  // not seeded and still signed in: never copied
  EXPECT_EQ(reads_, 1);
}

TEST_F(Seed, NothingToCopyWaitsSixHours) {
  Launch();
  EXPECT_EQ(reads_, 1);
  EXPECT_FALSE(Mark().Seeded);
  now_ = now_.Add(5 * base::Hour);
  Launch();
  EXPECT_EQ(reads_, 1);
  now_ = now_.Add(base::Hour);
  Launch();
  EXPECT_EQ(reads_, 2);
}

TEST_F(Seed, GoogleConnectionFromTheDiskWhenNoBrowserRuns) {
  GoogleConnection none = a_->GoogleConnection();
  EXPECT_FALSE(none.Connected);
  EXPECT_EQ(none.At, "");
  // A record alone, with no cookie database to ask: the record decides.
  writeGoogleRecord(a_->googleFile(), base::Unix(1'750'000'000, 0).UTC());
  GoogleConnection rec = a_->GoogleConnection();
  EXPECT_TRUE(rec.Connected);
  EXPECT_EQ(rec.At, "2025-06-15T15:06:40Z");
  // The database says signed out: it wins over the record.
  std::string folder = dir_.Join("apply-profile/Default/Network");
  ASSERT_TRUE(base::MkdirAll(folder));
  {
    auto db = sqlite::Conn::Open(sqlite::FileURI(folder + "/Cookies"));
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->Script("CREATE TABLE cookies (host_key TEXT, name TEXT, is_persistent INTEGER, "
                           "has_expires INTEGER, expires_utc INTEGER)"));
  }
  GoogleConnection out = a_->GoogleConnection();
  EXPECT_FALSE(out.Connected);
  EXPECT_EQ(out.At, "");
}

}  // namespace
}  // namespace kestrova::app

namespace kestrova::app {
namespace {

// The LinkedIn package's reader as the seed sees it: no profile yet is no
// sign-in; a folder another user holds is the busy refusal the seed waits
// out; a cookie without an expiry stays a session cookie, and each keeps
// its priority.
TEST(LinkedInReader, NoProfileBusyFolderAndSessionCookies) {
  base::TempDir dir = *base::TempDir::Make("linkedin-reader");
  std::string folder = dir.Join("browser-profile");
  auto none = linkedInSessionCookies(base::Background(), folder);
  ASSERT_TRUE(none) << none.error().Message();
  EXPECT_TRUE(none->empty());

  ASSERT_TRUE(base::MkdirAll(folder + "/Default"));
  auto [release, taken] = linkedin::tryAcquireProfile(folder);
  ASSERT_TRUE(taken);
  auto busy = linkedInSessionCookies(base::Background(), folder);
  release();
  ASSERT_FALSE(busy);
  EXPECT_TRUE(base::Is(busy.error(), ErrLinkedInProfileBusy));
  EXPECT_TRUE(base::Is(busy.error(), linkedin::ErrProfileInUse));

  cdp::Cookie session{.Name = "lang", .Value = "v=2", .Domain = ".linkedin.com", .Path = "/"};
  cdp::Cookie lasting = session;
  lasting.Name = "li_at";
  lasting.Expires = 1'900'000'000;
  lasting.Priority = "High";
  EXPECT_TRUE(browserCookieOf(session).Session);
  browserCookie l = browserCookieOf(lasting);
  EXPECT_FALSE(l.Session);
  EXPECT_EQ(l.Expires, 1'900'000'000);
  EXPECT_FALSE(cookieParams({browserCookieOf(session)})[0].contains("expires"));
  // The copy keeps each cookie's priority; none stays the browser's default.
  EXPECT_EQ(cookieParams({l})[0]["priority"], "High");
  EXPECT_FALSE(cookieParams({browserCookieOf(session)})[0].contains("priority"));
}

}  // namespace
}  // namespace kestrova::app
