// The assist step runner on a temporary store with a scripted driver: one
// step at a time, stop, failing checks, the clipboard fallback, how a step
// ends, the payload's counters, the window release and shutdown.
#include "app/linkedin/linkedin_assist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/linkedin/linkedin_assist_testing.h"
#include "app/linkedin/linkedin_limits.h"
#include "app/linkedin/linkedin_pause.h"
#include "i18n/i18n.h"
#include "profile/profile.h"
#include "store/outreach.h"
#include "store/profile_layers.h"
#include "store/suggestions.h"
#include "store/test_support.h"

namespace kestrova::app {
namespace {

using base::Time;
using store::testing::TempStore;
using namespace std::chrono_literals;

linkedin::Outcome outcome(std::string kind, std::string block = "", bool weekly = false) {
  linkedin::Outcome o;
  o.Kind = std::move(kind);
  o.Block = std::move(block);
  o.Weekly = weekly;
  return o;
}

linkedin::Task headline() {
  linkedin::Task t;
  t.Kind = "headline";
  t.Text = "Senior engineer";
  return t;
}

struct runner {
  TempStore st;
  callGate gate;
  std::shared_ptr<testing::scriptedDriver> drv = std::make_shared<testing::scriptedDriver>();
  std::atomic<int> made{0};
  std::atomic<int> prefsApplied{0};
  std::mutex importMu;
  bool copyFails = false;
  std::mutex mu;
  std::vector<std::string> events;
  std::vector<std::string> copied;
  Time clock = base::Date(2026, 6, 10, 15, 0, 0, 0, base::Location::Local());
  std::unique_ptr<assistRunner> r;

  runner() {
    i18n::Set("en");
    assistDeps d;
    d.Store = [this] { return st.store.get(); };
    d.Gate = &gate;
    d.TryImport = [this]() -> std::optional<std::unique_lock<std::mutex>> {
      std::unique_lock lock(importMu, std::try_to_lock);
      if (!lock.owns_lock()) return std::nullopt;
      return lock;
    };
    d.Emit = [this](std::string_view event, std::string_view payload) {
      EXPECT_EQ(event, "linkedin:assist");
      std::lock_guard lock(mu);
      events.emplace_back(payload);
    };
    d.CopyText = [this](std::string_view text) -> base::Status {
      std::lock_guard lock(mu);
      if (copyFails) return base::Fail(base::Errorf("no clipboard"));
      copied.emplace_back(text);
      return base::Ok();
    };
    d.NewDriver = [this]() -> base::Result<std::shared_ptr<assistDriver>> {
      ++made;
      return std::static_pointer_cast<assistDriver>(drv);
    };
    d.ApplyPrefs = [this] { ++prefsApplied; };
    d.Now = [this] {
      std::lock_guard lock(mu);
      return clock;
    };
    r = std::make_unique<assistRunner>(std::move(d));
  }
  ~runner() {
    r.reset();
    i18n::Set("en");
  }

