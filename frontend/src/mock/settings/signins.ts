// The mock's site sign-ins in plain browser windows, answering as the
// program does: one window per profile, its progress as "google:handoff"
// events, ended by FinishSignInWindow ("I'm signed in" only once the window
// has opened). An "apply" window first ends the live view of the
// application tabs, as the program must to free the apply browser.
// "signin=fail" makes the window fail once it starts (a browser that exits
// with an error, worded as the program words it); "signin=nobrowser" refuses at once, as a desktop without
// Chrome, Edge or Chromium; "signin=queued" keeps every window "queued"
// (behind a running form, or LinkedIn's busy browser) until the test calls
// signIns.open(profile). "signin=notyet" answers "I'm signed in" of a
// Google window as the program's session check that finds no sign-in
// does. "signinwait=N" holds a window's first event N ms
// (30 unless given), as a busy program can.
type Emit = (name: string, payload: unknown) => void;

export interface MockSignIns {
  // The sign-ins started, each [call, address].
  started: string[][];
  finished: unknown[][];
  // Opens a window held "queued".
  open(profile: string): void;
  // Whether a window of the profile is claimed (queued, opening or open).
  holds(profile: string): boolean;
  // The user closes the open window by hand, without "I'm signed in": as
  // the program, no sign-in (no session check finds one here), a cancel.
  closeByHand(profile: string): void;
}

// A plain window a LinkedIn read opens and waits on: it ends "signed_in"
// or "cancelled" (the user's Cancel, or the read's stop).
export interface MockSignInWindow {
  ended: Promise<"signed_in" | "cancelled">;
  stop(): void;
}

export function mockSignInBindings(
  params: URLSearchParams,
  emit: Emit,
  closeLive: () => void = () => {},
  language: () => "en" | "pt-BR" = () => "en",
): { bindings: Record<string, (...args: unknown[]) => unknown>; signIns: MockSignIns; window(profile: string): MockSignInWindow } {
  const mode = params.get("signin") ?? "";
  const firstEventAfter = Number(params.get("signinwait")) || 30;
  const running = new Map<string, { cancelled: boolean; google: boolean; opened: boolean; end?: (cancelled: boolean) => void }>();
  const opening = (profile: string) => {
    const r = running.get(profile);
    if (!r || r.opened) return;
    r.opened = true;
    emit("google:handoff", { profile, phase: "waiting", cancelled: false });
  };
  const signIns: MockSignIns = {
    started: [],
    finished: [],
    open: opening,
    holds: (profile) => running.has(profile),
    closeByHand: (profile) => end(profile, true),
  };
  let googleAt = "";
  const known = (profile: unknown) => {
    if (profile !== "apply" && profile !== "linkedin") throw "unknown browser profile";
    return profile;
  };
  const claim = (profile: string, google: boolean) => {
    if (mode === "nobrowser") throw "Chrome, Edge or Chromium isn't installed; install one and try again";
    if (running.has(profile)) throw "the Chrome window for signing in is already open";
    running.set(profile, { cancelled: false, google, opened: false });
    // The program's hand-off ends the live view on its own task, which may
    // come before the call's answer reaches the page: the mock takes that
    // order.
    if (profile === "apply") closeLive();
    setTimeout(() => {
      if (!running.has(profile)) return;
      if (mode === "fail") {
        running.delete(profile);
        const error =
          language() === "pt-BR"
            ? "a janela para entrar fechou com um erro antes de você terminar; confira se o Chrome, o Edge ou o Chromium abre normalmente, depois tente de novo"
            : "the sign-in window closed on an error before you finished; check that Chrome, Edge or Chromium opens on its own, then try again";
        emit("google:handoff", { profile, phase: "failed", error, cancelled: false });
        return;
      }
      if (mode === "queued") {
        emit("google:handoff", { profile, phase: "queued", cancelled: false });
        return;
      }
      opening(profile);
    }, firstEventAfter);
  };
  const end = (p: string, cancelled: boolean) => {
    const r = running.get(p);
    if (!r) return;
    running.delete(p);
    r.cancelled ||= cancelled;
    // The apply browser checks the Google sign-in after its window.
    if (p === "apply" && r.google && !r.cancelled) googleAt = new Date().toISOString();
    setTimeout(() => {
      emit("google:handoff", { profile: p, phase: "done", cancelled: r.cancelled });
      r.end?.(r.cancelled);
    }, 10);
  };
  const start = (name: string, profile: string, address: string, google: boolean) => {
    signIns.started.push([name, address]);
    claim(profile, google);
    return null;
  };
  return {
    signIns,
    window(profile) {
      claim(profile, false);
      const ended = new Promise<"signed_in" | "cancelled">((go) => {
        running.get(profile)!.end = (cancelled) => go(cancelled ? "cancelled" : "signed_in");
      });
      return { ended, stop: () => end(profile, true) };
    },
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
        if (cancelled !== true && !r.opened) throw "the sign-in window hasn't opened yet: wait for it, or cancel";
        if (mode === "notyet" && cancelled !== true && r.google) {
          running.delete(p);
          const error =
            language() === "pt-BR"
              ? "o site ainda não aparece como conectado; tente de novo e aperte “Já entrei” depois de entrar"
              : "the site doesn't show you signed in yet; try again, and press “I'm signed in” once you're in";
          setTimeout(() => emit("google:handoff", { profile: p, phase: "failed", error, cancelled: false }), 10);
          return null;
        }
        end(p, cancelled === true);
        return null;
      },
      GoogleConnection: () => ({ connected: googleAt !== "", at: googleAt }),
      LinkedInSignedIn: () => params.get("linkedin") === "signed-in",
    },
  };
}
