import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { callWithFailure, FailureError } from "../../lib/calls";
import { errorSentence, errorText, Lang } from "../../lib/errors";
import { LinkedInCode } from "../../lib/failure";
import { record, text } from "../../lib/normalize";
import { OnboardingState, onboardingState } from "./profile-data";
import { InlineError } from "../shared/InlineError";
import { LinkedInSignInWindow } from "../shared/SiteSignIn";
import { signInTexts } from "../shared/signin-texts";

// The program's answer when the user cancelled the LinkedIn sign-in window
// the read opened, in either language: the user's own choice, shown as
// Settings shows it, not as a failure.
const cancelledSignIn = new Set(["the sign-in was cancelled", "o login foi cancelado"]);

const words = {
  en: {
    connect: "Connect LinkedIn",
    stop: "Stop",
    status: {
      launching: "Opening Kestrova's LinkedIn browser…",
      waiting_for_login: "Sign in to LinkedIn in the window that opened; Kestrova waits for you.",
      reading_profile: "Reading your LinkedIn profile…",
      extracting: "Finding your details in it…",
    } as Record<string, string>,
    imported: "Your LinkedIn profile is read into your profile.",
    cancelled: "The LinkedIn read was stopped; nothing was saved.",
    codes: {
      linkedin_browser_unavailable: "No browser for LinkedIn was found on this computer, and Chromium could not be set up.",
      linkedin_browser_start_failed: "Kestrova's LinkedIn browser did not start. Try again.",
      linkedin_window_closed: "The LinkedIn window was closed before your profile was read.",
    } as Record<LinkedInCode, string>,
  },
  "pt-BR": {
    connect: "Conectar o LinkedIn",
    stop: "Parar",
    status: {
      launching: "Abrindo o navegador do LinkedIn do Kestrova…",
      waiting_for_login: "Entre no LinkedIn na janela que abriu; o Kestrova espera por você.",
      reading_profile: "Lendo seu perfil do LinkedIn…",
      extracting: "Encontrando seus dados nele…",
    } as Record<string, string>,
    imported: "Seu perfil do LinkedIn foi lido para o seu perfil.",
    cancelled: "A leitura do LinkedIn foi interrompida; nada foi salvo.",
    codes: {
      linkedin_browser_unavailable: "Nenhum navegador para o LinkedIn foi encontrado neste computador, e não foi possível preparar o Chromium.",
      linkedin_browser_start_failed: "O navegador do LinkedIn do Kestrova não abriu. Tente de novo.",
      linkedin_window_closed: "A janela do LinkedIn foi fechada antes de o seu perfil ser lido.",
    } as Record<LinkedInCode, string>,
  },
};

interface Props {
  lang: Lang;
  onState: (s: OnboardingState) => void;
  // Called once the profile was read and stored.
  onImported: () => void;
}

// Reads the user's own LinkedIn profile in Kestrova's LinkedIn browser: the
// progress as it goes (with the sign-in window LinkedIn may ask for), a way
// to stop it, and what became of it.
export function LinkedInImport({ lang, onState, onImported }: Props) {
  const w = words[lang];
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState("");
  const [note, setNote] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => onEvent("linkedin:status", (p) => setStatus(text(p))), []);

  const connect = () => {
    setBusy(true);
    setError(null);
    setNote(null);
    setStatus("");
    callWithFailure<unknown>("ConnectLinkedIn").then(
      (v) => {
        setBusy(false);
        const r = record(v);
        onState(onboardingState(r.state));
        if (text(r.outcome) === "cancelled") {
          setNote(w.cancelled);
          return;
        }
        setNote(w.imported);
        onImported();
      },
      (e: unknown) => {
        setBusy(false);
        if (cancelledSignIn.has(errorText(e).trim())) {
          setNote(signInTexts[lang].linkedinSteps.cancelled ?? null);
          return;
        }
        const code = e instanceof FailureError ? e.linkedIn : null;
        setError(code ? w.codes[code] : errorSentence(e, lang));
      },
    );
  };
  const stop = () => {
    callWithFailure("CancelLinkedIn").catch((e: unknown) => setError(errorSentence(e, lang)));
  };

  return (
    <div className="linkedin-import">
      <p>
        <button type="button" className="primary" data-action="connect-linkedin" disabled={busy} onClick={connect}>
          {w.connect}
        </button>{" "}
        {busy && (
          <button type="button" className="secondary" data-action="stop-linkedin" onClick={stop}>
            {w.stop}
          </button>
        )}
      </p>
      {busy && w.status[status] && (
        <p role="status" data-status={status}>
          {w.status[status]}
        </p>
      )}
      {/* LinkedIn may want the user to sign in first: the read opens a
          sign-in window, followed here; Stop above closes it too. */}
      {busy && <LinkedInSignInWindow lang={lang} />}
      {note && (
        <p role="status" data-linkedin-note>
          {note}
        </p>
      )}
      <InlineError text={error} />
    </div>
  );
}
