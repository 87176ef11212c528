// The LinkedIn profile tab: suggestions for the user's LinkedIn profile,
// made by the backend from the whole profile against the LinkedIn profile
// as last read, with why each one is made, and a notice when LinkedIn
// changed since the suggestions were made. Each suggestion can be filled in
// the user's LinkedIn window (the user clicks Save there) or, once the user
// agreed, saved by the program; each can be marked done by hand.
import { useCallback, useEffect, useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, type Lang } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import { useAssistCall } from "./useAssistCall";
import type { SectionProps } from "./linkedin-types";
import type { LinkedInAssist } from "./linkedin-data";
import {
  type Baseline,
  baselineOf,
  changesSince,
  editKey,
  type Explanation,
  type FillContext,
  type FillHold,
  fillHold,
  nextSkill,
  noteKey,
  roleLine,
  type SaveHold,
  saveHold,
  skillKey,
  type Suggestions,
  suggestionsOf,
} from "./linkedin-profile-data";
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
  fill: "Fill in on LinkedIn",
  save: "Save for me",
  applied: "Done",
  mark: "Mark as done",
  unmark: "Not done yet",
  next: (skill: string) => `Next: ${skill}`,
  allowSaving: "Let Kestrova click Save on LinkedIn for me (at most 10 edits a day, a minute apart)",
  holds: {
    step: "A LinkedIn step is open: finish it in the LinkedIn window, or stop it.",
    paused: "Paused after a LinkedIn warning: clear it first.",
    unread: "Read your LinkedIn profile first, in Profile → Sources.",
    gone: "This position can't be found on your LinkedIn profile as last read: suggest again.",
    done: "Every suggested skill is added already.",
    empty: "There's nothing to fill in.",
    held: "Saving for you is paused for 24 hours after LinkedIn's warning: fill it in and click Save yourself.",
    consent: "Turn on saving for you first.",
  } as Record<SaveHold, string>,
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
  fill: "Preencher no LinkedIn",
  save: "Salvar por mim",
  applied: "Feita",
  mark: "Marcar como feita",
  unmark: "Ainda não feita",
  next: (skill: string) => `Próxima: ${skill}`,
  allowSaving: "Deixar a Kestrova clicar em Salvar no LinkedIn por mim (no máximo 10 edições por dia, com um minuto entre elas)",
  holds: {
    step: "Há um passo do LinkedIn aberto: termine na janela do LinkedIn ou pare o passo.",
    paused: "Pausado depois de um aviso do LinkedIn: resolva isso primeiro.",
    unread: "Leia seu perfil do LinkedIn primeiro, em Perfil → Fontes.",
    gone: "Este cargo não aparece no seu perfil do LinkedIn como lido por último: sugira de novo.",
    done: "Todas as competências sugeridas já foram adicionadas.",
    empty: "Não há nada para preencher.",
    held: "Salvar por você fica pausado por 24 horas depois do aviso do LinkedIn: preencha e clique em Salvar você mesmo.",
    consent: "Ative salvar por você primeiro.",
  },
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

interface ActionProps {
  set: Suggestions;
  // The key marked by hand; fill: the key filled in (none for notes and
  // single skills).
  mark: string;
  fill?: string;
  // A hold the suggestion already says itself.
  said?: FillHold;
  c: FillContext;
  lang: Lang;
  t: typeof en;
  setAssist: (a: LinkedInAssist) => void;
}

