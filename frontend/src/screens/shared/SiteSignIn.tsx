// Signing in to a job site in a plain browser window: the user starts the
// sign-in (Google, Gupy, Sólides, or a plain window at a site's page),
// follows it from the program's "google:handoff" events and ends it with
// "I'm signed in" or cancel. With `google`, the Google connection's state
// shows too, read again after every sign-in. The LinkedIn window that a
// LinkedIn read opens is followed and ended the same way.
import { useCallback, useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { asSentences } from "../../lib/sentences";
import { InlineError } from "./InlineError";
import { afterHandoff, confirmable, GoogleConnection, googleConnectionOf, handoffOf, NoSignIn, running, SignInProgress } from "./signin-data";
import type { SignInKind } from "./signin-data";
import { signInTexts } from "./signin-texts";

const starts: Record<SignInKind, (address: string) => Promise<unknown>> = {
  google: () => call("ConnectGoogle"),
  gupy: () => call("SignInGupy"),
  solides: () => call("SignInSolides"),
  plain: (address) => call("SignInPlain", "apply", address),
};

// The progress of the profile's sign-in window, from the program's events;
// onEnd hears each end of it.
const noEnd = () => {};
function useSignInWindow(profile: "apply" | "linkedin", onEnd: () => void = noEnd) {
  const [progress, setProgress] = useState<SignInProgress>(NoSignIn);
  useEffect(
    () =>
      onEvent("google:handoff", (payload) => {
        const ev = handoffOf(payload);
        if (!ev || ev.profile !== profile) return;
        setProgress((p) => afterHandoff(p, ev, profile));
        if (ev.phase === "done" || ev.phase === "failed") onEnd();
      }),
    [profile, onEnd],
  );
  return [progress, setProgress] as const;
}

// The window's step, and while it runs its "I'm signed in" (once the window
// has opened) and Cancel.
function SignInWindowSteps({
  lang,
  profile,
  progress,
  onError,
}: {
  lang: Lang;
  profile: "apply" | "linkedin";
  progress: SignInProgress;
  onError: (e: string | null) => void;
}) {
  const w = signInTexts[lang];
  const finish = (cancelled: boolean) => {
    onError(null);
    call("FinishSignInWindow", profile, cancelled).catch((e) => onError(errorSentence(e, lang)));
  };
  const words = profile === "linkedin" ? { ...w.steps, ...w.linkedinSteps } : w.steps;
  return (
    <>
      {progress.step !== "idle" && (
        <p className="site-signin-step" role="status" data-signin-step={progress.step}>
          {progress.step === "failed" ? asSentences(w.failed(errorSentence(progress.error, lang) ?? progress.error), lang) : words[progress.step]}
        </p>
      )}
      {running(progress) && (
        <div className="site-signin-finish">
          {confirmable(progress) && (
            <button type="button" className="primary" data-action="signin-done" onClick={() => finish(false)}>
              {w.signedIn}
            </button>
          )}
          <button type="button" className="secondary" data-action="signin-cancel" onClick={() => finish(true)}>
            {w.cancel}
          </button>
        </div>
      )}
    </>
  );
}

export function SiteSignIn({
  lang,
  kinds,
  address = "",
  google = false,
  onProgress,
}: {
  lang: Lang;
  kinds: SignInKind[];
  // The page a plain window opens at; empty: the program's default.
  address?: string;
  google?: boolean;
  // Hears every change of the sign-in's progress.
  onProgress?: (p: SignInProgress) => void;
}) {
  const w = signInTexts[lang];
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
  const [progress, setProgress] = useSignInWindow("apply", readConnection);
  useEffect(() => onProgress?.(progress), [progress, onProgress]);

  const start = (kind: SignInKind) => {
    setError(null);
    setBusy(true);
    // Started from the click on: the program's events (and the live view
    // closing for an apply window) may come before the call's answer.
    setProgress({ step: "started", error: "" });
    starts[kind](address)
      .catch((e) => {
        // Refused: no window and no events for it.
        setProgress((p) => (p.step === "started" ? NoSignIn : p));
        setError(errorSentence(e, lang));
      })
      .finally(() => setBusy(false));
  };

  return (
    <div className="site-signin" data-signin={progress.step}>
      {connection && (
        <p className="muted" data-google={connection.connected ? "connected" : "not-connected"}>
          {connection.connected ? w.googleConnected(connection.at ? new Date(connection.at).toLocaleString(lang) : "") : w.googleNot}
        </p>
      )}
      {!running(progress) && (
        <div className="site-signin-starts">
          {kinds.map((k) => (
            <button key={k} type="button" className="secondary" data-action={`signin-${k}`} disabled={busy} onClick={() => start(k)}>
              {w.start[k]}
            </button>
          ))}
        </div>
      )}
      <SignInWindowSteps lang={lang} profile="apply" progress={progress} onError={setError} />
      <InlineError text={error} />
    </div>
  );
}

// The LinkedIn sign-in window a LinkedIn read opens when LinkedIn wants the
// user to sign in: nothing until the program says it is queued or open.
export function LinkedInSignInWindow({ lang }: { lang: Lang }) {
  const [progress] = useSignInWindow("linkedin");
  const [error, setError] = useState<string | null>(null);
  if (progress.step === "idle") return null;
  return (
    <div className="site-signin" data-signin={progress.step} data-signin-profile="linkedin">
      <SignInWindowSteps lang={lang} profile="linkedin" progress={progress} onError={setError} />
      <InlineError text={error} />
    </div>
  );
}
