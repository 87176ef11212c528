/*
 * Wraps POSIX file calls so that failures come back as Error values instead of errno.
 * PathErrorFromErrno is the usual exit for a failed system call: it attaches a PathError detail
 * and, for some codes, one of the errors defined below for Is to match. WriteFileAtomic relies on
 * TempFileGuard to clean up on early returns, and RemoveAll shares thread-local state with its
 * walk callback. TempDir owns a directory and calls RemoveAll when it is destroyed or assigned
 * over.
 */
#include "base/files.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/format.h"

namespace kestrova::base {

const Error ErrNotExist = Error::New("file does not exist");
const Error ErrExist = Error::New("file already exists");
const Error ErrPermission = Error::New("permission denied");
const Error ErrFileTooLarge = Error::New("file too large");
const Error ErrUnsafePath = Error::New("unsafe path");

namespace {

// The system's text for errnum in Go's form (lower-case first letter:
// "no such file or directory"). The texts are ASCII.
std::string ErrnoText(int errnum) {
  char buf[256];
  // The GNU strerror_r returns the text and may leave buf unused, so the returned pointer is what
  // must be read.
  const char* msg = strerror_r(errnum, buf, sizeof buf);
  std::string s = msg ? msg : "unknown error";
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", so the result can always be opened or
// prefixed as a folder name.
std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes the temporary file unless released.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  void set_fd(int fd) { fd_ = fd; }
  int fd() const { return fd_; }
  // Closes the descriptor, reporting close's error.
  int Close() {
    int rc = ::close(fd_);
    // Reset even when close fails, so the destructor does not close the same number again after it
    // may have been reused.
    fd_ = -1;
    return rc;
  }
  // An empty path_ disarms the unlink in the destructor. Call it only once the rename has
  // succeeded.
  void Release() { path_.clear(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// nftw gives its callback no user pointer, so RemoveAll and RemoveOne communicate through these
// two. Being thread-local, they keep removals running on different threads from mixing their
// results.
thread_local int remove_all_errno = 0;
thread_local std::string* remove_all_failed_path = nullptr;

int RemoveOne(const char* p, const struct stat*, int type, struct FTW*) {
  int rc = (type == FTW_DP) ? ::rmdir(p) : ::unlink(p);
  // Only the first failure is kept. If a child cannot be removed, the rmdir of its parent fails
  // too, and the child's error is the useful one. ENOENT means the entry is already gone, which is
  // the goal.
  if (rc != 0 && errno != ENOENT && remove_all_errno == 0) {
    remove_all_errno = errno;
    if (remove_all_failed_path) *remove_all_failed_path = p;
  }
  return 0;  // keep going: remove as much as possible
}

}  // namespace

Error PathErrorFromErrno(std::string_view op, std::string_view path, int errnum) {
  std::string text = Sprintf("%s %s: %s", op, path, ErrnoText(errnum));
  std::vector<Error> wrapped;
  // A code outside these groups wraps nothing, but its number can still be read from the PathError
  // detail.
  if (errnum == ENOENT) wrapped.push_back(ErrNotExist);
  if (errnum == EEXIST || errnum == ENOTEMPTY) wrapped.push_back(ErrExist);
  if (errnum == EACCES || errnum == EPERM) wrapped.push_back(ErrPermission);
  return Error::Typed(PathError{std::string(op), std::string(path), errnum}, std::move(text),
                      std::move(wrapped));
}

// Writes to a hidden sibling and renames it over path, so a reader opening path finds the old
// content or the new, not a mixture. For "etc/app" the sibling is "etc/.app.tmp-" plus a random
// suffix; it shares the folder because rename cannot cross file systems. An error from the folder
// sync at the end is returned although path already has the new content.
Status WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string dir = DirOf(path);
  // mkostemp creates the file with O_EXCL and mode 0600.
  std::string tmpl = dir + "/." + BaseOf(path) + ".tmp-XXXXXX";
  // mkostemp overwrites the X characters in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return Fail(PathErrorFromErrno("open", path, errno));
  TempFileGuard tmp(std::string(name.data()));
  tmp.set_fd(fd);

  size_t done = 0;
  while (done < bytes.size()) {
    // write may accept fewer bytes than asked: if it takes 6 of 10, the next round starts at
    // offset 6 with 4 left.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathErrorFromErrno("write", path, errno));
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave path naming a file with
  // missing content.
  if (::fsync(fd) != 0) return Fail(PathErrorFromErrno("sync", path, errno));
  // fchmod ignores the umask, so the file gets exactly the requested bits.
  if ((mode & 07777) != 0600 && ::fchmod(fd, mode & 07777) != 0) {
    return Fail(PathErrorFromErrno("chmod", path, errno));
  }
  if (tmp.Close() != 0) return Fail(PathErrorFromErrno("close", path, errno));
  if (::rename(tmp.path().c_str(), path.c_str()) != 0) {
    return Fail(PathErrorFromErrno("rename", path, errno));
  }
  tmp.Release();
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return Fail(PathErrorFromErrno("open", dir, errno));
  int rc = ::fsync(dfd);
  int sync_errno = errno;
  ::close(dfd);
  // EINVAL is how fsync reports a file that does not support syncing, so it does not count as a
  // failure.
  if (rc != 0 && sync_errno != EINVAL) return Fail(PathErrorFromErrno("sync", dir, sync_errno));
  return Ok();
}

// Recurses up to the nearest existing ancestor, then creates folders on the way back. With only
// "a" present, "a/b/c" makes "a/b" first and then itself. Each new level gets the same mode,
// reduced by the umask.
Status MkdirAll(const std::string& path, mode_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(PathErrorFromErrno("mkdir", path, ENOTDIR));
  }
  // Make the parent first (trailing slashes skipped).
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  // For "a/b//", end is 3 and the slash found is at 1, so the parent is "a". A slash at 0 means
  // the parent is the root, which needs no creating.
  size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  if (slash != std::string::npos && slash > 0) {
    size_t pend = slash;
    while (pend > 0 && path[pend - 1] == '/') --pend;
    if (pend > 0) TRY(MkdirAll(path.substr(0, pend), mode));
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    // Saved because the lstat below may overwrite errno.
    int err = errno;
    // Someone else may have made it meanwhile.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return Fail(PathErrorFromErrno("mkdir", path, err));
  }
  return Ok();
}

Result<std::string> ReadFile(const std::string& path, std::optional<size_t> max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathErrorFromErrno("open", path, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The error number is 0 because no system call failed; callers recognise this case through
  // ErrFileTooLarge.
  auto too_large = [&] {
    return Error::Typed(PathError{"read", path, 0}, Sprintf("read %s: file too large", path),
                        {ErrFileTooLarge});
  };
  std::string out;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Refuses an oversized regular file before reading it. The limit is inclusive: with a limit of
    // 10, 10 bytes pass and 11 fail.
    if (max_bytes && static_cast<uint64_t>(st.st_size) > *max_bytes) return Fail(too_large());
    out.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathErrorFromErrno("read", path, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // The size may change under us or the file may not be regular.
    if (max_bytes && out.size() > *max_bytes) return Fail(too_large());
  }
  return out;
}

// lstat does not follow links, so a dangling symlink counts as existing. Any lstat failure,
// including denied access, yields false.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

Status RemoveAll(const std::string& path) {
  if (path.empty()) return Ok();
  const std::string base = BaseOf(path);
  if (base == "." || base == "..") return Fail(PathErrorFromErrno("RemoveAll", path, EINVAL));
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Ok();
    return Fail(PathErrorFromErrno("RemoveAll", path, errno));
  }
  // lstat reports a symlink as itself, so a link to a folder is unlinked here and its target
  // stays.
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return Fail(PathErrorFromErrno("unlinkat", path, errno));
    }
    return Ok();
  }
  std::string failed;
  remove_all_errno = 0;
  remove_all_failed_path = &failed;
  // FTW_DEPTH visits children before their folder, so rmdir finds it empty; FTW_PHYS keeps the
  // walk from following symlinks. The 32 limits how many directories nftw holds open at once.
  int rc = ::nftw(path.c_str(), RemoveOne, 32, FTW_DEPTH | FTW_PHYS);
  int walk_errno = errno;
  remove_all_failed_path = nullptr;
  if (remove_all_errno != 0) return Fail(PathErrorFromErrno("unlinkat", failed, remove_all_errno));
  if (rc != 0 && walk_errno != ENOENT) {
    return Fail(PathErrorFromErrno("RemoveAll", path, walk_errno));
  }
  return Ok();
}

// Works on the text alone and never touches the disk. Joining "a//./b" to "/srv/" gives
// "/srv/a/b", because empty and "." segments are dropped. A ".." segment is refused wherever it
// stands, even in "a/../b".
Result<std::string> JoinInside(std::string_view base, std::string_view relative) {
  auto refuse = [&](std::string_view reason) {
    return Fail(Error::WithWrapped(Sprintf("unsafe path %q: %s", relative, reason),
                                   {ErrUnsafePath}));
  };
  if (base.empty()) return refuse("no folder to join it to");
  if (relative.find('\0') != std::string_view::npos) return refuse("contains a NUL byte");
  if (relative.empty()) return refuse("empty path");
  if (relative[0] == '/') return refuse("absolute path");
  std::string joined(base);
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  bool any = false;
  size_t i = 0;
  while (i <= relative.size()) {
    size_t j = relative.find('/', i);
    if (j == std::string_view::npos) j = relative.size();
    std::string_view seg = relative.substr(i, j - i);
    i = j + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") return refuse("leaves its folder");
    if (joined.back() != '/') joined.push_back('/');
    joined += seg;
    any = true;
  }
  // Reached by input such as "." or "./", where each segment was skipped.
  if (!any) return refuse("names the folder itself");
  return joined;
}

Result<TempDir> TempDir::Make(std::string_view prefix) {
  const char* env = std::getenv("TMPDIR");
  std::string root = (env && *env) ? env : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string tmpl = root + "/" + std::string(prefix) + "-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {  // mkdtemp makes it 0700
    return Fail(PathErrorFromErrno("mkdirtemp", tmpl, errno));
  }
  return TempDir(std::string(name.data()));
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) {
  // An empty path_ means nothing is owned. A moved-from string has no guaranteed value, so without
  // this both objects might delete the same folder.
  other.path_.clear();
}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    // The folder held so far is deleted before the new one is taken over, since its path would
    // otherwise be lost.
    if (!path_.empty()) (void)RemoveAll(path_);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempDir::~TempDir() {
  if (!path_.empty()) (void)RemoveAll(path_);  // best effort: nothing to report to
}

std::string TempDir::Join(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

}  // namespace kestrova::base
