// Background LinkedIn reads and signing in again over a started app with a
// scripted reader and sign-in: the refusals of the frame, its deadline
// against shutdown, LinkedIn stops turned into a sign-in need or a warning
// pause, and the sign-in's ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/linkedin/linkedin_background_testing.h"
#include "app/linkedin/linkedin_pause.h"
#include "app/linkedin/linkedin_stats.h"
#include "linkedin/import.h"
#include "linkedin/linkedin.h"
#include "store/linkedin_stats.h"
#include "store/outreach.h"

namespace kestrova::app {
namespace {

using namespace std::chrono_literals;
using testing::errorOf;
using testing::readsApp;

// Scripts a read that got one number before it ended: Missing is worked out from the stats, so it
// names whatever is still unset.
base::Status followersThen(linkedin::StatsResult& out, int64_t followers, base::Status end) {
  out.Report.Stats.Followers = followers;
  out.Report.Missing = out.Report.Stats.missing();
  return end;
}

// The refusal of reads during the stored pause, with its message.
std::string pausedText(readsApp& a) {
  // The message is read back from the store, so the expected refusal follows whatever text was
  // saved; the check on it proves that the right pause is there.
  AssistBlock b;
  EXPECT_TRUE(a.st().GetJSON(kAssistBlockKey, b));
  EXPECT_NE(b.Message.find("LinkedIn restricted your account."), std::string::npos);
  return "paused after LinkedIn showed a warning: " + b.Message + " Clear it first";
}

// A "checkpoint" stop has to do three things at once: hand over what was read, store the need and
// announce it. The second half shows the stored need refusing both kinds of read.
TEST(BackgroundReads, ANeedsYouStopKeepsThePartialNumbersAndStopsLaterReads) {
  readsApp a;
  a.reader->onStats([](const base::Context&, linkedin::StatsResult& out) {
    return followersThen(out, 120, base::Fail(linkedin::blockError("checkpoint", "challenge page")));
  });
  // The stop arrives as a success with a Note, because one number was saved; without any number
  // the same call fails, as the not-connected test shows.
  auto r = a.s.app->RefreshLinkedInStats();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Note, signInMessage("checkpoint"));
  ASSERT_EQ(r->Snapshots.size(), 1u);
  EXPECT_EQ(r->Snapshots[0].Followers, 120);
  EXPECT_FALSE(r->Snapshots[0].Connections.has_value());
  // Followers was the one number filled in, and the other four are listed as missing.
  EXPECT_EQ(r->Missing.size(), 4u);

  auto need = a.need();
  ASSERT_TRUE(need);
  EXPECT_EQ(need->Reason, "checkpoint");
  auto events = a.background();
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.back().NeedsSignIn);
  EXPECT_EQ(events.back().Reason, "checkpoint");
  EXPECT_TRUE(events.back().Since.has_value());

  // From now on every background read is refused before it reaches LinkedIn.
  auto again = a.s.app->RefreshLinkedInStats();
  ASSERT_FALSE(again);
  EXPECT_TRUE(base::Is(again.error(), ErrSignInAgainFirst)) << again.error().Message();
  // Acceptances go through Connections and not Stats, yet meet the same refusal because both run
  // in withBackground.
  auto accepted = a.s.app->CheckAcceptances();
  ASSERT_FALSE(accepted);
  EXPECT_TRUE(base::Is(accepted.error(), ErrSignInAgainFirst));
  // The count is still that of the first read, so neither refusal reached the reader.
  EXPECT_EQ(a.reader->calls(), 1);
}

