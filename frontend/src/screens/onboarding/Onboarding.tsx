import { useEffect, useRef, useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { list, text } from "../../lib/normalize";
import { analytics } from "../../services";
import { AboutForm } from "../profile/Profile";
import {
  FlowStep,
  FlowSteps,
  flowStep,
  nextFlowStep,
  OnboardingState,
  onboardingState,
  PickedBoard,
  pickedBoard,
  previousFlowStep,
  Rec,
  splitList,
  targetRolesOf,
  withBoards,
  withTargetRoles,
} from "../profile/profile-data";
import { LanguageSelect } from "../shared/LanguageSelect";
import { LinkedInImport } from "../profile/LinkedInImport";
import { ResumeImport } from "../profile/ResumeImport";
import { DefaultAnswers } from "../profile/DefaultAnswers";
import { Gaps } from "../profile/Suggestions";
import { InlineError } from "../shared/InlineError";
import { boardName } from "../../lib/boards";
import { useAccount, whoIs } from "../shared/account-state";
import { requestFirstSearch } from "../../lib/first-search";
import { NeedsAccount } from "../shared/NeedsAccount";

const words = {
  en: {
    title: "Let's set up your profile",
    language: "Language",
    steps: { linkedin: "LinkedIn", resume: "Résumé", about: "About you", review: "Roles and boards", done: "Done" } as Record<FlowStep, string>,
    linkedinText: "Kestrova can read your own LinkedIn profile into your profile, in a LinkedIn browser of its own that keeps your LinkedIn sign-in on this computer. You can skip this and start from your résumé.",
    linkedinNeedsAccount: "Connecting LinkedIn needs your Kestrova account, whose service finds your details in your profile. Once the setup is done, sign in under Settings → Account and connect it from there.",
    next: "Continue",
    back: "Back",
    skip: "Skip this step",
    resumeText: "Kestrova reads your résumé and shows each detail it found before anything is saved.",
    aboutText: "Check how employers will reach you.",
    rolesTitle: "Roles you want",
    rolesText: "Pick the roles to search for, or write your own, separated by commas.",
    suggesting: "Looking for roles that fit your experience…",
    noSuggestions: "No suggestions yet; write the roles you want below.",
    ownRoles: "Roles to search for",
    boardsTitle: "Companies' job boards",
    boardsText: "Search for companies whose boards Kestrova should read. Kestrova also picks boards for your roles when you finish.",
    boardSearch: "Company or industry",
    search: "Search",
    noBoards: "No boards found for that search.",
    finish: "Finish",
    finishing: "Saving…",
    done: "Your profile is ready. When you go on, Kestrova starts its first search for jobs that fit it; you can follow it on the Jobs screen.",
    startSearch: "Start the first search",
    signedInAs: (who: string) => `Signed in as ${who}.`,
    needRole: "Choose or write at least one role.",
    signedOutNote: "Signed out: no review of your profile, no suggested roles and no company search. Kestrova picks boards for your roles once you sign in.",
    searchSignIn: "Board search needs sign-in. Sign in from Settings → Account after the setup, or add companies' boards in Settings → Search.",
  },
  "pt-BR": {
    title: "Vamos montar o seu perfil",
    language: "Idioma",
    steps: { linkedin: "LinkedIn", resume: "Currículo", about: "Sobre você", review: "Cargos e sites", done: "Pronto" } as Record<FlowStep, string>,
    linkedinText: "O Kestrova pode ler seu próprio perfil do LinkedIn para o seu perfil, num navegador do LinkedIn só dele, que guarda seu acesso ao LinkedIn neste computador. Você pode pular e começar pelo currículo.",
    linkedinNeedsAccount: "Conectar o LinkedIn precisa da sua conta Kestrova, cujo serviço encontra seus dados no seu perfil. Quando a configuração terminar, entre em Configurações → Conta e conecte-o por lá.",
    next: "Continuar",
    back: "Voltar",
    skip: "Pular esta etapa",
    resumeText: "O Kestrova lê seu currículo e mostra cada dado encontrado antes de salvar qualquer coisa.",
    aboutText: "Confira como os empregadores vão falar com você.",
    rolesTitle: "Cargos que você quer",
    rolesText: "Escolha os cargos a buscar, ou escreva os seus, separados por vírgulas.",
    suggesting: "Procurando cargos que combinam com a sua experiência…",
    noSuggestions: "Ainda não há sugestões; escreva abaixo os cargos que você quer.",
    ownRoles: "Cargos a buscar",
    boardsTitle: "Sites de vagas das empresas",
    boardsText: "Busque empresas cujos sites o Kestrova deve ler. Ao concluir, o Kestrova também escolhe sites para os seus cargos.",
    boardSearch: "Empresa ou setor",
    search: "Buscar",
    noBoards: "Nenhum site encontrado para essa busca.",
    finish: "Concluir",
    finishing: "Salvando…",
    done: "Seu perfil está pronto. Quando você continuar, o Kestrova começa a primeira busca por vagas que combinem com ele; você pode acompanhá-la na tela Vagas.",
    startSearch: "Começar a primeira busca",
    signedInAs: (who: string) => `Conectado como ${who}.`,
    needRole: "Escolha ou escreva pelo menos um cargo.",
    signedOutNote: "Sem entrar: sem revisão do perfil, sem cargos sugeridos e sem busca de empresas. O Kestrova escolhe sites para os seus cargos quando você entrar.",
    searchSignIn: "A busca de sites precisa que você entre na conta. Entre em Configurações → Conta depois da configuração, ou adicione sites de empresas em Configurações → Busca.",
  },
};

interface Props {
  lang: Lang;
  state: OnboardingState;
  onState: (s: OnboardingState) => void;
  onDone: (s: OnboardingState) => void;
  onLanguage: (l: Lang) => void;
}

// The first-run setup: the sources, the user's contact details, then the
// roles and boards to search.
export function Onboarding({ lang, state, onState, onDone, onLanguage }: Props) {
  const w = words[lang];
  const [step, setStep] = useState<FlowStep>(flowStep(state));
  const [error, setError] = useState<string | null>(null);
  // The state after finishing, handed on only when the user leaves the last
  // step (handing it on at once would close the setup before "done" shows).
  const [final, setFinal] = useState<OnboardingState | null>(null);
  const fail = (e: unknown) => setError(errorSentence(e, lang));
  // The résumé's reading and the profile review need the account; the setup
  // offers the sign-in right where it is needed.
  const account = useAccount(fail);
  const signedIn = account?.signedIn ?? false;
  // Signed in, the account's name and e-mail address join the profile.
  const afterSignIn = () => call<unknown>("GetState").then((v) => onState(onboardingState(v)), fail);

  // A new step takes the keyboard focus to its heading, so keyboard and
  // screen-reader users start at the top of what changed.
  const heading = useRef<HTMLHeadingElement>(null);
  const first = useRef(true);
  useEffect(() => {
    analytics.track("onboarding_step_viewed", { step });
    if (first.current) first.current = false;
    else heading.current?.focus();
  }, [step]);

  const go = (to: FlowStep) => {
    setError(null);
    call("SetStep", to).then(() => setStep(to), fail);
  };
  const skip = (source: "linkedin" | "resume") => {
    setError(null);
    call("SkipSource", source).then(() => {
      analytics.track("onboarding_source_skipped", { source });
      go(nextFlowStep(step));
    }, fail);
  };

  return (
    <section className="screen onboarding" aria-labelledby="screen-title" data-step={step}>
      <div className="row onboarding-head">
        <h1 id="screen-title" className="grow">
          {w.title}
        </h1>
        <LanguageSelect label={w.language} lang={lang} onLanguage={onLanguage} />
      </div>
      <ol className="steps">
        {FlowSteps.map((s) => (
          <li key={s} aria-current={s === step ? "step" : undefined}>
            {w.steps[s]}
          </li>
        ))}
      </ol>
      {account?.signedIn && whoIs(account) && (
        <p className="muted" data-signed-in-as>
          {w.signedInAs(whoIs(account))}
        </p>
      )}
      <h2 ref={heading} tabIndex={-1} className="step-title">
        {w.steps[step]}
      </h2>
      {step === "linkedin" && (
        <>
          <p>{w.linkedinText}</p>
          {signedIn ? (
            <LinkedInImport lang={lang} onState={onState} onImported={() => go(nextFlowStep(step))} />
          ) : (
            account && <p data-needs="linkedin">{w.linkedinNeedsAccount}</p>
          )}
          <p className="step-nav">
            <button type="button" className={signedIn ? "secondary" : "primary"} data-action="skip-linkedin" onClick={() => skip("linkedin")}>
              {signedIn ? w.skip : w.next}
            </button>
          </p>
        </>
      )}
      {step === "resume" && (
        <>
          <p>{w.resumeText}</p>
          {account && !signedIn && <NeedsAccount lang={lang} need="resume" onSignedIn={afterSignIn} onContinue={() => skip("resume")} />}
          {signedIn && <ResumeImport lang={lang} onState={onState} onApplied={() => go("about")} />}
          <p className="step-nav">
            <button type="button" className="link" onClick={() => go(previousFlowStep(step))}>
              {w.back}
            </button>{" "}
            {/* Signed out, the offer above holds its own way on. */}
            {!(account && !signedIn) && (
              <button type="button" className="secondary" data-action="skip-resume" onClick={() => skip("resume")}>
                {w.skip}
              </button>
            )}
          </p>
        </>
      )}
      {step === "about" && (
        <>
          <p>{w.aboutText}</p>
          <AboutForm
            lang={lang}
            profile={state.profile}
            prefilled={state.prefilled}
            saveLabel={w.next}
            onSaved={(s) => {
              onState(s);
              go("review");
            }}
          />
          <p className="step-nav">
            <button type="button" className="link" onClick={() => go("resume")}>
              {w.back}
            </button>
          </p>
        </>
      )}
      {step === "review" && (
        <RolesAndBoards
          lang={lang}
          profile={state.profile}
          dismissed={state.dismissedGaps}
          signedIn={signedIn}
          onSignedIn={afterSignIn}
          onBack={() => go("about")}
          onFinished={(s) => {
            setFinal(s);
            analytics.track("onboarding_completed", {});
            setStep("done");
          }}
        />
      )}
      {step === "done" && (
        <>
          <p role="status">{w.done}</p>
          <p>
            <button
              type="button"
              className="primary"
              data-action="onboarding-done"
              onClick={() => {
                // The Jobs screen, where the setup goes next, starts the run
                // and shows its progress and outcome as for its own button.
                requestFirstSearch();
                onDone(final ?? { ...state, completed: true });
              }}
            >
              {w.startSearch}
            </button>
          </p>
        </>
      )}
      <InlineError text={error} />
    </section>
  );
}

function RolesAndBoards({
  lang,
  profile,
  dismissed,
  signedIn,
  onSignedIn,
  onBack,
  onFinished,
}: {
  lang: Lang;
  profile: Rec;
  dismissed: string[];
  signedIn: boolean;
  onSignedIn: () => void;
  onBack: () => void;
  onFinished: (s: OnboardingState) => void;
}) {
  const w = words[lang];
  const [suggested, setSuggested] = useState<string[] | null>(null);
  const [roles, setRoles] = useState(targetRolesOf(profile).join(", "));
  const [query, setQuery] = useState("");
  const [found, setFound] = useState<PickedBoard[] | null>(null);
  const [chosen, setChosen] = useState<PickedBoard[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [withoutAccount, setWithoutAccount] = useState(false);

  useEffect(() => {
    let live = true;
    setSuggested(null);
    call<unknown>("SuggestRoles", profile).then(
      (v) => live && setSuggested(list(v, text).filter(Boolean)),
      () => live && setSuggested([]),
    );
    return () => {
      live = false;
    };
    // The suggestion is for the profile as it stood when the step opened,
    // asked again once a sign-in makes suggestions possible.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signedIn]);

  const picked = splitList(roles);
  const toggleRole = (r: string, on: boolean) => {
    const rest = picked.filter((x) => x.toLocaleLowerCase() !== r.toLocaleLowerCase());
    setRoles((on ? [...rest, r] : rest).join(", "));
  };
  const search = () => {
    setError(null);
    call<unknown>("SearchBoards", query.trim()).then(
      (v) => setFound(list(v, pickedBoard)),
      (e) => setError(errorSentence(e, lang)),
    );
  };
  const boardKey = (b: PickedBoard) => `${b.source}:${b.slug}`;
  const toggleBoard = (b: PickedBoard, on: boolean) =>
    setChosen(on ? [...chosen, b] : chosen.filter((x) => boardKey(x) !== boardKey(b)));

  const finish = async () => {
    if (picked.length === 0) {
      setError(w.needRole);
      return;
    }
    setError(null);
    setBusy(true);
    try {
      const s = await call<unknown>("SaveProfile", withTargetRoles(profile, picked));
      if (chosen.length > 0) {
        const settings = await call<unknown>("GetSettings");
        await call("SaveSettings", withBoards(settings as Rec, chosen));
      }
      await call("CompleteOnboarding");
      // Onboarding is complete by now: the one-time prefill of excluded
      // companies (the user's own employers) follows; if it fails, the
      // state is read again instead, which only costs the prefill.
      const after = await call<unknown>("PrefillExclusions")
        .catch(() => call<unknown>("GetState"))
        .catch(() => ({ ...(s as Rec), completed: true }));
      onFinished(onboardingState(after));
    } catch (e) {
      setError(errorSentence(e, lang));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="roles-boards">
      {signedIn ? (
        <Gaps lang={lang} dismissed={dismissed} />
      ) : withoutAccount ? (
        <p className="muted signed-out-note">{w.signedOutNote}</p>
      ) : (
        <NeedsAccount lang={lang} need="review" onSignedIn={onSignedIn} onContinue={() => setWithoutAccount(true)} />
      )}
      <DefaultAnswers lang={lang} />
      <fieldset>
        <legend>{w.rolesTitle}</legend>
        <p>{w.rolesText}</p>
        {signedIn && suggested === null && <p role="status">{w.suggesting}</p>}
        {signedIn && suggested?.length === 0 && <p className="muted">{w.noSuggestions}</p>}
        <ul className="plain">
          {suggested?.map((r) => (
            <li key={r}>
              <label className="check">
                <input
                  type="checkbox"
                  data-role={r}
                  checked={picked.some((x) => x.toLocaleLowerCase() === r.toLocaleLowerCase())}
                  onChange={(e) => toggleRole(r, e.target.checked)}
                />
                {r}
              </label>
            </li>
          ))}
        </ul>
        <label>
          {w.ownRoles}
          <input name="targetRoles" value={roles} onChange={(e) => setRoles(e.target.value)} />
        </label>
      </fieldset>
      {signedIn ? (
      <fieldset>
        <legend>{w.boardsTitle}</legend>
        <p>{w.boardsText}</p>
        <form
          className="row"
          onSubmit={(e) => {
            e.preventDefault();
            search();
          }}
        >
          <label className="grow">
            {w.boardSearch}
            <input name="boardQuery" value={query} onChange={(e) => setQuery(e.target.value)} />
          </label>
          <button type="submit" className="secondary" data-action="search-boards" disabled={!query.trim()}>
            {w.search}
          </button>
        </form>
        {found?.length === 0 && <p className="muted">{w.noBoards}</p>}
        <ul className="plain">
          {[...chosen, ...(found ?? []).filter((b) => !chosen.some((c) => boardKey(c) === boardKey(b)))].map((b) => (
            <li key={boardKey(b)}>
              <label className="check">
                <input
                  type="checkbox"
                  data-board={boardKey(b)}
                  checked={chosen.some((c) => boardKey(c) === boardKey(b))}
                  onChange={(e) => toggleBoard(b, e.target.checked)}
                />
                {b.company} <span className="muted">({boardName(b.source)}{b.industry ? ` · ${b.industry}` : ""})</span>
              </label>
            </li>
          ))}
        </ul>
      </fieldset>
      ) : (
        withoutAccount && (
          // Board search needs the account; the step says so and where boards
          // can still be added by hand.
          <p className="muted" data-note="board-search-sign-in">
            {w.searchSignIn}
          </p>
        )
      )}
      <p className="step-nav">
        <button type="button" className="link" onClick={onBack}>
          {w.back}
        </button>{" "}
        <button type="button" className="primary" data-action="finish-onboarding" disabled={busy} onClick={() => void finish()}>
          {busy ? w.finishing : w.finish}
        </button>
      </p>
      <InlineError text={error} />
    </div>
  );
}
