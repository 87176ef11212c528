// Signing in to a job site in a plain browser window: the user starts the
// sign-in (Google, Gupy, Sólides, or a plain window at a site's page),
// follows it from the program's "google:handoff" events and ends it with
// "I'm signed in" or cancel. With `google`, the Google connection's state
// shows too, read again after every sign-in.
import { useCallback, useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { InlineError } from "./InlineError";
import { afterHandoff, GoogleConnection, googleConnectionOf, handoffOf, NoSignIn, running, SignInProgress } from "./signin-data";
import type { SignInKind } from "./signin-data";
import { signInTexts } from "./signin-texts";

const starts: Record<SignInKind, (address: string) => Promise<unknown>> = {
  google: () => call("ConnectGoogle"),
  gupy: () => call("SignInGupy"),
  solides: () => call("SignInSolides"),
  plain: (address) => call("SignInPlain", "apply", address),
};

export function SiteSignIn({
  lang,
  kinds,
  address = "",
  google = false,
}: {
  lang: Lang;
  kinds: SignInKind[];
  // The page a plain window opens at; empty: the program's default.
  address?: string;
  google?: boolean;
}) {
  const w = signInTexts[lang];
  const [progress, setProgress] = useState<SignInProgress>(NoSignIn);
  const [connection, setConnection] = useState<GoogleConnection | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const readConnection = useCallback(() => {
    if (!google) return;
    call<unknown>("GoogleConnection").then(
      (x) => setConnection(googleConnectionOf(x)),
      () => setConnection(null),
    );
  }, [google]);
  useEffect(readConnection, [readConnection]);
  useEffect(
    () =>
      onEvent("google:handoff", (payload) => {
        const ev = handoffOf(payload);
        if (!ev) return;
        setProgress((p) => afterHandoff(p, ev));
        if (ev.profile === "apply" && (ev.phase === "done" || ev.phase === "failed")) readConnection();
      }),
    [readConnection],
  );

  const start = (kind: SignInKind) => {
    setError(null);
    setBusy(true);
    starts[kind](address)
      .then(
        // The events may have come first: only an idle or ended sign-in
        // becomes "started".
        () => setProgress((p) => (running(p) ? p : { step: "started", error: "" })),
        (e) => setError(errorSentence(e, lang)),
      )
      .finally(() => setBusy(false));
  };
  const finish = (cancelled: boolean) => {
    setError(null);
    call("FinishSignInWindow", "apply", cancelled).catch((e) => setError(errorSentence(e, lang)));
  };

  const open = running(progress);
  return (
    <div className="site-signin" data-signin={progress.step}>
      {connection && (
        <p className="muted" data-google={connection.connected ? "connected" : "not-connected"}>
          {connection.connected ? w.googleConnected(connection.at ? new Date(connection.at).toLocaleString(lang) : "") : w.googleNot}
        </p>
      )}
      {!open && (
        <div className="site-signin-starts">
          {kinds.map((k) => (
            <button key={k} type="button" className="secondary" data-action={`signin-${k}`} disabled={busy} onClick={() => start(k)}>
              {w.start[k]}
            </button>
          ))}
        </div>
      )}
      {progress.step !== "idle" && (
        <p className="site-signin-step" role="status" data-signin-step={progress.step}>
          {progress.step === "failed" ? w.failed(errorSentence(progress.error, lang) ?? progress.error) : w.steps[progress.step]}
        </p>
      )}
      {open && (
        <div className="site-signin-finish">
          <button type="button" className="primary" data-action="signin-done" onClick={() => finish(false)}>
            {w.signedIn}
          </button>
          <button type="button" className="secondary" data-action="signin-cancel" onClick={() => finish(true)}>
            {w.cancel}
          </button>
        </div>
      )}
      <InlineError text={error} />
    </div>
  );
}