// Each row is one kind of stop in a fresh app, so no need or pause leaks from one row into the
// next. Calling withBackground directly shows the page it leaves behind, which the public methods
// would turn into something else.
TEST(BackgroundReads, LinkedInStopsAreClassified) {
  struct row {
    std::string kind;
    bool paused;     // recorded as the warning pause
    bool needed;     // recorded as the sign-in need
    bool keepsRead;  // what was read before the stop comes back
  };
  const row rows[] = {
      {"email", false, false, false},     {"unavailable", false, false, false},
      {"restricted", true, false, false}, {"limit", true, false, false},
      {"checkpoint", false, true, true},  {"captcha", false, true, true},
      {"signed_out", false, true, true},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.kind);
    readsApp a;
    // Needed by the "signed_out" row: in a computer never signed in, the frame would answer that
    // LinkedIn is not connected and store no need.
    a.signedInHere();
    a.reader->onConnections([&](const base::Context&, linkedin::NetworkPage& out) {
      // One profile is read before the stop, so the page ends with 1 profile for "captcha" and 0
      // for "limit", where the cleared output is left as it was.
      out = {"connections", {"jane-doe"}};
      return base::Fail(linkedin::blockError(c.kind, "seen on the page"));
    });
    linkedin::NetworkPage page;
    base::Status st = a.s.app->withBackground<linkedin::NetworkPage>(
        page, [](const base::Context& ctx, backgroundReader& r, linkedin::NetworkPage& out) {
          return r.Connections(ctx, out);
        });
    ASSERT_FALSE(st);
    const std::string want = c.needed ? signInMessage(c.kind) : blockMessage(c.kind, "");
    EXPECT_EQ(st.error().Message(), want);
    // One language only: the raw stop is not in the chain.
    EXPECT_EQ(base::As<linkedin::BlockedError>(st.error()), nullptr);
    EXPECT_EQ(base::As<linkedin::NeedsYouError>(st.error()), nullptr);
    EXPECT_EQ(page.Profiles.size(), c.keepsRead ? 1u : 0u);

    auto block = assistBlock(a.st(), base::Now());
    // The first test is that the store could be read; whether a block exists is the inner
    // optional, compared on the next line.
    ASSERT_TRUE(block);
    EXPECT_EQ(block->has_value(), c.paused);
    if (c.paused) {
      EXPECT_EQ((*block)->Kind, c.kind);
    }
    // The assist event goes with a recorded pause, so "email" and "checkpoint" must leave this
    // list empty.
    EXPECT_EQ(a.window->of("linkedin:assist").empty(), !c.paused);
    auto need = a.need();
    EXPECT_EQ(need.has_value(), c.needed);
    if (c.needed) {
      EXPECT_EQ(need->Reason, c.kind);
    }
  }
}

// The same "signed_out" stop is met in three situations: never connected, connected through the
// sign-in, and signed in earlier. Only the last is a session that ended and leaves a need.
TEST(BackgroundReads, ALinkedInNeverConnectedIsSaidToBeNotConnectedNotSignedOut) {
  for (const char* lang : {"en", "pt-BR"}) {
    SCOPED_TRACE(lang);
    readsApp a(lang);
    a.reader->onStats([](const base::Context&, linkedin::StatsResult&) {
      return base::Fail(linkedin::blockError("signed_out", "no session cookie"));
    });
    // The fallback value has NotConnected false, so a failed call can't pass the check that
    // follows.
    LinkedInBackground before = a.s.app->GetLinkedInBackground().value_or(LinkedInBackground{});
    EXPECT_TRUE(before.NotConnected);
    auto r = a.s.app->RefreshLinkedInStats();
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), ErrLinkedInNotConnected)) << r.error().Message();
    EXPECT_EQ(r.error().Message(),
              std::string(lang) == "en"
                  ? "LinkedIn is not connected yet. Press Connect LinkedIn under Background reading and sign in to "
                    "LinkedIn in the window that opens."
                  : "O LinkedIn ainda não está conectado. Clique em Conectar o LinkedIn, em Leitura em segundo plano, e "
                    "entre no LinkedIn na janela que abrir.");
    // No sign-in need is kept: the next read is asked again, and the state
    // still says not connected.
    EXPECT_FALSE(a.need().has_value());
    EXPECT_TRUE(a.s.app->GetLinkedInBackground().value_or(LinkedInBackground{}).NotConnected);
    auto again = a.s.app->RefreshLinkedInStats();
    ASSERT_FALSE(again);
    EXPECT_TRUE(base::Is(again.error(), ErrLinkedInNotConnected));
    // Both reads got as far as the reader, which a stored need would have prevented on the second.
    EXPECT_EQ(a.reader->calls(), 2);
  }
  // Connecting is the sign-in: afterwards LinkedIn counts as connected.
  {
    readsApp a;
    {
      std::lock_guard lock(a.s.app->liAssist.mu);
      a.s.app->liAssist.signIn = [](const base::Context&) { return base::Ok(); };
    }
    // A fresh app with no earlier read or sign-in, so the changed state can come from this call
    // alone.
    auto r = a.s.app->LinkedInSignInAgain();
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_FALSE(r->NotConnected);
    EXPECT_FALSE(r->NeedsSignIn);
    ASSERT_FALSE(a.background().empty());
    EXPECT_FALSE(a.background().back().NotConnected);
  }
  // Once LinkedIn was signed in here, the same stop is a session that ended.
  readsApp a;
  // This one line is the difference from the first part, where the reader fails in the same way.
  a.signedInHere();
  a.reader->onStats([](const base::Context&, linkedin::StatsResult&) {
    return base::Fail(linkedin::blockError("signed_out", "no session cookie"));
  });
  auto r = a.s.app->RefreshLinkedInStats();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), signInMessage("signed_out"));
  ASSERT_TRUE(a.need().has_value());
  EXPECT_FALSE(a.s.app->GetLinkedInBackground().value_or(LinkedInBackground{}).NotConnected);
}

