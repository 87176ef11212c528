/*
 * Runs the file helpers against the real file system and compares modes, folder listings and exact
 * error texts with fixed expectations. Tests that touch the disk work inside a fresh TempDir, so
 * they share no files and their leftovers go when that object is destroyed. Failures are provoked
 * for real, through missing folders, a lowered file size limit or a read-only folder, and then
 * checked both for the error and for what is left on disk. The JoinInside tests only compare
 * strings and need no folder.
 */
#include "base/files.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrova::base {
namespace {

// EXPECT is used because a fatal ASSERT can only stand in a function returning void. The result is
// moved out since TempDir cannot be copied.
TempDir MustTempDir() {
  auto d = TempDir::Make("files-test");
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().Message());
  return std::move(d).value();
}

// Names come in readdir order, which is unspecified, so a caller expecting more than one entry
// sorts them first. A folder that cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return names;
}

// stat follows symlinks, so this is the mode of a link's target. The mask drops the file type and
// keeps the permission, setuid, setgid and sticky bits.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(WriteFileAtomic, WritesContentWithPrivateModeAndLeavesNoTemporaryFile) {
  TempDir dir = MustTempDir();
  std::string path = dir.Join("settings.json");
  ASSERT_TRUE(WriteFileAtomic(path, "first").has_value());
  std::string big(1 << 20, 'x');
  big[12345] = '\0';  // binary content survives
  ASSERT_TRUE(WriteFileAtomic(path, big).has_value());
  EXPECT_EQ(ReadFile(path).value(), big);
  EXPECT_EQ(ModeOf(path), 0600u);
  // A temporary file left over from either write would show up here as a second entry.
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"settings.json"});

  ASSERT_TRUE(WriteFileAtomic(dir.Join("empty"), "").has_value());
  EXPECT_EQ(ReadFile(dir.Join("empty")).value(), "");
}

TEST(WriteFileAtomic, ReplacesAnExistingFileOfAnotherModeAndHonoursAskedMode) {
  TempDir dir = MustTempDir();
  std::string path = dir.Join("f");
  ASSERT_TRUE(WriteFileAtomic(path, "old", 0644).has_value());
  EXPECT_EQ(ModeOf(path), 0644u);
  ASSERT_TRUE(WriteFileAtomic(path, "new").has_value());
  EXPECT_EQ(ModeOf(path), 0600u);  // the new file's own mode, not the old one's
  EXPECT_EQ(ReadFile(path).value(), "new");
}

TEST(WriteFileAtomic, FailuresLeaveNothingBehind) {
  TempDir dir = MustTempDir();
  // A missing folder.
  auto s = WriteFileAtomic(dir.Join("missing/f"), "x");
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(Is(s.error(), ErrNotExist));
  // The message names the path the caller asked for, not the temporary name that was being opened.
  EXPECT_EQ(s.error().Message(), "open " + dir.Join("missing/f") + ": no such file or directory");
  // The target is a folder: the rename fails after the temporary file exists.
  ASSERT_TRUE(MkdirAll(dir.Join("target/inner")).has_value());
  s = WriteFileAtomic(dir.Join("target"), "x");
  ASSERT_FALSE(s.has_value());
  ASSERT_NE(As<PathError>(s.error()), nullptr);
  EXPECT_EQ(As<PathError>(s.error())->Op, "rename");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"target"});
  // A write that fails half-way (the file size limit stands in for a full
  // disk): the old content stays and the temporary file goes.
  ASSERT_TRUE(WriteFileAtomic(dir.Join("kept"), "old").has_value());
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
  // limit fails with EFBIG instead.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
  // limit, but could not undo a lowered hard limit.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  s = WriteFileAtomic(dir.Join("kept"), std::string(100000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  // The limit and the signal handler are restored before this check, because a failing ASSERT
  // returns at once and would leave later tests running under the 4096-byte limit.
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(), "write " + dir.Join("kept") + ": file too large");
  EXPECT_EQ(ReadFile(dir.Join("kept")).value(), "old");
  auto names = Entries(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "target"}));
  // A folder we may not write to (root ignores modes, so only check as a user).
  if (::geteuid() != 0) {
    ASSERT_TRUE(MkdirAll(dir.Join("ro")).has_value());
    // Mode 0500 allows listing and entering the folder but not creating a file in it, so the
    // temporary file itself cannot be made.
    ASSERT_EQ(::chmod(dir.Join("ro").c_str(), 0500), 0);
    s = WriteFileAtomic(dir.Join("ro/f"), "x");
    ASSERT_FALSE(s.has_value());
    EXPECT_TRUE(Is(s.error(), ErrPermission));
    ::chmod(dir.Join("ro").c_str(), 0700);
  }
}

