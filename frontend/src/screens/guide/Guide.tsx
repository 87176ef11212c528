import { useCallback, useEffect, useState } from "react";
import type { Lang } from "../../lib/errors";
import {
  accountKey,
  Chapter,
  Chapters,
  ChapterSteps,
  emptyGuide,
  GuideState,
  loadForAccount,
  moveStep,
  nextChapter,
  OptionalChapters,
  Place,
  saveGuide,
  startChapter,
} from "../../lib/guide";
import { analytics } from "../../services";
import { whoIs } from "../shared/account-state";
import { NeedsAccount } from "../shared/NeedsAccount";
import type { AccountView } from "../settings/settings-data";

type Step = { title: string; text: string };

const words = {
  en: {
    title: "Guide",
    close: "Close the guide",
    welcome: "Kestrova works best once a few things are in place. Want a short tour, one chapter at a time?",
    tour: "Show me around",
    later: "Not now",
    never: "Don't show the guide",
    optional: "optional",
    done: "done",
    goOn: (c: string, n: number, of: number) => `Go on with ${c} (step ${n} of ${of})`,
    stepOf: (n: number, of: number) => `Step ${n} of ${of}`,
    show: "Show me",
    back: "Back",
    next: "Next",
    finish: "Done with this chapter",
    leave: "All chapters",
    skip: "Skip the tour",
    hide: "Hide the guide",
    allDone: "You have been through every chapter. Open any of them again whenever you like.",
    signedInAs: (who: string) => `Signed in as ${who}.`,
    chapters: { account: "Your account", linkedin: "LinkedIn", resume: "Your résumé", jobs: "Finding jobs", tailor: "Tailoring", apply: "Applying" } as Record<Chapter, string>,
    steps: {
      account: [
        { title: "Settings → Account", text: "Your Kestrova account lives here. The sign-in happens in your browser, and Kestrova remembers it on this computer." },
        { title: "Sign in", text: "Signed in, Kestrova reads your résumé into your profile, triages and scores the jobs it finds, tailors your résumé and cover letter and searches companies' boards. Signed out, it still reads the boards you chose and screens postings by your own rules." },
      ],
      linkedin: [
        { title: "Profile → Sources", text: "Where your profile comes from: your résumé and your LinkedIn profile, which Kestrova reads in its own LinkedIn window once you sign in there. This chapter is optional." },
        { title: "The LinkedIn screen", text: "Help with your LinkedIn profile, recruiters and outreach, in your own LinkedIn session." },
      ],
      resume: [
        { title: "Import your résumé", text: "Choose a PDF, DOCX, TXT or MD file here. Kestrova shows every change it would make before anything is saved. Reading it needs you to be signed in." },
        { title: "Check your details", text: "Your contact details, headline and summary go into every application: make sure they are right." },
        { title: "Your experience", text: "Your roles, schools, skills and languages. Tailoring picks from them for each job." },
      ],
      jobs: [
        { title: "What to search", text: "Choose the boards Kestrova reads, and where and how you want to work." },
        { title: "Run a search", text: "Start a search from the Jobs screen; its progress shows while Kestrova reads the boards." },
        { title: "Your matches", text: "Matches lists the jobs that fit you, best first; Set aside shows the others with their reason. Scores need you to be signed in." },
      ],
      tailor: [
        { title: "A tailored résumé", text: "Open a job and its Résumé tab: Kestrova tailors your résumé to the posting, in the posting's language, as PDF and DOCX. This needs you to be signed in." },
        { title: "A cover letter", text: "The Cover letter tab does the same for a cover letter, written from your profile and the posting." },
      ],
      apply: [
        { title: "A dry run first", text: "A job's Apply tab holds the dry run: the form is filled and nothing is sent." },
        { title: "Sending", text: "A submit happens only when you allow it, after a dry run of the same documents. Every run of the job is listed there with its outcome." },
        { title: "Keep track", text: "The Pipeline screen follows every application: saved forms, sent ones, replies, interviews and offers." },
      ],
    } as Record<Chapter, Step[]>,
  },
  "pt-BR": {
    title: "Guia",
    close: "Fechar o guia",
    welcome: "O Kestrova funciona melhor com algumas coisas no lugar. Quer um tour curto, um capítulo de cada vez?",
    tour: "Mostrar",
    later: "Agora não",
    never: "Não mostrar o guia",
    optional: "opcional",
    done: "feito",
    goOn: (c: string, n: number, of: number) => `Continuar ${c} (etapa ${n} de ${of})`,
    stepOf: (n: number, of: number) => `Etapa ${n} de ${of}`,
    show: "Mostrar onde",
    back: "Voltar",
    next: "Próxima",
    finish: "Concluir este capítulo",
    leave: "Todos os capítulos",
    skip: "Pular o tour",
    hide: "Ocultar o guia",
    allDone: "Você passou por todos os capítulos. Abra qualquer um de novo quando quiser.",
    signedInAs: (who: string) => `Conectado como ${who}.`,
    chapters: { account: "Sua conta", linkedin: "LinkedIn", resume: "Seu currículo", jobs: "Encontrar vagas", tailor: "Adaptação", apply: "Candidatura" } as Record<Chapter, string>,
    steps: {
      account: [
        { title: "Configurações → Conta", text: "Sua conta Kestrova fica aqui. Você entra pelo navegador, e o Kestrova lembra disso neste computador." },
        { title: "Entrar", text: "Conectado, o Kestrova lê seu currículo para o seu perfil, faz a triagem e dá notas às vagas que encontra, adapta seu currículo e sua carta e busca sites de vagas de empresas. Sem entrar, ele ainda lê os sites que você escolheu e filtra as vagas pelas suas próprias regras." },
      ],
      linkedin: [
        { title: "Perfil → Fontes", text: "De onde vem o seu perfil: o seu currículo e o seu perfil do LinkedIn, que a Kestrova lê na própria janela do LinkedIn depois que você entra nele. Este capítulo é opcional." },
        { title: "A tela do LinkedIn", text: "Ajuda com seu perfil do LinkedIn, recrutadores e contatos, na sua própria sessão do LinkedIn." },
      ],
      resume: [
        { title: "Importe seu currículo", text: "Escolha aqui um arquivo PDF, DOCX, TXT ou MD. O Kestrova mostra cada mudança antes de salvar qualquer coisa. A leitura precisa que você tenha entrado." },
        { title: "Confira seus dados", text: "Seus contatos, título e resumo vão em cada candidatura: confira se estão certos." },
        { title: "Sua experiência", text: "Seus cargos, escolas, habilidades e idiomas. A adaptação escolhe entre eles para cada vaga." },
      ],
      jobs: [
        { title: "O que buscar", text: "Escolha os sites que o Kestrova lê e onde e como você quer trabalhar." },
        { title: "Rode uma busca", text: "Comece uma busca na tela Vagas; o andamento aparece enquanto o Kestrova lê os sites." },
        { title: "Suas vagas", text: "Combinações lista as vagas que servem para você, as melhores primeiro; Deixadas de lado mostra as outras com o motivo. As notas precisam que você tenha entrado." },
      ],
      tailor: [
        { title: "Um currículo adaptado", text: "Abra uma vaga e a aba Currículo: o Kestrova adapta seu currículo à vaga, no idioma dela, em PDF e DOCX. Isto precisa que você tenha entrado." },
        { title: "Uma carta", text: "A aba Carta faz o mesmo com uma carta de apresentação, escrita a partir do seu perfil e da vaga." },
      ],
      apply: [
        { title: "Primeiro um teste", text: "A aba Candidatura de uma vaga tem o teste: o formulário é preenchido e nada é enviado." },
        { title: "Enviar", text: "Um envio só acontece quando você permite, depois de um teste com os mesmos documentos. Cada execução da vaga aparece ali com o resultado." },
        { title: "Acompanhe", text: "A tela Pipeline acompanha cada candidatura: formulários salvos, enviados, respostas, entrevistas e ofertas." },
      ],
    } as Record<Chapter, Step[]>,
  },
};

