#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/format.h"
#include "store/store.h"
#include "store/test_support.h"

namespace kestrova::store {
namespace {

using testing::TempStore;

int64_t SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Commits of about one page each, enough to cross the checkpoint threshold
// twice.
void WritePages(Store& s, int from, int count) {
  const std::string value(3500, 'v');
  for (int i = from; i < from + count; ++i) {
    ASSERT_TRUE(s.Set(base::Sprintf("page.%d", static_cast<int64_t>(i)), value).has_value());
  }
}

TEST(Checkpointer, TheLogIsFoldedOffTheCommittingThreadAndAtClose) {
  TempStore ts;
  const int64_t empty_file = SizeOf(ts.db_path());
  WritePages(*ts, 0, 2 * 1000 + 200);
  // The commits only ask for a pass; the store's own thread runs it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ts->CheckpointPasses() == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(ts->CheckpointPasses(), 1);
  // The pages reached the database file itself (without a pass it would not
  // grow at all: every commit stays in the log). A pass copies the frames
  // in the log as it starts, at least the threshold's, and each commit
  // writes its new page and the pages above it in the tree, so how many
  // new pages that is depends on how far the writes got meanwhile.
  EXPECT_GT(SizeOf(ts.db_path()), empty_file + 250 * 3500);

  // Closing stops the thread and its connection first, so the store's own
  // connection, the last one, folds the rest and removes the log.
  WritePages(*ts, 5000, 50);
  ASSERT_TRUE(ts->Close().has_value());
  EXPECT_EQ(SizeOf(ts.db_path() + "-wal"), -1);
  EXPECT_EQ(ts->CheckpointPasses(), 0);

  auto again = Store::Open(ts.dir.path());
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  for (int i : {0, 1999, 2199, 5049}) {
    auto v = (*again)->Get(base::Sprintf("page.%d", static_cast<int64_t>(i)));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->size(), 3500u) << i;
  }
}

}  // namespace
}  // namespace kestrova::store
