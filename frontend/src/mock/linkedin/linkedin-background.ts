// The mock's background LinkedIn session. The page address chooses where it
// starts:
//   linkedinNeed=captcha|checkpoint|signed_out   a stored sign-in need
//   linkedinDiagnostics=N                        N saved page diagnostics
//   linkedinNotHere                              LinkedIn not signed in here
//   linkedinNever                                LinkedIn never connected on this computer
// Copying the diagnostics puts the export text on the mock's clipboard.
// Signing in again reports "launching" and "waiting_for_login" on
// "linkedin:status" and waits until a page test ends it with
// __kestrovaMock.run("MockLinkedInSignInEnd", "ok" | "cancelled" | "timeout").
// With "linkedinSignIn" the shared LinkedIn browser asks for the sign-in
// window instead, and the sign-in waits for that window's end ("I'm signed
// in" or its Cancel, which ends the sign-in without an error).
import type { MockSignInWindow } from "../settings/signins";

type Emit = (name: string, payload: unknown) => void;

export function mockLinkedInBackgroundBindings(
  params: URLSearchParams,
  emit: Emit,
  clipboard: string[],
  signInWindow?: (profile: string) => MockSignInWindow,
): Record<string, (...args: unknown[]) => unknown> {
  const need = params.get("linkedinNeed") ?? "";
  const count = Math.max(0, Math.floor(Number(params.get("linkedinDiagnostics") ?? "0")) || 0);
  let st = {
    needsSignIn: need !== "",
    reason: need,
    since: need ? "2026-12-16T09:30:00-03:00" : null,
    signingIn: false,
    showWindow: false,
    diagnostics: count,
    signInHere: need === "" && params.has("linkedinNotHere"),
    notConnected: need === "" && !params.has("linkedinNotHere") && params.has("linkedinNever"),
  };
  let endSignIn: ((how: string) => void) | null = null;
  const changed = () => emit("linkedin:background", { ...st });
  return {
    GetLinkedInBackground: () => ({ ...st }),
    // As the program's reads refuse while nothing shows LinkedIn was ever
    // signed in here (see mock/linkedin/linkedin-stats.ts).
    MockLinkedInNotConnected: () => st.notConnected,
    LinkedInSignInAgain: async () => {
      if (st.signingIn) throw "another import is already running";
      st = { ...st, signingIn: true };
      changed();
      emit("linkedin:status", "launching");
      let how: string;
      if (params.has("linkedinSignIn") && signInWindow) {
        how = (await signInWindow("linkedin").ended) === "signed_in" ? "ok" : "cancelled";
      } else {
        emit("linkedin:status", "waiting_for_login");
        how = await new Promise<string>((done) => (endSignIn = done));
        endSignIn = null;
      }
      st = { ...st, signingIn: false };
      if (how === "ok") st = { ...st, needsSignIn: false, reason: "", since: null, signInHere: false, notConnected: false };
      changed();
      if (how === "timeout") throw "the LinkedIn window waited 5 minutes for you to sign in; try again when you're ready";
      return { ...st };
    },
    MockLinkedInSignInEnd: (how) => {
      if (!endSignIn) throw "mock: no sign-in is running";
      endSignIn(String(how));
      return null;
    },
    SetLinkedInShowWindow: (show) => {
      if (typeof show !== "boolean") throw "SetLinkedInShowWindow: show must be true or false";
      st = { ...st, showWindow: show };
      emit("linkedin:background", { ...st });
      return { ...st };
    },
    CopyLinkedInDiagnostics: () => {
      if (st.diagnostics === 0) throw "there are no diagnostics yet";
      const records = Array.from({ length: st.diagnostics }, (_, i) => ({ at: "2026-12-16T09:30:00-03:00", what: i % 2 ? "stats" : "assist-invite", problem: "missing" }));
      clipboard.push(JSON.stringify({ zentaVoriLinkedInDiagnostics: records }));
      return st.diagnostics;
    },
  };
}
