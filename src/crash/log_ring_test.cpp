/*
 * Feeds bytes to the ring in awkward pieces and checks which lines are kept, how they are scrubbed
 * and what reaches the mirrored file. Plain tests look at the ring through Lines; the TeeTest
 * fixture adds a real file in a temporary folder and reads it back. The last test goes through the
 * process log itself.
 */
#include "crash/log_ring.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "crash/test_support.h"

namespace kestrova::crash {
namespace {

using Lines = std::vector<std::string>;
using testing::MustRead;
using testing::MustTempDir;

TEST(LogRing, CutsWritesIntoLines) {
  LogRing ring;
  EXPECT_EQ(ring.Write("first pa"), 8u);
  EXPECT_EQ(ring.Lines(10), Lines{});
  // Completes "first part", loses the carriage return after "second" and keeps the empty line.
  // "fourth" stays unfinished until the later newline.
  ring.Write("rt\nsecond\r\nthird\n\nfourth");
  EXPECT_EQ(ring.Lines(10), (Lines{"first part", "second", "third", ""}));
  EXPECT_EQ(ring.Write(""), 0u);
  EXPECT_EQ(ring.Lines(10).size(), 4u);
  ring.Write("\n");
  EXPECT_EQ(ring.Lines(1), (Lines{"fourth"}));
}

TEST(LogRing, OverlongLineTakenAndItsRestDropped) {
  LogRing ring;
  ring.Write(std::string(3000, 'z'));
  // The first 3000 bytes are under the 4096 limit and only wait. At 5000 the tail is taken as a
  // line and cut to 1024.
  ring.Write(std::string(2000, 'z'));  // 5000 bytes, no newline yet
  ASSERT_EQ(ring.Lines(10).size(), 1u);
  EXPECT_EQ(ring.Lines(10)[0], std::string(1024, 'z'));
  ring.Write(std::string(100, 'b'));
  // "bbb" still belongs to the overlong line, so only the text after its newline is kept.
  ring.Write("bbb\nnext line\n");
  EXPECT_EQ(ring.Lines(10), (Lines{std::string(1024, 'z'), "next line"}));
}

TEST(LogRing, KeepsTheLast300) {
  LogRing ring;
  for (int i = 0; i < 40; ++i) ring.Write("line " + std::to_string(i) + "\n");
  EXPECT_EQ(ring.Lines(100).size(), 40u);
  for (int i = 40; i < 301; ++i) ring.Write("line " + std::to_string(i) + "\n");
  Lines all = ring.Lines(1000);
  ASSERT_EQ(all.size(), 300u);
  EXPECT_EQ(all.front(), "line 1");
  EXPECT_EQ(all.back(), "line 300");
  EXPECT_EQ(ring.Lines(2), (Lines{"line 299", "line 300"}));
  // The copy is the caller's.
  all[0] = "changed";
  EXPECT_EQ(ring.Lines(300)[0], "line 1");
}

TEST(LogRing, ScrubsEveryLine) {
  LogRing ring("/srv/accounts/maria");
  ring.Write("open /srv/accounts/maria/cv.pdf token=abc123 for x@example.com\n");
  EXPECT_EQ(ring.Lines(1), (Lines{"open ~/cv.pdf token=<redacted> for <email>"}));
  // A two-character home is too short to replace, so the path stays as written.
  LogRing short_home("/h");
  short_home.Write("in /h/x\n");
  EXPECT_EQ(short_home.Lines(1), (Lines{"in /h/x"}));
}

TEST(ScrubHome, OnlyLongerThanTwoCharacters) {
  EXPECT_EQ(scrubHome("a /home/u/b /home/u", "/home/u"), "a ~/b ~");
  EXPECT_EQ(scrubHome("a é/b", "é/"), "a é/b");
  EXPECT_EQ(scrubHome("x", ""), "x");
}

class TeeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Join("session.log");
    // Append mode matters for the rebuild: after the file is truncated, the next write must land
    // at its new end, not at the old offset.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd_, 0);
  }
  // The ring never closes the descriptor, so the fixture does.
  void TearDown() override { ::close(fd_); }

  base::TempDir dir_ = MustTempDir();
  std::string path_;
  int fd_ = -1;
};

TEST_F(TeeTest, MirrorsKeptLinesAfterTheHeader) {
  LogRing ring;
  ring.Write("before\n");
  ring.setTee(fd_);
  ring.Write("one password=x\ntwo\n");
  ring.setTee(-1);
  ring.Write("after\n");
  EXPECT_EQ(MustRead(path_), "-- zenta-vori session log --\n| one password=<redacted>\n| two\n");
  // The ring keeps all four lines, though only the two written while mirroring was on are in the
  // file.
  EXPECT_EQ(ring.Lines(10).size(), 4u);
}

TEST_F(TeeTest, RebuiltWithTheLast100LinesBeforePassing512KiB) {
  LogRing ring;
  ring.setTee(fd_);
  std::string body;
  for (int i = 0; i < 500; ++i) body += "x ";
  size_t size = std::string(kSessionHeader).size();
  int written = 0;
  // Fill up to the limit exactly: each mirrored line is "| " + 4 + 1000 + "\n".
  while (size + 1007 <= LogRing::kTeeLimit) {
    ring.Write(base::Sprintf("%04d", written++) + body + "\n");
    size += 1007;
  }
  EXPECT_EQ(MustRead(path_).size(), size);
  ring.Write("last" + body + "\n");  // would pass the limit
  std::string text = MustRead(path_);
  ASSERT_TRUE(text.starts_with(kSessionHeader));
  std::vector<std::string> lines = base::Split(text.substr(kSessionHeader.size()), "\n");
  lines.pop_back();  // after the final newline
  ASSERT_EQ(lines.size(), 100u);
  // With 520 numbered lines written, the rebuilt file holds 0421 to 0519 and then the "last" line,
  // 100 in all.
  EXPECT_EQ(lines.front(), "| " + base::Sprintf("%04d", written - 99) + body);
  EXPECT_EQ(lines.back(), "| last" + body);
  // The rebuild also resets the size count, so this line is simply appended.
  ring.Write("more\n");
  EXPECT_TRUE(MustRead(path_).ends_with(body + "\n| more\n"));
}

TEST(AttachToLog, ProcessLogLinesReachTheRing) {
  base::LogCapture quiet;
  auto ring = std::make_shared<LogRing>();
  base::LogSinkId id = AttachToLog(ring);
  base::Logf("crash ring check %d secret=%s", 7, "abcdef");
  base::RemoveLogSink(id);
  // Logged after the sink is removed, so the ring must still hold just one line.
  base::Log("not seen");
  Lines lines = ring->Lines(10);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" crash ring check 7 secret=<redacted>")) << lines[0];
  EXPECT_EQ(lines[0].substr(4, 1), "/");  // the log's date prefix is kept
}

}  // namespace
}  // namespace kestrova::crash
