#pragma once
// Test support: a service over a store in a fresh folder, optionally with a
// loopback fake backend, recording the events and hook calls it makes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/ops_testing.h"
#include "onboarding/service.h"
#include "store/test_support.h"

namespace kestrova::onboarding::testing {

// A token source that is signed in and hands out a fixed token.
class SignedInSession final : public api::TokenSource {
 public:
  base::Result<std::string> Refresh(const base::Context&, const std::string&) override {
    return std::string("t");
  }
  bool SignedIn() override { return true; }
  base::Result<std::string> Token(const base::Context&) override { return std::string("t"); }
};

struct Fixture {
  store::testing::TempStore db;
  std::unique_ptr<api::optest::FakeBackend> backend;
  std::shared_ptr<api::Client> client;
  std::optional<auth::Saved> saved;
  bool linkedin_here = false;
  // The LinkedIn read: a profile folder and a stand-in for the browser's
  // read (empty: the real one).
  std::string linkedin_dir;
  std::function<base::Result<linkedin::Result>(const base::Context&, const linkedin::Options&)> scrape;
  std::atomic<int> seeds_forgotten{0};
  // The LinkedIn state's hooks of the import (empty: none), and how often
  // a saved import was told.
  std::function<base::Status()> linkedin_readable;
  std::function<base::Status()> linkedin_prepare;
  std::function<std::optional<base::Error>(const base::Error&)> linkedin_stopped;
  std::atomic<int> linkedin_worked{0};
  std::atomic<int> kicks{0};
  std::atomic<int> refilters{0};
  std::atomic<int> picks{0};
  mutable std::mutex mu;
  std::vector<std::pair<std::string, std::string>> events;
  std::unique_ptr<Service> svc;

  // with_backend: a fake backend and a client holding a static key.
  explicit Fixture(bool with_backend = false) {
    if (with_backend) {
      auto b = api::optest::FakeBackend::Start();
      EXPECT_TRUE(b.has_value());
      backend = std::make_unique<api::optest::FakeBackend>(std::move(*b));
      client = backend->NewClient(10 * base::Second);
    }
    Restart();
  }

  // A client signed in through an account session rather than a fixed key.
  void UseAccountSession() {
    std::string url = backend ? backend->server->URL() : "http://127.0.0.1:9";
    client = std::make_shared<api::Client>(api::ClientOptions{
        .BaseURL = url, .HTTP = backend ? backend->http : nullptr,
        .Timeout = 10 * base::Second, .session = std::make_shared<SignedInSession>()});
    Restart();
  }

  void Restart() {
    Deps d;
    d.store = db.store.get();
    d.client = client;
    d.savedSignIn = [this] { return saved; };
    d.linkedInHere = [this] { return linkedin_here; };
    d.linkedInDir = linkedin_dir;
    d.scrapeLinkedIn = scrape;
    d.forgetLinkedInSeed = [this] { ++seeds_forgotten; };
    d.linkedInReadable = linkedin_readable;
    d.linkedInPrepare = linkedin_prepare;
    d.linkedInStopped = linkedin_stopped;
    d.linkedInWorked = [this] { ++linkedin_worked; };
    d.kickSync = [this] { ++kicks; };
    d.refilterJobs = [this] { ++refilters; };
    d.syncProfilePicks = [this] { ++picks; };
    d.emit = [this](std::string_view name, const std::string& payload) {
      std::lock_guard lock(mu);
      events.emplace_back(std::string(name), payload);
    };
    svc.reset();
    svc = std::make_unique<Service>(std::move(d));
  }

  std::vector<std::string> Events(std::string_view name) const {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& [n, p] : events) {
      if (n == name) out.push_back(p);
    }
    return out;
  }

  std::string Get(std::string_view key) {
    auto v = db->Get(key);
    EXPECT_TRUE(v.has_value());
    return v ? *v : "";
  }
  void Set(std::string_view key, std::string_view value) {
    ASSERT_TRUE(db->Set(key, value).has_value());
  }
};

}  // namespace kestrova::onboarding::testing
