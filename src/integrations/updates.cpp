// Updates, approvals, staging and the verification of packages before use.
//
// A platform moves to a newer release only when the release is selected for
// this installation, compatible, not revoked, on a channel the user allows
// and its site-access policy is approved (or the user approved exactly this
// release). Downloads run without locks; every commit re-checks what it
// relies on under the write lock, because the catalog or the settings may
// have moved meanwhile. Active packages change only under the install hold,
// so no application runs while a platform's package is swapped.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/format.h"
#include "integrations/manager.h"

namespace kestrova::integrations {

namespace {

// Takes a release from the catalog through download, pending and active, and verifies packages as
// they are handed out. Network operations take the net slot first, then op for a commit, then mu,
// with pinMu innermost; keep that order. Methods ending in Locked expect mu to be held, except
// updateLocked, which expects the net slot and takes mu itself. The settings in d are changed
// under the write lock and saved at once, and a failed save puts the old values back. Files are
// deleted only after the state that no longer needs them is saved.
base::Status joined(std::vector<base::Error> errs) {
  if (errs.empty()) return base::Ok();
  return base::Fail(base::Join(std::move(errs)));
}

// The catalog lists this id and digest as a beta release.
bool listedBeta(const Catalog& cat, std::string_view id, std::string_view digest) {
  // A digest the catalog does not list is not beta by this test, so a package that dropped out of
  // the catalog passes.
  return std::any_of(cat.Releases.begin(), cat.Releases.end(),
                     [&](const Release& r) { return r.ID == id && r.Digest == digest && r.beta(); });
}

// Some release with this id and digest is beta, incompatible or revoked.
bool listedUnusable(const Catalog& cat, std::string_view id, std::string_view digest) {
  // Unlisted gives false here too, which is what lets a bundled package the catalog does not
  // mention serve as a fallback.
  return std::any_of(cat.Releases.begin(), cat.Releases.end(), [&](const Release& r) {
    return r.ID == id && r.Digest == digest && (r.beta() || !r.Compatible || r.Revoked);
  });
}

// A missing key gives an empty string, so callers can compare the result directly without testing
// for presence first.
std::string lookup(const std::map<std::string, std::string>& m, std::string_view key) {
  auto it = m.find(std::string(key));
  return it == m.end() ? std::string() : it->second;
}

// Runs on every way out of a scope.
template <class F>
struct atExit {
  // Runs from the destructor and so also covers the early returns, including those inside TRY.
  // Destructors are noexcept by default, so a throw from f would end the process.
  F f;
  ~atExit() { f(); }
};
template <class F>
atExit(F) -> atExit<F>;

// The install hold, given back when the scope ends.
struct heldInstall {
  std::function<void()> release;
  // True from the start, so that a configuration without a Hold function goes ahead as if the hold
  // had been given.
  bool taken = true;
  ~heldInstall() {
    if (taken && release) release();
  }
};

// Fills just what a swap to the bundled package needs. With no URL or size such a release cannot
// go through stage(), so its job must be marked as a fallback.
Release fallbackRelease(const Package& p) {
  Release r;
  r.ID = p.ID;
  r.Version = p.Version;
  r.Digest = p.Digest;
  r.Policy = p.Policy;
  return r;
}

}  // namespace

// ---- terms ----

bool Manager::eligibleLocked(const Release& r, queueMode mode, const std::optional<approval>& a,
                             bool* needs_approval) const {
  // Cleared first and set only at the very end, so a release refused on other grounds is not
  // reported as waiting for approval.
  if (needs_approval != nullptr) *needs_approval = false;
  // The release must be the selected one and not already running. The empty digest is refused
  // first because it could equal an empty selection.
  if (r.Digest.empty() || r.Digest != selectedLocked(r.ID) || r.Digest == activeLocked(r.ID)) return false;
  if (!r.Compatible || r.Revoked) return false;
  if (r.beta() && !d.BetaEnabled) return false;
  // The key joins digest and policy, so an earlier approval stops counting when the same package
  // comes with a different site-access policy.
  const bool pending = lookup(d.Pending, r.ID) == pendingKey(r.Digest, r.Policy);
  // Resuming finishes what was already pending; an approved policy alone does not start a new
  // update in this mode.
  if (mode == queueMode::pendingOnly) return pending;
  if (pending) return true;
  // All three parts must match, so this approval does not carry over to another release or policy
  // of the same platform.
  if (a && a->id == r.ID && a->digest == r.Digest && a->policy == r.Policy) return true;
  if (policyApprovedLocked(r.ID, r.Policy)) return true;
  if (needs_approval != nullptr) *needs_approval = true;
  return false;
}

// The same terms as eligibleLocked without the approval. CheckOne adds its own approval test, and
// pruneLocked needs none, as its entries were let in earlier.
bool Manager::stageableLocked(std::string_view id, std::string_view digest, std::string_view policy) const {
  if (digest.empty() || digest == activeLocked(id) || digest != selectedLocked(id)) return false;
  return std::any_of(cat.Releases.begin(), cat.Releases.end(), [&](const Release& r) {
    return r.ID == id && r.Digest == digest && r.Policy == policy && r.Compatible && !r.Revoked &&
           (!r.beta() || d.BetaEnabled);
  });
}

// Accepts a package by current policy, by its pending entry, or by a grant recorded when it was
// applied. Say digest A ran with policy P1 and B then replaced it with P2: Approved now holds P2,
// but Grants still maps A to P1, so a preview pinned to A keeps working.
bool Manager::pinApprovedLocked(std::string_view id, std::string_view digest, std::string_view policy) const {
  if (policyApprovedLocked(id, policy)) return true;
  if (lookup(d.Pending, id) == pendingKey(digest, policy)) return true;
  auto g = d.Grants.find(std::string(id));
  if (g == d.Grants.end()) return false;
  auto p = g->second.find(std::string(digest));
  return p != g->second.end() && p->second == policy;
}

// Reads and hashes the whole file at each call, with mu held. A missing, oversized or altered file
// gives false.
bool Manager::cachedOKLocked(std::string_view dg) const {
  if (!validDigest(dg) || c.Dir.empty()) return false;
  base::Result<std::string> bytes = readBounded(packagePath(dg), kMaxPackageBytes);
  return bytes && digest(*bytes) == dg;
}

// Bundled packages need no file, and a missing baseline has its own download in Check, so neither
// counts as damage. ResumePending asks this so that a damaged file gets attention even when no
// update is pending.
bool Manager::needsRepairLocked() const {
  for (const auto& [id, dg] : d.Active) {
    auto b = bundled.find(id);
    if (b != bundled.end() && b->second.Digest == dg) continue;
    auto m = missing.find(id);
    if (m != missing.end() && m->second.Digest == dg) continue;
    if (!cachedOKLocked(dg)) return true;
  }
  return false;
}

// Whatever is left out of this set loses its grants and its cached file, so a new place that
// stores digests must be added here.
std::set<std::string> Manager::keepLocked() const {
  std::set<std::string> keep;
  for (const auto& [id, dg] : d.Active) keep.insert(dg);
  for (const auto& [id, dg] : d.Previous) keep.insert(dg);
  for (const auto& [id, key] : d.Pending) keep.emplace(keyDigest(key));
  for (const auto& [id, key] : d.Staged) keep.emplace(keyDigest(key));
  for (const auto& [id, p] : bundled) keep.insert(p.Digest);
  for (const auto& [id, p] : missing) keep.insert(p.Digest);
  // Pins have their own mutex because they are added by readers that hold mu just for sharing.
  std::lock_guard l(pinMu);
  keep.insert(pinned.begin(), pinned.end());
  return keep;
}

// Gives nothing when the bundled package is already active, its policy is not approved, or the
// catalog lists it as beta, incompatible or revoked. Beta is refused here even when the user
// allows betas.
std::optional<Package> Manager::bundledFallbackLocked(std::string_view id) const {
  auto b = bundled.find(std::string(id));
  if (b == bundled.end()) return std::nullopt;
  const Package& p = b->second;
  if (p.Digest == activeLocked(id)) return std::nullopt;
  if (!policyApprovedLocked(id, p.Policy)) return std::nullopt;
  if (listedUnusable(cat, id, p.Digest)) return std::nullopt;
  return p;
}

// Tries the selected release first and the bundled one second.
std::optional<std::string> Manager::stableFallbackLocked(std::string_view id) const {
  std::vector<std::string> candidates;
  if (std::string s = lookup(cat.Selected, id); !s.empty()) candidates.push_back(s);
  auto b = bundled.find(std::string(id));
  // Keeps the bundled digest from being tried twice when it is also the selected one.
  if (b != bundled.end() && (candidates.empty() || candidates.front() != b->second.Digest)) {
    candidates.push_back(b->second.Digest);
  }
  for (const std::string& dg : candidates) {
    // The bundled package comes with its bytes, so it needs no cache file. If it fails these
    // terms, it is not given a second chance through the catalog below.
    if (b != bundled.end() && dg == b->second.Digest) {
      if (policyApprovedLocked(id, b->second.Policy) && !listedUnusable(cat, id, dg)) return dg;
      continue;
    }
    for (const Release& r : cat.Releases) {
      if (r.ID != id || r.Digest != dg) continue;
      // The cache test stands last because it reads the file from disk.
      if (!r.beta() && r.Compatible && !r.Revoked && policyApprovedLocked(id, r.Policy) && cachedOKLocked(dg)) {
        return dg;
      }
    }
  }
  return std::nullopt;
}

// Both maps have to be cleared: a beta left in Pending would be taken up again once betas are
// allowed.
void Manager::clearPendingBetaLocked() {
  auto drop = [&](std::map<std::string, std::string>& m) {
    std::erase_if(m, [&](const auto& e) { return listedBeta(cat, e.first, keyDigest(e.second)); });
  };
  drop(d.Pending);
  drop(d.Staged);
}

// Drops entries that can no longer be applied: already active, no longer selected, revoked, or
// with a changed policy. If A is pending and the catalog now selects B, the entry for A goes.
void Manager::pruneLocked() {
  auto prune = [&](std::map<std::string, std::string>& m) {
    std::erase_if(m, [&](const auto& e) { return !stageableLocked(e.first, keyDigest(e.second), keyPolicy(e.second)); });
  };
  prune(d.Pending);
  prune(d.Staged);
}

// Run after pruneLocked, because keepLocked counts pending and staged digests and stale ones would
// keep their grants alive.
void Manager::pruneGrantsLocked() {
  const std::set<std::string> keep = keepLocked();
  for (auto it = d.Grants.begin(); it != d.Grants.end();) {
    std::erase_if(it->second, [&](const auto& e) { return !keep.contains(e.first); });
    // erase returns the next entry, so the loop must not advance again after removing a platform
    // with no grants left.
    it = it->second.empty() ? d.Grants.erase(it) : std::next(it);
  }
}

void Manager::removeUnreferencedLocked() {
  if (c.Dir.empty()) return;
  namespace fs = std::filesystem;
  // The error_code form keeps a missing folder from throwing; then there is nothing to remove.
  std::error_code ec;
  fs::directory_iterator it(fs::path(c.Dir) / "packages", ec);
  if (ec) return;
  const std::set<std::string> keep = keepLocked();
  for (const fs::directory_entry& e : it) {
    std::error_code kind;
    if (e.is_directory(kind)) continue;
    const std::string name = e.path().filename().string();
    if (!name.ends_with(".json")) continue;
    const std::string dg = name.substr(0, name.size() - 5);
    // Only names of the form digest.json are candidates, so temporary or foreign files in the
    // folder are left alone.
    if (!validDigest(dg) || keep.contains(dg)) continue;
    std::error_code rm;
    fs::remove(e.path(), rm);  // a file that stays is tried again at the next prune
  }
}

// Takes pinMu alone, so it can be called with mu held for sharing or for writing.
void Manager::pin(std::string_view dg) const {
  std::lock_guard l(pinMu);
  pinned.emplace(dg);
}

// ---- the queue ----

std::pair<std::vector<Manager::updateJob>, bool> Manager::queueLocked(queueMode mode, std::string_view id,
                                                                     const std::optional<approval>& a) const {
  // Two passes: first active packages whose cached file is damaged, then releases that would be
  // updates.
  std::vector<updateJob> jobs;
  bool needs = false;
  for (const auto& [aid, dg] : d.Active) {
    if (mode == queueMode::one && aid != id) continue;
    auto b = bundled.find(aid);
    if (b != bundled.end() && b->second.Digest == dg) continue;
    auto m = missing.find(aid);
    if (m != missing.end() && m->second.Digest == dg) continue;
    if (cachedOKLocked(dg)) continue;
    // A repair fetches the same digest again, so the release must still be listed, usable and
    // approved. Otherwise the bundled package is the way out.
    const Release* r = releaseLocked(aid, dg);
    if (r != nullptr && r->Compatible && !r->Revoked && (!r->beta() || d.BetaEnabled) &&
        policyApprovedLocked(aid, r->Policy)) {
      jobs.push_back({*r, true, false});
    } else if (std::optional<Package> p = bundledFallbackLocked(aid)) {
      jobs.push_back({fallbackRelease(*p), false, true});
    }
  }
  for (const Release& r : cat.Releases) {
    if (mode == queueMode::one && r.ID != id) continue;
    bool need = false;
    if (eligibleLocked(r, mode, a, &need)) {
      jobs.push_back({r, false, false});
    } else if (need) {
      // Remembered rather than returned as an error, since other platforms in the queue can still
      // go ahead.
      needs = true;
    }
  }
  // Stable, so that for one platform the repair queued in the first pass stays ahead of its
  // update.
  std::stable_sort(jobs.begin(), jobs.end(), [](const updateJob& x, const updateJob& y) { return x.r.ID < y.r.ID; });
  return {std::move(jobs), needs};
}

base::Status Manager::updateLocked(const base::Context& ctx, queueMode mode, std::string_view id,
                                   const std::optional<approval>& a) {
  // Declared first so that it runs last, after the locks taken further down are released. Below
  // them it would try to lock mu while this thread still holds it.
  atExit refresh{[this] {
    std::unique_lock l(mu);
    refreshLocked();
  }};
  std::vector<updateJob> jobs;
  bool needs = false;
  {
    std::shared_lock l(mu);
    if (!state.Enabled) return base::Fail(ErrUpdatesDisabled);
    if (cat.Expires.IsZero() || expiredLocked()) return base::Fail(ErrStale);
    std::tie(jobs, needs) = queueLocked(mode, id, a);
  }
  if (mode == queueMode::one) {
    // Repairs and fallbacks are not counted, so they cannot hide that the real update waits for
    // the user's approval.
    bool any_update =
        std::any_of(jobs.begin(), jobs.end(), [](const updateJob& j) { return !j.repair && !j.fallback; });
    if (!any_update && needs) return base::Fail(base::Errorf("%w: %s", ErrNeedsReview, id));
    if (jobs.empty()) return base::Fail(ErrNoCompatibleUpdate);
  }

  // Download phase: no lock held.
  std::vector<base::Error> errs;
  std::vector<updateJob> ready;
  for (const updateJob& job : jobs) {
    // A cancelled run ends before anything becomes pending. Packages already fetched stay in the
    // cache, where the next run finds them.
    if (base::Status s = ctx.Err(); !s) {
      errs.push_back(s.error());
      return joined(std::move(errs));
    }
    if (job.fallback) {
      ready.push_back(job);
      continue;
    }
    setStatus(job.r.ID, "downloading", "");
    // The bytes themselves are not used here. What counts is that the package is now in the cache
    // or known to be bundled.
    base::Result<std::string> staged = stage(ctx, job.r);
    if (staged) {
      ready.push_back(job);
      continue;
    }
    // When the damaged package cannot be fetched again, the bundled one may replace it. The terms
    // are read afresh, as they may have changed during the download.
    if (job.repair) {
      std::optional<Package> fb;
      {
        std::shared_lock l(mu);
        fb = bundledFallbackLocked(job.r.ID);
      }
      if (fb) {
        ready.push_back({fallbackRelease(*fb), false, true});
        continue;
      }
    }
    {
      // One platform's failure is noted and the loop goes on with the others; the errors are
      // joined at the end.
      std::unique_lock l(mu);
      lastErr[job.r.ID] = staged.error().Message();
    }
    errs.push_back(base::Errorf("%s: %w", job.r.ID, staged.error()));
  }
  // Catches a cancellation during the last download, which the test at the top of the loop would
  // miss.
  if (base::Status s = ctx.Err(); !s) {
    errs.push_back(s.error());
    return joined(std::move(errs));
  }

  // Commit phase: the approved updates become pending.
  std::lock_guard order(op);
  std::vector<updateJob> apply;
  {
    std::unique_lock l(mu);
    const std::map<std::string, std::string> pending_before = d.Pending;
    bool changed = false;
    for (const updateJob& job : ready) {
      // The active digest stays the same, so a repair is done once its file is back and has
      // nothing to commit.
      if (job.repair) {
        lastErr.erase(job.r.ID);
        continue;
      }
      if (job.fallback) {
        apply.push_back(job);
        continue;
      }
      // The same test as in the queue, made again because the catalog or settings may have moved
      // while no lock was held.
      if (eligibleLocked(job.r, mode, a, nullptr)) {
        const std::string key = pendingKey(job.r.Digest, job.r.Policy);
        // A resumed update is already pending with this key, and then no save is needed.
        if (lookup(d.Pending, job.r.ID) != key) {
          d.Pending[job.r.ID] = key;
          changed = true;
        }
        apply.push_back(job);
      } else {
        lastErr[job.r.ID] = std::string(kChangedDuringUpdate);
        errs.push_back(base::Errorf("%s: %s", job.r.ID, kChangedDuringUpdate));
      }
    }
    if (changed) {
      if (base::Status s = saveLocked(); !s) {
        // Memory goes back to match the disk, so an update that was not recorded is not applied
        // either.
        d.Pending = pending_before;
        for (const updateJob& job : apply) lastErr[job.r.ID] = s.error().Message();
        errs.push_back(s.error());
        return joined(std::move(errs));
      }
    }
  }
  if (apply.empty()) return joined(std::move(errs));

  // Apply phase: under the install hold.
  heldInstall hold;
  // mu is free during this call, so readers can go on however long it takes.
  if (c.Hold) std::tie(hold.release, hold.taken) = c.Hold();
  // Without the hold nothing is lost: the updates are saved as pending and ResumePending takes
  // them up later. Fallbacks are not saved, so they alone get a waiting message.
  if (!hold.taken) {
    std::unique_lock l(mu);
    for (const updateJob& job : apply) {
      if (job.fallback) lastErr[job.r.ID] = std::string(kDamagedWaiting);
    }
    return joined(std::move(errs));
  }
  if (base::Status s = ctx.Err(); !s) {
    errs.push_back(s.error());
    return joined(std::move(errs));
  }
  // Declared after hold and so released before it. From here to the end, the swap, the save and
  // the cleanup are one step for readers.
  std::unique_lock l(mu);
  const auto active = d.Active;
  const auto approved = d.Approved;
  const auto pending = d.Pending;
  const auto staged = d.Staged;
  const auto previous = d.Previous;
  const grantMap grants = d.Grants;
  std::vector<std::string> applied;
  for (const updateJob& job : apply) {
    const std::string& jid = job.r.ID;
    if (job.fallback) {
      std::optional<Package> fb = bundledFallbackLocked(jid);
      // The fallback is dropped if the bundled package no longer qualifies or the active file has
      // become good again in the meantime.
      if (!fb || fb->Digest != job.r.Digest || cachedOKLocked(activeLocked(jid))) continue;
    } else if (!eligibleLocked(job.r, mode, a, nullptr) ||
               lookup(d.Pending, jid) != pendingKey(job.r.Digest, job.r.Policy)) {
      // An update needs both to be still allowed and to have its own pending entry; if either has
      // gone, it is passed over without an error.
      continue;
    }
    const std::string was = activeLocked(jid);
    // Re-applying the same digest must not overwrite the record of the release before it.
    if (!was.empty() && was != job.r.Digest) d.Previous[jid] = was;
    d.Active[jid] = job.r.Digest;
    d.Approved[jid] = job.r.Policy;
    // Kept per digest, because Approved holds one policy for each platform and the next update
    // replaces it.
    d.Grants[jid][job.r.Digest] = job.r.Policy;
    d.Pending.erase(jid);
    // A staged entry for a different digest is left for pruneLocked to judge.
    if (auto s = d.Staged.find(jid); s != d.Staged.end() && keyDigest(s->second) == job.r.Digest) d.Staged.erase(s);
    applied.push_back(jid);
  }
  // Must follow the swap, since being active is one of the reasons to drop an entry, and precede
  // the save, so that the disk gets the pruned maps.
  pruneLocked();
  pruneGrantsLocked();
  if (base::Status s = saveLocked(); !s) {
    d.Active = active;
    d.Approved = approved;
    d.Pending = pending;
    d.Staged = staged;
    d.Previous = previous;
    d.Grants = grants;
    for (const std::string& jid : applied) lastErr[jid] = s.error().Message();
    errs.push_back(s.error());
    return joined(std::move(errs));
  }
  for (const std::string& jid : applied) lastErr.erase(jid);
  // Runs after the save: if the save failed, the old state would still name these files. Going
  // from A to B with Z as the earlier release leaves A as previous, so Z's file goes unless it is
  // pinned, bundled or otherwise referenced.
  removeUnreferencedLocked();
  return joined(std::move(errs));
}

// Looks for the package in the program, then in the cache, then on the network, and passes the
// bytes through Validate whichever way they came.
base::Result<std::string> Manager::stage(const base::Context& ctx, const Release& r) {
  auto validate = [&](std::string_view bytes) -> base::Status {
    // Without a release check nothing downloaded is ever accepted.
    if (!c.Validate) return base::Fail(ErrUpdatesDisabled);
    return c.Validate(r, bytes);
  };
  // Copied out under the lock so that validation can run without it.
  std::optional<std::string> built_in;
  {
    std::shared_lock l(mu);
    auto b = bundled.find(r.ID);
    if (b != bundled.end() && b->second.Digest == r.Digest) built_in = b->second.Data;
  }
  if (built_in) {
    TRY(validate(*built_in));
    return *built_in;
  }
  // Checked before any read or download, because the size from the catalog serves as the limit for
  // both.
  if (!validDigest(r.Digest) || r.Size < 1 || r.Size > kMaxPackageBytes) return base::Fail(ErrInvalidPackage);
  if (!c.Dir.empty()) {
    base::Result<std::string> cached = readBounded(packagePath(r.Digest), r.Size);
    // A damaged or wrong-sized file is no error here. It falls through to the download, which
    // writes a good one over it.
    if (cached && static_cast<int64_t>(cached->size()) == r.Size && digest(*cached) == r.Digest) {
      TRY(validate(*cached));
      return *cached;
    }
  }
  TRY_ASSIGN(std::string bytes, fetchPackage(ctx, r.URL, r.Size));
  // Size and digest come before Validate, so that it sees exactly the bytes the catalog named.
  if (static_cast<int64_t>(bytes.size()) != r.Size || digest(bytes) != r.Digest) return base::Fail(ErrIntegrity);
  TRY(validate(bytes));
  if (c.Dir.empty()) return base::Fail(ErrNoCacheDir);
  // Written only after every check has passed, so a rejected download does not reach the cache.
  TRY(writeAtomic(packagePath(r.Digest), bytes));
  adoptIfBaseline(r.ID, r.Digest, bytes);
  return bytes;
}

// ---- operations ----

Outcome Manager::Update(const base::Context& ctx, std::string_view id) {
  if (base::Status s = acquireNet(ctx); !s) return {State(), s};
  // Set up after the slot was taken, so a failed wait does not give back a slot this call never
  // had.
  atExit slot{[this] { releaseNet(); }};
  // An empty id means all platforms.
  base::Status err = updateLocked(ctx, id.empty() ? queueMode::all : queueMode::one, id, std::nullopt);
  return {State(), err};
}

Outcome Manager::UpdateApproved(const base::Context& ctx, std::string_view id, std::string_view dg,
                                std::string_view policy) {
  if (base::Status s = acquireNet(ctx); !s) return {State(), s};
  atExit slot{[this] { releaseNet(); }};
  // Holds the refusal until the shared lock is gone, so State() is not called with mu held.
  std::optional<base::Error> refused;
  {
    std::shared_lock l(mu);
    const Release* exact = nullptr;
    for (const Release& r : cat.Releases) {
      if (r.ID == id && r.Digest == dg && r.Policy == policy) {
        exact = &r;
        break;
      }
    }
    // Tested first, so the user learns that betas are off instead of being told that the release
    // changed.
    if (exact != nullptr && exact->beta() && !d.BetaEnabled) {
      refused = ErrBetaApproval;
    } else if (id.empty() || dg.empty() || policy.empty() || exact == nullptr || selectedLocked(id) != dg) {
      refused = ErrReleaseChanged;
    }
  }
  if (refused) return {State(), base::Fail(*refused)};
  // Passed on because updateLocked tests the approval again at each stage; the check above merely
  // saves a pointless download.
  approval a{std::string(id), std::string(dg), std::string(policy)};
  base::Status err = updateLocked(ctx, queueMode::one, id, a);
  return {State(), err};
}

Outcome Manager::ResumePending(const base::Context& ctx) {
  // The 120 seconds cover the wait for the slot as well as the downloads.
  auto [bounded, cancel] = base::WithTimeout(ctx, 120 * base::Second);
  atExit done{[&cancel] { cancel(); }};
  if (base::Status s = acquireNet(bounded); !s) return {State(), s};
  atExit slot{[this] { releaseNet(); }};
  {
    std::shared_lock l(mu);
    if (d.Pending.empty() && !needsRepairLocked()) {
      l.unlock();
      return {State(), base::Ok()};
    }
  }
  // Damaged active packages are queued in this mode too, not just pending updates.
  base::Status err = updateLocked(bounded, queueMode::pendingOnly, "", std::nullopt);
  return {State(), err};
}

// Fetches and stages one release without making it active. The result carries the release along
// with the error once one was found, so the caller can show what was refused.
StagedOutcome Manager::CheckOne(const base::Context& ctx, std::string_view id) {
  if (id.empty()) return {{}, base::Fail(ErrIDRequired)};
  auto [bounded, cancel] = base::WithTimeout(ctx, 45 * base::Second);
  atExit done{[&cancel] { cancel(); }};
  if (base::Status s = acquireNet(bounded); !s) return {{}, s};
  atExit slot{[this] { releaseNet(); }};
  bool stale = false;
  {
    std::shared_lock l(mu);
    // A catalog that is still good is reused, so checking several platforms in a row does not
    // download it each time. The refresh itself runs after the lock is released.
    stale = catalogStaleLocked();
  }
  if (stale) {
    if (base::Status s = refreshCatalog(bounded); !s) return {{}, s};
  }
  Release r;
  std::string selected, key;
  {
    std::shared_lock l(mu);
    if (!state.Enabled) return {{}, base::Fail(ErrUpdatesDisabled)};
    if (cat.Expires.IsZero() || expiredLocked()) return {{}, base::Fail(ErrStale)};
    selected = selectedLocked(id);
    const Release* found = selected.empty() ? nullptr : releaseLocked(id, selected);
    if (found == nullptr || !found->Compatible || found->Revoked || (found->beta() && !d.BetaEnabled)) {
      return {{}, base::Fail(base::Errorf("%w for %s", ErrNoNewerRelease, id))};
    }
    // Copied, because found points into the catalog, which may be replaced once the lock is gone.
    r = *found;
    if (selected == activeLocked(id)) return {{r}, base::Fail(base::Errorf("%w for %s", ErrNoNewerRelease, id))};
    key = pendingKey(selected, r.Policy);
    // A pending entry with exactly this key stands in for an approved policy. The last field of
    // the result tells the caller that a review is what is lacking.
    if (!policyApprovedLocked(id, r.Policy) && lookup(d.Pending, id) != key) {
      return {{r, false, true}, base::Fail(base::Errorf("%w: %s", ErrNeedsReview, id))};
    }
  }
  if (base::Result<std::string> staged = stage(bounded, r); !staged) {
    std::unique_lock l(mu);
    lastErr[std::string(id)] = staged.error().Message();
    refreshLocked();
    return {{r}, base::Fail(staged.error())};
  }
  std::lock_guard order(op);
  std::unique_lock l(mu);
  // Repeats the conditions from before the download, now under the write lock, so that a release
  // withdrawn meanwhile is not staged.
  if (stageableLocked(id, selected, r.Policy) &&
      (policyApprovedLocked(id, r.Policy) || lookup(d.Pending, id) == key)) {
    const auto staged_before = d.Staged;
    const auto pending_before = d.Pending;
    d.Staged[std::string(id)] = key;
    // With automatic updates on, staging also queues the release, and a later update or
    // ResumePending applies it.
    if (d.AutoUpdate) d.Pending[std::string(id)] = key;
    if (base::Status s = saveLocked(); !s) {
      d.Staged = staged_before;
      d.Pending = pending_before;
      return {{r}, s};
    }
    // Fetched as staged: its file stays for a dry run for the rest of the process.
    pin(selected);
    lastErr.erase(std::string(id));
    refreshLocked();
    return {{r, true, false}, base::Ok()};
  }
  // The download was good but the terms moved meanwhile. The state is untouched and the caller can
  // check again.
  return {{r}, base::Fail(base::Errorf("%w (during the check)", ErrReleaseChanged))};
}

// ---- hand-out ----

base::Result<Package> Manager::verifyLocked(std::string_view id, std::string_view dg, bool pinned_use) const {
  // The gate that packages pass on their way out; mu must be held, sharing is enough. pinned_use
  // marks a package chosen by a preview, which changes the wording and, further down, the approval
  // that counts.
  if (!d.BetaEnabled && listedBeta(cat, id, dg)) {
    if (pinned_use) return base::Fail(base::Errorf("integration %s is a beta release; enable beta updates to use this preview", id));
    return base::Fail(base::Errorf(
        "integration %s is a beta release and beta updates are disabled; review and approve a stable update before "
        "applying",
        id));
  }
  // A null release means the catalog does not list this digest. That is fatal for a cached package
  // but not for a bundled one.
  const Release* r = releaseLocked(id, dg);
  if (r != nullptr && (r->Revoked || !r->Compatible)) {
    return base::Fail(base::Errorf("integration %s is revoked or incompatible; run a new preview", id));
  }
  if (auto m = missing.find(std::string(id)); m != missing.end() && m->second.Digest == dg) {
    return base::Fail(notDownloadedLocked(id));
  }
  Package pkg;
  auto b = bundled.find(std::string(id));
  if (b != bundled.end() && b->second.Digest == dg) {
    pkg = b->second;
    // Bundled bytes are validated against the catalog only when its entry names a source.
    if (r != nullptr && !r->Source.empty()) {
      if (!c.Validate) return base::Fail(ErrUpdatesDisabled);
      TRY(c.Validate(*r, pkg.Data));
    }
  } else {
    // A cached package depends on the catalog to vouch for it, so it is refused when that has
    // expired. Bundled packages do not come this way and keep working offline.
    if (expiredLocked()) {
      return base::Fail(base::Errorf("integration %s: integration metadata expired; check for updates", id));
    }
    if (r == nullptr) return base::Fail(base::Errorf("integration %s is no longer approved; run a new preview", id));
    if (!validDigest(dg)) return base::Fail(base::Error::New("invalid cached integration digest"));
    base::Result<std::string> bytes =
        c.Dir.empty() ? base::Result<std::string>(base::Fail(ErrNoCacheDir)) : readBounded(packagePath(dg), kMaxPackageBytes);
    // Hashed again at each hand-out, since the file may have changed on disk after it was staged.
    if (!bytes || digest(*bytes) != dg) {
      return base::Fail(base::Errorf("integration %s cache integrity failure", id));
    }
    if (!c.Validate) return base::Fail(ErrUpdatesDisabled);
    TRY(c.Validate(*r, *bytes));
    pkg = Package{.ID = std::string(id),
                  .Name = r->Name.empty() ? std::string(id) : r->Name,
                  .Version = r->Version,
                  .Digest = std::string(dg),
                  .Data = std::move(*bytes),
                  .Policy = r->Policy};
  }
  pkg.Beta = r != nullptr && r->beta();
  // An inactive pinned package may rely on its own grant or pending entry. The active one must
  // match the policy approved now, even when it is pinned.
  if (pinned_use && dg != activeLocked(id)) {
    if (!pinApprovedLocked(id, dg, pkg.Policy)) {
      return base::Fail(
          base::Errorf("integration %s was never approved with this site access; run a new preview", id));
    }
  } else if (!policyApprovedLocked(id, pkg.Policy)) {
    return base::Fail(
        base::Errorf("integration %s permission policy changed; install a reviewed compatible version", id));
  }
  return pkg;
}

base::Result<Package> Manager::StagedPackage(std::string_view id, std::string_view dg) {
  std::shared_lock l(mu);
  if (trustErr) return base::Fail(*trustErr);
  if (!validDigest(dg)) return base::Fail(base::Error::New("invalid integration digest"));
  // Without this, a caller could ask for any digest left in the cache; it must be active, staged
  // or pending.
  if (dg != activeLocked(id) && dg != keyDigest(lookup(d.Staged, id)) && dg != keyDigest(lookup(d.Pending, id))) {
    return base::Fail(base::Errorf("integration %s release is not staged; check for updates first", id));
  }
  TRY_ASSIGN(Package pkg, verifyLocked(id, dg, true));
  // Done while mu is still held. The cleanup needs the write lock, so it cannot remove the file
  // between the check and the pin.
  pin(dg);
  return pkg;
}

// Verifies the active set with the reviewed digest put in place of that platform's own. Failures
// are collected per platform, so one bad package does not block the others.
base::Result<Resolution> Manager::Resolve(std::string_view reviewed_id, std::string_view reviewed_digest) {
  std::shared_lock l(mu);
  if (trustErr) return base::Fail(*trustErr);
  Resolution res;
  std::map<std::string, std::string> active = d.Active;
  if (!reviewed_id.empty()) {
    if (validDigest(reviewed_digest)) {
      active[std::string(reviewed_id)] = std::string(reviewed_digest);
      pin(reviewed_digest);
    } else {
      res.Errors.emplace(std::string(reviewed_id), ErrReviewedIncomplete);
      // Left in, the platform would quietly be handed out at its active version instead of the one
      // the user reviewed.
      active.erase(std::string(reviewed_id));
    }
  }
  for (const auto& [id, dg] : active) {
    // Only the reviewed platform gets the pinned terms; the others must meet the active ones.
    base::Result<Package> p = verifyLocked(id, dg, !reviewed_id.empty() && id == reviewed_id);
    if (p) {
      res.Packages.push_back(std::move(*p));
    } else {
      res.Errors.emplace(id, p.error());
    }
  }
  std::sort(res.Packages.begin(), res.Packages.end(), [](const Package& a, const Package& b) { return a.ID < b.ID; });
  return res;
}

// The strict form of Resolve: a single failure means no packages at all. The reviewed platform's
// error is reported ahead of the others, as it is the one the caller asked about.
base::Result<std::vector<Package>> Manager::Packages(std::string_view reviewed_id, std::string_view reviewed_digest) {
  TRY_ASSIGN(Resolution res, Resolve(reviewed_id, reviewed_digest));
  if (!reviewed_id.empty()) {
    if (auto e = res.Errors.find(std::string(reviewed_id)); e != res.Errors.end()) return base::Fail(e->second);
  }
  if (!res.Errors.empty()) return base::Fail(res.Errors.begin()->second);
  // A member of a local is not moved by a plain return, so without std::move all the packages
  // would be copied.
  return std::move(res.Packages);
}

// ---- settings ----

Outcome Manager::SetAutoUpdate(bool on) {
  // op before mu, as in the update commits; the reverse order could deadlock with them.
  std::lock_guard order(op);
  std::unique_lock l(mu);
  const bool before = d.AutoUpdate;
  d.AutoUpdate = on;
  base::Status s = saveLocked();
  if (!s) d.AutoUpdate = before;
  refreshLocked();
  // Released before State() is called, as in the other methods here that hold mu.
  l.unlock();
  return {State(), s};
}

Outcome Manager::SetBetaEnabled(bool on) {
  std::lock_guard order(op);
  std::unique_lock l(mu);
  if (on == d.BetaEnabled) {
    refreshLocked();
    l.unlock();
    return {State(), base::Ok()};
  }
  // Remembers which active packages are beta, so that after the unlocked stretch below only those
  // same digests are replaced.
  std::map<std::string, std::string> noted;
  if (!on) {
    for (const auto& [id, dg] : d.Active) {
      if (listedBeta(cat, id, dg)) noted[id] = dg;
    }
  }
  // mu is let go while the hold is sought, but op stays held, so an update cannot commit in
  // between.
  l.unlock();
  heldInstall hold;
  // The hold is needed only when an active package may be swapped.
  if (!noted.empty() && c.Hold) std::tie(hold.release, hold.taken) = c.Hold();
  l.lock();
  const bool beta_before = d.BetaEnabled;
  const auto active = d.Active;
  const auto pending = d.Pending;
  const auto staged = d.Staged;
  const auto previous = d.Previous;
  d.BetaEnabled = on;
  if (!on) {
    clearPendingBetaLocked();
    // Without the hold betas are still turned off and the beta package stays active; verifyLocked
    // then refuses to hand it out.
    if (hold.taken) {
      for (const auto& [id, beta_digest] : noted) {
        if (activeLocked(id) != beta_digest) continue;
        // Where no stable release qualifies, the platform keeps its beta digest. Approved needs no
        // change, since a fallback qualifies only under a policy already approved.
        if (std::optional<std::string> stable = stableFallbackLocked(id)) {
          d.Previous[id] = beta_digest;
          d.Active[id] = *stable;
        }
      }
    }
  }
  base::Status s = saveLocked();
  // The switch and the four maps go back together, so that a beta package is not left active with
  // betas off, or the reverse.
  if (!s) {
    d.BetaEnabled = beta_before;
    d.Active = active;
    d.Pending = pending;
    d.Staged = staged;
    d.Previous = previous;
  }
  refreshLocked();
  l.unlock();
  return {State(), s};
}

}  // namespace kestrova::integrations
