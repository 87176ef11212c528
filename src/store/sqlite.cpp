/*
 * Wraps SQLite connections, statements and rows, turning engine failures into base::Error through
 * EngineError. Exec, Query and QueryRow share one path: Borrow finds or prepares the statement,
 * Bind sets its arguments, Step or Run executes it, and the Lease hands it back when the call
 * returns. Each open Conn owns its handle and a cache of prepared statements keyed by SQL text.
 * Script goes around the cache and prepares each statement for a single run.
 */
#include "store/sqlite.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <unordered_map>

#include "base/format.h"

namespace kestrova::store::sqlite {

// Codes are compared in extended form, the form Open switches on. Without a matching message the
// generic text for the code is used, which also covers a null handle.
base::Error EngineError(sqlite3* db, int rc) {
  SQLiteError e;
  e.code = rc;
  const char* msg = nullptr;
  // The connection's message describes the latest failure; it is only ours
  // when its code matches (a failed open reports through the handle too).
  if (db != nullptr && sqlite3_extended_errcode(db) == rc) msg = sqlite3_errmsg(db);
  if (msg == nullptr || *msg == '\0') msg = sqlite3_errstr(rc);
  e.message = msg != nullptr ? msg : "unknown error";
  std::string text = e.message;
  return base::Error::Typed(std::move(e), std::move(text));
}

// ---------------------------------------------------------------- Row

int Row::Columns() const { return sqlite3_column_count(stmt_); }

std::string_view Row::Name(int col) const {
  const char* n = sqlite3_column_name(stmt_, col);
  return n != nullptr ? std::string_view(n) : std::string_view();
}

// Ask before reading the value: once SQLite has converted a column, its reported type is
// undefined. OptInt and OptText keep to this order.
bool Row::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

// A NULL reads as 0 here; OptInt tells the two apart.
int64_t Row::Int(int col) const { return sqlite3_column_int64(stmt_, col); }

double Row::Float(int col) const { return sqlite3_column_double(stmt_, col); }

// The text must be fetched before its length, since fetching may convert the value and change its
// byte count. The view points into SQLite's memory and ends with the next step or reset, so copy
// what must outlive the row.
std::string_view Row::TextView(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  if (p == nullptr) return {};
  int n = sqlite3_column_bytes(stmt_, col);
  return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

Blob Row::Bytes(int col) const {
  const void* p = sqlite3_column_blob(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back as
  // an empty Blob.
  if (p == nullptr || n <= 0) return Blob{};
  return Blob{std::string(static_cast<const char*>(p), static_cast<size_t>(n))};
}

std::optional<int64_t> Row::OptInt(int col) const {
  if (IsNull(col)) return std::nullopt;
  return Int(col);
}

std::optional<std::string> Row::OptText(int col) const {
  if (IsNull(col)) return std::nullopt;
  return Text(col);
}

// ---------------------------------------------------------------- Stmt

Stmt& Stmt::operator=(Stmt&& o) noexcept {
  // The statement held so far is finalized only if owned; one borrowed from the cache belongs to
  // its entry. The source is left null, so its destructor does nothing.
  if (this != &o) {
    if (stmt_ != nullptr && owned_) sqlite3_finalize(stmt_);
    db_ = o.db_;
    stmt_ = std::exchange(o.stmt_, nullptr);
    owned_ = o.owned_;
  }
  return *this;
}

Stmt::~Stmt() {
  if (stmt_ != nullptr && owned_) sqlite3_finalize(stmt_);
}

// Puts the statement back to its start and sets every parameter. The reset has to come first
// because SQLite refuses to bind while a statement is part way through its rows.
base::Status Stmt::Bind(Args args) {
  // The outcome of the previous run was reported by Step or Run already.
  sqlite3_reset(stmt_);
  int want = sqlite3_bind_parameter_count(stmt_);
  // The count must match exactly, as SQLite would silently treat an unbound parameter as NULL.
  if (static_cast<size_t>(want) != args.size()) {
    return base::Fail(base::Errorf("sql: expected %d arguments, got %d", want,
                                   static_cast<int64_t>(args.size())));
  }
  for (size_t i = 0; i < args.size(); ++i) {
    // SQLite numbers parameters from 1, so args[0] goes to index 1.
    int idx = static_cast<int>(i) + 1;
    int rc = std::visit(
        [&](const auto& v) -> int {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>) {
            return sqlite3_bind_null(stmt_, idx);
          } else if constexpr (std::is_same_v<V, int64_t>) {
            return sqlite3_bind_int64(stmt_, idx, v);
          } else if constexpr (std::is_same_v<V, double>) {
            return sqlite3_bind_double(stmt_, idx, v);
          } else if constexpr (std::is_same_v<V, std::string_view>) {
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's buffer need not
            // live until the statement runs.
            return sqlite3_bind_text64(stmt_, idx, v.data(), v.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
          } else if constexpr (std::is_same_v<V, std::string>) {
            return sqlite3_bind_text64(stmt_, idx, v.data(), v.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
          } else {
            return sqlite3_bind_blob64(stmt_, idx, v.bytes.data(), v.bytes.size(),
                                       SQLITE_TRANSIENT);
          }
        },
        args[i].v_);
    if (rc != SQLITE_OK) return base::Fail(EngineError(db_, rc));
  }
  return base::Ok();
}

// True means a row is ready to read, false that the statement has finished. On failure the error
// is built before the reset, while the connection still holds its message.
base::Result<bool> Stmt::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  base::Error err = EngineError(db_, rc);
  sqlite3_reset(stmt_);
  return base::Fail(std::move(err));
}

// Steps to the end, passing each row to fn if there is one. The first failure from fn stops the
// run, resets the statement and is returned unchanged.
base::Status Stmt::Run(const RowFn& fn) {
  for (;;) {
    TRY_ASSIGN(bool row, Step());
    if (!row) return base::Ok();
    if (fn) {
      base::Status s = fn(CurrentRow());
      if (!s) {
        sqlite3_reset(stmt_);
        return s;
      }
    }
  }
}

// Appends a tagged form of the value so that keys built from several arguments cannot run
// together. The texts "ab" and "c" give t2:abt1:c, while "a" and "bc" give t1:at2:bc; the integer
// 5 gives i5; and differs from the text "5", which gives t1:5.
void Arg::AppendKey(std::string& key) const {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        auto bytes = [&](char kind, std::string_view b) {
          key += kind;
          key += std::to_string(b.size());
          key += ':';
          key += b;
        };
        if constexpr (std::is_same_v<V, std::monostate>) {
          key += 'n';
        } else if constexpr (std::is_same_v<V, int64_t>) {
          key += 'i';
          key += std::to_string(v);
          key += ';';
        } else if constexpr (std::is_same_v<V, double>) {
          char buf[32];
          // The hexadecimal form writes the double exactly, where a rounded decimal could make two
          // different values share a key.
          std::snprintf(buf, sizeof buf, "%a;", v);
          key += 'f';
          key += buf;
        } else if constexpr (std::is_same_v<V, std::string_view> ||
                             std::is_same_v<V, std::string>) {
          bytes('t', v);
        } else {
          bytes('b', v.bytes);
        }
      },
      v_);
}

// ---------------------------------------------------------------- Conn

// The kept statements of a connection by their text.
class Conn::Cache {
 public:
  // How many texts are kept; the least recently used goes first.
  static constexpr size_t kKept = 64;

