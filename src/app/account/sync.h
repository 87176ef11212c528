#pragma once
// Profile sync: keeps the local profile and the copy kept in the user's
// account in agreement.
//
// One step compares the local snapshot with the sync state of the last
// exchange and, when needed, the account's copy, then uploads, restores,
// records a conflict or another account's profile for the user to settle,
// or turns sync off after a deletion elsewhere. A thread of its own runs a
// step at start, every 30 s and 3 s after the last of a burst of kicks.
//
//   profileSync sync(deps);
//   sync.start(run_ctx);              // after the store opened
//   sync.kick();                      // after every change of synced data
//   auto r = sync.step(ctx, true);    // "ReconcileProfile"
//
// Lock order: mu_ (held for a whole step, network included), then the
// preferences file, the account state (inside identity) and the store.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "api/client.h"
#include "app/prefs.h"
#include "app/syncdata/sync_snapshot.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/store.h"
#include "tasks/account.h"

namespace kestrova::app {

// Whose account copy a step works on.
struct syncIdentity {
  std::string base;
  std::string user;  // "token" with a static key
  std::shared_ptr<api::Client> client;
  bool ok = false;
};

struct OtherProfile {
  std::string Name;
};
KESTROVA_JSON(OtherProfile, M("name", &Self::Name))

struct SyncStatus {
  bool Enabled = false;
  bool Available = false;
  std::optional<base::Time> LastSyncedAt;
  std::optional<SyncConflict> Conflict;
  std::optional<OtherProfile> Other;
  std::optional<SyncBackup> Undo;
  bool DeletedElsewhere = false;
  std::string Error;
};
KESTROVA_JSON(SyncStatus, M("enabled", &Self::Enabled), M("available", &Self::Available),
              M("lastSyncedAt", &Self::LastSyncedAt), M("conflict", &Self::Conflict),
              M("other", &Self::Other), M("undo", &Self::Undo),
              M("deletedElsewhere", &Self::DeletedElsewhere), M("error", &Self::Error))

struct SyncResult {
  std::string Outcome;
  std::string Name;  // after "restored": the first word of the profile's name
  SyncStatus Status;
};
KESTROVA_JSON(SyncResult, M("outcome", &Self::Outcome), M("name", &Self::Name),
              M("status", &Self::Status))

// What the engine needs of the application.
struct syncDeps {
  // The open store, or the start-up error ("app is still starting" before
  // it opened).
  std::function<base::Result<store::Store*>()> store;
  prefsFile* prefs = nullptr;  // null: sync counts as on and cannot be turned off
  std::function<syncIdentity()> identity;
  std::function<base::Result<profile::Seen>()> loadSeen;
  // The working profile's name, for a restored copy that has none.
  std::function<std::string()> workingName;
  std::function<std::string()> deviceName;
  std::function<void(std::string_view event, const std::string& payload)> emit;
  // The thread's steps pass the call gate; without enterGate they always run.
  std::function<bool()> enterGate;
  std::function<void()> leaveGate;
  std::function<void(std::string_view line)> log;
  const base::Clock* clock = nullptr;  // null: the system clock
  base::Duration tick = 30 * base::Second;
  base::Duration debounce = 3 * base::Second;
};

// When the thread runs its next steps: a tick every `tick` from the start,
// and one step `debounce` after the last kick. A tick that falls during a
// debounce waits for it and runs right after the debounced step.
class syncSchedule {
 public:
  syncSchedule(base::Duration tick, base::Duration debounce, base::Time start);
  void kicked(base::Time now);
  // When the thread should look again.
  base::Time next() const;
  // How many steps are due at now (0, 1 or 2), consuming them.
  int take(base::Time now);

 private:
  base::Duration tick_, debounce_;
  base::Time nextTick_;
  std::optional<base::Time> debounceAt_;
};

class profileSync {
 public:
  explicit profileSync(syncDeps d);
  // Stops the thread and waits for it.
  ~profileSync();
  profileSync(const profileSync&) = delete;
  profileSync& operator=(const profileSync&) = delete;

