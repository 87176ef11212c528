/*
 * Runs Download against a local HTTPS server that plays a release host, well behaved or not, and
 * checks what is left on disk. The fixture gives each of its tests a server, a folder and a
 * 100-byte package; a test may lay down a part with Hold, swap the server's answer, call Run and
 * then look at dest, the part and the Range header last sent. CheckFile and rangeStart have table
 * tests of their own at the end.
 */
#include "update/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "update/update_testing.h"

namespace kestrova::update {
namespace {

using testing::HTTPS;

// The letters repeat every 26 bytes, so pieces joined at a wrong offset show: byte 30 is 'e', byte
// 40 is 'o'.
std::string Package(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// A missing file gives -1, so that 0 can only mean an emptied part.
int64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

std::string Read(const std::string& path) {
  auto r = base::ReadFile(path);
  return r ? *r : std::string("<missing>");
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = base::TempDir::Make("update-dl");
    ASSERT_TRUE(d.has_value());
    dir = std::make_unique<base::TempDir>(std::move(*d));
    dest = dir->Join("K.AppImage");
    // The query is part of the address but not of the path served, and the error texts expected
    // below come without it.
    asset = {"linux", "amd64", "appimage", "K.AppImage", https.URL("/pkg/K.AppImage?sig=s"),
             base::Sha256Hex(package), static_cast<int64_t>(package.size())};
    // Has to follow asset, whose digest goes into the name.
    part = partPath(dest, asset);
    // The package with ranges, as a release host answers.
    https.server->Handle("GET", "/pkg/K.AppImage", [this](const testserver::Request& r) {
      // "bytes=40-" without its first 6 characters is "40-", which stoll reads as 40, stopping at
      // the dash. package is read when the request comes in, so a test that replaces it is served
      // the new bytes.
      const std::string range = r.header.Get("Range");
      if (range.empty()) return testserver::Reply::Text(200, package);
      int64_t from = std::stoll(range.substr(6));
      testserver::Reply reply = testserver::Reply::Text(206, package.substr(from));
      reply.header.Set("Content-Range",
                       base::Sprintf("bytes %d-%d/%d", from, package.size() - 1, package.size()));
      return reply;
    });
  }

  // reports is not cleared between runs, so it adds up within a test.
  base::Status Run() {
    return Download(base::Background(), *https.client, dest,
                    [this](int64_t done, int64_t size) {
                      std::lock_guard<std::mutex> g(mu);
                      reports.emplace_back(done, size);
                    },
                    asset);
  }

  void Hold(std::string_view bytes) { ASSERT_TRUE(base::WriteFileAtomic(part, bytes).has_value()); }

  // An empty text means a request without Range, which is different from no request at all.
  std::string LastRange() {
    auto log = https.server->Log();
    return log.empty() ? std::string("<no request>") : log.back().header.Get("Range");
  }

  HTTPS https;
  std::string package = Package(100);
  std::unique_ptr<base::TempDir> dir;
  std::string dest, part;
  Asset asset;
  std::mutex mu;
  std::vector<std::pair<int64_t, int64_t>> reports;
};

TEST_F(DownloadTest, FreshDownloadLandsVerified) {
  ASSERT_TRUE(Run().has_value());
  EXPECT_EQ(Read(dest), package);
  EXPECT_FALSE(base::Exists(part));
  EXPECT_EQ(LastRange(), "");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().first, 100);
  EXPECT_EQ(reports.back().second, 100);
  EXPECT_TRUE(CheckFile(dest, asset).has_value());
}

TEST_F(DownloadTest, ResumesFromThePart) {
  Hold(package.substr(0, 40));
  ASSERT_TRUE(Run().has_value());
  EXPECT_EQ(LastRange(), "bytes=40-");
  EXPECT_EQ(Read(dest), package);
  EXPECT_FALSE(base::Exists(part));
}

TEST_F(DownloadTest, WholeAnswerToARangeRewritesThePart) {
  // If these digits stayed in the part, the digest could not match, so success shows that a 200
  // empties the part first.
  Hold("0123456789012345678901234567890123456789");  // 40 bytes that are not the package
  https.server->Reply("GET", "/pkg/K.AppImage", testserver::Reply::Text(200, package));
  ASSERT_TRUE(Run().has_value());
  EXPECT_EQ(LastRange(), "bytes=40-");
  EXPECT_EQ(Read(dest), package);
}

TEST_F(DownloadTest, RangeFromAnotherPositionLeavesThePart) {
  // Appending an answer from byte 30 to a part of 40 would repeat 10 bytes. It is reported as a
  // failed status instead, and the 40 bytes stay for another try.
  Hold(package.substr(0, 40));
  testserver::Reply wrong = testserver::Reply::Text(206, package.substr(30));
  wrong.header.Set("Content-Range", "bytes 30-99/100");
  https.server->Reply("GET", "/pkg/K.AppImage", wrong);
  auto st = Run();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "GET " + https.URL("/pkg/K.AppImage") + ": HTTP 206");
  ASSERT_NE(base::As<HTTPStatusError>(st.error()), nullptr);
  EXPECT_EQ(Read(part), package.substr(0, 40));
  EXPECT_FALSE(base::Exists(dest));
}

