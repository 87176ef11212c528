#pragma once
// The discovery-and-screening stage of a run: boards are read and stored on
// the discovery thread while the screening thread picks up stored jobs.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ats/boards/discover.h"
#include "base/context.h"
#include "base/errors.h"
#include "jobs/job.h"
#include "pipeline/run.h"
#include "pipeline/service.h"

namespace kestrova::pipeline {

// The two signals between the threads: new jobs stored (one waiting value
// at most; raising never blocks) and discovery finished (stays raised).
class stageSignals {
 public:
  void raiseNew();
  void finish();
  bool finished();
  // Takes a waiting new-jobs value, if any.
  bool takeNew();
  // Waits for a new-jobs value or the end of discovery; false once ctx is done.
  bool wait(const base::Context& ctx);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool new_ = false;
  bool finished_ = false;
};

// The stage the run calls.
class discoveryStage final : public Discovery {
 public:
  base::Status Run(const base::Context& ctx, runState& rs, const profile::Profile& p,
                   const Settings& settings, const followUp* follow) override;
};

base::Status discoverAndScreen(const base::Context& ctx, runState& rs, const profile::Profile& p,
                               const Settings& settings, const followUp* follow);
base::Status discover(const base::Context& ctx, runState& rs, const std::vector<jobs::Board>& boards,
                      stageSignals& signals, std::span<const jobs::Board> configured,
                      const profile::Preferences& rules);
base::Status addBoardJobs(const base::Context& ctx, runState& rs, int64_t n,
                          const ats::BoardResult* result, std::vector<jobs::Job> postings,
                          const std::vector<base::Error>& errs,
                          std::span<const jobs::Board> configured,
                          const profile::Preferences& rules);
// The ids stored for the first time and how many of them the rules set aside.
base::Result<std::pair<std::vector<std::string>, int64_t>> storeNewJobs(
    runState& rs, std::vector<jobs::Job> postings, const profile::Preferences& rules);

// How long a board read counts as recent.
base::Duration boardWindow(std::string_view source);

// Why a board could not be read, from its error: "offline" (no connection),
// "timeout", "sign_in" (not signed in, or the backend refused the sign-in)
// or "other".
std::string boardFailure(const base::Error& err);

}  // namespace kestrova::pipeline
