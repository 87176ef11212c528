/*
 * Runs ExtractApp on small archives made on the spot and checks the exact error text, or the
 * resulting tree on success. ZipBuilder collects entries and writes them with libzip; the fixture
 * supplies a temporary folder holding the archive and the destination. Extract writes and unpacks
 * in one go, while ExtractNow unpacks whatever lies at the archive path, so that PatchSize can
 * falsify a header in between. Tests that unpack several times remove the destination first,
 * because leftovers from one run would make the next fail for another reason.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <filesystem>

#include "base/files.h"
#include "base/format.h"
#include "update/install.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

// Builds a zip archive entry by entry, with Unix modes, links and special
// types as a packer on macOS or Linux writes them.
class ZipBuilder {
 public:
  // Entries are written in the order of the calls, and several tests depend on that order.
  // Returning the builder lets calls be chained.
  ZipBuilder& File(std::string name, std::string data, mode_t perm = 0644) {
    entries_.push_back({std::move(name), std::move(data), S_IFREG | perm});
    return *this;
  }
  ZipBuilder& Dir(std::string name) {
    entries_.push_back({std::move(name), "", S_IFDIR | 0755});
    return *this;
  }
  // A zip archive stores a link's target as the entry's content, so it goes where a file's data
  // would.
  ZipBuilder& Link(std::string name, std::string target) {
    entries_.push_back({std::move(name), std::move(target), S_IFLNK | 0777});
    return *this;
  }
  // type is the file type part of a mode, such as S_IFIFO; the entry has no content.
  ZipBuilder& Special(std::string name, mode_t type) {
    entries_.push_back({std::move(name), "", type | 0644});
    return *this;
  }
  // Writes the archive; store = no compression (so sizes can be patched).
  void Write(const std::string& path, bool store = false) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const Entry& e : entries_) {
      // With 0 as the last argument libzip neither copies nor frees the buffer, and it reads it
      // only in zip_close. The data must therefore stay in entries_ until then, which is why the
      // loop takes entries by reference.
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      ASSERT_NE(src, nullptr);
      zip_int64_t i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
      ASSERT_GE(i, 0) << zip_strerror(za);
      // The mode goes into the upper 16 bits, where Stat looks for it when the system is Unix.
      ASSERT_EQ(zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0,
                                                 ZIP_OPSYS_UNIX,
                                                 static_cast<zip_uint32_t>(e.mode) << 16),
                0);
      if (store) {
        ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0), 0);
      }
    }
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
  }

 private:
  struct Entry {
    std::string name, data;
    mode_t mode;
  };
  std::vector<Entry> entries_;
};

// Rewrites the uncompressed size the central directory gives for one entry.
void PatchSize(const std::string& path, const std::string& name, uint32_t size) {
  auto bytes = base::ReadFile(path);
  ASSERT_TRUE(bytes.has_value());
  std::string& b = *bytes;
  bool done = false;
  // A central directory record has 46 fixed bytes followed by the name. The bound keeps all fixed
  // fields within the string.
  for (size_t i = 0; i + 46 <= b.size(); ++i) {
    if (std::memcmp(b.data() + i, "PK\x01\x02", 4) != 0) continue;
    // The length is little-endian. The casts to unsigned keep a byte above 0x7f from being
    // sign-extended.
    const size_t name_len = static_cast<uint8_t>(b[i + 28]) | (static_cast<uint8_t>(b[i + 29]) << 8);
    if (b.compare(i + 46, name_len, name) != 0) continue;
    // Lowest byte first: 2147483647 is 0x7fffffff and is stored as ff ff ff 7f.
    for (int k = 0; k < 4; ++k) b[i + 24 + k] = static_cast<char>((size >> (8 * k)) & 0xff);
    done = true;
  }
  ASSERT_TRUE(done) << name;
  ASSERT_TRUE(base::WriteFileAtomic(path, b).has_value());
}

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = base::TempDir::Make("update-zip");
    ASSERT_TRUE(d.has_value());
    dir = std::make_unique<base::TempDir>(std::move(*d));
    archive = dir->Join("K.zip");
    dest = dir->Join("out");
  }
  // The error text of extracting the archive, or "" on success.
  std::string Extract(ZipBuilder& zb, bool store = false) {
    zb.Write(archive, store);
    return ExtractNow();
  }
  // result changes only on success; after a failure it keeps its earlier value.
  std::string ExtractNow() {
    auto r = ExtractApp(archive, dest);
    if (r) result = *r;
    return r ? std::string() : r.error().Message();
  }
  // lstat reports on the link itself, not on what it points to. The mask keeps the setuid, setgid
  // and sticky bits, so one that slipped through would show up in the comparison.
  mode_t Perm(const std::string& rel) {
    struct stat st {};
    EXPECT_EQ(::lstat((dest + "/" + rel).c_str(), &st), 0) << rel;
    return st.st_mode & 07777;
  }

  std::unique_ptr<base::TempDir> dir;
  std::string archive, dest, result;
};

TEST_F(ExtractTest, UnpacksTheBundle) {
  ZipBuilder zb;
  // No entry exists for K.app/Contents/MacOS, so writeEntry has to create that folder itself.
  zb.Dir("K.app/")
      .Dir("K.app/Contents/")
      .File("K.app/Contents/MacOS/K", "#!/bin/sh\n", 0755)
      .File("K.app/Contents/Info.plist", "<plist/>", 0400)
      .Link("K.app/Contents/Current", "MacOS/K")
      .File("__MACOSX/K.app/._Info.plist", "junk");
  ASSERT_EQ(Extract(zb), "");
  EXPECT_EQ(result, dest + "/K.app");
  EXPECT_EQ(*base::ReadFile(dest + "/K.app/Contents/MacOS/K"), "#!/bin/sh\n");
  EXPECT_EQ(Perm("K.app/Contents/MacOS/K"), 0755u);
  // Stored as 0400; the owner's write bit has been added.
  EXPECT_EQ(Perm("K.app/Contents/Info.plist"), 0600u);
  EXPECT_EQ(fs::read_symlink(dest + "/K.app/Contents/Current").string(), "MacOS/K");
  EXPECT_FALSE(base::Exists(dest + "/__MACOSX"));
}

TEST_F(ExtractTest, RefusesArchivesThatAreNotOneBundle) {
  struct Case {
    std::string name;
    ZipBuilder zip;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({"a file beside the app",
                   std::move(ZipBuilder().File("K.app/Contents/Info.plist", "x").File("README.txt", "r")),
                   R"(the zip holds more than the app ("K.app" and "README.txt"))"});
  cases.push_back({"no .app", std::move(ZipBuilder().File("K/Contents/Info.plist", "x")),
                   "the zip does not hold a .app bundle"});
  // The name has the right ending and passes every check in the loop; only the final test for a
  // folder refuses it.
  cases.push_back({"a lone file named .app", std::move(ZipBuilder().File("K.app", "x")),
                   "the zip does not hold a .app bundle"});
  // All entries are skipped, so no top-level name is ever recorded.
  cases.push_back({"only resource forks", std::move(ZipBuilder().File("__MACOSX/._K.app", "x")),
                   "the zip does not hold a .app bundle"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(base::RemoveAll(dest).has_value());
    EXPECT_EQ(Extract(c.zip), c.message);
  }
}

TEST_F(ExtractTest, RefusesNamesOutsideTheArchive) {
  // Absolute, climbing at once, climbing after going down one level, and climbing behind a "."
  // that is dropped.
  for (std::string name : {"/etc/passwd", "../x", "K.app/../../x", "./../x"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(base::RemoveAll(dest).has_value());
    ZipBuilder zb;
    zb.File(name, "x");
    EXPECT_EQ(Extract(zb), base::Sprintf("zip entry %q is outside the archive", name));
  }
  // dest is the folder "out" inside dir, so "../x" would have landed here.
  EXPECT_FALSE(base::Exists(dir->Join("x")));
}

TEST_F(ExtractTest, RefusesLinksOutOfTheApp) {
  {
    ZipBuilder zb;
    // The link sits two levels deep; the first two ".." use these up and the third climbs out. It
    // is refused before the link is created.
    zb.File("K.app/Contents/Info.plist", "x").Link("K.app/Contents/x", "../../../etc");
    EXPECT_EQ(Extract(zb), R"(zip entry "K.app/Contents/x" links outside the app)");
  }
  {
    ASSERT_TRUE(base::RemoveAll(dest).has_value());
    ZipBuilder zb;
    // Joined to its folder this would look local, so it exercises the separate test for a leading
    // slash.
    zb.File("K.app/Contents/Info.plist", "x").Link("K.app/Contents/x", "/etc");
    EXPECT_EQ(Extract(zb), R"(zip entry "K.app/Contents/x" links outside the app)");
  }
  {
    // Each link looks local when it is made; together they climb out.
    ASSERT_TRUE(base::RemoveAll(dest).has_value());
    ZipBuilder zb;
    // Read as text, "up/.." from K.app is K.app again, so the loop accepts it. The final pass
    // follows up to the destination, and the next ".." has nowhere to go. up alone ends at the
    // destination itself and passes, so the error names esc.
    zb.File("K.app/Contents/Info.plist", "x")
        .Link("K.app/up", "..")
        .Link("K.app/esc", "up/..");
    EXPECT_EQ(Extract(zb), R"(zip entry "K.app/esc" links outside the app)");
  }
}

TEST_F(ExtractTest, LinkChainsOfFortyHopsPassAndFortyOneFail) {
  for (int further : {40, 41}) {
    SCOPED_TRACE(further);
    ASSERT_TRUE(base::RemoveAll(dest).has_value());
    ZipBuilder zb;
    zb.File("K.app/f", "x");
    // Makes l0 -> l1 -> l2 and so on, the last link pointing to the file f. The starting link is
    // not counted as a hop: from l0, a value of 40 meets l1 to l40, exactly the limit, and 41
    // meets one more.
    for (int i = 0; i < further; ++i) {
      zb.Link(base::Sprintf("K.app/l%d", i), base::Sprintf("l%d", i + 1));
    }
    zb.Link(base::Sprintf("K.app/l%d", further), "f");
    // Links are checked in archive order, so l0, which has the longest chain, is the one named.
    EXPECT_EQ(Extract(zb), further == 40 ? "" : R"(zip entry "K.app/l0" links outside the app)");
  }
}

TEST_F(ExtractTest, RefusesWritingThroughALink) {
  ZipBuilder zb;
  // The link must come before the file: it is then on disk when the path of evil is walked. Its
  // target is a folder inside the app, so the link by itself is allowed.
  zb.Dir("K.app/Contents/")
      .Link("K.app/lnk", "Contents")
      .File("K.app/lnk/evil", "x");
  EXPECT_EQ(Extract(zb), R"(zip entry "K.app/lnk/evil": the path goes through a symlink)");
  EXPECT_FALSE(base::Exists(dest + "/K.app/Contents/evil"));
}

TEST_F(ExtractTest, RefusesSpecialFiles) {
  ZipBuilder zb;
  zb.File("K.app/Contents/Info.plist", "x").Special("K.app/Contents/pipe", S_IFIFO);
  EXPECT_EQ(Extract(zb), R"(zip entry "K.app/Contents/pipe" is not a file, directory or symlink)");
}

TEST_F(ExtractTest, RefusesNamesThatExistAlready) {
  ZipBuilder zb;
  // The last component is not part of the link check, so the exclusive open is what refuses the
  // second entry.
  zb.Dir("K.app/a/").File("K.app/a", "2");
  std::string err = Extract(zb);
  // Only the start is compared, as the rest is the system's own error text.
  EXPECT_NE(err.find("open " + dest + "/K.app/a"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_directory(dest + "/K.app/a"));
}

TEST_F(ExtractTest, SizeLimits) {
  {
    // Headers adding up to one byte over 2 GiB: refused before the entry is written.
    ZipBuilder zb;
    zb.File("K.app/a", "ab").File("K.app/b", "cd");
    zb.Write(archive, true);
    // 2 bytes from a plus 2147483647 give 2147483649, so the sum exceeds the limit although each
    // entry by itself is below it.
    PatchSize(archive, "K.app/b", 2147483647u);
    EXPECT_EQ(ExtractNow(), "the zip unpacks to more than the size limit");
    EXPECT_FALSE(base::Exists(dest + "/K.app/b"));
  }
  {
    ASSERT_TRUE(base::RemoveAll(dest).has_value());
    ZipBuilder zb;
    zb.File("K.app/a", "ab");
    zb.Write(archive, true);
    // One byte over the limit in a single entry.
    PatchSize(archive, "K.app/a", 2147483649u);
    EXPECT_EQ(ExtractNow(), "the zip unpacks to more than the size limit");
  }
  {
    // Exactly 2 GiB passes the limit; the data then is not what the header says.
    ASSERT_TRUE(base::RemoveAll(dest).has_value());
    ZipBuilder zb;
    zb.File("K.app/a", "ab");
    zb.Write(archive);
    // The limit is tested with >, so an equal size goes on to writeEntry, which finds just two
    // bytes.
    PatchSize(archive, "K.app/a", 2147483648u);
    EXPECT_EQ(ExtractNow(), R"(zip entry "K.app/a" is not the size its header says)");
  }
  {
    ASSERT_TRUE(base::RemoveAll(dest).has_value());
    ZipBuilder zb;
    zb.File("K.app/a", "abcdef");
    zb.Write(archive);
    // Six bytes behind a header that says three. Whether libzip reports this or the extra byte is
    // counted, the message is the same.
    PatchSize(archive, "K.app/a", 3);
    std::string err = ExtractNow();
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err, R"(zip entry "K.app/a" is not the size its header says)");
  }
}

TEST_F(ExtractTest, NotAZip) {
  ASSERT_TRUE(base::WriteFileAtomic(archive, "not a zip").has_value());
  std::string err = ExtractNow();
  EXPECT_NE(err.find("open " + archive), std::string::npos) << err;
}

}  // namespace
}  // namespace kestrova::update
