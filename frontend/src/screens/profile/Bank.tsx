import { useCallback, useEffect, useState } from "react";
import { call, callWithFailure, FailureError } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { list, record } from "../../lib/normalize";
import { analytics } from "../../services";
import {
  achievementView,
  AchievementView,
  answered,
  BankStatus,
  bankStatus,
  blankEdit,
  canSave,
  Edit,
  editOf,
  hasAnswer,
  InterviewAnswer,
  interviewAnswer,
  Turn,
  withEdit,
} from "./bank-data";
import type { Rec } from "./profile-data";
import { takeGoalsQuestion } from "./bank-goals";
import { InlineError } from "../shared/InlineError";

const words = {
  en: {
    count: (n: number) => `${n} stor${n === 1 ? "y" : "ies"} in your bank.`,
    due: "It has been a while since your last interview: a few minutes now gives your applications fresh material.",
    never: "Kestrova can interview you to put your achievements into words.",
    lastDays: (d: number) => (d === 0 ? "Last interview: today." : `Last interview: ${d} day${d === 1 ? "" : "s"} ago.`),
    empty: "No stories yet. Add one, or let the interview help you.",
    stories: "Your stories",
    add: "Add entry",
    edit: "Edit",
    remove: "Delete",
    confirmRemove: "Delete this story? It will not come back from other devices.",
    keepIt: "Keep it",
    title: "Title",
    company: "Company",
    role: "Role",
    situation: "What was going on",
    action: "What you did",
    result: "What came of it",
    save: "Save",
    cancel: "Cancel",
    needSomething: "Write at least a title, what you did or what came of it.",
    interview: "Interview",
    start: "Start the interview",
    thinking: "Thinking…",
    answer: "Your answer",
    send: "Answer",
    skip: "Skip this question",
    finish: "Make a story of it",
    end: "End the interview",
    retry: "Try again",
    draft: "Here is the story from your answers. Change anything, then keep it.",
    keep: "Keep in my bank",
    discard: "Discard",
    kept: "The story is in your bank.",
    addAsNew: "Add it as a new entry",
    over: "The interview is over. Thank you!",
    why: "Why this question",
  },
  "pt-BR": {
    count: (n: number) => `${n} ${n === 1 ? "história" : "histórias"} no seu banco.`,
    due: "Faz tempo desde a sua última entrevista: alguns minutos agora dão material novo às suas candidaturas.",
    never: "O Kestrova pode entrevistar você para colocar suas conquistas em palavras.",
    lastDays: (d: number) => (d === 0 ? "Última entrevista: hoje." : `Última entrevista: há ${d} dia${d === 1 ? "" : "s"}.`),
    empty: "Nenhuma história ainda. Adicione uma, ou deixe a entrevista ajudar.",
    stories: "Suas histórias",
    add: "Adicionar",
    edit: "Editar",
    remove: "Excluir",
    confirmRemove: "Excluir esta história? Ela não volta de outros aparelhos.",
    keepIt: "Manter",
    title: "Título",
    company: "Empresa",
    role: "Cargo",
    situation: "O que estava acontecendo",
    action: "O que você fez",
    result: "O que resultou",
    save: "Salvar",
    cancel: "Cancelar",
    needSomething: "Escreva pelo menos um título, o que você fez ou o resultado.",
    interview: "Entrevista",
    start: "Começar a entrevista",
    thinking: "Pensando…",
    answer: "Sua resposta",
    send: "Responder",
    skip: "Pular esta pergunta",
    finish: "Transformar em história",
    end: "Encerrar a entrevista",
    retry: "Tentar de novo",
    draft: "Aqui está a história a partir das suas respostas. Mude o que quiser e guarde.",
    keep: "Guardar no meu banco",
    discard: "Descartar",
    kept: "A história está no seu banco.",
    addAsNew: "Adicionar como nova entrada",
    over: "A entrevista terminou. Obrigado!",
    why: "Por que esta pergunta",
  },
};

function EntryForm({
  lang,
  initial,
  submitLabel,
  onSubmit,
  onCancel,
  busy,
}: {
  lang: Lang;
  initial: Edit;
  submitLabel: string;
  onSubmit: (e: Edit) => void;
  onCancel: () => void;
  busy: boolean;
}) {
  const w = words[lang];
  const [e, setE] = useState<Edit>(initial);
  const [problem, setProblem] = useState(false);
  const input = (k: keyof Edit, long = false) => {
    const props = { name: k, value: e[k], onChange: (ev: { target: { value: string } }) => setE({ ...e, [k]: ev.target.value }) };
    return (
      <label key={k}>
        {w[k]}
        {long ? <textarea rows={3} {...props} /> : <input {...props} />}
      </label>
    );
  };
  return (
    <form
      className="settings entry-form"
      onSubmit={(ev) => {
        ev.preventDefault();
        if (!canSave(e)) {
          setProblem(true);
          return;
        }
        setProblem(false);
        onSubmit(e);
      }}
    >
      {input("title")}
      <div className="row">
        {input("company")}
        {input("role")}
      </div>
      {input("situation", true)}
      {input("action", true)}
      {input("result", true)}
      <InlineError text={problem ? w.needSomething : null} />
      <p>
        <button type="submit" className="primary" data-action="save-entry" disabled={busy}>
          {submitLabel}
        </button>{" "}
        <button type="button" className="secondary" onClick={onCancel}>
          {w.cancel}
        </button>
      </p>
    </form>
  );
}

