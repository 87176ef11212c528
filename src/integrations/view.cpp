// The state view the user interface receives.
#include <algorithm>

#include "integrations/manager.h"

namespace kestrova::integrations {
namespace {

constexpr std::string_view kPolicyChanged =
    "The permission policy changed without a new package version. Check for an updated release.";
constexpr std::string_view kBetaBlocked =
    "Beta updates are disabled. The installed beta cannot run until a stable integration update "
    "is reviewed and approved, or beta updates are enabled again.";
constexpr std::string_view kExpired =
    "Integration security metadata expired. Check for updates before applying.";

// Replaces status, text and code together, so when several checks in refreshLocked fail for one
// entry, the last one to call this decides what the user sees.
void setError(IntegrationInfo& e, std::string_view text, std::string_view code) {
  e.Status = "error";
  e.Error = std::string(text);
  e.ErrorCode = std::string(code);
}

}  // namespace

// Rebuilds the stored view from the saved state, the catalog and the package maps. The caller must
// hold mu exclusively, because State copies the same fields under a shared lock. Within an entry
// the order of the checks is their priority: each later check may overwrite the status left by an
// earlier one.
void Manager::refreshLocked() {
  ++rev;
  state.AutoUpdate = d.AutoUpdate;
  state.BetaEnabled = d.BetaEnabled;
  state.LastChecked = d.LastChecked;
  state.Recipes = recipesLocked();
  if (state.Recipes.empty() || state.Recipes == "sign_in") state.RecipesError.clear();

  // An id can be bundled, missing and in the catalog at once; the set folds these into one entry.
  std::set<std::string> ids;
  for (const auto& [id, p] : bundled) ids.insert(id);
  for (const auto& [id, p] : missing) ids.insert(id);
  for (const Release& r : cat.Releases) ids.insert(r.ID);
  const bool expired = expiredLocked();

  state.Integrations.clear();
  for (const std::string& id : ids) {
    Package p;
    if (auto b = bundled.find(id); b != bundled.end()) p = b->second;
    auto miss = missing.find(id);
    if (miss != missing.end()) p.Name = miss->second.Name;

    IntegrationInfo e;
    e.ID = id;
    e.Name = p.Name.empty() ? id : p.Name;
    e.Channel = "stable";
    e.Status = "bundled";
    const std::string a = activeLocked(id);
    if (const Release* r = a.empty() ? nullptr : releaseLocked(id, a)) e.Beta = r->beta();
    // Without the empty check, a package with no digest would match an id that has nothing active,
    // since both strings are empty.
    if (!p.Digest.empty() && p.Digest == a) e.InstalledVersion = p.Version;

    std::vector<const Release*> candidates, current;
    for (const Release& r : cat.Releases) {
      if (r.ID != id) continue;
      // A name still equal to the id means no package supplied one, so the first release name that
      // differs from the id is kept.
      if (e.Name == id && !r.Name.empty()) e.Name = r.Name;
      if (!a.empty() && r.Digest == a) {
        e.InstalledVersion = r.Version;
        e.Status = r.Revoked ? "revoked" : "current";
        current.push_back(&r);
      } else {
        candidates.push_back(&r);
      }
    }
    candidates.insert(candidates.end(), current.begin(), current.end());
    const std::string selected = selectedLocked(id);
    for (const Release* r : candidates) {
      // With nothing selected, the Available fields stay blank and the status set so far stands.
      if (selected.empty() || r->Digest != selected) continue;
      e.AvailableVersion = r->Version;
      e.AvailableDigest = r->Digest;
      e.AvailablePolicy = r->Policy;
      e.Notes = r->Notes;
      e.Channel = r->Channel;
      e.Hosts = r->Hosts;
      e.AutomaticSubmission = r->AutoReady;
      const bool approved = policyApprovedLocked(id, r->Policy);
      e.RequiresApproval = !approved;
      // Revocation is tested first, so a revoked release is never offered, even if it is also
      // incompatible or already approved.
      if (r->Revoked) {
        e.Status = "revoked";
      } else if (!r->Compatible) {
        e.Status = "app_update_required";
      } else if (r->Digest == a) {
        // An approved active release keeps the "current" status from the loop above.
        if (!approved) setError(e, kPolicyChanged, "policy_changed");
      } else {
        // The pending value must equal the key built from this digest and policy. A request
        // recorded for another release shows as "available".
        auto pend = d.Pending.find(id);
        e.Status = pend != d.Pending.end() && pend->second == pendingKey(r->Digest, r->Policy)
                       ? "waiting"
                       : "available";
      }
      break;
    }
    if (auto le = lastErr.find(id); le != lastErr.end() && !le->second.empty()) {
      setError(e, le->second, "update_failed");
    }
    if (e.Beta && !d.BetaEnabled) setError(e, kBetaBlocked, "beta_blocked");
    // An active bundled package is exempt from expiry, because its digest equals the active one.
    if (expired && p.Digest != a) setError(e, kExpired, "expired");
    // Comes last so that a package that still has to be downloaded hides the errors above. The
    // fields are set directly because setError would force the status to "error".
    if (miss != missing.end() && miss->second.Digest == a) {
      e.Status = "not_downloaded";
      e.Error = ErrNotDownloaded.Message();
      e.ErrorCode = state.Recipes == "sign_in" ? "sign_in" : "not_downloaded";
      if (e.InstalledVersion.empty()) e.InstalledVersion = miss->second.Version;
    }
    state.Integrations.push_back(std::move(e));
  }
  std::sort(state.Integrations.begin(), state.Integrations.end(),
            [](const IntegrationInfo& x, const IntegrationInfo& y) { return x.ID < y.ID; });
}

// Expiry depends on the clock, so it is laid over the copy at read time. It shows up without a
// refresh, and this call leaves the stored state untouched.
IntegrationState Manager::State() const {
  std::shared_lock lock(mu);
  IntegrationState v = state;  // the list and each entry's hosts are copies
  if (trustErr) {
    v.Error = trustErr->Message();
    v.ErrorCode = "trust";
  }
  if (expiredLocked()) {
    v.Expired = true;
    v.ClockBehind = clockBehindLocked();
    for (IntegrationInfo& e : v.Integrations) {
      const std::string a = activeLocked(e.ID);
      auto b = bundled.find(e.ID);
      auto m = missing.find(e.ID);
      // A bundled or missing package that is the active one keeps its own status when the metadata
      // expires.
      const bool builtin = (b != bundled.end() && b->second.Digest == a) ||
                           (m != missing.end() && m->second.Digest == a);
      if (!builtin) setError(e, kExpired, "expired");
    }
  }
  return v;
}

// Takes mu itself, so it must not be called with the lock held. An unknown id changes nothing, and
// the next refreshLocked discards the mark.
void Manager::setStatus(std::string_view id, std::string_view status, std::string_view error) {
  std::unique_lock lock(mu);
  for (IntegrationInfo& e : state.Integrations) {
    if (e.ID != id) continue;
    e.Status = std::string(status);
    e.Error = std::string(error);
  }
}

}  // namespace kestrova::integrations
