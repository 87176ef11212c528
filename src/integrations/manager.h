#pragma once
// The integration manager: the signed form-filler packages of the job
// platforms ("platform integrations"), the trusted catalog that offers their
// releases, the user's approvals of each release's site access, and the
// on-disk cache those packages live in.
//
//   TRY_ASSIGN(std::shared_ptr<Manager> m, Manager::New(cfg));
//   auto [view, err] = m->Check(ctx);           // refresh trust, download, update
//   TRY_ASSIGN(Resolution r, m->Resolve("", ""));  // verified packages to run
//
// Trust only moves forward: a lower catalog sequence is refused, and a cache
// whose saved state is damaged makes New fail rather than start over with
// empty trust. No lock is held while bytes are downloaded; one operation that
// may download runs at a time (the network slot), and every commit of state
// is ordered by one mutex. Lock order: op, the install hold, mu, pinMu.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/sync.h"
#include "base/time.h"
#include "platform/http/client.h"

namespace kestrova::integrations {

// ---- fixed errors ----

inline const base::Error ErrUpdatesDisabled = base::Error::New("integration updates are disabled");
inline const base::Error ErrSignIn = base::Error::New("sign in to download integration recipes");
inline const base::Error ErrNotDownloaded = base::Error::New("integration recipe not downloaded yet");
inline const base::Error ErrIntegrity = base::Error::New("integration package integrity mismatch");
inline const base::Error ErrTooLarge = base::Error::New("download exceeds size limit");
inline const base::Error ErrTooManyRedirects = base::Error::New("too many redirects");
inline const base::Error ErrDownloadURL =
    base::Error::New("adapter download requires an HTTPS URL without credentials or fragments");
inline const base::Error ErrCachedTooLarge = base::Error::New("cached file exceeds size limit");
inline const base::Error ErrNoCacheDir = base::Error::New("no integration cache directory");

inline const base::Error ErrInvalidBaseline = base::Error::New("invalid baseline integration");
inline const base::Error ErrInvalidBundled = base::Error::New("invalid bundled integration");
inline const base::Error ErrInvalidState =
    base::Error::New("invalid integration cache state; refusing to reset trust history");
inline const base::Error ErrLostCatalog = base::Error::New(
    "integration cache lost its authenticated catalog; refusing to reset trust history");
inline const base::Error ErrInvalidFreshness = base::Error::New(
    "invalid integration freshness trust state; refusing to reset trust history");
inline const base::Error ErrBundledIdentity = base::Error::New("bundled version identity changed");
inline const base::Error ErrNeedSigningKey =
    base::Error::New("cached integrations require their trusted signing key");
inline const base::Error ErrCachedMismatch = base::Error::New("cached catalog trust state mismatch");
inline const base::Error ErrCatalogChanged =
    base::Error::New("integration catalog changed during the check; check again");
inline const base::Error ErrClockBehind =
    base::Error::New("the system clock is behind the last time integrations were checked");

// The freshness timestamp's failures, each worded after ErrTimestamp.
inline const base::Error ErrTimestamp = base::Error::New("integration freshness timestamp");
inline const base::Error ErrTimestampDownload = base::Error::New("it could not be downloaded");
inline const base::Error ErrTimestampOtherCatalog = base::Error::New("it names another catalog");

// Updates, approvals and package hand-out.
inline const base::Error ErrStale = base::Error::New("check for fresh integration metadata first");
inline const base::Error ErrNeedsReview =
    base::Error::New("integration update requires reviewing its site access");
inline const base::Error ErrNoCompatibleUpdate =
    base::Error::New("no compatible integration update is available");
inline const base::Error ErrNoNewerRelease =
    base::Error::New("no newer integration release is available");
inline const base::Error ErrBetaApproval = base::Error::New(
    "this is a beta integration update; enable beta updates to review and approve it");
inline const base::Error ErrReleaseChanged = base::Error::New(
    "integration release or site permissions changed; refresh and review the update again");
inline const base::Error ErrIDRequired = base::Error::New("integration ID is required");
inline const base::Error ErrInvalidPackage = base::Error::New("invalid package size or digest");
inline const base::Error ErrReviewedIncomplete =
    base::Error::New("reviewed adapter identity is incomplete; run a new preview");

// The texts the queue and the view put in entries.
inline constexpr std::string_view kChangedDuringUpdate =
    "integration release or site permissions changed during the update; check again";
inline constexpr std::string_view kDamagedWaiting =
    "The downloaded integration package is damaged. The bundled version will be restored when "
    "no application is running.";
inline constexpr std::string_view kDisabledReason =
    "Independent updates are not configured with a trusted adapter signing key and HTTPS catalog. "
    "Bundled integrations remain available.";

// ---- limits ----

inline constexpr int64_t kMaxPackageBytes = 262144;
inline constexpr int64_t kMaxStateBytes = 16777216;
inline constexpr int64_t kMaxCatalogBytes = 4194304;
inline constexpr int64_t kMaxSignedSmallBytes = 4096;  // a timestamp, a signature
inline constexpr uint64_t kMaxTimestampSequence = 9007199254740991ULL;  // 2^53 - 1

// ---- records ----

// One form-filler package. Data is empty for a baseline package whose bytes
// are still to be downloaded.
struct Package {
  std::string ID;
  std::string Name;
  std::string Version;
  std::string Digest;  // lower-case hex SHA-256 of Data
  std::string Data;
  std::string Policy;  // site-access policy fingerprint of the release
  bool Beta = false;
};

// The manager's view of one catalog release.
struct Release {
  std::string ID;
  std::string Name;
  std::string Version;
  std::string Digest;
  std::string URL;
  int64_t Size = 0;
  std::string Notes;
  std::string Channel;  // "stable" or "beta"
  bool Compatible = false;
  bool Revoked = false;
  std::string Policy;
  std::string Source;
  std::string Variant;
  std::vector<std::string> Variants;
  std::vector<std::string> Hosts;
  bool AutoReady = false;
  bool Prerelease = false;