export function Bank({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [raw, setRaw] = useState<Rec[] | null>(null);
  const [status, setStatus] = useState<BankStatus | null>(null);
  const [editing, setEditing] = useState<string | "new" | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const fail = useCallback((e: unknown) => {
    setBusy(false);
    setError(errorSentence(e, lang));
  }, [lang]);

  const load = useCallback(() => {
    call<unknown>("ListAchievements").then((v) => setRaw(list(v, record)), fail);
    call<unknown>("GetBankStatus").then((v) => setStatus(bankStatus(v)), fail);
  }, [fail]);
  useEffect(load, [load]);

  const save = (stored: Rec, e: Edit) => {
    setBusy(true);
    setError(null);
    call("SaveAchievement", withEdit(stored, e)).then(() => {
      setBusy(false);
      setEditing(null);
      load();
    }, fail);
  };
  // Deleting asks in place first: an entry deleted is gone on every device.
  const [asking, setAsking] = useState<string | null>(null);
  const remove = (id: string) => {
    setAsking(null);
    setError(null);
    call("DeleteAchievement", id).then(load, fail);
  };

  const entries: { view: AchievementView; stored: Rec }[] = (raw ?? []).map((r) => ({ view: achievementView(r), stored: r }));
  return (
    <div className="bank">
      {status && (
        <p className="bank-status" data-due={String(status.due)}>
          {w.count(status.count)} {status.daysSince >= 0 && w.lastDays(status.daysSince)}{" "}
          {status.due && (status.daysSince < 0 ? w.never : w.due)}
        </p>
      )}
      <InlineError text={error} />
      <Interview lang={lang} onKept={load} />
      <h2>{w.stories}</h2>
      {editing === "new" ? (
        <EntryForm lang={lang} initial={blankEdit} submitLabel={w.save} busy={busy} onSubmit={(e) => save({}, e)} onCancel={() => setEditing(null)} />
      ) : (
        <p>
          <button type="button" className="secondary" data-action="add-entry" onClick={() => setEditing("new")}>
            {w.add}
          </button>
        </p>
      )}
      {raw !== null && entries.length === 0 && <p>{w.empty}</p>}
      <ul className="entries">
        {entries.map(({ view, stored }) => (
          <li key={view.id} data-entry={view.id}>
            {editing === view.id ? (
              <EntryForm
                lang={lang}
                initial={editOf(view)}
                submitLabel={w.save}
                busy={busy}
                onSubmit={(e) => save(stored, e)}
                onCancel={() => setEditing(null)}
              />
            ) : (
              <>
                <h3>{view.title}</h3>
                {(view.role || view.company) && (
                  <p className="muted">{[view.role, view.company].filter(Boolean).join(" · ")}</p>
                )}
                {view.situation && <p>{view.situation}</p>}
                {view.action && <p>{view.action}</p>}
                {view.result && <p><strong>{view.result}</strong></p>}
                <p>
                  <button type="button" className="link" data-action="edit-entry" onClick={() => setEditing(view.id)}>
                    {w.edit}
                  </button>{" "}
                  <button type="button" className="link" data-action="delete-entry" onClick={() => setAsking(view.id)}>
                    {w.remove}
                  </button>
                </p>
                {asking === view.id && (
                  <p role="alertdialog" aria-label={w.confirmRemove} className="confirm">
                    {w.confirmRemove}{" "}
                    <button type="button" className="secondary" data-action="confirm-delete" onClick={() => remove(view.id)}>
                      {w.remove}
                    </button>{" "}
                    <button type="button" className="secondary" data-action="keep-entry" autoFocus onClick={() => setAsking(null)}>
                      {w.keepIt}
                    </button>
                  </p>
                )}
              </>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

// The achievement interview: questions one at a time, then a draft the
// user edits and keeps. A failed step can be sent again as it was.
function Interview({ lang, onKept }: { lang: Lang; onKept: () => void }) {
  const w = words[lang];
  const [open, setOpen] = useState(false);
  const [turns, setTurns] = useState<Turn[]>([]);
  const [current, setCurrent] = useState<InterviewAnswer | null>(null);
  const [answer, setAnswer] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [retry, setRetry] = useState<(() => void) | null>(null);
  const [retryLabel, setRetryLabel] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);

  const step = (next: Turn[], finish: boolean) => {
    setBusy(true);
    setError(null);
    setRetry(null);
    callWithFailure<unknown>("InterviewStep", next, finish).then(
      (v) => {
        setBusy(false);
        const a = interviewAnswer(v);
        setTurns(next);
        setAnswer("");
        if (a.kind === "done") {
          setCurrent(null);
          setOpen(false);
          setNotice(w.over);
          analytics.track("interview_ended", {});
          return;
        }
        setCurrent(a);
      },
      (e) => {
        setBusy(false);
        setError(errorSentence(e, lang));
        if (e instanceof FailureError && e.failure?.replayable) {
          setRetry(() => () => step(next, finish));
          setRetryLabel(null);
        }
      },
    );
  };

  if (!open) {
    return (
      <section className="interview" aria-label={w.interview}>
        {notice && <p role="status">{notice}</p>}
        <button
          type="button"
          className="primary"
          data-action="start-interview"
          onClick={() => {
            setOpen(true);
            setNotice(null);
            setTurns([]);
            analytics.track("interview_started", {});
            const goals = takeGoalsQuestion(lang);
            if (goals) setCurrent(goals);
            else step([], false);
          }}
        >
          {w.start}
        </button>
      </section>
    );
  }
  const q = current?.kind === "question" ? current : null;
  const d = current?.kind === "draft" && current.draft ? current.draft : null;
  return (
    <section className="interview" aria-label={w.interview} data-kind={current?.kind ?? ""}>
      <h2>{w.interview}</h2>
      {busy && <p role="status">{w.thinking}</p>}
      {q && (
        <form
          className="settings"
          onSubmit={(e) => {
            e.preventDefault();
            step(answered(turns, q.question, answer, false), false);
          }}
        >
          <p className="question">{q.question}</p>
          {q.focus.reason && (
            <p className="muted">
              {w.why}: {q.focus.reason}
            </p>
          )}
          <label>
            {w.answer}
            <textarea rows={4} name="interviewAnswer" value={answer} onChange={(e) => setAnswer(e.target.value)} />
          </label>
          <p>
            <button type="submit" className="primary" data-action="answer" disabled={busy || !answer.trim()}>
              {w.send}
            </button>{" "}
            <button type="button" className="secondary" data-action="skip-question" disabled={busy} onClick={() => step(answered(turns, q.question, "", true), false)}>
              {w.skip}
            </button>{" "}
            <button
              type="button"
              className="secondary"
              data-action="finish-interview"
              disabled={busy}
              onClick={() => {
                const next = answer.trim() ? answered(turns, q.question, answer, false) : turns;
                step(next, true);
              }}
            >
              {hasAnswer(turns) || answer.trim() ? w.finish : w.end}
            </button>
          </p>
        </form>
      )}
      {d && (
        <>
          <p>{w.draft}</p>
          <EntryForm
            lang={lang}
            initial={editOf(achievementView(d))}
            submitLabel={w.keep}
            busy={busy}
            onSubmit={(e) => {
              setBusy(true);
              setError(null);
              const kept = () => {
                setBusy(false);
                setOpen(false);
                setCurrent(null);
                setNotice(w.kept);
                analytics.track("interview_achievement_saved", {});
                onKept();
              };
              callWithFailure("ConfirmAchievement", withEdit(d, e)).then(kept, (err) => {
                setBusy(false);
                setError(errorSentence(err, lang));
                // The program refuses a draft that repeats a story the user
                // deleted; the user's own "add" always stores it, so the
                // story is not lost with the refusal.
                if (!(err instanceof FailureError && err.failure?.replayable)) {
                  setRetry(() => () => {
                    setBusy(true);
                    setError(null);
                    setRetry(null);
                    call("SaveAchievement", withEdit(d, e)).then(kept, (err2) => {
                      setBusy(false);
                      setError(errorSentence(err2, lang));
                    });
                  });
                  setRetryLabel(w.addAsNew);
                }
              });
            }}
            onCancel={() => {
              analytics.track("interview_achievement_discarded", {});
              setOpen(false);
              setCurrent(null);
            }}
          />
        </>
      )}
      {error && (
        <p className="inline-error" role="alert">
          {error}{" "}
          {retry && (
            <button type="button" className="link" data-action={retryLabel ? "add-as-new" : "retry-step"} onClick={retry}>
              {retryLabel ?? w.retry}
            </button>
          )}
        </p>
      )}
      {!busy && !q && !d && (
        <button type="button" className="secondary" onClick={() => setOpen(false)}>
          {w.cancel}
        </button>
      )}
    </section>
  );
}