TEST(MkdirAll, MakesParentsPrivateAndKeepsExistingModes) {
  TempDir dir = MustTempDir();
  ASSERT_EQ(::mkdir(dir.Join("pub").c_str(), 0755), 0);
  // mkdir filters its mode through the umask, so 0755 could have become 0700 under umask 077.
  // chmod sets it exactly, which the check of the kept mode relies on.
  ASSERT_EQ(::chmod(dir.Join("pub").c_str(), 0755), 0);
  ASSERT_TRUE(MkdirAll(dir.Join("pub/a/b/")).has_value());
  EXPECT_EQ(ModeOf(dir.Join("pub")), 0755u);
  EXPECT_EQ(ModeOf(dir.Join("pub/a")), 0700u);
  EXPECT_EQ(ModeOf(dir.Join("pub/a/b")), 0700u);
  EXPECT_TRUE(MkdirAll(dir.Join("pub/a/b")).has_value());  // again: fine

  ASSERT_TRUE(WriteFileAtomic(dir.Join("file"), "x").has_value());
  auto s = MkdirAll(dir.Join("file/sub"));
  ASSERT_FALSE(s.has_value());
  // The error names the part of the path that is not a folder, "file", rather than the full
  // "file/sub" that was asked for.
  EXPECT_EQ(s.error().Message(), "mkdir " + dir.Join("file") + ": not a directory");
  s = MkdirAll(dir.Join("file"));
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(), "mkdir " + dir.Join("file") + ": not a directory");
}

TEST(ReadFile, NotFoundSentinelAndSizeCap) {
  TempDir dir = MustTempDir();
  auto r = ReadFile(dir.Join("nope"));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(Is(r.error(), ErrNotExist));
  EXPECT_FALSE(Is(r.error(), ErrPermission));
  EXPECT_EQ(r.error().Message(), "open " + dir.Join("nope") + ": no such file or directory");
  const PathError* pe = As<PathError>(r.error());
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->Op, "open");
  EXPECT_EQ(pe->Path, dir.Join("nope"));

  ASSERT_TRUE(WriteFileAtomic(dir.Join("ten"), "0123456789").has_value());
  // The cap is inclusive: ten bytes pass with a cap of 10 and fail with a cap of 9.
  EXPECT_EQ(ReadFile(dir.Join("ten"), 10).value(), "0123456789");
  r = ReadFile(dir.Join("ten"), 9);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(Is(r.error(), ErrFileTooLarge));
  EXPECT_EQ(r.error().Message(), "read " + dir.Join("ten") + ": file too large");
  // Not a regular file: the cap still holds while reading.
  if (Exists("/dev/zero")) {
    // The device has no end and reports no useful size, so the cap has to be enforced on the bytes
    // read, not on the size from stat.
    EXPECT_TRUE(Is(ReadFile("/dev/zero", 100000).error(), ErrFileTooLarge));
  }
  // Reading a folder fails cleanly.
  r = ReadFile(dir.path());
  ASSERT_FALSE(r.has_value());
  // Opening a folder for reading succeeds, so the failure is reported by the read step and not as
  // "open".
  EXPECT_EQ(r.error().Message(), "read " + dir.path() + ": is a directory");
}

