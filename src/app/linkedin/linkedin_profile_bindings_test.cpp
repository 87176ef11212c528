// The LinkedIn suggestions through the page's calls, over a started app on
// a temporary store whose backend is a loopback fake: the refusals before
// anything is sent, one run at a time, what is sent and stored, and the
// stored set re-pinned when the LinkedIn profile was read again.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>

#include "app/app.h"
#include "app/backend_app_testing.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "base/json.h"
#include "platform/http/client.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "platform/testserver/server.h"
#include "store/profile_layers.h"
#include "store/runs_usage.h"
#include "store/suggestions.h"

namespace kestrova::app {
namespace {

constexpr const char* kOptimizePath = "/v1/tasks/optimize_linkedin";

profile::Experience role(std::string company, std::string title, std::string start) {
  profile::Experience e;
  e.Company = std::move(company);
  e.Title = std::move(title);
  e.Start = std::move(start);
  e.Current = true;
  return e;
}

struct suggestionsApp : testing::BackendApp {
  suggestionsApp() : BackendApp("li-suggest") {}

  void layer(std::string_view source, const profile::Profile& p) {
    ASSERT_TRUE(store::SaveSource(*st, source, p).has_value());
  }
  profile::Profile linkedIn(std::vector<profile::Experience> roles) {
    profile::Profile p = profile::New();
    p.Basics.Name = "Ana Souza";
    p.Basics.Headline = "Engineer";
    p.Experience = std::move(roles);
    return p;
  }
  std::string refusal(std::string_view name) {
    base::Result<std::string> r = b.Invoke(name, "[]");
    EXPECT_FALSE(r) << name << " answered " << (r ? *r : "");
    return r ? std::string() : r.error().Message();
  }
  int sent() { return backend->Count("POST", kOptimizePath); }
};

constexpr std::string_view kAnswer = R"({
  "headline": "  Staff Engineer · Payments  ",
  "about": " I build payment systems. ",
  "skillsToAdd": ["Kafka"],
  "experienceEdits": [
    {"index": 0, "company": "Acme", "title": "Staff Engineer", "description": "Led payments."},
    {"index": 1, "company": "Somewhere Else", "title": "Analyst", "description": "x"}
  ],
  "notes": ["Add a photo"]
})";

TEST(LinkedInSuggestions, RefusalsComeBeforeTheBackend) {
  suggestionsApp a;
  // Nothing stored yet: no suggestions, and no profile to make them from.
  base::Result<std::string> none = a.b.Invoke("GetLinkedInSuggestions", "[]");
  ASSERT_TRUE(none.has_value()) << none.error().Message();
  EXPECT_EQ(*none, "null");
  EXPECT_EQ(a.refusal("OptimizeLinkedIn"), "no profile yet: complete onboarding first");

  // A profile, but LinkedIn was never read.
  a.layer("user", a.linkedIn({role("Acme", "Engineer", "2020-01")}));
  EXPECT_EQ(a.refusal("OptimizeLinkedIn"),
            "your LinkedIn profile hasn't been read yet: read it in Profile → Sources, then try "
            "again");

  // The backend failing is wrapped, and nothing is stored.
  a.layer("linkedin", a.linkedIn({role("Acme", "Engineer", "2020-01")}));
  a.backend->Reply("POST", kOptimizePath, testserver::Reply::JSON(500, R"({"error":"boom"})"));
  EXPECT_TRUE(a.refusal("OptimizeLinkedIn").starts_with("optimize LinkedIn profile: "));
  EXPECT_EQ(a.sent(), 1);
  base::Result<std::optional<store::LinkedInSuggestions>> stored = store::GetLinkedInSuggestions(*a.st);
  ASSERT_TRUE(stored.has_value());
  EXPECT_FALSE(stored->has_value());
}

