// The board discoverer: Google Jobs searches through the backend, all other
// boards through the board client, pending searches parked and re-read.
#include "pipeline/discoverer.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "base/format.h"
#include "base/text.h"

namespace kestrova::pipeline {

namespace {
// Boards are read in two passes. DiscoverStream hands each board to a read function that goes
// through searchFetcher, which sends it to the job searcher or the board client by its source. A
// search answered with a pendingError is set aside in the first pass, then re-read in timed rounds
// until it settles or the waiting budget is spent. Results leave through one report step that adds
// the board key to errors. The plain Discover path has no parking, so a pending search comes back
// there as an error.
constexpr std::string_view kGoogleJobs = "google_jobs";
// Stands in for an unset or negative BoardTimeout when parked searches are re-read.
constexpr base::Duration kDefaultBoardTimeout = 60 * base::Second;
constexpr base::Duration kDefaultPendingWait = 120 * base::Second;
// Lower bound of one wait, so a retry time of zero does not turn the rounds into a busy loop.
constexpr base::Duration kMinPendingStep = 15 * base::Second;

// Null both for no error and for an error of another kind, so callers need a single test.
const pendingError* pendingOf(const std::optional<base::Error>& err) {
  return err ? base::As<pendingError>(*err) : nullptr;
}
}  // namespace

// Carries ErrSearchPending as its cause, so base::Is recognises the state while base::As gives the
// retry time.
base::Error newPendingError(base::Duration retry_after) {
  return base::Error::Typed(pendingError{retry_after}, ErrSearchPending.Message(),
                            {ErrSearchPending});
}

// An unset or empty variable, or a value such as "false", leaves the fast limits on.
bool fastDiscoveryEnabled() {
  const char* v = std::getenv("KESTROVA_FAST_DISCOVERY");
  return v == nullptr || base::TrimSpace(v) != "0";
}

base::Status sleepCtx(const base::Context& ctx, base::Duration d) { return base::SleepFor(ctx, d); }

// ---- searchFetcher ----

base::Result<std::vector<jobs::Job>> searchFetcher::searchBoard(const base::Context& ctx,
                                                                const jobs::Board& board) {
  // The slug is parsed first, so a malformed search reports its parse error even when no searcher
  // is set.
  TRY_ASSIGN(ats::GoogleJobsSearch search, ats::ParseGoogleJobsSearch(board.Slug));
  if (search_ == nullptr) {
    return base::Fail(base::Error::New("google_jobs: searches need the backend account"));
  }
  TRY_ASSIGN(tasks::SearchJobsResponse answer, search_->SearchJobs(ctx, search));
  if (answer.Pending) {
    // A negative retry time counts as zero; DiscoverStream later raises it to its minimum step.
    int64_t secs = std::max<int64_t>(answer.RetryAfterSeconds, 0);
    return base::Fail(newPendingError(base::Second * secs));
  }
  // One stamp is taken for the whole answer, so its jobs share the same FetchedAt.
  base::Time stamp = now_().UTC();
  for (auto& j : answer.Jobs) j.FetchedAt = stamp;
  return std::move(answer.Jobs);
}

base::Result<std::vector<jobs::Job>> searchFetcher::Fetch(const base::Context& ctx,
                                                          const jobs::Board& board) {
  if (board.Source == kGoogleJobs) {
    auto jobs = searchBoard(ctx, board);
    // The %w keeps the cause reachable, which pendingOf needs to find the pendingError under this
    // prefix.
    if (!jobs) return base::Fail(base::Errorf("%s/%s: %w", board.Source, board.Slug, jobs.error()));
    return jobs;
  }
  return boards_->Fetch(ctx, board);
}

base::Result<std::vector<jobs::Job>> searchFetcher::List(const base::Context& ctx,
                                                         const jobs::Board& board,
                                                         ats::ListOptions options) {
  // A Google Jobs search ignores the list options: it goes to Fetch, and the caller's coverage
  // stays untouched. So does a board whose reader cannot list.
  if (board.Source != kGoogleJobs) {
    if (auto* l = dynamic_cast<ats::Lister*>(boards_)) return l->List(ctx, board, std::move(options));
  }
  return Fetch(ctx, board);
}

base::Result<jobs::Job> searchFetcher::Details(const base::Context& ctx, const jobs::Job& job) {
  // Over a reader without details the job comes back as it was given, not as an error.
  if (auto* d = dynamic_cast<ats::Detailer*>(boards_)) return d->Details(ctx, job);
  return job;
}

std::string searchFetcher::BoardHost(const jobs::Board& board) {
  // All saved searches share one host key, so the per-host limit applies to them together.
  if (board.Source == kGoogleJobs) return std::string(kGoogleJobs);
  if (auto* h = dynamic_cast<ats::BoardHoster*>(boards_)) return h->BoardHost(board);
  return board.Source;
}

// ---- ATSDiscoverer ----

std::unique_ptr<ATSDiscoverer> NewATSDiscoverer(ats::Fetcher* fetcher, JobSearcher* searcher) {
  auto d = std::make_unique<ATSDiscoverer>();
  auto now = [] { return base::SystemClock().Now(); };
  // Only a client built here gets the fast limits; with a given reader the limits keep their
  // defaults. The given reader and the searcher are held as raw pointers and must outlive the
  // discoverer.
  if (fetcher == nullptr) {
    d->client = ats::NewClient();
    if (fastDiscoveryEnabled()) {
      d->client->PerHost = 8;
      d->client->DetailConcurrency = 12;
      d->Concurrency = 48;
      d->PerHost = 8;
    }
    fetcher = d->client.get();
  }
  d->fetcher = std::make_unique<searchFetcher>(fetcher, searcher, now);
  d->Fetcher = d->fetcher.get();
  return d;
}

std::pair<std::vector<jobs::Job>, std::vector<base::Error>> ATSDiscoverer::Discover(
    const base::Context& ctx, const std::vector<jobs::Board>& boards) {
  ats::Discovered found = ats::Discover(ctx, *Fetcher, boards, Concurrency);
  std::vector<jobs::Job> all;
  std::vector<base::Error> errs;
  // The results are looked up by key, so walking the input list restores the board order.
  for (const auto& b : boards) {
    std::string key = ats::boardKey(b);
    if (auto it = found.Jobs.find(key); it != found.Jobs.end()) {
      all.insert(all.end(), it->second.begin(), it->second.end());
      found.Jobs.erase(it);  // a board listed twice gives its jobs once
    }
    if (auto it = found.Errs.find(key); it != found.Errs.end()) {
      errs.push_back(base::Errorf("%s: %w", key, it->second));
      found.Errs.erase(it);
    }
  }
  return {std::move(all), std::move(errs)};
}

base::Result<jobs::Job> ATSDiscoverer::Details(const base::Context& ctx, const jobs::Job& job) {
  if (auto* d = dynamic_cast<ats::Detailer*>(Fetcher)) return d->Details(ctx, job);
  return job;
}

void ATSDiscoverer::DiscoverStream(const base::Context& ctx, const std::vector<jobs::Board>& boards,
                                   const DiscoverOptions& options, const ResultFunc& on_result) {
  auto* lister = dynamic_cast<ats::Lister*>(Fetcher);
  auto* hoster = dynamic_cast<ats::BoardHoster*>(Fetcher);
  // The search error of a listing that otherwise succeeded travels beside
  // its jobs: the engine's fetch function carries one outcome, so the
  // listing's coverage is read again here through a per-call wrapper.
  std::mutex cov_mu;
  std::map<std::string, base::Error> search_errs;
  // The engine may call this from several threads, hence the lock around search_errs. The search
  // error is stored before the read returns, so report can find it when the board's result
  // arrives.
  ats::FetchFunc read = [&](const base::Context& c,
                            const jobs::Board& b) -> base::Result<std::vector<jobs::Job>> {
    if (lister == nullptr) return Fetcher->Fetch(c, b);
    ats::ListCoverage coverage;
    ats::ListOptions lo;
    // A board without a recorded time keeps the default Since.
    if (auto it = options.Since.find(ats::boardKey(b)); it != options.Since.end()) lo.Since = it->second;
    lo.Queries = options.Queries;
    lo.Coverage = &coverage;
    auto jobs = lister->List(c, b, std::move(lo));
    if (jobs && coverage.SearchErr) {
      std::lock_guard lock(cov_mu);
      search_errs.insert_or_assign(
          ats::boardKey(b),
          base::Errorf("searching it for your roles: %w (its newest postings are in)",
                       *coverage.SearchErr));
    }
    return jobs;
  };
  auto report = [&](ats::BoardResult r) {
    std::string key = ats::boardKey(r.Board);
    // A failed read keeps its own error. For a successful one the stored search error is attached
    // and erased, so the result can carry both jobs and an error.
    if (!r.Err) {
      std::lock_guard lock(cov_mu);
      if (auto it = search_errs.find(key); it != search_errs.end()) {
        r.Err = it->second;
        search_errs.erase(it);
      }
    }
    if (r.Err) r.Err = base::Errorf("%s: %w", key, *r.Err);
    on_result(std::move(r));
  };

  std::vector<jobs::Board> parked;
  base::Duration wait{};
  // Zero still parks, with the default budget; only a negative value sends pending errors straight
  // to report.
  bool park = PendingWait >= base::Duration{};
  ats::DiscoverLimits limits{.Total = Concurrency, .PerHost = PerHost, .BoardTimeout = BoardTimeout};
  if (hoster != nullptr) limits.HostKey = [hoster](const jobs::Board& b) { return hoster->BoardHost(b); };
  ats::DiscoverStream(ctx, read, boards, [&](ats::BoardResult r) {
    if (park) {
      // The board is not reported yet, and the longest retry time asked for sets the first wait.
      if (const pendingError* pe = pendingOf(r.Err)) {
        parked.push_back(r.Board);
        wait = std::max(wait, pe->retryAfter);
        return;
      }
    }
    report(std::move(r));
  }, limits);

  // awaitPending: rounds of waiting and re-reading the parked searches.
  base::Duration budget = PendingWait == base::Duration{} ? kDefaultPendingWait : PendingWait;
  base::Duration per_board = BoardTimeout > base::Duration{} ? BoardTimeout : kDefaultBoardTimeout;
  base::Duration waited{};
  auto sleeper = sleep ? sleep : sleepCtx;
  while (!parked.empty() && !ctx.Done()) {
    base::Duration step = std::max(wait, kMinPendingStep);
    waited += step;
    // The step is counted before it is slept, so a wait that would pass the budget is not begun.
    // With 120 s and searches asking for 50 s, rounds run at 50 and 100, and 150 ends the loop.
    // Time spent reading is not counted.
    if (waited > budget) break;
    if (!sleeper(ctx, step) || ctx.Done()) break;
    // Reset so the next wait depends only on what this round's answers ask for.
    wait = base::Duration{};
    std::vector<jobs::Board> again;
    for (const auto& b : parked) {
      base::Time start = base::SystemClock().Now();
      // Re-reads run one after another outside the engine, so each needs its own timeout here.
      auto [bctx, bcancel] = base::WithTimeout(ctx, per_board);
      auto jobs = read(bctx, b);
      bcancel();
      ats::BoardResult r{.Board = b, .Took = base::SystemClock().Now().Sub(start)};
      if (jobs) {
        r.Jobs = std::move(*jobs);
      } else {
        r.Err = jobs.error();
      }
      if (const pendingError* pe = pendingOf(r.Err)) {
        again.push_back(b);
        wait = std::max(wait, pe->retryAfter);
        continue;
      }
      report(std::move(r));
    }
    parked = std::move(again);
  }
  // Reached when the budget runs out or ctx ends; these boards still get their one result, with no
  // jobs.
  for (const auto& b : parked) report(ats::BoardResult{.Board = b, .Err = ErrSearchPending});
}

}  // namespace kestrova::pipeline