  // Starts the thread once; it ends with ctx.
  void start(const base::Context& ctx);
  // Asks for a step soon; nothing before the thread started.
  void kick();

  // One step; full reconciles with the account's copy even when nothing
  // changed locally.
  base::Result<SyncResult> step(const base::Context& ctx, bool full);
  base::Result<SyncStatus> status();
  base::Result<SyncResult> resolveConflict(const base::Context& ctx, std::string_view keep);
  base::Result<SyncResult> resolveOther(const base::Context& ctx, std::string_view choice);
  base::Result<SyncResult> merge(const base::Context& ctx);
  base::Result<SyncResult> undo(const base::Context& ctx);
  base::Result<SyncStatus> setEnabled(bool on);
  base::Result<SyncStatus> deleteCopy(const base::Context& ctx);

  // The thread's step: inside the call gate, errors logged, the outcomes
  // the user must see emitted as "profile:sync".
  void background(const base::Context& ctx);

 private:
  using Result = base::Result<SyncResult>;
  base::Time now() const;
  prefs loadPrefs() const;
  bool enabled() const;
  base::Result<Snapshot> localSnapshot(store::Store& st);
  Result reconcileLocked(const base::Context& ctx, store::Store& st, const syncIdentity& id,
                         const Snapshot& local, syncState state);
  Result uploadLocked(const base::Context& ctx, store::Store& st, const syncIdentity& id,
                      int64_t version, const Snapshot& local, bool replace);
  Result restoreLocked(store::Store& st, const syncIdentity& id,
                       const tasks::ProfileSnapshot& copy, const Snapshot& received);
  Result uploadConflictLocked(const base::Context& ctx, store::Store& st, const syncIdentity& id,
                              const Snapshot& local, tasks::ProfileSnapshot current);
  Result conflictLocked(store::Store& st, const syncIdentity& id, const Snapshot& local,
                        const Snapshot& received, const tasks::ProfileSnapshot& copy,
                        const syncState& state);
  Result deletedLocked(store::Store& st);
  Result syncFailed(store::Store* st, const base::Error& err);
  // The account answered: the last failure and the offline mark go.
  void reachedLocked();
  // Writes a snapshot's layers, bank and synced keys over the local ones in
  // one transaction; a failed write is returned through wrap, a failed read
  // of the stored layers as it is.
  base::Status writeLocal(store::Store& st, const Snapshot& s,
                          const std::function<base::Error(const base::Error&)>& wrap);
  SyncResult outcome(store::Store* st, std::string_view word, std::string name = "");
  SyncStatus statusLocked(store::Store* st);
  syncIdentity identity() const;
  // The calls that settle a conflict answer at once when sync is off,
  // nothing is pending or nobody is signed in.
  std::optional<SyncResult> pendingGateLocked(store::Store* st, const syncIdentity& id);
  // Clears what the in-memory record holds about a pending choice.
  void clearPending();
  void loop(base::Context ctx);

  syncDeps d_;

  std::mutex mu_;  // serialises steps and calls; guards the members below
  std::optional<SyncConflict> conflict_;
  std::optional<tasks::ProfileSnapshot> server_;
  std::optional<OtherProfile> other_;
  std::string lastErr_;
  bool offline_ = false;
  // A version conflict at version 0 sent the step back to reconcile once
  // already; a second one ends the step as a failure.
  bool rereconciled_ = false;

  std::once_flag start_;
  std::atomic<bool> started_ = false;
  // The thread's wake-ups; shared with the cancellation callback, which may
  // run while the record goes.
  struct signal {
    std::mutex mu;  // guards the two flags
    std::condition_variable cv;
    bool kicked = false;
    bool stop = false;
    void set(bool signal::*flag) {
      {
        std::lock_guard lock(mu);
        this->*flag = true;
      }
      cv.notify_all();
    }
  };
  std::shared_ptr<signal> sig_ = std::make_shared<signal>();
  base::StopFunc stopOnCancel_;
  std::thread thread_;
};

}  // namespace kestrova::app
