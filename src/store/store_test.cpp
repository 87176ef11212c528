// The Store handle: transactions, the one-connection rule and the helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "base/time.h"
#include "store/store.h"
#include "store/test_support.h"

namespace kestrova::store {
namespace {

using testing::Column;
using testing::One;
using testing::TempStore;

// The first transaction succeeds and leaves rows a and b, which the next two failing transactions
// then try to change. Each failure happens after at least one statement has run, so an unchanged
// table proves that the finished statements were undone as well.
TEST(Tx, CommitsOnSuccessAndRollsBackEverythingOnFailure) {
  TempStore st;
  ASSERT_TRUE(st.store);
  ASSERT_TRUE(st->WithTx([](Tx& tx) -> base::Status {
                  TRY(tx.Exec("INSERT INTO app_state VALUES ('a', '1')"));
                  TRY(tx.Exec("INSERT INTO app_state VALUES ('b', '2')"));
                  return base::Ok();
                }).has_value());
  const base::Error boom = base::Error::New("boom");
  auto r = st->WithTx([&](Tx& tx) -> base::Status {
    TRY(tx.Exec("UPDATE app_state SET value = 'changed'"));
    TRY(tx.Exec("INSERT INTO app_state VALUES ('c', '3')"));
    return base::Fail(boom);
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), boom));
  // Joining key and value lets one query check both halves of the rollback: a surviving UPDATE
  // would show as "achanged", and a surviving INSERT as a third entry starting with c.
  EXPECT_EQ(Column(*st, "SELECT key || value FROM app_state WHERE key IN ('a','b','c') ORDER BY key"),
            (std::vector<std::string>{"a1", "b2"}));

  // An engine error inside the transaction is returned and undoes it too.
  r = st->WithTx([](Tx& tx) -> base::Status {
    TRY(tx.Exec("DELETE FROM app_state WHERE key = 'a'"));
    // Row b already exists, so this insert breaks the unique key and TRY leaves the function
    // before Ok. The DELETE above had succeeded by then, and reading "1" for a below shows it was
    // undone.
    TRY(tx.Exec("INSERT INTO app_state VALUES ('b', 'dup')"));
    return base::Ok();
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "UNIQUE constraint failed: app_state.key");
  EXPECT_EQ(st->Get("a").value(), "1");
  // The connection is usable again: no transaction was left open.
  EXPECT_TRUE(st->Set("d", "4").has_value());
}

TEST(Tx, StoreCallsFromInsideATransactionOrRowFunctionFailInsteadOfDeadlocking) {
  TempStore st;
  ASSERT_TRUE(st.store);
  ASSERT_TRUE(st->Set("k", "v").has_value());
  // Starts as a successful empty string, so the later check for an error can pass only if the
  // function really ran and assigned it.
  base::Result<std::string> inner = std::string();
  auto r = st->WithTx([&](Tx& tx) -> base::Status {
    TRY(tx.Exec("UPDATE app_state SET value = 'w'"));
    // The result is kept instead of passed through TRY, because returning the error would roll
    // back the UPDATE. The transaction commits, and the last check of this test reads the "w" it
    // wrote.
    inner = st->Get("k");
    return base::Ok();
  });
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  ASSERT_FALSE(inner.has_value());
  EXPECT_TRUE(base::Is(inner.error(), ErrConnectionHeld));

  base::Status nested = base::Ok();
  // The row function needs at least one row to be called, and k supplies it. A plain Query holds
  // the connection while its row function runs, so starting a transaction there fails in the same
  // way.
  ASSERT_TRUE(st->Query("SELECT key FROM app_state", {}, [&](const Row&) {
                  nested = st->WithTx([](Tx&) { return base::Ok(); });
                  return base::Ok();
                }).has_value());
  ASSERT_FALSE(nested.has_value());
  EXPECT_TRUE(base::Is(nested.error(), ErrConnectionHeld));
  // Other threads simply wait for their turn.
  EXPECT_EQ(st->Get("k").value(), "w");
}

TEST(Store, CallsFromManyThreadsTakeTurnsAndLoseNothing) {
  TempStore st;
  ASSERT_TRUE(st.store);
  // Atomic because eight threads may increment it at once.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because t changes as the loop goes on. The rest is
    // captured by reference, which holds only because the threads are joined before these locals
    // go away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Each item is distinct, such as "3-17", so the list must end with 8 * 25 = 200 entries
        // and a lost one can't hide behind a duplicate.
        std::string item = std::to_string(t) + "-" + std::to_string(i);
        if (!st->AddToList("many", item)) ++failures;
        auto tx = st->WithTx([&](Tx& tx) -> base::Status {
          // The first call inserts '1' and each later one adds 1 to the stored value. Two calls
          // that read the same old value would lose a step, so 200 calls must end at exactly
          // "200".
          TRY(tx.Exec("INSERT INTO app_state (key, value) VALUES ('n', '1') "
                      "ON CONFLICT (key) DO UPDATE SET value = CAST(value AS INTEGER) + 1"));
          return base::Ok();
        });
        if (!tx) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(st->List("many").value().size(), 200u);
  EXPECT_EQ(st->Get("n").value(), "200");
}

TEST(Store, ASecondRunningCopyWaitsForTheWriteLockInsteadOfFailing) {
  TempStore st;
  ASSERT_TRUE(st.store);
  // A raw connection to the same database file stands outside the store's own turn-taking, as a
  // second process would, so only the database lock can hold the store back.
  auto other = sqlite::Conn::Open(sqlite::FileURI(st.db_path()));
  ASSERT_TRUE(other.has_value());
  // IMMEDIATE takes the write lock at once instead of at the first write, so the lock is already
  // held before the releasing thread starts and before the store tries to write.
  ASSERT_TRUE(other->Exec("BEGIN IMMEDIATE").has_value());
  ASSERT_TRUE(other->Exec("INSERT INTO app_state VALUES ('other', 'x')").has_value());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)other->Exec("COMMIT");
  });
  auto r = st->WithTx([](Tx& tx) -> base::Status {
    TRY(tx.Exec("INSERT INTO app_state VALUES ('mine', 'y')"));
    return base::Ok();
  });
  // Joined before any check, because destroying a std::thread that is still joinable ends the
  // program.
  release.join();
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(st->Get("other").value(), "x");
}

