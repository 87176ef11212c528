import { useCallback, useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call, callWithFailure } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { analytics, sounds } from "../../services";
import {
  Gap,
  gaps,
  OnboardingState,
  onboardingState,
  ProfileSuggestion,
  profileSuggestions,
  Rec,
  SuggestionField,
  withSuggestion,
} from "./profile-data";
import { InlineError } from "../shared/InlineError";

const words = {
  en: {
    title: "Suggestions for your profile",
    fields: {
      "basics.headline": "Headline",
      "basics.summary": "Summary",
      skills: "Skills",
      "preferences.seniority": "Seniority",
      "basics.email": "Which e-mail address is yours?",
    } as Record<SuggestionField, string>,
    take: "Use it",
    dismiss: "No, thanks",
    review: "What could make your profile stronger",
    reviewing: "Reading your profile…",
    noGaps: "Nothing to add: your profile reads well.",
    hide: "Hide",
  },
  "pt-BR": {
    title: "Sugestões para o seu perfil",
    fields: {
      "basics.headline": "Título",
      "basics.summary": "Resumo",
      skills: "Habilidades",
      "preferences.seniority": "Senioridade",
      "basics.email": "Qual destes e-mails é o seu?",
    } as Record<SuggestionField, string>,
    take: "Usar",
    dismiss: "Não, obrigado",
    review: "O que pode fortalecer o seu perfil",
    reviewing: "Lendo o seu perfil…",
    noGaps: "Nada a acrescentar: seu perfil está bom.",
    hide: "Ocultar",
  },
};

// Proposals for fields that are still empty. Taking one saves the profile
// with it; either answer resolves it for good.
export function Suggestions({ lang, profile, onSaved }: { lang: Lang; profile: Rec; onSaved: (s: OnboardingState) => void }) {
  const w = words[lang];
  const [list, setList] = useState<ProfileSuggestion[]>([]);
  const [picks, setPicks] = useState<Record<string, string>>({});
  const [error, setError] = useState<string | null>(null);
  const fail = useCallback((e: unknown) => setError(errorSentence(e, lang)), [lang]);

  const load = useCallback(() => {
    call<unknown>("GetProfileSuggestions").then((v) => setList(profileSuggestions(v)), fail);
  }, [fail]);
  useEffect(() => {
    load();
    return onEvent("profile:suggestions", load);
  }, [load]);

  const resolve = (s: ProfileSuggestion) =>
    call("ResolveProfileSuggestion", s.id).then(() => setList((l) => l.filter((x) => x.id !== s.id)));

  const take = (s: ProfileSuggestion) => {
    setError(null);
    call<unknown>("SaveProfile", withSuggestion(profile, s, picks[s.id] ?? s.values[0] ?? ""))
      .then(async (v) => {
        await resolve(s);
        sounds.play("fill");
        analytics.track("suggestion_accepted", {});
        onSaved(onboardingState(v));
      })
      .catch(fail);
  };

  if (list.length === 0 && !error) return null;
  return (
    <section className="suggestions" aria-label={w.title}>
      <h2>{w.title}</h2>
      <ul className="plain">
        {list.map((s) => (
          <li key={s.id} data-suggestion={s.field}>
            <strong>{w.fields[s.field]}</strong>
            {s.field === "basics.email" ? (
              <div className="verdict" role="radiogroup" aria-label={w.fields[s.field]}>
                {s.values.map((v) => (
                  <label key={v} className="check">
                    <input
                      type="radio"
                      name={`pick-${s.id}`}
                      value={v}
                      checked={(picks[s.id] ?? s.values[0]) === v}
                      onChange={() => setPicks({ ...picks, [s.id]: v })}
                    />
                    {v}
                  </label>
                ))}
              </div>
            ) : (
              <p>{s.value || s.values.join(", ")}</p>
            )}
            <p>
              <button type="button" className="secondary" data-action="take-suggestion" onClick={() => take(s)}>
                {w.take}
              </button>{" "}
              <button
                type="button"
                className="link"
                data-action="dismiss-suggestion"
                onClick={() => {
                  setError(null);
                  resolve(s).then(() => analytics.track("suggestion_dismissed", {}), fail);
                }}
              >
                {w.dismiss}
              </button>
            </p>
          </li>
        ))}
      </ul>
      <InlineError text={error} />
    </section>
  );
}

// The backend's reading of the profile: what is missing or weak. Each gap
// can be hidden for good.
export function Gaps({ lang, dismissed }: { lang: Lang; dismissed: string[] }) {
  const w = words[lang];
  const [list, setList] = useState<Gap[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    callWithFailure<unknown>("ReviewProfile").then(
      (v) => live && setList(gaps(v, dismissed)),
      (e) => {
        if (!live) return;
        setList([]);
        setError(errorSentence(e, lang));
      },
    );
    return () => {
      live = false;
    };
    // The review is of the profile as the step opened.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lang]);
  return (
    <section className="gaps" aria-label={w.review}>
      <h3>{w.review}</h3>
      {list === null && <p role="status">{w.reviewing}</p>}
      {list?.length === 0 && !error && <p className="muted">{w.noGaps}</p>}
      <ul className="plain">
        {list?.map((g) => (
          <li key={g.id} data-gap={g.id}>
            <p>
              {g.issue} {g.suggestion && <span className="muted">{g.suggestion}</span>}{" "}
              <button
                type="button"
                className="link"
                data-action="dismiss-gap"
                onClick={() =>
                  call("DismissGap", g.id).then(
                    () => setList((l) => (l ?? []).filter((x) => x.id !== g.id)),
                    (e) => setError(errorSentence(e, lang)),
                  )
                }
              >
                {w.hide}
              </button>
            </p>
          </li>
        ))}
      </ul>
      <InlineError text={error} />
    </section>
  );
}
