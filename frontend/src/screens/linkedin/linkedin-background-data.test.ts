import { describe, expect, it } from "vitest";
import { backgroundSummary, backgroundView, stoppedWhen } from "./linkedin-background-data";

describe("background LinkedIn state", () => {
  it("reads anything as a state with no need", () => {
    const b = backgroundView({ diagnostics: -3, needsSignIn: "yes", since: 7 });
    expect(b).toEqual({ needsSignIn: false, reason: "", since: "", signingIn: false, showWindow: false, diagnostics: 0, signInHere: false, notConnected: false });
    expect(backgroundView(null).diagnostics).toBe(0);
    expect(backgroundView({ diagnostics: 2.7 }).diagnostics).toBe(2);
  });

  it.each([
    [{ needsSignIn: true, reason: "captcha" }, "en", "LinkedIn showed a captcha. Sign in to LinkedIn again to keep reading it."],
    [{ needsSignIn: true, reason: "checkpoint" }, "pt-BR", "O LinkedIn quer confirmar que é você. Entre no LinkedIn de novo para continuar a leitura."],
    [{ needsSignIn: true, reason: "signed_out" }, "en", "You're signed out of LinkedIn. Sign in to LinkedIn again to keep reading it."],
    [{ needsSignIn: true, reason: "unknown" }, "pt-BR", "Você saiu do LinkedIn. Entre no LinkedIn de novo para continuar a leitura."],
    // A running sign-in is told before the need it will clear.
    [{ needsSignIn: true, reason: "captcha", signingIn: true }, "en", "Signing in to LinkedIn…"],
    [{ signInHere: true }, "en", "LinkedIn is not signed in on this computer yet: sign in so Kestrova can read your statistics."],
    [{}, "pt-BR", "A Kestrova lê suas estatísticas e conexões do LinkedIn em segundo plano."],
    [{ notConnected: true }, "en", "LinkedIn is not connected yet. Press Connect LinkedIn and sign in to LinkedIn in the window that opens; then Kestrova reads your statistics and connections in the background."],
    // A session that ended is said as such, whatever else the state holds.
    [{ notConnected: true, needsSignIn: true, reason: "signed_out" }, "pt-BR", "Você saiu do LinkedIn. Entre no LinkedIn de novo para continuar a leitura."],
  ] as const)("%j in %s", (v, lang, want) => {
    expect(backgroundSummary(backgroundView(v), lang)).toBe(want);
  });

  it("writes when reading stopped in the local zone, nothing for a missing time", () => {
    const local = new Date(2026, 11, 16, 9, 5).toISOString();
    expect(stoppedWhen(local, "en")).toBe("on Dec 16, 2026 at 09:05");
    expect(stoppedWhen(local, "pt-BR")).toBe("em 16/12/2026 às 09:05");
    expect(stoppedWhen("", "en")).toBe("");
    expect(stoppedWhen("soon", "en")).toBe("");
    expect(stoppedWhen("0001-01-01T00:00:00Z", "en")).toBe("");
  });
});
