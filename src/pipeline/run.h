#pragma once
// What one run's stages share, the progress event and the follow-up input.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/format.h"
#include "base/json.h"
#include "ats/text/relevance.h"
#include "pipeline/service.h"
#include "store/runs_usage.h"

namespace kestrova::pipeline {

struct verdictBasis;

// The payload of "pipeline:progress".
struct PipelineProgress {
  int64_t RunID = 0;
  std::string Stage;
  int64_t Done = 0;
  int64_t Total = 0;
  std::string Message;
  int64_t BoardsDone = 0;
  int64_t BoardsTotal = 0;
  int64_t Found = 0;
  int64_t Passed = 0;
  int64_t Scored = 0;
  // The run's boards that could not be read so far, by why (see
  // store::PipelineRun::BoardsFailed).
  std::map<std::string, int64_t> BoardsFailed;
};
KESTROVA_JSON(PipelineProgress,
    M("runId", &Self::RunID),
    M("stage", &Self::Stage),
    M("done", &Self::Done),
    M("total", &Self::Total),
    M("message", &Self::Message),
    M("boardsDone", &Self::BoardsDone),
    M("boardsTotal", &Self::BoardsTotal),
    M("found", &Self::Found),
    M("passed", &Self::Passed),
    M("scored", &Self::Scored),
    M("boardsFailed", &Self::BoardsFailed, OmitEmpty))

// The progress of a run at one step, from its counters.
PipelineProgress progressOf(const store::PipelineRun& run, std::string_view stage, int64_t done,
                            int64_t total, std::string_view message);

// A follow-up run's input: the boards to read again and what the main run
// used of its limits.
struct followUp {
  std::vector<Board> boards;
  int64_t scored = 0;
  int64_t tailored = 0;
};

// The error comes from the network between the program and a site.
bool siteUnreachable(const base::Error& e);

// The state a run's discovery and screening threads share.
struct runState {
  Service* s = nullptr;
  base::CancelFunc cancel;
  bool followUp = false;
  std::mutex mu;
  store::PipelineRun run;
  std::exception_ptr panicked;
  std::mutex pick;
  // Set by the discovery stage: the screening rules, the relevance scorer
  // and the role queries of the run's board pick.
  profile::Preferences rules;
  std::shared_ptr<const ats::Relevance> rel;
  std::vector<std::string> queries;
  // What rules and rel were made from; nullptr when unknown.
  std::shared_ptr<const verdictBasis> basis;

  void do_(const std::function<void(store::PipelineRun&)>& fn) {
    std::lock_guard lock(mu);
    fn(run);
  }
  // The run's errors whose cause lies on the way to a site (no connection,
  // no answer in time, a connection cut): shown with the run, never a
  // crash report. Guarded by mu.
  std::vector<std::string> unreachable;

  template <typename... A>
  void errorf(std::string_view format, const A&... args) {
    std::string text = base::Sprintf(format, args...);
    std::lock_guard lock(mu);
    run.Errors.push_back(std::move(text));
  }
  // As errorf, for an error caused by `cause`.
  template <typename... A>
  void causedf(const base::Error& cause, std::string_view format, const A&... args) {
    std::string text = base::Sprintf(format, args...);
    std::lock_guard lock(mu);
    if (siteUnreachable(cause)) unreachable.push_back(text);
    run.Errors.push_back(std::move(text));
  }
  void emit(std::string_view stage, int64_t done, int64_t total, std::string_view message);
  void picking(const std::function<void()>& fn) {
    std::lock_guard lock(pick);
    fn();
  }
  // Starts fn on a thread kept in threads; an exception is kept (the first
  // one), the run is cancelled and the thread ends.
  void spawn(std::vector<std::jthread>& threads, std::function<void()> fn);
  // Joins the threads and raises a kept exception again on this thread.
  void wait(std::vector<std::jthread>& threads);
};

}  // namespace kestrova::pipeline
