#pragma once
// Test support for engine runs: the shared headless Chromium, a fixture
// site on 127.0.0.1, an engine over a scripted test adapter, and the count
// of the browser's page targets, which every test compares with the count it
// started with.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apply/page/browser_testing.h"
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/step/filler_testing.h"
#include "base/format.h"
#include "platform/testserver/server.h"

namespace kestrova::apply::testing {

// The form page: its own script tries to send as soon as it loads, which the
// run's guard must already stop.
inline const char* kFormPage = R"(<!doctype html><html><head><title>Apply here</title></head><body>
<form method="POST" action="/sent"><input id="name" name="name"><button>Send</button></form>
<script>
fetch("/leak", {method: "POST", body: "x"}).then(function () { window.leakDone = "sent"; },
                                                 function () { window.leakDone = "blocked"; });
</script></body></html>)";

// An adapter whose fill the test writes; it takes every address on
// 127.0.0.1 and records what the run handed it.
class scriptedAdapter : public Adapter, public adapterInfoer, public minTimeouter {
 public:
  using fillFn = std::function<Filled(const base::Context&, const cdp::Page&, const Applicant&, apply::Mode)>;
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& a, Answerer*,
              apply::Mode mode) override {
    ++fills;
    {
      std::lock_guard<std::mutex> l(mu);
      tabID = tab.TargetID();
      if (const runStatePtr* rs = ctx.Value(runKey)) state = *rs ? std::make_shared<runState>(**rs) : nullptr;
      hadPace = ctx.Value(paceKey) != nullptr;
      applicant = a;
    }
    if (fill) return fill(ctx, tab, a, mode);
    return {};
  }
  bool Match(const base::url::URL& u) const override { return u.Hostname() == "127.0.0.1"; }
  std::string Source() const override { return "site"; }
  apply::AdapterInfo AdapterInfo() const override { return info; }
  base::Duration MinTimeout() const override { return minTimeout; }

  fillFn fill;
  apply::AdapterInfo info{.ID = "site", .Version = "1", .Origin = "bundled"};
  base::Duration minTimeout;
  std::atomic<int> fills{0};
  std::mutex mu;
  std::string tabID;
  runStatePtr state;
  bool hadPace = false;
  Applicant applicant;
};

// Puts an engine's runs on the quick polls of the fixture pages, which draw
// their steps at once: a settling step listed every 100 ms (settled after
// three equal listings, 200 ms) and a pressed step's page read every 100 ms.
inline void quickPolls(Engine& e) {
  e.SettlePoll = kQuickSettlePoll;
  e.StepPoll = kQuickSettlePoll;
}

class EngineTest : public BrowserTest {
 protected:
  static void SetUpTestSuite() {
    BrowserTest::SetUpTestSuite();
    auto srv = testserver::Server::Start();
    ASSERT_TRUE(srv) << srv.error().Message();
    site_ = srv->release();
    site_->Reply("GET", "/form", testserver::Reply::HTML(200, kFormPage));
    site_->Reply("GET", "/tall", testserver::Reply::HTML(200, R"(<!doctype html><body style="margin:0">
<div style="height:3000px;background:#eee">a long form</div></body>)"));
    site_->SetFallback([](const testserver::Request&) { return testserver::Reply::Text(200, "ok"); });
  }
  static void TearDownTestSuite() {
    BrowserTest::TearDownTestSuite();
    delete site_;
    site_ = nullptr;
  }

  void SetUp() override {
    adapter_ = std::make_shared<scriptedAdapter>();
    engine_ = NewEngine(*browser_, {adapter_});
    baseline_ = Pages();
  }
  void TearDown() override {
    engine_.reset();
    EXPECT_EQ(PagesSettled(baseline_), baseline_) << "a tab outlived its run and its engine: " << PageList();
    BrowserTest::TearDown();
  }

  // The browser drops a closed target from its list a moment after the
  // close returns: waits up to 5 s for the count to reach `want`.
  int PagesSettled(int want) {
    int n = Pages();
    for (int i = 0; i < 50 && n != want; ++i) {
      (void)base::SleepFor(ctx_, 100 * base::Millisecond);
      n = Pages();
    }
    return n;
  }
  // Waits up to 5 s for the target to go; true when it went.
  bool Gone(const std::string& target) {
    for (int i = 0; i < 50; ++i) {
      if (!Alive(target)) return true;
      (void)base::SleepFor(ctx_, 100 * base::Millisecond);
    }
    return false;
  }

  // The browser's page targets.
  int Pages() {
    auto t = browser_->Targets(ctx_);
    EXPECT_TRUE(t) << t.error().Message();
    int n = 0;
    if (t) {
      for (const cdp::TargetInfo& i : *t) n += i.Type == "page";
    }
    return n;
  }
  // The page targets as "id url" lines, for a failure's message.
  std::string PageList() {
    std::string out;
    auto t = browser_->Targets(ctx_);
    if (!t) return t.error().Message();
    for (const cdp::TargetInfo& i : *t) {
      if (i.Type == "page") out += "\n  " + i.TargetID + " " + i.URL;
    }
    return out;
  }
  bool Alive(const std::string& target) {
    auto t = browser_->Targets(ctx_);
    if (!t) return false;
    for (const cdp::TargetInfo& i : *t) {
      if (i.TargetID == target) return true;
    }
    return false;
  }
  std::string At(const std::string& path) { return base::Sprintf("http://127.0.0.1:%d%s", site_->port(), path); }
  jobs::Job JobAt(const std::string& id, const std::string& url) {
    jobs::Job j;
    j.ID = id;
    j.ApplyURL = url;
    return j;
  }
  Filled Run(const std::string& id, apply::Mode mode = apply::Mode::DryRun, const Applicant& a = {},
             const base::Context* ctx = nullptr) {
    return engine_->Apply(ctx ? *ctx : ctx_, JobAt(id, At("/form")), a, nullptr, mode);
  }
  // The tab of the last fill.
  std::string LastTab() {
    std::lock_guard<std::mutex> l(adapter_->mu);
    return adapter_->tabID;
  }

  inline static testserver::Server* site_ = nullptr;
  std::shared_ptr<scriptedAdapter> adapter_;
  std::unique_ptr<Engine> engine_;
  int baseline_ = 0;
};

}  // namespace kestrova::apply::testing
