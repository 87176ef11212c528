// The mock's crash reports. The page address chooses where they start:
//   crash=ask      the choice "ask" with two reports waiting to be sent
//   crash=sent     the choice "ask" with one report, already sent
//   crashFail      uploads fail as an unreachable backend does
// Without it the choice is "ask" and nothing is kept. As in the program,
// the choice "always" starts an upload pass on its own thread, and so does
// a one-time send (unless the choice is "never"), which leaves the choice
// as it is: the answer comes first, the pass announces "crash:state" when it
// ends.
type Emit = (name: string, payload: unknown) => void;

interface MockCrashRecord {
  at: string;
  uploaded: boolean;
}

export function mockCrashBindings(params: URLSearchParams, emit: Emit): Record<string, (...args: unknown[]) => unknown> {
  let upload = "ask";
  let records: MockCrashRecord[] =
    params.get("crash") === "ask"
      ? [
          { at: "2026-12-14T09:30:00Z", uploaded: false },
          { at: "2026-12-15T10:00:00Z", uploaded: false },
        ]
      : params.get("crash") === "sent"
        ? [{ at: "2026-12-15T10:00:00Z", uploaded: true }]
        : [];
  let lastError = "";
  let passing = false;
  const state = () => {
    const newest = records.reduce((t, r) => (r.at > t ? r.at : t), "");
    return {
      upload,
      count: records.length,
      pending: records.filter((r) => !r.uploaded).length,
      askNow: upload === "ask" && records.length > 0,
      lastCrashAt: newest,
      folder: "~/.local/share/kestrova/crashes",
      lastError,
    };
  };
  // One pass: oldest first, stopping once the choice no longer allows it
  // (not "always", or "never" for a one-time pass) or at the first failure.
  let once = false;
  const allowed = () => upload === "always" || (once && upload !== "never");
  const pass = (oneTime = false) => {
    if (oneTime && upload !== "never") once = true;
    if (!allowed() || passing) return;
    passing = true;
    setTimeout(() => {
      for (const r of [...records].sort((a, b) => a.at.localeCompare(b.at))) {
        if (r.uploaded) continue;
        if (!allowed()) break;
        if (params.has("crashFail")) {
          lastError = "backend unreachable: no connection";
          break;
        }
        r.uploaded = true;
        lastError = "";
      }
      passing = false;
      once = false;
      emit("crash:state", state());
    }, 300);
  };
  return {
    GetCrashState: () => state(),
    SetCrashUpload: (c) => {
      if (c !== "ask" && c !== "always" && c !== "never") throw `unknown crash upload setting ${JSON.stringify(c)}`;
      upload = c;
      pass();
      emit("crash:state", state());
      return state();
    },
    SendCrashReportsOnce: () => {
      pass(true);
      emit("crash:state", state());
      return state();
    },
    DeleteCrashReports: () => {
      records = [];
      return state();
    },
  };
}
