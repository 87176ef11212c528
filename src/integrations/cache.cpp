// Baseline packages, package downloads and the cache files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/text.h"
#include "base/url.h"

#include "integrations/manager.h"

namespace kestrova::integrations {
namespace {

constexpr base::Duration kRequestLimit = 60 * base::Second;
// Covers a whole FetchBaseline call, from the wait in acquireNet through both passes and the pause
// between them, so a baseline request has less time than kRequestLimit.
constexpr base::Duration kBaselineLimit = 45 * base::Second;
constexpr base::Duration kRetryPause = 2 * base::Second;
constexpr int kMaxRedirects = 4;
// writeAtomic names its temporary files with this and removeTempFiles finds leftovers by it, so
// the two must agree.
constexpr std::string_view kTempPrefix = ".integration-";

struct cancelWhenDone {
  base::CancelFunc f;
  ~cancelWhenDone() {
    if (f) f();
  }
};

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Goes on after the inserted text, so a replacement that contains the searched text is not
    // replaced again without end.
    at += to.size();
  }
  return text;
}

std::string lowerASCII(std::string s) {
  for (char& ch : s) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return s;
}

bool isStatus(const base::Error& err, int code) {
  const StatusError* s = base::As<StatusError>(err);
  return s != nullptr && s->Code == code;
}

// Whether a failure ends the first pass of a baseline download.
bool stopBaseline(const base::Error& err) {
  return base::Is(err, ErrSignIn) || base::Is(err, ErrUpdatesDisabled) || isStatus(err, 429);
}

bool retryable(const base::Error& err) {
  // Transport failures and 5xx answers qualify, so a 503 is tried again and a 404 is not.
  if (IsNetworkError(err)) return true;
  const StatusError* s = base::As<StatusError>(err);
  return s != nullptr && s->Code >= 500 && s->Code <= 599;
}

// The class of a baseline failure: "sign_in", "network" or "unavailable".
std::string recipeFailure(const base::Error& err) {
  // An error with several parts takes their class only when the parts agree: two network failures
  // give "network", a network and a sign-in failure give "unavailable".
  if (err.Wrapped().size() > 1) {
    std::string cls;
    for (const base::Error& part : err.Wrapped()) {
      std::string p = recipeFailure(part);
      if (cls.empty()) {
        cls = p;
      } else if (cls != p) {
        return "unavailable";
      }
    }
    return cls.empty() ? "unavailable" : cls;
  }
  if (base::Is(err, ErrSignIn)) return "sign_in";
  if (IsNetworkError(err)) return "network";
  return "unavailable";
}

// An answer that announces more than the limit (or a length that is not a
// number) is refused before its body is read.
bool announcedTooLarge(const http::Header& h, int64_t limit) {
  const std::string announced = h.Get("Content-Length");
  if (announced.empty()) return false;
  // Eighteen digits stay below the int64_t maximum of about 9.2e18, so the sum cannot overflow;
  // anything longer is refused unread.
  if (announced.size() > 18) return true;
  int64_t n = 0;
  for (char ch : announced) {
    if (ch < '0' || ch > '9') return true;
    n = n * 10 + (ch - '0');
  }
  return n > limit;
}

}  // namespace

base::Error NewStatusError(int code) {
  return base::Error::Typed(StatusError{code}, base::Sprintf("download returned HTTP %d", code));
}

// ---- digests and addresses ----

std::string digest(std::string_view bytes) { return base::Sha256Hex(bytes); }

