// The pinned Chromium snapshot: download over https only, check against the
// pinned SHA-256 before anything is unpacked, unpack only inside the cache
// folder, and keep it so a revision is downloaded once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/log.h"
#include "chromium/chromium.h"
#include "platform/http/client.h"

namespace kestrova::chromium {
namespace {

// An archive that unpacks to more than this is refused (a real snapshot is
// well under 1 GiB).
constexpr uint64_t kMaxUnpacked = 4ull << 30;

// Guards the object behind Settings(). Code outside the two accessors below must not touch it
// directly.
std::mutex settings_mu;
SnapshotSettings& Settings() {
  static SnapshotSettings s;
  return s;
}

// The platform's HTTP client: https only, also after redirects; the whole
// archive in memory (it is checked before anything is written).
base::Result<std::string> HTTPSGet(const base::Context& ctx, const std::string& u) {
  http::Request req;
  req.url = u;
  req.redirects.refuse_https_to_http = true;
  req.header_timeout = 60 * base::Second;
  req.max_body = 1LL << 30;
  TRY_ASSIGN(http::Response resp, http::Default()->Do(ctx, req));
  // Looks at the address that finally answered, after redirects, so an https start alone isn't
  // enough.
  if (!resp.url.starts_with("https://")) {
    return base::Fail(base::Errorf("chromium: %s was answered over plain http", u));
  }
  if (resp.status != 200) return base::Fail(base::Errorf("HTTP %d", resp.status));
  // The body is a member, not a local, so without the move returning it would copy the whole
  // archive.
  return std::move(resp.body);
}

std::string DefaultCacheDir() {
  std::string root;
  // A relative XDG_CACHE_HOME is ignored, since the cache would otherwise depend on the working
  // directory. With HOME=/home/u the result is /home/u/.cache/kestrova/chromium.
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') {
    root = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    root = std::string(h) + "/.cache";
  } else {
    root = "/tmp";
  }
  return root + "/kestrova/chromium";
}

// Lexically resolves `rel` (may contain "." and "..") against the archive
// root; nullopt when it would leave the root or is absolute.
std::optional<std::string> Inside(std::string_view rel) {
  // A NUL byte is refused because the C calls that take the name later would stop at it and see a
  // different path from the one checked here.
  if (rel.empty() || rel[0] == '/' || rel.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view seg = rel.substr(start, end - start);
    if (seg == "..") {
      // There is nothing left to step out of, so the path would leave the root. "a/../../b" ends
      // here: "a" is added, the first ".." removes it, and the second finds the list empty.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.emplace_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  // This may be empty, as for "." or "a/..", which means the root itself; that is a valid result,
  // unlike nullopt.
  return out;
}

// Discarding closes the archive without trying to write anything back, which suits one opened
// read-only from memory.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

// One write may take only part of the data, so it goes on from where the last one stopped. An
// interrupted call is repeated; a write of zero bytes counts as failure, as retrying it could loop
// forever.
base::Status WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return base::Fail(base::Errorf("write: %s", std::strerror(errno)));
    data += w;
    n -= static_cast<size_t>(w);
  }
  return base::Ok();
}

// A folder descriptor closed on scope exit.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens the folder `rel` below the folder `root_fd`, making missing folders,
// one component at a time and never following a link: an entry placed under
// a link (which could point anywhere once other links are unpacked) is
// refused, so nothing is ever written outside the root.
base::Result<int> OpenFolderBeneath(int root_fd, std::string_view rel, std::string_view name) {
  // Works on a duplicate so that each step can close the descriptor it leaves without closing the
  // caller's root. An empty `rel` returns the duplicate itself. On success the caller owns the
  // result and must close it.
  int fd = ::dup(root_fd);
  if (fd < 0) return base::Fail(base::Errorf("chromium: unpack %s: %s", name, std::strerror(errno)));
  size_t start = 0;
  while (start < rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string_view::npos) end = rel.size();
    const std::string seg(rel.substr(start, end - start));
    start = end + 1;
    // An existing name is accepted here whatever it is; the open below decides whether it is a
    // real folder.
    if (::mkdirat(fd, seg.c_str(), 0755) != 0 && errno != EEXIST) {
      int e = errno;
      ::close(fd);
      return base::Fail(base::Errorf("chromium: unpack %s: %s", name, std::strerror(e)));
    }
    int next = ::openat(fd, seg.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved before the close, which may change errno. It means something only if the open failed.
    int e = errno;
    ::close(fd);
    if (next < 0) {
      if (e == ELOOP || e == ENOTDIR) {
        return base::Fail(base::Errorf("chromium: snapshot archive entry %q goes through a link", name));
      }
      return base::Fail(base::Errorf("chromium: unpack %s: %s", name, std::strerror(e)));
    }
    fd = next;
  }
  return fd;
}

// Unpacks `archive` into `root` (an empty folder of ours).
base::Status Unzip(const std::string& archive, const std::string& root) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  // The zero tells libzip not to free the buffer. It isn't copied either, so `archive` must stay
  // alive and unchanged until the zip handle is gone.
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &zerr);
  if (!src) {
    base::Error e = base::Errorf("chromium: read the snapshot archive: %s", zip_error_strerror(&zerr));
    zip_error_fini(&zerr);
    return base::Fail(e);
  }
  std::unique_ptr<zip_t, ZipCloser> z(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
  if (!z) {
    // The zip handle takes over the source only when opening succeeds; after a failure it still
    // has to be freed here.
    zip_source_free(src);
    base::Error e = base::Errorf("chromium: read the snapshot archive: %s", zip_error_strerror(&zerr));
    zip_error_fini(&zerr);
    return base::Fail(e);
  }
  zip_error_fini(&zerr);
  Fd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root_fd.fd < 0) return base::Fail(base::PathErrorFromErrno("open", root, errno));
  const zip_int64_t n = zip_get_num_entries(z.get(), 0);
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      return base::Fail(base::Errorf("chromium: snapshot archive entry %d is unreadable", i));
    }
    std::string name = st.name;
    auto rel = Inside(name);
    if (!rel) return base::Fail(base::Errorf("chromium: snapshot archive entry %q leaves its folder", name));
    // The entry names the root folder itself, for example "./", which already exists.
    if (rel->empty()) continue;
    // The joined path serves the error messages and as a second check; files and links are created
    // relative to folder descriptors instead.
    TRY_ASSIGN(std::string path, base::JoinInside(root, *rel));
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    zip_file_get_external_attributes(z.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attr);
    // Archives made on Unix keep the file mode in the upper 16 bits: 0x81ED0000 gives 0100755, a
    // regular executable file. For other origins the mode is 0, so the entry is neither a link nor
    // executable.
    const mode_t mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attr >> 16) : 0;
    // Tested on the raw name because Inside drops the trailing slash that marks a folder.
    if (!name.empty() && name.back() == '/') {
      TRY_ASSIGN(int dir, OpenFolderBeneath(root_fd.fd, *rel, name));
      ::close(dir);
      continue;
    }
    // "chrome-linux/locales/x.pak" splits into the folder "chrome-linux/locales" and the leaf
    // "x.pak". The folder is made if needed, so the archive doesn't have to list it first.
    const size_t slash = rel->rfind('/');
    const std::string dir_rel = slash == std::string::npos ? "" : rel->substr(0, slash);
    const std::string leaf = slash == std::string::npos ? *rel : rel->substr(slash + 1);
    TRY_ASSIGN(int dir_fd, OpenFolderBeneath(root_fd.fd, dir_rel, name));
    Fd dir(dir_fd);
    total += st.size;
    // Adds up the declared sizes, before the entry is read. The loop below holds each entry to its
    // declared size, so an archive can't get past the limit by understating them.
    if (total > kMaxUnpacked) return base::Fail(base::Error::New("chromium: the snapshot archive is too large"));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0),
                                                        zip_fclose);
    if (!f) return base::Fail(base::Errorf("chromium: open snapshot entry %q", name));
    std::string body;
    char buf[1 << 16];
    zip_int64_t r;
    while ((r = zip_fread(f.get(), buf, sizeof buf)) > 0) {
      body.append(buf, static_cast<size_t>(r));
      // Stops at the first excess, so at most one 64 KiB buffer is held beyond the declared size;
      // the check after the loop then refuses the entry.
      if (body.size() > st.size) break;
    }
    if (r < 0 || body.size() != st.size) {
      return base::Fail(base::Errorf("chromium: read snapshot entry %q", name));
    }
    if (S_ISLNK(mode)) {
      // A link may only point somewhere inside the unpacked folder.
      auto resolved = Inside(dir_rel.empty() ? body : dir_rel + "/" + body);
      // The target is resolved from the link's own folder: in "a/b", "../c" becomes "a/c".
      // Absolute and empty targets need their own tests, because the folder put in front hides
      // them: "/etc" would turn into "a/b//etc" and seem to lie inside.
      if (body.empty() || body[0] == '/' || !resolved) {
        return base::Fail(base::Errorf("chromium: snapshot archive link %q points outside its folder", name));
      }
      if (::symlinkat(body.c_str(), dir.fd, leaf.c_str()) != 0) {
        return base::Fail(base::PathErrorFromErrno("symlink", path, errno));
      }
      continue;
    }
    // O_EXCL makes a second entry of the same name fail instead of overwriting the first, and
    // keeps the file from being written through a link unpacked earlier. Of the archive's mode
    // only the execute bits count, and any one of them gives 0755 before the umask.
    int fd = ::openat(dir.fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    (mode & 0111) ? 0755 : 0644);
    if (fd < 0) return base::Fail(base::PathErrorFromErrno("open", path, errno));
    base::Status w = WriteAll(fd, body.data(), body.size());
    ::close(fd);
    if (!w) return base::Fail(base::Wrapf(w.error(), "chromium: unpack %s", path));
  }
  return base::Ok();
}

