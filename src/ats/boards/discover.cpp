#include "ats/boards/discover.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>

#include "base/format.h"
#include "base/log.h"
#include "base/sync.h"

namespace kestrova::ats {
namespace {

constexpr int64_t kDefaultTotal = 16;
constexpr int64_t kDefaultPerHost = 2;
constexpr base::Duration kDefaultBoardTimeout = 60 * base::Second;

// What a reader hands back: which board ended and how. The reader makes it
// before taking the scheduler's lock, which it then holds only to link it
// in: nothing that allocates or frees memory runs under that lock (with
// hundreds of readers, a page fault or an allocator's own lock there stalls
// every one of them).
struct done {
  size_t index;
  BoardResult r;
  std::unique_ptr<done> next{};
};

// Ended boards waiting for the caller, oldest first.
class EndedList {
 public:
  EndedList() = default;
  EndedList(const EndedList&) = delete;
  EndedList& operator=(const EndedList&) = delete;
  ~EndedList() { clear(); }

  bool empty() const { return head_ == nullptr; }
  done* front() const { return head_.get(); }
  void push(std::unique_ptr<done> d) {
    done* last = d.get();
    (tail_ != nullptr ? tail_->next : head_) = std::move(d);
    tail_ = last;
  }
  void swap(EndedList& o) noexcept {
    std::swap(head_, o.head_);
    std::swap(tail_, o.tail_);
  }
  // One node at a time: a long list freed by its nodes' own destructors
  // would recurse once per node.
  void clear() {
    while (head_) head_ = std::move(head_->next);
    tail_ = nullptr;
  }

 private:
  std::unique_ptr<done> head_;
  done* tail_ = nullptr;
};

// The reader threads, shared by every run of the process and kept between
// runs: starting a thread costs far more than a quick board's share of the
// scheduling (about a millisecond on a busy machine), so a run of 800 boards
// at once would otherwise spend more time starting readers than reading.
// A reader has a small stack (what a board's fetch and parse need, far
// below the 8 MB default, which is most of a start's cost) and ends after
// a while without work, giving its memory back.
class ReaderPool {
 public:
  static ReaderPool& Get() {
    // Never destroyed: idle readers still wait on it while the process ends.
    static ReaderPool* pool = new ReaderPool();
    return *pool;
  }

  // Runs task on an idle reader, or on one started for it. Fails (task not
  // run) only when no reader runs and none can be started: 0 or the error
  // number of the failed start.
  int64_t Threads() {
    std::lock_guard<std::mutex> g(mu_);
    return threads_;
  }

  int Run(std::function<void()> task) {
    {
      std::unique_lock<std::mutex> g(mu_);
      tasks_.push_back(std::move(task));
      if (static_cast<int64_t>(tasks_.size()) <= idle_) {
        // Woken after the unlock (the pool is never destroyed), so that the
        // reader does not wake only to wait for this lock.
        g.unlock();
        cv_.notify_one();
        return 0;
      }
      // The reader started below counts as idle from now on, so that the
      // next task does not start another one for this task.
      ++idle_;
      ++threads_;
    }
    const int err = start();
    if (err == 0) return 0;
    std::lock_guard<std::mutex> g(mu_);
    --idle_;
    --threads_;
    if (threads_ > 0) return 0;  // a running reader takes it when free
    tasks_.pop_back();  // with no reader at all nothing took it
    return err;
  }

 private:
  static constexpr size_t kStack = 1 << 20;
  static constexpr auto kIdle = std::chrono::minutes(2);