TEST(Store, TwoCopiesOpeningANewFolderAtOnceBothMigrate) {
  base::TempDir dir = testing::MustTempDir();
  // Sized up front so that each thread writes only its own element; the vector never grows while
  // they run, and no lock is needed.
  std::vector<std::string> errors(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      auto s = Store::Open(dir.path());
      if (!s) errors[i] = s.error().Message();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(errors, (std::vector<std::string>{"", ""}));
  // A third open, after both threads are done, reads the version that was left behind: it must
  // equal SchemaVersion() whichever thread migrated first.
  auto s = Store::Open(dir.path());
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(One(**s, "PRAGMA user_version"), std::to_string(SchemaVersion()));
}

TEST(Store, CloseEndsTheStore) {
  TempStore st;
  ASSERT_TRUE(st.store);
  ASSERT_TRUE(st->Close().has_value());
  auto r = st->Get("k");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), ErrClosed));
  // Closing a second time succeeds, so a caller may close without tracking whether it has already
  // done so.
  EXPECT_TRUE(st->Close().has_value());
}

TEST(Store, ExecOneReportsNotFoundWhenNoRowChanged) {
  TempStore st;
  ASSERT_TRUE(st.store);
  ASSERT_TRUE(st->Set("k", "v").has_value());
  auto miss = st->execOne("UPDATE app_state SET value = ? WHERE key = ?", {"x", "absent"});
  ASSERT_FALSE(miss.has_value());
  EXPECT_TRUE(base::Is(miss.error(), ErrNotFound));
  EXPECT_EQ(miss.error().Message(), "store: not found");
  // Same values still count as a change.
  EXPECT_TRUE(st->execOne("UPDATE app_state SET value = ? WHERE key = ?", {"v", "k"}).has_value());
  // An engine error keeps its own message and is not turned into ErrNotFound, so callers can tell
  // a missing row from a broken statement.
  auto bad = st->execOne("UPDATE no_table SET a = 1");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "no such table: no_table");
  EXPECT_FALSE(base::Is(bad.error(), ErrNotFound));
}

TEST(Store, BoundParametersAreNeverSQL) {
  TempStore st;
  ASSERT_TRUE(st.store);
  // Spliced into SQL text, this would end the literal and drop a table. Bound, it is stored and
  // read back unchanged, both as key and as value.
  std::string evil = "x'); DROP TABLE jobs; --";
  ASSERT_TRUE(st->Set(evil, evil).has_value());
  EXPECT_EQ(st->Get(evil).value(), evil);
  EXPECT_EQ(One(*st, "SELECT count(*) FROM sqlite_master WHERE name = 'jobs'"), "1");
  // Two statements in one call are refused rather than half run.
  auto two = st->Exec("DELETE FROM app_state; DELETE FROM jobs");
  ASSERT_FALSE(two.has_value());
  // The first of the two statements would have emptied app_state, so finding this row proves that
  // neither was run.
  EXPECT_EQ(st->Get(evil).value(), evil);
  // The statement has one placeholder and gets two arguments. The mismatch is an error; the
  // surplus value is not silently dropped.
  auto count = st->Exec("SELECT ?", {1, 2});
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(count.error().Message(), "sql: expected 1 arguments, got 2");
}

