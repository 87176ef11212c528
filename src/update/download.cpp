/*
 * Fetches a package into a part file beside its destination and renames it into place only once
 * its size and SHA-256 match the asset. The part's length on disk is the whole resume state:
 * Download measures it, downloadRange asks for the rest and appends or starts over depending on
 * the answer, and HashFile then reads the finished part back. CheckFile repeats the hash on a file
 * that is already in place.
 */
#include "update/download.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <optional>

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"

namespace kestrova::update {

const base::Error ErrTooLarge = base::Error::New("the download is larger than the manifest says");

namespace {

constexpr size_t kBufferSize = 65536;
constexpr auto kReportEvery = std::chrono::milliseconds(200);

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Clearing fd_ turns a second call, such as the destructor's after an explicit Close, into a
  // no-op; by then the number may belong to another open file.
  int Close() {
    if (fd_ < 0) return 0;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Works on the text alone. For a dest without a folder the listing yields "./K.AppImage.x.part"
// while part has no "./"; only the cleaned forms are equal, and without them the current part
// would be deleted.
std::string CleanPath(const std::string& p) {
  return std::filesystem::path(p).lexically_normal().string();
}

base::Status WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t w = ::write(fd, data.data(), data.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return base::Fail(base::PathErrorFromErrno("write", path, errno));
    }
    data.remove_prefix(static_cast<size_t>(w));
  }
  return base::Ok();
}

base::Status Truncate(int fd, const std::string& path) {
  if (::ftruncate(fd, 0) != 0) return base::Fail(base::PathErrorFromErrno("truncate", path, errno));
  // ftruncate leaves the file position alone; without this seek, a write at position 40 would put
  // 40 zero bytes before the package.
  if (::lseek(fd, 0, SEEK_SET) < 0) return base::Fail(base::PathErrorFromErrno("seek", path, errno));
  return base::Ok();
}

// SHA-256 of at most `limit` bytes read from fd's current position, and how
// many bytes there were.
base::Result<std::pair<std::string, int64_t>> HashFile(int fd, int64_t limit,
                                                      const std::string& path) {
  base::Sha256Hasher h;
  std::string buf(kBufferSize, '\0');
  int64_t total = 0;
  while (total < limit) {
    size_t want = static_cast<size_t>(std::min<int64_t>(limit - total, kBufferSize));
    ssize_t r = ::read(fd, buf.data(), want);
    if (r < 0) {
      if (errno == EINTR) continue;
      return base::Fail(base::PathErrorFromErrno("read", path, errno));
    }
    if (r == 0) break;
    h.Write(std::string_view(buf.data(), static_cast<size_t>(r)));
    total += r;
  }
  return std::make_pair(h.SumHex(), total);
}

// In dest's folder, every non-folder named dest's file name + "." ... ".part"
// other than the current part file.
void removeOtherParts(const std::string& dest, const std::string& part) {
  std::filesystem::path d(dest);
  std::string dir = d.parent_path().string();
  if (dir.empty()) dir = ".";
  const std::string prefix = d.filename().string() + ".";
  const std::string current = CleanPath(part);
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  while (dirent* e = ::readdir(listing)) {
    std::string name = e->d_name;
    if (!name.starts_with(prefix) || !name.ends_with(".part")) continue;
    std::string path = (std::filesystem::path(dir) / name).string();
    if (CleanPath(path) == current) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    (void)::unlink(path.c_str());  // a part that cannot be removed only wastes room
  }
  ::closedir(listing);
}

struct RangeResult {
  int64_t n = 0;
  base::Status status;
};

// One GET from resume point n into the open part file.
RangeResult downloadRange(const base::Context& ctx, const HTTPClient& client, int fd,
                          const std::string& part, int64_t n, const Progress& progress,
                          const Asset& asset) {
  http::Header header;
  if (n > 0) header.Set("Range", base::Sprintf("bytes=%d-", n));
  // Ranges are byte positions of the package itself, never of a re-encoding.
  header.Set("Accept-Encoding", "identity");

  const int64_t start = n;
  bool decided = false;
  bool resumed = false;
  bool refused = false;   // 416
  bool unwanted = false;  // another status: its body is not the package
  int status = 0;
  std::optional<std::chrono::steady_clock::time_point> last_report;

  // Runs once per GET, before any of the body is written, and settles what the body is. With start
  // 40, a 206 from byte 40 is appended; a 200 carries the whole package, so the part is emptied
  // and n goes back to 0; a 206 from byte 30 is unwanted and leaves the part as it is.
  auto decide = [&](int st, const http::Header& h) -> base::Status {
    decided = true;
    status = st;
    resumed = st == 206 && start > 0 && rangeStart(h.Get("Content-Range")) == start;
    if (!resumed) {
      if (st == 416) {
        refused = true;
        return base::Ok();
      }
      if (st != 200) {
        unwanted = true;
        return base::Ok();
      }
      n = 0;
      if (auto t = Truncate(fd, part); !t) return t;
    }
    // A missing or unreadable length is let through, since sink measures each piece anyway. With
    // Size 100 and n 40, a stated 61 is more than the 60 bytes left. Comparing with the difference
    // avoids the overflow that n + stated could have.
    const std::string length = h.Get("Content-Length");
    int64_t stated = 0;
    auto [p, ec] = std::from_chars(length.data(), length.data() + length.size(), stated);
    if (ec == std::errc() && p == length.data() + length.size() && stated > 0 &&
        stated > asset.Size - n) {
      return base::Fail(ErrTooLarge);
    }
    return base::Ok();
  };

  auto sink = [&](int st, const http::Header& h, std::string_view piece) -> base::Status {
    if (!decided) TRY(decide(st, h));
    // The body is dropped without an error, so that the status itself can be reported after the
    // GET.
    if (refused || unwanted) return base::Ok();
    if (static_cast<int64_t>(piece.size()) > asset.Size - n) return base::Fail(ErrTooLarge);
    TRY(WriteAll(fd, piece, part));
    const int64_t now_held = n + static_cast<int64_t>(piece.size());
    if (progress) {
      auto now = std::chrono::steady_clock::now();
      if (!last_report || now - *last_report > kReportEvery || now_held == asset.Size) {
        last_report = now;
        progress(now_held, asset.Size);
      }
    }
    n = now_held;
    return base::Ok();
  };

  auto resp = client.Get(ctx, asset.URL, header, sink);
  if (!resp) return {n, base::Fail(resp.error())};
  // When sink was not called, as for an answer without a body, the status is judged here.
  if (!decided) {
    if (auto st = decide(resp->status, resp->header); !st) return {n, st};
  }
  if (refused) {
    // An empty part makes the next attempt send no Range; with its old length it would ask for the
    // refused position again.
    if (auto t = Truncate(fd, part); !t) return {0, t};
    return {0, base::Fail(base::Errorf("GET %s: the server refused to resume; try again",
                                       stripQuery(asset.URL)))};
  }
  if (unwanted) return {n, base::Fail(NewHTTPStatusError(asset.URL, status))};
  return {n, base::Ok()};
}

}  // namespace

