#pragma once
// A thin RAII layer over the SQLite C API: one connection, prepared
// statements with bound parameters (never spliced text), rows read by column.
//
// Nothing here locks: a Conn is used by one thread at a time. The Store (see
// store.h) owns the one Conn of a database and makes its callers take turns.
//
//   TRY_ASSIGN(auto r, conn.Exec("UPDATE jobs SET status = ? WHERE id = ?", {"new", id}));
//   TRY(conn.Query("SELECT id, score FROM jobs WHERE status = ?", {"new"},
//                  [&](const Row& row) -> base::Status {
//                    ids.push_back(row.Text(0));
//                    return base::Ok();
//                  }));
//
// Engine failures become errors whose text is the engine's message (for
// example "UNIQUE constraint failed: app_state.key") and whose SQLiteError
// detail carries the extended result code.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kestrova::store::sqlite {

// The detail of an engine failure, read with base::As<SQLiteError>(err).
struct SQLiteError {
  int code = 0;           // extended result code (SQLITE_CONSTRAINT_UNIQUE, ...)
  std::string message;    // the engine's message
  int primary() const { return code & 0xff; }  // SQLITE_BUSY, SQLITE_CONSTRAINT, ...
};

// The engine's error for a result code on a connection (db may be null).
base::Error EngineError(sqlite3* db, int rc);

// Bytes bound or read as a BLOB.
struct Blob {
  std::string bytes;
};

// One bound parameter: NULL, an integer (flags are 0/1), a float, text or a
// blob. Text given as a view is copied by the engine when bound, so an Arg
// may refer to a temporary that lives until the end of the full expression
// that runs the statement.
class Arg {
 public:
  Arg() = default;                      // NULL
  Arg(std::nullptr_t) {}                // NULL
  Arg(bool v) : v_(int64_t{v ? 1 : 0}) {}
  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  Arg(T v) : v_(static_cast<int64_t>(v)) {}
  Arg(double v) : v_(v) {}
  Arg(std::string_view v) : v_(v) {}
  Arg(const std::string& v) : v_(std::string_view(v)) {}
  Arg(std::string&& v) : v_(std::move(v)) {}
  Arg(const char* v) {
    if (v != nullptr) v_ = std::string_view(v);
  }
  Arg(Blob v) : v_(std::move(v)) {}
  template <typename T>
  Arg(const std::optional<T>& v) {
    if (v) *this = Arg(*v);
  }

  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  // Appends an unambiguous form of the value (its kind, length and bytes),
  // so equal keys mean equal argument lists.
  void AppendKey(std::string& key) const;

 private:
  friend class Stmt;
  std::variant<std::monostate, int64_t, double, std::string_view, std::string, Blob> v_;
};

using Args = std::span<const Arg>;

// The current row of a running statement. Column indexes start at 0. Reading
// a column as another type converts as the engine does (NULL reads as 0 or
// empty text). Views returned by TextView are valid until the next step.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  int Columns() const;
  std::string_view Name(int col) const;
  bool IsNull(int col) const;
  int64_t Int(int col) const;
  bool Bool(int col) const { return Int(col) != 0; }
  double Float(int col) const;
  std::string Text(int col) const { return std::string(TextView(col)); }
  std::string_view TextView(int col) const;
  Blob Bytes(int col) const;
  std::optional<int64_t> OptInt(int col) const;
  std::optional<std::string> OptText(int col) const;

  // Reads columns 0, 1, ... into the given variables by their types:
  // std::string, integers, bool, double, Blob, and std::optional of these
  // (NULL → nullopt).
  template <typename... T>
  void Scan(T&... out) const {
    int col = 0;
    (ScanOne(col++, out), ...);
  }

 private:
  template <typename T>
  void ScanOne(int col, T& out) const {
    if constexpr (std::is_same_v<T, std::string>) out = Text(col);
    else if constexpr (std::is_same_v<T, bool>) out = Bool(col);
    else if constexpr (std::is_integral_v<T>) out = static_cast<T>(Int(col));
    else if constexpr (std::is_floating_point_v<T>) out = static_cast<T>(Float(col));
    else if constexpr (std::is_same_v<T, Blob>) out = Bytes(col);
    else if constexpr (requires { typename T::value_type; out.reset(); out.emplace(); }) {
      if (IsNull(col)) {
        out.reset();
      } else {
        out.emplace();
        ScanOne(col, *out);
      }
    } else {
      static_assert(sizeof(T) == 0, "Row::Scan: unsupported column type");
    }
  }

  sqlite3_stmt* stmt_;
};