TEST(LinkedInSuggestions, AMadeSetIsStoredPinnedAndRePinnedLater) {
  suggestionsApp a;
  profile::Profile user = a.linkedIn({role("Acme", "Staff Engineer", "2022-01")});
  user.Experience[0].Highlights = {"Cut settlement time by 40%"};
  a.layer("resume", user);
  profile::Profile li = a.linkedIn({role("Acme", "Staff Engineer", "2022-01"),
                                    role("Nova", "Analyst", "2018-01")});
  a.layer("linkedin", li);
  a.backend->Reply("POST", kOptimizePath, testserver::Reply::JSON(200, std::string(kAnswer)));

  base::Result<std::string> made = a.b.Invoke("OptimizeLinkedIn", "[]");
  ASSERT_TRUE(made.has_value()) << made.error().Message();
  store::LinkedInSuggestions set;
  ASSERT_TRUE(base::json::Unmarshal(*made, set).has_value()) << *made;

  // What went to the backend: the working profile, the LinkedIn profile and
  // the résumé fact LinkedIn lacks.
  ASSERT_EQ(a.sent(), 1);
  std::string body;
  for (const testserver::Request& r : a.backend->Log()) {
    if (r.path == kOptimizePath) body = r.body;
  }
  EXPECT_NE(body.find(R"("linkedin":{)"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("complements":[{"index":0,"source":"resume","highlights":["Cut settlement time by 40%"]}])"),
            std::string::npos)
      << body;
  base::Result<int64_t> usage = store::CallsSince(*a.st, base::Time{});
  ASSERT_TRUE(usage.has_value());
  EXPECT_EQ(*usage, 1);

  const auto& r = set.OptimizeLinkedInResponse;
  EXPECT_EQ(r.Headline, "Staff Engineer · Payments");
  EXPECT_EQ(r.About, "I build payment systems.");
  ASSERT_EQ(r.ExperienceEdits.size(), 2u);
  EXPECT_FALSE(r.ExperienceEdits[0].ExperienceID.empty());
  ASSERT_TRUE(r.ExperienceEdits[0].Target.has_value());
  EXPECT_EQ(r.ExperienceEdits[0].Target->Company, "Acme");
  // The second edit names another company than the role at its index.
  EXPECT_TRUE(r.ExperienceEdits[1].ExperienceID.empty());
  EXPECT_FALSE(r.ExperienceEdits[1].Target.has_value());
  EXPECT_EQ(set.BaselineHash, baselineHash(li));
  ASSERT_TRUE(set.Baseline.has_value());
  EXPECT_EQ(set.Baseline->Positions, (std::vector<std::string>{"Acme · Staff Engineer", "Nova · Analyst"}));

  // LinkedIn read again with a new role on top: the edit follows its role,
  // the stored set keeps the hash it was made from.
  profile::Profile again = a.linkedIn({role("Orbit", "Lead", "2025-01"), li.Experience[0], li.Experience[1]});
  a.layer("linkedin", again);
  base::Result<std::string> shown = a.b.Invoke("GetLinkedInSuggestions", "[]");
  ASSERT_TRUE(shown.has_value()) << shown.error().Message();
  store::LinkedInSuggestions read;
  ASSERT_TRUE(base::json::Unmarshal(*shown, read).has_value());
  EXPECT_EQ(read.BaselineHash, set.BaselineHash);
  EXPECT_NE(read.BaselineHash, baselineHash(again));
  ASSERT_EQ(read.OptimizeLinkedInResponse.ExperienceEdits.size(), 2u);
  EXPECT_EQ(read.OptimizeLinkedInResponse.ExperienceEdits[0].Index, 1);
  EXPECT_EQ(read.OptimizeLinkedInResponse.ExperienceEdits[1].Index, -1);
  base::Result<std::optional<store::LinkedInSuggestions>> kept = store::GetLinkedInSuggestions(*a.st);
  ASSERT_TRUE(kept.has_value() && kept->has_value());
  EXPECT_EQ((*kept)->OptimizeLinkedInResponse.ExperienceEdits[0].Index, 0);
}

TEST(LinkedInSuggestions, OneRunAtATime) {
  suggestionsApp a;
  a.layer("user", a.linkedIn({role("Acme", "Staff Engineer", "2022-01")}));
  a.layer("linkedin", a.linkedIn({role("Acme", "Staff Engineer", "2022-01")}));
  std::mutex mu;
  std::condition_variable cv;
  bool arrived = false, release = false;
  a.backend->Handle("POST", kOptimizePath, [&](const testserver::Request&) {
    std::unique_lock lock(mu);
    arrived = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return testserver::Reply::JSON(200, std::string(kAnswer));
  });
  auto first = std::async(std::launch::async, [&] { return a.b.Invoke("OptimizeLinkedIn", "[]"); });
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived; }));
  }
  EXPECT_EQ(a.refusal("OptimizeLinkedIn"), "LinkedIn suggestions are already being generated");
  // Reading the stored set is not held up by the run.
  base::Result<std::string> during = a.b.Invoke("GetLinkedInSuggestions", "[]");
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(*during, "null");
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  base::Result<std::string> done = first.get();
  EXPECT_TRUE(done.has_value()) << done.error().Message();
  EXPECT_EQ(a.sent(), 1);
  // The lock is free again once a run ended.
  EXPECT_TRUE(a.b.Invoke("OptimizeLinkedIn", "[]").has_value());
}

}  // namespace
}  // namespace kestrova::app
