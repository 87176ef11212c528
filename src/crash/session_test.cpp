#include "crash/session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "crash/reporter.h"
#include "crash/test_support.h"
#include "crashreport/fingerprint.h"
#include "platform/testproc/child.h"

namespace kestrova::crash {
namespace {

using testing::ModeOf;
using testing::MustRead;
using testing::MustTempDir;
using testing::MustWrite;
using testing::Names;

std::string DeadRunLog(int log_lines, std::string_view failure) {
  std::string text(kSessionHeader);
  for (int i = 1; i <= log_lines; ++i) text += "| line " + std::to_string(i) + "\n";
  text += failure;
  return text;
}

constexpr std::string_view kPanicText =
    "panic: index 9 out of range\n"
    "\n"
    "thread 77 [running]:\n"
    "kestrova::jobs::Parse(int)\n"
    "\t/src/jobs/parse.cpp:3\n";

TEST(ParseSession, FailureLinesAndLogs) {
  ParsedSession p = parseSession(DeadRunLog(150, kPanicText));
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.message, "panic: index 9 out of range");
  EXPECT_EQ(p.stack, std::string(kPanicText.substr(0, kPanicText.size() - 1)));
  ASSERT_EQ(p.logs.size(), 100u);
  EXPECT_EQ(p.logs.front(), "line 51");
  EXPECT_EQ(p.logs.back(), "line 150");
}

TEST(ParseSession, MarkersOnlyAtTheStartOfUnmirroredLines) {
  EXPECT_FALSE(parseSession(DeadRunLog(3, "| panic: in a log line\nnot a marker: panic: x\n")).found);
  EXPECT_FALSE(parseSession("").found);
  for (std::string_view m : kFatalMarkers) {
    ParsedSession p = parseSession(DeadRunLog(1, std::string(m) + " tail  \nmore"));
    EXPECT_TRUE(p.found) << m;
    EXPECT_EQ(p.message, base::TrimSpace(std::string(m) + " tail")) << m;
  }
}

TEST(ReadTail, LastBytesOnly) {
  base::TempDir tmp = MustTempDir();
  MustWrite(tmp.Join("f"), "0123456789");
  EXPECT_EQ(*readTail(tmp.Join("f"), 4), "6789");
  EXPECT_EQ(*readTail(tmp.Join("f"), 40), "0123456789");
  EXPECT_FALSE(readTail(tmp.Join("missing"), 4));
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ring_ = std::make_shared<LogRing>();
    reporter_.Ring = ring_;
    reporter_.Store = std::make_shared<Store>(dir_);
  }
  std::vector<Record> Records() {
    auto list = reporter_.Store->List();
    EXPECT_TRUE(list);
    return list ? *list : std::vector<Record>{};
  }

  base::LogCapture quiet_;
  base::TempDir tmp_ = MustTempDir();
  std::string dir_ = tmp_.Join("crashes");
  std::shared_ptr<LogRing> ring_;
  Reporter reporter_;
};

TEST_F(SessionTest, StartMirrorsAndCloseRemoves) {
  ring_->Write("before the session\n");
  ASSERT_TRUE(reporter_.StartSession(dir_));
  std::vector<std::string> names = Names(dir_, "session-");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("session-" + std::to_string(::getpid()) + "-")) << names[0];
  EXPECT_TRUE(names[0].ends_with(".log"));
  std::string path = dir_ + "/" + names[0];
  EXPECT_EQ(ModeOf(path), 0600u);
  ring_->Write("during it\n");
  EXPECT_EQ(MustRead(path), std::string(kSessionHeader) + "| during it\n");
  // The current session is never collected.
  EXPECT_EQ(reporter_.CollectFatal(dir_), 0);
  EXPECT_EQ(Names(dir_, "session-").size(), 1u);
  reporter_.Close();
  EXPECT_TRUE(Names(dir_, "session-").empty());
  ring_->Write("after it\n");
  reporter_.Close();  // a second Close does nothing
}

TEST_F(SessionTest, StartFailsWithoutAFolder) {
  MustWrite(tmp_.Join("file"), "x");
  EXPECT_FALSE(reporter_.StartSession(tmp_.Join("file/crashes")));
}