// What an executed statement did.
struct ExecResult {
  int64_t changes = 0;         // rows inserted, updated or deleted
  int64_t last_insert_id = 0;  // rowid of the last insert on the connection
};

// Called once per row; an error stops the statement and is returned.
using RowFn = std::function<base::Status(const Row&)>;

// One prepared statement, finalized on destruction.
class Stmt {
 public:
  Stmt() = default;
  Stmt(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Stmt(Stmt&& o) noexcept
      : db_(o.db_), stmt_(std::exchange(o.stmt_, nullptr)), owned_(o.owned_) {}
  Stmt& operator=(Stmt&& o) noexcept;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  // Binds parameters 1..n, first resetting a statement that was run, so one
  // prepared statement can run many times; a count that differs from the
  // statement's parameter count is an error.
  base::Status Bind(Args args);
  // Steps once: true with a row to read, false when done.
  base::Result<bool> Step();
  Row CurrentRow() const { return Row(stmt_); }
  // Runs to the end, calling fn (if any) for every row.
  base::Status Run(const RowFn& fn);

 private:
  friend class Conn;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool owned_ = true;  // false: a connection's cached statement, lent for one call
};

// An open connection, closed on destruction.
//
// Exec, Query and QueryRow keep their prepared statements (the most
// recently used few dozen texts) and run them again with fresh arguments,
// so a statement run many times is prepared once per connection. A kept
// statement is reset after every call, so it never holds a read open.
class Conn {
 public:
  Conn();
  Conn(Conn&& o) noexcept;
  Conn& operator=(Conn&& o) noexcept;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn();

  // Opens (and with create, creates) the database named by a "file:" URI.
  static base::Result<Conn> Open(const std::string& uri, bool create = true);

  bool is_open() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }
  base::Status Close();

  // Prepares exactly one statement; trailing text other than white space,
  // comments or ";" is refused.
  base::Result<Stmt> Prepare(std::string_view sql);
  // One statement with bound parameters; rows it returns are discarded.
  base::Result<ExecResult> Exec(std::string_view sql, Args args = {});
  base::Result<ExecResult> Exec(std::string_view sql, std::initializer_list<Arg> args) {
    return Exec(sql, Args(args.begin(), args.size()));
  }
  // One statement; fn is called for each row.
  base::Status Query(std::string_view sql, Args args, const RowFn& fn);
  base::Status Query(std::string_view sql, std::initializer_list<Arg> args, const RowFn& fn) {
    return Query(sql, Args(args.begin(), args.size()), fn);
  }
  // One statement; fn is called for the first row only. False when there is
  // no row.
  base::Result<bool> QueryRow(std::string_view sql, Args args, const RowFn& fn);
  base::Result<bool> QueryRow(std::string_view sql, std::initializer_list<Arg> args,
                              const RowFn& fn) {
    return QueryRow(sql, Args(args.begin(), args.size()), fn);
  }
  // Several statements of fixed text (no parameters), run in order as one
  // execution; stops at the first failure.
  base::Status Script(std::string_view sql);

  // Changes whenever the database may have changed: a row written through
  // this connection (rolled back or not) or a commit by another one.
  base::Result<std::pair<int64_t, int64_t>> ChangeStamp();

 private:
  class Cache;
  class Lease;
  explicit Conn(sqlite3* db);
  // The kept statement of the text, prepared on first use; a fresh one
  // when the kept one is running (a call inside a row function).
  base::Result<Lease> Borrow(std::string_view sql);
  sqlite3* db_ = nullptr;
  std::unique_ptr<Cache> cache_;
};

// "file:" followed by the path with "%", "?" and "#" written "%25", "%3f"
// and "%23" (nothing else encoded), so any folder name opens the right file.
std::string FileURI(std::string_view path);

}  // namespace kestrova::store::sqlite