  bool beta() const { return Channel == "beta" || Prerelease; }
};

// The trusted catalog. A zero Expires means no catalog is trusted yet.
struct Catalog {
  uint64_t Sequence = 0;
  base::Time IssuedAt;
  base::Time Expires;
  std::vector<Release> Releases;
  std::map<std::string, std::string> Selected;      // id -> digest, stable channel
  std::map<std::string, std::string> BetaSelected;  // id -> digest, beta channel
};

// A verified freshness timestamp.
struct Timestamp {
  uint64_t Sequence = 0;
  base::Time IssuedAt;
  base::Time Expires;
  uint64_t CatalogSequence = 0;
  std::string CatalogHash;
  int64_t CatalogSize = 0;
};

// The catalog trusted so far.
struct Trust {
  uint64_t Sequence = 0;
  std::string Hash;
  base::Time IssuedAt;
};

// The freshness timestamp trusted so far.
struct TimestampTrust {
  uint64_t Sequence = 0;
  std::string Hash;
  base::Time IssuedAt;
  std::string KeyID;
  std::string Key;  // hex SHA-256 fingerprint of the signing key

  // "zero timestamp sequence has content" / "invalid timestamp sequence,
  // hash or key".
  base::Status validate() const;
  friend bool operator==(const TimestampTrust&, const TimestampTrust&) = default;
};

// What VerifyTimestamp gives.
struct VerifiedTimestamp {
  integrations::Timestamp Timestamp;
  TimestampTrust Trust;
};

// The download credentials of the signed-in account. Token answers
// ErrSignIn (or an error wrapping it) when nobody is signed in.
class Credentials {
 public:
  virtual ~Credentials() = default;
  virtual base::Result<std::string> Token(const base::Context& ctx, std::string_view url) = 0;
  virtual base::Result<std::string> Refresh(const base::Context& ctx, std::string_view url,
                                            std::string_view rejected) = 0;
};

// A download answered with another status than 200: "download returned
// HTTP %d". Read back with base::As<StatusError>.
struct StatusError {
  int Code = 0;
};
base::Error NewStatusError(int code);

struct Config {
  // The cache folder; empty: nothing is read or written, updates are off.
  std::string Dir;
  std::string CatalogURL;
  // Empty: "timestamp.json" beside the catalog.
  std::string TimestampURL;
  // Empty: a client with a 60 s limit per request.
  std::shared_ptr<http::Client> Client;
  std::vector<Package> Bundled;   // built in, with bytes
  std::vector<Package> Baseline;  // built in by identity, bytes downloaded on first need
  std::function<base::Status(const Package&)> Install;
  std::function<void(std::string_view)> LogBaselineError;
  std::shared_ptr<integrations::Credentials> Credentials;
  std::function<std::string(std::string_view)> RecipeURL;
  // (catalog bytes, signature, now, trust so far, cached) -> the catalog.
  std::function<base::Result<Catalog>(std::string_view bytes, std::string_view signature,
                                      base::Time now, const Trust& trust, bool cached)>
      Verify;
  // (timestamp bytes, signature, catalog bytes it must vouch for or none,
  // now, trust so far, issue time it must not precede, cached).
  std::function<base::Result<VerifiedTimestamp>(
      std::string_view bytes, std::string_view signature, std::optional<std::string_view> catalog,
      base::Time now, const TimestampTrust& trust, base::Time not_before, bool cached)>
      VerifyTimestamp;
  std::function<base::Status(const Release&, std::string_view bytes)> Validate;
  // Tries the install gate alone without waiting: (release, taken).
  std::function<std::pair<std::function<void()>, bool>()> Hold;
  std::function<base::Time()> Now;
  // (id, approved policy, new policy): whether the approval covers it.
  std::function<bool(std::string_view id, std::string_view approved, std::string_view next)>
      PolicyCovers;
};

// Bytes written as standard base64 text in the saved state.
struct b64 {
  std::string bytes;
  bool empty() const { return bytes.empty(); }
  base::Result<std::string> MarshalJSON() const;
  base::Status UnmarshalJSON(std::string_view raw);
  friend bool operator==(const b64&, const b64&) = default;
};

using grantMap = std::map<std::string, std::map<std::string, std::string>>;

// The saved state, "state.json" in the cache folder.
struct diskState {
  int64_t Schema = 1;
  b64 CatalogBytes;
  base::json::Raw Catalog;  // older form, read only
  b64 Signature;
  uint64_t Sequence = 0;
  std::string CatalogHash;
  base::Time IssuedAt;
  b64 TimestampBytes;
  b64 TimestampSignature;
  uint64_t TimestampSequence = 0;
  std::string TimestampHash;
  base::Time TimestampIssuedAt;
  std::string TimestampKeyID;
  std::string TimestampKey;
  base::Time FreshUntil;
  base::Time ClockHighWater;
  std::map<std::string, std::string> Active;
  bool AutoUpdate = true;
  bool BetaEnabled = false;
  std::string LastChecked;
  std::map<std::string, std::string> Seen;      // "id@version" -> digest
  std::map<std::string, std::string> Approved;  // id -> policy
  std::map<std::string, std::string> Bundled;   // id -> digest
  std::map<std::string, std::string> Pending;   // id -> "digest|policy"
  std::map<std::string, std::string> Staged;    // id -> "digest|policy"
  std::map<std::string, std::string> Previous;  // id -> digest
  grantMap Grants;                              // id -> digest -> policy

