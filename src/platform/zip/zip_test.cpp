/*
 * Checks zip::Write and zip::Reader against each other. The archives come from one helper with a
 * fixed time stamp, except in the test on bytes that are no archive, and are opened under roomy or
 * tight limits. One test also opens its bytes with libzip directly, since Reader does not show the
 * compression method or the stored time.
 */
#include "platform/zip/zip.h"

#include <zip.h>

#include <gtest/gtest.h>

#include "base/format.h"

#include <string>
#include <vector>

namespace kestrova::zip {
namespace {

// 1 MiB an entry and 2 MiB in all are well above what these tests pack, so a failure under these
// limits does not come from a cap.
constexpr Limits kRoomy{.EntryMax = 1 << 20, .TotalMax = 2 << 20};

std::string Written(const std::vector<Entry>& entries) {
  auto bytes = Write(entries, base::Unix(1700000000, 0));
  EXPECT_TRUE(bytes) << bytes.error().Message();
  return bytes.value_or("");
}

TEST(Zip, WrittenEntriesReadBackInOrderDeflated) {
  std::string xml(5000, 'x');
  std::string bytes = Written({{"[Content_Types].xml", xml}, {"word/document.xml", "<doc/>"}, {"empty", ""}});
  // Deflated: 5000 repeated bytes pack to a few dozen.
  EXPECT_LT(bytes.size(), 1000u);

  auto r = Reader::Open(bytes, kRoomy);
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ(r->Name(0), "[Content_Types].xml");
  EXPECT_EQ(r->Name(1), "word/document.xml");
  EXPECT_EQ(r->Name(2), "empty");
  EXPECT_EQ(*r->Read(0), xml);
  EXPECT_EQ(*r->Read(1), "<doc/>");
  EXPECT_EQ(*r->Read(2), "");

  // What an ordinary reader sees: the method and the time stamp.
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  ASSERT_NE(za, nullptr) << zip_error_strerror(&ze);
  zip_stat_t st;
  ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
  EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
  // DOS times have a two-second step.
  EXPECT_NEAR(static_cast<double>(st.mtime), 1700000000.0, 2.0);
  zip_discard(za);
  zip_error_fini(&ze);
}

TEST(Zip, ReadsStopAtTheCaps) {
  std::string bytes = Written({{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}, {"c", "c"}});
  auto r = Reader::Open(bytes, {.EntryMax = 700, .TotalMax = 1000});
  ASSERT_TRUE(r);
  // 600 bytes fit both caps and leave 400 of the total. Entry b would bring it to 1200, past 1000,
  // although it is under the 700 allowed for one entry.
  ASSERT_TRUE(r->Read(0));
  auto b = r->Read(1);
  ASSERT_FALSE(b);
  EXPECT_TRUE(base::Is(b.error(), ErrTooLarge));
  EXPECT_EQ(b.error().Message(), "zip: the entries unpack to more than 1000 bytes in all");
  // What was refused did not count: a small entry still fits.
  EXPECT_EQ(*r->Read(2), "c");

  // Now the total is roomy, so it is the cap of 500 for one entry that refuses the 600 bytes of a.
  auto small = Reader::Open(bytes, {.EntryMax = 500, .TotalMax = 1 << 20});
  ASSERT_TRUE(small);
  auto a = small->Read(0);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().Message(), "zip: entry \"a\" unpacks to more than 500 bytes");
}

TEST(Zip, NamesThatLeaveTheArchiveAreRefused) {
  // A name is refused when a whole part of it is "..", with either kind of slash, even in "a/..",
  // which climbs no higher than the root. Dots inside a longer part, as in "a/..b/c", are
  // accepted.
  struct Case {
    const char* name;
    bool refused;
  } cases[] = {
      {"../x", true},        {"a/../../x", true}, {"a/..", true},     {"/etc/passwd", true},
      {"..\\x", true},       {"a\\..\\x", true},  {"\\x", true},      {"C:/x", true},
      {"a/..b/c", false},    {"..a", false},      {"a/./b", false},   {"word/", false},
  };
  for (const Case& c : cases) {
    // The name under test comes second, so checking the first entry alone would not be enough.
    auto r = Reader::Open(Written({{"ok.xml", "x"}, {c.name, "x"}}), kRoomy);
    EXPECT_EQ(!r, c.refused) << c.name;
    if (!r) {
      EXPECT_TRUE(base::Is(r.error(), ErrInsecurePath));
      EXPECT_EQ(r.error().Message(), "zip: entry " + base::Quote(c.name) + " points outside the archive")
          << c.name;
    }
  }
}

TEST(Zip, BytesThatAreNotAnArchive) {
  for (std::string bytes : {std::string(), std::string("PK\x03\x04 truncated"), std::string(100, '\0')}) {
    auto r = Reader::Open(bytes, kRoomy);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message().starts_with("zip: ")) << r.error().Message();
  }
}

TEST(Zip, ADamagedEntryIsReportedAsDamaged) {
  std::string bytes = Written({{"a", std::string(4000, 'a') + std::string(4000, 'b')}});
  // Flip a byte inside the packed data (after the 30-byte local header and
  // the name).
  bytes[40] = static_cast<char>(bytes[40] ^ 0x55);
  // Open has to succeed here: the flipped byte lies in entry data, which is unpacked by Read, so
  // that is where the damage shows.
  auto r = Reader::Open(bytes, kRoomy);
  ASSERT_TRUE(r) << r.error().Message();
  auto a = r->Read(0);
  ASSERT_FALSE(a);
  EXPECT_TRUE(base::Is(a.error(), ErrDamaged)) << a.error().Message();
}

}  // namespace
}  // namespace kestrova::zip
