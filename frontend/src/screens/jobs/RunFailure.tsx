// Why a run of one job stopped, in the user's words; a run stopped at the
// site's sign-in also offers the way on the live view offers there: sign in
// in a browser window, then run it again.
import { useEffect, useState } from "react";
import { call } from "../../lib/calls";
import { runErrorSentence, runStopOf } from "../../lib/engine-errors";
import type { Lang } from "../../lib/errors";
import { SiteSignIn } from "../shared/SiteSignIn";
import { signInFor } from "../shared/signin-data";
import type { SignInKind } from "../shared/signin-data";

const words = {
  en: { again: "Sign in, then run the dry run again." },
  "pt-BR": { again: "Entre no site e depois simule de novo." },
};

// The sign-in the job's site needs, and the page its window opens at.
interface WallSignIn {
  kind: SignInKind;
  address: string;
}

function wallSignInOf(detail: unknown): WallSignIn {
  const view = ((detail ?? {}) as { view?: Record<string, unknown> }).view ?? {};
  const str = (v: unknown) => (typeof v === "string" ? v : "");
  const address = str(view.applyUrl) || str(view.url);
  let host = "";
  try {
    host = address ? new URL(address).host : "";
  } catch {
    host = "";
  }
  return { kind: signInFor(str(view.source), host), address };
}

export function RunFailure({ lang, jobId, error, lead }: { lang: Lang; jobId: string; error: string; lead: string }) {
  const wall = runStopOf(error) === "sign_in";
  const [signIn, setSignIn] = useState<WallSignIn | null>(null);
  useEffect(() => {
    if (!wall) return undefined;
    let live = true;
    // Without the job's page the program's own default sign-in page opens.
    call<unknown>("GetJob", jobId).then(
      (d) => live && setSignIn(wallSignInOf(d)),
      () => live && setSignIn({ kind: "plain", address: "" }),
    );
    return () => {
      live = false;
    };
  }, [wall, jobId]);
  return (
    <>
      <p className="inline-error" data-run-error={wall ? "sign_in" : ""}>
        {lead} {runErrorSentence(error, lang)}
      </p>
      {wall && signIn && (
        <div className="run-signin" data-run-signin={jobId}>
          <p>{words[lang].again}</p>
          <SiteSignIn lang={lang} kinds={[signIn.kind]} address={signIn.address} />
        </div>
      )}
    </>
  );
}