// Covers both sides of the import lock: a holder makes reads fail, while reads leave it free for
// others and for each other.
TEST(BackgroundReads, AnImportRefusesReadsWhichNeverHoldTheLockThemselves) {
  readsApp a;
  {
    // Owned by this block, so the lock is free again before the two concurrent reads start.
    std::unique_lock<std::mutex> importing = a.s.app->onboardingService()->tryImportLock();
    ASSERT_TRUE(importing.owns_lock());
    auto r = a.s.app->RefreshLinkedInStats();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "LinkedIn is being read right now: wait for it to finish");
    EXPECT_EQ(a.reader->calls(), 0);
  }

  // Two reads at once: the second is not refused, it reaches the reader
  // while the first still runs, and neither holds the import lock.
  std::atomic<bool> release{false};
  // Counts the reader calls that found the import lock free; 2 at the end means that both did.
  std::atomic<int> lockFree{0};
  // Each call stays in the reader until release is set, which keeps the first read running while
  // the second begins.
  a.reader->onStats([&](const base::Context&, linkedin::StatsResult& out) {
    if (a.s.app->onboardingService()->tryImportLock().owns_lock()) ++lockFree;
    while (!release) std::this_thread::sleep_for(2ms);
    out.Report.Stats.Connections = 300;
    return base::Ok();
  });
  base::Result<LinkedInStats> first = base::Fail(base::Error::New("not run"));
  std::thread t([&] { first = a.s.app->RefreshLinkedInStats(); });
  a.reader->waitCalls(1);
  base::Result<LinkedInStats> second = base::Fail(base::Error::New("not run"));
  std::thread u([&] { second = a.s.app->RefreshLinkedInStats(); });
  // Returns once the second read is in the reader, and release is still false, so the two overlap
  // for certain.
  a.reader->waitCalls(2);
  release = true;
  // Both threads are joined before their results are read, so nothing else is writing to them.
  t.join();
  u.join();
  EXPECT_TRUE(first) << errorOf(first);
  EXPECT_TRUE(second) << errorOf(second);
  auto both = a.s.app->GetLinkedInStats();
  ASSERT_TRUE(both);
  // Two reads saved two snapshots; neither replaced the other.
  EXPECT_EQ(both->Snapshots.size(), 2u);
  EXPECT_EQ(lockFree, 2);
}

