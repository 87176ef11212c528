/*
 * Works out how the running program was installed and swaps an update into place. Detect turns
 * platform, executable path and environment into an Install, whose kind then decides which
 * download fits and whether the program may replace itself. The replacing functions rely on
 * rename, which works only within one file system, so each first insists that the new item lies
 * beside the old one or, for a bundle, at most one folder deeper.
 */
#include "update/install.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/files.h"
#include "base/format.h"

namespace kestrova::update {

namespace fs = std::filesystem;

// Detect asks through this variable, so assigning another function changes its answer; an empty
// one counts as not packaged.
std::function<bool()> isPackagedApp = [] { return IsPackagedApp(); };

bool IsPackagedApp() { return false; }

// A mac bundle is updated from the "zip" asset, yet the install kind "zip" gets none. The kinds
// with an asset here are the ones SelfUpdate accepts, so a new kind has to be added to both.
std::string Install::AssetKind() const {
  if (Kind == "appimage") return "appimage";
  if (Kind == "macapp") return "zip";
  if (Kind == "nsis") return "nsis";
  return "";
}

bool Install::SelfUpdate() const {
  return Kind == "nsis" || Kind == "macapp" || Kind == "appimage";
}

namespace {

// stat follows links, so a link to a regular file counts; any error gives false.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A bare file name has no parent part and is taken to be in the current folder.
std::string Dir(const std::string& path) {
  std::string d = fs::path(path).parent_path().string();
  return d.empty() ? "." : d;
}

std::string Base(const std::string& path) { return fs::path(path).filename().string(); }

// For /Applications/K.app/Contents/MacOS/K the result is "macapp" with /Applications/K.app. Any
// other layout gives "other" with the executable itself.
Install DetectMac(const std::string& exe) {
  fs::path macos = fs::path(exe).parent_path();
  fs::path contents = macos.parent_path();
  fs::path bundle = contents.parent_path();
  if (macos.filename() == "MacOS" && contents.filename() == "Contents" &&
      bundle.filename().string().ends_with(".app")) {
    const std::string b = bundle.string();
    // A bundle on a mounted volume or run from macOS's translocated copy is not at a place where
    // it could be replaced, so its kind rules out self-update.
    if (b.starts_with("/Volumes/") || b.find("/AppTranslocation/") != std::string::npos) {
      return {"other", b};
    }
    return {"macapp", b};
  }
  return {"other", exe};
}

// A fresh name in dir: prefix + a random part, made by mkstemp or mkdtemp.
std::string Template(const std::string& dir, std::string_view prefix) {
  // mkstemp and mkdtemp require the six X at the end and overwrite them in place, so callers must
  // pass a modifiable string.
  return (fs::path(dir) / (std::string(prefix) + "XXXXXX")).string();
}

}  // namespace

Install Detect(std::string_view goos, const std::string& exe, const EnvLookup& getenv) {
  if (goos == "linux") {
    const std::string appimage = getenv ? getenv("APPIMAGE") : std::string();
    // APPIMAGE is believed only when it is an absolute path to an existing file; otherwise the
    // install counts as a tarball.
    if (appimage.starts_with("/") && IsRegularFile(appimage)) return {"appimage", appimage};
    return {"tarball", exe};
  }
  if (goos == "darwin") return DetectMac(exe);
  if (goos == "windows") {
    if (isPackagedApp && isPackagedApp()) return {"store", exe};
    if (IsRegularFile((fs::path(exe).parent_path() / "uninstall.exe").string())) {
      return {"nsis", exe};
    }
    return {"zip", exe};
  }
  return {"other", exe};
}

// Tests by really creating and removing a file, which also catches read-only file systems that
// permission bits do not show.
base::Status Writable(const std::string& dir) {
  std::string name = Template(dir, ".zenta-vori-write-test-");
  int fd = ::mkstemp(name.data());
  if (fd < 0) return base::Fail(base::PathErrorFromErrno("open", name, errno));
  ::close(fd);
  if (::unlink(name.c_str()) != 0) {
    return base::Fail(base::PathErrorFromErrno("remove", name, errno));
  }
  return base::Ok();
}

// /opt/K.AppImage gives /opt/.K.AppImage.update, in the folder ReplaceFile demands.
std::string StagePath(const std::string& appimage) {
  return (fs::path(Dir(appimage)) / ("." + Base(appimage) + ".update")).string();
}

base::Status ReplaceFile(const std::string& staged, const std::string& target) {
  if (Dir(staged) != Dir(target)) {
    return base::Fail(
        base::Errorf("the staged update must be in the same directory as the file it replaces"));
  }
  // Done before the rename, so the target is never seen without its execute bits.
  if (::chmod(staged.c_str(), 0755) != 0) {
    return base::Fail(base::PathErrorFromErrno("chmod", staged, errno));
  }
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    return base::Fail(base::PathErrorFromErrno("rename", staged, errno));
  }
  return base::Ok();
}

base::Status ReplaceBundle(const std::string& fresh, const std::string& old) {
  const std::string parent = Dir(old);
  const std::string fresh_dir = Dir(fresh);
  if (fresh_dir != parent && Dir(fresh_dir) != parent) {
    return base::Fail(base::Errorf("the new app must be extracted next to the one it replaces"));
  }
  // Created in the same parent, so moving the old bundle there is a plain rename.
  std::string aside = Template(parent, ".zenta-vori-old-");
  if (::mkdtemp(aside.data()) == nullptr) {
    return base::Fail(base::PathErrorFromErrno("mkdir", aside, errno));
  }
  const std::string kept = (fs::path(aside) / Base(old)).string();
  // rename cannot replace a folder that has content, so the old bundle must move away first. Until
  // the next rename nothing exists at its path.
  if (::rename(old.c_str(), kept.c_str()) != 0) {
    base::Error err = base::PathErrorFromErrno("rename", old, errno);
    (void)base::RemoveAll(aside);  // empty: nothing was moved into it
    return base::Fail(err);
  }
  // The new bundle is already in place here; an error returned from this line concerns only
  // removing the old one.
  if (::rename(fresh.c_str(), old.c_str()) == 0) return base::RemoveAll(aside);
  base::Error install_err = base::PathErrorFromErrno("rename", fresh, errno);
  if (::rename(kept.c_str(), old.c_str()) == 0) {
    (void)base::RemoveAll(aside);  // empty again: the old bundle is back
    return base::Fail(install_err);
  }
  // aside is deliberately not removed on this path: it holds the only copy of the old app, and the
  // message says where.
  base::Error back_err = base::PathErrorFromErrno("rename", kept, errno);
  return base::Fail(
      base::Errorf("install the update: %w; and putting the old app back failed: %v (it is in %s)",
                   install_err, back_err, kept));
}

base::Status VerifyCodesign(const std::string& /*installed*/, const std::string& /*fresh*/) {
  return base::Ok();
}

}  // namespace kestrova::update
