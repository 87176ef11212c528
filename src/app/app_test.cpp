/*
 * Drives App and its helpers through startup, calls, shutdown and file opening, with a recording
 * window and an in-memory keyring in place of the desktop's. Most App tests build a Fixture, run
 * startup on it, and compare the exact error text a call gives in each phase: before startup,
 * after a failed one, while running and after shutdown. The rest cover callGate, which admits
 * calls until it is closed, and the path checks in front of the desktop opener. Language, opener
 * command and crash reporter are process-wide, so a test that changes one puts it back before it
 * ends.
 */
#include "app/app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "auth/signin_store.h"
#include "base/files.h"
#include "platform/keyring/keyring.h"
#include "base/log.h"
#include "crash/guard.h"
#include "platform/shell/opener.h"
#include "i18n/i18n.h"
#include "store/profile_layers.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;

// Stands in for the real window by recording what App sends it. The lock is there because startup
// runs on a second thread in one of the tests, so App may call in from a thread other than the one
// reading the record.
struct FakeWindow : WindowPort {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> events;
  int shows = 0;
  void Emit(std::string_view name, std::string_view payload) override {
    std::lock_guard lock(mu);
    events.emplace_back(name, payload);
  }
  void Show() override {
    std::lock_guard lock(mu);
    ++shows;
  }
};

// EXPECT and not ASSERT: ASSERT leaves with a bare return, which does not compile in a function
// that returns a value. The folder is moved out of the Result, so the caller owns it.
base::TempDir Temp() {
  auto d = base::TempDir::Make("app");
  EXPECT_TRUE(d);
  return std::move(*d);
}

// Member order matters. dir comes first because the prefs path is built from it, and app comes
// last so it is destroyed before the window, the prefs and the folder it works on.
struct Fixture {
  base::TempDir dir = Temp();
  prefsFile prefs{dir.Join("data/prefs.json")};
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  std::unique_ptr<App> app;

  explicit Fixture(AppOptions o = {}) {
    // Replaces any Prefs the test passed. App gets a raw pointer to the member, so prefs has to
    // outlive app.
    o.Prefs = &prefs;
    // Never the desktop keyring from a test.
    if (!o.SignInStore) {
      o.SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                           std::make_shared<keyring::Memory>());
    }
    // The default folder holds prefs.json as well, which makes "files/../prefs.json" a path just
    // outside the files folder for the OpenPath tests. The lambda owns its copy of the string,
    // since App may ask for the folder after this constructor has returned.
    if (!o.DataDir) {
      std::string d = dir.Join("data");
      o.DataDir = [d]() -> base::Result<std::string> { return d; };
    }
    app = std::make_unique<App>(std::move(o));
  }
  // Runs while every member is still alive. Several tests have already called shutdown themselves
  // by now, so shutdown has to accept being called again.
  ~Fixture() { app->shutdown(); }
};

TEST(CallGate, CloseAndWait) {
  callGate g;
  EXPECT_TRUE(g.closeAndWait(10 * base::Second));  // nothing running: at once
  EXPECT_FALSE(g.enter());

  callGate h;
  ASSERT_TRUE(h.enter());
  // Durations count nanoseconds, so this waits 50 ms. The call admitted above has not left, so the
  // wait runs out and gives false, but the gate stays closed: the next enter is refused, and a
  // later closeAndWait can still succeed.
  EXPECT_FALSE(h.closeAndWait(base::Duration(50'000'000)));
  EXPECT_FALSE(h.enter());
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    h.leave();
  });
  // The thread leaves after about 30 ms, so this returns true long before its 10 s limit. It also
  // shows that leave may come from another thread than enter did.
  EXPECT_TRUE(h.closeAndWait(10 * base::Second));
  t.join();
}