// The guide's progress for the account in use, kept under its own key; a
// change of account (a sign-in) switches to that account's progress.
// Until the account is known (ready false) nothing is read or written.
export function useGuide(account: AccountView | null): {
  guide: GuideState;
  ready: boolean;
  update: (change: (g: GuideState) => GuideState) => void;
} {
  const key = account ? accountKey(account) : null;
  const signedOutKey = account ? accountKey({ ...account, signedIn: false }) : null;
  const [held, setHeld] = useState<{ key: string | null; g: GuideState }>({ key: null, g: emptyGuide });
  useEffect(() => {
    if (key && signedOutKey) setHeld({ key, g: loadForAccount(key, signedOutKey) });
  }, [key, signedOutKey]);
  const update = useCallback((change: (g: GuideState) => GuideState) => {
    setHeld((h) => {
      if (!h.key) return h;
      const g = change(h.g);
      if (g !== h.g) saveGuide(h.key, g);
      return { key: h.key, g };
    });
  }, []);
  const ready = held.key !== null && held.key === key;
  return { guide: ready ? held.g : emptyGuide, ready, update };
}

interface Props {
  lang: Lang;
  guide: GuideState;
  update: (change: (g: GuideState) => GuideState) => void;
  account: AccountView | null;
  // Takes the user to where a step happens.
  onGo: (p: Place) => void;
}