  size_t eventCount() {
    std::lock_guard lock(mu);
    return events.size();
  }
  std::string lastEvent() {
    std::lock_guard lock(mu);
    return events.empty() ? "" : events.back();
  }
  LinkedInAssist state() {
    auto s = r->assistState();
    EXPECT_TRUE(s.has_value()) << s.error().Message();
    return s ? *s : LinkedInAssist{};
  }
  AssistStep step() {
    LinkedInAssist s = state();
    EXPECT_TRUE(s.Step.has_value());
    return s.Step.value_or(AssistStep{});
  }
  base::Status start(std::string kind = "suggestion", std::vector<assistCheck> checks = {},
                     assistWork work = {}) {
    AssistStep s;
    s.Kind = std::move(kind);
    s.Key = "headline";
    return r->startAssist(s, std::move(work), std::move(checks), headline());
  }
  // Waits until the current step is no longer active.
  AssistStep ended() {
    for (int i = 0; i < 2000; ++i) {
      AssistStep s = step();
      if (!s.Active) return s;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the step did not end";
    return {};
  }
  std::string errorOf(const base::Status& s) { return s ? "" : s.error().Message(); }
};

TEST(AssistRunner, OneStepAtATime) {
  runner f;
  ASSERT_TRUE(f.start().has_value());
  f.drv->waitRunning();
  AssistStep running = f.step();
  EXPECT_TRUE(running.Active);
  EXPECT_EQ(running.Phase, "opening");
  EXPECT_EQ(running.Kind, "suggestion");
  EXPECT_EQ(running.Key, "headline");
  EXPECT_EQ(running.StartedAt, f.clock);

  EXPECT_EQ(f.errorOf(f.start("outreach")),
            "a LinkedIn step is already open: finish it in the LinkedIn window, or stop it");
  i18n::Set("pt-BR");
  EXPECT_EQ(f.errorOf(f.start("outreach")),
            "já há um passo do LinkedIn aberto: termine na janela do LinkedIn ou pare o passo");
  i18n::Set("en");
  AssistStep still = f.step();
  EXPECT_TRUE(still.Active);
  EXPECT_EQ(still.Kind, "suggestion");

  f.drv->finish(outcome("submitted"));
  AssistStep done = f.ended();
  EXPECT_EQ(done.Phase, "applied");
  EXPECT_EQ(done.Message, "");
  EXPECT_EQ(f.made.load(), 1);
  f.r->wait();
  // Every step left the gate.
  EXPECT_TRUE(f.gate.closeAndWait(base::Duration(0)));
}

TEST(AssistRunner, StopEndsTheStepAndANewOneStartsAtOnce) {
  runner f;
  f.r->stop();  // nothing runs: no effect
  EXPECT_FALSE(f.state().Step.has_value());

  ASSERT_TRUE(f.start().has_value());
  f.drv->waitRunning();
  f.r->stop();
  AssistStep stopped = f.ended();
  EXPECT_EQ(stopped.Phase, "stopped");
  EXPECT_EQ(stopped.Message, "");
  EXPECT_FALSE(stopped.Active);

  ASSERT_TRUE(f.start().has_value()) << "a new step starts right after a stop";
  f.drv->waitRunning();
  f.drv->finish(outcome("dismissed"));
  EXPECT_EQ(f.ended().Phase, "dismissed");
}

TEST(AssistRunner, FailingCheckStartsNothing) {
  runner f;
  ASSERT_TRUE(f.start().has_value());
  f.drv->waitRunning();
  f.drv->finish(outcome("timed_out"));
  const AssistStep before = f.ended();
  f.r->wait();
  const size_t events = f.eventCount();

  int ran = 0;
  std::vector<assistCheck> checks = {[&] {
                                       ++ran;
                                       return base::Ok();
                                     },
                                     [&]() -> base::Status { return base::Fail(base::Errorf("not now")); },
                                     [&] {
                                       ++ran;
                                       return base::Ok();
                                     }};
  EXPECT_EQ(f.errorOf(f.start("outreach", checks)), "not now");
  EXPECT_EQ(ran, 1) << "checks stop at the first error";
  EXPECT_EQ(f.eventCount(), events) << "a refused step emits nothing";
  const AssistStep after = f.step();
  EXPECT_EQ(after.Phase, before.Phase);
  EXPECT_EQ(after.Kind, "suggestion");
  EXPECT_EQ(after.UpdatedAt, before.UpdatedAt);
  EXPECT_EQ(f.drv->tasks().size(), 1u);
  EXPECT_TRUE(f.gate.closeAndWait(base::Duration(0))) << "the refused step left the gate";
}

TEST(AssistRunner, RefusedWhileAnImportRunsOrAfterTheGateCloses) {
  runner f;
  {
    std::lock_guard importing(f.importMu);
    EXPECT_EQ(f.errorOf(f.start()), "LinkedIn is being read right now: wait for the import to finish");
  }
  EXPECT_FALSE(f.state().Step.has_value());
  ASSERT_TRUE(f.gate.closeAndWait(base::Duration(0)));
  EXPECT_EQ(f.errorOf(f.start()), "the app is shutting down");
}

TEST(AssistRunner, FallbackPutsTheTextOnTheClipboard) {
  for (bool fails : {false, true}) {
    runner f;
    f.copyFails = fails;
    f.drv->report({{"launching", ""}, {"fallback", "https://www.linkedin.com/in/me/edit/intro/"}});
    ASSERT_TRUE(f.start().has_value());
    f.drv->waitRunning();
    for (int i = 0; i < 200 && f.step().Phase != "fallback"; ++i) std::this_thread::sleep_for(5ms);
    AssistStep s = f.step();
    EXPECT_EQ(s.Phase, "fallback");
    EXPECT_EQ(s.URL, "https://www.linkedin.com/in/me/edit/intro/");
    EXPECT_EQ(s.Copied, !fails);
    if (!fails) {
      std::lock_guard lock(f.mu);
      EXPECT_EQ(f.copied, std::vector<std::string>{"Senior engineer"});
    }
    f.r->stop();
    f.ended();
  }
}

TEST(AssistRunner, HowAStepEnds) {
  struct Case {
    std::string name;
    base::Result<linkedin::Outcome> end;
    std::string phase, message;
  };
  std::vector<Case> cases;
  cases.push_back({"already", outcome("already"), "already", ""});
  cases.push_back({"submitted", outcome("submitted"), "applied", ""});
  cases.push_back({"dismissed", outcome("dismissed"), "dismissed", ""});
  cases.push_back({"timed out", outcome("timed_out"), "timed_out", ""});
  cases.push_back({"window closed", outcome("window_closed"), "window_closed", ""});
  cases.push_back({"unknown", outcome("odd"), "error", "the step ended in an unknown way"});
  cases.push_back({"driver error", base::Fail(base::Errorf("the LinkedIn window isn't open")), "error",
                   "the LinkedIn window isn't open"});
  for (Case& c : cases) {
    runner f;
    ASSERT_TRUE(f.start().has_value());
    f.drv->waitRunning();
    f.drv->finish(c.end);
    AssistStep s = f.ended();
    EXPECT_EQ(s.Phase, c.phase) << c.name;
    EXPECT_EQ(s.Message, c.message) << c.name;
  }
}

TEST(AssistRunner, WorkFunctionDecidesFirst) {
  runner f;
  std::optional<linkedin::Outcome> seen;
  ASSERT_TRUE(f.start("outreach", {},
                      [&](const linkedin::Outcome& o) -> stepEnd {
                        seen = o;
                        if (o.Kind == "submitted") return {"sent", "done"};
                        return {};
                      })
                  .has_value());
  f.drv->waitRunning();
  f.drv->finish(outcome("submitted"));
  AssistStep s = f.ended();
  EXPECT_EQ(s.Phase, "sent");
  EXPECT_EQ(s.Message, "done");
  ASSERT_TRUE(seen.has_value());
  f.r->wait();

  // An empty phase leaves it to the runner's own classification.
  ASSERT_TRUE(f.start("outreach", {}, [](const linkedin::Outcome&) { return stepEnd{}; }).has_value());
  f.drv->waitRunning();
  f.drv->finish(outcome("window_closed"));
  EXPECT_EQ(f.ended().Phase, "window_closed");
}

TEST(AssistRunner, BlocksBecomePausesExceptForSomeKinds) {
  const Time now = base::Date(2026, 6, 10, 15, 0, 0, 0, base::Location::Local());
  struct Case {
    std::string block;
    bool weekly;
    std::string name;
    bool paused;
    std::string text;
  };
  const Case cases[] = {
      {"email", false, "", false, blockMessage("email", "")},
      {"email", false, "Jane", false, blockMessage("email", "Jane")},
      {"signed_out", false, "", false, blockMessage("signed_out", "")},
      {"unavailable", false, "", false, blockMessage("unavailable", "")},
      {"limit", true, "", true, weeklyLimitMessage()},
      {"limit", false, "", true, blockMessage("limit", "")},
      {"note_quota", false, "", true, blockMessage("note_quota", "")},
  };
  ASSERT_NE(blockMessage("email", "").find("this person"), std::string::npos);
  for (const Case& c : cases) {
    TempStore st;
    linkedin::Task t;
    t.Name = c.name;
    stepEnd end = endPhase(*st, outcome("blocked", c.block, c.weekly), t, now);
    EXPECT_EQ(end.Phase, "blocked") << c.block;
    EXPECT_EQ(end.Message, c.text) << c.block;
    auto b = assistBlock(*st, now);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->has_value(), c.paused) << c.block;
    if (c.paused) {
      EXPECT_EQ((*b)->Kind, c.block);
      EXPECT_EQ((*b)->Message.rfind(c.text, 0), 0u) << "the pause's text starts with the step's";
    }
  }
  // The weekly flag sets the 7-day end of notes.
  TempStore st;
  (void)endPhase(*st, outcome("blocked", "limit", true), linkedin::Task{}, now);
  auto b = assistBlock(*st, now);
  ASSERT_TRUE(b.has_value() && b->has_value() && (*b)->Until.has_value());
  EXPECT_EQ(*(*b)->Until, now.AddDate(0, 0, 7));
}

TEST(AssistRunner, AnInternalFailureEndsTheStepAndTheProgramGoesOn) {
  runner f;
  ASSERT_TRUE(f.start().has_value());
  f.drv->waitRunning();
  f.drv->crash();
  AssistStep s = f.ended();
  EXPECT_EQ(s.Phase, "error");
  EXPECT_EQ(s.Message, "the step stopped on an internal error; a crash report was saved");
  f.r->wait();
  EXPECT_TRUE(f.gate.closeAndWait(base::Duration(0)));
}

TEST(AssistRunner, ClearForgetsOnlyAFinishedStep) {
  runner f;
  ASSERT_TRUE(f.start().has_value());
  f.drv->waitRunning();
  auto during = f.r->clear();
  ASSERT_TRUE(during.has_value());
  ASSERT_TRUE(during->Step.has_value());
  EXPECT_TRUE(during->Step->Active);
  f.drv->finish(outcome("dismissed"));
  f.ended();
  auto after = f.r->clear();
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->Step.has_value());
  EXPECT_NE(f.lastEvent().find("\"step\":null"), std::string::npos);
}

TEST(AssistRunner, ClearAcknowledgesThePauseOnlyAfterItsResumeTime) {
  runner f;
  saveAssistBlock(*f.st, "limit", false, "limit", f.clock.Add(-base::Hour));
  const size_t before = f.eventCount();
  auto early = f.r->clear();
  ASSERT_FALSE(early.has_value());
  EXPECT_NE(early.error().Message().find("less than 24 hours ago"), std::string::npos);
  EXPECT_EQ(f.eventCount(), before + 1) << "a refusal still emits the payload";
  {
    std::lock_guard lock(f.mu);
    f.clock = f.clock.Add(24 * base::Hour);
  }
  auto later = f.r->clear();
  ASSERT_TRUE(later.has_value()) << later.error().Message();
  // Acknowledged and past its ends, the pause is over (an unacknowledged
  // one never runs out by itself).
  EXPECT_FALSE(later->Blocked.has_value());
}

TEST(AssistRunner, PayloadCounters) {
  struct Case {
    std::string name;
    std::optional<int64_t> setting;
    int64_t cap;
  };
  for (const Case& c : {Case{"unset", std::nullopt, 15}, Case{"zero", 0, 15}, Case{"above 30", 45, 30}}) {
    runner f;
    if (c.setting) {
      profile::Profile p;
      p.Basics.Name = "Ana";
      p.Automation.OutreachDailyCap = *c.setting;
      p.Automation.DailyApplyCap = 10;
      ASSERT_TRUE(store::SaveSource(*f.st, "user", p).has_value());
    }
    LinkedInAssist s = f.state();
    EXPECT_EQ(s.DailyCap, c.cap) << c.name;
    EXPECT_EQ(s.WeekCap, 80);
    EXPECT_EQ(s.MinGapSeconds, 45);
    EXPECT_EQ(s.NoteBudget, 5);
    EXPECT_FALSE(s.NextOpenAt.has_value());
    EXPECT_FALSE(s.WindowOpen) << "no driver yet";
    EXPECT_EQ(f.made.load(), 0) << "reading the payload makes no driver";
  }
}

TEST(AssistRunner, NextOpenAtFollowsTheGap) {
  struct Case {
    std::string name;
    std::optional<base::Duration> opened;  // relative to now; none: never
    std::optional<base::Duration> next;
  };
  const Case cases[] = {
      {"never", std::nullopt, std::nullopt},
      {"20 s ago", -20 * base::Second, 25 * base::Second},
      {"a minute ago", -base::Minute, std::nullopt},
      {"5 min in the future", 5 * base::Minute, 45 * base::Second},
  };
  for (const Case& c : cases) {
    runner f;
    if (c.opened) {
      auto d = store::AddOutreachDraft(*f.st, tasks::Recruiter{.Name = "Jane"}, "hi", f.clock);
      ASSERT_TRUE(d.has_value());
      ASSERT_TRUE(store::AddOutreachEvent(*f.st, d->ID, "opened", "assist", f.clock.Add(*c.opened)).has_value());
    }
    LinkedInAssist s = f.state();
    ASSERT_EQ(s.NextOpenAt.has_value(), c.next.has_value()) << c.name;
    if (c.next) {
      EXPECT_EQ(*s.NextOpenAt, f.clock.Add(*c.next)) << c.name;
    }
  }
}

TEST(AssistRunner, SuggestionSetAndAppliedKeys) {
  runner f;
  auto empty = base::json::Marshal(f.state());
  ASSERT_TRUE(empty.has_value());
  EXPECT_NE(empty->find("\"suggestionSet\":\"\",\"applied\":[]"), std::string::npos) << *empty;

  store::LinkedInSuggestions sugg;
  sugg.CreatedAt = base::Date(2026, 6, 1, 9, 30, 0, 120000000, base::FixedZone("", -3 * 3600));
  ASSERT_TRUE(store::SaveLinkedInSuggestions(*f.st, sugg).has_value());
  const std::string set = "2026-06-01T12:30:00.12Z";
  EXPECT_EQ(suggestionSet(sugg.CreatedAt), set);
  ASSERT_TRUE(store::SetSuggestionApplied(*f.st, set, "skill:b", "assist", f.clock.Add(-base::Hour)).has_value());
  ASSERT_TRUE(store::SetSuggestionApplied(*f.st, set, "about", "manual", f.clock.Add(-2 * base::Hour)).has_value());
  ASSERT_TRUE(store::SetSuggestionApplied(*f.st, "older", "headline", "manual", f.clock).has_value());
  LinkedInAssist s = f.state();
  EXPECT_EQ(s.SuggestionSet, set);
  EXPECT_EQ(s.Applied, (std::vector<std::string>{"about", "skill:b"}));
}

TEST(AssistRunner, ReleasingTheWindow) {
  runner f;
  ASSERT_TRUE(f.r->releaseLinkedInWindow().has_value());
  EXPECT_EQ(f.prefsApplied.load(), 1);
  EXPECT_EQ(f.made.load(), 0) << "no driver is made to close a window";

  ASSERT_TRUE(f.start().has_value());
  f.drv->waitRunning();
  EXPECT_EQ(f.errorOf(f.r->releaseLinkedInWindow()), "the assisted LinkedIn window is busy: stop its step first");
  EXPECT_EQ(f.drv->windowClosed(), 0);
  f.r->stop();
  f.ended();
  ASSERT_TRUE(f.r->releaseLinkedInWindow().has_value());
  EXPECT_EQ(f.drv->windowClosed(), 1);
}

TEST(AssistRunner, ShutdownStopsTheStepAndClosesTheDriverOutsideTheLock) {
  runner f;
  ASSERT_TRUE(f.start().has_value());
  f.drv->waitRunning();
  // The browser closes only once the step has told its end: the step thread
  // must not wait on the closing driver for its last update.
  std::atomic<bool> endedFirst{false};
  f.drv->onClose = [&] {
    for (int i = 0; i < 2000; ++i) {
      if (f.lastEvent().find("\"phase\":\"stopped\"") != std::string::npos) {
        endedFirst = true;
        return;
      }
      std::this_thread::sleep_for(5ms);
    }
  };
  f.r->shutdown();
  EXPECT_TRUE(endedFirst.load());
  EXPECT_EQ(f.drv->closed(), 1);
  EXPECT_EQ(f.ended().Phase, "stopped");
  EXPECT_EQ(f.errorOf(f.start()), "the app is shutting down");
  auto drv = f.r->driver();
  ASSERT_FALSE(drv.has_value());
  EXPECT_EQ(drv.error().Message(), "the app is shutting down");
  f.r->shutdown();
  EXPECT_EQ(f.drv->closed(), 1) << "a closed driver is gone";
}

}  // namespace
}  // namespace kestrova::app