TEST_F(SessionTest, CollectsDeadRuns) {
  ASSERT_TRUE(base::MkdirAll(dir_));
  // A dead run with a failure, one that was killed (no failure text), one of
  // a copy that still runs (process 1 always does), one of this very process
  // id (an earlier process that had it), one without a number.
  MustWrite(dir_ + "/session-999999999-a.log", DeadRunLog(150, kPanicText));
  MustWrite(dir_ + "/session-999999998-b.log", DeadRunLog(5, ""));
  MustWrite(dir_ + "/session-1-c.log", DeadRunLog(1, kPanicText));
  MustWrite(dir_ + "/session-" + std::to_string(::getpid()) + "-d.log",
            DeadRunLog(1, "SIGSEGV: segmentation violation\n"));
  MustWrite(dir_ + "/session-x-e.log", DeadRunLog(1, "fatal error: SIGABRT: abort\n"));
  struct timespec times[2] = {{1700000000, 0}, {1700000000, 500000000}};
  ::utimensat(AT_FDCWD, (dir_ + "/session-999999999-a.log").c_str(), times, 0);

  EXPECT_EQ(reporter_.CollectFatal(dir_), 3);
  EXPECT_EQ(Names(dir_, "session-"), std::vector<std::string>{"session-1-c.log"});
  std::vector<Record> records = Records();
  ASSERT_EQ(records.size(), 3u);
  const Record* panic = nullptr;
  for (const Record& r : records) {
    EXPECT_EQ(r.Report.Kind, "fatal");
    EXPECT_EQ(r.Report.Context, "process");
    if (r.Report.Message.starts_with("panic: ")) panic = &r;
  }
  ASSERT_NE(panic, nullptr);
  EXPECT_EQ(panic->Report.Message, "panic: index 9 out of range");
  EXPECT_EQ(panic->Report.Logs.size(), 100u);
  EXPECT_EQ(panic->Report.OccurredAt, base::Unix(1700000000, 500000000));
  EXPECT_EQ(crashreport::stackFrames(panic->Report.Stack),
            std::vector<std::string>{"kestrova::jobs::Parse"});
}

TEST_F(SessionTest, ReadsOnlyTheLastMiBOfALargeLog) {
  ASSERT_TRUE(base::MkdirAll(dir_));
  // A first marker outside the last MiB is not seen; the cut first line of
  // the tail is an ordinary line.
  std::string text = DeadRunLog(0, "panic: early, outside the tail\n");
  text += "| " + std::string(kSessionTail, 'x') + "\n";
  text += "| tail line\nfatal error: late\n";
  MustWrite(dir_ + "/session-999999997-a.log", text);
  EXPECT_EQ(reporter_.CollectFatal(dir_), 1);
  std::vector<Record> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Report.Message, "fatal error: late");
  EXPECT_EQ(records[0].Report.Logs, std::vector<std::string>{"tail line"});
}

TEST_F(SessionTest, NoFolderNoRecords) { EXPECT_EQ(reporter_.CollectFatal(tmp_.Join("none")), 0); }

// ---- real processes that die ----

// The crashing test child; its failure text also goes to standard error,
// kept out of the test's own.
class Child : public testproc::Child {
 public:
  Child(std::string mode, const std::string& dir)
      : testproc::Child(KESTROVA_CRASH_TESTCHILD, {std::move(mode), dir}, {.quiet_stderr = true}) {}
};

class DyingChildTest : public SessionTest {
 protected:
  // Runs the child in `mode` to its end; returns its exit status.
  int RunChild(const std::string& mode) {
    Child child(mode, dir_);
    EXPECT_EQ(child.ReadLine(), "ready");
    return child.Wait();
  }
  // The one fatal record the next start makes of the child's session log.
  Record CollectOne() {
    Reporter next;
    next.Store = reporter_.Store;
    EXPECT_EQ(next.CollectFatal(dir_), 1);
    EXPECT_TRUE(Names(dir_, "session-").empty());
    std::vector<Record> records = Records();
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? Record{} : records[0];
  }
  void ExpectSegfaultReport(const std::string& mode);
  void ExpectChildLines(const Record& r) {
    ASSERT_EQ(r.Report.Logs.size(), 3u) << r.Report.Stack;
    EXPECT_TRUE(r.Report.Logs[0].ends_with(" child line 1 password=<redacted>")) << r.Report.Logs[0];
  }
};

TEST_F(DyingChildTest, SegmentationFault) { ExpectSegfaultReport("segv"); }

// The names come from the program's function table, the lines from the
// debug information read inside the handler.
TEST_F(DyingChildTest, SegmentationFaultWithPreparedStack) { ExpectSegfaultReport("segv-prepared"); }

