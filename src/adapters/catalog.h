#pragma once
// The signed adapter catalog: its records, the rules on their shape, the
// time rules, and which release of an adapter this desktop may use.
//
//   TRY_ASSIGN(Catalog c, ParseCatalog(bytes));
//   TRY(c.Validate(base::Now()));
//   TRY_ASSIGN(Release r, c.Select({.ID = "firstparty.greenhouse", .Runtime = rt,
//                                   .Channel = "stable", .Cohort = cohort}));
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/semver.h"
#include "base/errors.h"
#include "base/time.h"

namespace kestrova::adapters {

inline const base::Error ErrInvalidCatalog = base::Error::New("adapters: invalid catalog");
inline const base::Error ErrInvalidRelease = base::Error::New("adapters: invalid release");
inline const base::Error ErrInvalidChannel = base::Error::New("adapters: invalid adapter channel");
inline const base::Error ErrCatalogNotYetValid =
    base::Error::New("adapters: catalog metadata is not yet valid");
inline const base::Error ErrCatalogExpired = base::Error::New("adapters: catalog metadata has expired");
inline const base::Error ErrCatalogLifetime = base::Error::New("adapters: catalog lifetime is too long");

inline const base::Error ErrNoEligibleRelease = base::Error::New("adapters: no eligible adapter release");
inline const base::Error ErrReleaseRevoked = base::Error::New("adapters: adapter release is revoked");
inline const base::Error ErrOutsideRollout =
    base::Error::New("adapters: adapter release is outside the rollout cohort");
inline const base::Error ErrCohortRequired =
    base::Error::New("adapters: a stable cohort is required for staged rollout");
inline const base::Error ErrPackageSchema = base::Error::New("adapters: adapter package schema is not supported");
inline const base::Error ErrIncompatibleRuntime =
    base::Error::New("adapters: adapter requires an incompatible runtime");
inline const base::Error ErrUnavailableCapability =
    base::Error::New("adapters: adapter requires an unavailable capability");
inline const base::Error ErrIncompatibleDesktop =
    base::Error::New("adapters: adapter requires an incompatible desktop version");

inline constexpr size_t kMaxCatalogBytes = 4194304;
inline constexpr uint64_t kMaxSequence = 9007199254740991ULL;  // 2^53 - 1
inline constexpr size_t kMaxReleases = 4096;
inline constexpr size_t kMaxRevocations = 4096;
inline constexpr size_t kMaxPolicies = 1024;
inline constexpr int64_t kMaxPackageSize = 16777216;
// Clock skew allowed between the publisher and this desktop: the default, and
// the most a caller may set.
inline constexpr base::Duration kDefaultClockSkew = 10 * base::Minute;
inline constexpr base::Duration kMaxClockSkew = base::Hour;

// A host capability the release needs, at min or newer.
struct CapabilityRequirement {
  std::string Name;
  Version Min;

  base::Status Validate() const;
};

// The permissions a release asks for, as the user reviews them.
struct PermissionBinding {
  int64_t Revision = 0;
  std::string Digest;

  bool Equal(const PermissionBinding& o) const { return Revision == o.Revision && Digest == o.Digest; }
  base::Status Validate() const;
};

struct Rollout {
  std::optional<int64_t> Percent;

  int64_t PercentOrFull() const { return Percent ? *Percent : 100; }
  base::Status Validate() const;
};

struct Runtime;

struct Release {
  std::string ID;
  std::string Name;
  std::string Source;
  std::vector<std::string> Variants;
  adapters::Version Version;
  std::string URL;
  std::string SHA256;
  int64_t Size = 0;
  std::string Channel;
  std::string Notes;
  int64_t PackageSchema = 0;
  VersionRange RuntimeAPI;
  std::vector<CapabilityRequirement> Capabilities;
  std::optional<VersionRange> Desktop;
  PermissionBinding Permissions;
  std::vector<std::string> Hosts;
  bool AutoReady = false;
  std::optional<adapters::Rollout> Rollout;

