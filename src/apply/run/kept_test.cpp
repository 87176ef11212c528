// The engine's kept tabs: which tab a dry run leaves for review, which the
// next runs close, the current one after a close, the one sign-in tab, the
// lookup with its per-tab lock, and pages opened in a guarded tab that
// never sends.
#include "apply/run/kept.h"

#include <gtest/gtest.h>

#include <thread>

#include "apply/guard/leaving_testing.h"
#include "apply/page/errors.h"
#include "apply/run/engine_testing.h"

namespace kestrova::apply {
namespace {

using testing::EngineTest;

TEST(KeptHelpers, LoopbackHosts) {
  struct c {
    const char* host;
    bool want;
  } cases[] = {
      {" LocalHost. ", true}, {"localhost", true},  {"127.0.0.1", true},    {"127.200.3.4", true},
      {"[::1]", true},        {"::1", true},        {"[::ffff:127.0.0.1]", true},
      {"a.localhost", false}, {"0.0.0.0", false},   {"", false},           {"128.0.0.1", false},
      {"[::2]", false},       {"example.com", false}, {"[::ffff:10.0.0.1]", false},
  };
  for (const c& k : cases) EXPECT_EQ(isLoopbackHost(k.host), k.want) << '"' << k.host << '"';
}

TEST(KeptHelpers, BoxAnswer) {
  struct c {
    const char* in;
    const char* want;
  } cases[] = {{"on", "Yes"}, {" TRUE ", "Yes"}, {"1", "Yes"}, {"off", "No"}, {"False", "No"},
               {"0", "No"},   {" maybe ", " maybe "}, {"Yes", "Yes"}};
  for (const c& k : cases) EXPECT_EQ(boxAnswer(k.in), k.want) << k.in;
}

class KeptTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine_->KeepDryRunOpen = true;
    engine_->Embedded = true;
  }
  // A kept dry run of `job`; its tab.
  std::string Keep(const std::string& job) {
    Filled f = Run(job);
    EXPECT_TRUE(f.Err) << f.Err.error().Message();
    return LastTab();
  }
  std::string Current() {
    std::optional<cdp::Page> p = engine_->Kept();
    return p ? p->TargetID() : "";
  }
};

TEST_F(KeptTest, OneTabWithoutKeepMany) {
  std::string a = Keep("a");
  std::string b = Keep("b");
  EXPECT_TRUE(Gone(a)) << "keeping b closed a";
  EXPECT_FALSE(engine_->KeptFor("a").has_value());
  EXPECT_EQ(Current(), b);
}

// A review tab that goes by another's doing is noted for its stored run,
// so that its review can say why: another job's run, the apply browser
// closed, or gone before the run was stored. The job's own run again notes
// nothing, and no note answers for another run.
TEST_F(KeptTest, WhyAReviewTabWentIsNotedForItsRun) {
  Filled a = Run("a");
  ASSERT_TRUE(a.Err) << a.Err.error().Message();
  ASSERT_TRUE(engine_->BindKept("a", a.Result.KeptTab, 1));
  EXPECT_EQ(engine_->KeptGoneFor("a", 1), "");
  Filled b = Run("b");
  ASSERT_TRUE(b.Err) << b.Err.error().Message();
  ASSERT_TRUE(engine_->BindKept("b", b.Result.KeptTab, 2));
  EXPECT_EQ(engine_->KeptGoneFor("a", 1), kKeptGoneAnother);
  EXPECT_EQ(engine_->KeptGoneFor("a", 5), "");
  EXPECT_EQ(engine_->KeptGoneFor("a", 0), "");

  Filled again = Run("b");
  ASSERT_TRUE(again.Err) << again.Err.error().Message();
  ASSERT_TRUE(engine_->BindKept("b", again.Result.KeptTab, 3));
  EXPECT_EQ(engine_->KeptGoneFor("b", 2), "") << "the job's own run again";
  engine_->CloseKept(kKeptGoneBrowser);
  EXPECT_EQ(engine_->KeptGoneFor("b", 3), kKeptGoneBrowser);

  Filled c = Run("c");
  ASSERT_TRUE(c.Err) << c.Err.error().Message();
  engine_->CloseKeptFor("c", kKeptGoneClosed);
  EXPECT_FALSE(engine_->BindKept("c", c.Result.KeptTab, 4));
  EXPECT_EQ(engine_->KeptGoneFor("c", 4), kKeptGoneClosed) << "gone before the run was stored";
  EXPECT_EQ(engine_->KeptGoneNotes().size(), 3u);
}

TEST_F(KeptTest, ManyTabsInOrder) {
  engine_->KeepMany = true;
  std::string a1 = Keep("a");
  std::string b = Keep("b");
  std::string a2 = Keep("a");
  EXPECT_TRUE(Gone(a1)) << "the same job's earlier tab is replaced";
  EXPECT_TRUE(Alive(b));
  EXPECT_EQ(Current(), a2);
  ASSERT_TRUE(engine_->KeptFor("b").has_value());
  EXPECT_EQ(engine_->KeptFor("b")->TargetID(), b);

  // Closing the current tab makes the most recent of the others current.
  engine_->CloseKeptFor("a");
  EXPECT_TRUE(Gone(a2));
  EXPECT_EQ(Current(), b);
  engine_->CloseKeptFor("none");
  EXPECT_EQ(Current(), b);

  // Closing a tab that is not current leaves the current one.
  std::string c = Keep("c");
  engine_->CloseKeptFor("b");
  EXPECT_TRUE(Gone(b));
  EXPECT_EQ(Current(), c);
  engine_->CloseKept();
  EXPECT_TRUE(Gone(c));
  EXPECT_EQ(Current(), "");
}