// Fifty threads rush the gate while it closes, twenty times over. A thread may be admitted or
// refused, but none may be admitted once closeAndWait has reported the gate empty.
TEST(CallGate, RacingEnterAndClose) {
  for (int round = 0; round < 20; ++round) {
    callGate g;
    std::atomic<int> admitted = 0, inside = 0;
    std::atomic<bool> closedSeen = false, lateAdmit = false;
    std::vector<std::thread> ts;
    for (int i = 0; i < 50; ++i) {
      ts.emplace_back([&] {
        if (g.enter()) {
          // Read between enter and leave. closeAndWait must wait for this thread's leave, so a
          // true flag here can only mean that enter admitted it after the gate was closed and
          // empty.
          if (closedSeen) lateAdmit = true;
          ++admitted;
          ++inside;
          --inside;
          g.leave();
        }
      });
    }
    bool ok = g.closeAndWait(10 * base::Second);
    closedSeen = true;
    EXPECT_TRUE(ok);
    EXPECT_EQ(inside.load(), 0);
    // Threads that start late may still be calling enter at this point; lateAdmit is final only
    // after all of them have joined.
    for (auto& t : ts) t.join();
    EXPECT_FALSE(lateAdmit.load());
  }
}

TEST(App, RefusalsBeforeStartup) {
  Fixture f;
  base::Result<pipeline::Dashboard> d = f.app->GetDashboard();
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().Message(), "app is still starting");
  // The same refusal follows the current language. The setting is process-wide, so English is
  // restored below for the tests that come after.
  i18n::Set("pt-BR");
  EXPECT_EQ(f.app->ListQueue().error().Message(), "o app ainda está iniciando");
  EXPECT_EQ(f.app->OpenPath("/x.pdf").error().Message(), "o app ainda está iniciando");
  i18n::Set("en");
  // Events before the window started are dropped.
  f.app->emitAny("jobs:changed", "{}");
  EXPECT_TRUE(f.window->events.empty());
}

TEST(App, DatabaseFailureAnswersEveryCallAlsoInShutdown) {
  base::TempDir dir = Temp();
  // A regular file where a parent folder is needed: nothing can be created below it, so opening
  // the database fails whatever rights the test runs with.
  std::string blocker = dir.Join("file");
  std::ofstream(blocker) << "x";
  Fixture f({.DataDir = [blocker]() -> base::Result<std::string> { return blocker + "/data"; }});
  f.app->startup(f.window);
  // The first pass asks after the failed startup, the second after a shutdown. Both must give the
  // database error, so the cause is not replaced by "the app is shutting down".
  for (int i = 0; i < 2; ++i) {
    base::Result<std::vector<store::JobView>> q = f.app->ListQueue();
    ASSERT_FALSE(q);
    EXPECT_TRUE(q.error().Message().starts_with("open local database: ")) << q.error().Message();
    EXPECT_TRUE(f.app->OpenPath("/a.pdf").error().Message().starts_with("open local database: "));
    EXPECT_FALSE(f.app->enter());
    f.app->shutdown();
  }
}

// The page retries its first reads until start-up ends; the event tells it
// when, with the error the gated calls now answer with.
TEST(App, StartupEndsWithTheStartedEvent) {
  // Returns every payload of the event, not just the last, so comparing with a one-element list
  // also proves that it was sent exactly once.
  auto started = [](FakeWindow& w) {
    std::lock_guard lock(w.mu);
    std::vector<std::string> payloads;
    for (const auto& [name, payload] : w.events) {
      if (name == "app:started") payloads.push_back(payload);
    }
    return payloads;
  };
  {
    Fixture f;
    f.app->startup(f.window);
    EXPECT_EQ(started(*f.window), std::vector<std::string>{R"({"error":""})"});
  }
  {
    base::TempDir dir = Temp();
    std::string blocker = dir.Join("file");
    std::ofstream(blocker) << "x";
    Fixture f({.DataDir = [blocker]() -> base::Result<std::string> { return blocker + "/data"; }});
    f.app->startup(f.window);
    std::vector<std::string> got = started(*f.window);
    ASSERT_EQ(got.size(), 1u);
    // Only the start is compared, because the rest of the message comes from the failed open.
    EXPECT_TRUE(got[0].starts_with(R"({"error":"open local database: )")) << got[0];
  }
  {
    Fixture f({.PipelineHook = [](pipeline::Options&) -> base::Status {
      return base::Fail(base::Error::New("boom"));
    }});
    f.app->startup(f.window);
    EXPECT_EQ(started(*f.window), std::vector<std::string>{R"({"error":"start job pipeline: boom"})"});
  }
}

// Unlike a database failure, this one leaves the gate open: calls that need the pipeline answer
// with its error, while enter still admits others.
TEST(App, PipelineFailureLeavesStoreCallsWorking) {
  Fixture f({.PipelineHook = [](pipeline::Options&) -> base::Status {
    return base::Fail(base::Error::New("boom"));
  }});
  f.app->startup(f.window);
  base::Result<pipeline::Dashboard> d = f.app->GetDashboard();
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().Message(), "start job pipeline: boom");
  EXPECT_TRUE(f.app->enter());
}

