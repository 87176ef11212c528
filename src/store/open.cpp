// Opening the database: the folder and file (private modes), the connection
// settings, the migrations and the start-up repairs.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <optional>
#include <string>

#include "base/files.h"
#include "base/format.h"
#include "store/schema.h"
#include "store/set_aside.h"
#include "store/checkpointer.h"
#include "store/store.h"

namespace kestrova::store {
namespace {

// Where a failure to open the file or apply a connection setting is
// reported: the first statement the store runs on the connection.
constexpr std::string_view kFirstPragma = "PRAGMA synchronous = NORMAL";

// The settings every connection carries before anything else.
constexpr std::string_view kConnectionSettings[] = {
    "PRAGMA busy_timeout = 5000",
    "PRAGMA foreign_keys = ON",
};
constexpr std::string_view kJournalWAL = "PRAGMA journal_mode = WAL";
constexpr std::string_view kPragmas[] = {
    kFirstPragma,
    "PRAGMA cache_size = -16000",
    "PRAGMA temp_store = MEMORY",
};

// Creates the database file 0600 if missing, and takes group and other
// access away from an existing one, so that its -wal and -shm companions
// (which the engine creates with the database file's mode) are private too,
// whatever mode the folder has.
base::Status privateFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return base::Fail(base::PathErrorFromErrno("open", path, errno));
  struct stat st;
  base::Status out = base::Ok();
  if (::fstat(fd, &st) != 0) {
    out = base::Fail(base::PathErrorFromErrno("stat", path, errno));
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0) {
    out = base::Fail(base::PathErrorFromErrno("chmod", path, errno));
  }
  ::close(fd);
  if (out) {
    // Companions left by an earlier run with wider modes.
    for (const char* suffix : {"-wal", "-shm"}) {
      std::string side = path + suffix;
      if (::stat(side.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        (void)::chmod(side.c_str(), st.st_mode & 0700);
      }
    }
  }
  return out;
}

template <class Q>
base::Result<int64_t> userVersion(Q& c) {
  int64_t v = 0;
  TRY(c.QueryRow("PRAGMA user_version", {}, [&](const Row& r) {
    v = r.Int(0);
    return base::Ok();
  }));
  return v;
}

base::Error newerError(int64_t v, size_t known) {
  return base::Errorf("database version %d is newer than this app (%d)", v,
                      static_cast<int64_t>(known));
}

// Switching a new file into write-ahead-log mode needs the file to itself,
// and while a second copy of the program opening the same new folder is in
// the middle of that switch, the engine can report "database is locked" at
// once, without waiting for the busy time-out. So the switch and the
// settings after it are tried again for as long as the time-out would have
// waited.
base::Status execWhileBusy(sqlite::Conn& c, std::string_view sql) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
  for (;;) {
    base::Result<ExecResult> r = c.Exec(sql);
    if (r) return base::Ok();
    const sqlite::SQLiteError* e = base::As<sqlite::SQLiteError>(r.error());
    bool busy = e != nullptr && (e->primary() == SQLITE_BUSY || e->primary() == SQLITE_LOCKED);
    if (!busy || std::chrono::steady_clock::now() >= give_up) return base::Fail(r.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The version of an existing file, read without anything that can write to
// it. A read-write connection would fold a write-ahead log that a newer
// program left pending into the main file when it closes, and rebuild the
// -shm index; a read-only one never checkpoints, and with readonly_shm it
// only reads the index (or the log itself), so a refused file and its -wal
// and -shm stay exactly as they were. nullopt when there is no file yet or
// it cannot be read this way (a -wal without its -shm, a lock held right
// now): the read-write opening then checks again.
std::optional<int64_t> peekVersion(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) return std::nullopt;
  base::Result<sqlite::Conn> c =
      sqlite::Conn::Open(sqlite::FileURI(path) + "?mode=ro&readonly_shm=1", false);
  if (!c) return std::nullopt;
  base::Result<int64_t> v = userVersion(*c);
  if (!v) return std::nullopt;
  return *v;
}

// Opens the connection with its settings; every failure is the engine's
// error. A file written by a newer program is refused before the switch to
// the write-ahead log, which would rewrite its header, and its connection
// closes without folding the log into it.
base::Result<sqlite::Conn> openConn(const std::string& path, size_t known,
                                    std::optional<base::Error>& newer) {
  TRY(privateFile(path));
  TRY_ASSIGN(sqlite::Conn c, sqlite::Conn::Open(sqlite::FileURI(path)));
  int rc = registerSetAsideKind(c.handle());
  if (rc != SQLITE_OK) return base::Fail(sqlite::EngineError(c.handle(), rc));
  for (std::string_view s : kConnectionSettings) TRY(c.Exec(s));
  base::Result<int64_t> v = userVersion(c);
  if (v && *v > static_cast<int64_t>(known)) {
    newer = newerError(*v, known);
    // Reached only when the file could not be read without writing (or got
    // newer meanwhile). The option is known to this engine, so setting it on
    // an open connection cannot fail.
    (void)sqlite3_db_config(c.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return c;
  }
  TRY(execWhileBusy(c, kJournalWAL));
  return c;
}

// The fast-store step: the denormalised job columns, added and filled only
// where missing, then the screening queue's covering index.
base::Status fastStore(Tx& tx) {
  bool has_relevance = false, has_details = false, has_linkedin = false;
  TRY(tx.Query("PRAGMA table_info('jobs')", {}, [&](const Row& r) {
    std::string name;
    for (char ch : r.TextView(1)) name += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    if (name == "relevance") has_relevance = true;
    if (name == "details_pending") has_details = true;
    if (name == "is_linkedin") has_linkedin = true;
    return base::Ok();
  }));
  if (!has_relevance) {
    TRY(tx.Exec("ALTER TABLE jobs ADD COLUMN relevance INTEGER NOT NULL DEFAULT -1"));
  }
  if (!has_details) {
    TRY(tx.Exec("ALTER TABLE jobs ADD COLUMN details_pending INTEGER NOT NULL DEFAULT 0"));
  }
  if (!has_linkedin) {
    TRY(tx.Exec("ALTER TABLE jobs ADD COLUMN is_linkedin INTEGER NOT NULL DEFAULT 0"));
  }
  if (!has_relevance) {
    TRY(tx.Exec("UPDATE jobs SET relevance = COALESCE("
                "(SELECT r.relevance FROM job_relevance r WHERE r.job_id = jobs.id), -1)"));
  }
  if (!has_details) {
    // A posting whose JSON does not parse has no member at all.
    TRY(tx.Exec(R"sql(
UPDATE jobs SET details_pending = CASE
  WHEN NOT json_valid(json) THEN 0
  WHEN json_type(json, '$.detailsPending') IS NULL THEN 0
  WHEN json_type(json, '$.detailsPending') IN ('null', 'false') THEN 0
  WHEN json_type(json, '$.detailsPending') IN ('integer', 'real')
       AND json_extract(json, '$.detailsPending') = 0 THEN 0
  ELSE 1 END
)sql"));
  }
  if (!has_linkedin) {
    TRY(tx.Exec("UPDATE jobs SET is_linkedin = CASE WHEN id LIKE 'linkedin:%' THEN 1 ELSE 0 END"));
  }
  TRY(tx.Exec(
      "CREATE INDEX IF NOT EXISTS jobs_screenable_idx ON jobs(status, relevance DESC, "
      "posted_at DESC, first_seen_at DESC, id, is_linkedin, details_pending) "
      "WHERE status = 'new' AND score IS NULL"));
  return base::Ok();
}

}  // namespace

base::Status Store::migrate(MigrationList migrations) {
  const size_t known = migrations.size();
  TRY_ASSIGN(int64_t v, WithConn([&](sqlite::Conn& c) { return userVersion(c); }));
  if (v > static_cast<int64_t>(known)) return base::Fail(newerError(v, known));
  for (size_t n = static_cast<size_t>(v) + 1; n <= known; ++n) {
    std::string_view text = migrations[n - 1];
    TRY(WithTx([&](Tx& tx) -> base::Status {
      // Another running copy may have migrated while this one waited for
      // the write lock: read the version again under it.
      TRY_ASSIGN(int64_t cur, userVersion(tx));
      if (cur > static_cast<int64_t>(known)) return base::Fail(newerError(cur, known));
      if (cur >= static_cast<int64_t>(n)) return base::Ok();
      base::Status s = text == kFastStoreMarker ? fastStore(tx) : tx.Script(text);
      if (!s) return base::Fail(base::Errorf("migration %d: %w", static_cast<int64_t>(n), s.error()));
      TRY(tx.Exec(base::Sprintf("PRAGMA user_version = %d", static_cast<int64_t>(n))));
      return base::Ok();
    }));
  }
  return base::Ok();
}

base::Result<std::unique_ptr<Store>> Store::Open(const std::string& dir, const OpenOptions& opts) {
  MigrationList migrations = opts.migrations.empty() ? Migrations() : opts.migrations;
  const base::Clock* clock = opts.clock != nullptr ? opts.clock : &base::SystemClock();

  TRY(base::MkdirAll(dir, 0700));
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += kDatabaseFile;

  // Refused before anything touches the file, its mode included.
  if (std::optional<int64_t> v = peekVersion(path);
      v && *v > static_cast<int64_t>(migrations.size())) {
    return base::Fail(base::Errorf("migrate: %w", newerError(*v, migrations.size())));
  }
  std::optional<base::Error> newer;
  base::Result<sqlite::Conn> conn = openConn(path, migrations.size(), newer);
  if (!conn) return base::Fail(base::Errorf("pragma %q: %w", kFirstPragma, conn.error()));
  if (newer) return base::Fail(base::Errorf("migrate: %w", *newer));

  for (std::string_view p : kPragmas) {
    base::Status r = execWhileBusy(*conn, p);
    if (!r) return base::Fail(base::Errorf("pragma %q: %w", p, r.error()));
  }

  std::unique_ptr<Store> s(new Store(std::move(*conn), dir, clock));
  // Every failure below drops s, which closes the database.
  if (base::Status st = s->migrate(migrations); !st) {
    return base::Fail(base::Errorf("migrate: %w", st.error()));
  }
  if (base::Status st = s->backfillDedupeKeys(); !st) {
    return base::Fail(base::Errorf("backfill dedupe keys: %w", st.error()));
  }
  if (base::Status st = s->normalizeGupyDescriptions(); !st) {
    return base::Fail(base::Errorf("normalize gupy descriptions: %w", st.error()));
  }
  s->checkpointer_ = walCheckpointer::Start(s->conn_.handle(), path);
  return s;
}

}  // namespace kestrova::store
