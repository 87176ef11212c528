/*
 * Implements the store's text and time helpers and the parts of Store that guard its single
 * connection. A thread-local list records which stores the current thread holds, so a nested call
 * can be refused before it waits on a mutex its own thread has locked. Transactions and cached
 * counts both run through WithConn, which takes the mutex, checks that the connection is open and
 * adds the Hold entry for the length of the call.
 */
#include "store/store.h"

#include "store/checkpointer.h"

#include <algorithm>
#include <vector>

namespace kestrova::store {

std::string ts(const base::Time& t) { return base::FormatFixedUTC(t); }

std::string now(const base::Clock& clock) { return base::FormatRFC3339Nano(clock.Now().UTC()); }

base::Time parseTime(std::string_view text) {
  base::Result<base::Time> t = base::ParseRFC3339(text);
  return t ? *t : base::Time();
}

std::optional<base::Time> parseOptTime(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return parseTime(text);
}

std::string EscapeLike(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

base::Status inChunks(std::span<const std::string> ids,
                      const std::function<base::Status(std::string_view, Args)>& fn) {
  std::vector<Arg> args;
  std::string marks;
  // With 1,201 ids, fn runs three times, with 500, 500 and 201 arguments. Both buffers are reused
  // between rounds, so fn must not keep the views it is given.
  for (size_t start = 0; start < ids.size(); start += kChunkSize) {
    size_t n = std::min(kChunkSize, ids.size() - start);
    args.clear();
    marks.clear();
    for (size_t i = 0; i < n; ++i) {
      marks += i == 0 ? "?" : ",?";
      args.emplace_back(ids[start + i]);
    }
    TRY(fn(marks, Args(args.data(), args.size())));
  }
  return base::Ok();
}

base::Error stateError(std::string_view key, const base::Error& err) {
  return base::Errorf("app_state %s: %w", key, err);
}

// ---------------------------------------------------------------- Store

namespace {
// The stores whose connection the current thread holds (normally zero or
// one; a test may hold two different stores).
thread_local std::vector<const Store*> held_by_thread;
}  // namespace

Store::Hold::Hold(const Store* s) : s_(s) { held_by_thread.push_back(s); }

Store::Hold::~Hold() {
  auto it = std::find(held_by_thread.rbegin(), held_by_thread.rend(), s_);
  // A reverse iterator's base() points one element past it, so stepping on first yields the
  // forward iterator of the found entry itself. The search runs from the back, so the latest entry
  // for this store goes.
  if (it != held_by_thread.rend()) held_by_thread.erase(std::next(it).base());
}

bool Store::HeldByThisThread() const {
  return std::find(held_by_thread.begin(), held_by_thread.end(), this) != held_by_thread.end();
}

Store::Store(sqlite::Conn conn, std::string dir, const base::Clock* clock)
    : conn_(std::move(conn)), dir_(std::move(dir)), clock_(clock) {
  watchScreened();
}

Store::~Store() {
  std::lock_guard<std::mutex> lock(mu_);
  checkpointer_.reset();
  (void)conn_.Close();
}

base::Status Store::Close() {
  // Must come before the lock: mu_ is not recursive, so a thread already inside a transaction
  // would block on itself.
  if (HeldByThisThread()) return base::Fail(ErrConnectionHeld);
  std::lock_guard<std::mutex> lock(mu_);
  checkpointer_.reset();
  return conn_.Close();
}

int64_t Store::CheckpointPasses() {
  // A thread inside a transaction or a result set already holds mu_.
  std::unique_lock<std::mutex> lock(mu_, std::defer_lock);
  if (!HeldByThisThread()) lock.lock();
  return checkpointer_ ? checkpointer_->Passes() : 0;
}

base::Status Store::RunTx(std::string_view begin, const TxFn& fn) {
  return WithConn([&](sqlite::Conn& c) -> base::Status {
    // The guard is created only after this succeeds, so a failed BEGIN triggers no ROLLBACK.
    TRY(c.Exec(begin));
    // Rolls back on every way out that is not a commit, an exception
    // included, so the connection never stays inside a transaction.
    struct Guard {
      sqlite::Conn& c;
      bool done = false;
      ~Guard() {
        if (!done) (void)c.Exec("ROLLBACK");
      }
    } guard{c};
    Tx tx(c);
    TRY(fn(tx));
    base::Result<ExecResult> commit = c.Exec("COMMIT");
    // done is still false here, so a failed COMMIT is followed by a ROLLBACK.
    if (!commit) return base::Fail(commit.error());
    guard.done = true;
    return base::Ok();
  });
}

base::Result<std::vector<Tally>> Store::Tallies(std::string_view sql, Args args) {
  // Few distinct lists are shown between two changes; past this many the
  // kept answers start over.
  constexpr size_t kKept = 32;
  return WithConn([&](sqlite::Conn& c) -> base::Result<std::vector<Tally>> {
    // Read before the query: if another connection commits in between, the newer rows are kept
    // under the older stamp and dropped at the next call.
    TRY_ASSIGN(auto stamp, c.ChangeStamp());
    if (stamp != tally_stamp_ || tallies_.size() >= kKept) {
      tallies_.clear();
      tally_stamp_ = stamp;
    }
    std::string key(sql);
    // The zero byte marks where the SQL ends and the arguments begin.
    key += '\0';
    for (const Arg& a : args) a.AppendKey(key);
    if (auto it = tallies_.find(key); it != tallies_.end()) return it->second;
    std::vector<Tally> rows;
    TRY(c.Query(sql, args, [&](const Row& row) -> base::Status {
      int n = row.Columns();
      // A single-column row gives an empty label and takes its count from column 0.
      rows.push_back(Tally{n > 1 ? row.Text(0) : std::string(), row.Int(n - 1)});
      return base::Ok();
    }));
    // Reached only when the query succeeded, so a failed one leaves no partial answer behind.
    tallies_.emplace(std::move(key), rows);
    return rows;
  });
}

base::Status Store::WithTx(const TxFn& fn) { return RunTx("BEGIN IMMEDIATE", fn); }

base::Status Store::WithReadTx(const TxFn& fn) { return RunTx("BEGIN DEFERRED", fn); }

}  // namespace kestrova::store
