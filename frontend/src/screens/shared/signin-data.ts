// A sign-in in a plain browser window, as the page follows it: the call
// that starts it (or the LinkedIn read that opened it), then the program's
// "google:handoff" events for its profile ("apply" or "linkedin"). Pure
// logic.

export type SignInStep = "idle" | "started" | "queued" | "waiting" | "done" | "cancelled" | "failed";

export interface SignInProgress {
  step: SignInStep;
  error: string;
}

export const NoSignIn: SignInProgress = { step: "idle", error: "" };

export interface Handoff {
  profile: string;
  phase: string;
  error: string;
  cancelled: boolean;
}

export function handoffOf(x: unknown): Handoff | null {
  if (!x || typeof x !== "object") return null;
  const o = x as Record<string, unknown>;
  if (typeof o.profile !== "string" || typeof o.phase !== "string") return null;
  return { profile: o.profile, phase: o.phase, error: typeof o.error === "string" ? o.error : "", cancelled: o.cancelled === true };
}

// The progress after one event of the profile's hand-off; events of the
// other profile change nothing.
export function afterHandoff(p: SignInProgress, ev: Handoff, profile = "apply"): SignInProgress {
  if (ev.profile !== profile) return p;
  switch (ev.phase) {
    case "queued":
      return { step: "queued", error: "" };
    case "waiting":
      return { step: "waiting", error: "" };
    case "done":
      return { step: ev.cancelled ? "cancelled" : "done", error: "" };
    case "failed":
      return ev.cancelled ? { step: "cancelled", error: "" } : { step: "failed", error: ev.error };
    default:
      return p;
  }
}

// Whether a sign-in window is open or about to be: the user ends it.
export function running(p: SignInProgress): boolean {
  return p.step === "started" || p.step === "queued" || p.step === "waiting";
}

// What a panel that hears the window's events learns from the screen that
// started it: a click holds the browser from then on, before the program's
// first event (which may come after the live view has closed for it), and
// a refused start lets it go again. Events already heard stand.
export function afterStart(p: SignInProgress, started: SignInProgress): SignInProgress {
  if (started.step === "started") return running(p) ? p : started;
  if (started.step === "idle" && p.step === "started") return NoSignIn;
  return p;
}

// Whether "I'm signed in" can be pressed: only once the window has opened.
// Before that there is no sign-in to report (the program refuses it), only
// a cancel.
export function confirmable(p: SignInProgress): boolean {
  return p.step === "waiting";
}

export interface GoogleConnection {
  connected: boolean;
  at: string;
}

export function googleConnectionOf(x: unknown): GoogleConnection {
  const o = (x ?? {}) as { connected?: unknown; at?: unknown };
  const connected = o.connected === true;
  return { connected, at: connected && typeof o.at === "string" ? o.at : "" };
}

// The sign-in a tab stopped at its sign-in wall needs: the job board's own
// sign-in where the program keeps one, else a plain window at the page.
export type SignInKind = "gupy" | "solides" | "google" | "plain";

export function signInFor(board: string, host: string): SignInKind {
  if (board === "gupy") return "gupy";
  if (board === "solides") return "solides";
  const h = host.toLowerCase();
  if (h === "accounts.google.com" || h.endsWith(".google.com")) return "google";
  return "plain";
}
