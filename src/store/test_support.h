#pragma once
// Helpers for the store's tests: a store in a fresh temporary folder, a
// database file stopped at an earlier schema version, and one-value reads.
// Header only; included by *_test.cpp files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/files.h"
#include "store/schema.h"
#include "store/sqlite.h"
#include "store/store.h"

namespace kestrova::store::testing {

inline base::TempDir MustTempDir() {
  auto d = base::TempDir::Make("store-test");
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().Message());
  return std::move(d).value();
}

// A store open on a fresh folder; the folder lives as long as the object.
struct TempStore {
  base::TempDir dir = MustTempDir();
  std::unique_ptr<Store> store;

  explicit TempStore(const OpenOptions& opts = {}) {
    auto s = Store::Open(dir.path(), opts);
    EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().Message());
    if (s) store = std::move(*s);
  }
  Store& operator*() { return *store; }
  Store* operator->() { return store.get(); }
  std::string db_path() const { return dir.Join(std::string(kDatabaseFile)); }
};

// Writes a database file that has run exactly the first n migrations of the
// program's list, as an older program would have left it.
inline void BuildAtVersion(const std::string& db_path, size_t n) {
  auto c = sqlite::Conn::Open(sqlite::FileURI(db_path));
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  MigrationList all = Migrations();
  ASSERT_LE(n, all.size());
  ASSERT_TRUE(c->Exec("PRAGMA foreign_keys = ON").has_value());
  ASSERT_TRUE(c->Exec("BEGIN").has_value());
  for (size_t i = 0; i < n; ++i) {
    ASSERT_NE(all[i], kFastStoreMarker) << "build the fast-store step through Store::Open";
    auto s = c->Script(all[i]);
    ASSERT_TRUE(s.has_value()) << "migration " << (i + 1) << ": " << s.error().Message();
  }
  ASSERT_TRUE(c->Exec(base::Sprintf("PRAGMA user_version = %d", static_cast<int64_t>(n))).has_value());
  ASSERT_TRUE(c->Exec("COMMIT").has_value());
}

// Runs fixed statements on a raw connection to a file (for fixtures).
inline void RawScript(const std::string& db_path, std::string_view sql) {
  auto c = sqlite::Conn::Open(sqlite::FileURI(db_path));
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  std::string wrapped = "BEGIN;\n" + std::string(sql) + "\n;COMMIT;";
  auto s = c->Script(wrapped);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
}

// The first column of the first row as text ("" when there is no row).
template <class Q>
std::string One(Q& q, std::string_view sql, std::initializer_list<Arg> args = {}) {
  std::string out;
  auto r = q.QueryRow(sql, args, [&](const Row& row) {
    out = row.IsNull(0) ? "NULL" : row.Text(0);
    return base::Ok();
  });
  EXPECT_TRUE(r.has_value()) << sql << ": " << (r ? "" : r.error().Message());
  return out;
}

// Every row's first column, in order.
template <class Q>
std::vector<std::string> Column(Q& q, std::string_view sql, std::initializer_list<Arg> args = {}) {
  std::vector<std::string> out;
  auto r = q.Query(sql, args, [&](const Row& row) {
    out.push_back(row.IsNull(0) ? "NULL" : row.Text(0));
    return base::Ok();
  });
  EXPECT_TRUE(r.has_value()) << sql << ": " << (r ? "" : r.error().Message());
  return out;
}

}  // namespace kestrova::store::testing
