#pragma once
// Test support for Workday runs in real Chromium: a Workday-like fixture
// site on the real Workday host names, every name mapped to the loopback
// fixture server, the built-in recipes installed, and an engine over the
// Workday adapter at a quick pace.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "apply/adapters/form_run_testing.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/adapters/workday/adapter.h"
#include "apply/page/browser_testing.h"
#include "apply/page/pointer.h"
#include "apply/run/engine.h"
#include "apply/run/engine_testing.h"
#include "base/format.h"
#include "platform/testserver/server.h"

namespace kestrova::apply::testing {

inline std::string workdayFixture(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Site secrets in memory that record every Set and Delete in order, each
// with what `onWrite` says about the page at that moment (the requests the
// site has seen, for example).
class fakeSecrets final : public Secrets {
 public:
  std::function<std::string()> onWrite;
  std::optional<base::Error> failGet, failSet;

  base::Result<std::optional<std::string>> Get(std::string_view key) override {
    std::lock_guard lock(mu_);
    if (failGet) return base::Fail(*failGet);
    auto it = values_.find(std::string(key));
    if (it == values_.end() || it->second.empty()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  base::Status Set(std::string_view key, std::string_view password) override {
    std::lock_guard lock(mu_);
    events_.push_back("set " + std::string(key) + (onWrite ? " " + onWrite() : ""));
    if (failSet) return base::Fail(*failSet);
    values_[std::string(key)] = std::string(password);
    return base::Ok();
  }
  base::Status Delete(std::string_view key) override {
    std::lock_guard lock(mu_);
    events_.push_back("delete " + std::string(key) + (onWrite ? " " + onWrite() : ""));
    values_.erase(std::string(key));
    return base::Ok();
  }
  void put(const std::string& key, const std::string& password) {
    std::lock_guard lock(mu_);
    values_[key] = password;
  }
  std::optional<std::string> value(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> events_;
};

class WorkdaySite : public BrowserTest {
 protected:
  static constexpr const char* kHost = "acme.wd5.myworkdayjobs.com";
  static constexpr const char* kApply = "/en-US/External/job/Senior-Engineer_R1/apply";

  static void SetUpTestSuite() {
    auto srv = testserver::Server::Start();
    ASSERT_TRUE(srv) << srv.error().Message();
    site_ = srv->release();
    site_->SetFallback([](const testserver::Request&) { return testserver::Reply::JSON(200, "{}"); });
    site_->Reply("GET", kApply, testserver::Reply::HTML(200, workdayFixture("apply.html")));
    Launch({{"host-resolver-rules", "MAP * 127.0.0.1"}});
    base::Status st = InstallBaseline();
    ASSERT_TRUE(st) << st.error().Message();
  }
  static void TearDownTestSuite() {
    BrowserTest::TearDownTestSuite();
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    engine_ = NewEngine(*browser_, {std::make_shared<Workday>()});
    engine_->Pace = Pace{base::Millisecond, 2 * base::Millisecond, base::Millisecond, 2 * base::Millisecond};
    quickPolls(*engine_);
    engine_->Timeout = 120 * base::Second;
    from_ = lastSeq(*site_);
  }
  void TearDown() override {
    engine_.reset();
    BrowserTest::TearDown();
  }

  static std::string At(const std::string& host, const std::string& path) {
    return base::Sprintf("http://%s:%d%s", host, site_->port(), path);
  }
  jobs::Job JobAt(const std::string& url) {
    jobs::Job j;
    j.ID = "wd-1";
    j.Source = "workday";
    j.Company = "Acme";
    j.ApplyURL = url;
    return j;
  }
  // "METHOD path" of the requests of this test that can carry data.
  std::vector<std::string> Sent() const { return sendingRequests(*site_, from_); }

  inline static testserver::Server* site_ = nullptr;
  std::unique_ptr<Engine> engine_;
  int64_t from_ = 0;
};

}  // namespace kestrova::apply::testing