TEST_F(KeptTest, FillerLookupHoldsTheTabsLock) {
  engine_->KeepMany = true;
  Keep("a");
  std::string b = Keep("b");
  auto missing = engine_->keptFiller(ctx_, "zzz");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), ErrNoKeptTab));
  EXPECT_EQ(missing.error().Message(), "apply: there is no dry-run tab open");

  std::shared_ptr<keptEntry> entry;
  {
    auto kt = engine_->keptFiller(ctx_, "");
    ASSERT_TRUE(kt) << kt.error().Message();
    EXPECT_EQ(kt->entry->g.tab.TargetID(), b) << "an empty id names the most recent tab";
    EXPECT_NE(kt->ctx.Value(paceKey), nullptr);
    ASSERT_TRUE(kt->entry->rs);
    EXPECT_EQ(kt->entry->rs->liftToken.size(), 32u) << "the run's state stays with its tab";
    entry = kt->entry;
    bool got = true;
    std::thread([&] {
      got = entry->mu.try_lock();
      if (got) entry->mu.unlock();
    }).join();
    EXPECT_FALSE(got) << "the operation on the tab holds its lock";
    // Other lookups do not wait for it.
    EXPECT_TRUE(engine_->KeptFor("a").has_value());
  }
  bool got = false;
  std::thread([&] {
    got = entry->mu.try_lock();
    if (got) entry->mu.unlock();
  }).join();
  EXPECT_TRUE(got) << "released with the lookup";
}

TEST_F(KeptTest, SignInTab) {
  adapter_->fill = [](const base::Context&, const cdp::Page&, const Applicant&, Mode) {
    Filled f;
    f.Err = base::Fail(ErrGupySignIn);
    return f;
  };
  engine_->Embedded = false;
  Filled f = Run("g1");
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrSignInWall));
  std::string first = LastTab();
  EXPECT_TRUE(Alive(first)) << "left for the user to sign in";
  EXPECT_EQ(Current(), "") << "a sign-in tab is no review tab";

  ASSERT_FALSE(Run("g2").Err);
  EXPECT_TRUE(Gone(LastTab())) << "the open sign-in tab stays, the new one goes";
  EXPECT_TRUE(Alive(first));

  // The user closed the sign-in tab: the next wall's tab takes its place.
  ASSERT_TRUE(browser_->CloseTarget(ctx_, first));
  ASSERT_TRUE(Gone(first));
  ASSERT_FALSE(Run("g3").Err);
  std::string third = LastTab();
  EXPECT_TRUE(Alive(third));

  // The review tabs and the sign-in tab are closed apart.
  adapter_->fill = nullptr;
  std::string review = Keep("r");
  engine_->CloseKept();
  EXPECT_TRUE(Gone(review));
  EXPECT_TRUE(Alive(third));
  review = Keep("r");
  engine_->CloseLoginWall();
  EXPECT_TRUE(Gone(third));
  EXPECT_TRUE(Alive(review));
}

TEST_F(KeptTest, SignInTabNeedsALiveRunThatKeepsTabs) {
  adapter_->fill = [](const base::Context&, const cdp::Page&, const Applicant&, Mode) {
    Filled f;
    f.Err = base::Fail(ErrGupySignIn);
    return f;
  };
  engine_->KeepDryRunOpen = false;
  ASSERT_FALSE(Run("g").Err);
  EXPECT_TRUE(Gone(LastTab()));
}

TEST_F(KeptTest, SendableOnlyFromThisMachineWithTheRunsMeans) {
  std::string token;
  adapter_->fill = [&](const base::Context& ctx, const cdp::Page&, const Applicant&, Mode) {
    // What the stepper leaves once it has found the form's send.
    runStatePtr rs = *ctx.Value(runKey);
    rs->submit = submitSpec{.Buttons = {"#go"}, .ButtonText = "(?i)send"};
    token = rs->liftToken;
    return Filled{};
  };
  EXPECT_FALSE(engine_->Sendable(ctx_, "a")) << "nothing kept";
  Keep("a");
  EXPECT_TRUE(engine_->Sendable(ctx_, "a"));
  EXPECT_FALSE(engine_->Sendable(ctx_, "")) << "the empty id is no shorthand here";
  auto sc = engine_->SubmitControlFor("a");
  ASSERT_TRUE(sc.has_value());
  EXPECT_EQ(sc->Buttons, std::vector<std::string>{"#go"});
  EXPECT_EQ(sc->ButtonText, "(?i)send");
  EXPECT_FALSE(engine_->SubmitControlFor("").has_value());

  // The page-wide lift the token gives is taken back.
  cdp::Page tab = *engine_->KeptFor("a");
  auto lifted = [&] {
    auto v = tab.Evaluate(ctx_, "window.__ztAllowSubmit === true");
    return v && v->is_boolean() && v->get<bool>();
  };
  ASSERT_TRUE(tab.CallFunction(ctx_, "function (t) { window.__ztAllowSubmit = t; }", {token}));
  ASSERT_TRUE(lifted());
  revokeLift(tab, token);
  EXPECT_FALSE(lifted());

  ASSERT_TRUE(tab.Navigate(ctx_, "about:blank"));
  EXPECT_FALSE(engine_->Sendable(ctx_, "a")) << "not a page of this machine";

  // A run without the stepper's submit rules cannot send from its tab.
  adapter_->fill = nullptr;
  Keep("b");
  EXPECT_FALSE(engine_->Sendable(ctx_, "b"));
  EXPECT_FALSE(engine_->SubmitControlFor("b").has_value());
}

