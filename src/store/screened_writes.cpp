// The stamp of the screened rows: an update hook on the store's one
// connection counts the rows written to the tables the screening rules read,
// and PRAGMA data_version tells commits by any other connection.
//
// The hook sees every row an INSERT, UPDATE or DELETE writes in a rowid
// table, those of foreign-key actions and triggers included. What it does
// not see cannot happen to these tables: all three have rowids; the rows a
// REPLACE drops are followed by the insert that the hook does see; and
// foreign keys are on, so a DELETE without WHERE is never truncated past the
// hook (SQLite keeps that shortcut from tables with foreign keys).
#include <sqlite3.h>

#include <cstring>
#include <utility>
#include <vector>

#include "store/store.h"

namespace kestrova::store {

namespace {

bool screenedTable(const char* table) {
  return std::strcmp(table, "jobs") == 0 || std::strcmp(table, "job_prefilter") == 0 ||
         std::strcmp(table, "job_relevance") == 0;
}

// The rows each store had written to those tables by the current thread.
// A store's entry may outlive it; a later store at the same address only
// ever compares its own later counts with it.
thread_local std::vector<std::pair<const Store*, int64_t>> written_here;

int64_t& writtenHere(const Store* s) {
  for (auto& [store, n] : written_here) {
    if (store == s) return n;
  }
  return written_here.emplace_back(s, 0).second;
}

}  // namespace

void Store::watchScreened() {
  if (conn_.is_open()) sqlite3_update_hook(conn_.handle(), &Store::noteWrite, this);
}

void Store::noteWrite(void* store, int, const char*, const char* table, long long) {
  if (table == nullptr) return;
  auto* s = static_cast<Store*>(store);
  // The title classes are only ever added to or dropped; a class can be
  // learned only by a row the hook sees.
  if (std::strcmp(table, "title_classes") == 0) ++s->title_class_writes_;
  if (!screenedTable(table)) return;
  ++s->screened_writes_;
  ++writtenHere(s);
}

namespace {
base::Result<int64_t> dataVersion(sqlite::Conn& c) {
  int64_t out = 0;
  TRY(c.QueryRow("PRAGMA data_version", {}, [&](const Row& row) -> base::Status {
    out = row.Int(0);
    return base::Ok();
  }));
  return out;
}
}  // namespace

base::Result<ScreenedStamp> Store::Screened() {
  return WithConn([&](sqlite::Conn& c) -> base::Result<ScreenedStamp> {
    ScreenedStamp out;
    TRY_ASSIGN(out.DataVersion, dataVersion(c));
    out.Writes = screened_writes_;
    out.ByThisThread = writtenHere(this);
    return out;
  });
}

base::Result<TitleClassStamp> Store::TitleClasses() {
  return WithConn([&](sqlite::Conn& c) -> base::Result<TitleClassStamp> {
    TitleClassStamp out;
    TRY_ASSIGN(out.DataVersion, dataVersion(c));
    out.Writes = title_class_writes_;
    return out;
  });
}

base::Result<int64_t> Store::PagesRead() {
  return WithConn([&](sqlite::Conn& c) -> base::Result<int64_t> {
    int64_t total = 0;
    for (int op : {SQLITE_DBSTATUS_CACHE_HIT, SQLITE_DBSTATUS_CACHE_MISS}) {
      int now = 0, high = 0;
      int rc = sqlite3_db_status(c.handle(), op, &now, &high, 0);
      if (rc != SQLITE_OK) return base::Fail(sqlite::EngineError(c.handle(), rc));
      total += now;
    }
    return total;
  });
}

}  // namespace kestrova::store