// The same stored block is tried twice with one field changed, so the acknowledgement alone
// decides whether a read may run.
TEST(BackgroundReads, OnlyAnUnacknowledgedPauseStopsReads) {
  readsApp a;
  const base::Time now = base::Now();
  saveAssistBlock(a.st(), "restricted", false, "LinkedIn restricted your account.", now);
  auto r = a.s.app->CheckAcceptances();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), pausedText(a));
  // The refusal comes before the reader is used; the later count of 1 is therefore the
  // acknowledged read.
  EXPECT_EQ(a.reader->calls(), 0);

  // Acknowledged, the pause may still hold notes back, but reads run.
  AssistBlock b;
  ASSERT_TRUE(a.st().GetJSON(kAssistBlockKey, b));
  b.Acknowledged = true;
  // Kind and message go back as they were, so the block is still present when the next check
  // succeeds.
  ASSERT_TRUE(a.st().SetJSON(kAssistBlockKey, b));
  a.reader->onConnections([](const base::Context&, linkedin::NetworkPage& out) {
    out = {"connections", {}};
    return base::Ok();
  });
  auto ok = a.s.app->CheckAcceptances();
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(a.reader->calls(), 1);
}

// In both halves the reader waits until its context ends and returns what that gives. The message
// depends on which context ended: the read's own deadline, or the parent that shutdown cancels.
TEST(BackgroundReads, TheDeadlineSaysTooLongWhileShutdownGivesTheCancellation) {
  {
    readsApp a;
    // Shortened for this app alone, so the deadline passes after 150 ms while the parent context
    // is still live.
    a.s.app->backgroundDeadline = 150 * base::Millisecond;
    a.reader->onConnections([](const base::Context& ctx, linkedin::NetworkPage&) { return testing::untilDone(ctx); });
    auto r = a.s.app->CheckAcceptances();
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), ErrLinkedInTooLong)) << r.error().Message();
    EXPECT_EQ(r.error().Message(), "LinkedIn took too long to answer; try again in a while");
  }
  {
    readsApp a;
    a.reader->onConnections([](const base::Context& ctx, linkedin::NetworkPage&) { return testing::untilDone(ctx); });
    base::Result<AcceptanceCheck> r = base::Fail(base::Error::New("not run"));
    std::thread t([&] { r = a.s.app->CheckAcceptances(); });
    // Shutdown must meet a read that is already running; called earlier, it could stop the read at
    // the door and test something else.
    a.reader->waitCalls(1);
    a.s.app->shutdown();
    t.join();
    ASSERT_FALSE(r);
    // The parent is done by now, so the frame passes on the cancellation in place of the too-long
    // message.
    EXPECT_TRUE(base::Is(r.error(), base::Canceled)) << r.error().Message();
  }
}

// Runs two successful checks and looks at what they leave: the time of success in the store, and
// one set of reader options recorded by the fake factory.
TEST(BackgroundReads, OneReaderOverTheProfileFolderAndSuccessRecorded) {
  readsApp a;
  a.reader->onConnections([](const base::Context&, linkedin::NetworkPage& out) {
    out = {"connections", {}};
    return base::Ok();
  });
  ASSERT_TRUE(a.s.app->CheckAcceptances());
  base::Time okAt;
  auto present = a.st().GetJSON(kBackgroundOkKey, okAt);
  ASSERT_TRUE(present);
  // The outer test says the lookup worked, this one that the key was there.
  EXPECT_TRUE(*present);
  EXPECT_LT(base::Now().Sub(okAt), base::Minute);
  ASSERT_TRUE(a.s.app->CheckAcceptances());
  // The list of recorded options has its own mutex, because the factory may run on another thread.
  std::lock_guard lock(a.madeMu);
  ASSERT_EQ(a.made.size(), 1u) << "the reader is made once";
  EXPECT_EQ(a.made[0].UserDataDir, a.s.app->dataDir() + "/browser-profile");
  ASSERT_TRUE(a.made[0].Share);
  // The scripted driver lends no browser.
  EXPECT_FALSE(a.made[0].Share().has_value());
}

// ---- signing in again ----