  TimestampTrust timestampTrust() const {
    return {TimestampSequence, TimestampHash, TimestampIssuedAt, TimestampKeyID, TimestampKey};
  }
  void setTimestampTrust(const TimestampTrust& t) {
    TimestampSequence = t.Sequence;
    TimestampHash = t.Hash;
    TimestampIssuedAt = t.IssuedAt;
    TimestampKeyID = t.KeyID;
    TimestampKey = t.Key;
  }
};

// Parses saved state bytes; a syntax or type error, a schema other than 1
// or a missing "active" give ErrInvalidState. The older "catalog" value
// becomes the catalog bytes when those are empty, and is dropped.
base::Result<diskState> parseState(std::string_view bytes);

// One platform as the user interface shows it.
struct IntegrationInfo {
  std::string ID;
  std::string Name;
  std::string InstalledVersion;
  std::string AvailableVersion;
  std::string AvailableDigest;
  std::string AvailablePolicy;
  std::string Channel;
  std::string Status;
  std::string Notes;
  std::string Error;
  std::string ErrorCode;
  bool RequiresApproval = false;
  std::vector<std::string> Hosts;
  bool AutomaticSubmission = false;
  bool Beta = false;
};

struct IntegrationState {
  bool Enabled = false;
  std::string DisabledReason;
  bool AutoUpdate = false;
  bool BetaEnabled = false;
  bool Checking = false;
  std::string LastChecked;
  std::string Error;
  std::string ErrorCode;
  bool Expired = false;
  bool ClockBehind = false;
  std::string Recipes;
  std::string RecipesError;
  std::vector<IntegrationInfo> Integrations;
};

// What CheckOne gives: the selected release and whether it is staged now or
// waits for the user's approval of its site access.
struct StagedRelease {
  integrations::Release Release;
  bool Staged = false;
  bool RequiresApproval = false;
};

struct StagedOutcome {
  StagedRelease Release;
  base::Status Err;
};

// What Resolve gives: the verified packages (by id) and why each other
// platform's package was kept out.
struct Resolution {
  std::vector<Package> Packages;
  std::map<std::string, base::Error> Errors;
};

// A result together with the view: the platform-integration operations
// always give the state the user sees, whether or not they failed.
struct Outcome {
  IntegrationState State;
  base::Status Err;
};

// ---- cache files and downloads ----

// Lower-case hex SHA-256.
std::string digest(std::string_view bytes);
// Exactly 64 lower-case hex digits.
bool validDigest(std::string_view text);
// The address rule of every download.
base::Status downloadURL(std::string_view address);
// One HTTPS GET of at most `limit` bytes; redirects are checked hop by hop.
base::Result<std::string> fetchToken(const base::Context& ctx,
                                     const std::shared_ptr<http::Client>& client,
                                     std::string_view address, int64_t limit,
                                     std::string_view token);
// Durable replace of one file: a ".integration-" temporary file, fsync,
// rename, fsync of the folder. Folders 0700, files 0600.
base::Status writeAtomic(const std::string& path, std::string_view bytes);
// At most `limit` bytes of a file; more gives ErrCachedTooLarge.
base::Result<std::string> readBounded(const std::string& path, int64_t limit);
// Deletes the ".integration-" leftovers of unfinished writes in a folder.
void removeTempFiles(const std::string& dir);
base::Status renameWithRetry(const std::string& from, const std::string& to);
// Whether a failure means the server could not be reached.
bool IsNetworkError(const base::Error& err);

// The cached baseline packages, with their bytes, in the given order.
std::vector<Package> LoadBaseline(const std::string& dir, const std::vector<Package>& baseline,
                                  const std::function<base::Status(const Package&)>& install);

class Manager;

// Sets the cache's state file aside, keeping only its trusted parts, and
// builds a fresh manager.
base::Result<std::shared_ptr<Manager>> Reset(const Config& cfg);

// ---- the manager ----

class Manager {
 public:
  static base::Result<std::shared_ptr<Manager>> New(Config cfg);

  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Refreshes trust, downloads missing baseline packages, runs the update
  // queue. Bounded by 120 s.
  Outcome Check(const base::Context& ctx);
  // Twice the view revision, plus 1 while the metadata is expired.
  uint64_t Revision() const;
  // The failure of the last freshness-timestamp check.
  std::optional<base::Error> TimestampError() const;
  // A copy of the view with the overlays of the current time.
  IntegrationState State() const;

