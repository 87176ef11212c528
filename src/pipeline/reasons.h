#pragma once
// Per-job request state of the AI work done on the user's request (a score
// on demand, the reasons of a job scored without them), so that one job is
// never worked on twice at once and reasons once delivered are not asked
// for again in this process.
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace kestrova::pipeline {

enum class reasonState : unsigned char {
  none = 0,     // nothing runs, or what ran left no mark
  running = 1,  // a score on demand or a reasons request runs now
  done = 2,     // one completed in this process
};

inline constexpr std::string_view kReasonsTask = "job_reasons";
inline constexpr std::string_view kScoreFailedReason =
    "Filtered: couldn't be scored: the AI failed on it twice";

class scoreRequests {
 public:
  reasonState scoreRequestState(const std::string& id);
  // (previous state, started): refused while one runs, or when done and
  // refuse_done is set; otherwise the job's state becomes running.
  std::pair<reasonState, bool> startScoreRequest(const std::string& id, bool refuse_done);
  // none removes the entry; any other state is set.
  void finishScoreRequest(const std::string& id, reasonState state);

 private:
  std::mutex mu_;
  std::map<std::string, reasonState> reasons_;
};

// A claimed job's state, handed back on every way out: the state before,
// or whatever `finish` was set to (done after success).
class scoreClaim {
 public:
  scoreClaim(scoreRequests& r, std::string id, reasonState previous)
      : finish(previous), r_(r), id_(std::move(id)) {}
  ~scoreClaim() { r_.finishScoreRequest(id_, finish); }
  scoreClaim(const scoreClaim&) = delete;
  scoreClaim& operator=(const scoreClaim&) = delete;
  reasonState finish;

 private:
  scoreRequests& r_;
  std::string id_;
};

}  // namespace kestrova::pipeline
