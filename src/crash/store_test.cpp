#include "crash/store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/regex.h"
#include "crash/test_support.h"

namespace kestrova::crash {
namespace {

using testing::ModeOf;
using testing::MustRead;
using testing::MustTempDir;
using testing::MustWrite;
using testing::Names;

Record MakeRecord(int n, std::string message = "boom") {
  Record r;
  r.ID = newID(base::Date(2026, 3, 1, 10, 0, 0, 0, base::Location::UTC()).Add(n * base::Second));
  r.Report = crashreport::Report{.InstallID = "install-1234", .Version = "1.0", .OS = "linux",
                                 .Arch = "amd64", .Kind = "panic", .Message = std::move(message),
                                 .OccurredAt = base::Unix(1700000000 + n, 0).UTC()};
  return r;
}

TEST(NewID, FormatAndOrder) {
  base::Time t = base::Date(2026, 1, 2, 3, 4, 5, 678900000, base::FixedZone("X", 3600));
  std::string a = newID(t);
  std::string b = newID(t);
  static const base::Regex kForm =
      base::Regex::MustCompile(R"(^20260102T020405\.678Z-[0-9]{6}-[0-9a-f]{6}$)");
  EXPECT_TRUE(kForm.Match(a)) << a;
  EXPECT_NE(a.substr(0, 27), b.substr(0, 27));  // same millisecond, new sequence number
  EXPECT_LT(a, b);
}

TEST(Store, SaveWritesOneIndentedFile) {
  base::TempDir tmp = MustTempDir();
  Store store(tmp.Join("crashes/sub"));
  Record r = MakeRecord(1);
  ASSERT_TRUE(store.Save(r));
  std::string path = store.Dir + "/crash-" + r.ID + ".json";
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(store.Dir), 0700u);
  std::string text = MustRead(path);
  EXPECT_TRUE(text.starts_with("{\n  \"id\": \"" + r.ID + "\",\n  \"uploaded\": false,\n"
                               "  \"report\": {\n    \"installId\": \"install-1234\",\n"))
      << text;
  auto list = store.List();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0], r);
}

TEST(Store, ListNewestFirstSkippingDamage) {
  base::TempDir tmp = MustTempDir();
  Store store(tmp.path());
  auto empty = Store(tmp.Join("missing")).List();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  Record a = MakeRecord(1), b = MakeRecord(2);
  ASSERT_TRUE(store.Save(a));
  ASSERT_TRUE(store.Save(b));
  MustWrite(tmp.Join("crash-20260301T100003.000Z-000001-aaaaaa.json"), "{not json");
  MustWrite(tmp.Join("crash-20260301T100004.000Z-000001-bbbbbb.json"), R"({"id":"","report":{}})");
  MustWrite(tmp.Join("other.json"), "{}");
  auto list = store.List();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].ID, b.ID);
  EXPECT_EQ((*list)[1].ID, a.ID);
}

TEST(Store, RotationKeeps50Files) {
  base::TempDir tmp = MustTempDir();
  Store store(tmp.path());
  std::vector<Record> saved;
  for (int i = 0; i < 51; ++i) {
    saved.push_back(MakeRecord(i));
    ASSERT_TRUE(store.Save(saved.back()));
  }
  std::vector<std::string> names = Names(tmp.path(), "crash-");
  ASSERT_EQ(names.size(), 50u);
  EXPECT_EQ(names.front(), "crash-" + saved[1].ID + ".json");
}

TEST(Store, RotationKeeps4MiB) {
  base::TempDir tmp = MustTempDir();
  Store store(tmp.path());
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(store.Save(MakeRecord(i, std::string(300 * 1024, 'x'))));
  std::vector<std::string> names = Names(tmp.path(), "crash-");
  ASSERT_EQ(names.size(), 13u);  // 14 of them would pass 4 MiB
}

TEST(Store, MarkUploaded) {
  base::TempDir tmp = MustTempDir();
  Store store(tmp.path());
  Record r = MakeRecord(1);
  ASSERT_TRUE(store.Save(r));
  ASSERT_TRUE(store.MarkUploaded(r.ID));
  auto list = store.List();
  ASSERT_TRUE(list);
  EXPECT_TRUE((*list)[0].Uploaded);
  EXPECT_EQ((*list)[0].Report, r.Report);

  base::Status missing = store.MarkUploaded("20260101T000000.000Z-000001-abcdef");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), base::ErrNotExist)) << missing.error().Message();
  // An id is a name inside the folder, never a way out of it.
  MustWrite(tmp.Join("x.json"), R"({"id":"x"})");
  EXPECT_FALSE(store.MarkUploaded("/../x"));
  EXPECT_EQ(MustRead(tmp.Join("x.json")), R"({"id":"x"})");
}

TEST(Store, DeleteAllLeavesOtherFiles) {
  base::TempDir tmp = MustTempDir();
  Store store(tmp.path());
  ASSERT_TRUE(store.Save(MakeRecord(1)));
  ASSERT_TRUE(store.Save(MakeRecord(2)));
  MustWrite(tmp.Join("session-1-x.log"), "log");
  ASSERT_TRUE(store.DeleteAll());
  EXPECT_TRUE(Names(tmp.path(), "crash-").empty());
  EXPECT_EQ(Names(tmp.path(), "session-").size(), 1u);
  EXPECT_TRUE(Store(tmp.Join("missing")).DeleteAll());
}

}  // namespace
}  // namespace kestrova::crash