bool validDigest(std::string_view text) {
  if (text.size() != 64) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

base::Status downloadURL(std::string_view address) {
  auto u = base::url::Parse(address);
  // The search for '#' also refuses an address that ends in a bare '#', where the parsed fragment
  // is empty. User information before the host is refused too.
  if (!u || u->Scheme != "https" || u->Hostname().empty() || u->User || !u->Fragment.empty() ||
      !u->RawFragment.empty() || !u->Opaque.empty() || address.find('#') != std::string_view::npos) {
    return base::Fail(ErrDownloadURL);
  }
  return base::Ok();
}

bool IsNetworkError(const base::Error& err) {
  // With several parts, one that is not a network failure decides against the whole. A passed
  // deadline counts as a network failure; a cancelled context is not in the list.
  if (err.Wrapped().size() > 1) {
    for (const base::Error& part : err.Wrapped()) {
      if (!IsNetworkError(part)) return false;
    }
    return true;
  }
  return base::Is(err, http::ErrNoConnection) || base::Is(err, http::ErrTimedOut) ||
         base::Is(err, base::DeadlineExceeded);
}

// ---- one HTTPS GET ----

base::Result<std::string> fetchToken(const base::Context& ctx,
                                     const std::shared_ptr<http::Client>& client,
                                     std::string_view address, int64_t limit,
                                     std::string_view token) {
  TRY(downloadURL(address));
  std::shared_ptr<http::Client> transport = client ? client : http::Default();
  auto first = base::url::Parse(address);
  // Later hops are compared with this host, not with the hop before, in lower case because host
  // names ignore case.
  const std::string first_host = first ? lowerASCII(first->Hostname()) : std::string();

  http::Request req;
  req.method = "GET";
  req.url = std::string(address);
  req.redirects.follow = false;  // each hop is checked below
  req.timeout = kRequestLimit;
  if (!token.empty()) req.header.Set("Authorization", "Bearer " + std::string(token));
  std::string body;
  // Runs while the answer arrives, so an oversized body is refused early instead of being held
  // whole. It writes to the local body by reference, and the copies given to later hops fill the
  // same string.
  req.on_body = [&body, limit](int status, const http::Header& h, std::string_view piece) -> base::Status {
    if (status != 200) return base::Ok();  // the status decides below
    if (body.empty() && announcedTooLarge(h, limit)) return base::Fail(ErrTooLarge);
    // At most limit + 1 bytes are kept, and the extra one marks the excess. With a limit of 10 and
    // 8 bytes held, room is 3; a piece of 5 adds 3, and 11 > 10 refuses the answer.
    const size_t room = static_cast<size_t>(limit) + 1 - body.size();
    body.append(piece.substr(0, std::min(room, piece.size())));
    if (static_cast<int64_t>(body.size()) > limit) return base::Fail(ErrTooLarge);
    return base::Ok();
  };

  int followed = 0;
  while (true) {
    body.clear();
    TRY_ASSIGN(http::Response resp, transport->Do(ctx, req));
    const std::string location = resp.header.Get("Location");
    if (http::IsRedirect(resp.status) && !location.empty()) {
      if (followed == kMaxRedirects) return base::Fail(ErrTooManyRedirects);
      TRY_ASSIGN(http::Request next, http::FollowRedirect(req, req.url, resp.status, location));
      // The target must meet the same rule as the first address, so a step down to http ends the
      // download.
      TRY(downloadURL(next.url));
      auto u = base::url::Parse(next.url);
      // A token meant for the first host never goes to another one; once
      // dropped it stays dropped.
      if (!u || lowerASCII(u->Hostname()) != first_host) next.header.Del("Authorization");
      next.on_body = req.on_body;
      req = std::move(next);
      ++followed;
      continue;
    }
    if (resp.status != 200) return base::Fail(NewStatusError(resp.status));
    if (announcedTooLarge(resp.header, limit) || static_cast<int64_t>(body.size()) > limit) {
      return base::Fail(ErrTooLarge);
    }
    return body;
  }
}

// ---- files ----

base::Status renameWithRetry(const std::string& from, const std::string& to) {
  // No failure on Linux is a sharing violation, so one try is the answer.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return base::Fail(base::PathErrorFromErrno("rename", from, errno));
  }
  return base::Ok();
}