TEST(App, StartedServesCallsThenRefusesAfterShutdown) {
  Fixture f;
  f.app->startup(f.window);
  ASSERT_TRUE(f.app->started());
  base::Result<std::vector<store::JobView>> q = f.app->ListQueue();
  ASSERT_TRUE(q) << q.error().Message();
  // An empty queue must reach the page as an empty array and not as null; the same goes for the
  // items of an empty job page below.
  EXPECT_EQ(*base::json::Marshal(*q), "[]");
  base::Result<store::JobPage> page = f.app->ListJobs({});
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_TRUE(base::json::Marshal(*page)->find("\"items\":[]") != std::string::npos);
  ASSERT_TRUE(f.app->GetSettings());
  ASSERT_TRUE(f.app->GetDashboard());
  EXPECT_EQ(f.app->filesDir(), f.dir.Join("data/files"));

  f.app->onSecondInstanceLaunch();
  EXPECT_EQ(f.window->shows, 1);

  f.app->shutdown();
  base::Result<pipeline::Dashboard> d = f.app->GetDashboard();
  ASSERT_FALSE(d);
  // The refusal is matched by identity as well as by text, since the text changes with the
  // language.
  EXPECT_TRUE(base::Is(d.error(), errShuttingDown()));
  EXPECT_EQ(d.error().Message(), "the app is shutting down");
  i18n::Set("pt-BR");
  EXPECT_EQ(f.app->SkipJob("x", "y").error().Message(), "o app está fechando");
  i18n::Set("en");
}

// An exception thrown in a call's body becomes an ordinary error for the caller plus one saved
// crash record. An error the body returns itself passes through unchanged and leaves no record.
TEST(App, ThrowingBodyGivesInternalErrorAndOneCrashRecord) {
  base::TempDir crashes = Temp();
  auto reporter = std::make_shared<crash::Reporter>();
  reporter->Store = std::make_shared<crash::Store>(crashes.path());
  crash::SetDefault(reporter);
  {
    Fixture f;
    f.app->startup(f.window);
    base::Result<int> r = f.app->call<int>([](const base::Context&, pipeline::Service&) -> base::Result<int> {
      throw std::runtime_error("kaput");
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(),
              "internal error in binding; a crash report was saved on this computer");
    base::Status s = f.app->call0([](const base::Context&, pipeline::Service&) -> base::Status {
      return base::Fail(base::Error::New("its own"));
    });
    EXPECT_EQ(s.error().Message(), "its own");
    auto list = reporter->Store->List();
    ASSERT_TRUE(list);
    // One record after two failed calls: the thrown exception was saved, the returned "its own"
    // was not.
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].Report.Context, "binding");
    EXPECT_EQ((*list)[0].Report.Kind, "panic");
  }
  // The fixture has already shut down in the inner scope, so the reporter was in place for its
  // whole life. Clearing it keeps later tests from reporting into this test's folder.
  crash::SetDefault(nullptr);
}

