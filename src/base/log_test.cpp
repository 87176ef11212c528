/*
 * Checks the log by logging through the real entry points and reading the lines back. A LogCapture
 * on the stack replaces the process-wide writer while a test runs, and its destructor puts the
 * previous one back. Sinks here hold references to test locals, so each must be removed before
 * those locals go. The time zone test calls LogPrefix directly and changes TZ for the whole
 * process until it restores it.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace kestrova::base {
namespace {

// "2006/01/02 15:04:05 " — digits where Go's layout has digits.
bool HasGoPrefix(std::string_view line) {
  // The shape is 20 bytes long, which is why the tests drop the prefix with substr(20).
  constexpr std::string_view kShape = "dddd/dd/dd dd:dd:dd ";
  if (line.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'd' ? (line[i] < '0' || line[i] > '9') : line[i] != kShape[i]) return false;
  }
  return true;
}

TEST(Log, OneLinePerEntryWithGoDatePrefix) {
  LogCapture capture;
  Log("plain text with %d verbs kept");
  Logf("store: opened %s (%d jobs)", "/tmp/k.db", 42);
  Log("ends in newline\n");
  Log("");
  auto lines = capture.Lines();
  // An assertion that stops the test, since the checks below index up to lines[3].
  ASSERT_EQ(lines.size(), 4u) << capture.Text();
  for (const auto& l : lines) EXPECT_TRUE(HasGoPrefix(l)) << l;
  EXPECT_EQ(lines[0].substr(20), "plain text with %d verbs kept");
  EXPECT_EQ(lines[1].substr(20), "store: opened /tmp/k.db (42 jobs)");
  EXPECT_EQ(lines[2].substr(20), "ends in newline");  // no doubled newline
  EXPECT_EQ(lines[3].substr(20), "");
  EXPECT_EQ(capture.Text().back(), '\n');
}

TEST(Log, PrefixIsLocalTime) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  ::setenv("TZ", "Asia/Kolkata", 1);  // +05:30, no daylight saving
  ::tzset();
  // 2026-01-02T03:04:05Z
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 3;
  tm.tm_min = 4;
  tm.tm_sec = 5;
  // timegm reads the fields as UTC whatever TZ says: 03:04:05 plus 5:30 gives 08:34:05, and the
  // extra 999 ms must not round it up to :06.
  auto when = std::chrono::system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(999);
  std::string prefix = LogPrefix(when);
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  EXPECT_EQ(prefix, "2026/01/02 08:34:05 ");
}

TEST(Log, SinksSeeMessageAndLineInOrderAndCanBeRemoved) {
  LogCapture capture;
  std::vector<std::string> messages, lines;
  LogSinkId id = AddLogSink([&](const LogEntry& e) {
    // The entry's views point into a string local to Log, so the sink has to copy them.
    messages.emplace_back(e.Message);
    lines.emplace_back(e.Line);
  });
  Log("one");
  Logf("two %q", "x");
  RemoveLogSink(id);
  Log("three");
  EXPECT_EQ(messages, (std::vector<std::string>{"one", "two \"x\""}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(HasGoPrefix(lines[0]));
  EXPECT_EQ(lines[0].substr(20), "one\n");
  EXPECT_EQ(capture.Lines().size(), 3u);
}

TEST(Log, ASinkThatLogsOrRemovesItselfDoesNotDeadlock) {
  LogCapture capture;
  int calls = 0;
  // Declared before the sink and captured by reference, because the id exists only once AddLogSink
  // has returned.
  LogSinkId id = 0;
  id = AddLogSink([&](const LogEntry&) {
    ++calls;
    Log("from inside a sink");  // dropped
    // This erases the sink from the shared list while Log walks its snapshot, whose shared_ptr
    // keeps the running function alive.
    RemoveLogSink(id);
  });
  Log("a");
  Log("b");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(capture.Lines().size(), 2u);
}

TEST(Log, ConcurrentEntriesNeverInterleave) {
  LogCapture capture;
  std::mutex mu;
  size_t sink_lines = 0;
  LogSinkId id = AddLogSink([&](const LogEntry& e) {
    std::lock_guard lock(mu);  // not needed by contract; guards the counter for TSan
    ++sink_lines;
    EXPECT_EQ(e.Line.back(), '\n');
  });
  constexpr int kThreads = 16, kPerThread = 300;
  const std::string filler(200, 'x');
  {
    // The jthread destructors join at the end of this block, so all writing is over before the
    // sink is removed and the lines are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &filler] {
        for (int i = 0; i < kPerThread; ++i) Logf("t%d i%d %s end", t, i, filler);
      });
    }
  }
  RemoveLogSink(id);
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(sink_lines, lines.size());
  std::map<int, int> next;  // each thread's entries arrive in its own order
  for (const auto& l : lines) {
    ASSERT_TRUE(HasGoPrefix(l)) << l;
    int t = -1, i = -1;
    char rest[256] = {};
    // The width 255 leaves room in rest for the terminating null.
    ASSERT_EQ(std::sscanf(l.c_str() + 20, "t%d i%d %255s", &t, &i, rest), 3) << l;
    EXPECT_EQ(l.substr(l.size() - 4), " end") << l;
    // The filler must start right after the space that follows the counter, unbroken.
    EXPECT_EQ(l.find(filler), l.find(' ', l.find(" i") + 1) + 1) << l;
    EXPECT_EQ(l.size(), 20 + std::string("t" + std::to_string(t) + " i" + std::to_string(i) +
                                         " " + filler + " end").size());
    EXPECT_EQ(next[t], i) << l;
    next[t] = i + 1;
  }
}

TEST(Log, CaptureRestoresThePreviousWriter) {
  LogCapture outer;
  {
    LogCapture inner;
    Log("inner");
    EXPECT_EQ(inner.Lines().size(), 1u);
  }
  Log("outer");
  auto lines = outer.Lines();
  // One line only: "inner" went to the inner capture and was not passed on.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(20), "outer");
}

}  // namespace
}  // namespace kestrova::base