TEST_F(KeptTest, OpenGuardedPage) {
  int before = Pages();
  for (const char* bad : {"ftp://127.0.0.1/x", "http://me@127.0.0.1/x", "http:///x", "not a url"}) {
    base::Status s = engine_->OpenGuarded(ctx_, bad);
    ASSERT_FALSE(s) << bad;
    EXPECT_TRUE(base::Is(s.error(), ErrNoPageToOpen));
    EXPECT_EQ(s.error().Message(), "no application page to open");
  }
  EXPECT_EQ(Pages(), before) << "no tab for an address that cannot be opened";

  int leaks = site_->Count("POST", "/leak");
  ASSERT_TRUE(engine_->OpenGuarded(ctx_, At("/form")));
  std::optional<cdp::Page> tab = engine_->Kept();
  ASSERT_TRUE(tab.has_value());
  for (int i = 0; i < 50; ++i) {
    auto v = tab->Evaluate(ctx_, "window.leakDone || ''");
    if (v && v->is_string() && !v->get<std::string>().empty()) {
      EXPECT_EQ(v->get<std::string>(), "blocked");
      break;
    }
    (void)base::SleepFor(ctx_, 100 * base::Millisecond);
  }
  EXPECT_EQ(site_->Count("POST", "/leak"), leaks) << "the page's send never left the browser";
  auto kt = engine_->keptFiller(ctx_, "");
  ASSERT_TRUE(kt);
  EXPECT_EQ(kt->entry->rs, nullptr) << "an opened page has no run to send";
  EXPECT_EQ(kt->entry->g.tab.TargetID(), tab->TargetID());
}

// Every way a kept review tab ends leaves its page nothing to send with: a
// page that sends every way it can as it goes away reaches neither its site
// nor a third party, whether the user closes the tab, the same job runs
// again, another job's tab takes its place, all kept tabs are closed, or the
// engine goes with the program.
TEST_F(KeptTest, KeptTabsEndWithoutSending) {
  auto third = testserver::Server::Start();
  ASSERT_TRUE(third) << third.error().Message();
  (*third)->SetFallback([](const testserver::Request&) { return testserver::Reply::Text(200, "ok"); });
  const std::string other = base::Sprintf("http://localhost:%d", (*third)->port());
  site_->Reply("GET", "/leaving", testserver::Reply::HTML(200, testing::leavingPage("page", other)));
  auto keep = [&](const std::string& job) {
    Filled f = engine_->Apply(ctx_, JobAt(job, At("/leaving")), {}, nullptr, apply::Mode::DryRun);
    EXPECT_TRUE(f.Err) << f.Err.error().Message();
    std::optional<cdp::Page> tab = engine_->KeptFor(job);
    ASSERT_TRUE(tab.has_value());
    auto ready = tab->Evaluate(ctx_, "window.ready === true");
    EXPECT_TRUE(ready && *ready == true);
  };
  struct way {
    const char* name;
    bool many;
    std::function<void()> end;
  } ways[] = {
      {"the user closes it", true, [&] { engine_->CloseKeptFor("a"); }},
      {"the same job runs again", true, [&] { keep("a"); }},
      {"another job's tab takes its place", false, [&] { keep("b"); }},
      {"all kept tabs are closed", true, [&] { engine_->CloseKept(); }},
      {"the program shuts down", true, [&] { engine_ = NewEngine(*browser_, {adapter_}); }},
  };
  for (const way& w : ways) {
    engine_->KeepDryRunOpen = true;
    engine_->Embedded = true;
    engine_->KeepMany = w.many;
    keep("a");
    std::string tab = LastTab();
    site_->ClearLog();
    (*third)->ClearLog();
    w.end();
    EXPECT_TRUE(Gone(tab)) << w.name;
    // A send that leaves the browser reaches loopback within tens of
    // milliseconds.
    (void)base::SleepFor(ctx_, 1 * base::Second);
    EXPECT_EQ(testing::leaks(*site_, **third), std::vector<std::string>{}) << w.name;
    engine_->CloseKept();
  }
}

}  // namespace
}  // namespace kestrova::apply
