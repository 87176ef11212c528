// The mock's platform integrations. "platforms=reset" starts with update
// data that could not be read (every action paused until the reset);
// otherwise one platform has an update that waits for approval.
export function mockPlatformBindings(params: URLSearchParams): Record<string, (...args: unknown[]) => unknown> {
  let paused = params.get("platforms") === "reset";
  let autoUpdate = true;
  let beta = false;
  // A platform as the program lists it, every field of it written.
  const platform = <P extends Record<string, unknown>>(p: P) => ({
    availableVersion: "",
    availableDigest: "",
    availablePolicy: "",
    channel: "stable",
    notes: "",
    error: "",
    errorCode: "",
    requiresApproval: false,
    automaticSubmission: false,
    beta: false,
    ...p,
  });
  const gupy = platform({
    id: "firstparty.gupy",
    name: "Gupy",
    installedVersion: "1.0.0",
    availableVersion: "1.1.0",
    availableDigest: "d1",
    availablePolicy: "p1",
    status: "update_available",
    requiresApproval: true,
    hosts: ["gupy.io"],
  });
  const lever = platform({ id: "firstparty.lever", name: "Lever", installedVersion: "1.0.0", status: "installed", hosts: ["lever.co"] });
  const view = () => ({
    enabled: true,
    disabledReason: "",
    autoUpdate,
    betaEnabled: beta,
    checking: false,
    lastChecked: "",
    error: paused ? "integration state: unexpected end of input" : "",
    errorCode: "",
    expired: false,
    clockBehind: false,
    recipes: "",
    recipesError: "",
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
