/*
 * Exercises the guards by throwing through them and checking what is reported, returned and let
 * through. The fixture installs a reporter as the process default, and its callback collects
 * records under a mutex and signals a condition variable, so tests can wait for records made on
 * other threads. The last two tests need no fixture: one clears the default to reach the logging
 * fallback, the other checks the text made from each kind of failure value.
 */
#include "crash/guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "crashreport/fingerprint.h"

// The failing code of these tests lives outside the crash package, as the
// program's own code does, so its frames count as own frames.
namespace kestrova::crashtest {
// Throws only for empty text, so one function serves both the failing path and the normal one
// ("abc" gives 3).
[[gnu::noinline]] int ParseCount(const std::string& text) {
  if (text.empty()) throw std::out_of_range("count: empty text");
  return static_cast<int>(text.size());
}
// Kept out of line so it has a frame that can be looked up by name. ParseCount is already unwound
// when the guard's catch clause takes the dump, so this is the innermost own frame left.
[[gnu::noinline]] int GuardedParse(const std::string& text) {
  return crash::Recover("pipeline.background", [&] { return ParseCount(text); });
}
}  // namespace kestrova::crashtest

namespace kestrova::crash {
namespace {

// A default reporter for the test's duration.
class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reporter_ = std::make_shared<Reporter>();
    reporter_->Version = "1.0";
    SetDefault(reporter_);
    reporter_->SetOnRecord([this](const Record& r) {
      std::lock_guard lock(mu_);
      records_.push_back(r);
      cv_.notify_all();
    });
  }
  // The callback holds a raw this, so the default is withdrawn before the fixture goes away.
  void TearDown() override { SetDefault(nullptr); }

  // A timeout yields an empty Record, so the caller's comparisons fail instead of front() being
  // called on an empty vector.
  Record WaitRecord() {
    std::unique_lock lock(mu_);
    EXPECT_TRUE(cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !records_.empty(); }));
    return records_.empty() ? Record{} : records_.front();
  }

  // Declared first and so destroyed last: log output stays captured while the other members go.
  base::LogCapture quiet_;
  std::shared_ptr<Reporter> reporter_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Record> records_;
};

TEST_F(GuardTest, RecoverStopsTheFailureAndRecordsIt) {
  int n = crashtest::GuardedParse("");
  // ParseCount never returned, so the 0 is the int{} that Recover makes after recording.
  EXPECT_EQ(n, 0);
  Record r = WaitRecord();
  EXPECT_EQ(r.Report.Kind, "panic");
  EXPECT_EQ(r.Report.Context, "pipeline.background");
  EXPECT_EQ(r.Report.Message, "count: empty text");
  std::vector<std::string> frames = crashreport::stackFrames(r.Report.Stack);
  ASSERT_FALSE(frames.empty()) << r.Report.Stack;
  // The dump is taken at the guard: its first own frame is the guard's caller.
  EXPECT_EQ(frames[0], "kestrova::crashtest::GuardedParse") << r.Report.Stack;
}

TEST_F(GuardTest, RecoverPassesResultsThrough) {
  EXPECT_EQ(Recover("x", [] { return crashtest::ParseCount("abc"); }), 3);
  // A failed Status is an ordinary return value, not an exception, so it passes through and leaves
  // no record.
  base::Status s = Recover("x", []() -> base::Status { return base::Fail(base::Error::New("e")); });
  EXPECT_FALSE(s);
  bool ran = false;
  Recover("x", [&] { ran = true; });
  EXPECT_TRUE(ran);
  std::lock_guard lock(mu_);
  EXPECT_TRUE(records_.empty());
}

TEST_F(GuardTest, AFailingWorkerThreadDoesNotEndTheProcess) {
  std::atomic<bool> stopped_seen{false};
  std::atomic<bool> ran{false};
  {
    std::jthread worker(Guarded("scheduler", [&](std::stop_token st) {
      // Despite its name, the flag becomes true when no stop had been requested at the time the
      // worker looked.
      stopped_seen = !st.stop_requested();
      ran = true;
      ran.notify_all();
      throw std::runtime_error("scheduler tick failed");
    }));
    // An int is no std::exception, so this shows that the guard's catch-all clause takes thrown
    // values of other types too.
    std::jthread plain(Guarded("worker", [] { throw 42; }));
    // Leaving the scope asks the worker to stop: let it look first, however
    // late a busy machine starts it.
    ran.wait(false);
  }
  EXPECT_TRUE(stopped_seen.load());
  std::unique_lock lock(mu_);
  ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(10), [&] { return records_.size() == 2; }));
  // The two threads may record in either order, so the messages are compared as a set.
  std::set<std::string> messages;
  for (const Record& r : records_) messages.insert(r.Report.Context + ": " + r.Report.Message);
  EXPECT_EQ(messages, (std::set<std::string>{"scheduler: scheduler tick failed",
                                             "worker: exception of type int"}));
}

TEST_F(GuardTest, RecoverRepanicRecordsThenLetsTheFailureGoOn) {
  // The bare throw in the guard passes on the same exception object, so its type is still
  // std::out_of_range here.
  EXPECT_THROW(RecoverRepanic("main", [] { return crashtest::ParseCount(""); }), std::out_of_range);
  EXPECT_EQ(WaitRecord().Report.Context, "main");
  EXPECT_EQ(RecoverRepanic("main", [] { return 5; }), 5);
}

TEST(Report, WithoutADefaultReporterOnlyLogs) {
  SetDefault(nullptr);
  base::LogCapture log;
  Report("binding", PanicValue("boom"), "thread 1 [running]:\n");
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // The first 20 characters are the log's own prefix. The dump's line follows a newline within the
  // same message and so has none.
  EXPECT_EQ(lines[0].substr(20), "panic in binding: boom");
  EXPECT_EQ(lines[1], "thread 1 [running]:");
}

TEST(PanicMessage, EveryKindOfValue) {
  auto caught = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      return panicMessage(PanicValue(std::current_exception()));
    }
    // Reached only if the thrower returns normally; the text matches no expected message, so the
    // test then fails.
    return std::string("nothing thrown");
  };
  EXPECT_EQ(panicMessage(PanicValue("text")), "text");
  EXPECT_EQ(panicMessage(PanicValue(base::Error::New("an error"))), "an error");
  EXPECT_EQ(caught([] { throw std::logic_error("logic"); }), "logic");
  EXPECT_EQ(caught([] { throw base::Error::New("thrown error"); }), "thrown error");
  EXPECT_EQ(caught([] { throw std::string("thrown text"); }), "thrown text");
  EXPECT_EQ(caught([] { throw "literal"; }), "literal");
  EXPECT_EQ(caught([] { throw 3.5; }), "exception of type double");
}

}  // namespace
}  // namespace kestrova::crash