TEST(Store, RowsReadEveryColumnType) {
  TempStore st;
  ASSERT_TRUE(st.store);
  std::string text, blob_text;
  int64_t i = 0;
  bool flag = false;
  double f = 0;
  // The two that will read NULL start with a value and the one that will read 9 starts empty, so
  // each check fails if Scan leaves its target untouched.
  std::optional<int64_t> none = 5, some;
  std::optional<std::string> null_text = "x";
  Blob blob;
  ASSERT_TRUE(st->QueryRow("SELECT ?, ?, ?, ?, NULL, ?, NULL, ?", 
                           {"héllo", int64_t{-7}, true, 2.5, std::optional<int>(9), Blob{std::string("a\0b", 3)}},
                           [&](const Row& r) {
                             // Scan matches targets to columns by position, so this order must
                             // follow the SELECT: the literal NULLs are the fifth and seventh
                             // columns and land in none and null_text.
                             r.Scan(text, i, flag, f, none, some, null_text, blob);
                             return base::Ok();
                           }).value());
  EXPECT_EQ(text, "héllo");
  EXPECT_EQ(i, -7);
  EXPECT_TRUE(flag);
  EXPECT_EQ(f, 2.5);
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(some, 9);
  EXPECT_FALSE(null_text.has_value());
  // The length 3 is given because the text holds a zero byte; built from the bare literal, the
  // string would stop after "a".
  EXPECT_EQ(blob.bytes, std::string("a\0b", 3));
  // A query without rows is not an error: the result holds false, and no row function is needed.
  EXPECT_FALSE(st->QueryRow("SELECT 1 WHERE 0", {}, nullptr).value());
}

TEST(Store, KeptStatementsRunAgainWithFreshArgumentsAndHoldNoReadOpen) {
  TempStore st;
  ASSERT_TRUE(st.store);
  for (std::string_view k : {"a", "b", "c"}) ASSERT_TRUE(st->Set(k, k).has_value());
  // More texts than are kept, twice over: each still answers for its own
  // arguments, whether it is kept or was dropped and is prepared again.
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < 100; ++n) {
      // Each n makes a different SQL text, while round is the bound argument. For n = 7 the
      // answers are "7" and then "8"; a kept statement still holding its old argument would say
      // "7" twice.
      EXPECT_EQ(One(*st, base::Sprintf("SELECT ? + %d", n), {round}), std::to_string(round + n));
    }
  }
  // The same text run again inside its own row function.
  std::vector<std::string> outer, inner;
  ASSERT_TRUE(st->WithTx([&](Tx& tx) -> base::Status {
                  return tx.Query("SELECT key FROM app_state WHERE key >= ? AND length(key) = 1 ORDER BY key", {"a"},
                                  [&](const Row& row) -> base::Status {
                                    outer.push_back(row.Text(0));
                                    // The inner run uses the same text while the outer one is
                                    // still between rows. Its first key at or above the current
                                    // key is that key itself, so inner must equal outer. Sharing
                                    // one live statement would disturb the outer loop, which must
                                    // still visit a, b and c.
                                    inner.push_back(One(tx, "SELECT key FROM app_state WHERE key >= ? AND length(key) = 1 ORDER BY key",
                                                        {row.Text(0)}));
                                    return base::Ok();
                                  });
                }).has_value());
  EXPECT_EQ(outer, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(inner, outer);
  // A statement stopped after its first row keeps no read open: a commit
  // by another connection is seen by the next read.
  EXPECT_EQ(One(*st, "SELECT key FROM app_state ORDER BY key"), "a");
  // A second Store on the same folder has its own connection, so its commit reaches the first one
  // only through the database file.
  auto other = Store::Open(st.dir.path());
  ASSERT_TRUE(other.has_value());
  ASSERT_TRUE((*other)->Set("late", "1").has_value());
  EXPECT_EQ(st->Get("late").value(), "1");
  EXPECT_EQ(One(*st, "SELECT count(*) FROM app_state WHERE key IN ('a', 'b', 'c', 'late')"), "4");
}

