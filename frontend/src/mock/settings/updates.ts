// The mock's updater. The page address chooses where it starts:
//   update=available   a newer release this copy cannot install itself
//   update=ready       a newer release installed; a restart finishes
//   update=disabled    a development build that never updates
//   update=error       the last check failed
// Without it the updater is idle with nothing checked yet, and a check finds
// version 1.4.0, downloads it in steps (an "update:state" event each) and
// becomes ready; with "busy" a batch is being sent, so it stops at waiting.
type Emit = (name: string, payload: unknown) => void;

export const MockVersion = "1.3.4";
export const MockNewVersion = "1.4.0";

export function mockUpdateBindings(params: URLSearchParams, emit: Emit): Record<string, (...args: unknown[]) => unknown> {
  const base = {
    currentVersion: MockVersion,
    enabled: true,
    disabledReason: "",
    autoCheck: true,
    status: "idle",
    latestVersion: "",
    notes: "",
    releaseUrl: "",
    install: "appimage",
    selfUpdate: true,
    action: "",
    progress: 0,
    error: "",
    note: "",
    lastChecked: "",
  };
  const found = { latestVersion: MockNewVersion, notes: "Faster job scoring.", releaseUrl: "https://kestrova.example/releases/1.4.0", lastChecked: "2026-12-16T09:30:00Z" };
  let st = { ...base };
  switch (params.get("update")) {
    case "available":
      st = { ...st, ...found, install: "tarball", selfUpdate: false, status: "available", action: "download", note: "This copy was installed from the tarball: download the new version from the release page and run install.sh again." };
      break;
    case "ready":
      st = { ...st, ...found, status: "ready", action: "restart", progress: 1 };
      break;
    case "disabled":
      st = { ...st, currentVersion: "dev", enabled: false, status: "disabled", disabledReason: "This is a development build (dev): it does not update itself." };
      break;
    case "error":
      st = { ...st, status: "error", error: "No update information is published yet.", lastChecked: "2026-12-16T09:30:00Z" };
      break;
  }
  const busy = params.has("busy");
  const set = (change: Partial<typeof st>) => {
    st = { ...st, ...change };
    emit("update:state", { ...st });
    return { ...st };
  };
  let downloading = false;
  const download = () => {
    downloading = true;
    let step = 0;
    const tick = () => {
      step += 1;
      if (step < 4) {
        set({ progress: step / 4 });
        setTimeout(tick, 150);
        return;
      }
      downloading = false;
      if (busy) set({ status: "waiting", progress: 1 });
      else set({ status: "ready", action: "restart", progress: 1 });
    };
    setTimeout(tick, 150);
  };
  return {
    GetUpdateState: () => ({ ...st }),
    CheckForUpdates: () => {
      if (!st.enabled || downloading) return { ...st };
      const out = set({ ...found, status: "downloading", progress: 0, error: "" });
      download();
      return out;
    },
    SetAutoUpdateCheck: (on) => set({ autoCheck: on === true }),
    RestartToUpdate: () => {
      if (st.status !== "ready") throw "no update is ready to install";
      return null;
    },
    RunTerminalUpdate: () => {
      throw "no terminal update is available";
    },
    OpenReleasePage: () => null,
  };
}
