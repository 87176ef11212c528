import { useEffect, useState } from "react";
import { onEvent } from "../lib/backend";
import { call } from "../lib/calls";
import { errorSentence, Lang } from "../lib/errors";
import { InlineError } from "./InlineError";
import { backgroundSummary, BackgroundView, backgroundView, backgroundWords, stoppedWhen } from "./linkedin-background-data";

// The background LinkedIn session on the LinkedIn screen: why reading
// stopped and since when, whether reads show their browser window, and the
// saved page diagnostics the user can copy and send.
export function LinkedInBackground({ lang }: { lang: Lang }) {
  const w = backgroundWords[lang];
  const [b, setB] = useState<BackgroundView | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    call<unknown>("GetLinkedInBackground").then(
      (v) => live && setB(backgroundView(v)),
      (e) => live && setError(errorSentence(e, lang)),
    );
    const off = onEvent("linkedin:background", (v) => setB(backgroundView(v)));
    return () => {
      live = false;
      off();
    };
  }, [lang]);
  if (!b) return <InlineError text={error} />;
  const when = b.needsSignIn ? stoppedWhen(b.since, lang) : "";
  const status = b.signingIn ? "signing_in" : b.needsSignIn ? "needs_sign_in" : b.signInHere ? "sign_in_here" : "ready";
  return (
    <fieldset className="linkedin-background" data-status={status}>
      <legend>{w.legend}</legend>
      <p className="linkedin-background-summary" role="status">
        {backgroundSummary(b, lang)}
        {when && <span className="muted"> {w.since(when)}</span>}
      </p>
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
