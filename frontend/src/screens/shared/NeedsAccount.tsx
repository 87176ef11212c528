import { useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { SignInAddress } from "../../lib/SignInAddress";
import { signInWithBrowser, useSignInAddress } from "./account-state";
import type { AccountView } from "../settings/settings-data";
import { InlineError } from "./InlineError";

// What a step needs the account for, and what going on without it leaves out.
export type Need = "resume" | "review" | "account";

const words = {
  en: {
    needs: {
      resume: "Reading your résumé into your profile needs your Kestrova account: Kestrova's service finds your details in it. Sign in and you go on from here.",
      review: "The review of your profile, the suggested roles and the search for companies need your Kestrova account. Sign in and you go on from here.",
      account: "Signing in lets Kestrova read your résumé into your profile, triage and score the jobs it finds, tailor your résumé and cover letter, and search companies' job boards.",
    } as Record<Need, string>,
    leavesOut: {
      resume: "Your résumé is not read: you type your details in the next step, and you can add the résumé later under Profile → Sources once you sign in.",
      review: "No review of your profile, no suggested roles and no company search: write the roles you want yourself. You can sign in later under Settings → Account.",
      account: "",
    } as Record<Need, string>,
    signIn: "Sign in with your browser",
    waiting: "Finish signing in in your browser…",
    cancel: "Cancel",
    signedOut: "Continue signed out",
  },
  "pt-BR": {
    needs: {
      resume: "Ler seu currículo para o seu perfil precisa da sua conta Kestrova: é o serviço do Kestrova que encontra seus dados nele. Entre e você continua daqui.",
      review: "A revisão do seu perfil, os cargos sugeridos e a busca de empresas precisam da sua conta Kestrova. Entre e você continua daqui.",
      account: "Entrando, o Kestrova lê seu currículo para o seu perfil, faz a triagem e dá notas às vagas que encontra, adapta seu currículo e sua carta e busca sites de vagas de empresas.",
    } as Record<Need, string>,
    leavesOut: {
      resume: "Seu currículo não é lido: você digita seus dados na próxima etapa e pode adicionar o currículo depois em Perfil → Fontes, quando entrar.",
      review: "Sem revisão do perfil, sem cargos sugeridos e sem busca de empresas: escreva você mesmo os cargos que quer. Você pode entrar depois em Configurações → Conta.",
      account: "",
    } as Record<Need, string>,
    signIn: "Entrar pelo navegador",
    waiting: "Termine de entrar no navegador…",
    cancel: "Cancelar",
    signedOut: "Continuar sem entrar",
  },
};

interface Props {
  lang: Lang;
  need: Need;
  // Called with the account once the browser sign-in finished.
  onSignedIn: (a: AccountView) => void;
  // Going on without the account; absent where there is nothing to go on to.
  onContinue?: () => void;
}

// A step that needs the account says so, offers the browser sign-in that
// Settings → Account uses, and, where the step can do without it, going on
// signed out with what that leaves out.
export function NeedsAccount({ lang, need, onSignedIn, onContinue }: Props) {
  const w = words[lang];
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const address = useSignInAddress(waiting);

  const signIn = () => {
    setError(null);
    setWaiting(true);
    signInWithBrowser().then(
      (a) => {
        setWaiting(false);
        if (a.signedIn) onSignedIn(a);
      },
      (e) => {
        setWaiting(false);
        setError(errorSentence(e, lang));
      },
    );
  };

  return (
    <div className="needs-account" data-needs={need}>
      <p>{w.needs[need]}</p>
      <p>
        {waiting ? (
          <>
            <span role="status">{w.waiting}</span>{" "}
            <button type="button" className="secondary" data-action="cancel-sign-in" onClick={() => void call("CancelSignIn").catch(() => undefined)}>
              {w.cancel}
            </button>
          </>
        ) : (
          <button type="button" className="primary" data-action="sign-in" onClick={signIn}>
            {w.signIn}
          </button>
        )}
      </p>
      <SignInAddress lang={lang} url={address} />
      {onContinue && (
        <p>
          <button type="button" className="secondary" data-action="continue-signed-out" disabled={waiting} onClick={onContinue}>
            {w.signedOut}
          </button>{" "}
          <span className="muted leaves-out">{w.leavesOut[need]}</span>
        </p>
      )}
      <InlineError text={error} />
    </div>
  );
}