  // Updates, approvals, staging and package hand-out.
  Outcome Update(const base::Context& ctx, std::string_view id);
  Outcome UpdateApproved(const base::Context& ctx, std::string_view id, std::string_view digest,
                         std::string_view policy);
  Outcome ResumePending(const base::Context& ctx);
  StagedOutcome CheckOne(const base::Context& ctx, std::string_view id);
  base::Result<Package> StagedPackage(std::string_view id, std::string_view digest);
  base::Result<Resolution> Resolve(std::string_view reviewed_id, std::string_view reviewed_digest);
  base::Result<std::vector<Package>> Packages(std::string_view reviewed_id,
                                              std::string_view reviewed_digest);
  Outcome SetAutoUpdate(bool on);
  Outcome SetBetaEnabled(bool on);

  // Baseline packages.
  bool Missing() const;
  base::Status FetchBaseline(const base::Context& ctx);

 private:
  friend struct ManagerTestPeer;
  friend base::Result<std::shared_ptr<Manager>> Reset(const Config& cfg);

  enum class queueMode { pendingOnly, all, one };
  struct updateJob {
    Release r;
    bool repair = false;
    bool fallback = false;
  };
  struct approval {
    std::string id;
    std::string digest;
    std::string policy;
  };
  struct baselineFailure {
    Package pkg;
    base::Error err;
    std::string address;
  };

