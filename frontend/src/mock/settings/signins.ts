// The mock's site sign-ins in plain browser windows, answering as the
// program does: one window per profile, its progress as "google:handoff"
// events, ended by FinishSignInWindow. "signin=fail" makes the window fail
// once it starts (a browser that exits with an error); "signin=nobrowser"
// refuses at once, as a desktop without Chrome, Edge or Chromium.
type Emit = (name: string, payload: unknown) => void;

export interface MockSignIns {
  // The sign-ins started, each [call, address].
  started: string[][];
  finished: unknown[][];
}

export function mockSignInBindings(params: URLSearchParams, emit: Emit): { bindings: Record<string, (...args: unknown[]) => unknown>; signIns: MockSignIns } {
  const mode = params.get("signin") ?? "";
  const signIns: MockSignIns = { started: [], finished: [] };
  const running = new Map<string, { cancelled: boolean; google: boolean }>();
  let googleAt = "";
  const known = (profile: unknown) => {
    if (profile !== "apply" && profile !== "linkedin") throw "unknown browser profile";
    return profile;
  };
  const start = (name: string, profile: string, address: string, google: boolean) => {
    signIns.started.push([name, address]);
    if (mode === "nobrowser") throw "Chrome, Edge or Chromium isn't installed; install one and try again";
    if (running.has(profile)) throw "the Chrome window for signing in is already open";
    running.set(profile, { cancelled: false, google });
    setTimeout(() => {
      if (!running.has(profile)) return;
      if (mode === "fail") {
        running.delete(profile);
        emit("google:handoff", { profile, phase: "failed", error: "exit status 1", cancelled: false });
        return;
      }
      emit("google:handoff", { profile, phase: "waiting", cancelled: false });
    }, 30);
    return null;
  };
  return {
    signIns,
    bindings: {
      ConnectGoogle: () => start("ConnectGoogle", "apply", "", true),
      SignInGupy: () => start("SignInGupy", "apply", "https://login.gupy.io/candidates/signin", false),
      SignInSolides: () => start("SignInSolides", "apply", "https://vagas.solides.com.br/sign-in", false),
      SignInPlain: (profile: unknown, address: unknown) => start("SignInPlain", known(profile), String(address ?? ""), false),
      FinishSignInWindow: (profile: unknown, cancelled: unknown) => {
        const p = known(profile);
        signIns.finished.push([p, cancelled]);
        const r = running.get(p);
        if (!r) return null;
        running.delete(p);
        r.cancelled ||= cancelled === true;
        // The apply browser checks the Google sign-in after its window.
        if (p === "apply" && r.google && !r.cancelled) googleAt = new Date().toISOString();
        setTimeout(() => emit("google:handoff", { profile: p, phase: "done", cancelled: r.cancelled }), 10);
        return null;
      },
      GoogleConnection: () => ({ connected: googleAt !== "", at: googleAt }),
      LinkedInSignedIn: () => params.get("linkedin") === "signed-in",
    },
  };
}
