#pragma once
// The pipeline's one reader of job boards. Boards of "google_jobs" are
// saved searches run as the backend's job-search task; every other board is
// read by the job-board client. A search the backend answers with "pending"
// is parked while the other boards are read and read again in rounds within
// a waiting budget; one still pending at the end fails with ErrSearchPending.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ats/boards/client.h"
#include "ats/boards/discover.h"
#include "ats/boards/google_jobs.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"
#include "pipeline/tracker.h"
#include "tasks/search.h"

namespace kestrova::pipeline {

inline const base::Error ErrSearchPending = base::Error::New("search results are on their way");

// The detail of a pending search: how long the backend asked to wait. The
// error carrying it is also ErrSearchPending.
struct pendingError {
  base::Duration retryAfter{};
};
base::Error newPendingError(base::Duration retry_after);

struct DiscoverOptions {
  // Board key ("source:slug") to the time the board was last read.
  std::map<std::string, base::Time> Since;
  std::vector<std::string> Queries;
};

using ResultFunc = std::function<void(ats::BoardResult)>;

class Discoverer {
 public:
  virtual ~Discoverer() = default;
  // Every board's jobs in board order, and one error per failed board.
  virtual std::pair<std::vector<jobs::Job>, std::vector<base::Error>> Discover(
      const base::Context& ctx, const std::vector<jobs::Board>& boards) = 0;
};
class StreamDiscoverer {
 public:
  virtual ~StreamDiscoverer() = default;
  // Calls on_result once per board, on the caller's thread.
  virtual void DiscoverStream(const base::Context& ctx, const std::vector<jobs::Board>& boards,
                              const DiscoverOptions& options, const ResultFunc& on_result) = 0;
};
class DetailFetcher {
 public:
  virtual ~DetailFetcher() = default;
  virtual base::Result<jobs::Job> Details(const base::Context& ctx, const jobs::Job& job) = 0;
};
class JobSearcher {
 public:
  virtual ~JobSearcher() = default;
  virtual base::Result<tasks::SearchJobsResponse> SearchJobs(
      const base::Context& ctx, const ats::GoogleJobsSearch& search) = 0;
};

// Routes "google_jobs" boards to the job searcher, every other board to the
// board client.
class searchFetcher final : public ats::Fetcher,
                            public ats::Lister,
                            public ats::Detailer,
                            public ats::BoardHoster,
                            public PostingChecker {
 public:
  searchFetcher(ats::Fetcher* boards, JobSearcher* search, std::function<base::Time()> now)
      : boards_(boards), search_(search), now_(std::move(now)) {}
  base::Result<std::vector<jobs::Job>> Fetch(const base::Context& ctx,
                                             const jobs::Board& board) override;
  base::Result<std::vector<jobs::Job>> List(const base::Context& ctx, const jobs::Board& board,
                                            ats::ListOptions options) override;
  base::Result<jobs::Job> Details(const base::Context& ctx, const jobs::Job& job) override;
  std::string BoardHost(const jobs::Board& board) override;
  // The board client's posting check; every posting "unknown" over a
  // reader without one.
  void CheckPostings(const base::Context& ctx, std::span<const jobs::Job> postings,
                     const ats::CheckOptions& options, const CheckFunc& on_check) override;

 private:
  base::Result<std::vector<jobs::Job>> searchBoard(const base::Context& ctx,
                                                   const jobs::Board& board);
  ats::Fetcher* boards_;
  JobSearcher* search_;
  std::function<base::Time()> now_;
};

class ATSDiscoverer final : public Discoverer,
                            public StreamDiscoverer,
                            public DetailFetcher,
                            public PostingChecker {
 public:
  // The board reader (a searchFetcher built by NewATSDiscoverer).
  ats::Fetcher* Fetcher = nullptr;
  int64_t Concurrency = 0;         // 0 or less: 16
  int64_t PerHost = 0;             // 0 or less: 2
  base::Duration BoardTimeout{};   // 0: 60 s; negative: none in the first pass
  base::Duration PendingWait{};    // 0: 120 s; negative: no parking
  std::function<base::Status(const base::Context&, base::Duration)> sleep;  // sleepCtx

  std::pair<std::vector<jobs::Job>, std::vector<base::Error>> Discover(
      const base::Context& ctx, const std::vector<jobs::Board>& boards) override;
  void DiscoverStream(const base::Context& ctx, const std::vector<jobs::Board>& boards,
                      const DiscoverOptions& options, const ResultFunc& on_result) override;
  base::Result<jobs::Job> Details(const base::Context& ctx, const jobs::Job& job) override;
  // The posting check of the board reader (checkWith over Fetcher).
  void CheckPostings(const base::Context& ctx, std::span<const jobs::Job> postings,
                     const ats::CheckOptions& options, const CheckFunc& on_check) override;

  // What NewATSDiscoverer builds and the discoverer reads through.
  std::unique_ptr<ats::Client> client;
  std::unique_ptr<searchFetcher> fetcher;
};

// A discoverer over the given board reader, or over a new board client
// (with the fast-discovery limits when on) when fetcher is null.
std::unique_ptr<ATSDiscoverer> NewATSDiscoverer(ats::Fetcher* fetcher, JobSearcher* searcher);

// False only when "KESTROVA_FAST_DISCOVERY" trims to "0".
bool fastDiscoveryEnabled();

// Waits d or until ctx ends (then its error).
base::Status sleepCtx(const base::Context& ctx, base::Duration d);

}  // namespace kestrova::pipeline