// shutdown first waits 100 ms for calls, which both rounds overrun, hence the same first log line.
// In one round the call ends after 300 ms, inside the 3 s CloseWait, and the database is closed.
// In the other it holds for 1500 ms while the three waits add up to about 300 ms, so the database
// is left open.
TEST(App, ShutdownWaitsBoundedForBlockedCalls) {
  for (bool endsInTime : {true, false}) {
    base::LogCapture log;
    std::atomic<bool> release = false;
    std::thread caller;
    {
      Fixture f({.CallWait = base::Duration(100'000'000), .StopWait = base::Duration(100'000'000),
                 .CloseWait = base::Duration(endsInTime ? 3'000'000'000 : 100'000'000)});
      f.app->startup(f.window);
      std::atomic<bool> inside = false;
      caller = std::thread([&] {
        (void)f.app->call0([&](const base::Context&, pipeline::Service&) {
          inside = true;
          auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(endsInTime ? 300 : 1500);
          while (!release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return base::Ok();
        });
      });
      while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      f.app->shutdown();
      std::string text = log.Text();
      EXPECT_NE(text.find("shutdown: calls still running after 100ms; closing the browsers under them"),
                std::string::npos) << text;
      EXPECT_EQ(text.find("leaving the database open") != std::string::npos, !endsInTime) << text;
      // The thread uses f and inside, so it must end before this scope does.
      caller.join();
    }
  }
}

// The service's background work may not stop within shutdown's waits and
// go on after App is gone: the service and the store it works on stay
// usable until it ends, and its hooks into App answer that App is closing.
// A keyring whose reads wait until they are cancelled, as one does while
// its unlock prompt stays unanswered.
struct PromptingKeyring final : keyring::Keyring {
  // Guards both flags. The condition variable serves two directions: Get tells the test that a
  // read has begun, and CancelReads wakes the blocked Get.
  std::mutex mu;
  std::condition_variable cv;
  bool reading = false, cancelled = false;
  base::Result<std::string> Get(std::string_view, std::string_view) override {
    std::unique_lock lock(mu);
    reading = true;
    cv.notify_all();
    // cancelled is never reset, so a read that starts after CancelReads fails at once instead of
    // blocking.
    cv.wait(lock, [&] { return cancelled; });
    return base::Fail(base::Error::New("keyring: read: cancelled"));
  }
  base::Status Set(std::string_view, std::string_view, std::string_view) override {
    return base::Ok();
  }
  base::Status Delete(std::string_view, std::string_view) override { return base::Ok(); }
  void CancelReads() override {
    std::lock_guard lock(mu);
    cancelled = true;
    cv.notify_all();
  }
};

// The window closes while start-up waits on the keyring for the saved
// sign-in: the start-up thread is joined at once, without the keyring ever
// answering.
TEST(App, ClosingEndsAStartupWaitingOnTheKeyring) {
  // One object serves as both the sign-in store's keyring and Keychain, so cancelling reads
  // through either reaches the read that startup is blocked in.
  auto keys = std::make_shared<PromptingKeyring>();
  Fixture f({.SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori", keys),
             .Keychain = keys});
  std::thread starter([&] { f.app->startup(f.window); });
  {
    std::unique_lock lock(keys->mu);
    // Makes sure startup is already blocked in the keyring; an interrupt sent earlier would not
    // test waking it.
    ASSERT_TRUE(keys->cv.wait_for(lock, std::chrono::seconds(20), [&] { return keys->reading; }));
  }
  // What the window's close does: interrupt, then join.
  f.app->interruptStartup();
  // Joining on a helper thread turns a startup that never ends into a failed expectation after 5 s
  // instead of a hung test.
  auto joined = std::async(std::launch::async, [&] { starter.join(); });
  const bool prompt = joined.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(prompt) << "start-up still waits on the keyring";
  if (!prompt) keys->CancelReads();  // let the thread end before the fixture goes
  joined.wait();
  // An interrupted read is no error for the account: the call is answered, as signed out.
  base::Result<Account> a = f.app->GetAccount();
  ASSERT_TRUE(a) << a.error().Message();
  EXPECT_FALSE(a->SignedIn);
}

TEST(App, BackgroundWorkOutlivingShutdownAndApp) {
  base::LogCapture log;
  std::promise<void> release;
  // A shared future can be copied into the background lambda, while the promise stays with the
  // test and outlives the fixture.
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::pair<bool, std::string>> seen;
  std::future<std::pair<bool, std::string>> seenF = seen.get_future();
  {
    const base::Duration wait(50'000'000);
    Fixture f({.CallWait = wait, .StopWait = wait, .CloseWait = wait});
    f.app->startup(f.window);
    ASSERT_TRUE(f.app->started());
    ASSERT_TRUE(f.app->call0([&](const base::Context&, pipeline::Service& svc) {
      // s is a plain pointer and does not keep the service alive. The work uses it after App is
      // gone, so the service has to be kept alive by other means until its background work ends.
      svc.background([s = &svc, released, &seen] {
        released.wait();
        base::Result<std::map<profile::Source, profile::Profile>> layers =
            store::Sources(*s->options().Store);
        base::Result<profile::Profile> p = s->options().Profiles(base::Background());
        seen.set_value({layers.has_value(), p ? "" : p.error().Message()});
      });
      return base::Ok();
    }));
    f.app->shutdown();
    EXPECT_NE(log.Text().find("shutdown: calls still running; leaving the database open until the process exits"),
              std::string::npos) << log.Text();
  }
  // Released only after the fixture's scope has closed, so both reads in the background work
  // happen with App already destroyed.
  release.set_value();
  ASSERT_EQ(seenF.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto [read, profile_err] = seenF.get();
  EXPECT_TRUE(read);
  // The store is still readable, but the Profiles hook leads back into App and must answer with
  // the shutdown error rather than touch the destroyed object.
  EXPECT_EQ(profile_err, errShuttingDown().Message());
}

// A path is accepted when, after trimming blanks and following links, it is a file of an allowed
// type inside the folder. Relative paths, folders, other types and escapes share one refusal; a
// missing file inside the folder is reported by its bare name.
TEST(OpenPath, Table) {
  base::TempDir dir = Temp();
  std::string files = dir.Join("files");
  ASSERT_TRUE(base::MkdirAll(files + "/sub"));
  std::ofstream(files + "/cv.pdf") << "%PDF";
  std::ofstream(files + "/Notes.MD") << "#";
  std::ofstream(files + "/tool.exe") << "x";
  std::ofstream(dir.Join("outside.pdf")) << "x";
  // Two links with opposite results: link.pdf lies inside but leads outside and is refused,
  // inner.pdf leads to cv.pdf and is accepted. The check therefore has to look at the target, not
  // at the link's own place.
  fs::create_symlink(dir.Join("outside.pdf"), files + "/link.pdf");
  fs::create_symlink(files + "/cv.pdf", files + "/inner.pdf");
  std::string notOurs = "can only open files the app created";
  struct Case {
    std::string path;
    std::string want;  // "" for success
  } cases[] = {
      {files + "/cv.pdf", ""},
      {"  " + files + "/cv.pdf\n", ""},
      {files + "/Notes.MD", ""},
      {files + "/inner.pdf", ""},
      {"files/cv.pdf", notOurs},
      {files + "/../outside.pdf", notOurs},
      {files + "/sub/../../outside.pdf", notOurs},
      {files + "/link.pdf", notOurs},
      {files + "/tool.exe", notOurs},
      {files + "/sub", notOurs},
      {files, notOurs},
      {files + "/missing.pdf", "file not found: missing.pdf"},
  };
  for (const Case& c : cases) {
    base::Result<std::string> r = fileInside(c.path, files);
    if (c.want.empty()) {
      EXPECT_TRUE(r) << c.path << ": " << r.error().Message();
    } else {
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error().Message(), c.want) << c.path;
    }
  }
  EXPECT_TRUE(pathInside("/a/b/c", "/a/b/"));
  // A plain prefix test would accept this one, since "/a/bc" starts with "/a/b"; the match must
  // end at a slash. The next two lines refuse the folder itself with a trailing slash and a path
  // with an empty component.
  EXPECT_FALSE(pathInside("/a/bc", "/a/b"));
  EXPECT_FALSE(pathInside("/a/b/", "/a/b"));
  EXPECT_FALSE(pathInside("/a/b//c", "/a/b"));
}

TEST(OpenPath, StartsTheOpenerWithThePathAlone) {
  Fixture f;
  f.app->startup(f.window);
  std::string files = f.app->filesDir();
  ASSERT_TRUE(base::MkdirAll(files));
  // Blank, semicolon and command substitution would each be acted on if the path were ever pasted
  // into a shell command line.
  std::string name = files + "/a b; $(touch x).pdf";
  std::ofstream(name) << "%PDF";
  std::string record = f.dir.Join("argv");
  // With sh -c the word after the script becomes $0, so "opener" is not printed and "$@" holds
  // just what OpenPath appended. printf writes one line per argument; a path split at its blanks
  // would give several lines.
  shell::SetOpenerCommand({"/bin/sh", "-c", "printf '%s\\n' \"$@\" > " + record, "opener"});
  ASSERT_TRUE(f.app->OpenPath(name));
  // The shell makes the file before its printf writes the line: the test
  // waits for a whole line, not for the file.
  auto recorded = [&] {
    base::Result<std::string> got = base::ReadFile(record);
    return got && !got->empty() && got->back() == '\n';
  };
  // Gives the opener about 5 s, as 500 tries of 10 ms; after that the read below reports what is
  // missing.
  for (int i = 0; i < 500 && !recorded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  base::Result<std::string> got = base::ReadFile(record);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, name + "\n");
  EXPECT_FALSE(fs::exists(files + "/x"));
  shell::SetOpenerCommand({"xdg-open"});
  EXPECT_EQ(f.app->OpenPath(files + "/../prefs.json").error().Message(), "can only open files the app created");
}

// Nothing on the desktop opens the type: the failure says so with the
// file's name, and its folder can be shown instead (the same files only).
TEST(OpenPath, NothingOpenedIsAFailureAndTheFolderCanBeShown) {
  Fixture f;
  f.app->startup(f.window);
  std::string files = f.app->filesDir();
  ASSERT_TRUE(base::MkdirAll(files + "/job"));
  std::string name = files + "/job/resume.docx";
  std::ofstream(name) << "PK";
  std::string record = f.dir.Join("argv");
  // The desktop's opener without a program for documents: it ends with
  // status 3 for a file and opens folders.
  shell::SetOpenerCommand({"/bin/sh", "-c", "[ -d \"$1\" ] || exit 3; printf '%s\\n' \"$1\" > " + record, "opener"});
  base::Status s = f.app->OpenPath(name);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "open resume.docx: open " + name + ": no program opened it (the opener ended with status 3)");
  // The error is still recognised under the "open resume.docx" text put in front of it, so callers
  // need not parse the message.
  EXPECT_TRUE(base::Is(s.error(), shell::ErrNothingOpened));

  // The same opener now succeeds because it is handed the parent folder, which passes its -d test.
  ASSERT_TRUE(f.app->ShowInFolder(name));
  base::Result<std::string> got = base::ReadFile(record);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, files + "/job\n");
  EXPECT_EQ(f.app->ShowInFolder(files + "/../prefs.json").error().Message(), "can only open files the app created");
  // A folder is refused even inside the files folder: the call takes a file and works out the
  // folder itself.
  EXPECT_EQ(f.app->ShowInFolder(files + "/job").error().Message(), "can only open files the app created");
  shell::SetOpenerCommand({"xdg-open"});
}

// No file manager either: the page reads what did not happen and where the
// file is, in its language, never the opener's exit status.
TEST(OpenPath, NoFileManagerSaysWhereTheFileIs) {
  Fixture f;
  f.app->startup(f.window);
  std::string files = f.app->filesDir();
  ASSERT_TRUE(base::MkdirAll(files + "/job"));
  std::string name = files + "/job/resume.pdf";
  std::ofstream(name) << "%PDF";
  shell::SetOpenerCommand({"/bin/sh", "-c", "exit 3", "opener"});
  for (const auto& [lang, want] : std::vector<std::pair<std::string, std::string>>{
           {"en", "no file manager opened; the file is in " + files + "/job"},
           {"pt-BR", "nenhum gerenciador de arquivos abriu; o arquivo está em " + files + "/job"},
       }) {
    i18n::Set(lang);
    base::Status s = f.app->ShowInFolder(name);
    ASSERT_FALSE(s) << lang;
    // Comparing the whole text also proves that the opener's status 3 does not reach the page.
    EXPECT_EQ(s.error().Message(), want);
    // The message is replaced by a translated one, yet the error's identity has to survive for
    // callers that check it.
    EXPECT_TRUE(base::Is(s.error(), shell::ErrNothingOpened)) << lang;
  }
  i18n::Set("en");
  shell::SetOpenerCommand({"xdg-open"});
}

}  // namespace
}  // namespace kestrova::app