TEST(Store, TalliesAreKeptOnlyUntilTheDatabaseChanges) {
  TempStore st;
  ASSERT_TRUE(st.store);
  auto count = [&](std::string_view sql, std::initializer_list<Arg> args = {}) -> int64_t {
    auto r = st->Tallies(sql, Args(args.begin(), args.size()));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    // Gives -1 for a failed or empty result, a value no real count can have, so neither can pass
    // for a count of 0.
    return r && !r->empty() ? r->front().Count : -1;
  };
  constexpr std::string_view kAll = "SELECT count(*) FROM app_state WHERE key LIKE 't%'";
  ASSERT_TRUE(st->Set("t1", "x").has_value());
  EXPECT_EQ(count(kAll), 1);
  // A write through the store, a write rolled back, and a commit by another
  // connection each give a fresh count.
  ASSERT_TRUE(st->Set("t2", "x").has_value());
  EXPECT_EQ(count(kAll), 2);
  // Inside the transaction the count would be 0. Reading 2 afterwards shows that nothing counted
  // from the undone state is kept.
  ASSERT_FALSE(st->WithTx([](Tx& tx) -> base::Status {
                   TRY(tx.Exec("DELETE FROM app_state WHERE key LIKE 't%'"));
                   return base::Fail(base::Error::New("undo"));
                 }).has_value());
  EXPECT_EQ(count(kAll), 2);
  auto other = Store::Open(st.dir.path());
  ASSERT_TRUE(other.has_value());
  // This commit doesn't pass through st at all, so the kept count of 2 has to be dropped because
  // of a change made elsewhere.
  ASSERT_TRUE((*other)->Set("t3", "x").has_value());
  EXPECT_EQ(count(kAll), 3);
  // The arguments are part of what is kept: values of other kinds or
  // lengths never share an answer.
  constexpr std::string_view kKind = "SELECT typeof(?) = 'integer'";
  // The same text with the integer 1 and then the string "1" gives 1 and 0. If kept answers were
  // matched on the printed value alone, the second call would wrongly repeat the first.
  EXPECT_EQ(count(kKind, {1}), 1);
  EXPECT_EQ(count(kKind, {"1"}), 0);
  EXPECT_EQ(count("SELECT count(*) FROM app_state WHERE key IN (?, ?)", {"t1", "t2"}), 2);
  // Run together, "t1" with "t2" and "t1t" with "2" both spell "t1t2", so joining arguments
  // without their lengths would return the 2 kept just above.
  EXPECT_EQ(count("SELECT count(*) FROM app_state WHERE key IN (?, ?)", {"t1t", "2"}), 0);
  // Labelled rows keep their labels and order.
  auto labelled = st->Tallies(
      "SELECT key, length(key) FROM app_state WHERE key LIKE 't%' ORDER BY key DESC", {});
  ASSERT_TRUE(labelled.has_value());
  ASSERT_EQ(labelled->size(), 3u);
  EXPECT_EQ((*labelled)[0].Label, "t3");
  // Descending order gives t3, t2, t1, so index 2 is t1, and the count is its length, 2.
  EXPECT_EQ((*labelled)[2].Count, 2);
}

TEST(Helpers, TimeForms) {
  // 07:00 in a zone three hours behind UTC is 10:00 UTC, so this checks that the written form is
  // converted and not just relabelled.
  base::Time t = base::Date(2024, 5, 1, 7, 0, 0, 0, base::FixedZone("BRT", -3 * 3600));
  EXPECT_EQ(ts(t), "2024-05-01T10:00:00.000000000Z");
  // The width is fixed: 19 characters up to the seconds, a dot, nine digits and Z make 30. With
  // equal widths, sorting the text also sorts by time.
  EXPECT_EQ(ts(t).size(), 30u);
  base::FakeClock whole(base::Date(2024, 5, 1, 10, 0, 0, 0, base::FixedZone("X", 3600)));
  EXPECT_EQ(now(whole), "2024-05-01T09:00:00Z");
  base::FakeClock half(base::Date(2024, 5, 1, 10, 0, 0, 500000000, base::Location::UTC()));
  // Unlike ts, now drops trailing zeros: half a second is ".5", and a whole second has no fraction
  // at all.
  EXPECT_EQ(now(half), "2024-05-01T10:00:00.5Z");
  EXPECT_EQ(parseTime("2024-05-01T10:00:00.000000000Z"), parseTime("2024-05-01T10:00:00Z"));
  // Text that is not a time gives the zero time, not an error, and so does empty text.
  EXPECT_TRUE(parseTime("yesterday").IsZero());
  EXPECT_TRUE(parseTime("").IsZero());
}

