/*
 * Turns catalog bytes into checked records, then picks the release a given runtime may use.
 * ParseCatalog decodes the JSON and runs validateShape, which calls Release::Validate and through
 * it the checks of the nested records; ValidateWith repeats the shape rules and adds those that
 * need a clock. Select passes the releases of one adapter through Eligible and keeps the highest
 * version that gets through. The selection methods read no clock, so the time rules hold only if
 * ValidateWith ran first. Errors built here wrap a sentinel from the header with %w for callers to
 * match; details added with %v survive as text only.
 */
#include "adapters/catalog.h"

#include <unordered_map>
#include <unordered_set>

#include "adapters/fields.h"
#include "adapters/strictjson.h"
#include "base/format.h"
#include "base/hash.h"

namespace kestrova::adapters {
namespace {

using base::Errorf;
using base::Fail;

// Stands in when CatalogOptions::MaxLifetime is zero. The limit below caps what a caller may set,
// so even a caller with its own value cannot accept a window longer than 8760 hours.
constexpr base::Duration kDefaultLifetime = 7 * 24 * base::Hour;
constexpr base::Duration kMaxLifetime = 365 * 24 * base::Hour;

std::string Stamp(const base::Time& t) { return base::FormatRFC3339(t); }

std::string ReleaseKey(const Release& r) { return r.ID + "@" + r.Version.String(); }

}  // namespace

// A name failure is passed on as it is, without ErrInvalidRelease; Release::Validate therefore
// checks the name itself first and adds the wrapping there.
base::Status CapabilityRequirement::Validate() const {
  TRY(checkCapabilityName(Name));
  if (!Min.Valid()) return Fail(Errorf("%w: capability %s has no parsed minimum", ErrInvalidRelease, Name));
  if (Min.HasBuild()) {
    return Fail(Errorf("%w: capability %s minimum must not carry build metadata", ErrInvalidRelease, Name));
  }
  return base::Ok();
}

base::Status PermissionBinding::Validate() const {
  if (Revision < 1) return Fail(Errorf("%w: permission revision must be at least 1", ErrInvalidRelease));
  if (auto s = checkSHA256(Digest); !s) return Fail(Errorf("%w: permission digest: %v", ErrInvalidRelease, s.error()));
  return base::Ok();
}

base::Status Rollout::Validate() const {
  // An absent percent reads as 100 and passes, so a rollout object without the field means a full
  // rollout. Zero is valid too and pauses the release.
  int64_t p = PercentOrFull();
  if (p < 0 || p > 100) return Fail(Errorf("%w: rollout percent must be 0 to 100", ErrInvalidRelease));
  return base::Ok();
}

// Stops at the first broken rule, so the order decides which message a publisher sees. Failures
// carry ErrInvalidRelease, except the two channel rules, which carry ErrInvalidChannel.
base::Status Release::Validate() const {
  if (auto s = CheckAdapterID(ID); !s) return Fail(Errorf("%w: %v", ErrInvalidRelease, s.error()));
  if (auto s = checkSource(Source); !s) return Fail(Errorf("%w: %v", ErrInvalidRelease, s.error()));
  if (auto s = checkUniqueStrings("variants", Variants, 64, checkVariantID); !s) {
    return Fail(Errorf("%w: %v", ErrInvalidRelease, s.error()));
  }
  if (!Version.Valid()) return Fail(Errorf("%w: version is required", ErrInvalidRelease));
  // Build metadata does not count in semver precedence, so two builds of one version could not be
  // ranked against each other. Refusing it leaves one listed release per precedence.
  if (Version.HasBuild()) {
    return Fail(Errorf("%w: version must not carry build metadata; publish a new version for new bytes",
                       ErrInvalidRelease));
  }
  if (Channel != "stable" && Channel != "beta") {
    return Fail(Errorf("%w: channel must be %q or %q", ErrInvalidChannel, "stable", "beta"));
  }
  // Runs after the channel is known to be stable or beta. The reverse is allowed: a plain 1.0.0
  // may be published on beta.
  if (Version.IsPrerelease() && Channel != "beta") {
    return Fail(Errorf("%w: prerelease versions require the beta channel", ErrInvalidChannel));
  }
  if (auto s = CheckArtifactURL(URL); !s) return Fail(Errorf("%w: url: %v", ErrInvalidRelease, s.error()));
  if (auto s = checkSHA256(SHA256); !s) return Fail(Errorf("%w: %v", ErrInvalidRelease, s.error()));
  // Size starts at 0 in the struct, so a catalog that leaves the field out is refused here as
  // well.
  if (Size < 1 || Size > kMaxPackageSize) {
    return Fail(Errorf("%w: size must be 1 to %d bytes", ErrInvalidRelease, kMaxPackageSize));
  }
  if (PackageSchema < 1 || PackageSchema > 65536) {
    return Fail(Errorf("%w: packageSchema is required and must be positive", ErrInvalidRelease));
  }
  // The range must be closed on both sides: one with minInclusive but no maxExclusive is refused.
  if (auto s = RuntimeAPI.validateBounds(true, "runtimeApi"); !s) {
    return Fail(Errorf("%w: %v", ErrInvalidRelease, s.error()));
  }
  if (Capabilities.size() > 64) {
    return Fail(Errorf("%w: %d capabilities; the maximum is %d", ErrInvalidRelease, Capabilities.size(), 64));
  }
  std::unordered_set<std::string> names;
  for (const CapabilityRequirement& c : Capabilities) {
    // Wrapped with %w twice, so both ErrInvalidRelease and the inner error can be matched. The
    // errors that c.Validate can still return after this already carry ErrInvalidRelease and pass
    // through unwrapped.
    if (auto s = checkCapabilityName(c.Name); !s) return Fail(Errorf("%w: %w", ErrInvalidRelease, s.error()));
    TRY(c.Validate());
    // The name alone is the key, so the same capability with two different minimums is still a
    // duplicate.
    if (!names.insert(c.Name).second) {
      return Fail(Errorf("%w: duplicate capability %s", ErrInvalidRelease, c.Name));
    }
  }
  // Optional, but once present it needs both bounds, like runtimeApi.
  if (Desktop) {
    if (auto s = Desktop->validateBounds(true, "desktop"); !s) {
      return Fail(Errorf("%w: %v", ErrInvalidRelease, s.error()));
    }
  }
  TRY(Permissions.Validate());
  if (auto s = checkUniqueStrings("hosts", Hosts, 16, CheckHost); !s) {
    return Fail(Errorf("%w: %v", ErrInvalidRelease, s.error()));
  }
  if (Rollout) TRY(Rollout->Validate());
  if (auto s = checkBoundedText("notes", Notes, 16384, true); !s) {
    return Fail(Errorf("%w: %v", ErrInvalidRelease, s.error()));
  }
  if (auto s = checkDisplayName(Name); !s) return Fail(Errorf("%w: %v", ErrInvalidRelease, s.error()));
  return base::Ok();
}

// Checks the rules that need no clock. Header fields come first, then the three counts, then the
// entries, so an oversized list is refused before the work of walking any entries begins.
base::Status Catalog::validateShape() const {
  if (Schema != 1) return Fail(Errorf("%w: schema %d is not supported (expected %d)", ErrInvalidCatalog, Schema, 1));
  // The upper bound is 2^53 - 1, up to which a JSON reader that stores numbers as doubles still
  // holds every integer exactly. Sequence is unsigned, so zero is the sole value to refuse at the
  // low end.
  if (Sequence == 0 || Sequence > kMaxSequence) {
    return Fail(Errorf("%w: sequence must be 1 to %d", ErrInvalidCatalog, kMaxSequence));
  }
  if (IssuedAt.IsZero() || ExpiresAt.IsZero()) {
    return Fail(Errorf("%w: issuedAt and expiresAt are required", ErrInvalidCatalog));
  }
  if (!ExpiresAt.After(IssuedAt)) return Fail(Errorf("%w: expiresAt must be after issuedAt", ErrInvalidCatalog));
  if (Releases.size() > kMaxReleases) {
    return Fail(Errorf("%w: %d releases; the maximum is %d", ErrInvalidCatalog, Releases.size(), kMaxReleases));
  }
  if (Revocations.size() > kMaxRevocations) {
    return Fail(Errorf("%w: %d revocations; the maximum is %d", ErrInvalidCatalog, Revocations.size(),
                       kMaxRevocations));
  }
  if (Policies.size() > kMaxPolicies) {
    return Fail(Errorf("%w: %d policies; the maximum is %d", ErrInvalidCatalog, Policies.size(), kMaxPolicies));
  }
  std::unordered_set<std::string> keys;
  std::unordered_map<std::string, std::string> sources;
  for (size_t i = 0; i < Releases.size(); ++i) {
    // Inside Catalog the plain name Release means the lookup method, so the type has to be written
    // with its namespace. The same goes for Revocation below.
    const adapters::Release& r = Releases[i];
    // The second %w keeps the release's own sentinel matchable, so a caller can tell
    // ErrInvalidChannel from ErrInvalidRelease beneath ErrInvalidCatalog.
    if (auto s = r.Validate(); !s) return Fail(Errorf("%w: release %d: %w", ErrInvalidCatalog, i, s.error()));
    std::string key = ReleaseKey(r);
    if (!keys.insert(key).second) {
      return Fail(Errorf("%w: %s is listed more than once; publish a new version instead", ErrInvalidCatalog, key));
    }
    // emplace leaves an existing entry alone, so later releases are compared with the source of
    // the first one listed. An empty source is a value like any other: "greenhouse" followed by ""
    // is a conflict.
    auto [it, fresh] = sources.emplace(r.ID, r.Source);
    if (!fresh && it->second != r.Source) {
      return Fail(Errorf("%w: %s has conflicting source associations %q and %q", ErrInvalidCatalog, r.ID,
                         it->second, r.Source));
    }
  }
  // The set is reused for the next list and must be emptied first, or keys from different lists
  // could collide.
  keys.clear();
  for (size_t j = 0; j < Revocations.size(); ++j) {
    const adapters::Revocation& v = Revocations[j];
    if (auto s = CheckAdapterID(v.ID); !s) return Fail(Errorf("%w: revocation %d: %v", ErrInvalidCatalog, j, s.error()));
    if (v.At.IsZero()) return Fail(Errorf("%w: revocation %d: at is required", ErrInvalidCatalog, j));
    // A revocation stamped at the very moment of issue is accepted; one second later is not.
    if (v.At.After(IssuedAt)) {
      return Fail(Errorf("%w: revocation %d: at is later than the catalog issuedAt", ErrInvalidCatalog, j));
    }
    // Tested ahead of checkBoundedText so that an overlong reason gets this message with its
    // limit.
    if (v.Reason.size() > 1024) {
      return Fail(Errorf("%w: revocation %d: reason exceeds %d bytes", ErrInvalidCatalog, j, 1024));
    }
    if (auto s = checkBoundedText("revocation reason", v.Reason, 1024, true); !s) {
      return Fail(Errorf("%w: revocation %d: %v", ErrInvalidCatalog, j, s.error()));
    }
    if (v.Version && (!v.Version->Valid() || v.Version->HasBuild())) {
      return Fail(Errorf("%w: revocation %d: invalid version", ErrInvalidCatalog, j));
    }
    std::string key = v.ID + (v.Version ? "@" + v.Version->String() : "@*");
    if (!keys.insert(key).second) return Fail(Errorf("%w: duplicate revocation %s", ErrInvalidCatalog, key));
  }
  keys.clear();
  for (size_t k = 0; k < Policies.size(); ++k) {
    const adapters::Policy& p = Policies[k];
    if (auto s = CheckAdapterID(p.ID); !s) return Fail(Errorf("%w: policy %d: %v", ErrInvalidCatalog, k, s.error()));
    // The JSON field may be missing, which leaves the optional empty, so presence has to be tested
    // before the value is dereferenced.
    if (!p.MinimumSafe || !p.MinimumSafe->Valid() || p.MinimumSafe->HasBuild()) {
      return Fail(Errorf("%w: policy %d: minimumSafe is required and must not carry build metadata",
                         ErrInvalidCatalog, k));
    }
    if (!keys.insert(p.ID).second) return Fail(Errorf("%w: duplicate policy for %s", ErrInvalidCatalog, p.ID));
  }
  return base::Ok();
}

// Success means that the shape is right, not that the catalog is current; the caller still has to
// run Validate or ValidateWith.
base::Result<Catalog> ParseCatalog(std::string_view bytes) {
  Catalog c;
  if (auto s = decodeStrictJSON(bytes, kMaxCatalogBytes, c); !s) {
    return Fail(Errorf("%w: %v", ErrInvalidCatalog, s.error()));
  }
  // validateShape has already put ErrInvalidCatalog in front, so a second wrap would double the
  // prefix.
  TRY(c.validateShape());
  return c;
}

// Runs the shape rules again, so it also covers a Catalog built or changed in memory rather than
// parsed.
base::Status Catalog::ValidateWith(const base::Time& now, const CatalogOptions& opts) const {
  if (now.IsZero()) return Fail(Errorf("%w: validation time is required", ErrInvalidCatalog));
  TRY(validateShape());
  // Zero means the default here, not zero tolerance, so the range test that follows meets zero
  // only as the default already filled in.
  base::Duration skew = opts.MaxClockSkew == base::Duration() ? kDefaultClockSkew : opts.MaxClockSkew;
  if (skew < base::Duration() || skew > kMaxClockSkew) {
    return Fail(Errorf("%w: clock skew must be 0 to %s", ErrInvalidCatalog, kMaxClockSkew.String()));
  }
  base::Duration lifetime = opts.MaxLifetime == base::Duration() ? kDefaultLifetime : opts.MaxLifetime;
  if (lifetime < base::Duration() || lifetime > kMaxLifetime) {
    return Fail(Errorf("%w: maximum lifetime must be 0 to %s", ErrInvalidCatalog, kMaxLifetime.String()));
  }
  // The latest moment the publisher's clock may show. With now at 11:50 and a skew of 10 minutes
  // this is 12:00, so an IssuedAt of 12:00:00 passes and 12:00:01 does not.
  base::Time latest = now.Add(skew);
  if (IssuedAt.After(latest)) {
    return Fail(Errorf("%w: issuedAt %s is more than %s in the future", ErrCatalogNotYetValid, Stamp(IssuedAt),
                       skew.String()));
  }
  // Skew gives no grace here: at exactly ExpiresAt the catalog has expired. AllowExpired lifts
  // this test alone; the lifetime rule below still applies.
  if (!opts.AllowExpired && Expired(now)) {
    return Fail(Errorf("%w: expired at %s", ErrCatalogExpired, Stamp(ExpiresAt)));
  }
  // Measured between the two stamps and not from now, so a window of 168h0m1s fails the default
  // limit of 168 hours at whatever moment it is checked.
  base::Duration window = ExpiresAt.Sub(IssuedAt);
  if (window <= base::Duration() || window > lifetime) {
    return Fail(Errorf("%w: validity window is %s; the maximum is %s", ErrCatalogLifetime, window.String(),
                       lifetime.String()));
  }
  for (const adapters::Revocation& v : Revocations) {
    if (v.At.IsZero() || v.At.After(latest)) {
      return Fail(Errorf("%w: revocation for %s has an invalid timestamp", ErrInvalidCatalog, v.ID));
    }
  }
  return base::Ok();
}

// ---- eligibility and selection ----

base::Status Release::Compatible(const Runtime& rt) const {
  if (!rt.API.Valid()) return Fail(Errorf("%w: runtime API version is missing", ErrIncompatibleRuntime));
  // An empty list stands for schema 1 alone. A list that is given replaces this default, so {2} no
  // longer offers schema 1.
  bool offered = rt.PackageSchemas.empty() ? PackageSchema == 1 : false;
  for (int64_t s : rt.PackageSchemas) offered = offered || s == PackageSchema;
  if (!offered) return Fail(Errorf("%w: package schema %d is not supported", ErrPackageSchema, PackageSchema));
  if (!RuntimeAPI.Contains(rt.API)) {
    return Fail(Errorf("%w: runtime API %s is outside %s", ErrIncompatibleRuntime, rt.API.String(),
                       RuntimeAPI.String()));
  }
  for (const CapabilityRequirement& c : Capabilities) {
    auto it = rt.Capabilities.find(c.Name);
    // Compares by semver precedence, so a host offering 1.0.0 satisfies a minimum of 1.0.0-rc.1
    // but not one of 1.1.0. An unknown name and an invalid host version count as not offered.
    if (it == rt.Capabilities.end() || !it->second.Valid() || it->second.Compare(c.Min) < 0) {
      return Fail(Errorf("%w: %s %s or newer is required", ErrUnavailableCapability, c.Name, c.Min.String()));
    }
  }
  if (Desktop) {
    // A release that sets a desktop range is refused when the host does not know its own version.
    if (!rt.Desktop) return Fail(Errorf("%w: desktop version is unknown", ErrIncompatibleDesktop));
    if (!rt.Desktop->Valid() || !Desktop->Contains(*rt.Desktop)) {
      return Fail(Errorf("%w: desktop %s is outside %s", ErrIncompatibleDesktop, rt.Desktop->String(),
                         Desktop->String()));
    }
  }
  return base::Ok();
}

// Hashing the version along with the cohort gives an installation a fresh draw for each release,
// so the same installations are not always first in line. Changing the bytes or their order would
// move installations in and out of running rollouts.
int CohortBucket(std::string_view id, const Version& v, std::string_view cohort) {
  std::string bytes;
  bytes.reserve(id.size() + v.String().size() + cohort.size() + 2);
  // The NUL keeps the parts apart; without it, "ab" followed by "c" would hash like "a" followed
  // by "bc".
  bytes.append(id).push_back('\0');
  bytes.append(v.String()).push_back('\0');
  bytes.append(cohort);
  base::Sha256Digest d = base::Sha256(bytes);
  uint64_t n = 0;
  for (int i = 0; i < 8; ++i) n = (n << 8) | d[i];
  return static_cast<int>(n % 100);
}

// Reports the first rule that fails, in the order channel, runtime fit, revocation, minimum
// version, rollout. The release is taken as given and need not be in Releases.
base::Status Catalog::Eligible(const adapters::Release& r, const Eligibility& e) const {
  if (e.Channel == "beta") {
    if (r.Channel != "stable" && r.Channel != "beta") {
      return Fail(Errorf("%w: unknown channel %q", ErrInvalidChannel, r.Channel));
    }
  } else if (e.Channel == "stable") {
    if (r.Channel != "stable") return Fail(Errorf("%w: %s is a beta release", ErrInvalidChannel, ReleaseKey(r)));
  } else {
    return Fail(Errorf("%w: channel must be %q or %q", ErrInvalidChannel, "stable", "beta"));
  }
  // Catches a prerelease marked stable, which Release::Validate refuses but a Release built in
  // memory may still carry.
  if (r.Version.IsPrerelease() && e.Channel != "beta") {
    return Fail(Errorf("%w: prerelease %s requires beta enrollment", ErrInvalidChannel, r.Version.String()));
  }
  TRY(r.Compatible(e.Runtime));
  // The version must match exactly unless the revocation has none, in which case it covers every
  // version of the adapter.
  if (auto rev = Revocation(r.ID, r.Version)) {
    return Fail(Errorf("%w: %s@%s: %s", ErrReleaseRevoked, r.ID, r.Version.String(), rev->Reason));
  }
  if (auto min = MinimumSafe(r.ID); min && r.Version.Compare(*min) < 0) {
    return Fail(Errorf("%w: %s@%s is below minimum safe version %s", ErrReleaseRevoked, r.ID, r.Version.String(),
                       min->String()));
  }
  int64_t p = r.Rollout ? r.Rollout->PercentOrFull() : 100;
  // The two ends are settled before the cohort is looked at: 0 refuses everyone and 100 needs no
  // cohort.
  if (p <= 0) return Fail(Errorf("%w: rollout is paused", ErrOutsideRollout));
  if (p >= 100) return base::Ok();
  if (e.Cohort.empty()) {
    return Fail(Errorf("%w: %s@%s is at %d%% rollout", ErrCohortRequired, r.ID, r.Version.String(), p));
  }
  // Buckets run from 0 to 99, so p admits buckets 0 to p - 1: bucket 40 is in at 41 and out at 40.
  // Raising the percentage adds installations and never drops one already in.
  if (CohortBucket(r.ID, r.Version, e.Cohort) >= p) {
    return Fail(Errorf("%w: %s@%s is at %d%% rollout", ErrOutsideRollout, r.ID, r.Version.String(), p));
  }
  return base::Ok();
}

// Bad input is refused with its own error before the search, so ErrNoEligibleRelease means the
// request was well formed but no release passed.
base::Result<Release> Catalog::Select(const Selection& s) const {
  TRY(CheckAdapterID(s.ID));
  if (s.Channel != "stable" && s.Channel != "beta") {
    return Fail(Errorf("%w: channel must be %q or %q", ErrInvalidChannel, "stable", "beta"));
  }
  const adapters::Release* best = nullptr;
  std::optional<base::Error> last;
  Eligibility e{s.Runtime, s.Channel, s.Cohort};
  for (const adapters::Release& r : Releases) {
    if (r.ID != s.ID) continue;
    if (auto st = Eligible(r, e); !st) {
      // Overwritten by later refusals, so the final message gives the reason for the last refused
      // release in catalog order, not for the highest version.
      last = st.error();
    } else if (best == nullptr || r.Version.Compare(best->Version) > 0) {
      best = &r;
    }
  }
  if (best != nullptr) return *best;
  // %v keeps the reason as text alone: callers can match ErrNoEligibleRelease here, but not, say,
  // ErrReleaseRevoked.
  if (last) return Fail(Errorf("%w: %v", ErrNoEligibleRelease, *last));
  return Fail(Errorf("%w: no release for %s", ErrNoEligibleRelease, s.ID));
}

std::optional<Release> Catalog::Release(std::string_view id, const Version& v) const {
  for (const adapters::Release& r : Releases) {
    if (r.ID == id && r.Version.ExactEqual(v)) return r;
  }
  return std::nullopt;
}

// An entry for the exact version wins over one without a version, whichever is listed first, so
// the more specific reason is reported. That is why a general match is remembered and the loop
// goes on.
std::optional<Revocation> Catalog::Revocation(std::string_view id, const Version& v) const {
  const adapters::Revocation* any = nullptr;
  for (const adapters::Revocation& r : Revocations) {
    if (r.ID != id) continue;
    if (r.Version) {
      if (r.Version->ExactEqual(v)) return r;
    } else if (any == nullptr) {
      any = &r;
    }
  }
  if (any != nullptr) return *any;
  return std::nullopt;
}

std::optional<Version> Catalog::MinimumSafe(std::string_view id) const {
  for (const adapters::Policy& p : Policies) {
    if (p.ID == id && p.MinimumSafe) return p.MinimumSafe;
  }
  return std::nullopt;
}

}  // namespace kestrova::adapters