  // used holds the tick of the last borrowing, so the smallest is the least recently used. busy
  // marks an entry that a Lease points to, which must not be erased.
  struct Entry {
    sqlite3_stmt* stmt = nullptr;
    uint64_t used = 0;
    bool busy = false;
  };
  // The transparent hash lets Borrow look up a string_view without building a std::string.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  Cache() = default;
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;
  ~Cache() { Clear(); }

  void Clear() {
    for (auto& [sql, e] : entries) sqlite3_finalize(e.stmt);
    entries.clear();
  }
  // Makes room for one more text by finalizing the least recently used
  // statement that is not running.
  void MakeRoom() {
    if (entries.size() < kKept) return;
    auto oldest = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (!it->second.busy && (oldest == entries.end() || it->second.used < oldest->second.used)) {
        oldest = it;
      }
    }
    // With every kept statement running nothing can go, and the cache grows past kKept for the
    // time being.
    if (oldest == entries.end()) return;
    sqlite3_finalize(oldest->second.stmt);
    entries.erase(oldest);
  }

  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries;
  uint64_t tick = 0;
};

// One call's use of a statement: a kept one goes back reset, with its
// arguments cleared, when the call ends; a fresh one is finalized.
class Conn::Lease {
 public:
  Lease(Stmt stmt, Cache::Entry* entry) : stmt_(std::move(stmt)), entry_(entry) {}
  // Taking the entry away from the source makes sure that only one Lease gives the statement back.
  Lease(Lease&& o) noexcept : stmt_(std::move(o.stmt_)), entry_(std::exchange(o.entry_, nullptr)) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Lease& operator=(Lease&&) = delete;
  ~Lease() {
    // No entry means a fresh statement, which the owning stmt_ finalizes by itself.
    if (entry_ == nullptr) return;
    sqlite3_reset(entry_->stmt);
    sqlite3_clear_bindings(entry_->stmt);
    entry_->busy = false;
  }
  Stmt& operator*() { return stmt_; }
  Stmt* operator->() { return &stmt_; }