TEST(RemoveAllAndExists, RemovesTreesWithoutFollowingLinks) {
  TempDir dir = MustTempDir();
  TempDir outside = MustTempDir();
  ASSERT_TRUE(WriteFileAtomic(outside.Join("keep"), "k").has_value());
  ASSERT_TRUE(MkdirAll(dir.Join("t/a/b")).has_value());
  ASSERT_TRUE(WriteFileAtomic(dir.Join("t/a/b/f"), "x").has_value());
  // A link to a real folder outside the tree: a removal that followed it would delete "keep".
  ASSERT_EQ(::symlink(outside.path().c_str(), dir.Join("t/link").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent/target", dir.Join("t/dangling").c_str()), 0);
  EXPECT_TRUE(Exists(dir.Join("t/dangling")));
  EXPECT_FALSE(Exists(dir.Join("t/none")));

  ASSERT_TRUE(RemoveAll(dir.Join("t")).has_value());
  EXPECT_FALSE(Exists(dir.Join("t")));
  EXPECT_TRUE(Exists(outside.Join("keep")));  // the link's target is untouched
  EXPECT_TRUE(RemoveAll(dir.Join("t")).has_value());  // gone already: not an error
  EXPECT_FALSE(RemoveAll(dir.Join(".")).has_value());  // refuses "." like Go
  EXPECT_TRUE(Exists(dir.path()));
}

TEST(TempDir, PrivateAndRemovedOnDestruction) {
  std::string path;
  {
    TempDir dir = MustTempDir();
    path = dir.path();
    EXPECT_EQ(ModeOf(path), 0700u);
    ASSERT_TRUE(MkdirAll(dir.Join("x/y")).has_value());
    ASSERT_TRUE(WriteFileAtomic(dir.Join("x/y/z"), "z").has_value());
    // Both objects are destroyed at the end of this block, but only the new one still stands for
    // the folder. The move itself must leave the folder in place.
    TempDir moved = std::move(dir);
    EXPECT_EQ(moved.path(), path);
    EXPECT_TRUE(Exists(path));
  }
  EXPECT_FALSE(Exists(path));
}

TEST(JoinInside, JoinsCleanRelativePaths) {
  struct Case {
    std::string rel, want;
  } cases[] = {
      {"a.txt", "/base/a.txt"},
      {"sub/a.txt", "/base/sub/a.txt"},
      {"./sub//a.txt", "/base/sub/a.txt"},
      {"sub/", "/base/sub"},
      {"..a/b..", "/base/..a/b.."},  // dots inside names are ordinary
      {"...", "/base/..."},
  };
  for (const Case& tc : cases) {
    auto got = JoinInside("/base", tc.rel);
    ASSERT_TRUE(got.has_value()) << tc.rel << ": " << got.error().Message();
    EXPECT_EQ(*got, tc.want);
  }
  // A slash at the end of the base is not doubled, and a relative base stays relative.
  EXPECT_EQ(JoinInside("/base/", "a").value(), "/base/a");
  EXPECT_EQ(JoinInside("rel", "a").value(), "rel/a");
}

TEST(JoinInside, RefusesAnythingThatCouldLeaveTheFolder) {
  struct Case {
    std::string rel, want;
  } cases[] = {
      {"..", R"(unsafe path "..": leaves its folder)"},
      {"../x", R"(unsafe path "../x": leaves its folder)"},
      {"a/../../x", R"(unsafe path "a/../../x": leaves its folder)"},
      {"a/..", R"(unsafe path "a/..": leaves its folder)"},
      {"/etc/passwd", R"(unsafe path "/etc/passwd": absolute path)"},
      {"", R"(unsafe path "": empty path)"},
      {".", R"(unsafe path ".": names the folder itself)"},
      {"./", R"(unsafe path "./": names the folder itself)"},
      {std::string("a\0b", 3), R"(unsafe path "a\x00b": contains a NUL byte)"},
  };
  for (const Case& tc : cases) {
    auto got = JoinInside("/base", tc.rel);
    ASSERT_FALSE(got.has_value()) << tc.rel;
    EXPECT_TRUE(Is(got.error(), ErrUnsafePath));
    // The path is shown quoted with its NUL written as \x00. That case builds its string with an
    // explicit length of 3, since a plain literal would end at the NUL.
    EXPECT_EQ(got.error().Message(), tc.want);
  }
}

}  // namespace
}  // namespace kestrova::base
