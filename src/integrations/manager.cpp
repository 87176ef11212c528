// The manager's start-up, saved state, time terms and catalog refresh.
#include "integrations/manager.h"

#include <algorithm>

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/url.h"

namespace kestrova::integrations {
namespace {

constexpr base::Duration kSkew = 10 * base::Minute;
constexpr base::Duration kCheckLimit = 120 * base::Second;

// Ends a derived context on every way out.
struct cancelOnExit {
  base::CancelFunc f;
  ~cancelOnExit() {
    if (f) f();
  }
};

// Only whether "active" is present matters here; null counts as absent.
struct activeProbe {
  std::optional<std::map<std::string, std::string>> Active;
};
KESTROVA_JSON(activeProbe, M("active", &Self::Active))

}  // namespace

// ---- records ----

base::Status TimestampTrust::validate() const {
  if (Sequence == 0) {
    if (!Hash.empty() || !KeyID.empty() || !Key.empty()) {
      return base::Fail(base::Errorf("zero timestamp sequence has content"));
    }
    return base::Ok();
  }
  if (Sequence > kMaxTimestampSequence || !validDigest(Hash) || (!Key.empty() && !validDigest(Key))) {
    return base::Fail(base::Errorf("invalid timestamp sequence, hash or key"));
  }
  return base::Ok();
}

base::Result<std::string> b64::MarshalJSON() const {
  return base::json::Marshal(base::Base64Encode(bytes));
}

base::Status b64::UnmarshalJSON(std::string_view raw) {
  if (raw == "null") return base::Ok();
  std::string text;
  TRY(base::json::Unmarshal(raw, text));
  TRY_ASSIGN(bytes, base::Base64Decode(text));
  return base::Ok();
}

base::Result<diskState> parseState(std::string_view bytes) {
  diskState s;
  activeProbe p;
  if (!base::json::Unmarshal(bytes, s) || !base::json::Unmarshal(bytes, p) || s.Schema != 1 ||
      !p.Active) {
    return base::Fail(ErrInvalidState);
  }
  if (s.CatalogBytes.empty() && !s.Catalog.empty()) s.CatalogBytes.bytes = s.Catalog.text;
  s.Catalog = {};
  return s;
}

// ---- start-up ----

Manager::Manager(Config cfg) : c(std::move(cfg)) {
  if (!c.Now) c.Now = [] { return base::Now(); };
  if (!c.Client) c.Client = http::Default();
}

base::Result<std::shared_ptr<Manager>> Manager::New(Config cfg) {
  std::shared_ptr<Manager> m(new Manager(std::move(cfg)));
  TRY(m->load());
  return m;
}

base::Status Manager::load() {
  // Baseline entries name a package by identity; those also built in are
  // served from the built-in bytes.
  std::set<std::string> builtin;
  for (const Package& p : c.Bundled) builtin.insert(p.ID);
  std::vector<Package> baseline;
  for (const Package& p : c.Baseline) {
    if (p.ID.empty() || p.Version.empty() || !validDigest(p.Digest) || p.Policy.empty()) {
      return base::Fail(ErrInvalidBaseline);
    }
    if (builtin.contains(p.ID)) continue;
    Package b = p;
    b.Data.clear();
    baseline.push_back(std::move(b));
  }
  std::vector<Package> joined = c.Bundled;
  std::set<std::string> loaded;
  for (Package& p : LoadBaseline(c.Dir, baseline, c.Install)) {
    loaded.insert(p.ID + "\n" + p.Digest);
    joined.push_back(std::move(p));
  }
  for (const Package& p : baseline) {
    if (!loaded.contains(p.ID + "\n" + p.Digest)) missing[p.ID] = p;
  }
  for (const Package& p : joined) {
    if (p.ID.empty() || p.Version.empty() || p.Data.empty() ||
        static_cast<int64_t>(p.Data.size()) > kMaxPackageBytes || digest(p.Data) != p.Digest) {
      return base::Fail(ErrInvalidBundled);
    }
    bundled[p.ID] = p;  // its own copy of the bytes
  }

  // Every platform starts on its built-in package, approved and granted.
  auto builtins = [this] {
    std::map<std::string, const Package*> all;
    for (const auto& [id, p] : bundled) all[id] = &p;
    for (const auto& [id, p] : missing) all.emplace(id, &p);
    return all;
  };
  for (const auto& [id, p] : builtins()) {
    d.Active[id] = p->Digest;
    d.Seen[id + "@" + p->Version] = p->Digest;
    d.Approved[id] = p->Policy;
    d.Bundled[id] = p->Digest;
    d.Grants[id][p->Digest] = p->Policy;
  }

  state.Enabled = c.Verify && c.Validate && !c.Dir.empty() && downloadURL(c.CatalogURL).has_value();
  if (!state.Enabled) state.DisabledReason = std::string(kDisabledReason);

  if (c.Dir.empty()) {
    refreshLocked();
    return base::Ok();
  }

  auto raw = readBounded(inDir(c.Dir, "state.json"), kMaxStateBytes);
  if (!raw && !base::Is(raw.error(), base::ErrNotExist)) return base::Fail(raw.error());
  if (raw) {
    TRY_ASSIGN(diskState s, parseState(*raw));
    if (s.CatalogBytes.empty() && (s.Sequence > 0 || !s.CatalogHash.empty() || !s.Signature.empty())) {
      return base::Fail(ErrLostCatalog);
    }
    if (!s.timestampTrust().validate() || (!s.TimestampBytes.empty() && s.TimestampSequence == 0)) {
      return base::Fail(ErrInvalidFreshness);
    }
    d = std::move(s);
    for (const auto& [id, dg] : d.Active) {
      auto g = d.Grants.find(id);
      if (g != d.Grants.end() && g->second.contains(dg)) continue;
      auto a = d.Approved.find(id);
      if (a != d.Approved.end()) d.Grants[id][dg] = a->second;
    }
    for (const auto& [id, p] : builtins()) {
      auto b = d.Bundled.find(id);
      auto a = d.Active.find(id);
      if (b != d.Bundled.end() && a != d.Active.end() && a->second == b->second &&
          p->Digest != b->second) {
        // The built-in package changed and this user ran the old one.
        a->second = p->Digest;
        d.Approved[id] = p->Policy;
      }
      if (!d.Active.contains(id)) {
        d.Active[id] = p->Digest;
        d.Approved[id] = p->Policy;
      }
      d.Bundled[id] = p->Digest;
      const std::string identity = id + "@" + p->Version;
      auto seen = d.Seen.find(identity);
      if (seen != d.Seen.end() && seen->second != p->Digest) return base::Fail(ErrBundledIdentity);
      d.Seen[identity] = p->Digest;
      if (d.Approved[id].empty()) d.Approved[id] = p->Policy;
      if (d.Active[id] == p->Digest) d.Grants[id][p->Digest] = d.Approved[id];
    }
    if (!d.CatalogBytes.empty()) {
      if (!c.Verify || !c.Validate) return base::Fail(ErrNeedSigningKey);
      auto v = c.Verify(d.CatalogBytes.bytes, d.Signature.bytes, c.Now(),
                        Trust{d.Sequence, d.CatalogHash, d.IssuedAt}, true);
      if (!v) return base::Fail(base::Errorf("verify cached integration catalog: %w", v.error()));
      if (v->Sequence != d.Sequence || digest(d.CatalogBytes.bytes) != d.CatalogHash) {
        return base::Fail(ErrCachedMismatch);
      }
      catDigest = d.CatalogHash;
      TRY(checkIdentities(v->Releases));
      if (d.IssuedAt.IsZero()) d.IssuedAt = v->IssuedAt;
      cat = std::move(*v);
      loadTimestampLocked();
    }
  }

  removeTempFiles(c.Dir);
  removeTempFiles(inDir(c.Dir, "packages"));
  pruneLocked();
  pruneGrantsLocked();
  removeUnreferencedLocked();
  refreshLocked();
  return base::Ok();
}

void Manager::loadTimestampLocked() {
  if (!c.VerifyTimestamp || d.TimestampBytes.empty()) {
    d.FreshUntil = {};
    return;
  }
  auto v = c.VerifyTimestamp(d.TimestampBytes.bytes, d.TimestampSignature.bytes, std::nullopt,
                             c.Now(), d.timestampTrust(), d.IssuedAt, true);
  if (!v) {
    // A saved timestamp that no longer verifies is dropped: the catalog
    // then counts as expired until a check succeeds.
    d.TimestampBytes = {};
    d.TimestampSignature = {};
    d.FreshUntil = {};
    return;
  }
  d.TimestampKeyID = v->Trust.KeyID;
  d.TimestampKey = v->Trust.Key;
  ts = v->Timestamp;
  if (bindsLocked(ts)) {
    d.FreshUntil = {};
  } else if (ts.Expires.Before(d.FreshUntil)) {
    d.FreshUntil = ts.Expires;
  }
}

base::Status Manager::saveLocked() {
  if (c.Dir.empty()) return base::Fail(ErrNoCacheDir);
  const base::Time now = c.Now().UTC();
  if (now.After(d.ClockHighWater)) d.ClockHighWater = now;
  TRY_ASSIGN(std::string text, base::json::Marshal(d));
  TRY(writeAtomic(inDir(c.Dir, "state.json"), text));
  trustErr.reset();
  return base::Ok();
}

base::Result<std::map<std::string, std::string>> Manager::checkIdentities(
    const std::vector<Release>& releases) const {
  std::map<std::string, std::string> seen = d.Seen;
  for (const Release& r : releases) {
    const std::string identity = r.ID + "@" + r.Version;
    auto [it, added] = seen.emplace(identity, r.Digest);
    if (!added && it->second != r.Digest) {
      return base::Fail(base::Errorf("immutable integration version %s changed digest", identity));
    }
  }
  return seen;
}

std::string Manager::timestampURL() const {
  if (!c.TimestampURL.empty()) return c.TimestampURL;
  auto u = base::url::Parse(c.CatalogURL);
  if (!u) return {};
  auto t = u->Parse("timestamp.json");
  if (!t) return {};
  return t->String();
}

// ---- time and approval terms ----

base::Time Manager::nowLocked() const {
  base::Time now = c.Now();
  if (d.IssuedAt.After(now)) now = d.IssuedAt;
  if (d.TimestampIssuedAt.After(now)) now = d.TimestampIssuedAt;
  return now;
}

bool Manager::clockBehindLocked() const {
  return !d.ClockHighWater.IsZero() && c.Now().Before(d.ClockHighWater.Add(-kSkew));
}

void Manager::clockConfirmedLocked(const base::Time& signed_time) {
  const base::Time now = c.Now();
  if (now.Before(signed_time.Add(-kSkew))) return;
  d.ClockHighWater = now.UTC();
}

bool Manager::bindsLocked(const Timestamp& t) const {
  return !t.Expires.IsZero() && t.CatalogHash == d.CatalogHash && t.CatalogHash == catDigest &&
         t.CatalogSize == static_cast<int64_t>(d.CatalogBytes.bytes.size()) &&
         t.CatalogSequence == cat.Sequence;
}

bool Manager::expiredLocked() const {
  if (cat.Expires.IsZero()) return false;
  if (clockBehindLocked()) return true;
  if (c.VerifyTimestamp) {
    const base::Time now = nowLocked();
    if (!now.Before(cat.Expires)) return true;
    if (bindsLocked(ts)) return !now.Before(ts.Expires);
    return !now.Before(d.FreshUntil);
  }
  return !c.Now().Before(cat.Expires);
}

bool Manager::catalogStaleLocked() const {
  if (cat.Expires.IsZero() || expiredLocked()) return true;
  auto last = base::ParseRFC3339(d.LastChecked);
  if (!last) return true;
  return c.Now().Sub(*last) > kSkew;
}

bool Manager::policyApprovedLocked(std::string_view id, std::string_view policy) const {
  auto a = d.Approved.find(std::string(id));
  if (a == d.Approved.end()) return false;
  if (a->second == policy) return true;
  return c.PolicyCovers && c.PolicyCovers(id, a->second, policy);
}

std::string Manager::selectedLocked(std::string_view id) const {
  const std::string key(id);
  if (d.BetaEnabled) {
    auto b = cat.BetaSelected.find(key);
    if (b != cat.BetaSelected.end() && !b->second.empty()) return b->second;
  }
  auto s = cat.Selected.find(key);
  return s == cat.Selected.end() ? std::string() : s->second;
}

const Release* Manager::releaseLocked(std::string_view id, std::string_view dg) const {
  for (const Release& r : cat.Releases) {
    if (r.ID == id && r.Digest == dg) return &r;
  }
  return nullptr;
}

std::string Manager::activeLocked(std::string_view id) const {
  auto a = d.Active.find(std::string(id));
  return a == d.Active.end() ? std::string() : a->second;
}

// ---- the network slot and the revision ----

base::Status Manager::acquireNet(const base::Context& ctx) { return net.Acquire(ctx); }

void Manager::releaseNet() { net.Release(); }

uint64_t Manager::Revision() const {
  std::shared_lock lock(mu);
  return 2 * rev + (expiredLocked() ? 1 : 0);
}

std::optional<base::Error> Manager::TimestampError() const {
  std::shared_lock lock(mu);
  return tsErr;
}

base::Result<std::pair<std::string, std::string>> Manager::fetchSigned(const base::Context& ctx,
                                                                       std::string_view address,
                                                                       int64_t limit) {
  TRY_ASSIGN(std::string body, fetchToken(ctx, c.Client, address, limit, ""));
  std::string sig_address;
  if (auto u = base::url::Parse(address)) {
    u->Path += ".sig";
    u->RawPath.clear();
    sig_address = u->String();
  } else {
    return base::Fail(u.error());
  }
  TRY_ASSIGN(std::string sig, fetchToken(ctx, c.Client, sig_address, kMaxSignedSmallBytes, ""));
  return std::pair{std::move(body), std::move(sig)};
}

// ---- the catalog refresh ----

base::Status Manager::refreshCatalog(const base::Context& ctx) {
  uint64_t s0 = 0;
  std::string h0, b0;
  base::Time i0;
  TimestampTrust t0;
  {
    std::unique_lock lock(mu);
    if (!state.Enabled) return base::Fail(base::Errorf("%w: %s", ErrUpdatesDisabled, state.DisabledReason));
    state.Checking = true;
    state.Error.clear();
    state.ErrorCode.clear();
    s0 = d.Sequence;
    h0 = d.CatalogHash;
    i0 = d.IssuedAt;
    b0 = d.CatalogBytes.bytes;
    t0 = d.timestampTrust();
  }

  // Downloads, without locks.
  std::optional<base::Error> ts_err, cat_err;
  std::optional<std::pair<std::string, std::string>> signed_ts;  // bytes, signature
  std::optional<VerifiedTimestamp> vts;
  if (c.VerifyTimestamp) {
    auto got = fetchSigned(ctx, timestampURL(), kMaxSignedSmallBytes);
    if (!got) {
      ts_err = base::Errorf("%w: %w", ErrTimestampDownload, got.error());
    } else {
      signed_ts = std::move(*got);
      auto v = c.VerifyTimestamp(signed_ts->first, signed_ts->second, std::nullopt, c.Now(), t0, i0,
                                 false);
      if (v) {
        vts = std::move(*v);
      } else {
        ts_err = v.error();
      }
    }
  }
  const bool want_catalog =
      !c.VerifyTimestamp || ts_err || b0.empty() || vts->Timestamp.CatalogHash != h0;
  std::optional<std::pair<std::string, std::string>> signed_cat;
  std::optional<Catalog> fresh;
  if (want_catalog) {
    auto got = fetchSigned(ctx, c.CatalogURL, kMaxCatalogBytes);
    if (!got) {
      cat_err = got.error();
    } else {
      signed_cat = std::move(*got);
      auto v = c.Verify(signed_cat->first, signed_cat->second, c.Now(), Trust{s0, h0, i0}, false);
      if (v) {
        fresh = std::move(*v);
      } else {
        cat_err = v.error();
      }
    }
  }
  if (c.VerifyTimestamp && !ts_err) {
    if (want_catalog && !fresh) {
      ts_err = base::Errorf("%w: its catalog could not be downloaded", ErrTimestampOtherCatalog);
    } else {
      const std::string& bound = fresh ? signed_cat->first : b0;
      base::Time not_before = i0;
      if (fresh && fresh->IssuedAt.After(not_before)) not_before = fresh->IssuedAt;
      auto v = c.VerifyTimestamp(signed_ts->first, signed_ts->second, std::string_view(bound),
                                 c.Now(), t0, not_before, false);
      if (!v) {
        ts_err = v.error();
        vts.reset();
      } else {
        vts = std::move(*v);
        if (digest(bound) != vts->Timestamp.CatalogHash ||
            static_cast<int64_t>(bound.size()) != vts->Timestamp.CatalogSize) {
          ts_err = ErrTimestampOtherCatalog;
        }
      }
    }
  }

  // The commit.
  std::lock_guard op_lock(op);
  std::unique_lock lock(mu);
  state.Checking = false;
  bool cat_adopted = false, ts_adopted = false;
  if (d.Sequence != s0 || d.CatalogHash != h0 || !(d.timestampTrust() == t0)) {
    ts_err.reset();
    if (!cat_err) cat_err = ErrCatalogChanged;
  } else if (fresh && !cat_err) {
    std::optional<std::map<std::string, std::string>> seen;
    if (fresh->Sequence < d.Sequence) {
      cat_err = base::Errorf("integration catalog sequence %d is older than the trusted sequence %d",
                             fresh->Sequence, d.Sequence);
    } else if (auto s = checkIdentities(fresh->Releases); !s) {
      cat_err = s.error();
    } else {
      seen = std::move(*s);
    }
    if (seen) {
      const std::string new_digest = digest(signed_cat->first);
      if (c.VerifyTimestamp && new_digest != d.CatalogHash) {
        base::Time carried;
        if (!expiredLocked()) carried = bindsLocked(ts) ? ts.Expires : d.FreshUntil;
        if (carried.After(fresh->Expires)) carried = fresh->Expires;
        d.FreshUntil = carried;
      }
      if (fresh->Sequence > d.Sequence) clockConfirmedLocked(fresh->IssuedAt);
      d.CatalogBytes.bytes = signed_cat->first;
      d.Signature.bytes = signed_cat->second;
      d.Catalog = {};
      d.Sequence = fresh->Sequence;
      d.CatalogHash = new_digest;
      catDigest = new_digest;
      d.IssuedAt = fresh->IssuedAt;
      d.LastChecked = base::FormatRFC3339(c.Now().UTC());
      d.Seen = std::move(*seen);
      cat = std::move(*fresh);
      lastErr.clear();
      pruneLocked();
      cat_adopted = true;
    }
  }
  if (c.VerifyTimestamp && !ts_err && !cat_err && vts) {
    const Timestamp& t = vts->Timestamp;
    if (t.CatalogHash != d.CatalogHash || t.CatalogSequence != cat.Sequence) {
      ts_err = ErrTimestampOtherCatalog;
    } else {
      const TimestampTrust& t1 = vts->Trust;
      if (t1.Sequence != t0.Sequence || t1.Hash != t0.Hash) clockConfirmedLocked(t.IssuedAt);
      d.TimestampBytes.bytes = signed_ts->first;
      d.TimestampSignature.bytes = signed_ts->second;
      d.setTimestampTrust(t1);
      ts = t;
      d.FreshUntil = {};
      d.LastChecked = base::FormatRFC3339(c.Now().UTC());
      ts_adopted = true;
    }
  }
  if (cat_adopted || ts_adopted) {
    if (auto st = saveLocked(); !st) {
      if (cat_adopted) {
        trustErr = base::Errorf("cannot persist integration security metadata: %w", st.error());
        cat_err = st.error();
      } else if (!ts_err) {
        ts_err = base::Errorf("cannot persist it: %w", st.error());
      }
    }
  }
  if (ts_err) ts_err = base::Errorf("%w: %w", ErrTimestamp, *ts_err);
  std::optional<base::Error> result = cat_err;
  if (!cat_err) {
    tsErr = ts_err;
    if (ts_err && expiredLocked()) {
      result = ts_err;
    } else if (!cat.Expires.IsZero() && clockBehindLocked()) {
      result = ErrClockBehind;
    }
  }
  if (result) {
    state.Error = result->Message();
    state.ErrorCode = "check_failed";
  }
  refreshLocked();
  if (result) return base::Fail(*result);
  return base::Ok();
}

Outcome Manager::Check(const base::Context& ctx) {
  base::WithCancelResult limited = base::WithTimeout(ctx, kCheckLimit);
  cancelOnExit cancel{limited.cancel};
  if (auto st = acquireNet(limited.ctx); !st) return {State(), base::Fail(st.error())};
  struct release {
    Manager* m;
    ~release() { m->releaseNet(); }
  } slot{this};

  if (auto st = refreshCatalog(limited.ctx); !st) {
    (void)fetchBaselineLocked(limited.ctx);
    return {State(), base::Fail(st.error())};
  }
  std::optional<base::Error> baseline = fetchBaselineLocked(limited.ctx);
  bool auto_update = false;
  {
    std::shared_lock lock(mu);
    auto_update = d.AutoUpdate;
  }
  base::Status upd = updateLocked(limited.ctx, auto_update ? queueMode::all : queueMode::pendingOnly,
                                  "", std::nullopt);
  std::vector<base::Error> errs;
  if (!upd) errs.push_back(upd.error());
  if (baseline) errs.push_back(*baseline);
  if (errs.empty()) return {State(), base::Ok()};
  return {State(), base::Fail(base::Join(std::move(errs)))};
}

}  // namespace kestrova::integrations
