// The LinkedIn profile tab: suggestions for the user's LinkedIn profile,
// made by the backend from the whole profile against the LinkedIn profile
// as last read, with why each one is made, and a notice when LinkedIn
// changed since the suggestions were made.
import { useCallback, useEffect, useState } from "react";
import { call } from "../lib/calls";
import { errorSentence, type Lang } from "../lib/errors";
import { InlineError } from "./InlineError";
import type { SectionProps } from "./LinkedIn";
import { type Baseline, baselineOf, changesSince, type Explanation, roleLine, type Suggestions, suggestionsOf } from "./linkedin-profile-data";
import { shownDate } from "./linkedin-text";

const en = {
  title: "Suggestions for your LinkedIn profile",
  noBaseline: "Kestrova hasn't read your LinkedIn profile yet. Read it under Profile → Sources, then ask for suggestions.",
  readAt: (when: string) => `Your LinkedIn profile as read on ${when}.`,
  none: "No suggestions yet.",
  make: "Suggest improvements",
  remake: "Suggest again",
  making: "Making suggestions…",
  madeAt: (when: string) => `Made on ${when}.`,
  changed: "Your LinkedIn profile changed since these suggestions were made.",
  added: "New on LinkedIn",
  removed: "No longer on LinkedIn",
  headline: "Headline",
  about: "About",
  skills: "Skills to add",
  experience: "Positions",
  notes: "More advice",
  why: "Why",
  now: "Now",
  confirm: "Confirm first",
  gone: "This position isn't on your LinkedIn profile any more.",
  ambiguous: "Some facts fit more than one of your LinkedIn positions and were left out:",
  sources: { resume: "résumé", user: "your edits", bank: "experience bank" } as Record<string, string>,
};

const pt: typeof en = {
  title: "Sugestões para o seu perfil do LinkedIn",
  noBaseline: "O Kestrova ainda não leu seu perfil do LinkedIn. Leia em Perfil → Fontes e depois peça sugestões.",
  readAt: (when: string) => `Seu perfil do LinkedIn como lido em ${when}.`,
  none: "Ainda não há sugestões.",
  make: "Sugerir melhorias",
  remake: "Sugerir de novo",
  making: "Gerando sugestões…",
  madeAt: (when: string) => `Feitas em ${when}.`,
  changed: "Seu perfil do LinkedIn mudou desde que estas sugestões foram feitas.",
  added: "Novo no LinkedIn",
  removed: "Não está mais no LinkedIn",
  headline: "Título",
  about: "Sobre",
  skills: "Competências a adicionar",
  experience: "Cargos",
  notes: "Outras dicas",
  why: "Por quê",
  now: "Hoje",
  confirm: "Confirme antes",
  gone: "Este cargo não está mais no seu perfil do LinkedIn.",
  ambiguous: "Alguns fatos servem para mais de um dos seus cargos no LinkedIn e ficaram de fora:",
  sources: { resume: "currículo", user: "suas edições", bank: "banco de experiências" },
};

export const linkedInProfileText: Record<Lang, typeof en> = { en, "pt-BR": pt };

