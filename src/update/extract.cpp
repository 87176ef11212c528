// Unpacking an application bundle from a zip archive that came from outside.
//
// The archive is signed only by its digest in the manifest; its content is
// still handled as if it could be hostile: every name must stay inside the
// destination, no entry may be written through a link an earlier entry made,
// links must resolve inside the destination (also as chains, checked once
// the whole tree exists), files are created exclusively, and sizes are
// capped before anything is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "update/install.h"

namespace kestrova::update {

namespace fs = std::filesystem;

namespace {

// Both limits apply to the sizes the headers declare. writeEntry then holds each file to its
// declared size, so the declared sum also bounds what reaches the disk.
constexpr uint64_t kMaxUnpacked = 2147483648ULL;  // 2 GiB, all files together and each
constexpr size_t kMaxLinkTarget = 4096;
constexpr int kMaxHops = 40;

// Built on first use, so it does not depend on the order in which globals are initialised.
// noLinkOnPath wraps it with the entry's name.
const base::Error& ErrThroughSymlink() {
  static const base::Error e = base::Error::New("the path goes through a symlink");
  return e;
}

// Empty and "." parts are dropped, but ".." is kept for the caller to judge: "a//./b/../c" gives
// a, b, "..", c. A leading slash leaves no trace ("/etc" gives just etc), so callers have to test
// for absolute paths themselves.
std::vector<std::string> SplitPath(std::string_view p) {
  std::vector<std::string> parts;
  while (!p.empty()) {
    size_t i = p.find('/');
    std::string_view part = p.substr(0, i);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (i == std::string_view::npos) break;
    p.remove_prefix(i + 1);
  }
  return parts;
}

// Resolves "." and ".." lexically; nullopt when a ".." would climb above
// the start. Empty components are dropped.
std::optional<std::vector<std::string>> LocalComponents(std::string_view p) {
  std::vector<std::string> out;
  for (std::string& part : SplitPath(p)) {
    if (part == "..") {
      // For "K.app/../../x" the first ".." removes K.app and the second finds nothing left, so the
      // name is refused even though it ends in a plain component.
      if (out.empty()) return std::nullopt;
      out.pop_back();
    } else {
      out.push_back(std::move(part));
    }
  }
  return out;
}

// Not empty, not absolute, and not leading above its start.
bool IsLocal(std::string_view name) {
  // The slash has to be tested on the raw text, because LocalComponents would see "/etc" as the
  // harmless component etc.
  if (name.empty() || name.front() == '/') return false;
  return LocalComponents(name).has_value();
}

// Components come from SplitPath and so hold no slash. That matters because fs::path's /= replaces
// the whole path when its right side is absolute.
std::string Join(const std::string& root, const std::vector<std::string>& comps, size_t n) {
  fs::path p(root);
  for (size_t i = 0; i < n && i < comps.size(); ++i) p /= comps[i];
  return p.string();
}

// A name without a slash gives "", which stands for the destination itself when a link is
// resolved.
std::string DirOf(std::string_view name) {
  size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash));
}

base::Error ZipError(zip_error_t* err) { return base::Errorf("zip: %s", zip_error_strerror(err)); }

base::Error ArchiveError(zip_t* za) { return ZipError(zip_get_error(za)); }

// zip_discard closes the archive without writing anything back, which suits one opened read-only.
struct ZipCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// kOther takes in pipes, devices, sockets and whatever else has an unknown type; ExtractApp
// refuses it instead of skipping it.
enum class EntryType { kFile, kDir, kLink, kOther };

struct EntryInfo {
  std::string name;
  uint64_t size = 0;
  mode_t perm = 0644;
  EntryType type = EntryType::kFile;
};