 private:
  Stmt stmt_;
  Cache::Entry* entry_;
};

Conn::Conn() = default;

Conn::Conn(sqlite3* db) : db_(db), cache_(std::make_unique<Cache>()) {}

// The source ends with a null db_, so its calls stop at the closed check before they touch the
// cache it gave away.
Conn::Conn(Conn&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)) {}

Conn::~Conn() { (void)Close(); }

Conn& Conn::operator=(Conn&& o) noexcept {
  if (this != &o) {
    (void)Close();
    db_ = std::exchange(o.db_, nullptr);
    // Close has emptied this connection's cache, so the source receives one without statements.
    std::swap(cache_, o.cache_);
  }
  return *this;
}

base::Result<Conn> Conn::Open(const std::string& uri, bool create) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX |
              SQLITE_OPEN_EXRESCODE;
  if (create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(uri.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle, so it is read before closing. SQLite can hand out a
    // handle even when opening fails, and it still has to be closed.
    base::Error err = EngineError(db, rc);
    sqlite3_close_v2(db);
    return base::Fail(std::move(err));
  }
  sqlite3_extended_result_codes(db, 1);
  return Conn(db);
}

base::Status Conn::Close() {
  if (db_ == nullptr) return base::Ok();
  // Kept statements are finalized first; otherwise sqlite3_close_v2 would keep the connection
  // alive behind the scenes until they are gone.
  if (cache_) cache_->Clear();
  int rc = sqlite3_close_v2(db_);
  if (rc != SQLITE_OK) return base::Fail(EngineError(db_, rc));
  db_ = nullptr;
  return base::Ok();
}

namespace {

// Tells whether the text after a statement holds only spaces, semicolons and comments. For "; --
// done" it is true, for "; SELECT 1" false; a comment left open runs to the end of the text.
bool OnlyTrailingNoise(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size()) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    if (std::isspace(c) || c == ';') {
      ++i;
    } else if (rest.substr(i, 2) == "--") {
      size_t nl = rest.find('\n', i);
      i = nl == std::string_view::npos ? rest.size() : nl + 1;
    } else if (rest.substr(i, 2) == "/*") {
      size_t end = rest.find("*/", i + 2);
      i = end == std::string_view::npos ? rest.size() : end + 2;
    } else {
      return false;
    }
  }
  return true;
}

base::Error ClosedError() { return base::Error::New("sql: database is closed"); }

}  // namespace

base::Result<Stmt> Conn::Prepare(std::string_view sql) {
  static const base::Error kClosed = ClosedError();
  if (db_ == nullptr) return base::Fail(kClosed);
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), 0, &stmt, &tail);
  if (rc != SQLITE_OK) return base::Fail(EngineError(db_, rc));
  // Ownership is taken at once, so the early returns below also finalize the statement.
  Stmt out(db_, stmt);
  // SQLite reports success with a null statement when the text holds only spaces or comments.
  if (stmt == nullptr) return base::Fail(base::Error::New("sql: empty statement"));
  size_t used = static_cast<size_t>(tail - sql.data());
  if (!OnlyTrailingNoise(sql.substr(used))) {
    return base::Fail(base::Error::New("sql: more than one statement in one call"));
  }
  return out;
}