// A record with a double, since NaN is a value JSON has no way to write.
struct WithNaN {
  std::string Name;
  double Value = 0;
};
KESTROVA_JSON(WithNaN, M("name", &Self::Name), M("value", &Self::Value))

TEST(Helpers, MarshalEscapesLikeTheStoreAndFailsInsteadOfWritingEmptyText) {
  EXPECT_EQ(marshal(std::vector<std::string>{"<a&b>", "\xff"}).value(),
            R"(["\u003ca\u0026b\u003e","\ufffd"])");
  auto bad = marshal(WithNaN{"x", std::nan("")});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "json: unsupported value: NaN");

  TempStore st;
  ASSERT_TRUE(st.store);
  ASSERT_TRUE(st->SetJSON("rec", WithNaN{"ok", 1}).has_value());
  // Encoding fails, so the record saved just before must stay as it was.
  auto r = st->SetJSON("rec", WithNaN{"x", std::nan("")});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(st->Get("rec").value(), R"({"name":"ok","value":1})");
}

TEST(Helpers, EscapeLike) {
  EXPECT_EQ(EscapeLike(R"(50%_off\now)"), R"(50\%\_off\\now)");
  TempStore st;
  ASSERT_TRUE(st.store);
  // Each key is three characters long, the last being a, one backslash, b. That makes the length
  // filter below keep all four, so only the pattern decides.
  for (const char* k : {"a%b", "axb", "a_b", "a\\b"}) ASSERT_TRUE(st->Set(k, "v").has_value());
  for (std::string needle : {"%", "_", "\\"}) {
    // For "%" the bound pattern is %\%%, which matches only a%b. Without the escape it would match
    // all four keys and the size would be 4.
    EXPECT_EQ(Column(*st, "SELECT key FROM app_state WHERE key LIKE ? ESCAPE '\\' AND length(key) = 3",
                     {"%" + EscapeLike(needle) + "%"}).size(), 1u)
        << needle;
  }
}

TEST(Helpers, InChunksSplitsLongListsInOrder) {
  std::vector<std::string> ids;
  // 1001 ids are two full chunks of 500 and one of a single id, which covers the short last chunk.
  for (int i = 0; i < 1001; ++i) ids.push_back("id" + std::to_string(i));
  std::vector<size_t> sizes;
  std::vector<std::string> seen;
  ASSERT_TRUE(inChunks(ids, [&](std::string_view marks, Args args) -> base::Status {
                sizes.push_back(args.size());
                // n marks need n - 1 commas between them, so 500 arguments give 999 characters and
                // one argument gives just "?".
                EXPECT_EQ(marks.size(), args.size() * 2 - 1);
                EXPECT_EQ(marks.substr(0, 3), args.size() > 1 ? "?,?" : "?");
                return base::Ok();
              }).has_value());
  EXPECT_EQ(sizes, (std::vector<size_t>{500, 500, 1}));

  int calls = 0;
  // An empty list never calls the function, so callers don't have to handle an empty IN list.
  EXPECT_TRUE(inChunks({}, [&](std::string_view, Args) {
                ++calls;
                return base::Ok();
              }).has_value());
  EXPECT_EQ(calls, 0);

  const base::Error stop = base::Error::New("stop");
  calls = 0;
  auto r = inChunks(ids, [&](std::string_view, Args) -> base::Status {
    ++calls;
    return base::Fail(stop);
  });
  // The error comes back unchanged and stops the work: one call instead of the three this list
  // would need.
  EXPECT_TRUE(base::Is(r.error(), stop));
  EXPECT_EQ(calls, 1);

  // Through the engine: every id is bound in its chunk.
  TempStore st;
  ASSERT_TRUE(st.store);
  ASSERT_TRUE(st->Set("id0", "a").has_value());
  ASSERT_TRUE(st->Set("id1000", "b").has_value());
  ASSERT_TRUE(inChunks(ids, [&](std::string_view marks, Args args) -> base::Status {
                return st->Query(base::Sprintf("SELECT key FROM app_state WHERE key IN (%s)", marks),
                                 args, [&](const Row& row) {
                                   seen.push_back(row.Text(0));
                                   return base::Ok();
                                 });
              }).has_value());
  // id0 is in the first chunk and id1000 alone in the last, so finding both in this order shows
  // that chunks run in sequence with their own arguments.
  EXPECT_EQ(seen, (std::vector<std::string>{"id0", "id1000"}));
}

}  // namespace
}  // namespace kestrova::store