TEST_F(DownloadTest, RefusedResumptionEmptiesThePartAndStartsOverNextTime) {
  // The 416 ends the first run instead of being retried within it; the emptied part then makes the
  // second run ask for the whole package.
  Hold(package.substr(0, 40));
  https.server->Script("GET", "/pkg/K.AppImage",
                       {testserver::Reply::Text(416, ""), testserver::Reply::Text(200, package)});
  auto st = Run();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(),
            "GET " + https.URL("/pkg/K.AppImage") + ": the server refused to resume; try again");
  EXPECT_EQ(FileSize(part), 0);

  ASSERT_TRUE(Run().has_value());
  EXPECT_EQ(LastRange(), "");
  EXPECT_EQ(Read(dest), package);
}

TEST_F(DownloadTest, CompletePartNeedsNoRequest) {
  // With all 100 bytes held, only the hash and the rename are left to do.
  Hold(package);
  ASSERT_TRUE(Run().has_value());
  EXPECT_TRUE(https.server->Log().empty());
  EXPECT_EQ(Read(dest), package);
}

TEST_F(DownloadTest, PartLongerThanThePackageStartsOver) {
  // 105 bytes held against a Size of 100 cannot be the beginning of the package, so the part is
  // emptied and no Range is sent.
  Hold(package + "extra");
  ASSERT_TRUE(Run().has_value());
  EXPECT_EQ(LastRange(), "");
  EXPECT_EQ(Read(dest), package);
}

TEST_F(DownloadTest, ShortBodyKeepsThePartForTheNextAttempt) {
  // The answer is an ordinary 200 whose length is within the limit, so only the final count of 90
  // against 100 reveals the gap.
  https.server->Script("GET", "/pkg/K.AppImage", {testserver::Reply::Text(200, package.substr(0, 90))});
  auto st = Run();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "download of K.AppImage stopped at 90 of 100 bytes");
  EXPECT_EQ(Read(part), package.substr(0, 90));
  EXPECT_FALSE(base::Exists(dest));

  // This fixed answer fits only a request from byte 90, which the second run gets from the length
  // of the part.
  https.server->Handle("GET", "/pkg/K.AppImage", [this](const testserver::Request&) {
    testserver::Reply reply = testserver::Reply::Text(206, package.substr(90));
    reply.header.Set("Content-Range", "bytes 90-99/100");
    return reply;
  });
  ASSERT_TRUE(Run().has_value());
  EXPECT_EQ(LastRange(), "bytes=90-");
  EXPECT_EQ(Read(dest), package);
}

TEST_F(DownloadTest, ConnectionCutMidBodyKeepsWhatArrived) {
  testserver::Reply cut = testserver::Reply::Text(200, package);
  cut.fault = testserver::Fault::kCutBody;
  cut.cut_after = 60;
  https.server->Reply("GET", "/pkg/K.AppImage", cut);
  auto st = Run();
  ASSERT_FALSE(st.has_value());
  // What was written before the cut stays, so a further run would ask for "bytes=60-".
  EXPECT_EQ(Read(part), package.substr(0, 60));
  EXPECT_FALSE(base::Exists(dest));
}

TEST_F(DownloadTest, CancelledDownloadKeepsWhatWasWritten) {
  testserver::Reply stall = testserver::Reply::Text(200, package);
  stall.fault = testserver::Fault::kStallBody;
  stall.cut_after = 30;
  https.server->Reply("GET", "/pkg/K.AppImage", stall);
  // The program stops while the download hangs after its first 30 bytes.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  auto st = Download(ctx, *https.client, dest,
                     [&](int64_t done, int64_t) {
                       // Progress is called after the bytes are written, so cancelling at 30
                       // leaves exactly those 30 in the part.
                       if (done == 30) cancel();
                     },
                     asset);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(base::Is(st.error(), base::Canceled)) << st.error().Message();
  EXPECT_EQ(Read(part), package.substr(0, 30));
  EXPECT_FALSE(base::Exists(dest));
}

TEST_F(DownloadTest, WrongDigestDiscardsThePart) {
  std::string other = package;
  // The length stays right and a single byte differs, so only the digest can tell.
  other[50] = 'X';
  https.server->Reply("GET", "/pkg/K.AppImage", testserver::Reply::Text(200, other));
  auto st = Run();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(),
            base::Sprintf("K.AppImage: SHA-256 mismatch (got %s, the manifest says %s); the "
                          "download was discarded",
                          base::Sha256Hex(other), asset.SHA256));
  EXPECT_FALSE(base::Exists(part));
  EXPECT_FALSE(base::Exists(dest));
}

