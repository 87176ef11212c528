// The background LinkedIn session's state over a started app: the stored
// sign-in need and its event, the pause test of reads, LinkedIn known on
// this computer, the show-window choice, and copying the saved diagnostics.
#include "app/linkedin/linkedin_background.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "app/app.h"
#include "app/linkedin/linkedin_pause.h"
#include "app/started_test_support.h"
#include "i18n/i18n.h"
#include "linkedin/diagnostics.h"
#include "linkedin/host.h"
#include "store/linkedin_stats.h"
#include "store/profile_layers.h"
#include "store/sqlite.h"

namespace kestrova::app {
namespace {

using testing::Started;

// Keeps the payloads of one event name and drops the others, so a test can count background
// emissions exactly. The list is written and read under the lock, and events() returns a copy, so
// a list taken earlier does not grow: call it again after a step that emits.
struct eventWindow : WindowPort {
  std::mutex mu;
  std::vector<std::string> background;
  void Emit(std::string_view name, std::string_view payload) override {
    std::lock_guard lock(mu);
    if (name == "linkedin:background") background.emplace_back(payload);
  }
  void Show() override {}
  std::vector<std::string> events() {
    std::lock_guard lock(mu);
    return background;
  }
};

// The stream is a temporary that closes at the end of its statement, so the bytes are written out
// before a test looks at the file. Empty bytes still leave a file of length zero, which the cookie
// cases rely on.
void writeFile(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// English is set before start-up because tests compare message texts, and set again on the way out
// because the language lives outside the app and a test may leave it on pt-BR.
struct backgroundApp {
  Started s;
  std::shared_ptr<eventWindow> window = std::make_shared<eventWindow>();
  std::mutex copiedMu;
  std::vector<std::string> copied;

  backgroundApp() {
    i18n::Set("en");
    s.app->startup(window);
    EXPECT_TRUE(s.app->started());
  }
  ~backgroundApp() { i18n::Set("en"); }
  // The text is recorded before the answer is given, so a copy that fails still lands in copied. A
  // second call replaces the answer and keeps the texts recorded so far.
  void captureClipboard(base::Status answer = base::Ok()) {
    std::lock_guard lock(s.app->liAssist.mu);
    s.app->liAssist.copyText = [this, answer](std::string_view text) {
      std::lock_guard l(copiedMu);
      copied.emplace_back(text);
      return answer;
    };
  }
  std::string profileDir() { return s.app->dataDir() + "/browser-profile"; }
  // Enough for hasCookies, which wants a regular file that is not empty, but no real database.
  // Tests that need cookies with names use cookieDatabase.
  void cookies() { writeFile(profileDir() + "/Default/Network/Cookies", "sqlite"); }
  void linkedInLayer() { ASSERT_TRUE(store::SaveSource(*s.st, "linkedin", profile::Profile{})); }
  // A failed read marks the test as failed and gives a default state, so the caller can go on
  // comparing members without touching a missing value. Tests that expect the failure call
  // GetLinkedInBackground themselves.
  LinkedInBackground state() {
    auto b = s.app->GetLinkedInBackground();
    EXPECT_TRUE(b) << b.error().Message();
    return b ? *b : LinkedInBackground{};
  }
};

LinkedInBackground decode(const std::string& payload) {
  LinkedInBackground b;
  EXPECT_TRUE(base::json::Unmarshal(payload, b));
  return b;
}

TEST(LinkedInBackground, PayloadWritesEveryMember) {
  auto text = base::json::Marshal(LinkedInBackground{});
  ASSERT_TRUE(text);
  // The text is compared whole, so a renamed, reordered or added member fails here. An unset Since
  // has to appear as null, not be left out.
  EXPECT_EQ(*text,
            "{\"needsSignIn\":false,\"reason\":\"\",\"since\":null,\"signingIn\":false,\"showWindow\":false,"
            "\"diagnostics\":0,\"signInHere\":false,\"notConnected\":false}");
}

TEST(LinkedInBackground, ANeedIsRecordedEmittedAndClearedWhenLinkedInWorks) {
  backgroundApp a;
  // A record with an empty reason is no need.
  ASSERT_TRUE(a.s.st->SetJSON(kSignInNeedKey, linkedInSignIn{"", base::Now()}));
  auto none = a.s.app->signInNeeded();
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(a.state().NeedsSignIn);

  a.s.app->saveSignInNeeded("checkpoint");
  auto events = a.window->events();
  // The empty record above went straight into the store, which emits nothing, so the single event
  // comes from saveSignInNeeded.
  ASSERT_EQ(events.size(), 1u);
  LinkedInBackground sent = decode(events[0]);
  EXPECT_TRUE(sent.NeedsSignIn);
  EXPECT_EQ(sent.Reason, "checkpoint");
  ASSERT_TRUE(sent.Since.has_value());
  // Since is stamped when the need is saved. The minute of slack keeps a slow run from failing.
  EXPECT_LT(base::Now().Sub(*sent.Since), base::Minute);
  EXPECT_TRUE(a.state().NeedsSignIn);

  ASSERT_TRUE(a.s.app->linkedInWorked());
  events = a.window->events();
  // The window keeps its whole history, so the event for the cleared need is the second one, at
  // index 1.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(decode(events[1]).NeedsSignIn);
  // The need is cleared by an empty record, not deleted.
  auto raw = a.s.st->Get(kSignInNeedKey);
  ASSERT_TRUE(raw);
  // This is the same shape as the record written at the start of the test, which signInNeeded
  // reads as no need.
  EXPECT_NE(raw->find("\"reason\":\"\""), std::string::npos) << *raw;
  auto here = a.s.st->Get(kSignedInHereKey);
  ASSERT_TRUE(here);
  EXPECT_FALSE(here->empty());

  // With no need, a working session is remembered and nothing is emitted.
  ASSERT_TRUE(a.s.app->linkedInWorked());
  EXPECT_EQ(a.window->events().size(), 2u);
}

TEST(LinkedInBackground, ADamagedNeedFailsTheStateAndEmitsNothing) {
  backgroundApp a;
  // The reason is a number where text is expected, so the record cannot be decoded. That must
  // surface as an error rather than pass for "no need", and emitBackground must stay silent rather
  // than send a state it could not read.
  ASSERT_TRUE(a.s.st->Set(kSignInNeedKey, "{\"reason\": 3}"));
  EXPECT_FALSE(a.s.app->GetLinkedInBackground());
  a.s.app->emitBackground();
  EXPECT_TRUE(a.window->events().empty());
  EXPECT_FALSE(a.s.app->linkedInWorked());
}

TEST(LinkedInBackground, OnlyAnUnacknowledgedPauseStopsReads) {
  backgroundApp a;
  const base::Time now = base::Now();
  // The result reads the other way round from the name: success means reads may go on, and an
  // error carries the reason they are paused.
  EXPECT_TRUE(a.s.app->readsPaused(now));

  // LinkedIn's monthly note quota holds notes back but is acknowledged at
  // once: reads go on.
  saveAssistBlock(*a.s.st, "note_quota", false, "quota reached.", now);
  auto quota = assistBlock(*a.s.st, now);
  ASSERT_TRUE(quota);
  // Two layers are checked: the outer one says the store could be read, the inner one that a block
  // is there.
  ASSERT_TRUE(quota->has_value());
  EXPECT_TRUE(pausesNotes(*quota, now));
  EXPECT_TRUE(a.s.app->readsPaused(now));

  // Same flag and same time as the quota block, so the kind alone makes the difference:
  // "note_quota" lets reads go on, "captcha" stops them.
  saveAssistBlock(*a.s.st, "captcha", false, blockMessage("captcha", ""), now);
  auto paused = a.s.app->readsPaused(now);
  ASSERT_FALSE(paused);
  auto b = assistBlock(*a.s.st, now);
  ASSERT_TRUE(b && b->has_value());
  // The middle part is taken from the stored block, so this pins the sentence built around the
  // message and not the wording of the captcha text itself.
  EXPECT_EQ(paused.error().Message(),
            "paused after LinkedIn showed a warning: " + (*b)->Message + " Clear it first");

  // The sentence around the message follows the language at the time of the call. Just its start
  // is compared, because the stored message was made while the language was English.
  i18n::Set("pt-BR");
  auto pt = a.s.app->readsPaused(now);
  ASSERT_FALSE(pt);
  EXPECT_TRUE(pt.error().Message().starts_with("pausado depois de um aviso do LinkedIn: "));
}

TEST(LinkedInBackground, CookieFilesCountOnlyWhenRegularAndNotEmpty) {
  auto tmp = base::TempDir::Make("cookies");
  ASSERT_TRUE(tmp);
  struct cookieCase {
    std::string name;
    std::function<void(const std::string&)> make;
    bool want;
  };
  // The last case guards the fallback: an empty file in the Network folder must not end the search
  // before the older place is tried.
  const std::vector<cookieCase> cases = {
      {"nothing", [](const std::string&) {}, false},
      {"empty network file", [](const std::string& d) { writeFile(d + "/Default/Network/Cookies", ""); }, false},
      {"folder named Cookies",
       [](const std::string& d) { std::filesystem::create_directories(d + "/Default/Network/Cookies"); }, false},
      {"network file", [](const std::string& d) { writeFile(d + "/Default/Network/Cookies", "x"); }, true},
      {"older place", [](const std::string& d) { writeFile(d + "/Default/Cookies", "x"); }, true},
      {"empty network, older place",
       [](const std::string& d) {
         writeFile(d + "/Default/Network/Cookies", "");
         writeFile(d + "/Default/Cookies", "x");
       },
       true},
  };
  int i = 0;
  for (const auto& c : cases) {
    // A numbered folder per case keeps the files of one case from answering for the next.
    std::string dir = tmp->Join(std::to_string(i++));
    std::filesystem::create_directories(dir);
    c.make(dir);
    EXPECT_EQ(hasCookies(dir), c.want) << c.name;
  }
}

TEST(LinkedInBackground, SignInHereAsksOnlyWhenLinkedInIsNotKnownHere) {
  backgroundApp a;
  // No LinkedIn layer, no cookies: nothing to ask.
  EXPECT_FALSE(a.state().SignInHere);
  a.linkedInLayer();
  LinkedInBackground asked = a.state();
  EXPECT_TRUE(asked.SignInHere);
  // The question is raised because the layer proves LinkedIn was imported, while this computer has
  // neither cookies nor a remembered session.
  EXPECT_FALSE(a.s.app->linkedInHere());

  // A stored need wins over the question.
  a.s.app->saveSignInNeeded("signed_out");
  EXPECT_FALSE(a.state().SignInHere);
  ASSERT_TRUE(a.s.app->linkedInWorked());
  // linkedInWorked remembered a session, but without cookies it is not here.
  EXPECT_TRUE(a.state().SignInHere);

  // Cookies and a sign of use: known here from now on.
  a.cookies();
  // Both halves are now present: the cookie file just written and the session linkedInWorked
  // remembered. The step above showed that the second without the first is not enough.
  EXPECT_TRUE(a.s.app->linkedInHere());
  EXPECT_FALSE(a.state().SignInHere);
}

// The profile's cookie database as the browser keeps it, with the named
// cookies under the LinkedIn domain.
void cookieDatabase(const std::string& profile, const std::vector<std::string>& names) {
  const std::string folder = profile + "/Default/Network";
  // SQLite creates a missing database file but not the folders above it, so they have to exist
  // before the open.
  std::filesystem::create_directories(folder);
  auto db = store::sqlite::Conn::Open(store::sqlite::FileURI(folder + "/Cookies"));
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->Script("CREATE TABLE cookies (host_key TEXT, name TEXT, value TEXT, is_persistent INTEGER, "
                         "has_expires INTEGER, expires_utc INTEGER)"));
  // An ASSERT in a helper leaves just the helper, so after a failure here the calling test still
  // runs on, already marked as failed.
  for (const std::string& n : names) {
    ASSERT_TRUE(db->Exec("INSERT INTO cookies VALUES ('.www.linkedin.com', ?, 'v', 1, 0, 0)", {n}));
  }
}

TEST(LinkedInBackground, NeverConnectedIsToldApartFromASessionThatEnded) {
  struct Case {
    const char* name;
    std::function<void(backgroundApp&)> make;
    bool notConnected;
    bool needsSignIn;
  };
  // The two cookie cases differ in one name: "lidc" leaves the user not connected, "li_at" counts
  // as a sign-in. The later cases have no cookies at all, and a stored need, a remembered sign-in
  // or the time of a working read is each enough to rule out "never connected".
  const Case cases[] = {
      {"nothing kept", [](backgroundApp&) {}, true, false},
      {"LinkedIn visited, never signed in", [](backgroundApp& a) { cookieDatabase(a.profileDir(), {"bcookie", "lidc"}); },
       true, false},
      {"signed in through the LinkedIn view, nothing read yet",
       [](backgroundApp& a) { cookieDatabase(a.profileDir(), {"bcookie", "li_at"}); }, false, false},
      {"a session that ended", [](backgroundApp& a) { a.s.app->saveSignInNeeded("signed_out"); }, false, true},
      {"a sign-in remembered, its cookies gone", [](backgroundApp& a) { ASSERT_TRUE(a.s.app->linkedInWorked()); },
       false, false},
      {"a read that worked", [](backgroundApp& a) { ASSERT_TRUE(a.s.st->SetJSON(kBackgroundOkKey, base::Now())); },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app per case, since needs and remembered sessions stay in the store and would decide
    // the cases after them.
    backgroundApp a;
    c.make(a);
    LinkedInBackground b = a.state();
    EXPECT_EQ(b.NotConnected, c.notConnected);
    EXPECT_EQ(b.NeedsSignIn, c.needsSignIn);
    // No case stores a LinkedIn layer, so there is no imported profile to ask about.
    EXPECT_FALSE(b.SignInHere);
  }
  // A profile imported from LinkedIn elsewhere asks for the sign-in here.
  backgroundApp a;
  a.linkedInLayer();
  EXPECT_TRUE(a.state().SignInHere);
  EXPECT_FALSE(a.state().NotConnected);
}

TEST(LinkedInBackground, UseIsShownByStatisticsOrAWorkingRead) {
  {
    backgroundApp a;
    a.cookies();
    // A cookie file by itself does not show that LinkedIn was used here.
    EXPECT_FALSE(a.s.app->linkedInHere());
    auto remembered = a.s.st->Get(kSignedInHereKey);
    ASSERT_TRUE(remembered);
    // A key that was not written reads as empty text, not as an error. The refusal above must not
    // have remembered anything.
    EXPECT_TRUE(remembered->empty());
    store::StatsSnapshot snap;
    snap.TakenAt = base::Now();
    snap.Followers = 3;
    ASSERT_TRUE(store::AddStatsSnapshot(*a.s.st, snap));
    EXPECT_TRUE(a.s.app->linkedInHere());
    // Asking has a side effect: once linkedInHere finds cookies and a statistics snapshot, it
    // stores the session under this key.
    remembered = a.s.st->Get(kSignedInHereKey);
    ASSERT_TRUE(remembered);
    EXPECT_FALSE(remembered->empty());
  }
  {
    // Starts over with a new app, because the session remembered in the block above would answer
    // before the working read is looked at.
    backgroundApp a;
    a.cookies();
    ASSERT_TRUE(a.s.st->SetJSON(kBackgroundOkKey, base::Now()));
    EXPECT_TRUE(a.s.app->linkedInHere());
  }
}

TEST(LinkedInBackground, ShowWindowIsStoredHandedOnAndEmitted) {
  backgroundApp a;
  EXPECT_FALSE(a.state().ShowWindow);
  // One call has four results, checked in turn: the returned state, the choice held by the
  // linkedin package for this profile folder, the event, and the state read back afterwards.
  auto on = a.s.app->SetLinkedInShowWindow(true);
  ASSERT_TRUE(on) << on.error().Message();
  EXPECT_TRUE(on->ShowWindow);
  EXPECT_TRUE(linkedin::showWindow(a.profileDir()));
  auto events = a.window->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(decode(events[0]).ShowWindow);
  EXPECT_TRUE(a.state().ShowWindow);

  ASSERT_TRUE(a.s.app->SetLinkedInShowWindow(false));
  EXPECT_FALSE(linkedin::showWindow(a.profileDir()));
  // A damaged choice counts as false for the package, but fails the state.
  ASSERT_TRUE(a.s.st->Set(kShowWindowKey, "\"yes\""));
  // The package's choice is first set to true, so finding false afterwards proves that
  // applyLinkedInPrefs wrote it and did not just leave the earlier value.
  linkedin::SetShowWindow(a.profileDir(), true);
  a.s.app->applyLinkedInPrefs();
  EXPECT_FALSE(linkedin::showWindow(a.profileDir()));
  EXPECT_FALSE(a.s.app->GetLinkedInBackground());
}

TEST(LinkedInBackground, CopyingDiagnostics) {
  backgroundApp a;
  a.captureClipboard();
  // Nothing saved: refused, and the clipboard is not touched.
  auto none = a.s.app->CopyLinkedInDiagnostics();
  ASSERT_FALSE(none);
  EXPECT_TRUE(base::Is(none.error(), ErrNoDiagnostics));
  EXPECT_EQ(none.error().Message(), "there are no diagnostics yet");
  EXPECT_TRUE(a.copied.empty());

  linkedin::Diagnostic d;
  d.At = base::Now();
  d.What = "assist-invite";
  d.Problem = "no box";
  a.s.app->saveDiagnostic(d);
  // An absent diagnostic saves nothing, so three calls give a count of 2.
  a.s.app->saveDiagnostic(std::nullopt);
  // The second diagnostic keeps the time of the first and changes What, so two saved with the same
  // time must not overwrite each other.
  d.What = "stats";
  a.s.app->saveDiagnostic(d);
  EXPECT_EQ(a.state().Diagnostics, 2);

  auto copied = a.s.app->CopyLinkedInDiagnostics();
  ASSERT_TRUE(copied) << copied.error().Message();
  EXPECT_EQ(*copied, 2);
  ASSERT_EQ(a.copied.size(), 1u);
  auto v = base::json::Value::parse(a.copied[0]);
  // Both diagnostics travel in one clipboard text, as a list under a single key.
  EXPECT_EQ(v["zentaVoriLinkedInDiagnostics"].size(), 2u);

  // The clipboard's failure is the binding's.
  a.captureClipboard(base::Fail(base::Error::New("clipboard busy")));
  auto busy = a.s.app->CopyLinkedInDiagnostics();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().Message(), "clipboard busy");

  i18n::Set("pt-BR");
  // Diagnostics live as files in this folder, so removing it brings back the "nothing saved"
  // refusal, now in Portuguese.
  std::filesystem::remove_all(a.s.app->dataDir() + "/diagnostics");
  auto pt = a.s.app->CopyLinkedInDiagnostics();
  ASSERT_FALSE(pt);
  EXPECT_EQ(pt.error().Message(), "ainda não há diagnósticos");
}

TEST(LinkedInBackground, TheClipboardBeforeTheWindowAndAWindowWithoutOne) {
  // Uses the bare Started, since backgroundApp would already have started the app.
  Started s;
  auto early = s.app->copyToClipboard("x");
  ASSERT_FALSE(early);
  EXPECT_TRUE(base::Is(early.error(), ErrNoClipboard));
  // The bindings pass the gate: refused before start-up.
  EXPECT_FALSE(s.app->GetLinkedInBackground());
  EXPECT_FALSE(s.app->CopyLinkedInDiagnostics());
  s.start();
  // Start-up alone does not bring a clipboard: the window used by start() has none, so copying
  // still fails.
  EXPECT_FALSE(s.app->copyToClipboard("x"));
}

TEST(LinkedInBackground, SignInMessagesInBothLanguages) {
  i18n::Set("en");
  EXPECT_EQ(signInMessage("captcha"), "LinkedIn showed a captcha. Sign in to LinkedIn again to keep reading it.");
  EXPECT_EQ(signInMessage("checkpoint"),
            "LinkedIn wants to confirm it's you. Sign in to LinkedIn again to keep reading it.");
  EXPECT_EQ(signInMessage("signed_out"),
            "You're signed out of LinkedIn. Sign in to LinkedIn again to keep reading it.");
  i18n::Set("pt-BR");
  EXPECT_EQ(signInMessage("captcha"),
            "O LinkedIn mostrou um captcha. Entre no LinkedIn de novo para continuar a leitura.");
  // A reason without a text of its own falls back to the signed-out wording.
  EXPECT_EQ(signInMessage("anything"), "Você saiu do LinkedIn. Entre no LinkedIn de novo para continuar a leitura.");
  // The error's text is looked up when Message is called, so one shared error value speaks the
  // current language.
  EXPECT_EQ(ErrSignInAgainFirst.Message(),
            "Entre no LinkedIn de novo primeiro: a Kestrova parou de lê-lo em segundo plano");
  // No backgroundApp restores the language in this test, so it is put back by hand for the tests
  // that follow.
  i18n::Set("en");
}

}  // namespace
}  // namespace kestrova::app