TEST(SignInAgain, ClearsTheNeedAndReportsTheSigningIn) {
  readsApp a;
  // Stores a need first, so the test can see it go; this also sends the first of the three events
  // counted below.
  a.s.app->saveSignInNeeded("captcha");
  std::atomic<bool> sawSigningIn{false};
  {
    std::lock_guard lock(a.s.app->liAssist.mu);
    a.s.app->liAssist.signIn = [&](const base::Context&) {
      // Asks for the state from inside the sign-in, while the flag is up. This works because
      // signInFn calls the replacement without holding liAssist.mu, which guards that flag.
      auto st = a.s.app->GetLinkedInBackground();
      sawSigningIn = st && st->SigningIn;
      return base::Ok();
    };
  }
  auto r = a.s.app->LinkedInSignInAgain();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(sawSigningIn);
  EXPECT_FALSE(r->NeedsSignIn);
  EXPECT_FALSE(r->SigningIn);
  EXPECT_FALSE(a.need());
  base::Time okAt;
  EXPECT_TRUE(*a.st().GetJSON(kBackgroundOkKey, okAt));

  auto events = a.background();
  ASSERT_GE(events.size(), 3u);  // the need, the start, the end
  bool started = false;
  // Looks through all events, since the start is neither the first nor the last of them.
  for (const auto& e : events) started = started || e.SigningIn;
  EXPECT_TRUE(started);
  // The final event must agree with the returned state, or a listener would go on showing a
  // sign-in that has ended.
  EXPECT_FALSE(events.back().SigningIn);
  EXPECT_FALSE(events.back().NeedsSignIn);
}

// The stop ends the context and the sign-in returns an error, but LinkedInSignInAgain saw the
// context end and answers with the plain state.
TEST(SignInAgain, TheUsersStopEndsItWithoutAnError) {
  readsApp a;
  std::atomic<bool> waiting{false};
  {
    std::lock_guard lock(a.s.app->liAssist.mu);
    a.s.app->liAssist.signIn = [&](const base::Context& ctx) {
      // By the time this is set the cancel function is registered, since that happens before
      // signInFn is called; the stop below can't come too early.
      waiting = true;
      return testing::untilDone(ctx);
    };
  }
  base::Result<LinkedInBackground> r = base::Fail(base::Error::New("not run"));
  std::thread t([&] { r = a.s.app->LinkedInSignInAgain(); });
  while (!waiting) std::this_thread::sleep_for(2ms);
  // Goes through the binding by name, the way the interface would ask for it.
  ASSERT_TRUE(a.b.Invoke("CancelLinkedIn", "[]"));
  t.join();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_FALSE(r->SigningIn);
  auto events = a.background();
  ASSERT_FALSE(events.empty());
  EXPECT_FALSE(events.back().SigningIn);
  // A later stop finds nothing registered.
  ASSERT_TRUE(a.b.Invoke("CancelLinkedIn", "[]"));
}

// Each failure is tried in a fresh app for its text and for the need it leaves. The message is
// compared whole, so a raw stop showing through would fail the row.
TEST(SignInAgain, FailuresBecomeTheirMessages) {
  struct row {
    base::Error failure;
    std::string message;
    std::string need;  // the stored need afterwards
  };
  // The first failure is wrapped to show that the timeout is found inside a chain. "captcha"
  // leaves a need, "restricted" gives the warning text without one, and an unknown error keeps its
  // own words.
  const row rows[] = {
      {base::Wrap(linkedin::ErrLoginTimeout, "sign in"),
       "the LinkedIn window waited 5 minutes for you to sign in; try again when you're ready", ""},
      {linkedin::ErrWindowClosed, "the LinkedIn window was closed before you signed in", ""},
      {linkedin::blockError("captcha", "puzzle"), signInMessage("captcha"), "captcha"},
      {linkedin::blockError("restricted", "banner"), blockMessage("restricted", ""), ""},
      {base::Error::New("the browser crashed"), "the browser crashed", ""},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.message);
    readsApp a;
    {
      std::lock_guard lock(a.s.app->liAssist.mu);
      a.s.app->liAssist.signIn = [&](const base::Context&) { return base::Fail(c.failure); };
    }
    auto r = a.s.app->LinkedInSignInAgain();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.message);
    auto need = a.need();
    // No stored need counts as an empty string, matching the rows that expect none.
    EXPECT_EQ(need ? need->Reason : "", c.need);
    auto events = a.background();
    ASSERT_FALSE(events.empty());
    // Holds for all rows: the closing event is sent after a failure as well, with the flag
    // lowered.
    EXPECT_FALSE(events.back().SigningIn);
  }
}

