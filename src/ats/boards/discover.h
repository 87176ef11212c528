#pragma once
// Reading many boards at once: the boards of a run are fetched at once
// under three limits (boards in flight in all, boards in flight per host,
// time per board), and each board's outcome is reported the moment the
// board ends. The boards are read on the process's reader threads, which
// serve one board after another and are kept from run to run (a thread
// start costs more than a quick board); a call returns only once every board
// it started has ended.
//
//   ats::DiscoverStream(ctx, fetch, boards, [&](ats::BoardResult r) {
//     store(r);                                  // on the calling thread only
//   }, {.Total = 16, .PerHost = 2, .BoardTimeout = 60 * base::Second});
//
//   ats::Discovered all = ats::Discover(ctx, client, boards, 0);   // all.Jobs, all.Errs
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ats/boards/client.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"

namespace kestrova::ats {

// The outcome of one board.
struct BoardResult {
  jobs::Board Board{};
  std::vector<jobs::Job> Jobs{};    // empty when the board failed or never started
  std::optional<base::Error> Err{};  // why the board failed
  base::Duration Took{};             // from the start of its fetch to the end; 0 if never started
};

// Reads one board. Called on the board's own thread, several at once.
using FetchFunc = std::function<base::Result<std::vector<jobs::Job>>(const base::Context&,
                                                                     const jobs::Board&)>;
// The host key of a board: boards with one key share one per-host limit.
using HostKeyFunc = std::function<std::string(const jobs::Board&)>;
// Receives one board's outcome. Called on the caller's thread only, one
// call at a time; an exception it throws is logged and the run goes on.
using ReportFunc = std::function<void(BoardResult)>;

struct DiscoverLimits {
  int64_t Total = 0;              // boards in flight at once; 0 or less: 16
  int64_t PerHost = 0;            // boards in flight per host key; 0 or less: 2
  base::Duration BoardTimeout{};  // per board; exactly 0: 60 s; negative: none
  HostKeyFunc HostKey{};          // absent: the board's Source
};

// Reads every board and reports each exactly once, then returns. Boards
// start in input order, except that among the boards whose host has room
// the first board of the host with the most boards still waiting goes first
// (so the busiest hosts work from the start). A board that runs out of its
// own time while the run goes on fails with the fetch's error followed by
// " (gave up after 1m0s)" (the limit as a duration), still wrapping it.
// Once ctx is done the boards not yet started are reported at once with
// ctx's error and zero duration, and the call still waits for every board
// in flight and reports it.
void DiscoverStream(const base::Context& ctx, const FetchFunc& fetch,
                    std::span<const jobs::Board> boards, const ReportFunc& report,
                    const DiscoverLimits& limits = {});

// The reader threads the process keeps now, reading a board or idle.
int64_t ReaderThreads();

// "source:slug" of a board, the key of Discover's maps.
std::string boardKey(const jobs::Board& board);

struct Discovered {
  std::map<std::string, std::vector<jobs::Job>> Jobs;  // boards that succeeded
  std::map<std::string, base::Error> Errs;             // boards that failed
};

// DiscoverStream over the fetcher's Fetch with the default per-host limit,
// no per-board time limit, and the fetcher's BoardHost as the host key when
// it is a BoardHoster.
Discovered Discover(const base::Context& ctx, Fetcher& fetcher, std::span<const jobs::Board> boards,
                    int64_t total);

}  // namespace kestrova::ats
