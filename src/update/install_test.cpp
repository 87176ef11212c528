/*
 * Checks installation detection, the write test, the staging name and the two replacement
 * operations against real files. The fixture makes a new temporary folder before each of its
 * tests, so they share no files, and environment variables come from a map instead of the process.
 * The replacement tests look at what is left on disk as well as at the returned status, after a
 * refusal or failure too. The isPackagedApp hook is global, so the test that changes it must put
 * it back.
 */
#include "update/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "base/files.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

class InstallTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use dir
  // without a null check.
  void SetUp() override {
    auto d = base::TempDir::Make("update-install");
    ASSERT_TRUE(d.has_value());
    dir = std::make_unique<base::TempDir>(std::move(*d));
  }
  // Makes the parent folders first, so a name may hold several levels. It uses EXPECT because
  // ASSERT works only in functions that return void.
  std::string Touch(const std::string& name, std::string_view content = "x") {
    std::string p = dir->Join(name);
    EXPECT_TRUE(base::MkdirAll(fs::path(p).parent_path().string()).has_value());
    EXPECT_TRUE(base::WriteFileAtomic(p, content).has_value());
    return p;
  }
  std::unique_ptr<base::TempDir> dir;
};

// The lambda keeps its own copy of the map, so the lookup stays valid after the argument is gone.
// An unknown name gives "", which is how EnvLookup reports an unset variable.
EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

// APPIMAGE decides only when it leads to a regular file; otherwise the answer is "tarball" with
// the executable's path. For a link, the path stays the link itself and not the file it points to.
TEST_F(InstallTest, DetectOnLinux) {
  const std::string image = Touch("apps/K.AppImage");
  const std::string link = dir->Join("K-link.AppImage");
  ASSERT_EQ(::symlink(image.c_str(), link.c_str()), 0);
  ASSERT_TRUE(base::MkdirAll(dir->Join("folder.AppImage")).has_value());
  const std::string exe = "/tmp/.mount_K/usr/bin/kestrova";

  struct Case {
    std::string name, appimage, kind, path;
  } cases[] = {
      {"regular file", image, "appimage", image},
      {"link to a regular file", link, "appimage", link},
      {"relative path", "apps/K.AppImage", "tarball", exe},
      {"missing file", dir->Join("none.AppImage"), "tarball", exe},
      {"folder", dir->Join("folder.AppImage"), "tarball", exe},
      {"unset", "", "tarball", exe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install in = Detect("linux", exe, Env({{"APPIMAGE", c.appimage}}));
    EXPECT_EQ(in.Kind, c.kind);
    EXPECT_EQ(in.Path, c.path);
  }
}

// On macOS the path is the enclosing ".app" folder even where the kind is "other", as under
// /Volumes or AppTranslocation; without an ".app" folder it is the executable. On Windows a
// regular uninstall.exe beside the program separates "nsis" from "zip".
TEST_F(InstallTest, DetectOnOtherSystems) {
  const std::string nsis_exe = Touch("nsis/zenta-vori.exe");
  Touch("nsis/uninstall.exe");
  const std::string zip_exe = Touch("portable/zenta-vori.exe");
  ASSERT_TRUE(base::MkdirAll(dir->Join("odd/uninstall.exe")).has_value());
  const std::string odd_exe = dir->Join("odd/zenta-vori.exe");

  struct Case {
    std::string goos, exe, kind, path;
  } cases[] = {
      {"darwin", "/Applications/K.app/Contents/MacOS/K", "macapp", "/Applications/K.app"},
      {"darwin", "/Volumes/K/K.app/Contents/MacOS/K", "other", "/Volumes/K/K.app"},
      {"darwin", "/private/var/folders/x/AppTranslocation/1/d/K.app/Contents/MacOS/K", "other",
       "/private/var/folders/x/AppTranslocation/1/d/K.app"},
      {"darwin", "/usr/local/bin/k", "other", "/usr/local/bin/k"},
      {"darwin", "/Applications/K/Contents/MacOS/K", "other", "/Applications/K/Contents/MacOS/K"},
      {"windows", nsis_exe, "nsis", nsis_exe},
      {"windows", zip_exe, "zip", zip_exe},
      {"windows", odd_exe, "zip", odd_exe},  // an uninstall.exe that is a folder does not count
      {"freebsd", "/usr/local/bin/k", "other", "/usr/local/bin/k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goos + " " + c.exe);
    Install in = Detect(c.goos, c.exe, Env({{"APPIMAGE", "/nonexistent"}}));
    EXPECT_EQ(in.Kind, c.kind);
    EXPECT_EQ(in.Path, c.path);
  }

  // The hook outlives this test, so it is saved and restored. The checks in between are EXPECTs,
  // which do not return early and so cannot skip the restoring line.
  auto saved = isPackagedApp;
  isPackagedApp = [] { return true; };
  EXPECT_EQ(Detect("windows", nsis_exe, Env({})).Kind, "store");  // tested first on Windows
  // The hook still answers true here, which shows that it has no say on Linux.
  EXPECT_EQ(Detect("linux", nsis_exe, Env({})).Kind, "tarball");
  isPackagedApp = saved;
  EXPECT_FALSE(IsPackagedApp());
}

// An installation updates itself exactly where it has an asset kind. "zip" has two roles: it is
// the package for a "macapp" installation, but an installation of kind "zip" has no package.
TEST(InstallKinds, AssetKindAndSelfUpdate) {
  struct Case {
    std::string kind, asset;
    bool self;
  } cases[] = {
      {"appimage", "appimage", true}, {"macapp", "zip", true}, {"nsis", "nsis", true},
      {"tarball", "", false},         {"zip", "", false},      {"store", "", false},
      {"other", "", false},
  };
  for (const Case& c : cases) {
    Install in{c.kind, "/x"};
    EXPECT_EQ(in.AssetKind(), c.asset) << c.kind;
    EXPECT_EQ(in.SelfUpdate(), c.self) << c.kind;
  }
}

TEST_F(InstallTest, WritableAndStagePath) {
  EXPECT_TRUE(Writable(dir->path()).has_value());
  EXPECT_TRUE(fs::is_empty(dir->path()));  // the test file is gone
  EXPECT_FALSE(Writable(dir->Join("missing")).has_value());
  EXPECT_EQ(StagePath("/opt/apps/K.AppImage"), "/opt/apps/.K.AppImage.update");
  // A bare file name gets "." as its folder.
  EXPECT_EQ(StagePath("K.AppImage"), "./.K.AppImage.update");
}

TEST_F(InstallTest, ReplaceFileMovesTheStagedFileOver) {
  const std::string target = Touch("K.AppImage", "old");
  const std::string staged = Touch(".K.AppImage.update", "new");
  // Starts from a mode other than 0755, so the mode found at the end must have been set by
  // ReplaceFile.
  ASSERT_EQ(::chmod(staged.c_str(), 0600), 0);
  ASSERT_TRUE(ReplaceFile(staged, target).has_value());
  auto content = base::ReadFile(target);
  EXPECT_EQ(content ? *content : "", "new");
  EXPECT_FALSE(base::Exists(staged));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// The refusal must come before anything is moved, so both files still hold their first content.
TEST_F(InstallTest, ReplaceFileRefusesAnotherFolder) {
  const std::string target = Touch("K.AppImage", "old");
  const std::string staged = Touch("elsewhere/.K.AppImage.update", "new");
  auto st = ReplaceFile(staged, target);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(),
            "the staged update must be in the same directory as the file it replaces");
  EXPECT_EQ(*base::ReadFile(target), "old");
  EXPECT_EQ(*base::ReadFile(staged), "new");
}

TEST_F(InstallTest, ReplaceBundleSwapsAndCleansUp) {
  Touch("Applications/K.app/Contents/old", "1");
  Touch("Applications/.zenta-vori-update-x/K.app/Contents/new", "2");
  const std::string old = dir->Join("Applications/K.app");
  ASSERT_TRUE(ReplaceBundle(dir->Join("Applications/.zenta-vori-update-x/K.app"), old).has_value());
  EXPECT_TRUE(base::Exists(old + "/Contents/new"));
  // The old file must be gone: the bundle is swapped as a whole, not merged into the existing
  // folder.
  EXPECT_FALSE(base::Exists(old + "/Contents/old"));
  for (const auto& e : fs::directory_iterator(dir->Join("Applications"))) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".zenta-vori-old-")) << e.path();
  }
}