// Returns the kept statement for this text, or prepares and keeps one. The text is the whole key,
// so even a difference in spacing makes another entry.
base::Result<Conn::Lease> Conn::Borrow(std::string_view sql) {
  static const base::Error kClosed = ClosedError();
  if (db_ == nullptr) return base::Fail(kClosed);
  Cache& cache = *cache_;
  auto it = cache.entries.find(sql);
  if (it != cache.entries.end()) {
    Cache::Entry& e = it->second;
    // The same SQL is already running further up, for example when a row callback issues the query
    // it is being called from. Sharing the statement would reset the outer run, so this call gets
    // its own, which is not kept.
    if (e.busy) {
      TRY_ASSIGN(Stmt fresh, Prepare(sql));
      return Lease(std::move(fresh), nullptr);
    }
    e.busy = true;
    e.used = ++cache.tick;
    Stmt kept(db_, e.stmt);
    kept.owned_ = false;
    return Lease(std::move(kept), &e);
  }
  TRY_ASSIGN(Stmt fresh, Prepare(sql));
  // Room is made before the insert, so the new entry cannot be the one chosen to go.
  cache.MakeRoom();
  auto [added, inserted] =
      cache.entries.emplace(std::string(sql), Cache::Entry{fresh.stmt_, ++cache.tick, true});
  (void)inserted;
  fresh.owned_ = false;
  // The Lease may hold this pointer because an unordered_map never moves its elements, even when
  // it rehashes.
  return Lease(std::move(fresh), &added->second);
}

base::Result<ExecResult> Conn::Exec(std::string_view sql, Args args) {
  TRY_ASSIGN(Lease stmt, Borrow(sql));
  TRY(stmt->Bind(args));
  TRY(stmt->Run(nullptr));
  ExecResult r;
  // SQLite updates both numbers only for certain statements: after a CREATE, say, changes still
  // shows the previous INSERT, UPDATE or DELETE.
  r.changes = sqlite3_changes64(db_);
  r.last_insert_id = sqlite3_last_insert_rowid(db_);
  return r;
}

base::Status Conn::Query(std::string_view sql, Args args, const RowFn& fn) {
  TRY_ASSIGN(Lease stmt, Borrow(sql));
  TRY(stmt->Bind(args));
  return stmt->Run(fn);
}

// Reads at most one row and returns false when there is none. Further rows are never stepped to;
// the Lease resets the statement on return.
base::Result<bool> Conn::QueryRow(std::string_view sql, Args args, const RowFn& fn) {
  TRY_ASSIGN(Lease stmt, Borrow(sql));
  TRY(stmt->Bind(args));
  TRY_ASSIGN(bool row, stmt->Step());
  if (!row) return false;
  if (fn) TRY(fn(stmt->CurrentRow()));
  return true;
}

// Two numbers are needed to notice any change: total_changes counts rows changed through this
// connection, while data_version moves when another connection commits.
base::Result<std::pair<int64_t, int64_t>> Conn::ChangeStamp() {
  int64_t version = 0;
  TRY(QueryRow("PRAGMA data_version", {}, [&](const Row& row) -> base::Status {
    version = row.Int(0);
    return base::Ok();
  }));
  return std::pair<int64_t, int64_t>{sqlite3_total_changes64(db_), version};
}

base::Status Conn::Script(std::string_view sql) {
  if (db_ == nullptr) return base::Fail(ClosedError());
  // Statement by statement, so a failure reports the engine's message of the
  // statement that failed and nothing after it runs.
  std::string text(sql);
  // SQLite gets a null-terminated copy, and tail then marks where the next statement starts.
  // Statements that ran before a failure are not undone here.
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, p, static_cast<int>(end - p), 0, &raw, &tail);
    if (rc != SQLITE_OK) return base::Fail(EngineError(db_, rc));
    p = tail;
    if (raw == nullptr) continue;  // white space or a comment
    Stmt stmt(db_, raw);
    TRY(stmt.Run(nullptr));
  }
  return base::Ok();
}

// Escapes the characters that have a meaning in a URI, so a path such as a?b#c becomes
// file:a%3fb%23c and is not cut at the question mark. The percent sign is escaped too, or a
// literal %41 in a name would be decoded.
std::string FileURI(std::string_view path) {
  std::string out = "file:";
  out.reserve(out.size() + path.size());
  for (char c : path) {
    switch (c) {
      case '%': out += "%25"; break;
      case '?': out += "%3f"; break;
      case '#': out += "%23"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace kestrova::store::sqlite