// Gathers name, size, permissions and type from the archive's directory without reading content. A
// missing name becomes "", which IsLocal refuses. A missing size becomes 0, so writeEntry fails if
// the entry turns out to have data.
base::Result<EntryInfo> Stat(zip_t* za, zip_uint64_t i) {
  zip_stat_t sb;
  zip_stat_init(&sb);
  // The raw flag hands back the name's bytes as stored, without converting their encoding, so the
  // checks and the file system calls work on the same bytes.
  if (zip_stat_index(za, i, ZIP_FL_ENC_RAW, &sb) != 0) return base::Fail(ArchiveError(za));
  EntryInfo e;
  e.name = (sb.valid & ZIP_STAT_NAME) && sb.name != nullptr ? sb.name : "";
  e.size = (sb.valid & ZIP_STAT_SIZE) ? sb.size : 0;
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0) {
    return base::Fail(ArchiveError(za));
  }
  const bool slash = e.name.ends_with("/");
  // Unix packers keep st_mode in the upper 16 bits: 0x81A4 there is octal 100644, a regular file
  // with permissions 0644. A zero upper half means no mode was stored, and the DOS bits below
  // decide instead.
  if (opsys == ZIP_OPSYS_UNIX && (attr >> 16) != 0) {
    const mode_t mode = static_cast<mode_t>(attr >> 16);
    // The mask drops the setuid, setgid and sticky bits, so an archive cannot hand them to an
    // unpacked file.
    e.perm = mode & 0777;
    switch (mode & S_IFMT) {
      case S_IFDIR: e.type = EntryType::kDir; break;
      case S_IFLNK: e.type = EntryType::kLink; break;
      case S_IFREG:
      // Some modes carry permissions but no type bits. These count as a regular file, and in both
      // cases a trailing slash in the name makes the entry a folder.
      case 0: e.type = slash ? EntryType::kDir : EntryType::kFile; break;
      default: e.type = EntryType::kOther; break;
    }
  } else {
    // MS-DOS attributes: bit 4 a folder, bit 0 read-only.
    e.type = (slash || (attr & 0x10) != 0) ? EntryType::kDir : EntryType::kFile;
    e.perm = (attr & 0x01) != 0 ? 0444 : 0666;
  }
  return e;
}

// The walk from root through the entry's folders must not pass a link.
base::Status noLinkOnPath(const std::string& root, const std::string& name, bool is_dir) {
  std::vector<std::string> comps = SplitPath(name);
  size_t n = comps.size();
  // For a file or link the last component is left out: open with O_EXCL and symlink both refuse a
  // name that exists, links included. A folder entry is checked down to its last component.
  if (!is_dir && n > 0) --n;
  fs::path p(root);
  for (size_t i = 0; i < n; ++i) {
    p /= comps[i];
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) return base::Ok();
      return base::Fail(base::Errorf("zip entry %q: %w", name,
                                     base::PathErrorFromErrno("lstat", p.string(), errno)));
    }
    if (S_ISLNK(st.st_mode)) {
      return base::Fail(base::Errorf("zip entry %q: %w", name, ErrThroughSymlink()));
    }
  }
  return base::Ok();
}