  explicit Manager(Config cfg);

  // Start-up and trust.
  base::Status load();
  base::Status saveLocked();
  void loadTimestampLocked();
  base::Status refreshCatalog(const base::Context& ctx);
  base::Status acquireNet(const base::Context& ctx);
  void releaseNet();
  base::Result<std::pair<std::string, std::string>> fetchSigned(const base::Context& ctx,
                                                                std::string_view address,
                                                                int64_t limit);
  base::Result<std::map<std::string, std::string>> checkIdentities(
      const std::vector<Release>& releases) const;
  std::string timestampURL() const;

  // Time and approval terms (mu held).
  base::Time nowLocked() const;
  bool clockBehindLocked() const;
  void clockConfirmedLocked(const base::Time& signed_time);
  bool bindsLocked(const Timestamp& t) const;
  bool expiredLocked() const;
  bool catalogStaleLocked() const;
  bool policyApprovedLocked(std::string_view id, std::string_view policy) const;
  std::string selectedLocked(std::string_view id) const;
  const Release* releaseLocked(std::string_view id, std::string_view digest) const;
  std::string activeLocked(std::string_view id) const;

  // The view.
  void refreshLocked();
  void setStatus(std::string_view id, std::string_view status, std::string_view error);

  // Baseline packages and downloads.
  std::string recipesLocked() const;
  base::Error notDownloadedLocked(std::string_view id) const;
  void adoptIfBaseline(std::string_view id, std::string_view digest, std::string_view bytes);
  base::Status adoptBaseline(Package pkg, std::string_view bytes);
  base::Result<std::string> fetchPackage(const base::Context& ctx, std::string_view address,
                                         int64_t limit);
  std::optional<base::Error> fetchBaselineLocked(const base::Context& ctx);
  base::Status fetchOneBaseline(const base::Context& ctx, const Package& pkg,
                                const std::string& release_url, std::string& address);
  std::string packagePath(std::string_view digest) const;

  // Updates (the queue, staging, verification, pruning).
  base::Status updateLocked(const base::Context& ctx, queueMode mode, std::string_view id,
                            const std::optional<approval>& a);
  std::pair<std::vector<updateJob>, bool> queueLocked(queueMode mode, std::string_view id,
                                                      const std::optional<approval>& a) const;
  base::Result<std::string> stage(const base::Context& ctx, const Release& r);
  base::Result<Package> verifyLocked(std::string_view id, std::string_view digest,
                                     bool pinned) const;
  bool eligibleLocked(const Release& r, queueMode mode, const std::optional<approval>& a,
                      bool* needs_approval) const;
  bool stageableLocked(std::string_view id, std::string_view digest, std::string_view policy) const;
  bool pinApprovedLocked(std::string_view id, std::string_view digest,
                         std::string_view policy) const;
  bool cachedOKLocked(std::string_view digest) const;
  bool needsRepairLocked() const;
  std::set<std::string> keepLocked() const;
  std::optional<Package> bundledFallbackLocked(std::string_view id) const;
  std::optional<std::string> stableFallbackLocked(std::string_view id) const;
  void clearPendingBetaLocked();
  void pruneLocked();
  void pruneGrantsLocked();
  void removeUnreferencedLocked();
  void pin(std::string_view digest) const;

  base::Semaphore net{1};
  std::mutex op;
  mutable std::shared_mutex mu;
  Config c;
  diskState d;
  Catalog cat;
  Timestamp ts;
  std::string catDigest;
  std::optional<base::Error> tsErr;
  std::map<std::string, Package> bundled;
  std::map<std::string, Package> missing;
  bool fetching = false;
  std::optional<base::Error> baselineErr;
  IntegrationState state;
  std::optional<base::Error> trustErr;
  std::map<std::string, std::string> lastErr;
  uint64_t rev = 0;
  mutable std::mutex pinMu;
  mutable std::set<std::string> pinned;
};

// A name inside a folder.
inline std::string inDir(std::string_view dir, std::string_view name) {
  std::string p(dir);
  if (!p.empty() && p.back() != '/') p += '/';
  p += name;
  return p;
}

// The pending key of a release: its digest, "|" and its policy.
inline std::string pendingKey(std::string_view digest, std::string_view policy) {
  std::string k(digest);
  k += '|';
  k += policy;
  return k;
}
// The digest part of a pending key (the text before the first "|").
inline std::string_view keyDigest(std::string_view key) { return key.substr(0, key.find('|')); }
// The policy part (after the first "|"; empty when there is none).
inline std::string_view keyPolicy(std::string_view key) {
  const size_t bar = key.find('|');
  return bar == std::string_view::npos ? std::string_view() : key.substr(bar + 1);
}

}  // namespace kestrova::integrations

