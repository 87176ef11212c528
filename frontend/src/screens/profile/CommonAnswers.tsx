// The common screening questions on the answers tab, each with the answer
// the program gives now, edited in place: a question bound to a profile
// field changes that field, any other the saved answer under its key. The
// profile saved is the one the tab holds now, so nothing edited elsewhere
// on the tab is lost.
import { useCallback, useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import { CommonQuestion, commonQuestions, CommonQuestions, withCommonAnswer } from "./answers-data";
import { answerTexts } from "./answers-text";
import { commonAnswerLabel, commonQuestionLabel } from "./common-labels";
import { OnboardingState, onboardingState, Rec } from "./profile-data";

function CommonRow({
  lang,
  q,
  busy,
  onSave,
  onOffer,
}: {
  lang: Lang;
  q: CommonQuestion;
  busy: boolean;
  onSave: (value: string) => void;
  onOffer: (take: boolean) => void;
}) {
  const w = answerTexts[lang];
  const [value, setValue] = useState(q.value);
  useEffect(() => setValue(q.value), [q.value]);
  const changed = value.trim() !== q.value.trim();
  // Offered answers show in the page's words; their English values are saved.
  const shown = (o: string) => (q.input === "yesno" || q.input === "choice" ? commonAnswerLabel(o, lang) : o);
  const field =
    q.input === "text" || q.input === "amount" ? (
      <input name={`common-${q.key}`} inputMode={q.input === "amount" ? "numeric" : undefined} value={value} onChange={(e) => setValue(e.target.value)} />
    ) : (
      <select name={`common-${q.key}`} value={value} onChange={(e) => setValue(e.target.value)}>
        <option value="">{w.choose}</option>
        {/* A value the options do not name (typed on a form) stays shown. */}
        {value && !q.options.includes(value) && <option value={value}>{value}</option>}
        {q.options.map((o) => (
          <option key={o} value={o}>
            {shown(o)}
          </option>
        ))}
      </select>
    );
  return (
    <li className="common-question" data-common={q.key} data-filled={q.value ? "yes" : "no"}>
      <label>
        <span>
          {commonQuestionLabel(q, lang)}
          {q.currency && <span className="muted"> · {q.currency}</span>}
        </span>
        {field}
      </label>
      {q.suggested && q.suggested !== q.value && (
        <span className="muted" data-suggested>
          {" "}
          {w.suggested}: {shown(q.suggested)}
        </span>
      )}
      {q.offer && !q.value && (
        <span className="common-offer" data-offer={q.offerId}>
          {" "}
          {w.offer}: {shown(q.offer)}{" "}
          <button type="button" className="secondary" data-action="take-offer" disabled={busy} onClick={() => onOffer(true)}>
            {w.takeOffer}
          </button>{" "}
          <button type="button" className="link" data-action="drop-offer" disabled={busy} onClick={() => onOffer(false)}>
            {w.dropOffer}
          </button>
        </span>
      )}
      {changed && (
        <button type="button" className="primary" data-action="save-common" disabled={busy} onClick={() => onSave(value)}>
          {w.save}
        </button>
      )}
    </li>
  );
}

export function CommonAnswers({ lang, profile, onSaved }: { lang: Lang; profile: Rec; onSaved: (s: OnboardingState) => void }) {
  const w = answerTexts[lang];
  const [list, setList] = useState<CommonQuestions | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const load = useCallback(() => {
    call<unknown>("CommonQuestions").then(
      (v) => setList(commonQuestions(v)),
      (e) => setError(errorSentence(e, lang)),
    );
  }, [lang]);
  // Read again whenever the profile changed, here or elsewhere.
  useEffect(load, [load, profile]);
  useEffect(() => onEvent("answers:changed", () => load()), [load]);
  const fail = (e: unknown) => {
    setBusy(false);
    setError(errorSentence(e, lang));
  };
  const save = (q: CommonQuestion, value: string, then?: () => Promise<unknown>) => {
    setBusy(true);
    setError(null);
    call<unknown>("SaveProfile", withCommonAnswer(profile, q, value))
      .then(async (v) => {
        if (then) await then();
        return v;
      })
      .then((v) => {
        setBusy(false);
        onSaved(onboardingState(v));
      }, fail);
  };
  const resolve = (q: CommonQuestion) => () => call("ResolveProfileSuggestion", q.offerId);
  return (
    <section className="common-questions" data-left={list?.left}>
      <h2>{w.common}</h2>
      <p className="muted">{w.commonHolds}</p>
      {list && <p data-common-left>{w.left(list.left)}</p>}
      <InlineError text={error} />
      {list && (
        <ul className="common-list">
          {list.questions.map((q) => (
            <CommonRow
              key={q.key}
              lang={lang}
              q={q}
              busy={busy}
              onSave={(value) => save(q, value)}
              onOffer={(take) => {
                if (take) {
                  save(q, q.offer, resolve(q));
                  return;
                }
                setBusy(true);
                setError(null);
                resolve(q)().then(() => {
                  setBusy(false);
                  load();
                }, fail);
              }}
            />
          ))}
        </ul>
      )}
    </section>
  );
}