// A pinned digest in canonical form: 64 lower-case hex digits, else empty.
std::string CanonicalDigest(std::string_view hex) {
  // Upper-case digits are folded so that a digest pinned in either case can match. A wrong length
  // or a stray character yields empty, which Fetch treats as no pin at all, so a mistyped digest
  // stops the download.
  if (hex.size() != 64) return {};
  std::string out;
  for (char c : hex) {
    if (c >= '0' && c <= '9') out += c;
    else if (c >= 'a' && c <= 'f') out += c;
    else if (c >= 'A' && c <= 'F') out += static_cast<char>(c - 'A' + 'a');
    else return {};
  }
  return out;
}

// The path depends on the key's system part alone; a key that is neither Windows nor macOS gets
// the Linux layout.
std::string ExeInside(std::string_view key) {
  if (key.starts_with("windows")) return "chrome-win/chrome.exe";
  if (key.starts_with("darwin")) return "chrome-mac/Chromium.app/Contents/MacOS/Chromium";
  return "chrome-linux/chrome";
}

}  // namespace

const std::map<std::string, snapshot>& snapshots() {
  // Each platform has its own revision, so changing one also calls for that platform's digest in
  // the settings. A platform without a row, such as linux_arm64, has no snapshot to fall back on.
  static const std::map<std::string, snapshot> table = {
      {"linux_amd64", {"Linux_x64", "chrome-linux.zip", 1727463}},
      {"windows_amd64", {"Win_x64", "chrome-win.zip", 1727440}},
      {"windows_arm64", {"Win_Arm64", "chrome-win.zip", 1727409}},
      {"darwin_amd64", {"Mac", "chrome-mac.zip", 1727466}},
      {"darwin_arm64", {"Mac_Arm", "chrome-mac.zip", 1727462}},
  };
  return table;
}

