// The mock's platform integrations. "platforms=reset" starts with update
// data that could not be read (every action paused until the reset);
// otherwise one platform has an update that waits for approval.
export function mockPlatformBindings(params: URLSearchParams): Record<string, (...args: unknown[]) => unknown> {
  let paused = params.get("platforms") === "reset";
  let autoUpdate = true;
  let beta = false;
  const gupy = {
    id: "firstparty.gupy",
    name: "Gupy",
    installedVersion: "1.0.0",
    availableVersion: "1.1.0",
    availableDigest: "d1",
    availablePolicy: "p1",
    status: "update_available",
    error: "",
    errorCode: "",
    requiresApproval: true,
    hosts: ["gupy.io"],
  };
  const lever = { id: "firstparty.lever", name: "Lever", installedVersion: "1.0.0", status: "installed", error: "", errorCode: "", hosts: ["lever.co"] };
  const view = () => ({
    enabled: true,
    disabledReason: "",
    autoUpdate,
    betaEnabled: beta,
    checking: false,
    error: paused ? "integration state: unexpected end of input" : "",
    notice: paused ? "reset_needed" : "",
    canReset: paused,
    freshness: "",
    integrations: [gupy, lever],
  });
  const action = (fn: () => void) => () => {
    if (paused) throw "platform updates are paused until the update data is reset";
    fn();
    return view();
  };
  return {
    GetPlatformIntegrations: () => view(),
    CheckPlatformIntegrationUpdates: action(() => {}),
    UpdateAllPlatformIntegrations: action(() => {}),
    UpdatePlatformIntegration: (id, digest) => {
      if (!id) throw "no platform was given";
      return action(() => {
        if (id === gupy.id && digest === gupy.availableDigest) {
          Object.assign(gupy, { installedVersion: "1.1.0", availableVersion: "", availableDigest: "", requiresApproval: false, status: "installed" });
        }
      })();
    },
    RetryPlatformIntegration: (id) => {
      if (!id) throw "no platform was given";
      return action(() => {})();
    },
    SetPlatformIntegrationAutoUpdate: (on) => action(() => (autoUpdate = on === true))(),
    SetPlatformIntegrationBeta: (on) => action(() => (beta = on === true))(),
    ResetPlatformIntegrationCache: () => {
      paused = false;
      return view();
    },
  };
}