function Why({ x, t }: { x: Explanation | null; t: typeof en }) {
  if (!x) return null;
  return (
    <div className="explanation">
      {x.original && (
        <p data-field="original">
          <strong>{t.now}: </strong>
          {x.original}
        </p>
      )}
      {x.why && (
        <p data-field="why">
          <strong>{t.why}: </strong>
          {x.why}
        </p>
      )}
      {x.needsConfirmation.length > 0 && (
        <div data-field="confirm">
          <strong>{t.confirm}:</strong>
          <ul>
            {x.needsConfirmation.map((c) => (
              <li key={c}>{c}</li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

export function LinkedInProfile({ lang }: SectionProps) {
  const t = linkedInProfileText[lang];
  const [baseline, setBaseline] = useState<Baseline | null | undefined>(undefined);
  const [set, setSet] = useState<Suggestions | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const read = useCallback(() => {
    Promise.all([call<unknown>("GetLinkedInBaseline"), call<unknown>("GetLinkedInSuggestions")]).then(
      ([b, s]) => {
        setBaseline(baselineOf(b));
        setSet(suggestionsOf(s));
      },
      (e) => {
        setBaseline(null);
        setError(errorSentence(e, lang));
      },
    );
  }, [lang]);
  useEffect(read, [read]);

  const make = () => {
    setBusy(true);
    setError(null);
    call<unknown>("OptimizeLinkedIn").then(
      (s) => {
        setBusy(false);
        setSet(suggestionsOf(s));
      },
      (e) => {
        setBusy(false);
        setError(errorSentence(e, lang));
      },
    );
  };

  if (baseline === undefined) return null;
  const changes = set ? changesSince(set, baseline) : null;
  return (
    <section className="linkedin-profile" aria-label={t.title}>
      <h2>{t.title}</h2>
      {baseline ? <p data-field="read-at">{t.readAt(shownDate(baseline.readAt, lang))}</p> : <p data-hold="baseline">{t.noBaseline}</p>}
      <button type="button" data-action="optimize-linkedin" disabled={busy || !baseline} onClick={make}>
        {busy ? t.making : set ? t.remake : t.make}
      </button>
      <InlineError text={error} />
      {!set && baseline && <p data-empty="suggestions">{t.none}</p>}
      {set && (
        <div className="suggestions" data-suggestions={set.createdAt}>
          <p data-field="made-at">{t.madeAt(shownDate(set.createdAt, lang))}</p>
          {changes?.changed && (
            <div className="notice" data-notice="changed" role="status">
              <p>{t.changed}</p>
              {changes.added.length > 0 && (
                <p data-changes="added">
                  {t.added}: {changes.added.join("; ")}
                </p>
              )}
              {changes.removed.length > 0 && (
                <p data-changes="removed">
                  {t.removed}: {changes.removed.join("; ")}
                </p>
              )}
            </div>
          )}
          {set.headline && (
            <article data-item="headline">
              <h3>{t.headline}</h3>
              <p data-field="suggested">{set.headline}</p>
              <Why x={set.headlineExplanation} t={t} />
            </article>
          )}
          {set.about && (
            <article data-item="about">
              <h3>{t.about}</h3>
              <p data-field="suggested">{set.about}</p>
              <Why x={set.aboutExplanation} t={t} />
            </article>
          )}
          {set.skillsToAdd.length > 0 && (
            <article data-item="skills">
              <h3>{t.skills}</h3>
              <ul>
                {set.skillsToAdd.map((s) => (
                  <li key={s}>{s}</li>
                ))}
              </ul>
            </article>
          )}
          {set.experienceEdits.length > 0 && (
            <article data-item="experience">
              <h3>{t.experience}</h3>
              {set.experienceEdits.map((e, i) => (
                <div key={i} className="edit" data-edit={i} data-index={e.index}>
                  <h4>{roleLine(e.company, e.title)}</h4>
                  {e.index < 0 && <p data-hold="gone">{t.gone}</p>}
                  <p data-field="suggested">{e.description}</p>
                  <Why x={e.explanation} t={t} />
                </div>
              ))}
            </article>
          )}
          {set.notes.length > 0 && (
            <article data-item="notes">
              <h3>{t.notes}</h3>
              <ul>
                {set.notes.map((n) => (
                  <li key={n}>{n}</li>
                ))}
              </ul>
            </article>
          )}
          {set.ambiguous.length > 0 && (
            <div data-field="ambiguous">
              <p>{t.ambiguous}</p>
              <ul>
                {set.ambiguous.map((a) => (
                  <li key={`${a.source}|${a.company}|${a.title}`}>
                    {roleLine(a.company, a.title)} ({t.sources[a.source] ?? a.source})
                  </li>
                ))}
              </ul>
            </div>
          )}
        </div>
      )}
    </section>
  );
}
