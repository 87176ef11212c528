// The inbox of open questions on the answers tab: every question the dry
// runs of the waiting jobs left unanswered, once however many forms asked
// it, with its scope, its wordings and the jobs that ask it; answered,
// drafted by the AI or skipped here. The skipped list sits below it.
import { useCallback, useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { list, record, text } from "../../lib/normalize";
import { useAccount } from "../shared/account-state";
import { InlineError } from "../shared/InlineError";
import { InboxQuestion, InboxJob, jobsOf, learnedAnswers, questionInbox, QuestionInbox as Inbox, skippedText, skippedWording } from "./answers-data";
import { answerTexts } from "./answers-text";
import { OnboardingState, onboardingState } from "./profile-data";

function QuestionCard({
  lang,
  q,
  jobs,
  signedIn,
  onSaved,
  onSkipped,
}: {
  lang: Lang;
  q: InboxQuestion;
  jobs: InboxJob[];
  signedIn: boolean;
  onSaved: (s: OnboardingState) => void;
  onSkipped: () => void;
}) {
  const w = answerTexts[lang];
  // The box starts from what the fill drafted, marked as the AI's and as
  // that of a dry run or a live tab.
  const [value, setValue] = useState(q.drafted);
  const [busy, setBusy] = useState<"" | "save" | "draft" | "skip">("");
  const [note, setNote] = useState<string | null>(q.drafted ? (q.draftedLive ? w.fromLiveTab : w.fromDryRun) : null);
  const [error, setError] = useState<string | null>(null);
  const fail = (e: unknown) => {
    setBusy("");
    setError(errorSentence(e, lang));
  };
  const save = () => {
    setError(null);
    setNote(null);
    if (!value.trim()) {
      setError(w.empty);
      return;
    }
    setBusy("save");
    call<unknown>("SaveFieldAnswers", learnedAnswers(q, value)).then((v) => {
      setBusy("");
      onSaved(onboardingState(v));
    }, fail);
  };
  const draft = () => {
    setError(null);
    setNote(null);
    setBusy("draft");
    const req: Record<string, unknown> = { question: q.label, fieldType: q.fieldType, options: q.options, maxLength: 0 };
    if (q.jobIds.length > 0) req.jobId = q.jobIds[0];
    call<unknown>("DraftAnswer", req).then((v) => {
      setBusy("");
      const d = record(v);
      setValue(text(d.answer));
      setNote(d.needsReview === true ? w.draftReview : w.drafted);
    }, fail);
  };
  const skip = (entry: string) => {
    setError(null);
    setBusy("skip");
    call("SkipInboxQuestion", entry).then(() => {
      setBusy("");
      onSkipped();
    }, fail);
  };
  const scope = [
    q.country && [w.country, q.country.toUpperCase()],
    q.currency && [w.currency, q.currency.toUpperCase()],
    q.company && [w.company, q.company],
  ].filter(Boolean) as [string, string][];
  const asking = jobsOf(q, jobs);
  const choices = q.options.length > 0 && q.fieldType !== "text" && q.fieldType !== "textarea";
  return (
    <li className="inbox-question" data-question={q.id} data-required={q.required ? "yes" : "no"}>
      <h4>
        {q.label} <span className="muted">· {q.required ? w.required : w.optional}</span>
      </h4>
      {scope.length > 0 && (
        <p className="inbox-scope">
          {scope.map(([k, v]) => (
            <span key={k} data-scope={k}>
              {k}: {v}{" "}
            </span>
          ))}
        </p>
      )}
      {q.forms.length > 1 && (
        <p className="inbox-forms">
          {w.askedAs}:{" "}
          {q.forms.map((f, i) => (
            <span key={i} data-form={f.label}>
              {i > 0 && " · "}“{f.label}”
            </span>
          ))}
        </p>
      )}
      <details className="inbox-jobs" open={asking.length <= 3}>
        <summary>{w.askedBy(asking.length)}</summary>
        <ul>
          {asking.map((j) => (
            <li key={j.id} data-asked-by={j.id}>
              {j.title}
              {j.company && ` · ${j.company}`}
            </li>
          ))}
        </ul>
      </details>
      <label>
        <span>{w.answer}</span>
        {choices ? (
          <select name="inbox-answer" value={value} onChange={(e) => setValue(e.target.value)}>
            <option value="">{w.choose}</option>
            {q.options.map((o) => (
              <option key={o} value={o}>
                {o}
              </option>
            ))}
          </select>
        ) : q.fieldType === "textarea" || q.draft ? (
          <textarea name="inbox-answer" rows={4} value={value} onChange={(e) => setValue(e.target.value)} />
        ) : (
          <input name="inbox-answer" list={q.options.length > 0 ? `options-${q.id}` : undefined} value={value} onChange={(e) => setValue(e.target.value)} />
        )}
        {!choices && q.options.length > 0 && (
          <datalist id={`options-${q.id}`}>
            {q.options.map((o) => (
              <option key={o} value={o} />
            ))}
          </datalist>
        )}
      </label>
      {note && <p className="muted" data-draft-note>{note}</p>}
      <p className="inbox-actions">
        <button type="button" className="primary" data-action="save-answer" disabled={busy !== ""} onClick={save}>
          {busy === "save" ? w.saving : w.save}
        </button>{" "}
        {q.draft &&
          (signedIn ? (
            <button type="button" className="secondary" data-action="draft-answer" disabled={busy !== ""} onClick={draft}>
              {busy === "draft" ? w.drafting : w.draft}
            </button>
          ) : (
            <span className="muted" data-draft-needs="account">
              {w.draftSignIn}
            </span>
          ))}{" "}
        {q.required ? (
          <span className="muted" data-skip="required">
            {w.skipRequired}
          </span>
        ) : (
          <>
            <button type="button" className="link" data-action="skip-question" disabled={busy !== ""} onClick={() => skip(q.id)}>
              {w.skip}
            </button>{" "}
            <button type="button" className="link" data-action="skip-wording" disabled={busy !== ""} onClick={() => skip(skippedWording(q.label))}>
              {w.skipWording}
            </button>
          </>
        )}
      </p>
      <InlineError text={error} />
    </li>
  );
}

// The inbox and the skipped list, read again on every change of answers
// or jobs anywhere in the program.
export function QuestionInbox({ lang, onSaved }: { lang: Lang; onSaved: (s: OnboardingState) => void }) {
  const w = answerTexts[lang];
  const [inbox, setInbox] = useState<Inbox | null>(null);
  const [skipped, setSkipped] = useState<string[]>([]);
  // The question last answered: the inbox read after the save tells
  // whether forms can use the answer now (the question is gone) or not.
  const [answered, setAnswered] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const account = useAccount();
  const load = useCallback(() => {
    call<unknown>("GetQuestionInbox").then(
      (v) => {
        setInbox(questionInbox(v));
        setError(null);
      },
      (e) => setError(errorSentence(e, lang)),
    );
    call<unknown>("SkippedQuestions").then(
      (v) => setSkipped(list(v, text)),
      (e) => setError(errorSentence(e, lang)),
    );
  }, [lang]);
  useEffect(load, [load]);
  useEffect(() => onEvent("answers:changed", () => load()), [load]);
  useEffect(() => onEvent("jobs:changed", () => load()), [load]);
  return (
    <section className="question-inbox" data-open={inbox ? inbox.questions.length : undefined}>
      <h2>{w.inbox}</h2>
      <p className="muted">{w.inboxHolds}</p>
      {answered && inbox && (
        <p role="status" data-answered={answered}>
          {inbox.questions.some((q) => q.id === answered) ? w.savedStillOpen : w.saved}
        </p>
      )}
      <InlineError text={error} />
      {inbox && inbox.questions.length === 0 && <p data-inbox-empty>{w.inboxEmpty}</p>}
      {inbox && inbox.questions.length > 0 && (
        <ul className="inbox-list">
          {inbox.questions.map((q) => (
            <QuestionCard
              key={q.id}
              lang={lang}
              q={q}
              jobs={inbox.jobs}
              signedIn={account?.signedIn === true}
              onSaved={(s) => {
                setAnswered(q.id);
                onSaved(s);
                load();
              }}
              onSkipped={() => {
                setAnswered(null);
                load();
              }}
            />
          ))}
        </ul>
      )}
      <details className="inbox-skipped" data-skipped={skipped.length}>
        <summary>
          {w.skipped} ({skipped.length})
        </summary>
        <p className="muted">{w.skippedHolds}</p>
        {skipped.length === 0 ? (
          <p>{w.noneSkipped}</p>
        ) : (
          <ul>
            {skipped.map((s) => (
              <li key={s} data-skipped-entry={s}>
                {skippedText(s)}
                {s.startsWith("q:") && <span className="muted"> · {w.wording}</span>}
              </li>
            ))}
          </ul>
        )}
      </details>
    </section>
  );
}