// Two separate refusals, the import lock and an open assistant step, both ahead of the sign-in
// itself.
TEST(SignInAgain, RefusedWhileAnImportRunsOrAStepIsOpen) {
  readsApp a;
  std::atomic<int> signIns{0};
  {
    std::lock_guard lock(a.s.app->liAssist.mu);
    a.s.app->liAssist.signIn = [&](const base::Context&) {
      ++signIns;
      return base::Ok();
    };
  }
  {
    // Let go at the end of this block, so the second refusal can only come from the open step.
    std::unique_lock<std::mutex> importing = a.s.app->onboardingService()->tryImportLock();
    auto r = a.s.app->LinkedInSignInAgain();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "another import is already running");
  }

  // With a step open the window can't be released, and that error is returned unchanged.
  a.openStep();
  auto r = a.s.app->LinkedInSignInAgain();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "the assisted LinkedIn window is busy: stop its step first");
  a.drv->finish(linkedin::Outcome{.Kind = "dismissed"});

  EXPECT_EQ(signIns, 0);
  // Both refusals happen before the flag is raised, so no event may report a sign-in, not even
  // briefly.
  for (const auto& e : a.background()) EXPECT_FALSE(e.SigningIn);
}

// ---- the LinkedIn profile import ----

TEST(ProfileImport, FollowsTheBackgroundSessionsState) {
  // One app goes through three stored states in turn: a captcha need, a sign-out need, and a
  // warning pause without a need. The scrape count tells which of them let the import through.
  readsApp a;
  std::atomic<int> scraped{0};
  {
    std::lock_guard lock(a.s.app->liAssist.mu);
    a.s.app->liAssist.scrape = [&](const base::Context&, const linkedin::Options&) -> base::Result<linkedin::Result> {
      ++scraped;
      return base::Fail(linkedin::blockError("checkpoint", "identity check"));
    };
  }
  // Written straight to the store, so the import has to find the need there.
  ASSERT_TRUE(a.st().SetJSON(kSignInNeedKey, linkedInSignIn{"captcha", base::Now()}));
  auto refused = a.b.Invoke("ConnectLinkedIn", "[]");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(base::Is(refused.error(), ErrSignInAgainFirst)) << refused.error().Message();
  EXPECT_EQ(scraped, 0);

  // A sign-out is what the import's own sign-in mends, so it runs; the stop
  // it meets becomes the need and its message.
  ASSERT_TRUE(a.st().SetJSON(kSignInNeedKey, linkedInSignIn{"signed_out", base::Now()}));
  auto stopped = a.b.Invoke("ConnectLinkedIn", "[]");
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().Message(), signInMessage("checkpoint"));
  EXPECT_EQ(scraped, 1);
  auto need = a.need();
  ASSERT_TRUE(need);
  // The "checkpoint" met by the scrape has replaced the "signed_out" that was stored before it.
  EXPECT_EQ(need->Reason, "checkpoint");

  // An empty reason is no need, so the refusal that follows comes from the pause.
  ASSERT_TRUE(a.st().SetJSON(kSignInNeedKey, linkedInSignIn{}));
  saveAssistBlock(a.st(), "restricted", false, "LinkedIn restricted your account.", base::Now());
  auto paused = a.b.Invoke("ConnectLinkedIn", "[]");
  ASSERT_FALSE(paused);
  EXPECT_EQ(paused.error().Message(), pausedText(a));
  // Still the one scrape from the sign-out case; the paused import stopped before reading.
  EXPECT_EQ(scraped, 1);
}

}  // namespace
}  // namespace kestrova::app