TEST_F(DownloadTest, LargerThanTheManifestSaysIsRefusedBeforeWriting) {
  // The stated 101 bytes are refused on the headers, after the 200 emptied the part and before
  // anything is written, hence a size of 0.
  https.server->Reply("GET", "/pkg/K.AppImage", testserver::Reply::Text(200, package + "!"));
  auto st = Run();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(base::Is(st.error(), ErrTooLarge)) << st.error().Message();
  EXPECT_EQ(FileSize(part), 0);

  // Without a stated length the excess is caught as it arrives.
  testserver::Reply chunked = testserver::Reply::Text(200, package + std::string(50, '!'));
  chunked.chunk_size = 30;
  https.server->Reply("GET", "/pkg/K.AppImage", chunked);
  st = Run();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(base::Is(st.error(), ErrTooLarge)) << st.error().Message();
  // Of 150 bytes in chunks of 30, three fit and a fourth would make 120. The client may pass them
  // on in other pieces, so only the upper limit is checked.
  EXPECT_LE(FileSize(part), 100);
  EXPECT_FALSE(base::Exists(dest));
}

// A part with another digest for the same dest goes. A folder with such a name stays, and so does
// a part whose name does not start with "K.AppImage.".
TEST_F(DownloadTest, StalePartsOfOtherPackagesAreRemoved) {
  const std::string stale = dest + ".0123456789abcdef.part";
  const std::string stale_dir = dest + ".fedcba9876543210.part";
  const std::string unrelated = dir->Join("Other.AppImage.0123456789abcdef.part");
  ASSERT_TRUE(base::WriteFileAtomic(stale, "old").has_value());
  ASSERT_TRUE(base::WriteFileAtomic(unrelated, "old").has_value());
  ASSERT_TRUE(base::MkdirAll(stale_dir).has_value());
  Hold(package.substr(0, 40));
  ASSERT_TRUE(Run().has_value());
  EXPECT_EQ(LastRange(), "bytes=40-");  // the current part was kept
  EXPECT_FALSE(base::Exists(stale));
  EXPECT_TRUE(base::Exists(stale_dir));
  EXPECT_TRUE(base::Exists(unrelated));
}

TEST_F(DownloadTest, InvalidAssetMakesNoRequest) {
  // asset.validate refuses this before the part is opened; the message names scheme and host but
  // not the path.
  asset.URL = "http://127.0.0.1:9/K.AppImage";
  auto st = Run();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), R"(only https URLs are allowed, not "http://127.0.0.1:9")");
  EXPECT_TRUE(https.server->Log().empty());
}

TEST_F(DownloadTest, MebibytePackageReportsProgressAndCompletes) {
  package = Package(1 << 20);
  // Digest, size and part name all derive from package and must be set again after it changes, or
  // the run would fail on the size.
  asset.SHA256 = base::Sha256Hex(package);
  asset.Size = static_cast<int64_t>(package.size());
  part = partPath(dest, asset);
  ASSERT_TRUE(Run().has_value());
  EXPECT_EQ(Read(dest), package);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().first, asset.Size);
  // Strictly growing, so no count is reported twice, not even the last one, which is sent without
  // waiting for the 200 ms to pass.
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);
}

TEST(CheckFile, ExactSizeAndDigest) {
  auto d = base::TempDir::Make("update-check");
  ASSERT_TRUE(d.has_value());
  const std::string path = d->Join("pkg");
  const std::string body = Package(64);
  Asset a{"linux", "amd64", "appimage", "pkg", "https://x.example/p", base::Sha256Hex(body), 64};
  struct Case {
    std::string name, content;
    bool ok;
  } cases[] = {
      {"as downloaded", body, true},
      {"one byte appended", body + "a", false},
      {"one byte changed", body.substr(0, 63) + "!", false},
      {"one byte short", body.substr(0, 63), false},
  };
  // Each case overwrites the same file. With one byte changed the size still fits and the digest
  // decides; the appended byte is noticed because CheckFile reads up to 65 bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(base::WriteFileAtomic(path, c.content).has_value());
    auto st = CheckFile(path, a);
    EXPECT_EQ(st.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(st.error().Message(), "pkg changed since it was downloaded and checked");
    }
  }
  // A file that cannot be opened keeps its own error and is not reported as changed.
  auto missing = CheckFile(d->Join("none"), a);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::Is(missing.error(), base::ErrNotExist));
}

// "bytes 40-" passes because nothing after the dash is read; two spaces fail because from_chars
// skips no blanks.
TEST(RangeStart, ReadsTheFirstPosition) {
  struct Case {
    std::string value;
    int64_t want;
  } cases[] = {
      {"bytes 40-99/100", 40}, {"bytes 0-0/1", 0},  {"bytes 40-", 40}, {"bytes  40-99/100", -1},
      {"bytes=40-99/100", -1}, {"40-99/100", -1},   {"bytes 40", -1},  {"bytes x-9/10", -1},
      {"bytes -9/10", -1},     {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(rangeStart(c.value), c.want) << c.value;
}

}  // namespace
}  // namespace kestrova::update