// At most `limit` bytes of the entry's content.
base::Result<std::string> readSmall(zip_t* za, zip_uint64_t i, size_t limit) {
  std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(za, i, 0));
  if (!f) return base::Fail(ArchiveError(za));
  std::string out(limit, '\0');
  size_t got = 0;
  // zip_fread may return fewer bytes than asked for, so reading goes on until the buffer is full
  // or the entry ends. The string is then cut to what arrived.
  while (got < limit) {
    zip_int64_t r = zip_fread(f.get(), out.data() + got, limit - got);
    if (r < 0) return base::Fail(ZipError(zip_file_get_error(f.get())));
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

// Expects that the caller has already checked the path for links and the size against
// kMaxUnpacked. A failure after the open leaves the partial file on disk.
base::Status writeEntry(zip_t* za, zip_uint64_t i, const EntryInfo& e, const std::string& target,
                        mode_t perm) {
  TRY(base::MkdirAll(fs::path(target).parent_path().string(), 0755));
  std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(za, i, 0));
  if (!f) return base::Fail(ArchiveError(za));
  // Exclusive: nothing already there is overwritten or followed.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm);
  if (fd < 0) return base::Fail(base::PathErrorFromErrno("open", target, errno));
  std::optional<base::Error> copy_err;
  // The mode given to open is reduced by the umask; fchmod sets exactly perm.
  if (::fchmod(fd, perm) != 0) copy_err = base::PathErrorFromErrno("chmod", target, errno);
  std::string buf(65536, '\0');
  uint64_t copied = 0;
  bool inconsistent = false;
  // One byte more than declared is allowed through, so that data running long shows up as copied
  // != e.size. With a declared size of 3, reading stops at 4 bytes at the latest. The caller's
  // size cap keeps the + 1 from overflowing.
  const uint64_t limit = e.size + 1;
  while (!copy_err && copied < limit) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), limit - copied));
    zip_int64_t r = zip_fread(f.get(), buf.data(), want);
    if (r < 0) {
      // libzip notices itself when the data runs longer or shorter than the
      // header says, and tells it as an inconsistency.
      zip_error_t* err = zip_file_get_error(f.get());
      if (zip_error_code_zip(err) == ZIP_ER_INCONS) {
        inconsistent = true;
        break;
      }
      copy_err = ZipError(err);
      break;
    }
    if (r == 0) break;
    std::string_view chunk(buf.data(), static_cast<size_t>(r));
    // write may take only part of the chunk or be interrupted by a signal, so what remains is
    // offered again.
    while (!chunk.empty()) {
      ssize_t w = ::write(fd, chunk.data(), chunk.size());
      if (w < 0) {
        if (errno == EINTR) continue;
        copy_err = base::PathErrorFromErrno("write", target, errno);
        break;
      }
      chunk.remove_prefix(static_cast<size_t>(w));
    }
    copied += static_cast<uint64_t>(r);
  }
  // The descriptor is closed before any result is looked at, so no path leaks it. A copy error is
  // reported ahead of a close error, being the earlier cause.
  const int close_rc = ::close(fd);
  if (copy_err) return base::Fail(*copy_err);
  if (close_rc != 0) return base::Fail(base::PathErrorFromErrno("close", target, errno));
  if (inconsistent || copied != e.size) {
    return base::Fail(base::Errorf("zip entry %q is not the size its header says", e.name));
  }
  return base::Ok();
}

// Resolves target from the components `comps` (inside root), following the
// links met on the way; nullopt when the walk would leave root, a link
// cannot be read, or more than kMaxHops links are met in all.
std::optional<std::vector<std::string>> resolveInside(const std::string& root,
                                                      std::vector<std::string> comps,
                                                      std::string_view target, int& hops) {
  if (target.starts_with("/")) return std::nullopt;
  for (std::string& part : SplitPath(target)) {
    if (part == "..") {
      if (comps.empty()) return std::nullopt;
      // Links already passed have been replaced by where they lead, so dropping the last component
      // reaches the real parent, as the kernel would, and not merely the textual one.
      comps.pop_back();
      continue;
    }
    comps.push_back(std::move(part));
    const std::string p = Join(root, comps, comps.size());
    struct stat st {};
    // A component that does not exist is kept as an ordinary name, so a link to something missing
    // can pass as long as it points inside root.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    // hops is shared by reference through the whole recursion. It limits the links of one
    // resolution in total, which also ends loops such as a -> b -> a.
    if (++hops > kMaxHops) return std::nullopt;
    std::string next(kMaxLinkTarget + 1, '\0');
    ssize_t n = ::readlink(p.c_str(), next.data(), next.size());
    if (n < 0) return std::nullopt;
    next.resize(static_cast<size_t>(n));
    // A link's target counts from the folder holding the link, so the link's own name is dropped
    // first. For K.app/up -> ".." the recursion starts at [K.app] and returns [], which is root
    // itself.
    std::vector<std::string> before(comps.begin(), comps.end() - 1);
    auto resolved = resolveInside(root, std::move(before), next, hops);
    if (!resolved) return std::nullopt;
    comps = std::move(*resolved);
  }
  return comps;
}

bool linkStaysInside(const std::string& root, const std::string& entry) {
  const std::string path = (fs::path(root) / entry).string();
  // ExtractApp creates links of at most kMaxLinkTarget bytes, so one byte more is room enough.
  // readlink adds no terminating zero; the length comes from its return value.
  std::string target(kMaxLinkTarget + 1, '\0');
  ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0) return false;
  target.resize(static_cast<size_t>(n));
  int hops = 0;
  return resolveInside(root, SplitPath(DirOf(entry)), target, hops).has_value();
}

}  // namespace

