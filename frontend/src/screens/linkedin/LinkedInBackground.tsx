import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import { LinkedInSignInWindow } from "../shared/SiteSignIn";
import { backgroundSummary, backgroundView, backgroundWords, stoppedWhen } from "./linkedin-background-data";
import { useLinkedInBackground } from "./useLinkedInBackground";
import { signInStatus } from "./linkedin-stats-data";

// The background LinkedIn session on the LinkedIn screen: why reading
// stopped and since when, whether reads show their browser window, and the
// saved page diagnostics the user can copy and send; signing in to LinkedIn
// again, with the running sign-in's status.
export function LinkedInBackground({ lang }: { lang: Lang }) {
  const w = backgroundWords[lang];
  const [b, setB, readError] = useLinkedInBackground(lang);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState("");
  // What the finished sign-in was: a first connection or a sign-in again.
  const [signedIn, setSignedIn] = useState<"connected" | "again" | null>(null);
  useEffect(() => onEvent("linkedin:status", (p) => setStatus(typeof p === "string" ? p : "")), []);
  if (!b) return <InlineError text={error ?? readError} />;
  const when = b.needsSignIn ? stoppedWhen(b.since, lang) : "";
  const state = b.signingIn
    ? "signing_in"
    : b.needsSignIn
      ? "needs_sign_in"
      : b.signInHere
        ? "sign_in_here"
        : b.notConnected
          ? "not_connected"
          : "ready";
  const first = !b.needsSignIn && b.notConnected;
  const running = b.signingIn ? signInStatus(status, lang) : "";
  const signIn = () => {
    setError(null);
    setSignedIn(null);
    setStatus("");
    setBusy(true);
    call<unknown>("LinkedInSignInAgain").then(
      (v) => {
        const next = backgroundView(v);
        setB(next);
        setSignedIn(!next.needsSignIn && !next.signInHere && !next.notConnected ? (first ? "connected" : "again") : null);
        setBusy(false);
      },
      (err) => {
        setError(errorSentence(err, lang));
        setBusy(false);
      },
    );
  };
  return (
    <fieldset className="linkedin-background" data-status={state}>
      <legend>{w.legend}</legend>
      <p className="linkedin-background-summary" role="status">
        {backgroundSummary(b, lang)}
        {when && <span className="muted"> {w.since(when)}</span>}
      </p>
      {running && (
        <p className="linkedin-signin-status" role="status" data-sign-in-status={status}>
          {running}
        </p>
      )}
      {(b.needsSignIn || b.signInHere || b.notConnected || b.signingIn) && (
        <button
          type="button"
          data-action={first ? "linkedin-connect" : "linkedin-sign-in-again"}
          disabled={busy || b.signingIn}
          onClick={signIn}
        >
          {first ? w.connect : w.signInAgain}
        </button>
      )}
      {(busy || b.signingIn) && <LinkedInSignInWindow lang={lang} />}
      {signedIn && (
        <p className="linkedin-signed-in" role="status">
          {signedIn === "connected" ? w.connected : w.signedInAgain}
        </p>
      )}
      <label className="check">
        <input
          type="checkbox"
          name="linkedinShowWindow"
          checked={b.showWindow}
          disabled={busy}
          onChange={(e) => {
            const show = e.target.checked;
            setError(null);
            setBusy(true);
            call<unknown>("SetLinkedInShowWindow", show).then(
              (v) => {
                setB(backgroundView(v));
                setBusy(false);
              },
              (err) => {
                setError(errorSentence(err, lang));
                setBusy(false);
              },
            );
          }}
        />
        {w.showWindow}
      </label>
      <p className="linkedin-diagnostics" data-count={b.diagnostics}>
        {w.diagnostics(b.diagnostics)} <span className="muted">{w.diagnosticsNote}</span>
      </p>
      <button
        type="button"
        data-action="copy-linkedin-diagnostics"
        disabled={b.diagnostics === 0 || busy}
        onClick={() => {
          setError(null);
          setCopied(null);
          call<number>("CopyLinkedInDiagnostics").then(
            (n) => setCopied(typeof n === "number" ? n : 0),
            (err) => setError(errorSentence(err, lang)),
          );
        }}
      >
        {w.copy}
      </button>
      {copied !== null && (
        <p className="linkedin-diagnostics-copied" role="status">
          {w.copied(copied)}
        </p>
      )}
      <InlineError text={error} />
    </fieldset>
  );
}