  int start() {
    pthread_attr_t attr;
    if (int err = pthread_attr_init(&attr); err != 0) return err;
    pthread_attr_setstacksize(&attr, kStack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int err = pthread_create(&thread, &attr, &ReaderPool::main, this);
    pthread_attr_destroy(&attr);
    return err;
  }

  static void* main(void* self) {
    static_cast<ReaderPool*>(self)->serve();
    return nullptr;
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (!cv_.wait_for(lock, kIdle, [&] { return !tasks_.empty(); })) {
        --idle_;
        --threads_;
        return;
      }
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      --idle_;
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
      ++idle_;
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;  // readers wait for a task
  std::deque<std::function<void()>> tasks_;
  int64_t idle_ = 0;     // readers waiting for a task, or starting
  int64_t threads_ = 0;  // readers running or starting
};

// The caller's lock and wake-up, shared with the readers (see read).
struct Signal {
  std::mutex mu;
  std::condition_variable done_cv;
};

// A host's place in the choice of the next board: most boards pending
// first, then the earliest pending board.
struct Rank {
  size_t waiting;  // the host's pending boards
  size_t first;    // its first pending board
  bool operator<(const Rank& o) const {
    return waiting != o.waiting ? waiting > o.waiting : first < o.first;
  }
};
using Ranking = std::set<Rank>;

struct HostState {
  int64_t in_flight = 0;
  std::vector<size_t> boards;  // board indexes, in input order
  size_t next = 0;             // boards[next..] are pending
  // The host's node of the ranking while it is out of it (full or with no
  // board left), so that coming back allocates nothing.
  Ranking::node_type spare;

  size_t waiting() const { return boards.size() - next; }
  Rank rank() const { return Rank{waiting(), boards[next]}; }
};

// The fetch's result; an exception escaping the fetch fails the board
// instead of ending the process.
base::Result<std::vector<jobs::Job>> guardedFetch(const FetchFunc& fetch, const base::Context& ctx,
                                                  const jobs::Board& board) {
  try {
    return fetch(ctx, board);
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("ats: reading %s failed unexpectedly: %s", boardKey(board),
                                   std::string_view(e.what())));
  } catch (...) {
    return base::Fail(base::Errorf("ats: reading %s failed unexpectedly", boardKey(board)));
  }
}

BoardResult readBoard(const base::Context& run, const FetchFunc& fetch, const jobs::Board& board,
                      base::Duration limit) {
  BoardResult r{.Board = board};
  base::Context board_ctx = run;
  base::CancelFunc release;
  if (limit > base::Duration{}) {
    auto [c, cancel] = base::WithTimeout(run, limit);
    board_ctx = c;
    release = cancel;
  }
  const auto start = std::chrono::steady_clock::now();
  base::Result<std::vector<jobs::Job>> got = guardedFetch(fetch, board_ctx, board);
  if (got) {
    r.Jobs = std::move(*got);
  } else if (release && !run.Done() && board_ctx.Done()) {
    r.Err = base::Errorf("%w (gave up after %s)", got.error(), limit);
  } else {
    r.Err = got.error();
  }
  r.Took = base::Duration(std::chrono::steady_clock::now() - start);
  if (release) release();
  return r;
}

// Calls report; what it throws is logged, so one bad report never stops
// the boards behind it.
void deliver(const ReportFunc& report, BoardResult r) {
  std::string key = boardKey(r.Board);
  try {
    report(std::move(r));
  } catch (const std::exception& e) {
    base::Logf("ats: reporting board %s failed: %s", key, std::string_view(e.what()));
  } catch (...) {
    base::Logf("ats: reporting board %s failed", key);
  }
}

}  // namespace

std::string boardKey(const jobs::Board& board) { return board.Source + ":" + board.Slug; }

int64_t ReaderThreads() { return ReaderPool::Get().Threads(); }

void DiscoverStream(const base::Context& ctx, const FetchFunc& fetch,
                    std::span<const jobs::Board> boards, const ReportFunc& report,
                    const DiscoverLimits& limits) {
  if (boards.empty()) return;
  const int64_t total = limits.Total > 0 ? limits.Total : kDefaultTotal;
  const int64_t per_host = limits.PerHost > 0 ? limits.PerHost : kDefaultPerHost;
  const base::Duration timeout =
      limits.BoardTimeout == base::Duration{} ? kDefaultBoardTimeout : limits.BoardTimeout;

  // Host keys once per board, each key a small number.
  const size_t n = boards.size();
  std::vector<size_t> host_of(n);
  std::vector<HostState> hosts;
  {
    std::unordered_map<std::string, size_t> ids;
    for (size_t i = 0; i < n; ++i) {
      std::string key = limits.HostKey ? limits.HostKey(boards[i]) : boards[i].Source;
      auto [it, added] = ids.try_emplace(std::move(key), hosts.size());
      if (added) hosts.emplace_back();
      host_of[i] = it->second;
      hosts[it->second].boards.push_back(i);
    }
  }

  // What the caller's thread and the readers share, under one lock: which
  // boards wait and how many are in flight (a reader that ends a board
  // takes the next one itself, so a busy run does not wait for the
  // caller's thread to wake between boards), and the boards that ended.
  // The lock and the caller's wake-up are held by every reader too, so a
  // reader wakes the caller after letting go of the lock (the caller, free
  // to return then, would otherwise wake only to wait for the lock).
  auto signal = std::make_shared<Signal>();
  std::mutex& mu = signal->mu;
  std::condition_variable& done_cv = signal->done_cv;  // the caller waits for a board to end
  EndedList ready;
  size_t pending = n;
  int64_t in_flight = 0;

  // The hosts that may start a board now (boards pending, room under the
  // per-host limit), best first. Its first entry's first pending board is
  // the board a scan of the pending list in order would choose. A host is
  // in it, or holds its node as its spare. Under mu.
  Ranking ranking;
  for (const HostState& h : hosts) ranking.insert(h.rank());

  // The chosen board counts as in flight from here on. Under mu.
  auto take = [&]() -> std::optional<size_t> {
    if (in_flight >= total || ranking.empty()) return std::nullopt;
    auto best = ranking.begin();
    const size_t board = best->first;
    HostState& h = hosts[host_of[board]];
    ++h.next;
    --pending;
    ++h.in_flight;
    ++in_flight;
    // The host's entry moves, or goes when the host is full or has no
    // board left.
    auto node = ranking.extract(best);
    if (h.in_flight < per_host && h.waiting() > 0) {
      node.value() = h.rank();
      ranking.insert(std::move(node));
    } else {
      h.spare = std::move(node);
    }
    return board;
  };
  // Board i no longer counts as in flight. Under mu.
  auto release = [&](size_t i) {
    HostState& h = hosts[host_of[i]];
    // A host that was full comes back.
    if (h.in_flight-- == per_host && h.waiting() > 0) {
      h.spare.value() = h.rank();
      ranking.insert(std::move(h.spare));
    }
    --in_flight;
  };

  // A reader reads boards until none it may start is left: each ended
  // board is handed back under the lock, and the caller waits for every
  // board started, so what the readers use outlives them. A finished board
  // frees one place, so the reader that ends it is the one to fill it.
  // Once the lock is let go after the last board, the caller may return and
  // end what the readers share: only `signal`, held by the reader's own
  // copy, is touched after that.
  auto read = [&ctx, &fetch, &boards, &signal, &ready, &take, &release, timeout](size_t i) {
    const std::shared_ptr<Signal> keep = signal;
    for (;;) {
      auto ended = std::make_unique<done>(i, readBoard(ctx, fetch, boards[i], timeout));
      // Hundreds of readers may end their boards at about the same moment,
      // each holding the lock for a moment only.
      std::unique_lock<std::mutex> g = base::LockSpinning(keep->mu);
      // The caller takes every ended board at once, so only the first of
      // them needs to wake it.
      const bool wake = ready.empty();
      ready.push(std::move(ended));
      release(i);
      std::optional<size_t> next;
      if (!ctx.Done()) next = take();
      g.unlock();
      if (wake) keep->done_cv.notify_one();
      if (!next) return;
      i = *next;
    }
  };
  // Should the caller's loop end by an exception, the boards in flight
  // still use what this call owns: wait for them first.
  struct Drain {
    std::mutex& mu;
    std::condition_variable& cv;
    EndedList& ready;
    const int64_t& in_flight;
    ~Drain() {
      std::unique_lock<std::mutex> lock(mu);
      while (in_flight > 0) {
        cv.wait(lock, [&] { return in_flight == 0 || !ready.empty(); });
        ready.clear();
      }
    }
  } drain{mu, done_cv, ready, in_flight};

  // Starts readers while places are free; a board that cannot start (no
  // reader at all can run) is reported failed at once.
  ReaderPool& pool = ReaderPool::Get();
  size_t reported = 0;
  auto fill = [&] {
    for (;;) {
      std::optional<size_t> next;
      {
        std::lock_guard<std::mutex> g(mu);
        if (ctx.Done()) return;
        next = take();
      }
      if (!next) return;
      const size_t i = *next;
      // The board counts as in flight until a reader has it: should it not
      // get one, it is taken back, so the wait for the boards in flight
      // never waits for it.
      auto untake = [&] {
        std::lock_guard<std::mutex> g(mu);
        release(i);
      };
      int err = 0;
      try {
        // With no reader at all this board cannot be read; with some, it
        // waits for one of them.
        err = pool.Run([&read, i] { read(i); });
      } catch (...) {
        untake();
        throw;
      }
      if (err != 0) {
        untake();
        deliver(report,
                BoardResult{.Board = boards[i],
                            .Err = base::Errorf("ats: could not start reading %s: %s", boardKey(boards[i]),
                                                std::system_category().message(err))});
        ++reported;
      }
    }
  };

  while (reported < n) {
    fill();
    std::unique_lock<std::mutex> lock(mu);
    if (ctx.Done() && pending > 0) {
      // The boards not started yet are reported at once, with ctx's error.
      std::vector<size_t> left;
      left.reserve(pending);
      for (HostState& h : hosts) {
        left.insert(left.end(), h.boards.begin() + static_cast<ptrdiff_t>(h.next), h.boards.end());
        h.next = h.boards.size();
      }
      ranking.clear();
      pending = 0;
      lock.unlock();
      std::sort(left.begin(), left.end());
      const base::Error err = ctx.Err().error();
      for (size_t i : left) deliver(report, BoardResult{.Board = boards[i], .Err = err});
      reported += left.size();
      continue;
    }
    auto has_ready = [&] { return !ready.empty(); };
    if (!ctx.Done()) {
      // Wakes early when the run is cancelled, so that the boards not yet
      // started are reported at once; its error is read on the next pass.
      (void)base::WaitFor(ctx, lock, done_cv, has_ready);
      if (!has_ready()) continue;
    } else {
      if (in_flight == 0 && ready.empty()) break;  // every board is reported
      done_cv.wait(lock, has_ready);
    }
    // Every board that has ended, at once: one wake-up for all of them.
    EndedList ended;
    ended.swap(ready);
    lock.unlock();
    for (done* d = ended.front(); d != nullptr; d = d->next.get()) {
      deliver(report, std::move(d->r));
      ++reported;
    }
  }
}

Discovered Discover(const base::Context& ctx, Fetcher& fetcher, std::span<const jobs::Board> boards,
                    int64_t total) {
  Discovered out;
  DiscoverLimits limits{.Total = total, .PerHost = kDefaultPerHost,
                        .BoardTimeout = -base::Nanosecond};
  if (auto* hoster = dynamic_cast<BoardHoster*>(&fetcher)) {
    limits.HostKey = [hoster](const jobs::Board& b) { return hoster->BoardHost(b); };
  }
  DiscoverStream(
      ctx,
      [&fetcher](const base::Context& c, const jobs::Board& b) { return fetcher.Fetch(c, b); },
      boards,
      [&out](BoardResult r) {
        std::string key = boardKey(r.Board);
        if (r.Err) {
          out.Errs.insert_or_assign(std::move(key), *r.Err);
        } else {
          out.Jobs.insert_or_assign(std::move(key), std::move(r.Jobs));
        }
      },
      limits);
  return out;
}

}  // namespace kestrova::ats
