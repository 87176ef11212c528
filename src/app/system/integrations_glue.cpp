// The trust keyrings, the adapter runtime, the release checks, the
// first-party packages and the catalog and timestamp verifiers that the
// integration manager's configuration is built from.
#include "app/system/integrations_glue.h"

#include <algorithm>
#include <map>

#include "api/address.h"
#include "app/app.h"
#include "apply/adapters/recipe/recipe_adapter.h"
#include "apply/adapters/recipe/registry.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/json.h"
#include "base/url.h"
#include "integrations_settings.h"
#include "recipes/recipe.h"
#include "update/build.h"
#include "update/manifest.h"

namespace kestrova::app {

namespace {

// The object form of a keyring member.
struct keyringEntry {
  // Standard base64 text; parseAdapterKeyring stores the decoded 32 bytes in the ring.
  std::string Key;
  base::Time NotAfter;
  bool Retired = false;
  uint64_t MinSequence = 0;
};
KESTROVA_JSON(keyringEntry, M("key", &Self::Key), M("notAfter", &Self::NotAfter), M("retired", &Self::Retired),
              M("minSequence", &Self::MinSequence))

const base::Error& errSigningKey() {
  static const base::Error e = base::Error::New("invalid adapter signing public key");
  return e;
}

// Order counts here: {"a", "b"} and {"b", "a"} are different lists, so a recipe must name its
// variants and hosts in the signed order.
bool sameStrings(const std::vector<std::string>& a, const std::vector<std::string>& b) { return a == b; }

}  // namespace

// Reads a JSON object that maps key ids to keys, each either a bare base64 string or a
// keyringEntry object. One bad member fails the whole text, so a caller never gets part of a ring.
// An object without members gives an empty ring.
base::Result<adapters::Keyring> parseAdapterKeyring(std::string_view text) {
  std::map<std::string, base::json::Raw> members;
  if (base::Status s = base::json::Unmarshal(text, members); !s) {
    return base::Fail(base::Errorf("invalid adapter trust keyring: %w", s.error()));
  }
  adapters::Keyring ring;
  for (const auto& [id, raw] : members) {
    keyringEntry e;
    std::string key;
    // The string form is tried first and leaves the other fields at their defaults: not retired,
    // and a minimum sequence of 0.
    if (base::json::Unmarshal(raw.text, key)) {
      e.Key = key;
    } else if (!base::json::Unmarshal(raw.text, e)) {
      return base::Fail(base::Errorf("invalid adapter trust keyring entry %q", id));
    }
    base::Result<std::string> bytes = base::Base64DecodeStrict(e.Key, base::Base64Encoding::kStd);
    // Undecodable text and a wrong length end in the same error; a key that decodes to 31 bytes is
    // refused just like broken base64.
    if (!bytes || bytes->size() != 32) return base::Fail(errSigningKey());
    ring[id] = adapters::TrustedKey{
        .PublicKey = *bytes, .NotAfter = e.NotAfter, .Retired = e.Retired, .MinSequence = e.MinSequence};
  }
  return ring;
}

// Checks the two rings against each other, then each ring against the app-update keys. A null
// timestamp skips both steps that need that ring, and the release ring is still compared with the
// update keys.
base::Status checkAdapterKeyrings(const adapters::Keyring& release, const adapters::Keyring* timestamp,
                                  const std::vector<std::string>& update_keys) {
  if (timestamp != nullptr) TRY(adapters::CheckKeyrings(release, *timestamp));
  std::vector<std::string> updates;
  for (const std::string& text : update_keys) {
    base::Result<std::string> k = update::ParsePublicKey(text);
    if (k) updates.push_back(*k);
  }
  auto refuse = [&](const adapters::Keyring& ring) -> base::Status {
    for (const auto& [id, key] : ring) {
      for (const std::string& u : updates) {
        // The key bytes are compared, not the ids, so an update key listed under another id is
        // still found. The error names the id it has in the ring.
        if (base::ConstantTimeEqual(key.PublicKey, u)) {
          return base::Fail(
              base::Errorf("adapter key %q is an app-update key; adapter roles need their own keys", id));
        }
      }
    }
    return base::Ok();
  };
  TRY(refuse(release));
  if (timestamp != nullptr) TRY(refuse(*timestamp));
  return base::Ok();
}

// Uses the update key built into the program. When the build has none, the list stays empty and
// just the check between the two rings can fail.
base::Status checkAdapterKeyrings(const adapters::Keyring& release, const adapters::Keyring* timestamp) {
  std::vector<std::string> update_keys;
  if (std::string_view k = update::BuildPublicKey(); !k.empty()) update_keys.emplace_back(k);
  return checkAdapterKeyrings(release, timestamp, update_keys);
}

// Describes what this program offers to adapters: an API version, a version per capability, and
// the app's own version. managerRelease and the catalog's Select judge releases against a Runtime
// of this kind, so a changed name or number here can change which releases count as compatible.
adapters::Runtime adapterRuntime(std::string_view app_version) {
  auto v = [](std::string_view text) {
    base::Result<adapters::Version> p = adapters::ParseVersion(text);
    // Text that does not parse gives a default Version instead of an error, as the lambda has no
    // way to report one.
    return p ? *p : adapters::Version();
  };
  adapters::Runtime rt;
  rt.API = v("1.0.0");
  for (const char* name :
       {"browser.recipe", "browser.recipe.variants", "browser.recipe.smartrecruiters", "browser.recipe.gupy",
        "browser.recipe.workday", "browser.recipe.solides", "browser.recipe.quickin", "browser.recipe.inhire",
        "browser.recipe.recruitee", "browser.recipe.workable"}) {
    rt.Capabilities[name] = v("1.0.0");
  }
  // Set apart from the loop because its version is 1.1.0, not the 1.0.0 the others share.
  rt.Capabilities["browser.recipe.words"] = v("1.1.0");
  // With an app version that does not parse, Desktop keeps its default value and the rest of the
  // runtime is still filled in.
  if (base::Result<adapters::Version> d = adapters::ParseVersion(app_version); d) rt.Desktop = *d;
  return rt;
}

adapters::Runtime adapterRuntime() { return adapterRuntime(appVersion()); }

// Compares the recipe in the package bytes with the signed release, field by field, and returns
// the first mismatch. The fallback manager gets this function as its Validate. A field added to
// the signed metadata is not checked until it is compared here too.
base::Status validateRecipeRelease(const integrations::Release& r, std::string_view data) {
  // Just the success of this call matters; the adapter it builds is dropped, and the recipe is
  // loaded again below for its fields.
  TRY(apply::NewAdapterFromRaw(data));
  TRY_ASSIGN(std::shared_ptr<const recipes::Recipe> recipe, recipes::LoadRecipe(data));
  if (recipe->ID() != r.ID || recipe->Version() != r.Version || recipe->Digest() != r.Digest ||
      recipe->Source() != r.Source) {
    return base::Fail(base::Error::New("signed package metadata does not match the recipe identity"));
  }
  std::vector<std::string> signed_variants = r.Variants;
  // A release that names just the single Variant counts as a list of one: Variant "a" with empty
  // Variants becomes {"a"}. The copy keeps r itself unchanged.
  if (signed_variants.empty() && !r.Variant.empty()) signed_variants.push_back(r.Variant);
  if (signed_variants.empty()) {
    return base::Fail(base::Error::New("signed package metadata has no recipe variants"));
  }
  if (!sameStrings(recipe->Variants(), signed_variants)) {
    return base::Fail(base::Error::New("signed package metadata does not match the recipe variants"));
  }
  // The primary variant has to be the first in the list. With Variants {"a", "b"}, a Variant of
  // "a" or an empty one passes and "b" is refused.
  if (!r.Variant.empty() && r.Variant != signed_variants.front()) {
    return base::Fail(base::Error::New("signed package metadata has an inconsistent primary variant"));
  }
  if (!sameStrings(recipe->Hosts(), r.Hosts)) {
    return base::Fail(base::Error::New("signed site scope does not match recipe hosts"));
  }
  // Refused in both directions, whether the recipe claims the capability without a signature for
  // it or the release signs one the recipe lacks.
  if (recipe->AutoReady() != r.AutoReady) {
    return base::Fail(base::Error::New("signed autonomous-submission capability does not match recipe"));
  }
  TRY_ASSIGN(auto perms, apply::RecipePermissions(data));
  // Policy is text of the form number, colon, digest, as managerRelease writes it. Revision 3 with
  // digest "ab" reads "3:ab", so a change in either part fails. Both format strings must stay the
  // same.
  if (base::Sprintf("%d:%s", perms.first, perms.second) != r.Policy) {
    return base::Fail(base::Error::New("recipe requests a different permission policy than its signed release"));
  }
  return base::Ok();
}

// Sorts the baseline recipes into those whose bytes are at hand and those still to be fetched. A
// single recipe without a host authority fails the whole call, because its policy could not be
// worked out.
base::Result<platformPackages> baselinePlatformPackages() {
  TRY(apply::BundledError());
  platformPackages out;
  for (const apply::BaselineRecipe& b : apply::BaselineRecipes()) {
    std::optional<apply::recipeAuthority> auth = apply::builtinAuthority(b.ID);
    if (!auth) return base::Fail(base::Errorf("baseline recipe %s has no host authority", b.ID));
    integrations::Package p{.ID = b.ID, .Name = b.Name, .Version = b.Version, .Digest = b.Digest,
                            .Policy = apply::recipePolicy(*auth)};
    std::optional<apply::recipePtr> have = apply::BundledRecipe(b.ID, "default");
    // A bundled recipe with the right id but another digest does not count. The package then goes
    // to the download list with Data left empty.
    if (have && (*have)->Digest() == b.Digest) {
      p.Data = (*have)->Raw();
      out.bundled.push_back(std::move(p));
    } else {
      out.download.push_back(std::move(p));
    }
  }
  return out;
}

base::Status installBaseline(const integrations::Package& p) {
  TRY_ASSIGN(apply::recipePtr r, apply::InstallBundled(p.Data));
  if (r->ID() != p.ID || r->Digest() != p.Digest) {
    return base::Fail(base::Error::New("baseline recipe identity mismatch"));
  }
  return base::Ok();
}

namespace {

// A key list of the catalog's older build settings as keyring text.
std::string keyringText(const std::map<std::string, std::string>& keys) {
  // No keys gives empty text rather than an empty JSON object.
  if (keys.empty()) return "";
  std::map<std::string, std::string> ring;
  // Raw key bytes do not fit in JSON text, so they are written in the bare base64 form that
  // parseAdapterKeyring accepts.
  for (const auto& [id, key] : keys) ring[id] = base::Base64Encode(key);
  base::Result<std::string> text = base::json::Marshal(ring);
  return text ? *text : std::string();
}

}  // namespace

// Collects the keyring settings fixed at build time, still unparsed. adapterKeyringTexts then
// settles which form of each ring is used, and parseAdapterKeyring reads the text.
adapterKeyringSettings buildAdapterKeyrings() {
  adapterKeyringSettings s{generated::kReleaseKeyring, generated::kReleaseKeyringB64, generated::kTimestampKeyring,
                           generated::kTimestampKeyringB64};
  // A build that names its keys only in the catalog's key lists trusts the
  // same keys here.
  if (s.release.empty() && s.releaseB64.empty() && s.timestamp.empty() && s.timestampB64.empty()) {
    adapters::Verifier v = adapters::DefaultVerifier();
    std::map<std::string, std::string> ts;
    // Keys maps ids straight to key bytes while TimestampKeys holds a struct per id, so the bytes
    // are taken out to give keyringText the same shape for both.
    for (const auto& [id, key] : v.TimestampKeys) ts[id] = key.PublicKey;
    s.release = keyringText(v.Keys);
    s.timestamp = keyringText(ts);
  }
  return s;
}

// Returns the release text first and the timestamp text second. For each ring the base64 setting
// wins over the plain one when both are set.
base::Result<std::pair<std::string, std::string>> adapterKeyringTexts(const adapterKeyringSettings& s) {
  auto pick = [](const std::string& text, const std::string& b64) -> base::Result<std::string> {
    if (b64.empty()) return text;
    // Broken base64 is an error and does not fall back to the plain text, so a damaged setting
    // cannot go unnoticed.
    base::Result<std::string> d = base::Base64DecodeStrict(b64, base::Base64Encoding::kStd);
    if (!d) return base::Fail(base::Error::New("invalid embedded adapter keyring encoding"));
    return *d;
  };
  TRY_ASSIGN(std::string release, pick(s.release, s.releaseB64));
  TRY_ASSIGN(std::string timestamp, pick(s.timestamp, s.timestampB64));
  return std::pair{std::move(release), std::move(timestamp)};
}

// A URL fixed in the build wins. Otherwise the catalog is looked for on the API's own host, and a
// path in the base URL, such as "/v1", is dropped. The result is empty when the base URL does not
// parse or has no host.
std::string adapterCatalogURL() {
  if (std::string_view fixed = generated::kCatalogURL; !fixed.empty()) return std::string(fixed);
  base::Result<base::url::URL> u = base::url::Parse(api::defaultBaseURL());
  if (!u || u->Host.empty()) return "";
  return u->Scheme + "://" + u->Host + "/adapters/catalog.json";
}

// Builds a manager around the first-party packages, using c for the directory and the connection
// settings. An error from baselinePlatformPackages ends it before anything is loaded.
base::Result<std::shared_ptr<integrations::Manager>> fallbackPlatformManager(const integrations::Config& c) {
  TRY_ASSIGN(platformPackages lists, baselinePlatformPackages());
  std::vector<integrations::Package> loaded = integrations::LoadBaseline(c.Dir, lists.download, installBaseline);
  integrations::Config f;
  f.Bundled = lists.bundled;
  f.Bundled.insert(f.Bundled.end(), loaded.begin(), loaded.end());
  for (const integrations::Package& p : lists.download) {
    // Packages are matched by id. If A and B need downloading and just A was loaded from the
    // directory, A joins Bundled and B stays in Baseline.
    bool have = std::any_of(loaded.begin(), loaded.end(), [&](const integrations::Package& l) { return l.ID == p.ID; });
    if (!have) f.Baseline.push_back(p);
  }
  f.Install = installBaseline;
  f.Validate = validateRecipeRelease;
  // These five fields are carried over from c. Verify and VerifyTimestamp are not among them and
  // keep their defaults.
  f.CatalogURL = c.CatalogURL;
  f.Client = c.Client;
  f.Credentials = c.Credentials;
  f.RecipeURL = c.RecipeURL;
  f.LogBaselineError = c.LogBaselineError;
  return integrations::Manager::New(std::move(f));
}

// ---- verifiers ----

namespace {

// The largest recipe package a release may name and still be installed.
constexpr int64_t kMaxRecipeBytes = 256 * 1024;

// Revoked by name, or below the id's minimum safe version.
bool revokedIn(const adapters::Catalog& c, const std::string& id, const adapters::Version& v) {
  if (c.Revocation(id, v).has_value()) return true;
  std::optional<adapters::Version> min = c.MinimumSafe(id);
  // The minimum itself passes: with a minimum of 1.2.0, version 1.1.9 counts as revoked and 1.2.0
  // does not. An id without a minimum is judged by name alone.
  return min && v.Compare(*min) < 0;
}

// Flattens a verified release into the manager's form. Releases that are revoked or cannot run are
// marked, not dropped, so the manager can still list them.
integrations::Release managerRelease(const adapters::Catalog& c, const adapters::Release& r,
                                     const adapters::Runtime& rt) {
  integrations::Release m;
  m.ID = r.ID;
  m.Name = r.DisplayName();
  m.Version = r.Version.String();
  m.Digest = r.SHA256;
  m.URL = r.URL;
  m.Size = r.Size;
  m.Notes = r.Notes;
  m.Channel = r.Channel;
  // All three conditions must hold: the runtime fits, the channel is stable or beta, and the size
  // is within the limit. A package of exactly 262144 bytes passes and one of 262145 does not.
  m.Compatible = static_cast<bool>(r.Compatible(rt)) && (r.Channel == "stable" || r.Channel == "beta") &&
                 r.Size <= kMaxRecipeBytes;
  m.Revoked = revokedIn(c, r.ID, r.Version);
  m.Policy = base::Sprintf("%d:%s", r.Permissions.Revision, r.Permissions.Digest);
  m.Source = r.Source;
  // Taking the first variant as primary keeps the rule that validateRecipeRelease enforces.
  if (!r.Variants.empty()) m.Variant = r.Variants.front();
  m.Variants = r.Variants;
  m.Hosts = r.Hosts;
  m.AutoReady = r.AutoReady;
  m.Prerelease = r.Version.IsPrerelease();
  return m;
}

adapters::Verifier verifierOf(const adapters::Keyring& release, const adapters::Keyring& timestamp,
                              const base::Time& now) {
  adapters::Verifier v;
  v.TrustedKeys = release;
  v.TimestampKeys = timestamp;
  // The clock is frozen at the caller's time, so every check in one verification sees the same
  // instant.
  v.Now = [now] { return now; };
  return v;
}

}  // namespace

// Makes the function that turns signed catalog bytes into the manager's Catalog. It verifies
// first, then converts the releases, picks one per id for each channel, and last adds the
// program's own packages. The options are moved into a shared constant object, so copies of the
// function share them and the caller's originals may go away.
decltype(integrations::Config::Verify) catalogVerifier(catalogVerifierOptions o) {
  auto opts = std::make_shared<const catalogVerifierOptions>(std::move(o));
  return [opts](std::string_view bytes, std::string_view signature, base::Time now,
                const integrations::Trust& trust, bool cached) -> base::Result<integrations::Catalog> {
    adapters::Verifier v = verifierOf(opts->release, opts->timestamp, now);
    v.MaxLifetime = opts->lifetime;
    TRY_ASSIGN(std::string sig, adapters::ParseSignature(signature));
    // The caller's last trust record goes along with the bytes, and expiry is tolerated just for a
    // cached catalog.
    adapters::SignedCatalog req{.Bytes = std::string(bytes),
                                .Signature = sig,
                                .Trust = {.Sequence = trust.Sequence, .Hash = trust.Hash, .IssuedAt = trust.IssuedAt},
                                .AllowExpired = cached};
    TRY_ASSIGN(adapters::VerifiedCatalog vc, v.VerifyCatalog(req));
    integrations::Catalog out;
    out.Sequence = vc.Catalog.Sequence;
    out.IssuedAt = vc.Catalog.IssuedAt;
    out.Expires = vc.Catalog.ExpiresAt;
    std::vector<std::string> ids;
    for (const adapters::Release& r : vc.Catalog.Releases) {
      // One release lacking a source, variants or hosts refuses the entire catalog, not just that
      // entry.
      if (r.Source.empty() || r.Variants.empty() || r.Hosts.empty()) {
        return base::Fail(base::Error::New("recipe releases require a source and at least one selected variant"));
      }
      out.Releases.push_back(managerRelease(vc.Catalog, r, opts->runtime));
      // Several versions can share an id, so each id is kept once, in the order first seen, and
      // selection runs once for it.
      if (std::find(ids.begin(), ids.end(), r.ID) == ids.end()) ids.push_back(r.ID);
    }
    for (const std::string& id : ids) {
      // The installation id serves as the cohort, so the choice can differ between installations
      // reading the same catalog.
      adapters::Selection s{.ID = id, .Runtime = opts->runtime, .Channel = "stable", .Cohort = opts->installID};
      if (base::Result<adapters::Release> r = vc.Catalog.Select(s); r) {
        out.Selected[id] = r->SHA256;
      } else {
        // No release this program can run: the newest stable one still
        // shows which release is current.
        for (const integrations::Release& m : out.Releases) {
          if (m.ID == id && !m.Compatible && m.Channel == "stable" && !m.Revoked) out.Selected[id] = m.Digest;
        }
      }
      // The same selection is run again with just the channel changed; runtime and cohort stay as
      // they were.
      s.Channel = "beta";
      if (base::Result<adapters::Release> r = vc.Catalog.Select(s); r) {
        out.BetaSelected[id] = r->SHA256;
      } else if (auto it = out.Selected.find(id); it != out.Selected.end()) {
        // Without a beta pick, the beta channel follows the stable entry, which may be an
        // incompatible release chosen above for display.
        out.BetaSelected[id] = it->second;
      } else {
        // Reached when the id has neither a beta pick nor a stable entry. The channel is not
        // tested here, so an incompatible beta release can be shown.
        for (const integrations::Release& m : out.Releases) {
          if (m.ID == id && !m.Compatible && !m.Revoked) {
            out.BetaSelected[id] = m.Digest;
            break;
          }
        }
      }
    }
    // The program's own packages are listed too, once each.
    const size_t listed = out.Releases.size();
    for (const integrations::Package& p : opts->packages) {
      // Both id and digest must match, so a package whose id is in the catalog under another
      // digest still gets its own entry. begin() is taken anew on each pass because push_back may
      // move the vector.
      bool there = std::any_of(out.Releases.begin(), out.Releases.begin() + static_cast<std::ptrdiff_t>(listed),
                               [&](const integrations::Release& m) { return m.ID == p.ID && m.Digest == p.Digest; });
      if (there) continue;
      // The version is needed for the revocation check, so a package version that does not parse
      // fails the whole call.
      TRY_ASSIGN(adapters::Version v, adapters::ParseVersion(p.Version));
      integrations::Release m;
      m.ID = p.ID;
      m.Version = p.Version;
      m.Digest = p.Digest;
      m.Channel = "stable";
      m.Compatible = true;
      // The catalog can revoke the program's own packages too, by name or through a minimum
      // version, though they are marked compatible without a test.
      m.Revoked = revokedIn(vc.Catalog, p.ID, v);
      m.Policy = p.Policy;
      // Added after the selection loop, so these entries are listed but never considered for
      // Selected or BetaSelected.
      out.Releases.push_back(std::move(m));
    }
    return out;
  };
}

// Makes the function that checks a signed timestamp and returns it with the trust record that
// follows from it. Both rings live in one shared constant pair, so copies of the function share
// them.
decltype(integrations::Config::VerifyTimestamp) timestampVerifier(adapters::Keyring release,
                                                                  adapters::Keyring timestamp) {
  auto rings = std::make_shared<const std::pair<adapters::Keyring, adapters::Keyring>>(std::move(release),
                                                                                      std::move(timestamp));
  return [rings](std::string_view bytes, std::string_view signature, std::optional<std::string_view> catalog,
                 base::Time now, const integrations::TimestampTrust& trust, base::Time floor,
                 bool cached) -> base::Result<integrations::VerifiedTimestamp> {
    adapters::Verifier v = verifierOf(rings->first, rings->second, now);
    // Timestamps get a lifetime limit of seven days, set here, while the catalog's limit comes
    // from the options.
    v.MaxTimestampLifetime = 7 * 24 * base::Hour;
    TRY_ASSIGN(std::string sig, adapters::ParseSignature(signature));
    adapters::SignedTimestamp req{
        .Bytes = std::string(bytes),
        .Signature = sig,
        .Trust = {.Sequence = trust.Sequence, .Hash = trust.Hash, .IssuedAt = trust.IssuedAt, .KeyID = trust.KeyID,
                  .Key = trust.Key},
        .AllowExpired = cached,
        .CatalogBytes = catalog ? std::string(*catalog) : std::string(),
        .ClockFloor = floor};
    TRY_ASSIGN(adapters::VerifiedTimestamp vt, v.VerifyTimestamp(req));
    // A timestamp vouches only for catalogs issued before it.
    if (vt.Timestamp.IssuedAt.Before(floor)) {
      // An equal time passes: with a floor of 10:00, a timestamp from 10:00 is accepted and one
      // from 09:59 is refused. The error wraps ErrTimestampOlder, so callers can tell this case
      // from other failures.
      return base::Fail(base::Errorf("%w: issued at %s, before the catalog it vouches for (%s)",
                                     adapters::ErrTimestampOlder, base::FormatRFC3339(vt.Timestamp.IssuedAt.UTC()),
                                     base::FormatRFC3339(floor.UTC())));
    }
    integrations::Timestamp ts{.Sequence = vt.Timestamp.Sequence,
                               .IssuedAt = vt.Timestamp.IssuedAt,
                               .Expires = vt.Timestamp.ExpiresAt,
                               .CatalogSequence = vt.Timestamp.CatalogSequence,
                               .CatalogHash = vt.Timestamp.CatalogSHA256,
                               .CatalogSize = vt.Timestamp.CatalogSize};
    // The new trust record is handed back, not stored. The function keeps no state between calls,
    // so the caller must pass the record in again next time.
    integrations::TimestampTrust next{.Sequence = vt.Trust.Sequence, .Hash = vt.Trust.Hash,
                                      .IssuedAt = vt.Trust.IssuedAt, .KeyID = vt.Trust.KeyID, .Key = vt.Trust.Key};
    return integrations::VerifiedTimestamp{ts, next};
  };
}

}  // namespace kestrova::app
