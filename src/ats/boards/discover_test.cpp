// DiscoverStream against a fake fetcher: no HTTP, only what the scheduler
// does with the boards it is given.
#include "ats/boards/discover.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/log.h"
#include "base/sync.h"

namespace kestrova::ats {
namespace {

using ::testing::ElementsAre;

inline const base::Error ErrFetchFailed = base::Error::New("fake: board failed");

jobs::Board board(std::string source, std::string slug) {
  return jobs::Board{std::move(source), std::move(slug), ""};
}

std::vector<std::string> keysOf(const std::vector<jobs::Board>& boards) {
  std::vector<std::string> keys;
  for (const jobs::Board& b : boards) keys.push_back(boardKey(b));
  return keys;
}

// A latch that a test opens; waiting on it ends early when the context is
// done, and gives up after a few seconds so that a fault cannot hang the run.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> g(mu_);
    open_ = true;
    cv_.notify_all();
  }
  // True when opened; false when ctx ended or the wait gave up.
  bool Wait(const base::Context& ctx) {
    auto [c, cancel] = base::WithTimeout(ctx, 5 * base::Second);
    std::unique_lock<std::mutex> lock(mu_);
    bool opened = base::WaitFor(c, lock, cv_, [&] { return open_; }).has_value();
    cancel();
    return opened;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Counts boards in flight, in all and per host (the source), keeps the
// highest counts seen and the order in which fetches started, and lets a
// test decide what each fetch does.
class FakeFetcher {
 public:
  using Body = std::function<base::Result<std::vector<jobs::Job>>(const base::Context&,
                                                                  const jobs::Board&)>;
  explicit FakeFetcher(Body body, std::function<std::string(const jobs::Board&)> host = nullptr)
      : body_(std::move(body)), host_(std::move(host)) {
    if (!host_) host_ = [](const jobs::Board& b) { return b.Source; };
  }

  FetchFunc Func() {
    return [this](const base::Context& ctx, const jobs::Board& b) { return Fetch(ctx, b); };
  }

  base::Result<std::vector<jobs::Job>> Fetch(const base::Context& ctx, const jobs::Board& b) {
    {
      std::lock_guard<std::mutex> g(mu_);
      started_.push_back(boardKey(b));
      max_total_ = std::max(max_total_, ++total_);
      int64_t& host = per_host_[host_(b)];
      max_per_host_[host_(b)] = std::max(max_per_host_[host_(b)], ++host);
      deadlines_[boardKey(b)] = ctx.Deadline();
    }
    base::Result<std::vector<jobs::Job>> r = body_(ctx, b);
    std::lock_guard<std::mutex> g(mu_);
    --total_;
    --per_host_[host_(b)];
    return r;
  }

  std::vector<std::string> started() {
    std::lock_guard<std::mutex> g(mu_);
    return started_;
  }
  int64_t maxTotal() {
    std::lock_guard<std::mutex> g(mu_);
    return max_total_;
  }
  int64_t maxPerHost(const std::string& host) {
    std::lock_guard<std::mutex> g(mu_);
    return max_per_host_[host];
  }
  std::optional<base::Time> deadlineOf(const std::string& key) {
    std::lock_guard<std::mutex> g(mu_);
    return deadlines_.at(key);
  }
  int64_t inFlight() {
    std::lock_guard<std::mutex> g(mu_);
    return total_;
  }

 private:
  Body body_;
  std::function<std::string(const jobs::Board&)> host_;
  std::mutex mu_;
  std::vector<std::string> started_;
  int64_t total_ = 0, max_total_ = 0;
  std::map<std::string, int64_t> per_host_, max_per_host_;
  std::map<std::string, std::optional<base::Time>> deadlines_;
};

// One job per board, after an optional pause.
FakeFetcher::Body oneJobAfter(base::Duration pause) {
  return [pause](const base::Context& ctx, const jobs::Board& b)
             -> base::Result<std::vector<jobs::Job>> {
    TRY(base::SleepFor(ctx, pause));
    jobs::Job j;
    j.ID = boardKey(b) + ":1";
    return std::vector<jobs::Job>{j};
  };
}

// One job per board, once `n` fetches have started at once (so that the
// highest counts are reached whatever the threads' timing; fewer boards
// allowed in flight make the first ones fail after a few seconds), then
// after a pause that keeps the boards started later overlapping too.
FakeFetcher::Body togetherThen(int64_t n, base::Duration pause) {
  struct State {
    Gate gate;
    std::atomic<int64_t> entered{0};
  };
  auto state = std::make_shared<State>();
  return [state, n, pause](const base::Context& ctx, const jobs::Board& b)
             -> base::Result<std::vector<jobs::Job>> {
    if (++state->entered >= n) state->gate.Open();
    if (!state->gate.Wait(ctx)) return base::Fail(base::Error::New("never that many at once"));
    return oneJobAfter(pause)(ctx, b);
  };
}

// What the report callback saw, in order.
struct Reports {
  std::vector<BoardResult> results;
  ReportFunc Func() {
    return [this](BoardResult r) { results.push_back(std::move(r)); };
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const BoardResult& r : results) out.push_back(boardKey(r.Board));
    return out;
  }
};

TEST(DiscoverStream, EmptyListReportsNothing) {
  FakeFetcher fake(oneJobAfter({}));
  int calls = 0;
  DiscoverStream(base::Background(), fake.Func(), {}, [&](BoardResult) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(fake.started().empty());
}

TEST(DiscoverStream, EveryBoardReportedOnceWithItsJobsAndTime) {
  FakeFetcher fake([](const base::Context& ctx, const jobs::Board& b)
                       -> base::Result<std::vector<jobs::Job>> {
    TRY(base::SleepFor(ctx, 20 * base::Millisecond));
    if (b.Slug == "bad") return base::Fail(base::Wrap(ErrFetchFailed, "lever/bad"));
    return oneJobAfter({})(ctx, b);
  });
  std::vector<jobs::Board> boards = {board("greenhouse", "a"), board("lever", "bad"),
                                     board("lever", "b"), board("ashby", "c")};
  Reports seen;
  DiscoverStream(base::Background(), fake.Func(), boards, seen.Func());
  ASSERT_EQ(seen.results.size(), 4u);
  EXPECT_THAT(seen.keys(), ::testing::UnorderedElementsAreArray(keysOf(boards)));
  for (const BoardResult& r : seen.results) {
    EXPECT_GE(r.Took, 20 * base::Millisecond) << boardKey(r.Board);
    if (r.Board.Slug == "bad") {
      ASSERT_TRUE(r.Err);
      EXPECT_TRUE(base::Is(*r.Err, ErrFetchFailed));
      EXPECT_EQ(r.Err->Message(), "lever/bad: fake: board failed");
      EXPECT_TRUE(r.Jobs.empty());
    } else {
      EXPECT_FALSE(r.Err) << r.Err->Message();
      ASSERT_EQ(r.Jobs.size(), 1u);
      EXPECT_EQ(r.Jobs[0].ID, boardKey(r.Board) + ":1");
    }
  }
}

TEST(DiscoverStream, PerHostLimitHoldsUnderTheTotal) {
  FakeFetcher fake(togetherThen(4, 20 * base::Millisecond));
  std::vector<jobs::Board> boards;
  for (int i = 0; i < 5; ++i) boards.push_back(board("lever", std::to_string(i)));
  for (int i = 0; i < 3; ++i) boards.push_back(board("ashby", std::to_string(i)));
  Reports seen;
  DiscoverStream(base::Background(), fake.Func(), boards, seen.Func());
  ASSERT_EQ(seen.results.size(), 8u);
  for (const BoardResult& r : seen.results) EXPECT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(fake.maxPerHost("lever"), 2);
  EXPECT_EQ(fake.maxPerHost("ashby"), 2);
  EXPECT_EQ(fake.maxTotal(), 4);

  // The total limit binds when it is the smaller one; a host key other than
  // the source groups boards differently.
  FakeFetcher grouped(togetherThen(3, 20 * base::Millisecond));
  DiscoverStream(base::Background(), grouped.Func(), boards, Reports().Func(),
                 {.Total = 3, .PerHost = 5, .HostKey = [](const jobs::Board&) { return "one"; }});
  EXPECT_EQ(grouped.maxTotal(), 3);
  FakeFetcher one_host(togetherThen(1, 20 * base::Millisecond));
  DiscoverStream(base::Background(), one_host.Func(), boards, Reports().Func(),
                 {.Total = 16, .PerHost = 1, .HostKey = [](const jobs::Board&) { return "one"; }});
  EXPECT_EQ(one_host.maxTotal(), 1);
}

TEST(DiscoverStream, StartOrderFavoursTheHostWithMostBoardsWaiting) {
  struct Case {
    std::vector<jobs::Board> boards;
    int64_t total, per_host;
    std::vector<std::string> want;
  };
  auto A = [](int n) { return board("A", std::to_string(n)); };
  auto B = [](int n) { return board("B", std::to_string(n)); };
  auto C = [](int n) { return board("C", std::to_string(n)); };
  const std::vector<Case> cases = {
      {{A(1), B(1), A(2)}, 1, 2, {"A:1", "B:1", "A:2"}},
      {{B(1), A(1), A(2)}, 1, 2, {"A:1", "B:1", "A:2"}},
      {{C(1), B(1), B(2), A(1), A(2), A(3)}, 1, 2,
       {"A:1", "B:1", "A:2", "C:1", "B:2", "A:3"}},
      // A host whose one place is taken waits out of the choice and comes
      // back to it, with its count then, once its board has ended.
      {{C(1), B(1), B(2), A(1), A(2), A(3)}, 1, 1,
       {"A:1", "B:1", "A:2", "C:1", "B:2", "A:3"}},
      {{A(1), A(2), A(3), B(1), B(2), C(1)}, 1, 1,
       {"A:1", "A:2", "B:1", "A:3", "B:2", "C:1"}},
      // One at a time per host, two in all: the busiest hosts start first,
      // each keeping its boards' order.
      {{C(1), B(1), B(2), A(1), A(2), A(3)}, 2, 1, {"A:1", "B:1"}},
  };
  for (const Case& c : cases) {
    // The first boards wait until all of them have started, so that none
    // ends (and lets another start) before the first pass is over.
    Gate first_pass;
    std::atomic<int64_t> entered{0};
    FakeFetcher fake([&](const base::Context& ctx, const jobs::Board& b)
                         -> base::Result<std::vector<jobs::Job>> {
      if (++entered >= c.total) first_pass.Open();
      if (!first_pass.Wait(ctx)) return base::Fail(base::Error::New("first pass never ended"));
      return oneJobAfter({})(ctx, b);
    });
    Reports seen;
    DiscoverStream(base::Background(), fake.Func(), c.boards, seen.Func(),
                   {.Total = c.total, .PerHost = c.per_host});
    std::vector<std::string> started = fake.started();
    if (c.total == 1) {
      EXPECT_EQ(started, c.want) << ::testing::PrintToString(keysOf(c.boards));
      EXPECT_EQ(seen.keys(), c.want);  // one at a time: reports follow the starts
    } else {
      ASSERT_GE(started.size(), 2u);
      EXPECT_THAT(std::vector<std::string>(started.begin(), started.begin() + 2),
                  ::testing::UnorderedElementsAreArray(c.want));
    }
    EXPECT_EQ(seen.results.size(), c.boards.size());
  }
}

TEST(DiscoverStream, CancelledBeforeTheCallReportsEveryBoardUnfetched) {
  FakeFetcher fake(oneJobAfter({}));
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  std::vector<jobs::Board> boards = {board("B", "1"), board("A", "1"), board("A", "2")};
  Reports seen;
  DiscoverStream(ctx, fake.Func(), boards, seen.Func());
  EXPECT_TRUE(fake.started().empty());
  EXPECT_EQ(seen.keys(), keysOf(boards));  // input order
  for (const BoardResult& r : seen.results) {
    ASSERT_TRUE(r.Err);
    EXPECT_TRUE(base::Is(*r.Err, base::Canceled));
    EXPECT_EQ(r.Took, base::Duration{});
    EXPECT_TRUE(r.Jobs.empty());
  }
}

TEST(DiscoverStream, CancelMidRunReportsPendingAtOnceAndWaitsForTheRest) {
  // The fetches ignore the cancellation until every pending board has been
  // reported: the pending boards must not wait for the boards in flight.
  Gate release;
  base::WithCancelResult run = base::WithCancel(base::Background());
  std::atomic<int> fetched{0};
  FakeFetcher fake([&](const base::Context&, const jobs::Board& b)
                       -> base::Result<std::vector<jobs::Job>> {
    if (++fetched == 2) run.cancel();
    if (!release.Wait(base::Background())) return base::Fail(base::Error::New("gate never opened"));
    return base::Fail(base::Wrap(ErrFetchFailed, b.Slug));
  });
  std::vector<jobs::Board> boards;
  for (int i = 0; i < 6; ++i) boards.push_back(board("h" + std::to_string(i), std::to_string(i)));
  Reports seen;
  int cancelled = 0;
  DiscoverStream(run.ctx, fake.Func(), boards,
                 [&](BoardResult r) {
                   if (r.Err && base::Is(*r.Err, base::Canceled) && r.Took == base::Duration{}) {
                     if (++cancelled == 4) release.Open();
                   }
                   seen.results.push_back(std::move(r));
                 },
                 {.Total = 2});
  EXPECT_EQ(fake.started().size(), 2u);
  ASSERT_EQ(seen.results.size(), 6u);
  EXPECT_THAT(seen.keys(), ::testing::UnorderedElementsAreArray(keysOf(boards)));
  EXPECT_EQ(cancelled, 4);
  // The two in flight come last, with what their fetch returned.
  for (size_t i = 4; i < 6; ++i) {
    ASSERT_TRUE(seen.results[i].Err);
    EXPECT_TRUE(base::Is(*seen.results[i].Err, ErrFetchFailed))
        << seen.results[i].Err->Message();
    EXPECT_THAT(seen.results[i].Err->Message(), ::testing::Not(::testing::HasSubstr("gave up")));
  }
}

TEST(DiscoverStream, CancelAtAnyMomentReportsEveryBoardOnce) {
  for (int cancel_at = 1; cancel_at <= 12; ++cancel_at) {
    base::WithCancelResult run = base::WithCancel(base::Background());
    std::atomic<int> fetched{0};
    FakeFetcher fake([&](const base::Context& ctx, const jobs::Board& b)
                         -> base::Result<std::vector<jobs::Job>> {
      if (++fetched == cancel_at) run.cancel();
      return oneJobAfter(base::Millisecond)(ctx, b);
    });
    std::vector<jobs::Board> boards;
    for (int i = 0; i < 12; ++i) boards.push_back(board("h" + std::to_string(i % 3), std::to_string(i)));
    Reports seen;
    DiscoverStream(run.ctx, fake.Func(), boards, seen.Func(), {.Total = 4});
    EXPECT_THAT(seen.keys(), ::testing::UnorderedElementsAreArray(keysOf(boards))) << cancel_at;
    size_t never_started = 0;
    for (const BoardResult& r : seen.results) {
      if (r.Took == base::Duration{} && r.Err && base::Is(*r.Err, base::Canceled)) ++never_started;
    }
    EXPECT_EQ(never_started + fake.started().size(), boards.size()) << cancel_at;
    EXPECT_GE(fake.started().size(), static_cast<size_t>(cancel_at));
  }
}

TEST(DiscoverStream, BoardTimeLimit) {
  // A fetch that honours its context and wraps the context's error.
  FakeFetcher fake([](const base::Context& ctx, const jobs::Board& b)
                       -> base::Result<std::vector<jobs::Job>> {
    if (b.Slug == "quick") return std::vector<jobs::Job>{};
    if (!base::SleepFor(ctx, 10 * base::Second)) return base::Fail(base::Wrap(ErrFetchFailed, b.Slug));
    return std::vector<jobs::Job>{};
  });
  std::vector<jobs::Board> boards = {board("lever", "slow"), board("ashby", "quick")};
  Reports seen;
  DiscoverStream(base::Background(), fake.Func(), boards, seen.Func(),
                 {.BoardTimeout = 15 * base::Millisecond});
  ASSERT_EQ(seen.results.size(), 2u);
  for (const BoardResult& r : seen.results) {
    if (r.Board.Slug == "quick") {
      EXPECT_FALSE(r.Err);
      continue;
    }
    ASSERT_TRUE(r.Err);
    EXPECT_EQ(r.Err->Message(),
              "slow: fake: board failed (gave up after 15ms)");
    EXPECT_TRUE(base::Is(*r.Err, ErrFetchFailed));  // still wraps the fetch error
    // Cut by the limit long before the fetch's own 10 s; the exact time is
    // measured from the board's start, a moment before its deadline is set.
    EXPECT_LT(r.Took, 5 * base::Second);
  }

  // The default limit is 60 s; a negative one is none.
  FakeFetcher quick(oneJobAfter({}));
  base::Time before = base::Now();
  const std::vector<jobs::Board> quick_only = {boards[1]};
  DiscoverStream(base::Background(), quick.Func(), quick_only, Reports().Func());
  std::optional<base::Time> deadline = quick.deadlineOf("ashby:quick");
  ASSERT_TRUE(deadline);
  EXPECT_GE(deadline->Sub(before), 59 * base::Second);
  EXPECT_LE(deadline->Sub(before), 61 * base::Second);
  DiscoverStream(base::Background(), quick.Func(), quick_only, Reports().Func(),
                 {.BoardTimeout = -base::Second});
  EXPECT_FALSE(quick.deadlineOf("ashby:quick"));
}

TEST(DiscoverStream, CancelledRunKeepsTheFetchErrorAsItIs) {
  base::WithCancelResult run = base::WithCancel(base::Background());
  FakeFetcher fake([&](const base::Context& ctx, const jobs::Board&)
                       -> base::Result<std::vector<jobs::Job>> {
    run.cancel();
    TRY(base::SleepFor(ctx, 10 * base::Second));
    return std::vector<jobs::Job>{};
  });
  Reports seen;
  DiscoverStream(run.ctx, fake.Func(), std::vector<jobs::Board>{board("lever", "a")}, seen.Func(),
                 {.BoardTimeout = 15 * base::Millisecond});
  ASSERT_EQ(seen.results.size(), 1u);
  ASSERT_TRUE(seen.results[0].Err);
  EXPECT_EQ(seen.results[0].Err->Message(), "context canceled");
}

TEST(DiscoverStream, ReportIsNeverConcurrentAndCannotStopTheRun) {
  FakeFetcher fake(oneJobAfter(2 * base::Millisecond));
  std::vector<jobs::Board> boards;
  for (int i = 0; i < 40; ++i) boards.push_back(board("h" + std::to_string(i % 8), std::to_string(i)));
  std::atomic<int> inside{0};
  int max_inside = 0, calls = 0;
  const std::thread::id caller = std::this_thread::get_id();
  bool other_thread = false;
  base::LogCapture log;
  DiscoverStream(base::Background(), fake.Func(), boards, [&](BoardResult r) {
    max_inside = std::max(max_inside, ++inside);
    other_thread |= std::this_thread::get_id() != caller;
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --inside;
    if (calls % 3 == 0) throw std::runtime_error("report broke on " + boardKey(r.Board));
    if (calls % 5 == 0) throw 42;
  });
  EXPECT_EQ(calls, 40);
  EXPECT_EQ(max_inside, 1);
  EXPECT_FALSE(other_thread);
  // What the report threw is in the log, not lost.
  EXPECT_THAT(log.Text(), ::testing::HasSubstr("ats: reporting board "));
  EXPECT_THAT(log.Text(), ::testing::HasSubstr(": report broke on "));
  EXPECT_EQ(fake.inFlight(), 0);
}

TEST(DiscoverStream, AFetchThatThrowsFailsOnlyItsBoard) {
  FakeFetcher fake([](const base::Context& ctx, const jobs::Board& b)
                       -> base::Result<std::vector<jobs::Job>> {
    if (b.Slug == "boom") throw std::runtime_error("parser exploded");
    return oneJobAfter({})(ctx, b);
  });
  Reports seen;
  DiscoverStream(base::Background(), fake.Func(),
                 std::vector<jobs::Board>{board("lever", "boom"), board("lever", "ok")},
                 seen.Func());
  ASSERT_EQ(seen.results.size(), 2u);
  for (const BoardResult& r : seen.results) {
    if (r.Board.Slug == "ok") {
      EXPECT_FALSE(r.Err);
    } else {
      ASSERT_TRUE(r.Err);
      EXPECT_EQ(r.Err->Message(), "ats: reading lever:boom failed unexpectedly: parser exploded");
    }
  }
}

// A board client stand-in: every board of one company lives on one host.
class HostedFetcher final : public Fetcher, public BoardHoster {
 public:
  explicit HostedFetcher(FakeFetcher& fake) : fake_(fake) {}
  base::Result<std::vector<jobs::Job>> Fetch(const base::Context& ctx,
                                             const jobs::Board& b) override {
    return fake_.Fetch(ctx, b);
  }
  std::string BoardHost(const jobs::Board& b) override { return b.Company; }

 private:
  FakeFetcher& fake_;
};

// The readers of one run serve the next instead of new threads: each run
// holds six boards in flight at once, so it needs six readers.
TEST(DiscoverStream, ReadersAreKeptForTheNextRun) {
  std::mutex mu;
  std::condition_variable cv;
  int in_flight = 0;
  FakeFetcher fake([&](const base::Context& ctx, const jobs::Board& b)
                       -> base::Result<std::vector<jobs::Job>> {
    std::unique_lock<std::mutex> lock(mu);
    ++in_flight;
    cv.notify_all();
    const bool all = cv.wait_for(lock, std::chrono::seconds(5), [&] { return in_flight >= 6; });
    lock.unlock();
    if (!all) return base::Fail(base::Wrap(ErrFetchFailed, "not all boards were in flight at once"));
    return oneJobAfter({})(ctx, b);
  });
  std::vector<jobs::Board> boards;
  for (int i = 0; i < 6; ++i) boards.push_back(board("host" + std::to_string(i), "b"));

  int64_t kept = 0;
  for (int run = 0; run < 2; ++run) {
    in_flight = 0;
    Reports seen;
    DiscoverStream(base::Background(), fake.Func(), boards, seen.Func(), {.Total = 6});
    ASSERT_EQ(seen.results.size(), 6u);
    for (const BoardResult& r : seen.results) EXPECT_FALSE(r.Err) << r.Err->Message();
    if (run == 0) {
      kept = ReaderThreads();
      EXPECT_GE(kept, 6);
    } else {
      EXPECT_LE(ReaderThreads(), kept) << "the second run started readers of its own";
    }
  }
}

TEST(Discover, CollectsJobsAndErrorsByBoardKey) {
  auto failing = [](FakeFetcher::Body body) -> FakeFetcher::Body {
    return [body](const base::Context& ctx, const jobs::Board& b)
               -> base::Result<std::vector<jobs::Job>> {
      base::Result<std::vector<jobs::Job>> r = body(ctx, b);
      if (b.Slug == "bad") return base::Fail(ErrFetchFailed);
      return r;
    };
  };
  auto company = [](const jobs::Board& b) { return b.Company; };
  // Two boards of host1 and the one of host2 in flight at once.
  FakeFetcher fake(failing(togetherThen(3, 20 * base::Millisecond)), company);
  std::vector<jobs::Board> boards = {{"greenhouse", "a", "host1"}, {"lever", "b", "host1"},
                                     {"ashby", "c", "host1"},      {"workable", "d", "host1"},
                                     {"lever", "bad", "host2"}};
  HostedFetcher client(fake);
  Discovered got = Discover(base::Background(), client, boards, 0);
  EXPECT_EQ(got.Jobs.size(), 4u);
  ASSERT_TRUE(got.Jobs.contains("greenhouse:a"));
  EXPECT_EQ(got.Jobs["greenhouse:a"].size(), 1u);
  EXPECT_FALSE(got.Jobs.contains("lever:bad"));
  ASSERT_EQ(got.Errs.size(), 1u);
  EXPECT_TRUE(base::Is(got.Errs.at("lever:bad"), ErrFetchFailed));
  // The client's host names the per-host limit, and no board has a time limit.
  EXPECT_EQ(fake.maxPerHost("host1"), 2);
  EXPECT_FALSE(fake.deadlineOf("greenhouse:a"));

  // A plain fetcher groups boards by source.
  class Plain final : public Fetcher {
   public:
    explicit Plain(FakeFetcher& f) : f_(f) {}
    base::Result<std::vector<jobs::Job>> Fetch(const base::Context& ctx,
                                               const jobs::Board& b) override {
      return f_.Fetch(ctx, b);
    }
    FakeFetcher& f_;
  };
  FakeFetcher by_source(failing(togetherThen(5, 20 * base::Millisecond)), company);
  Plain plain(by_source);
  Discovered all = Discover(base::Background(), plain, boards, 0);
  EXPECT_EQ(all.Jobs.size(), 4u);
  EXPECT_EQ(all.Errs.size(), 1u);
  EXPECT_EQ(by_source.maxPerHost("host1"), 4);
}

}  // namespace
}  // namespace kestrova::ats