// Fixed when the program is built. Callers split the result at its underscore into system and
// architecture, so "linux_amd64" gives "linux" and "amd64".
std::string Platform() {
#if defined(__x86_64__)
  return "linux_amd64";
#elif defined(__aarch64__)
  return "linux_arm64";
#elif defined(__i386__)
  return "linux_386";
#else
  return "linux_unknown";
#endif
}

std::string url(const snapshot& s, std::string_view base) {
  // For linux_amd64 this appends "/Linux_x64/1727463/chrome-linux.zip" to the base.
  return base::Sprintf("%s/%s/%d/%s", base, s.dir, s.revision, s.zip);
}

// Affects downloaders made afterwards; existing ones keep the values they were built with.
void SetSnapshotSettings(SnapshotSettings s) {
  std::lock_guard<std::mutex> g(settings_mu);
  Settings() = std::move(s);
}

// Returns a copy made under the lock, so the caller can read it while another thread sets new
// values.
SnapshotSettings CurrentSnapshotSettings() {
  std::lock_guard<std::mutex> g(settings_mu);
  return Settings();
}

// Gathers all that Fetch needs into one object, so it no longer depends on the shared settings. A
// platform without a row or a digest isn't an error yet: Fetch reports it when asked to download.
Downloader fallback(const base::Context&, std::string_view goos, std::string_view goarch) {
  SnapshotSettings s = CurrentSnapshotSettings();
  Downloader d;
  d.key = base::Sprintf("%s_%s", goos, goarch);
  auto it = snapshots().find(d.key);
  if (it != snapshots().end()) d.snap = it->second;
  d.bases = s.Bases;
  if (auto dg = s.Digests.find(d.key); dg != s.Digests.end()) d.sha256 = dg->second;
  d.cache_dir = s.CacheDir.empty() ? DefaultCacheDir() : s.CacheDir;
  d.get = s.Get ? s.Get : HTTPGet(HTTPSGet);
  return d;
}