  base::Status Validate() const;
  bool RequiresPermissionReview(const PermissionBinding& approved) const {
    return !Permissions.Equal(approved);
  }
  base::Status Compatible(const Runtime& rt) const;
  const std::string& DisplayName() const { return Name.empty() ? ID : Name; }
};

struct Revocation {
  std::string ID;
  std::optional<adapters::Version> Version;
  std::string Reason;
  base::Time At;
};

struct Policy {
  std::string ID;
  std::optional<Version> MinimumSafe;
};

struct CatalogOptions {
  base::Duration MaxClockSkew;  // zero: 10 minutes; at most 1 hour
  base::Duration MaxLifetime;   // zero: 7 days; at most 365 days
  bool AllowExpired = false;    // skips only the expiry test
};

// What this desktop offers adapters.
struct Runtime {
  Version API;
  std::vector<int64_t> PackageSchemas;  // empty: {1}
  std::map<std::string, Version> Capabilities;
  std::optional<Version> Desktop;
};

struct Eligibility {
  adapters::Runtime Runtime;
  std::string Channel;  // the user's enrolment: "stable" or "beta"
  std::string Cohort;   // stable identifier of this installation; may be empty
};

struct Selection {
  std::string ID;
  adapters::Runtime Runtime;
  std::string Channel;
  std::string Cohort;
};

struct Catalog {
  int64_t Schema = 0;
  uint64_t Sequence = 0;
  base::Time IssuedAt;
  base::Time ExpiresAt;
  std::vector<adapters::Release> Releases;
  std::vector<adapters::Revocation> Revocations;
  std::vector<adapters::Policy> Policies;

  base::Status Validate(const base::Time& now) const { return ValidateWith(now, {}); }
  base::Status ValidateWith(const base::Time& now, const CatalogOptions& opts) const;
  bool Expired(const base::Time& now) const { return !ExpiresAt.After(now); }

  base::Status Eligible(const adapters::Release& r, const Eligibility& e) const;
  base::Result<adapters::Release> Select(const Selection& s) const;
  std::optional<adapters::Release> Release(std::string_view id, const Version& v) const;
  std::optional<adapters::Revocation> Revocation(std::string_view id, const Version& v) const;
  std::optional<Version> MinimumSafe(std::string_view id) const;

  base::Status validateShape() const;
};

// Parses the exact catalog bytes strictly and checks every shape rule; no
// clock is read. An empty catalog on failure.
base::Result<Catalog> ParseCatalog(std::string_view bytes);

// 0..99: SHA-256 of id, NUL, version text, NUL, cohort; first 8 bytes
// big-endian, modulo 100.
int CohortBucket(std::string_view id, const Version& v, std::string_view cohort);

}  // namespace kestrova::adapters

#include "base/json.h"

namespace kestrova::adapters {
KESTROVA_JSON(CapabilityRequirement, M("name", &Self::Name), M("min", &Self::Min))
KESTROVA_JSON(PermissionBinding, M("revision", &Self::Revision), M("digest", &Self::Digest))
KESTROVA_JSON(Rollout, M("percent", &Self::Percent, OmitEmpty))
KESTROVA_JSON(Release, M("id", &Self::ID), M("name", &Self::Name, OmitEmpty),
              M("source", &Self::Source, OmitEmpty), M("variants", &Self::Variants, OmitEmpty),
              M("version", &Self::Version), M("url", &Self::URL), M("sha256", &Self::SHA256),
              M("size", &Self::Size), M("channel", &Self::Channel), M("notes", &Self::Notes, OmitEmpty),
              M("packageSchema", &Self::PackageSchema), M("runtimeApi", &Self::RuntimeAPI),
              M("capabilities", &Self::Capabilities, OmitEmpty), M("desktop", &Self::Desktop, OmitEmpty),
              M("permissions", &Self::Permissions), M("hosts", &Self::Hosts, OmitEmpty),
              M("autoReady", &Self::AutoReady, OmitEmpty), M("rollout", &Self::Rollout, OmitEmpty))
KESTROVA_JSON(Revocation, M("id", &Self::ID), M("version", &Self::Version, OmitEmpty),
              M("reason", &Self::Reason), M("at", &Self::At))
KESTROVA_JSON(Policy, M("id", &Self::ID), M("minimumSafe", &Self::MinimumSafe, OmitEmpty))
KESTROVA_JSON(Catalog, M("schema", &Self::Schema), M("sequence", &Self::Sequence),
              M("issuedAt", &Self::IssuedAt), M("expiresAt", &Self::ExpiresAt),
              M("releases", &Self::Releases, OmitEmpty), M("revocations", &Self::Revocations, OmitEmpty),
              M("policies", &Self::Policies, OmitEmpty))
}  // namespace kestrova::adapters
