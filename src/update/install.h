#pragma once
// Installation kinds, and the file operations that put a verified package
// in place: the write test, the staging name beside an AppImage, the atomic
// replacement of one file, the safe unpacking of an application bundle from
// a zip archive and the swap of the bundle folder.
#include <functional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"

namespace kestrova::update {

// How the running program was installed.
struct Install {
  std::string Kind;  // "appimage", "tarball", "macapp", "nsis", "zip", "store", "other"
  std::string Path;  // the file or bundle an update replaces, or the executable

  // The package kind that can update this installation ("" for none).
  std::string AssetKind() const;
  // True for "nsis", "macapp" and "appimage".
  bool SelfUpdate() const;
};
KESTROVA_JSON(Install, M("kind", &Self::Kind), M("path", &Self::Path))

// Reads one environment variable ("" when unset).
using EnvLookup = std::function<std::string(const std::string& name)>;

// The installation for the system name ("linux", "windows", "darwin", ...),
// the running executable's path and the environment.
Install Detect(std::string_view goos, const std::string& exe, const EnvLookup& getenv);

// Whether the program runs as a packaged store application: never on this
// system. Detect asks through isPackagedApp, which tests may replace.
bool IsPackagedApp();
extern std::function<bool()> isPackagedApp;

// An error unless a file can be created and removed in the folder.
base::Status Writable(const std::string& dir);

// "." + the AppImage's file name + ".update", in the AppImage's folder.
std::string StagePath(const std::string& appimage);

// Moves the staged file (mode 0755) over the target; both must be in the
// same folder.
base::Status ReplaceFile(const std::string& staged, const std::string& target);

// Unpacks the zip archive's one ".app" bundle into the empty folder dest
// and returns the bundle's path. Entries that would leave dest (names, links
// or chains of links), special files, more than one top-level item and more
// than 2 GiB are refused.
base::Result<std::string> ExtractApp(const std::string& archive, const std::string& dest);

// Swaps the unpacked bundle in for the installed one; on failure the old
// bundle is put back, or the error says where it was left.
base::Status ReplaceBundle(const std::string& fresh, const std::string& old);

// The check of an unpacked bundle before it replaces the installed one
// (installed, fresh): on this system every bundle passes.
base::Status VerifyCodesign(const std::string& installed, const std::string& fresh);

}  // namespace kestrova::update