std::string Downloader::ExecutablePath() const {
  return base::Sprintf("%s/%d/%s", cache_dir, snap.revision, ExeInside(key));
}

// Returns the cached browser if it is complete, else downloads, checks, unpacks into a temporary
// folder and renames that into place. Bases are tried in order until one delivers an archive with
// the pinned digest.
base::Result<std::string> Downloader::Fetch(const base::Context& ctx) const {
  if (snap.revision == 0) {
    return base::Fail(base::Errorf("chromium: no Chromium snapshot is pinned for %s; install Chromium", key));
  }
  const std::string folder = base::Sprintf("%s/%d", cache_dir, snap.revision);
  const std::string exe = ExecutablePath();
  // The marker is written after unpacking, so a folder without it is treated as unfinished. A
  // complete copy is returned before the digest is looked at, and so works even when none is
  // pinned.
  if (base::Exists(folder + "/.complete") && ::access(exe.c_str(), X_OK) == 0) return exe;
  // Settled before any request: without a usable digest nothing is downloaded.
  const std::string pinned = CanonicalDigest(sha256);
  if (pinned.empty()) {
    return base::Fail(base::Error::WithWrapped(
        base::Sprintf("chromium: no SHA-256 is pinned for the Chromium snapshot %s (revision %d), so it is "
                      "not downloaded; install Chromium (for example \"apt install chromium\") or set "
                      "KESTROVA_CHROME to a browser",
                      key, snap.revision),
        {ErrNoPinnedDigest}));
  }
  if (!get) return base::Fail(base::Error::New("chromium: no downloader is configured for the Chromium snapshot"));
  std::vector<base::Error> errs;
  std::optional<std::string> archive;
  for (const std::string& b : bases) {
    TRY(ctx.Err());
    std::string u = url(snap, b);
    if (!u.starts_with("https://")) {
      errs.push_back(base::Errorf("chromium: refusing to download %s: only https is allowed", u));
      continue;
    }
    auto body = get(ctx, u);
    if (!body) {
      // A cancelled download ends the whole fetch with the context's error, rather than being
      // counted against this base and followed by the next.
      if (ctx.Done()) return base::Fail(ctx.Err().error());
      errs.push_back(base::Wrapf(body.error(), "chromium: download %s", u));
      continue;
    }
    // A wrong archive rules out only this base; the next one may still deliver the right bytes.
    if (!base::ConstantTimeEqual(base::Sha256Hex(*body), pinned)) {
      errs.push_back(base::Error::WithWrapped(
          base::Sprintf("chromium: %s does not match its pinned SHA-256", u), {ErrDigestMismatch}));
      continue;
    }
    archive = std::move(*body);
    break;
  }
  if (!archive) {
    return base::Fail(base::Wrapf(base::Join(errs), "chromium: fetch Chromium snapshot %d", snap.revision));
  }
  TRY(base::MkdirAll(cache_dir));
  // Lies in the cache folder itself so that the final rename stays within one file system. The
  // random suffix keeps simultaneous attempts out of each other's files.
  std::string tmp = base::Sprintf("%s/.%d-%s", cache_dir, snap.revision, base::RandomHex(6));
  TRY(base::MkdirAll(tmp));
  base::Status unpacked = Unzip(*archive, tmp);
  // Checked before the marker is written, so an archive without a runnable browser is never
  // recorded as complete.
  if (unpacked && ::access((tmp + "/" + ExeInside(key)).c_str(), X_OK) != 0) {
    unpacked = base::Fail(base::Errorf("chromium: the snapshot has no browser at %s", ExeInside(key)));
  }
  if (unpacked) unpacked = base::WriteFileAtomic(tmp + "/.complete", std::to_string(snap.revision));
  if (!unpacked) {
    (void)base::RemoveAll(tmp);
    return base::Fail(unpacked.error());
  }
  (void)base::RemoveAll(folder);  // a half-made earlier attempt
  // A folder can't be renamed onto one with content, hence the removal just before. If another
  // process has put its copy there in between, this attempt fails and deletes its own files.
  if (::rename(tmp.c_str(), folder.c_str()) != 0) {
    int e = errno;
    (void)base::RemoveAll(tmp);
    return base::Fail(base::PathErrorFromErrno("rename", folder, e));
  }
  base::Logf("downloaded Chromium snapshot %d", snap.revision);
  // Computed from the final folder, so it holds only now that the rename has succeeded.
  return exe;
}

}  // namespace kestrova::chromium