// With no new bundle to move in, the swap fails and the old bundle must be back in place with its
// content. The error still matches ErrNotExist and names the rename that failed.
TEST_F(InstallTest, ReplaceBundlePutsTheOldBundleBackWhenTheMoveFails) {
  Touch("Applications/K.app/Contents/old", "1");
  const std::string old = dir->Join("Applications/K.app");
  const std::string fresh = dir->Join("Applications/.zenta-vori-update-x/K.app");  // never made
  auto st = ReplaceBundle(fresh, old);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(base::Is(st.error(), base::ErrNotExist)) << st.error().Message();
  EXPECT_NE(st.error().Message().find("rename " + fresh), std::string::npos)
      << st.error().Message();
  EXPECT_TRUE(base::Exists(old + "/Contents/old"));
  for (const auto& e : fs::directory_iterator(dir->Join("Applications"))) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".zenta-vori-old-")) << e.path();
  }
}

// The accepted layout in the swap test has the new bundle one folder below the installed app's own
// folder; here it lies in an unrelated tree, and the installed app must stay untouched.
TEST_F(InstallTest, ReplaceBundleWantsTheNewBundleNextToTheOld) {
  Touch("Applications/K.app/Contents/old", "1");
  Touch("tmp/a/b/K.app/Contents/new", "2");
  auto st = ReplaceBundle(dir->Join("tmp/a/b/K.app"), dir->Join("Applications/K.app"));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "the new app must be extracted next to the one it replaces");
  EXPECT_TRUE(base::Exists(dir->Join("Applications/K.app/Contents/old")));
}

TEST(VerifyCodesign, AcceptsEveryBundleHere) {
  EXPECT_TRUE(VerifyCodesign("/Applications/K.app", "/tmp/K.app").has_value());
}

}  // namespace
}  // namespace kestrova::update
