#include "app/account/sync.h"

#include <chrono>

#include "api/errors.h"
#include "api/profile_copy.h"
#include "auth/session.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "store/profile_layers.h"
#include "store/sync_data.h"

namespace kestrova::app {

namespace {

// The account keeps reporting that it holds no copy while refusing every
// upload as based on an old version.
const base::Error& errNoCopyRefused() {
  static const base::Error err = base::Error::New(
      "the account holds no synced profile but refused the upload of this one");
  return err;
}

bool isOn(const prefs& p) { return !p.ProfileSync.has_value() || *p.ProfileSync; }

// The first word of a name, trimmed.
std::string firstWord(std::string_view name) {
  std::vector<std::string> words = base::Fields(name);
  return words.empty() ? std::string() : words.front();
}

}  // namespace

// ---- the schedule ----

syncSchedule::syncSchedule(base::Duration tick, base::Duration debounce, base::Time start)
    : tick_(tick), debounce_(debounce), nextTick_(start.Add(tick)) {}

void syncSchedule::kicked(base::Time now) { debounceAt_ = now.Add(debounce_); }

base::Time syncSchedule::next() const { return debounceAt_ ? *debounceAt_ : nextTick_; }

int syncSchedule::take(base::Time now) {
  int n = 0;
  if (debounceAt_) {
    if (now < *debounceAt_) return 0;
    debounceAt_.reset();
    ++n;
  }
  if (!(now < nextTick_)) {
    ++n;  // ticks missed while busy fold into one, as a ticker's do
    while (!(now < nextTick_)) nextTick_ = nextTick_.Add(tick_);
  }
  return n;
}

// ---- the record ----

profileSync::profileSync(syncDeps d) : d_(std::move(d)) {}

profileSync::~profileSync() {
  if (stopOnCancel_) (void)stopOnCancel_();
  sig_->set(&signal::stop);
  if (thread_.joinable()) thread_.join();
}

base::Time profileSync::now() const {
  return (d_.clock != nullptr ? *d_.clock : base::SystemClock()).Now().UTC();
}

prefs profileSync::loadPrefs() const { return d_.prefs != nullptr ? d_.prefs->load() : prefs{}; }

bool profileSync::enabled() const { return isOn(loadPrefs()); }

void profileSync::clearPending() {
  conflict_.reset();
  server_.reset();
  other_.reset();
}

SyncResult profileSync::outcome(store::Store* st, std::string_view word, std::string name) {
  return SyncResult{.Outcome = std::string(word), .Name = std::move(name), .Status = statusLocked(st)};
}

SyncStatus profileSync::statusLocked(store::Store* st) {
  prefs p = loadPrefs();
  SyncStatus s;
  s.Enabled = isOn(p);
  syncIdentity id = identity();
  s.Available = id.ok && !offline_;
  if (st != nullptr && id.ok) {
    syncState state = loadSyncState(*st);
    if (state.belongsTo(id.base, id.user) && !state.At.IsZero()) s.LastSyncedAt = state.At;
  }
  s.Conflict = conflict_;
  s.Other = other_;
  if (st != nullptr) {
    if (std::optional<syncBackupDoc> b = loadBackup(*st, now()); b) s.Undo = b->Head;
  }
  s.DeletedElsewhere = p.ProfileSyncDeleted && !s.Enabled;
  s.Error = lastErr_;
  return s;
}

base::Result<Snapshot> profileSync::localSnapshot(store::Store& st) {
  TRY_ASSIGN(store::SyncData data, store::GetSyncData(st, syncedKeys()));
  TRY_ASSIGN(profile::Seen seen, d_.loadSeen ? d_.loadSeen() : base::Result<profile::Seen>(profile::Seen{}));
  Snapshot s;
  s.Format = kSnapshotFormat;
  s.Sources = std::move(data.Sources);
  dropAutoMode(s.Sources);
  s.Achievements = std::move(data.Achievements);
  s.State = std::move(data.State);
  s.UpdatedAt = data.UpdatedAt.UTC();
  if (s.hasContent()) s.Merged = profile::Merge(s.Sources, seen);
  return s;
}

base::Status profileSync::writeLocal(store::Store& st, const Snapshot& s,
                                     const std::function<base::Error(const base::Error&)>& wrap) {
  TRY_ASSIGN(profile::Layers stored, store::Sources(st));
  store::SyncData data{.Sources = keepLocalMode(s.Sources, stored),
                       .Achievements = s.Achievements,
                       .State = s.State};
  if (base::Status w = store::RestoreSyncData(st, data, syncedKeys()); !w) {
    return base::Fail(wrap(w.error()));
  }
  return base::Ok();
}

// ---- one step ----

base::Result<SyncResult> profileSync::step(const base::Context& ctx, bool full) {
  std::lock_guard lock(mu_);
  rereconciled_ = false;
  TRY_ASSIGN(store::Store * st, d_.store());
  if (!enabled()) return outcome(st, "off");
  syncIdentity id = identity();
  if (!id.ok) return outcome(st, "unavailable");
  TRY_ASSIGN(Snapshot local, localSnapshot(*st));
  syncState state = loadSyncState(*st);
  if (!state.belongsTo(id.base, id.user)) {
    if (!full && (conflict_ || other_)) return outcome(st, "in_sync");
    return reconcileLocked(ctx, *st, id, local, state);
  }
  if (full) return reconcileLocked(ctx, *st, id, local, state);
  if (conflict_ || !local.hasContent() || local.hash() == state.Hash) return outcome(st, "in_sync");
  return uploadLocked(ctx, *st, id, state.Version, local, state.Replace);
}

profileSync::Result profileSync::reconcileLocked(const base::Context& ctx, store::Store& st,
                                                 const syncIdentity& id, const Snapshot& local,
                                                 syncState state) {
  clearPending();
  base::Result<tasks::ProfileSnapshot> got = api::GetProfile(*id.client, ctx);
  if (!got) {
    const base::Error& err = got.error();
    if (const auto* gone = base::As<api::ProfileDeletedError>(err); gone != nullptr) {
      if (state.Replace && local.hasContent()) {
        return uploadLocked(ctx, st, id, gone->Version, local, true);
      }
      return deletedLocked(st);
    }
    if (base::Is(err, api::ErrNoSyncedProfile)) {
      reachedLocked();
      if (!local.hasContent()) {
        TRY(saveSyncState(st, syncState{.Base = id.base, .UserID = id.user}));
        return outcome(&st, "none");
      }
      if (!state.UserID.empty() && !state.belongsTo(id.base, id.user)) {
        other_ = OtherProfile{.Name = local.Merged.Basics.Name};
        return outcome(&st, "other_account");
      }
      return uploadLocked(ctx, st, id, 0, local, false);
    }
    return syncFailed(&st, err);
  }
  base::Result<Snapshot> received = parseSnapshot(got->Snapshot.text);
  if (!received) return syncFailed(&st, received.error());
  // The account answered: an earlier failure no longer describes the sync,
  // whatever this step goes on to find.
  reachedLocked();
  bool mine = state.belongsTo(id.base, id.user);
  if (mine && got->Version < state.Version) {
    // The account's copy was reset: what was last exchanged is no common
    // base any more.
    state = syncState{.Base = id.base, .UserID = id.user};
    TRY(saveSyncState(st, state));
  }
  if (!local.hasContent()) return restoreLocked(st, id, *got, *received);
  std::string local_hash = local.hash();
  std::string received_hash = received->hash();
  if (local_hash == received_hash) {
    TRY(saveSyncState(st, syncState{.Base = id.base, .UserID = id.user, .Version = got->Version,
                                    .Hash = received_hash, .At = now()}));
    return outcome(&st, "in_sync");
  }
  if (mine && !state.Hash.empty() && state.Hash == received_hash) {
    return uploadLocked(ctx, st, id, got->Version, local, false);
  }
  if (mine && state.Hash == local_hash) return restoreLocked(st, id, *got, *received);
  return conflictLocked(st, id, local, *received, *got, state);
}

profileSync::Result profileSync::uploadLocked(const base::Context& ctx, store::Store& st,
                                              const syncIdentity& id, int64_t version,
                                              const Snapshot& local, bool replace) {
  TRY_ASSIGN(std::string doc, base::json::Marshal(local));
  std::string device = d_.deviceName ? d_.deviceName() : std::string();
  base::Result<tasks::ProfileSnapshot> put =
      api::PutProfile(*id.client, ctx, version, base::json::Raw(doc), device, replace);
  if (!put) {
    const base::Error& err = put.error();
    if (const auto* lost = base::As<api::ProfileConflictError>(err); lost != nullptr) {
      if (lost->Current.Version != 0) return uploadConflictLocked(ctx, st, id, local, lost->Current);
      // The account holds nothing, yet refused: look again once. A backend
      // that keeps answering both ways ends the step instead of an endless
      // exchange under the lock.
      if (rereconciled_) return syncFailed(&st, errNoCopyRefused());
      rereconciled_ = true;
      return reconcileLocked(ctx, st, id, local, syncState{.Base = id.base, .UserID = id.user});
    }
    if (const auto* gone = base::As<api::ProfileDeletedError>(err); gone != nullptr) {
      if (replace) return uploadLocked(ctx, st, id, gone->Version, local, false);
      return deletedLocked(st);
    }
    return syncFailed(&st, err);
  }
  clearPending();
  lastErr_.clear();
  offline_ = false;
  TRY(saveSyncState(st, syncState{.Base = id.base, .UserID = id.user, .Version = put->Version,
                                  .Hash = local.hash(), .At = now()}));
  return outcome(&st, "uploaded");
}

profileSync::Result profileSync::uploadConflictLocked(const base::Context& ctx, store::Store& st,
                                                      const syncIdentity& id, const Snapshot& local,
                                                      tasks::ProfileSnapshot current) {
  if (current.Snapshot.empty()) {
    base::Result<tasks::ProfileSnapshot> got = api::GetProfile(*id.client, ctx);
    if (!got) return syncFailed(&st, got.error());
    current = std::move(*got);
  }
  base::Result<Snapshot> received = parseSnapshot(current.Snapshot.text);
  if (!received) return syncFailed(&st, received.error());
  return conflictLocked(st, id, local, *received, current, loadSyncState(st));
}

profileSync::Result profileSync::restoreLocked(store::Store& st, const syncIdentity& id,
                                               const tasks::ProfileSnapshot& copy,
                                               const Snapshot& received) {
  TRY(writeLocal(st, received, [](const base::Error& e) {
    return i18n::Errorf("restore the synced profile: %w", "restaurar o perfil sincronizado: %w", e);
  }));
  TRY(st.Set("catchup.state", "pending"));
  clearPending();
  lastErr_.clear();
  offline_ = false;
  TRY(saveSyncState(st, syncState{.Base = id.base, .UserID = id.user, .Version = copy.Version,
                                  .Hash = received.hash(), .At = now()}));
  std::string name = base::TrimSpace(received.Merged.Basics.Name);
  if (name.empty() && d_.workingName) name = base::TrimSpace(d_.workingName());
  return outcome(&st, "restored", firstWord(name));
}

profileSync::Result profileSync::conflictLocked(store::Store& st, const syncIdentity& id,
                                                const Snapshot& local, const Snapshot& received,
                                                const tasks::ProfileSnapshot& copy,
                                                const syncState& state) {
  SyncConflict c;
  c.ServerUpdatedAt = copy.UpdatedAt.UTC();
  c.ServerDevice = copy.DeviceName;
  c.ServerVersion = copy.Version;
  if (!local.UpdatedAt.IsZero()) c.LocalUpdatedAt = local.UpdatedAt;
  fillConflict(c, id.base, id.user, d_.deviceName ? d_.deviceName() : std::string(), local,
               received, state);
  conflict_ = std::move(c);
  server_ = copy;
  return outcome(&st, "conflict");
}

profileSync::Result profileSync::deletedLocked(store::Store& st) {
  if (d_.prefs == nullptr) return base::Fail(ErrNoPrefsFolder);
  auto [p, saved] = d_.prefs->update([](prefs& x) {
    x.ProfileSync = false;
    x.ProfileSyncDeleted = true;
  });
  (void)p;
  TRY(saved);
  TRY(saveSyncState(st, syncState{}));
  return outcome(&st, "deleted");
}

void profileSync::reachedLocked() {
  lastErr_.clear();
  offline_ = false;
}

profileSync::Result profileSync::syncFailed(store::Store* st, const base::Error& err) {
  if (base::Is(err, auth::ErrSignInChanged)) {
    return SyncResult{.Outcome = "unavailable", .Status = statusLocked(st)};
  }
  if (const auto* h = base::As<api::HTTPError>(err); h != nullptr && h->Status == 503) {
    offline_ = true;
    lastErr_.clear();
    return SyncResult{.Outcome = "unavailable", .Status = statusLocked(st)};
  }
  lastErr_ = err.Message();
  return base::Fail(err);
}

// ---- the calls that settle what a step left open ----

syncIdentity profileSync::identity() const { return d_.identity ? d_.identity() : syncIdentity{}; }

std::optional<SyncResult> profileSync::pendingGateLocked(store::Store* st, const syncIdentity& id) {
  if (!enabled()) return outcome(st, "off");
  if (!conflict_ || !server_) return outcome(st, "in_sync");
  if (!id.ok) return outcome(st, "unavailable");
  return std::nullopt;
}

base::Result<SyncStatus> profileSync::status() {
  TRY_ASSIGN(store::Store * st, d_.store());
  std::lock_guard lock(mu_);
  return statusLocked(st);
}

base::Result<SyncResult> profileSync::resolveConflict(const base::Context& ctx,
                                                      std::string_view keep) {
  std::lock_guard lock(mu_);
  rereconciled_ = false;
  if (keep != "local" && keep != "server") {
    return base::Fail(base::Errorf("keep must be local or server, got %q", keep));
  }
  TRY_ASSIGN(store::Store * st, d_.store());
  syncIdentity id = identity();
  if (std::optional<SyncResult> settled = pendingGateLocked(st, id); settled) return *settled;
  tasks::ProfileSnapshot copy = *server_;
  if (keep == "server") {
    TRY_ASSIGN(Snapshot received, parseSnapshot(copy.Snapshot.text));
    TRY_ASSIGN(Snapshot local, localSnapshot(*st));
    TRY(saveBackup(*st, "local", local, now()));
    return restoreLocked(*st, id, copy, received);
  }
  TRY_ASSIGN(Snapshot local, localSnapshot(*st));
  if (base::Result<Snapshot> theirs = parseSnapshot(copy.Snapshot.text); theirs) {
    TRY(saveBackup(*st, "server", *theirs, now()));
  }
  return uploadLocked(ctx, *st, id, copy.Version, local, false);
}

base::Result<SyncResult> profileSync::resolveOther(const base::Context& ctx,
                                                   std::string_view choice) {
  std::lock_guard lock(mu_);
  rereconciled_ = false;
  if (choice != "use" && choice != "fresh") {
    return base::Fail(base::Errorf("choice must be use or fresh, got %q", choice));
  }
  TRY_ASSIGN(store::Store * st, d_.store());
  syncIdentity id = identity();
  if (!id.ok) return outcome(st, "unavailable");
  other_.reset();
  syncState mine{.Base = id.base, .UserID = id.user};
  if (choice == "fresh") {
    if (base::Status cleared = store::RestoreSyncData(*st, store::SyncData{}, syncedKeys());
        !cleared) {
      return base::Fail(base::Errorf("clear the local profile: %w", cleared.error()));
    }
    TRY(saveSyncState(*st, mine));
    return outcome(st, "none");
  }
  if (!enabled()) {
    TRY(saveSyncState(*st, mine));
    return outcome(st, "off");
  }
  TRY_ASSIGN(Snapshot local, localSnapshot(*st));
  return uploadLocked(ctx, *st, id, 0, local, false);
}

base::Result<SyncResult> profileSync::merge(const base::Context& ctx) {
  std::lock_guard lock(mu_);
  rereconciled_ = false;
  TRY_ASSIGN(store::Store * st, d_.store());
  syncIdentity id = identity();
  if (std::optional<SyncResult> settled = pendingGateLocked(st, id); settled) return *settled;
  int64_t version = server_->Version;
  TRY_ASSIGN(Snapshot received, parseSnapshot(server_->Snapshot.text));
  TRY_ASSIGN(Snapshot local, localSnapshot(*st));
  auto [merged, ok] = mergeSnapshots(local, received);
  if (!ok) {
    return base::Fail(base::Error::New("these profiles changed the same fields, so they can't be merged"));
  }
  TRY(saveBackup(*st, "local", local, now()));
  TRY(writeLocal(*st, merged,
                 [](const base::Error& e) { return base::Errorf("merge the profiles: %w", e); }));
  TRY_ASSIGN(Snapshot after, localSnapshot(*st));
  return uploadLocked(ctx, *st, id, version, after, false);
}

base::Result<SyncResult> profileSync::undo(const base::Context& ctx) {
  std::lock_guard lock(mu_);
  rereconciled_ = false;
  TRY_ASSIGN(store::Store * st, d_.store());
  std::optional<syncBackupDoc> doc = loadBackup(*st, now());
  if (!doc) return base::Fail(base::Error::New("there is nothing to undo"));
  syncIdentity id = identity();
  if (!id.ok) return outcome(st, "unavailable");
  TRY(writeLocal(*st, doc->Kept, [](const base::Error& e) {
    return base::Errorf("restore the earlier profile: %w", e);
  }));
  TRY(st->Set(kSyncBackupKey, ""));
  TRY_ASSIGN(Snapshot local, localSnapshot(*st));
  syncState state = loadSyncState(*st);
  if (state.belongsTo(id.base, id.user) && enabled()) {
    return uploadLocked(ctx, *st, id, state.Version, local, false);
  }
  return outcome(st, "in_sync");
}

base::Result<SyncStatus> profileSync::setEnabled(bool on) {
  TRY_ASSIGN(store::Store * st, d_.store());
  if (d_.prefs == nullptr) return base::Fail(ErrNoPrefsFolder);
  auto [p, saved] = d_.prefs->update([on](prefs& x) {
    x.ProfileSync = on;
    if (on) x.ProfileSyncDeleted = false;
  });
  (void)p;
  TRY(saved);
  if (on) {
    {
      // The next step reconciles as for a new account, and may replace a
      // copy deleted elsewhere.
      std::lock_guard lock(mu_);
      syncState state = loadSyncState(*st);
      state.UserID.clear();
      state.Replace = true;
      TRY(saveSyncState(*st, state));
    }
    kick();
  }
  std::lock_guard lock(mu_);
  return statusLocked(st);
}

base::Result<SyncStatus> profileSync::deleteCopy(const base::Context& ctx) {
  TRY_ASSIGN(store::Store * st, d_.store());
  syncIdentity id = identity();
  if (!id.ok) {
    return base::Fail(i18n::E("sign in to delete the profile kept in your account",
                              "entre na sua conta para excluir o perfil guardado nela"));
  }
  TRY(api::DeleteProfile(*id.client, ctx, d_.deviceName ? d_.deviceName() : std::string()));
  if (d_.prefs == nullptr) return base::Fail(ErrNoPrefsFolder);
  auto [p, saved] = d_.prefs->update([](prefs& x) {
    x.ProfileSync = false;
    x.ProfileSyncDeleted = false;
  });
  (void)p;
  TRY(saved);
  std::lock_guard lock(mu_);
  clearPending();
  TRY(saveSyncState(*st, syncState{}));
  return statusLocked(st);
}

// ---- the thread ----

void profileSync::background(const base::Context& ctx) {
  if (d_.enterGate && !d_.enterGate()) return;
  struct leave {
    const syncDeps& d;
    ~leave() {
      if (d.enterGate && d.leaveGate) d.leaveGate();
    }
  } at_end{d_};
  base::Result<SyncResult> r = [&]() -> base::Result<SyncResult> {
    try {
      return step(ctx, false);
    } catch (const std::exception& e) {
      return base::Fail(base::Error::New(e.what()));
    }
  }();
  if (!r) {
    if (d_.log) d_.log("profile sync: " + r.error().Message());
    return;
  }
  const std::string& o = r->Outcome;
  if (o != "deleted" && o != "conflict" && o != "restored" && o != "other_account") return;
  if (!d_.emit) return;
  if (base::Result<std::string> payload = base::json::Marshal(*r); payload) {
    d_.emit("profile:sync", *payload);
  }
}

void profileSync::start(const base::Context& ctx) {
  std::call_once(start_, [&] {
    stopOnCancel_ = base::AfterFunc(ctx, [sig = sig_] { sig->set(&signal::stop); });
    started_.store(true);
    thread_ = std::thread([this, ctx] { loop(ctx); });
  });
}

void profileSync::kick() {
  if (started_.load()) sig_->set(&signal::kicked);
}

void profileSync::loop(base::Context ctx) {
  syncSchedule schedule(d_.tick, d_.debounce, now());
  background(ctx);
  std::shared_ptr<signal> sig = sig_;
  std::unique_lock lock(sig->mu);
  while (!sig->stop) {
    base::Duration wait = schedule.next().Sub(now());
    if (wait > base::Duration(0)) {
      sig->cv.wait_for(lock, std::chrono::nanoseconds(wait.Nanoseconds()),
                       [&] { return sig->kicked || sig->stop; });
    }
    if (sig->stop) break;
    if (sig->kicked) {
      sig->kicked = false;
      schedule.kicked(now());
    }
    int due = schedule.take(now());
    lock.unlock();
    for (int i = 0; i < due; ++i) background(ctx);
    lock.lock();
  }
}

}  // namespace kestrova::app
