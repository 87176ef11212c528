// The mock's profile sync: the nine sync bindings over one in-memory status.
// "sync=" in the page address picks how it starts:
//   sync=conflict   a pending conflict that can be merged
//   sync=clash      a pending conflict that cannot
//   sync=other      a profile of another account on this computer
//   sync=deleted    the account's copy deleted elsewhere, sync off
//   sync=offline    in step, but a step now cannot reach the backend
//   sync=failing    the background steps already fail to reach the backend,
//                   and nothing changed here since the last exchange
//   sync=down       in step, but the account's service answers that it is
//                   not available (503): a step answers "unavailable" and
//                   the status says sync is not available, with no error
// otherwise in step since a minute ago. Error texts are the program's own.

type Rec = Record<string, unknown>;

function clone<T>(v: T): T {
  return JSON.parse(JSON.stringify(v)) as T;
}

const summary = (skills: number, bank: number) => ({ experiences: 2, education: 1, skills, answers: 2, preferences: 4, bank });

function conflict(canMerge: boolean): Rec {
  return {
    localUpdatedAt: "2026-03-01T09:00:00Z",
    serverUpdatedAt: "2026-03-01T10:30:00Z",
    serverDevice: "laptop (macOS)",
    serverVersion: 7,
    local: summary(6, 3),
    server: summary(8, 3),
    differences: canMerge ? ["bank", "skills"] : ["basics", "skills"],
    serverIsThisDevice: false,
    localOS: "Linux",
    canMerge,
    cause: "both_changed",
  };
}

export function mockSyncBindings(params: URLSearchParams, now: () => Date = () => new Date()): Record<string, (...args: unknown[]) => unknown> {
  const start = params.get("sync") ?? "";
  const s: Rec = {
    enabled: start !== "deleted",
    available: true,
    lastSyncedAt: start === "" || start === "down" ? new Date(now().getTime() - 60_000).toISOString() : null,
    conflict: start === "conflict" || start === "clash" ? conflict(start === "conflict") : null,
    other: start === "other" ? { name: "Bruno Lima" } : null,
    undo: null,
    deletedElsewhere: start === "deleted",
    error: start === "failing" ? "backend unreachable: no connection" : "",
  };
  const unreachable = start === "offline" || start === "failing";
  const status = () => clone(s);
  const result = (outcome: string, name = "") => ({ outcome, name, status: status() });
  // The service's "not available" answer to a step that asked it.
  const down = () => {
    s.available = false;
    s.error = "";
    return result("unavailable");
  };
  const synced = () => {
    s.lastSyncedAt = now().toISOString();
  };
  const backup = (replaced: "local" | "server", skills: number) => {
    s.undo = { replaced, at: now().toISOString(), summary: summary(skills, 3) };
  };

  return {
    GetSyncStatus: status,
    ReconcileProfile: () => {
      if (!s.enabled) return result("off");
      // A full step always asks the account first.
      if (unreachable) {
        s.error = "backend unreachable: no connection";
        throw s.error;
      }
      if (start === "down") return down();
      if (s.conflict) return result("conflict");
      if (s.other) return result("other_account");
      synced();
      return result("in_sync");
    },
    // A plain step: a choice left pending stays pending (in step as far as
    // this step goes); this computer's changes go up.
    SyncProfileNow: () => {
      if (!s.enabled) return result("off");
      if (s.conflict || s.other) return result("in_sync");
      // Nothing changed here since the last exchange: nothing is sent, and
      // the account is not asked.
      if (start === "failing") return result("in_sync");
      if (start === "offline") {
        s.error = "backend unreachable: no connection";
        throw s.error;
      }
      if (start === "down") return down();
      synced();
      return result("uploaded");
    },
    ResolveProfileConflict: (keep) => {
      if (keep !== "local" && keep !== "server") throw `keep must be local or server, got ${JSON.stringify(keep)}`;
      if (!s.enabled) return result("off");
      if (!s.conflict) return result("in_sync");
      s.conflict = null;
      synced();
      if (keep === "server") {
        backup("local", 6);
        return result("restored", "Ana");
      }
      backup("server", 8);
      return result("uploaded");
    },
    MergeProfiles: () => {
      if (!s.enabled) return result("off");
      const c = s.conflict as Rec | null;
      if (!c) return result("in_sync");
      if (!c.canMerge) throw "these profiles changed the same fields, so they can't be merged";
      s.conflict = null;
      backup("local", 6);
      synced();
      return result("uploaded");
    },
    ResolveOtherProfile: (choice) => {
      if (choice !== "use" && choice !== "fresh") throw `choice must be use or fresh, got ${JSON.stringify(choice)}`;
      s.other = null;
      if (choice === "fresh") return result("none");
      synced();
      return result("uploaded");
    },
    UndoProfileReplace: () => {
      if (!s.undo) throw "there is nothing to undo";
      s.undo = null;
      synced();
      return result("uploaded");
    },
    SetProfileSync: (on) => {
      s.enabled = on === true;
      if (on === true) s.deletedElsewhere = false;
      return status();
    },
    DeleteSyncedProfile: () => {
      s.enabled = false;
      s.deletedElsewhere = false;
      s.conflict = null;
      s.lastSyncedAt = null;
      return status();
    },
  };
}
