#pragma once
// The local store: one SQLite database per local profile, behind one Store.
// The Store itself is the connection, the transactions, the statement
// helpers and the key/value state; every other operation is a free function
// taking the Store (`ListJobs(Store&, ...)`), declared in the header of its
// area (job_list.h, applications.h, leases.h, ...).
//
// Threads. The Store has exactly one connection. Any thread may call it at
// any time; calls take turns on the connection (a mutex). A transaction holds
// the connection from BEGIN to COMMIT or ROLLBACK, and the only way to run a
// statement inside it is the Tx handle given to the transaction's function:
//
//   TRY(s.WithTx([&](Tx& tx) -> base::Status {
//     TRY(tx.Exec("UPDATE jobs SET status = ? WHERE id = ?", {"queued", id}));
//     TRY(tx.execOne("DELETE FROM job_triage WHERE job_id = ?", {id}));
//     return base::Ok();
//   }));
//
// A store call (a Store method, or an operation, which goes through them)
// from a thread that holds the connection (inside WithTx, or inside a row
// function of Query) would wait for itself; it fails at once with
// ErrConnectionHeld instead. So readers read their rows first and write
// afterwards, and work that needs another store call runs after the
// transaction.
//
// Adding an operation: a free function taking Store& in its area's header
// and .cpp (a new area gets a new pair), never a member of Store. Run its
// single statements through Exec / Query / QueryRow / execOne, its
// multi-statement changes through WithTx, write times with ts() (or now()
// where the column holds the RFC 3339 form), JSON with marshal(), long id
// lists with inChunks(), and LIKE search text through EscapeLike() with
// ESCAPE '\'. Bind every outside value as a parameter.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/format.h"
#include "base/json.h"
#include "base/time.h"
#include "store/settings.h"
#include "store/sqlite.h"