namespace kestrova::integrations {
KESTROVA_JSON(Release, M("id", &Self::ID), M("name", &Self::Name, OmitEmpty),
              M("version", &Self::Version), M("digest", &Self::Digest), M("url", &Self::URL),
              M("size", &Self::Size), M("notes", &Self::Notes), M("channel", &Self::Channel),
              M("compatible", &Self::Compatible), M("revoked", &Self::Revoked),
              M("policy", &Self::Policy), M("source", &Self::Source), M("variant", &Self::Variant),
              M("variants", &Self::Variants, OmitEmpty), M("hosts", &Self::Hosts),
              M("autoReady", &Self::AutoReady), M("prerelease", &Self::Prerelease, OmitEmpty))
KESTROVA_JSON(StagedRelease, Embed(&Self::Release), M("staged", &Self::Staged),
              M("requiresApproval", &Self::RequiresApproval))
KESTROVA_JSON(IntegrationInfo, M("id", &Self::ID), M("name", &Self::Name),
              M("installedVersion", &Self::InstalledVersion),
              M("availableVersion", &Self::AvailableVersion),
              M("availableDigest", &Self::AvailableDigest),
              M("availablePolicy", &Self::AvailablePolicy), M("channel", &Self::Channel),
              M("status", &Self::Status), M("notes", &Self::Notes), M("error", &Self::Error),
              M("errorCode", &Self::ErrorCode), M("requiresApproval", &Self::RequiresApproval),
              M("hosts", &Self::Hosts), M("automaticSubmission", &Self::AutomaticSubmission),
              M("beta", &Self::Beta))
KESTROVA_JSON(IntegrationState, M("enabled", &Self::Enabled),
              M("disabledReason", &Self::DisabledReason), M("autoUpdate", &Self::AutoUpdate),
              M("betaEnabled", &Self::BetaEnabled), M("checking", &Self::Checking),
              M("lastChecked", &Self::LastChecked), M("error", &Self::Error),
              M("errorCode", &Self::ErrorCode), M("expired", &Self::Expired),
              M("clockBehind", &Self::ClockBehind), M("recipes", &Self::Recipes),
              M("recipesError", &Self::RecipesError), M("integrations", &Self::Integrations))
KESTROVA_JSON(diskState, M("schema", &Self::Schema),
              M("catalogBytes", &Self::CatalogBytes, OmitEmpty),
              M("catalog", &Self::Catalog, OmitEmpty), M("signature", &Self::Signature, OmitEmpty),
              M("sequence", &Self::Sequence), M("catalogHash", &Self::CatalogHash),
              M("issuedAt", &Self::IssuedAt),
              M("timestampBytes", &Self::TimestampBytes, OmitEmpty),
              M("timestampSignature", &Self::TimestampSignature, OmitEmpty),
              M("timestampSequence", &Self::TimestampSequence, OmitEmpty),
              M("timestampHash", &Self::TimestampHash, OmitEmpty),
              M("timestampIssuedAt", &Self::TimestampIssuedAt),
              M("timestampKeyId", &Self::TimestampKeyID, OmitEmpty),
              M("timestampKey", &Self::TimestampKey, OmitEmpty), M("freshUntil", &Self::FreshUntil),
              M("clockHighWater", &Self::ClockHighWater), M("active", &Self::Active),
              M("autoUpdate", &Self::AutoUpdate), M("betaEnabled", &Self::BetaEnabled),
              M("lastChecked", &Self::LastChecked), M("seen", &Self::Seen),
              M("approved", &Self::Approved), M("bundled", &Self::Bundled),
              M("pending", &Self::Pending), M("staged", &Self::Staged, OmitEmpty),
              M("previous", &Self::Previous, OmitEmpty), M("grants", &Self::Grants, OmitEmpty))
}  // namespace kestrova::integrations
