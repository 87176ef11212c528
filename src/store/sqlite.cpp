#include "store/sqlite.h"

#include <sqlite3.h>

#include <cctype>

#include "base/format.h"

namespace kestrova::store::sqlite {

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

bool Row::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

int64_t Row::Int(int col) const { return sqlite3_column_int64(stmt_, col); }

double Row::Float(int col) const { return sqlite3_column_double(stmt_, col); }

std::string_view Row::TextView(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  if (p == nullptr) return {};
  int n = sqlite3_column_bytes(stmt_, col);
  return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

Blob Row::Bytes(int col) const {
  const void* p = sqlite3_column_blob(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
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
  if (this != &o) {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    db_ = o.db_;
    stmt_ = std::exchange(o.stmt_, nullptr);
  }
  return *this;
}

Stmt::~Stmt() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

base::Status Stmt::Bind(Args args) {
  // The outcome of the previous run was reported by Step or Run already.
  sqlite3_reset(stmt_);
  int want = sqlite3_bind_parameter_count(stmt_);
  if (static_cast<size_t>(want) != args.size()) {
    return base::Fail(base::Errorf("sql: expected %d arguments, got %d", want,
                                   static_cast<int64_t>(args.size())));
  }
  for (size_t i = 0; i < args.size(); ++i) {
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

base::Result<bool> Stmt::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  base::Error err = EngineError(db_, rc);
  sqlite3_reset(stmt_);
  return base::Fail(std::move(err));
}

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

// ---------------------------------------------------------------- Conn

Conn& Conn::operator=(Conn&& o) noexcept {
  if (this != &o) {
    (void)Close();
    db_ = std::exchange(o.db_, nullptr);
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
    base::Error err = EngineError(db, rc);
    sqlite3_close_v2(db);
    return base::Fail(std::move(err));
  }
  sqlite3_extended_result_codes(db, 1);
  return Conn(db);
}

base::Status Conn::Close() {
  if (db_ == nullptr) return base::Ok();
  int rc = sqlite3_close_v2(db_);
  if (rc != SQLITE_OK) return base::Fail(EngineError(db_, rc));
  db_ = nullptr;
  return base::Ok();
}

namespace {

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
  Stmt out(db_, stmt);
  if (stmt == nullptr) return base::Fail(base::Error::New("sql: empty statement"));
  size_t used = static_cast<size_t>(tail - sql.data());
  if (!OnlyTrailingNoise(sql.substr(used))) {
    return base::Fail(base::Error::New("sql: more than one statement in one call"));
  }
  return out;
}

base::Result<ExecResult> Conn::Exec(std::string_view sql, Args args) {
  TRY_ASSIGN(Stmt stmt, Prepare(sql));
  TRY(stmt.Bind(args));
  TRY(stmt.Run(nullptr));
  ExecResult r;
  r.changes = sqlite3_changes64(db_);
  r.last_insert_id = sqlite3_last_insert_rowid(db_);
  return r;
}

base::Status Conn::Query(std::string_view sql, Args args, const RowFn& fn) {
  TRY_ASSIGN(Stmt stmt, Prepare(sql));
  TRY(stmt.Bind(args));
  return stmt.Run(fn);
}

base::Result<bool> Conn::QueryRow(std::string_view sql, Args args, const RowFn& fn) {
  TRY_ASSIGN(Stmt stmt, Prepare(sql));
  TRY(stmt.Bind(args));
  TRY_ASSIGN(bool row, stmt.Step());
  if (!row) return false;
  if (fn) TRY(fn(stmt.CurrentRow()));
  return true;
}

base::Status Conn::Script(std::string_view sql) {
  if (db_ == nullptr) return base::Fail(ClosedError());
  // Statement by statement, so a failure reports the engine's message of the
  // statement that failed and nothing after it runs.
  std::string text(sql);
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
