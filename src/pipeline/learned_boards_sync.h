#pragma once
// Learned boards: the boards the user's own postings live on. Sightings are
// recorded in the store; the list goes with every board-picks request, and
// the boards not yet reported go to the backend in the background, one
// batch of 50 per run, at most one report at a time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ats/text/board_records.h"
#include "ats/text/learned_boards.h"
#include "ats/text/title_families.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"
#include "store/board_knowledge.h"
#include "store/store.h"

namespace kestrova::pipeline {

inline constexpr int64_t kReportBatch = 50;
inline constexpr base::Duration kReportTimeout = 15 * base::Second;

using ReportBoardsHook =
    std::function<base::Status(const base::Context&, const std::vector<ats::BoardReport>&)>;

struct LearnedOptions {
  store::Store* Store = nullptr;
  ReportBoardsHook ReportBoards;  // none: nothing is reported
  std::function<base::Time()> Now;
  // The title book filled for these titles (may give null: no families).
  // It is called under the run's pick lock, so it reads no more than the
  // store.
  std::function<const ats::Classifier*(const std::vector<std::string>& titles)> Titles;
  // Reads a posting's links as boards (boardOfLink in the program); none:
  // only a posting's own board is learned.
  ats::BoardLinkReader Links;
};

// The board a posting's link or apply link points to, from the address
// alone; nullopt for an address of no known board.
std::optional<jobs::Board> boardOfLink(std::string_view link);

class LearnedBoards {
 public:
  explicit LearnedBoards(LearnedOptions o) : o_(std::move(o)) {}
  ~LearnedBoards() { StopBackground(); }
  LearnedBoards(const LearnedBoards&) = delete;
  LearnedBoards& operator=(const LearnedBoards&) = delete;

  base::Status learnFrom(std::span<const jobs::Job> jobs);
  base::Status recordLearned(const std::vector<store::LearnedSighting>& sightings);
  std::vector<ats::PickLearned> learnedForPicks();
  void invalidateLearned();
  // Starts one background report unless one runs or the stop came.
  void startSyncLearned(const base::Context& ctx);
  void reportLearned(const base::Context& ctx);
  // Cancels a running report and waits for it; no report starts after.
  void StopBackground();

 private:
  LearnedOptions o_;
  std::mutex mu_;
  std::vector<ats::PickLearned> boards_;
  bool boardsOK_ = false;
  uint64_t gen_ = 0;
  std::atomic<bool> syncing_ = false;
  std::mutex syncMu_;
  bool stopped_ = false;
  base::CancelFunc stopSync_;
  std::jthread sync_;
};

}  // namespace kestrova::pipeline