// With the digest in the name, bytes of one release are not continued with those of another.
std::string partPath(const std::string& dest, const Asset& asset) {
  return dest + "." + asset.SHA256.substr(0, 16) + ".part";
}

int64_t rangeStart(std::string_view value) {
  if (!value.starts_with("bytes ")) return -1;
  value.remove_prefix(6);
  size_t dash = value.find('-');
  if (dash == std::string_view::npos) return -1;
  std::string_view num = value.substr(0, dash);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
  if (num.empty() || ec != std::errc() || p != num.data() + num.size()) return -1;
  return v;
}

base::Status Download(const base::Context& ctx, const HTTPClient& client, const std::string& dest,
                      const Progress& progress, const Asset& asset) {
  TRY(asset.validate());
  const std::string part = partPath(dest, asset);
  removeOtherParts(dest, part);

  Fd fd(::open(part.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) return base::Fail(base::PathErrorFromErrno("open", part, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return base::Fail(base::PathErrorFromErrno("stat", part, errno));
  int64_t n = st.st_size;
  if (n > asset.Size) {
    TRY(Truncate(fd.get(), part));
    n = 0;
  }
  if (::lseek(fd.get(), n, SEEK_SET) < 0) {
    return base::Fail(base::PathErrorFromErrno("seek", part, errno));
  }
  // A part that is already complete, say after a failed rename, skips the request but is still
  // hashed.
  if (n < asset.Size) {
    RangeResult r = downloadRange(ctx, client, fd.get(), part, n, progress, asset);
    if (!r.status) return r.status;
    n = r.n;
  }
  if (n != asset.Size) {
    return base::Fail(
        base::Errorf("download of %s stopped at %d of %d bytes", asset.Name, n, asset.Size));
  }

  if (::fsync(fd.get()) != 0) return base::Fail(base::PathErrorFromErrno("sync", part, errno));
  if (::lseek(fd.get(), 0, SEEK_SET) < 0) {
    return base::Fail(base::PathErrorFromErrno("seek", part, errno));
  }
  // The file is read back instead of being hashed as it arrives, because its first bytes may come
  // from an earlier run.
  TRY_ASSIGN(auto digest, HashFile(fd.get(), asset.Size, part));
  if (fd.Close() != 0) return base::Fail(base::PathErrorFromErrno("close", part, errno));
  // A part of full length with wrong bytes would skip the request on the next call and fail here
  // again, so it has to go.
  if (digest.first != asset.SHA256) {
    (void)::unlink(part.c_str());  // a wrong package must not be resumed
    return base::Fail(base::Errorf(
        "%s: SHA-256 mismatch (got %s, the manifest says %s); the download was discarded",
        asset.Name, digest.first, asset.SHA256));
  }
  // Both names are in one folder, so the rename replaces dest in a single step.
  if (::rename(part.c_str(), dest.c_str()) != 0) {
    return base::Fail(base::PathErrorFromErrno("rename", part, errno));
  }
  return base::Ok();
}

base::Status CheckFile(const std::string& path, const Asset& asset) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return base::Fail(base::PathErrorFromErrno("open", path, errno));
  // One byte more than Size may be read, so that a longer file shows: with 64 expected bytes, an
  // appended one gives a count of 65.
  TRY_ASSIGN(auto digest, HashFile(fd.get(), asset.Size + 1, path));
  if (digest.second != asset.Size || digest.first != asset.SHA256) {
    return base::Fail(base::Errorf("%s changed since it was downloaded and checked", asset.Name));
  }
  return base::Ok();
}

}  // namespace kestrova::update