namespace kestrova::store {

class walCheckpointer;

using sqlite::Arg;
using sqlite::Args;
using sqlite::Blob;
using sqlite::ExecResult;
using sqlite::Row;
using sqlite::RowFn;

// Returned (or wrapped, as in "job %s: %w") by operations that address one
// row that does not exist.
inline const base::Error ErrNotFound = base::Error::New("store: not found");
// A store call from a thread that already holds the store's connection.
inline const base::Error ErrConnectionHeld = base::Error::New(
    "store: called while this thread holds the store's connection (inside a transaction or a "
    "result set)");
// A call after Close.
inline const base::Error ErrClosed = base::Error::New("sql: database is closed");

// The database file inside the data folder.
inline constexpr std::string_view kDatabaseFile = "zentavori.db";
// The start-up repair marker of the one-time Gupy description clean-up.
inline constexpr std::string_view kGupyCleanKey = "jobs.gupy_text_clean";

// The stored time forms: ts is the fixed-width UTC form (nine fraction
// digits and "Z", so text order is time order); now is the clock's current
// time in RFC 3339 with nanoseconds, trailing zeros dropped (used only by the
// profile layers, imported files and achievements).
std::string ts(const base::Time& t);
std::string now(const base::Clock& clock);
// Reads either stored form; text that does not parse is the zero time.
base::Time parseTime(std::string_view text);
// The same for a column where empty text means "no time": nullopt then.
std::optional<base::Time> parseOptTime(std::string_view text);

// JSON text with the store's encoding (compact, declared member order, <, >,
// & escaped, invalid UTF-8 as U+FFFD). Any encoding failure is an error, so
// nothing is ever written from a failed encoding.
template <class T>
base::Result<std::string> marshal(const T& v) {
  return base::json::Marshal(v);
}

// "\" → "\\", "%" → "\%", "_" → "\_": search text for LIKE ... ESCAPE '\'.
std::string EscapeLike(std::string_view text);

// For IN filters over long id lists: the ids in order, at most 500 at a
// time; fn gets the placeholder text ("?,?,?") and the chunk's arguments.
// Stops at and returns the first error; an empty list calls nothing.
inline constexpr size_t kChunkSize = 500;
base::Status inChunks(std::span<const std::string> ids,
                      const std::function<base::Status(std::string_view placeholders,
                                                        Args args)>& fn);

// The statement helpers shared by the Store (which takes the connection for
// each call) and by Tx (which already holds it).
template <class Self>
class Statements {
 public:
  // One statement; rows it returns are discarded.
  base::Result<ExecResult> Exec(std::string_view sql, Args args = {}) {
    return self().WithConn([&](sqlite::Conn& c) { return c.Exec(sql, args); });
  }
  base::Result<ExecResult> Exec(std::string_view sql, std::initializer_list<Arg> args) {
    return Exec(sql, Args(args.begin(), args.size()));
  }
  // One statement; fn is called for every row while the connection is held,
  // so it must not call the store.
  base::Status Query(std::string_view sql, Args args, const RowFn& fn) {
    return self().WithConn([&](sqlite::Conn& c) { return c.Query(sql, args, fn); });
  }
  base::Status Query(std::string_view sql, std::initializer_list<Arg> args, const RowFn& fn) {
    return Query(sql, Args(args.begin(), args.size()), fn);
  }
  // The first row only; false when there is none.
  base::Result<bool> QueryRow(std::string_view sql, Args args, const RowFn& fn) {
    return self().WithConn([&](sqlite::Conn& c) { return c.QueryRow(sql, args, fn); });
  }
  base::Result<bool> QueryRow(std::string_view sql, std::initializer_list<Arg> args,
                              const RowFn& fn) {
    return QueryRow(sql, Args(args.begin(), args.size()), fn);
  }
  // One statement; the engine's error unchanged, ErrNotFound when it changed
  // no row (a row updated to the values it had still counts as changed).
  base::Status execOne(std::string_view sql, Args args = {}) {
    TRY_ASSIGN(ExecResult r, Exec(sql, args));
    if (r.changes == 0) return base::Fail(ErrNotFound);
    return base::Ok();
  }
  base::Status execOne(std::string_view sql, std::initializer_list<Arg> args) {
    return execOne(sql, Args(args.begin(), args.size()));
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

// The handle of one running transaction. It exists only inside the function
// given to Store::WithTx / Store::WithReadTx and is the only way to run
// statements there.
class Tx : public Statements<Tx> {
 public:
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;

  // Several statements of fixed text (no parameters) as one execution.
  base::Status Script(std::string_view sql) { return conn_.Script(sql); }
  // One statement prepared once, for many runs with fresh arguments inside
  // this transaction (Bind resets it); it must not outlive the transaction.
  base::Result<sqlite::Stmt> Prepare(std::string_view sql) { return conn_.Prepare(sql); }

 private:
  friend class Statements<Tx>;
  friend class Store;
  explicit Tx(sqlite::Conn& conn) : conn_(conn) {}
  template <class Fn>
  auto WithConn(Fn&& fn) {
    return fn(conn_);
  }
  sqlite::Conn& conn_;
};

using TxFn = std::function<base::Status(Tx&)>;

// One row of a counting query: a label (its first column when it has two,
// else empty) and a count (its last column).
struct Tally {
  std::string Label;
  int64_t Count = 0;
};

// The migration texts, in order; see schema.h for the default list.
using MigrationList = std::span<const std::string_view>;

struct OpenOptions {
  // Where now() and the operations read the current time.
  const base::Clock* clock = nullptr;  // null: base::SystemClock()
  // The numbered migrations; empty: the program's own list. Tests inject a
  // changed list to stop or fail a migration part way.
  MigrationList migrations;
};

// Where the rows the screening rules read stand: the stored jobs, their
// prefilter records and their relevance (the jobs, job_prefilter and
// job_relevance tables). Two equal stamps mean none of those rows changed in
// between, whoever wrote them: a write through this store's connection
// (committed or rolled back) moves Writes, a commit of another connection
// (another running copy) moves DataVersion.
struct ScreenedStamp {
  int64_t Writes = 0;       // rows written to those tables through this store
  int64_t DataVersion = 0;  // the connection's PRAGMA data_version
  // Of Writes, those written by the calling thread: over a span in which
  // both moved alike, every write was the caller's own.
  int64_t ByThisThread = 0;
  bool Same(const ScreenedStamp& o) const { return Writes == o.Writes && DataVersion == o.DataVersion; }
};

// Where the stored title classes stand: two equal stamps mean no class was
// stored in between, through this store (a row written, committed or not) or
// by another connection (a commit of any kind moves DataVersion).
struct TitleClassStamp {
  int64_t Writes = 0;
  int64_t DataVersion = 0;
  friend bool operator==(const TitleClassStamp&, const TitleClassStamp&) = default;
};

class Store : public Statements<Store> {
 public:
  // Creates the folder (0700) if missing, opens or creates "zentavori.db"
  // in it (0600, and so its -wal/-shm companions), migrates to the current
  // schema and runs the start-up repairs. On failure nothing stays open.
  static base::Result<std::unique_ptr<Store>> Open(const std::string& dir,
                                                   const OpenOptions& opts = {});

  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store();

  // Closes the database; later calls fail with ErrClosed.
  base::Status Close();
  // The data folder given to Open.
  const std::string& Dir() const { return dir_; }
  const base::Clock& clock() const { return *clock_; }
  // Checkpoint passes the store's own checkpoint thread has finished.
  int64_t CheckpointPasses();

  // Runs fn in one writing transaction (BEGIN IMMEDIATE, so a second running
  // copy waits for the busy time-out rather than failing half way): commits
  // when fn succeeds, rolls back when it fails and returns its error.
  base::Status WithTx(const TxFn& fn);
  // The same with BEGIN DEFERRED, for a consistent read of several
  // statements; a write inside it may fail with the engine's busy error.
  base::Status WithReadTx(const TxFn& fn);

  // ---- key/value state (app_state) ----
  // The stored value; empty text when the key is absent.
  base::Result<std::string> Get(std::string_view key);
  // Inserts the key or overwrites its value.
  base::Status Set(std::string_view key, std::string_view value);
  // The value as a JSON list of text; absent or empty gives an empty list;
  // anything else fails with "app_state <key>: <decode error>".
  base::Result<std::vector<std::string>> List(std::string_view key);
  // In one statement: appends item to the key's JSON list unless the list
  // holds an equal text (an absent or empty key becomes [item]).
  base::Status AddToList(std::string_view key, std::string_view item);
  // Decodes the value into target: false (target untouched) when absent or
  // empty; members absent from the text keep the target's values.
  template <class T>
  base::Result<bool> GetJSON(std::string_view key, T& target);
  // Encodes value with the store's JSON settings and stores it.
  template <class T>
  base::Status SetJSON(std::string_view key, const T& value);

  // ---- counts kept until the data changes ----
  // The rows of a counting query. The answer is kept and given again,
  // without running the query, until anything in the database changes (a
  // row written through this store, committed or not, or a commit by
  // another connection), so a list shown again and again counts once.
  base::Result<std::vector<Tally>> Tallies(std::string_view sql, Args args);

  // ---- writes to the screened rows (screened_writes.cpp) ----
  // Where the rows the screening rules read stand (see ScreenedStamp).
  base::Result<ScreenedStamp> Screened();
  // Where the stored title classes stand (see TitleClassStamp).
  base::Result<TitleClassStamp> TitleClasses();
  // Database pages the connection has read so far (from its cache or the
  // file), for telling how much a piece of work read.
  base::Result<int64_t> PagesRead();

  // ---- pipeline settings ("pipeline.settings") ----
  base::Result<bool> LoadSettings(Settings& target) { return GetJSON(kSettingsKey, target); }
  base::Status SaveSettings(const Settings& settings) { return SetJSON(kSettingsKey, settings); }

 private:
  friend class Statements<Store>;
  Store(sqlite::Conn conn, std::string dir, const base::Clock* clock);

  // Runs fn with the connection held by this thread; fails with
  // ErrConnectionHeld when this thread already holds it, ErrClosed after
  // Close.
  template <class Fn>
  auto WithConn(Fn&& fn) -> decltype(fn(std::declval<sqlite::Conn&>()));
  base::Status RunTx(std::string_view begin, const TxFn& fn);
  bool HeldByThisThread() const;

  // Opening steps (open.cpp / repairs.cpp).
  base::Status migrate(MigrationList migrations);
  base::Status backfillDedupeKeys();
  base::Status normalizeGupyDescriptions();

  class Hold;  // marks the connection as held by this thread
  // Sets the connection's update hook that counts the rows written to the
  // screened tables (it runs inside a statement, so with mu_ held).
  void watchScreened();
  static void noteWrite(void* store, int op, const char* db, const char* table, long long rowid);

  std::mutex mu_;
  sqlite::Conn conn_;
  // Folds the write-ahead log into the file off the committing thread;
  // none when its connection could not be opened (the engine's own
  // checkpoints then run in the commits). Stopped before conn_ closes.
  std::unique_ptr<walCheckpointer> checkpointer_;
  // The kept counts (under mu_) and the database state they were read in.
  std::pair<int64_t, int64_t> tally_stamp_{-1, -1};
  std::unordered_map<std::string, std::vector<Tally>> tallies_;
  // Rows written to the screened tables through this connection (under mu_).
  int64_t screened_writes_ = 0;
  int64_t title_class_writes_ = 0;
  std::string dir_;
  const base::Clock* clock_;
};

// "app_state <key>: <err>", for a value that does not decode.
base::Error stateError(std::string_view key, const base::Error& err);

// ---- template implementations ----

// Tracks which stores the current thread holds, so a nested call fails fast.
class Store::Hold {
 public:
  explicit Hold(const Store* s);
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  const Store* s_;
};

template <class Fn>
auto Store::WithConn(Fn&& fn) -> decltype(fn(std::declval<sqlite::Conn&>())) {
  if (HeldByThisThread()) return base::Fail(ErrConnectionHeld);
  std::lock_guard<std::mutex> lock(mu_);
  if (!conn_.is_open()) return base::Fail(ErrClosed);
  Hold hold(this);
  return fn(conn_);
}

template <class T>
base::Result<bool> Store::GetJSON(std::string_view key, T& target) {
  TRY_ASSIGN(std::string value, Get(key));
  if (value.empty()) return false;
  base::Status s = base::json::Unmarshal(value, target);
  if (!s) return base::Fail(stateError(key, s.error()));
  return true;
}

template <class T>
base::Status Store::SetJSON(std::string_view key, const T& value) {
  TRY_ASSIGN(std::string text, marshal(value));
  return Set(key, text);
}

}  // namespace kestrova::store
