#pragma once
// A started app whose background LinkedIn reads go to a scripted reader and
// whose assist steps go to a scripted driver, with every event it emits
// kept. Header only; for *_test.cpp files.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/linkedin/linkedin_assist_testing.h"
#include "app/linkedin/linkedin_background.h"
#include "app/started_test_support.h"
#include "i18n/i18n.h"
#include "platform/shell/bindings.h"
#include "store/outreach.h"

namespace kestrova::app::testing {

// Keeps every event with its payload.
struct eventLog : WindowPort {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> all;
  void Emit(std::string_view name, std::string_view payload) override {
    std::lock_guard lock(mu);
    all.emplace_back(name, payload);
  }
  void Show() override {}
  std::vector<std::string> of(std::string_view name) {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& [n, p] : all) {
      if (n == name) out.push_back(p);
    }
    return out;
  }
};

// A background reader whose reads do what the test sets; each counts.
class scriptedReader final : public backgroundReader {
 public:
  using StatsFn = std::function<base::Status(const base::Context&, linkedin::StatsResult&)>;
  using NetworkFn = std::function<base::Status(const base::Context&, linkedin::NetworkPage&)>;

  void onStats(StatsFn f) {
    std::lock_guard lock(mu_);
    stats_ = std::move(f);
  }
  void onConnections(NetworkFn f) {
    std::lock_guard lock(mu_);
    network_ = std::move(f);
  }
  base::Status Stats(const base::Context& ctx, linkedin::StatsResult& out) override {
    return begin(stats_)(ctx, out);
  }
  base::Status Connections(const base::Context& ctx, linkedin::NetworkPage& out) override {
    return begin(network_)(ctx, out);
  }
  int calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // Waits until n reads have begun.
  void waitCalls(int n) {
    std::unique_lock lock(mu_);
    ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_ >= n; }));
  }

 private:
  // Counts one read and gives what it does (nothing without a script).
  template <class F>
  F begin(const F& script) {
    std::lock_guard lock(mu_);
    ++calls_;
    cv_.notify_all();
    if (script) return script;
    return [](const base::Context&, auto&) { return base::Ok(); };
  }

  std::mutex mu_;
  std::condition_variable cv_;
  int calls_ = 0;
  StatsFn stats_;
  NetworkFn network_;
};

// A read that waits until its context ends and answers with its error.
inline base::Status untilDone(const base::Context& ctx) {
  while (!ctx.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return ctx.Err();
}

struct readsApp {
  std::shared_ptr<scriptedDriver> drv = std::make_shared<scriptedDriver>();
  std::shared_ptr<scriptedReader> reader = std::make_shared<scriptedReader>();
  std::shared_ptr<eventLog> window = std::make_shared<eventLog>();
  Started s{[this](AppOptions& o) {
    o.LinkedInDriver = [d = drv]() -> base::Result<std::shared_ptr<assistDriver>> {
      return std::static_pointer_cast<assistDriver>(d);
    };
    o.CopyText = [](std::string_view) { return base::Ok(); };
  }};
  shell::Bindings b;
  std::mutex madeMu;
  std::vector<linkedin::ReaderOptions> made;

  explicit readsApp(std::string_view lang = "en") {
    i18n::Set(std::string(lang));
    {
      std::lock_guard lock(s.app->liAssist.mu);
      s.app->liAssist.newReader = [this](linkedin::ReaderOptions o) -> std::shared_ptr<backgroundReader> {
        std::lock_guard l(madeMu);
        made.push_back(std::move(o));
        return reader;
      };
    }
    s.app->Bind(b);
    s.app->startup(window);
    EXPECT_TRUE(s.app->started());
  }
  ~readsApp() {
    s.app->shutdown();
    i18n::Set("en");
  }
  store::Store& st() { return *s.st; }
  // LinkedIn counts as signed in on this computer.
  void signedInHere() {
    const std::string cookies = s.app->dataDir() + "/browser-profile/Default/Network/Cookies";
    std::filesystem::create_directories(std::filesystem::path(cookies).parent_path());
    std::ofstream(cookies, std::ios::binary) << "sqlite";
    ASSERT_TRUE(st().SetJSON(kSignedInHereKey, base::Now()));
  }
  std::optional<linkedInSignIn> need() {
    auto n = s.app->signInNeeded();
    EXPECT_TRUE(n);
    return n ? *n : std::nullopt;
  }
  // Opens an invitation step that runs until the driver is told its end.
  void openStep() {
    tasks::Recruiter who{.Name = "Jane Doe", .Headline = "Recruiter", .Company = "Acme",
                         .ProfileURL = "https://www.linkedin.com/in/jane-doe/"};
    auto d = store::AddOutreachDraft(st(), who, "Hi Jane", base::Now().AddDate(0, 0, -30));
    ASSERT_TRUE(d);
    ASSERT_TRUE(s.app->OpenOutreachAssist(d->ID));
    drv->waitRunning();
  }
  std::vector<LinkedInBackground> background() {
    std::vector<LinkedInBackground> out;
    for (const std::string& p : window->of(kBackgroundEvent)) {
      LinkedInBackground b;
      EXPECT_TRUE(base::json::Unmarshal(p, b)) << p;
      out.push_back(b);
    }
    return out;
  }
};

template <class T>
std::string errorOf(const base::Result<T>& r) {
  return r ? std::string() : r.error().Message();
}

}  // namespace kestrova::app::testing