// The order matters: the bytes go to a new file in the target's own directory and are synced
// before the rename, so path shows the old content or the whole new one, and the last sync makes
// the rename itself durable. A failure in the directory steps is reported although path already
// has the new bytes.
base::Status writeAtomic(const std::string& path, std::string_view bytes) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  TRY(base::MkdirAll(dir, 0700));
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    tmp = inDir(dir, std::string(kTempPrefix) + base::RandomHex(8));
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) return base::Fail(base::PathErrorFromErrno("open", tmp, errno));
  }
  if (fd < 0) return base::Fail(base::PathErrorFromErrno("open", tmp, EEXIST));
  // Declared after tmp, so it is destroyed first and its reference is still good. After a rename
  // that worked, the unlink finds nothing under that name.
  struct removeTemp {
    const std::string& p;
    ~removeTemp() { ::unlink(p.c_str()); }
  } cleanup{tmp};
  auto fail = [&](std::string_view op) {
    const int e = errno;
    ::close(fd);
    return base::Fail(base::PathErrorFromErrno(op, tmp, e));
  };
  // The umask can clear bits of the mode given to open; this sets it exactly.
  if (::fchmod(fd, 0600) != 0) return fail("chmod");
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write");
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("sync");
  if (::close(fd) != 0) return base::Fail(base::PathErrorFromErrno("close", tmp, errno));
  TRY(renameWithRetry(tmp, path));
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return base::Fail(base::PathErrorFromErrno("open", dir, errno));
  const int rc = ::fsync(dfd);
  const int e = errno;
  ::close(dfd);
  if (rc != 0) return base::Fail(base::PathErrorFromErrno("sync", dir, e));
  return base::Ok();
}

