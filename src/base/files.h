#pragma once
// Files and folders, written safely.
//
// Everything the program writes goes through WriteFileAtomic: a reader sees
// either the old file or the whole new one, never a torn write, and a crash
// leaves no stray temporary file behind that anyone else can read (it is
// created 0600). Folders the program makes are 0700.
//
// Failures are Go-style path errors: "open /x/y: no such file or directory"
// (op, path, the system's error text in lower case), with the detail record
// PathError (read with base::As<PathError>) and, where it applies, one of the
// sentinels ErrNotExist / ErrExist / ErrPermission in the chain:
//
//   auto r = base::ReadFile(path);
//   if (!r && base::Is(r.error(), base::ErrNotExist)) { ... first run ... }
//
// Paths built from outside input (a name from a web page, a zip entry, a
// request) are joined with JoinInside, never by string concatenation.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kestrova::base {

// "file does not exist", "file already exists", "permission denied" (Go's
// fs.ErrNotExist / fs.ErrExist / fs.ErrPermission).
extern const Error ErrNotExist;
extern const Error ErrExist;
extern const Error ErrPermission;
// ReadFile's size cap was exceeded ("file too large").
extern const Error ErrFileTooLarge;
// JoinInside refused a path ("unsafe path").
extern const Error ErrUnsafePath;

// Detail of a failed file operation (Go's *fs.PathError).
struct PathError {
  std::string Op;    // "open", "write", "rename", "mkdir", ...
  std::string Path;
  int Errno = 0;     // 0 when the error is not from the system
};

// The Go-style error for a failed system call: "<op> <path>: <errno text>",
// with PathError attached and ErrNotExist / ErrExist / ErrPermission wrapped
// for ENOENT / EEXIST / EACCES,EPERM.
Error PathErrorFromErrno(std::string_view op, std::string_view path, int errnum);

// Writes `bytes` to `path` atomically: a uniquely named temporary file in the
// same folder (O_EXCL, mode 0600 from creation), all bytes written, fsync,
// chmod to `mode` (exactly: the umask does not apply), rename over `path`,
// fsync of the folder. The temporary file is removed on every failure, and on
// failure the old file, if any, is left as it was. The folder must exist (see
// MkdirAll). A symlink at `path` is replaced, not followed.
Status WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// Makes `path` and any missing parents with `mode` (umask applies, as
// mkdir(2)). Folders that already exist keep their mode. Fails when a part of
// the path exists and is not a folder.
Status MkdirAll(const std::string& path, mode_t mode = 0700);

// The whole file. With max_bytes set, a larger file fails with
// ErrFileTooLarge ("read <path>: file too large") without reading it all.
Result<std::string> ReadFile(const std::string& path,
                             std::optional<size_t> max_bytes = std::nullopt);

// True when something exists at path (a dangling symlink counts).
bool Exists(const std::string& path);

// Removes path and everything under it, not following symlinks. A path that
// does not exist is not an error (as Go's os.RemoveAll).
Status RemoveAll(const std::string& path);

// Joins a relative path from outside input to the folder `base`, refusing
// anything that could leave it: an empty path, an absolute path, a NUL byte,
// or any ".." segment. "." segments and repeated slashes are dropped.
// Lexical only: it does not resolve symlinks, so the folder's content must be
// the program's own. Error: `unsafe path "../x": <reason>` with ErrUnsafePath.
Result<std::string> JoinInside(std::string_view base, std::string_view relative);

// A fresh folder (0700) under $TMPDIR (or /tmp), removed with everything in
// it when the object is destroyed. Movable, not copyable.
//
//   TRY_ASSIGN(base::TempDir dir, base::TempDir::Make("store"));
//   std::string db = dir.Join("kestrova.db");
class TempDir {
 public:
  // prefix names the folder: "<prefix>-XXXXXX".
  static Result<TempDir> Make(std::string_view prefix = "kestrova");

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  // path() + "/" + name (name is trusted: the caller's own constant).
  std::string Join(std::string_view name) const;

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace kestrova::base
