#pragma once
// A Service over a real store in a temporary folder, with a fixed time,
// events collected and crash reports recorded.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "pipeline/run.h"
#include "pipeline/service.h"
#include "store/job_test_support.h"
#include "store/queues.h"
#include "store/test_support.h"

namespace kestrova::pipeline::testing {

using store::testing::kT0;

struct Event {
  std::string name;
  std::string payload;
};

// A brain that answers every task with an empty record; fakes override
// what they need.
struct quietBrain : Brain {
  base::Result<tasks::AnswerQuestionResponse> Answer(const base::Context&,
                                                     tasks::AnswerQuestionRequest) override {
    return tasks::AnswerQuestionResponse{};
  }
  base::Result<tasks::JobReasonsResponse> JobReasons(const base::Context&, const profile::Profile&,
                                                     const jobs::Job&) override {
    return tasks::JobReasonsResponse{};
  }
  base::Result<tasks::ScoreJobResponse> Score(const base::Context&, const profile::Profile&,
                                              const jobs::Job&) override {
    return tasks::ScoreJobResponse{};
  }
  base::Result<tasks::TailorResumeResponse> Tailor(const base::Context&, const profile::Profile&,
                                                   const jobs::Job&) override {
    return tasks::TailorResumeResponse{};
  }
};

// Reads a pending description the way the screening's reader does: `read`
// completes the posting (or fails), the result is stored and the record
// given back with it; LinkedIn postings are left to the LinkedIn window.
inline DetailsFunc pendingReader(store::Store& st, base::Time at,
                                 std::function<base::Status(jobs::Job&)> read) {
  return [&st, at, read](const base::Context&,
                         const store::JobRecord& rec) -> base::Result<store::JobRecord> {
    if (!rec.Job.DetailsPending || rec.Job.Source == "linkedin") return rec;
    store::JobRecord out = rec;
    TRY(read(out.Job));
    out.Job.DetailsPending = false;
    TRY(store::SaveJobDetails(st, out.Job, at));
    return out;
  };
}

struct Harness {
  store::testing::TempStore ts;
  FakeClock clock{kT0};
  std::mutex mu;
  std::vector<Event> events;
  std::vector<std::string> crashes;
  std::vector<std::string> runErrors;
  profile::Profile prof = profile::New();

  Options options() {
    Options o;
    o.Store = ts.store.get();
    o.Now = [this] { return clock.Now(); };
    o.Clock = &clock;
    o.Profiles = [this](const base::Context&) -> base::Result<profile::Profile> { return prof; };
    o.Emit = [this](std::string_view name, const std::string& payload) {
      std::lock_guard lock(mu);
      events.push_back({std::string(name), payload});
    };
    o.Report = [this](std::string_view label, std::string_view panic, std::string_view) {
      std::lock_guard lock(mu);
      crashes.push_back(std::string(label) + ": " + std::string(panic));
    };
    o.ReportRunError = [this](std::string_view text) {
      std::lock_guard lock(mu);
      runErrors.emplace_back(text);
    };
    return o;
  }
  std::unique_ptr<Service> make(Options o) {
    auto s = Service::New(std::move(o));
    EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().Message());
    return s ? std::move(*s) : nullptr;
  }
  std::unique_ptr<Service> make() { return make(options()); }
  std::vector<Event> eventsNamed(std::string_view name) {
    std::lock_guard lock(mu);
    std::vector<Event> out;
    for (const auto& e : events) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }
  // The "pipeline:progress" payloads of one stage, in order.
  std::vector<PipelineProgress> progressOfStage(std::string_view stage) {
    std::vector<PipelineProgress> out;
    for (const auto& e : eventsNamed("pipeline:progress")) {
      PipelineProgress p;
      EXPECT_TRUE(base::json::Unmarshal(e.payload, p).has_value());
      if (p.Stage == stage) out.push_back(p);
    }
    return out;
  }
};

}  // namespace kestrova::pipeline::testing