// Returns the path of the unpacked bundle inside dest. Nothing is rolled back on failure: entries
// unpacked before the error stay in dest, and a second run into the same folder would then fail on
// the files that exist.
base::Result<std::string> ExtractApp(const std::string& archive, const std::string& dest) {
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> za(zip_open(archive.c_str(), ZIP_RDONLY, &code));
  if (!za) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    // The text belongs to err, so the message must be formatted before zip_error_fini frees it.
    base::Error e = base::Errorf("open %s: %s", archive, zip_error_strerror(&err));
    zip_error_fini(&err);
    return base::Fail(e);
  }
  TRY(base::MkdirAll(dest, 0755));

  std::optional<std::string> top;
  std::vector<std::string> links;
  uint64_t total = 0;
  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t idx = 0; idx < count; ++idx) {
    const auto i = static_cast<zip_uint64_t>(idx);
    TRY_ASSIGN(EntryInfo e, Stat(za.get(), i));
    // Skipped ahead of the other checks, so macOS resource forks are neither written nor counted
    // as a second top-level item.
    if (e.name.starts_with("__MACOSX/")) continue;
    if (!IsLocal(e.name)) {
      return base::Fail(base::Errorf("zip entry %q is outside the archive", e.name));
    }
    // Without a slash find gives npos and the whole name is taken, so a lone "README.txt" is
    // compared with "K.app" and refused.
    const std::string first = e.name.substr(0, e.name.find('/'));
    if (top && first != *top) {
      return base::Fail(base::Errorf("the zip holds more than the app (%q and %q)", *top, first));
    }
    TRY(noLinkOnPath(dest, e.name, e.type == EntryType::kDir));
    const std::string target = (fs::path(dest) / e.name).lexically_normal().string();

    switch (e.type) {
      case EntryType::kDir:
        // Folders get 0755 whatever mode the archive stores, so files can still be created in them
        // afterwards.
        TRY(base::MkdirAll(target, 0755));
        break;
      case EntryType::kLink: {
        TRY_ASSIGN(std::string link, readSmall(za.get(), i, kMaxLinkTarget));
        std::string joined = DirOf(e.name);
        joined = joined.empty() ? link : joined + "/" + link;
        // The target is judged from the link's own folder. An absolute one needs its own test:
        // "K.app/" joined with "/etc" would read as K.app/etc and look local.
        if (link.starts_with("/") || !IsLocal(joined)) {
          return base::Fail(base::Errorf("zip entry %q links outside the app", e.name));
        }
        TRY(base::MkdirAll(fs::path(target).parent_path().string(), 0755));
        std::string clean_target = target;
        while (clean_target.size() > 1 && clean_target.ends_with("/")) clean_target.pop_back();
        if (::symlink(link.c_str(), clean_target.c_str()) != 0) {
          return base::Fail(base::PathErrorFromErrno("symlink", clean_target, errno));
        }
        links.push_back(e.name);
        break;
      }
      case EntryType::kOther:
        return base::Fail(
            base::Errorf("zip entry %q is not a file, directory or symlink", e.name));
      case EntryType::kFile:
        total += e.size;
        // Testing e.size by itself also covers wrap-around: a huge size could overflow total to a
        // small number, but it already exceeds the limit alone.
        if (e.size > kMaxUnpacked || total > kMaxUnpacked) {
          return base::Fail(base::Errorf("the zip unpacks to more than the size limit"));
        }
        // The owner can read and write each unpacked file, so a stored 0400 becomes 0600.
        TRY(writeEntry(za.get(), i, e, target, e.perm | 0600));
        break;
    }
    top = first;
  }

  for (const std::string& link : links) {
    if (!linkStaysInside(dest, link)) {
      return base::Fail(base::Errorf("zip entry %q links outside the app", link));
    }
  }

  if (top && top->ends_with(".app")) {
    const std::string bundle = (fs::path(dest) / *top).string();
    struct stat st {};
    // lstat does not follow links, so a link or plain file named K.app is not taken for a bundle.
    // With no entries, or only skipped ones, top is unset and the same error results.
    if (::lstat(bundle.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return bundle;
  }
  return base::Fail(base::Errorf("the zip does not hold a .app bundle"));
}

}  // namespace kestrova::update
