// The tracker board: the jobs being worked on and the applications made,
// in stage columns; moving a card, marking it applied and undoing that,
// notes, the "did you apply?" questions, the check for closed postings and
// the interviews of each application.
import { useCallback, useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { Interview, InterviewLog, UpcomingInterviews } from "./Interviews";

interface App {
  jobId: string;
  status: string;
  notes: string;
  method: string;
}
interface Item {
  job: { id: string; company: string; title: string };
  app: App | null;
  stage: string;
}
interface Confirmation {
  jobId: string;
  signals: { kind: string; at: string }[];
}
interface Board {
  items: Item[];
  confirmations: Confirmation[];
  appliedToday: number;
  dailyCap: number;
  summary: { sentWeek: number; repliesWeek: number; interviewsWeek: number; newMatches: number };
}
interface Check {
  running: boolean;
  total: number;
  checked: number;
  cancelled: boolean;
  closed?: number;
  expired?: number;
}

const Columns = ["filling", "saved", "sending", "posting_closed", "applied", "replied", "interview", "offer", "rejected", "ghosted"];
const AppStatuses = ["applied", "replied", "interview", "offer", "rejected", "ghosted"];

const text = {
  en: {
    stages: {
      filling: "Filling",
      saved: "Saved",
      sending: "Sending",
      posting_closed: "Posting closed",
      applied: "Applied",
      replied: "Replied",
      interview: "Interview",
      offer: "Offer",
      rejected: "Rejected",
      ghosted: "No answer",
    } as Record<string, string>,
    empty: "Nothing here yet: jobs you work on and applications you send show up on this board.",
    today: (n: number, cap: number) => `${n} of ${cap} sent today`,
    week: (s: number, r: number, i: number) => `This week: ${s} sent, ${r} replies, ${i} interviews`,
    moveTo: "Move to",
    markApplied: "I applied",
    undo: "Undo applied",
    reopen: "Reopen",
    notes: "Notes",
    saveNotes: "Save notes",
    asked: (who: string) => `Did you apply to ${who}?`,
    yes: "Yes, I applied",
    no: "No",
    later: "Ask me later",
    check: "Check for closed postings",
    checkQueue: "Check the queue",
    cancel: "Cancel",
    progress: (c: number, t: number) => `Checking postings: ${c} of ${t}`,
    done: (n: number, t: number) => `Checked ${t} postings; ${n} closed.`,
    cancelled: (c: number, t: number) => `Check cancelled after ${c} of ${t}.`,
  },
  "pt-BR": {
    stages: {
      filling: "Preenchendo",
      saved: "Salvas",
      sending: "Enviando",
      posting_closed: "Vaga encerrada",
      applied: "Candidatado",
      replied: "Responderam",
      interview: "Entrevista",
      offer: "Proposta",
      rejected: "Recusado",
      ghosted: "Sem resposta",
    } as Record<string, string>,
    empty: "Nada aqui ainda: as vagas em que você trabalha e as candidaturas enviadas aparecem nesta esteira.",
    today: (n: number, cap: number) => `${n} de ${cap} enviadas hoje`,
    week: (s: number, r: number, i: number) => `Nesta semana: ${s} enviadas, ${r} respostas, ${i} entrevistas`,
    moveTo: "Mover para",
    markApplied: "Já me candidatei",
    undo: "Desfazer candidatura",
    reopen: "Reabrir",
    notes: "Anotações",
    saveNotes: "Salvar anotações",
    asked: (who: string) => `Você se candidatou a ${who}?`,
    yes: "Sim, me candidatei",
    no: "Não",
    later: "Pergunte depois",
    check: "Verificar vagas encerradas",
    checkQueue: "Verificar a fila",
    cancel: "Cancelar",
    progress: (c: number, t: number) => `Verificando vagas: ${c} de ${t}`,
    done: (n: number, t: number) => `${t} vagas verificadas; ${n} encerradas.`,
    cancelled: (c: number, t: number) => `Verificação cancelada depois de ${c} de ${t}.`,
  },
};

export function Tracker({ lang }: { lang: Lang }) {
  const t = text[lang];
  const [board, setBoard] = useState<Board | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [check, setCheck] = useState<Check | null>(null);
  const [notes, setNotes] = useState<Record<string, string>>({});
  const [interviews, setInterviews] = useState<Interview[]>([]);
  const [upcoming, setUpcoming] = useState<Interview[]>([]);

  const fail = useCallback((e: unknown) => setError(errorSentence(e, lang)), [lang]);
  const load = useCallback(() => {
    call<Board>("GetVivizev").then((b) => {
      setBoard(b);
      setError(null);
    }, fail);
    call<Interview[]>("ListInterviews").then(setInterviews, fail);
    call<Interview[]>("UpcomingInterviews").then(setUpcoming, fail);
  }, [fail]);

  useEffect(() => {
    load();
    const offs = [
      onEvent("jobs:changed", () => load()),
      onEvent("vivizev:check", (p) => setCheck(p as Check)),
      onEvent("queue:expiry", (p) => setCheck(p as Check)),
    ];
    return () => offs.forEach((off) => off());
  }, [load]);

  const act = (name: string, ...args: unknown[]) => call(name, ...args).then(load, fail);
  // Rejects on failure too, so that an interview form stays open.
  const change = (name: string, ...args: unknown[]) =>
    call(name, ...args).then(load, (e) => {
      fail(e);
      throw e;
    });

  const byId = new Map((board?.items ?? []).map((it) => [it.job.id, it]));
  return (
    <div className="tracker">
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
      {board && (
        <p className="tracker-summary">
          <span data-summary="today">{t.today(board.appliedToday, board.dailyCap)}</span>{" "}
          <span data-summary="week">{t.week(board.summary.sentWeek, board.summary.repliesWeek, board.summary.interviewsWeek)}</span>
        </p>
      )}
      {(board?.confirmations ?? []).map((c) => {
        const it = byId.get(c.jobId);
        const who = it ? `${it.job.title} — ${it.job.company}` : c.jobId;
        return (
          <div className="confirmation" key={c.jobId} data-confirm={c.jobId} role="group">
            <p>{t.asked(who)}</p>
            <button type="button" data-answer="applied" onClick={() => act("AnswerApplyConfirmation", c.jobId, "applied", "")}>
              {t.yes}
            </button>
            <button type="button" data-answer="not_applied" onClick={() => act("AnswerApplyConfirmation", c.jobId, "not_applied", "")}>
              {t.no}
            </button>
            <button type="button" data-answer="still_filling" onClick={() => act("AnswerApplyConfirmation", c.jobId, "still_filling", "")}>
              {t.later}
            </button>
          </div>
        );
      })}
      <div className="tracker-check">
        {check?.running ? (
          <>
            <progress max={check.total} value={check.checked} />
            <span data-check="progress">{t.progress(check.checked, check.total)}</span>
            <button type="button" data-action="cancel-check" onClick={() => call("CancelExpiryCheck").catch(fail)}>
              {t.cancel}
            </button>
          </>
        ) : (
          <>
            <button type="button" data-action="check" onClick={() => call("CheckVivizev", []).catch(fail)}>
              {t.check}
            </button>
            <button type="button" data-action="check-queue" onClick={() => call("CheckQueueExpiry").catch(fail)}>
              {t.checkQueue}
            </button>
            {check && (
              <span data-check="result">
                {check.cancelled ? t.cancelled(check.checked, check.total) : t.done(check.closed ?? check.expired ?? 0, check.total)}
              </span>
            )}
          </>
        )}
      </div>
      <UpcomingInterviews lang={lang} items={upcoming} />
      {board && board.items.length === 0 && <p className="tracker-empty">{t.empty}</p>}
      <div className="tracker-columns">
        {Columns.filter((col) => board?.items.some((it) => it.stage === col)).map((col) => (
          <section className="tracker-column" key={col} data-column={col} aria-label={t.stages[col]}>
            <h2>{t.stages[col]}</h2>
            {board!.items
              .filter((it) => it.stage === col)
              .map((it) => (
                <article className="tracker-card" key={it.job.id} data-card={it.job.id}>
                  <h3>{it.job.title}</h3>
                  <p>{it.job.company}</p>
                  <label>
                    {t.moveTo}{" "}
                    <select
                      name="stage"
                      value={AppStatuses.includes(it.stage) ? it.stage : ""}
                      onChange={(e) => act("SetVivizevStage", it.job.id, e.target.value, "", "menu")}
                    >
                      {!AppStatuses.includes(it.stage) && <option value="">{t.stages[it.stage]}</option>}
                      {AppStatuses.map((s) => (
                        <option key={s} value={s}>
                          {t.stages[s]}
                        </option>
                      ))}
                    </select>
                  </label>
                  {!it.app && it.stage !== "posting_closed" && (
                    <button type="button" data-action="mark-applied" onClick={() => act("SetVivizevStage", it.job.id, "applied", "", "menu")}>
                      {t.markApplied}
                    </button>
                  )}
                  {it.stage === "posting_closed" && (
                    <button type="button" data-action="reopen" onClick={() => act("ReopenClosedPosting", it.job.id)}>
                      {t.reopen}
                    </button>
                  )}
                  {it.app?.method === "manual" && (
                    <button type="button" data-action="undo-applied" onClick={() => act("SetVivizevStage", it.job.id, "ready", "", "menu")}>
                      {t.undo}
                    </button>
                  )}
                  {it.app && (
                    <form
                      className="tracker-notes"
                      onSubmit={(e) => {
                        e.preventDefault();
                        void act("SetApplicationStatus", it.job.id, it.app!.status, notes[it.job.id] ?? it.app!.notes);
                      }}
                    >
                      <label>
                        {t.notes}
                        <textarea
                          name="notes"
                          value={notes[it.job.id] ?? it.app.notes}
                          onChange={(e) => setNotes((n) => ({ ...n, [it.job.id]: e.target.value }))}
                        />
                      </label>
                      <button type="submit" data-action="save-notes">
                        {t.saveNotes}
                      </button>
                    </form>
                  )}
                  {it.app && (
                    <InterviewLog
                      lang={lang}
                      jobId={it.job.id}
                      items={interviews.filter((iv) => iv.jobId === it.job.id)}
                      save={(iv) => change("SaveInterview", iv)}
                      remove={(id) => change("DeleteInterview", id)}
                    />
                  )}
                </article>
              ))}
          </section>
        ))}
      </div>
    </div>
  );
}