void DyingChildTest::ExpectSegfaultReport(const std::string& mode) {
  EXPECT_EQ(RunChild(mode), -SIGSEGV);
  Record r = CollectOne();
  EXPECT_EQ(r.Report.Kind, "fatal");
  EXPECT_EQ(r.Report.Context, "process");
  EXPECT_EQ(r.Report.Message, "SIGSEGV: segmentation violation");
  EXPECT_TRUE(r.Report.Stack.find("\nthread ") != std::string::npos) << r.Report.Stack;
  std::vector<std::string> frames = crashreport::stackFrames(r.Report.Stack);
  // The failing function, then its caller (written raw by the dying
  // process, made readable at collection).
  auto failing = std::find(frames.begin(), frames.end(), "kestrova::crashtest::WriteThrough");
  ASSERT_NE(failing, frames.end()) << r.Report.Stack;
  ASSERT_NE(failing + 1, frames.end()) << r.Report.Stack;
  EXPECT_EQ(failing[1], "kestrova::crashtest::Segfault") << r.Report.Stack;
#if !defined(__SANITIZE_THREAD__)
  // First, too. The thread sanitizer runs every signal handler from one of
  // its own, whose frames it leaves between the handler and the failing
  // function: there they come first.
  EXPECT_EQ(failing, frames.begin()) << r.Report.Stack;
#endif
  EXPECT_NE(r.Report.Stack.find("testchild/main.cpp:"), std::string::npos) << r.Report.Stack;
  ExpectChildLines(r);
  EXPECT_TRUE(r.Report.Validate()) << r.Report.Validate().error().Message();
}

TEST_F(DyingChildTest, UncaughtException) {
  EXPECT_EQ(RunChild("throw"), -SIGABRT);
  Record r = CollectOne();
  EXPECT_EQ(r.Report.Message, "panic: order 7 went wrong");
  std::vector<std::string> frames = crashreport::stackFrames(r.Report.Stack);
  ASSERT_FALSE(frames.empty()) << r.Report.Stack;
  // Nothing caught it, so the dump still shows where it was thrown.
  EXPECT_EQ(frames[0], "kestrova::crashtest::ThrowUncaught") << r.Report.Stack;
  ExpectChildLines(r);
}

TEST_F(DyingChildTest, Abort) {
  EXPECT_EQ(RunChild("abort"), -SIGABRT);
  Record r = CollectOne();
  EXPECT_EQ(r.Report.Message, "fatal error: SIGABRT: abort");
  ExpectChildLines(r);
}

TEST_F(DyingChildTest, RepanicIsStoredOnceAsAPanic) {
  EXPECT_EQ(RunChild("repanic"), -SIGABRT);
  std::vector<Record> stored = Records();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Report.Kind, "panic");
  EXPECT_EQ(stored[0].Report.Context, "main");
  EXPECT_EQ(stored[0].Report.Message, "order 7 went wrong");
  Reporter next;
  EXPECT_EQ(next.CollectFatal(dir_), 0);  // the session log holds no failure text
  EXPECT_TRUE(Names(dir_, "session-").empty());
}

TEST_F(DyingChildTest, GuardedThreadFailureAndCleanEnd) {
  Child child("thread", dir_);
  EXPECT_EQ(child.ReadLine(), "ready");
  EXPECT_EQ(child.ReadLine(), "survived");
  EXPECT_EQ(child.Wait(), 0);
  std::vector<Record> stored = Records();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Report.Context, "worker");
  EXPECT_TRUE(Names(dir_, "session-").empty());

  EXPECT_EQ(RunChild("clean"), 0);
  EXPECT_TRUE(Names(dir_, "session-").empty());
}

TEST_F(DyingChildTest, ARunningCopysLogIsLeftAlone) {
  Child child("wait", dir_);
  ASSERT_EQ(child.ReadLine(), "ready");
  Reporter next;
  EXPECT_EQ(next.CollectFatal(dir_), 0);
  ASSERT_EQ(Names(dir_, "session-").size(), 1u);
  child.Send("go");
  EXPECT_EQ(child.Wait(), 0);
  // Gone without Close and without failure text: removed, no record.
  EXPECT_EQ(next.CollectFatal(dir_), 0);
  EXPECT_TRUE(Names(dir_, "session-").empty());
  EXPECT_TRUE(Records().empty());
}

}  // namespace
}  // namespace kestrova::crash