// The guide's panel: the welcome question, the chapters with what is done,
// and the chapter in progress one step at a time.
export function Guide({ lang, guide: g, update, account, onGo }: Props) {
  const w = words[lang];
  // Leaving a chapter shows the list; the chapter stays where it was left.
  const [listing, setListing] = useState(false);

  if (!g.opened) return null;
  const close = () => update((x) => ({ ...x, opened: false }));

  const begin = (c: Chapter) => {
    const next = startChapter(g, c);
    update(() => next);
    setListing(false);
    analytics.track("guide_chapter_started", { chapter: c });
    if (next.resume) onGo(ChapterSteps[c][next.resume.step]);
  };
  const move = (by: 1 | -1) => {
    if (!g.resume) return;
    const { chapter } = g.resume;
    const next = moveStep(g, by);
    update((x) => moveStep(x, by));
    if (next.resume) {
      analytics.track("guide_step_reached", { chapter, step: next.resume.step + 1 });
      onGo(ChapterSteps[chapter][next.resume.step]);
    } else {
      analytics.track("guide_chapter_completed", { chapter });
    }
  };
  const answer = (a: "tour" | "later" | "never") => {
    analytics.track("guide_welcome_answered", { answer: a });
    if (a === "tour") {
      const c = nextChapter(g) ?? Chapters[0];
      const next = startChapter({ ...g, welcomed: true }, c);
      update(() => next);
      analytics.track("guide_chapter_started", { chapter: c });
      if (next.resume) onGo(ChapterSteps[c][next.resume.step]);
      return;
    }
    if (a === "never") analytics.track("guide_hidden", {});
    update((x) => ({ ...x, welcomed: true, opened: false, hidden: a === "never" }));
  };

  const head = (
    <div className="row guide-head">
      <h2 className="grow">{w.title}</h2>
      <button type="button" className="link" data-action="close-guide" aria-label={w.close} title={w.close} onClick={close}>
        ×
      </button>
    </div>
  );

  if (!g.welcomed) {
    return (
      <aside className="guide" aria-label={w.title} data-view="welcome">
        {head}
        <p>{w.welcome}</p>
        <p className="row">
          <button type="button" className="primary" data-action="guide-tour" onClick={() => answer("tour")}>
            {w.tour}
          </button>
          <button type="button" className="secondary" data-action="guide-later" onClick={() => answer("later")}>
            {w.later}
          </button>
          <button type="button" className="link" data-action="guide-never" onClick={() => answer("never")}>
            {w.never}
          </button>
        </p>
      </aside>
    );
  }

  if (g.resume && !listing) {
    const { chapter, step } = g.resume;
    const places = ChapterSteps[chapter];
    const s = w.steps[chapter][step];
    const last = step === places.length - 1;
    const signInStep = chapter === "account" && step === 1;
    return (
      <aside className="guide" aria-label={w.title} data-view="chapter" data-chapter={chapter} data-step={step}>
        {head}
        <h3>{w.chapters[chapter]}</h3>
        <p className="muted">{w.stepOf(step + 1, places.length)}</p>
        <h4>{s.title}</h4>
        <p>{s.text}</p>
        {signInStep &&
          account &&
          (account.signedIn ? (
            <p role="status">{account.source === "session" ? w.signedInAs(whoIs(account)) : w.signedInAs(account.keyPrefix || account.apiUrl)}</p>
          ) : (
            <NeedsAccount lang={lang} need="account" onSignedIn={() => move(1)} />
          ))}
        <p className="row">
          <button type="button" className="link" data-action="guide-show" onClick={() => onGo(places[step])}>
            {w.show}
          </button>
          {step > 0 && (
            <button type="button" className="secondary" data-action="guide-back" onClick={() => move(-1)}>
              {w.back}
            </button>
          )}
          <button type="button" className="primary" data-action="guide-next" onClick={() => move(1)}>
            {last ? w.finish : w.next}
          </button>
        </p>
        <p>
          <button
            type="button"
            className="link"
            data-action="guide-leave"
            onClick={() => {
              analytics.track("guide_chapter_exited", { chapter, step: step + 1 });
              setListing(true);
            }}
          >
            {w.leave}
          </button>
        </p>
      </aside>
    );
  }

  const r = g.resume;
  return (
    <aside className="guide" aria-label={w.title} data-view="chapters">
      {head}
      {r && (
        <p>
          <button type="button" className="primary" data-action="guide-go-on" onClick={() => begin(r.chapter)}>
            {w.goOn(w.chapters[r.chapter], r.step + 1, ChapterSteps[r.chapter].length)}
          </button>
        </p>
      )}
      {g.tourDone && <p className="muted">{w.allDone}</p>}
      <ul className="plain guide-chapters">
        {Chapters.map((c) => (
          <li key={c} data-chapter={c} data-done={String(g.completed.includes(c))}>
            <button type="button" className="link" onClick={() => begin(c)}>
              {w.chapters[c]}
            </button>{" "}
            {OptionalChapters.includes(c) && <span className="muted">({w.optional})</span>}{" "}
            {g.completed.includes(c) && <span className="guide-done">✓ {w.done}</span>}
          </li>
        ))}
      </ul>
      <p className="row">
        {!g.tourDone && (
          <button
            type="button"
            className="secondary"
            data-action="guide-skip"
            onClick={() => {
              analytics.track("guide_skipped", {});
              update((x) => ({ ...x, tourDone: true, opened: false }));
            }}
          >
            {w.skip}
          </button>
        )}
        <button
          type="button"
          className="link"
          data-action="guide-hide"
          onClick={() => {
            analytics.track("guide_hidden", {});
            update((x) => ({ ...x, hidden: true, opened: false }));
          }}
        >
          {w.hide}
        </button>
      </p>
    </aside>
  );
}