// A suggestion's buttons: fill it in, save it for the user, mark it done
// by hand, with why a button is held.
function Actions({ set, mark, fill, said, c, lang, t, setAssist }: ActionProps) {
  const [busy, error, run] = useAssistCall(lang, setAssist);
  const applied = c.assist?.applied.includes(mark) ?? false;
  const fh = fill ? fillHold(set, fill, c) : null;
  const sh = fill && c.assist?.saveAllowed ? saveHold(set, fill, c) : null;
  return (
    <div className="suggestion-actions" data-key={mark} data-applied={applied ? "yes" : "no"}>
      {applied && <span className="badge" data-field="applied">{t.applied}</span>}
      {fill && (
        <button type="button" data-action="fill-suggestion" disabled={busy || fh !== null} onClick={() => run("FillLinkedInSuggestion", fill)}>
          {t.fill}
        </button>
      )}
      {fill && c.assist?.saveAllowed && (
        <button type="button" data-action="save-suggestion" disabled={busy || sh !== null} onClick={() => run("SaveLinkedInSuggestion", fill)}>
          {t.save}
        </button>
      )}
      <button type="button" data-action="mark-suggestion" disabled={busy || !c.assist} onClick={() => run("SetLinkedInSuggestionApplied", mark, !applied)}>
        {applied ? t.unmark : t.mark}
      </button>
      {fh && fh !== said && <p data-hold-fill={fh}>{t.holds[fh]}</p>}
      {!fh && sh && <p data-hold-save={sh}>{t.holds[sh]}</p>}
      <InlineError text={error} />
    </div>
  );
}

// The user's consent to the program clicking Save on LinkedIn.
function AllowSaving({ assist, lang, t, setAssist }: { assist: LinkedInAssist | null; lang: Lang; t: typeof en; setAssist: (a: LinkedInAssist) => void }) {
  const [busy, error, run] = useAssistCall(lang, setAssist);
  return (
    <div className="allow-saving">
      <label className="check">
        <input
          type="checkbox"
          name="linkedinSaveOk"
          data-action="allow-saving"
          checked={assist?.saveAllowed ?? false}
          disabled={busy || !assist}
          onChange={(e) => run("AllowLinkedInSaving", e.target.checked)}
        />
        {t.allowSaving}
      </label>
      <InlineError text={error} />
    </div>
  );
}

export function LinkedInProfile({ lang, assist, refresh, setAssist }: SectionProps) {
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
        refresh(); // a new set starts with nothing done
      },
      (e) => {
        setBusy(false);
        setError(errorSentence(e, lang));
      },
    );
  };

  if (baseline === undefined) return null;
  const changes = set ? changesSince(set, baseline) : null;
  const c: FillContext = { assist, baseline, nowMs: Date.now() };
  const applied = assist?.applied ?? [];
  const next = set ? nextSkill(set.skillsToAdd, applied) : null;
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
          <AllowSaving assist={assist} lang={lang} t={t} setAssist={setAssist} />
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
              <Actions set={set} mark="headline" fill="headline" c={c} lang={lang} t={t} setAssist={setAssist} />
            </article>
          )}
          {set.about && (
            <article data-item="about">
              <h3>{t.about}</h3>
              <p data-field="suggested">{set.about}</p>
              <Why x={set.aboutExplanation} t={t} />
              <Actions set={set} mark="about" fill="about" c={c} lang={lang} t={t} setAssist={setAssist} />
            </article>
          )}
          {set.skillsToAdd.length > 0 && (
            <article data-item="skills">
              <h3>{t.skills}</h3>
              <ul>
                {set.skillsToAdd.map((s) => (
                  <li key={s} data-skill={s} data-applied={applied.includes(skillKey(s)) ? "yes" : "no"}>
                    {s}
                    <Actions set={set} mark={skillKey(s)} c={c} lang={lang} t={t} setAssist={setAssist} />
                  </li>
                ))}
              </ul>
              {next && <p data-field="next-skill">{t.next(next)}</p>}
              <Actions set={set} mark="skills" fill="skills" c={c} lang={lang} t={t} setAssist={setAssist} />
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
                  <Actions set={set} mark={editKey(e, i)} fill={editKey(e, i)} said={e.index < 0 ? "gone" : undefined} c={c} lang={lang} t={t} setAssist={setAssist} />
                </div>
              ))}
            </article>
          )}
          {set.notes.length > 0 && (
            <article data-item="notes">
              <h3>{t.notes}</h3>
              <ul>
                {set.notes.map((n, i) => (
                  <li key={`${i}|${n}`}>
                    {n}
                    <Actions set={set} mark={noteKey(i)} c={c} lang={lang} t={t} setAssist={setAssist} />
                  </li>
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