base::Result<std::string> readBounded(const std::string& path, int64_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Fail(base::PathErrorFromErrno("open", path, errno));
  std::string out;
  char buf[65536];
  // Reads up to one byte past the limit to tell a full file from one too long: with a limit of 10,
  // a 10-byte file is returned and an 11-byte file gives ErrCachedTooLarge.
  while (static_cast<int64_t>(out.size()) <= limit) {
    const size_t want =
        std::min(sizeof buf, static_cast<size_t>(limit + 1 - static_cast<int64_t>(out.size())));
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return base::Fail(base::PathErrorFromErrno("read", path, e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (static_cast<int64_t>(out.size()) > limit) return base::Fail(ErrCachedTooLarge);
  return out;
}

void removeTempFiles(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* ent = ::readdir(d)) {
    const std::string_view name(ent->d_name);
    if (!name.starts_with(kTempPrefix)) continue;
    const std::string p = inDir(dir, name);
    struct stat st{};
    // lstat looks at a link itself, so a link with the prefix is unlinked and its target left
    // alone. Failures are passed over: this is a best-effort sweep.
    if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    ::unlink(p.c_str());
  }
  ::closedir(d);
}

std::string Manager::packagePath(std::string_view dg) const {
  return inDir(inDir(c.Dir, "packages"), std::string(dg) + ".json");
}

// ---- baseline packages ----

std::vector<Package> LoadBaseline(const std::string& dir, const std::vector<Package>& baseline,
                                  const std::function<base::Status(const Package&)>& install) {
  std::vector<Package> out;
  if (dir.empty()) return out;
  for (const Package& p : baseline) {
    if (!validDigest(p.Digest)) continue;
    auto bytes = readBounded(inDir(inDir(dir, "packages"), p.Digest + ".json"), kMaxPackageBytes);
    // A file that is absent, too long or changed is skipped without an error, so the result may be
    // shorter than baseline. The metadata comes from baseline; only Data comes from disk.
    if (!bytes || digest(*bytes) != p.Digest) continue;
    Package got = p;
    got.Data = std::move(*bytes);
    if (install && !install(got)) continue;
    out.push_back(std::move(got));
  }
  return out;
}

// The caller holds mu. A missing package counts only if its digest is the active one for its id,
// so a different active release makes the baseline unneeded. "downloading" is also the answer
// before the first attempt, when no error is stored.
std::string Manager::recipesLocked() const {
  bool needed = false;
  for (const auto& [id, p] : missing) {
    if (activeLocked(id) == p.Digest) needed = true;
  }
  if (!needed) return "";
  if (fetching || !baselineErr) return "downloading";
  return recipeFailure(*baselineErr);
}

bool Manager::Missing() const {
  std::shared_lock lock(mu);
  return !recipesLocked().empty();
}

base::Error Manager::notDownloadedLocked(std::string_view id) const {
  if (baselineErr && recipeFailure(*baselineErr) == "sign_in") {
    return base::Errorf("integration %s: %w (%w)", id, ErrNotDownloaded, ErrSignIn);
  }
  return base::Errorf("integration %s: %w", id, ErrNotDownloaded);
}

// Install comes first: if it refuses, nothing is written and missing keeps its entry. A failed
// write is different: the package is still put to use in memory, and the error is returned at the
// end.
base::Status Manager::adoptBaseline(Package pkg, std::string_view bytes) {
  pkg.Data = std::string(bytes);
  if (c.Install) TRY(c.Install(pkg));
  base::Status written = base::Ok();
  if (!c.Dir.empty()) written = writeAtomic(packagePath(pkg.Digest), pkg.Data);
  {
    std::unique_lock lock(mu);
    auto m = missing.find(pkg.ID);
    // mu was free during the install and the write, so the entry may have gone or changed; it is
    // moved to bundled only if the digest still matches.
    if (m != missing.end() && m->second.Digest == pkg.Digest) {
      const std::string id = pkg.ID;
      bundled[id] = std::move(pkg);
      missing.erase(m);
    }
    refreshLocked();
  }
  return written;
}

void Manager::adoptIfBaseline(std::string_view id, std::string_view dg, std::string_view bytes) {
  std::optional<Package> pkg;
  {
    // Copied under the lock, which must be released before adoptBaseline takes mu itself. The
    // bytes are not hashed here, so dg must already be their digest.
    std::shared_lock lock(mu);
    auto m = missing.find(std::string(id));
    if (m != missing.end() && m->second.Digest == dg) pkg = m->second;
  }
  if (pkg) (void)adoptBaseline(std::move(*pkg), bytes);
}

base::Result<std::string> Manager::fetchPackage(const base::Context& ctx, std::string_view address,
                                                int64_t limit) {
  std::string target(address);
  if (c.RecipeURL) target = c.RecipeURL(address);
  TRY(base::url::Parse(target));
  std::string token;
  std::optional<base::Error> sign_in;
  if (c.Credentials) {
    auto t = c.Credentials->Token(ctx, target);
    if (t) {
      token = std::move(*t);
    } else if (base::Is(t.error(), ErrSignIn)) {
      // Having no sign-in is not final: the download is tried without a token, and only a 401
      // turns it into the sign-in error below.
      sign_in = t.error();
    } else {
      return base::Fail(t.error());
    }
  }
  auto got = fetchToken(ctx, c.Client, target, limit, token);
  if (!got && !token.empty() && isStatus(got.error(), 401)) {
    auto fresh = c.Credentials->Refresh(ctx, target, token);
    if (!fresh) return base::Fail(base::Errorf("refresh recipe credentials: %w", fresh.error()));
    got = fetchToken(ctx, c.Client, target, limit, *fresh);
  }
  if (!got && sign_in && isStatus(got.error(), 401)) {
    // %w keeps the sign-in error matchable, while %v adds the 401 as text only.
    return base::Fail(base::Errorf("%w (%v)", *sign_in, got.error()));
  }
  return got;
}

base::Status Manager::fetchOneBaseline(const base::Context& ctx, const Package& pkg,
                                       const std::string& release_url, std::string& address) {
  address = release_url;
  if (address.empty()) {
    if (c.CatalogURL.empty()) {
      return base::Fail(base::Errorf("%w: no adapter catalog URL configured", ErrUpdatesDisabled));
    }
    TRY_ASSIGN(base::url::URL base, base::url::Parse(c.CatalogURL));
    // Escaping keeps a slash in an id or version inside its segment. For a catalog at
    // /a/catalog.json, id x and version 1.2 give /a/x/1.2/recipe.json.
    TRY_ASSIGN(base::url::URL ref, base::url::Parse(base::url::PathEscape(pkg.ID) + "/" +
                                                    base::url::PathEscape(pkg.Version) +
                                                    "/recipe.json"));
    address = base.ResolveReference(ref).String();
  }
  const std::string requested = address;
  // Failure texts name the address actually requested.
  if (c.RecipeURL) address = c.RecipeURL(requested);
  // Takes the unmapped address, since fetchPackage applies RecipeURL itself.
  TRY_ASSIGN(std::string bytes, fetchPackage(ctx, requested, kMaxPackageBytes));
  if (digest(bytes) != pkg.Digest) return base::Fail(ErrIntegrity);
  return adoptBaseline(pkg, bytes);
}

base::Status Manager::FetchBaseline(const base::Context& ctx) {
  {
    std::shared_lock lock(mu);
    if (missing.empty()) return base::Ok();
  }
  base::WithCancelResult limited = base::WithTimeout(ctx, kBaselineLimit);
  cancelWhenDone cancel{limited.cancel};
  TRY(acquireNet(limited.ctx));
  // The result is held back until after releaseNet; returning early here would keep the network
  // taken.
  std::optional<base::Error> err = fetchBaselineLocked(limited.ctx);
  releaseNet();
  if (err) return base::Fail(*err);
  return base::Ok();
}

std::optional<base::Error> Manager::fetchBaselineLocked(const base::Context& ctx) {
  std::vector<Package> todo;
  std::map<std::string, std::string> urls;
  {
    std::unique_lock lock(mu);
    for (const auto& [id, p] : missing) todo.push_back(p);  // the map keeps ids in byte order
    if (todo.empty()) return std::nullopt;
    for (const Package& p : todo) {
      // A release with the same digest supplies its own address. Otherwise urls[p.ID] below yields
      // an empty text, and the address is derived from the catalog's.
      if (const Release* r = releaseLocked(p.ID, p.Digest)) urls[p.ID] = r->URL;
    }
    fetching = true;
    refreshLocked();
  }

  auto pass = [&](const std::vector<Package>& pkgs) {
    std::vector<baselineFailure> failed;
    for (const Package& p : pkgs) {
      if (ctx.Done()) {
        failed.push_back({p, ctx.Err().error(), ""});
        break;
      }
      std::string address;
      auto st = fetchOneBaseline(ctx, p, urls[p.ID], address);
      if (!st) {
        failed.push_back({p, st.error(), address});
        if (stopBaseline(st.error())) break;
      }
    }
    return failed;
  };
  std::vector<baselineFailure> failures = pass(todo);
  std::vector<baselineFailure> kept, retry;
  for (baselineFailure& f : failures) (retryable(f.err) ? retry : kept).push_back(f);
  // A pass that was stopped has its cause as the last failure, so back() tells whether to retry.
  // Since retry is not empty, failures is not either.
  if (!retry.empty() && !ctx.Done() && !stopBaseline(failures.back().err)) {
    if (base::SleepFor(ctx, kRetryPause)) {
      std::vector<Package> again;
      for (const baselineFailure& f : retry) again.push_back(f.pkg);
      // Replaced only after a full pause; if the pause is cut short, the first results stand.
      // Packages that succeed now drop out of the list.
      failures = std::move(kept);
      for (baselineFailure& f : pass(again)) failures.push_back(std::move(f));
    }
  }

  std::optional<base::Error> joined;
  if (!failures.empty()) {
    std::vector<base::Error> errs;
    for (const baselineFailure& f : failures) {
      std::string text = f.err.Message();
      if (!f.address.empty()) {
        // The address is blanked both as requested and in its display form. Only the text changes;
        // f.err is still wrapped, so recipeFailure can class it.
        text = replaceAll(std::move(text), "\"" + f.address + "\"", "\"[URL]\"");
        text = replaceAll(std::move(text), "\"" + http::DisplayURL(f.address) + "\"", "\"[URL]\"");
      }
      errs.push_back(base::Error::WithWrapped(f.pkg.ID + ": " + text, {f.err}));
    }
    joined = errs.size() == 1 ? errs.front() : base::Join(std::move(errs));
  }
  // A deadline that passed is not a cancellation.
  const bool cancelled = ctx.Done() && base::Is(ctx.Err().error(), base::Canceled);
  {
    std::unique_lock lock(mu);
    fetching = false;
    // A cancelled run leaves the previous outcome as it was; a success stores an empty one, which
    // clears an old error.
    if (!cancelled) {
      baselineErr = joined;
      state.RecipesError = joined ? joined->Message() : std::string();
    }
    refreshLocked();
  }
  if (joined && !cancelled && recipeFailure(*joined) != "sign_in" && c.LogBaselineError) {
    c.LogBaselineError(joined->Message());
  }
  return joined;
}

// ---- reset ----

base::Result<std::shared_ptr<Manager>> Reset(const Config& cfg) {
  if (cfg.Dir.empty()) return base::Fail(ErrNoCacheDir);
  const std::string path = inDir(cfg.Dir, "state.json");
  auto raw = readBounded(path, kMaxStateBytes);
  // Only an absent file means there is nothing to set aside; one that is too long or unreadable
  // still goes through the rename.
  if (!raw && base::Is(raw.error(), base::ErrNotExist)) return Manager::New(cfg);

  const base::Time now = (cfg.Now ? cfg.Now() : base::Now()).UTC();
  const std::string stamp = base::Sprintf("%04d%02d%02dT%02d%02d%02d.%09dZ", now.Year(), now.Month(),
                                          now.Day(), now.Hour(), now.Minute(), now.Second(),
                                          now.Nanosecond());
  if (auto st = renameWithRetry(path, base::Sprintf("%s.reset-%s", path, stamp)); !st) {
    return base::Fail(base::Errorf("set aside the integration cache: %w", st.error()));
  }
  if (raw) {
    diskState old;
    if (base::json::Unmarshal(*raw, old)) {
      diskState s;
      s.Schema = 1;
      s.AutoUpdate = old.AutoUpdate;
      s.BetaEnabled = old.BetaEnabled;
      s.LastChecked = old.LastChecked;
      s.Seen = old.Seen;
      s.ClockHighWater = old.ClockHighWater;
      s.CatalogBytes = old.CatalogBytes;
      s.Signature = old.Signature;
      s.Sequence = old.Sequence;
      s.CatalogHash = old.CatalogHash;
      s.IssuedAt = old.IssuedAt;
      s.TimestampBytes = old.TimestampBytes;
      s.TimestampSignature = old.TimestampSignature;
      s.setTimestampTrust(old.timestampTrust());
      if (!s.timestampTrust().validate()) {
        s.TimestampSequence = 0;
        s.TimestampHash.clear();
        s.TimestampKeyID.clear();
        s.TimestampKey.clear();
      }
      // Must follow the clearing above: a sequence set to 0 there also drops the timestamp bytes
      // here, as do bytes that no longer match their hash.
      if (s.TimestampSequence == 0 || digest(s.TimestampBytes.bytes) != s.TimestampHash) {
        s.TimestampBytes = {};
        s.TimestampSignature = {};
      }
      if (s.CatalogBytes.empty() && !old.Catalog.empty()) s.CatalogBytes.bytes = old.Catalog.text;
      // Signature, sequence, hash and issue time describe the catalog, so they go when it does.
      // The fallback to old.Catalog must come first.
      if (s.CatalogBytes.empty()) {
        s.Signature = {};
        s.Sequence = 0;
        s.CatalogHash.clear();
        s.IssuedAt = {};
      }
      auto text = base::json::Marshal(s);
      if (text && writeAtomic(path, *text)) {
        // Opening the manager is the test of the rebuilt file; if it fails, the file is removed
        // and the last line starts without one. The set-aside copy stays.
        if (auto m = Manager::New(cfg)) return m;
      }
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return base::Fail(base::PathErrorFromErrno("remove", path, errno));
      }
    }
  }
  return Manager::New(cfg);
}

}  // namespace kestrova::integrations
