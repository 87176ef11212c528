import { useCallback, useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { applyOutcomeCues } from "../../lib/sound-cues";
import { analytics, sounds } from "../../services";
import { noteDryRuns } from "../../lib/usage";
import { applyProgress, ApplyProgressView, applyRuns, ApplyRunView, readyToSend, reviewRows } from "./apply-data";

const words = {
  en: {
    dryRun: (n: number) => `Dry run ${n} selected`,
    stop: "Stop",
    working: "Filling the application forms…",
    review: "Review what was filled",
    kept: "The form stays open in the apply browser, so you can check it there before sending. What you change there is what gets sent.",
    aiDraft: "written by the AI: sent only once you confirm it in the question inbox or change it in the form",
    again: "Run the dry run again",
    filled: "Filled",
    unfilled: "Left unfilled",
    required: "required",
    nothingFilled: "Nothing was filled.",
    failed: "The dry run did not finish:",
    submit: (n: number) => `Send ${n} application${n === 1 ? "" : "s"}`,
    confirm: (n: number) => `Send ${n} application${n === 1 ? "" : "s"} now? Sending can't be undone.`,
    yes: "Yes, send",
    no: "Not yet",
    sent: "Sent.",
    sentTitle: "Applications sent",
    notConfirmed: "Sent, but the site showed no confirmation.",
    notSent: "Not sent:",
  },
  "pt-BR": {
    dryRun: (n: number) => `Simular ${n} selecionada${n === 1 ? "" : "s"}`,
    stop: "Parar",
    working: "Preenchendo os formulários de candidatura…",
    review: "Revise o que foi preenchido",
    kept: "O formulário fica aberto no navegador de candidaturas, para você conferir lá antes de enviar. O que você mudar lá é o que será enviado.",
    aiDraft: "escrito pela IA: só é enviado depois que você o confirmar na caixa de perguntas ou mudar no formulário",
    again: "Simular de novo",
    filled: "Preenchidos",
    unfilled: "Não preenchidos",
    required: "obrigatório",
    nothingFilled: "Nada foi preenchido.",
    failed: "A simulação não terminou:",
    submit: (n: number) => `Enviar ${n} candidatura${n === 1 ? "" : "s"}`,
    confirm: (n: number) => `Enviar ${n} candidatura${n === 1 ? "" : "s"} agora? O envio não pode ser desfeito.`,
    yes: "Sim, enviar",
    no: "Ainda não",
    sent: "Enviada.",
    sentTitle: "Candidaturas enviadas",
    notConfirmed: "Enviada, mas o site não mostrou confirmação.",
    notSent: "Não enviada:",
  },
};

// The Jobs screen's applying: a dry run of the selected jobs, its progress,
// the review of each filled form, and the send the user confirms.
export function ApplyControls({
  lang,
  selected,
  titles,
  onChanged,
  onSent,
  stored = null,
  dryRunLabel,
  sendable: mayGo = true,
}: {
  lang: Lang;
  selected: string[];
  titles: Record<string, string>;
  onChanged: () => void;
  // The jobs a send reached (or may have): they leave the selection, so a
  // later dry run never takes a job that was sent.
  onSent: (ids: string[]) => void;
  // A review the program kept (a job's newest clean dry run), shown until
  // a run of this screen gives another.
  stored?: ApplyRunView | null;
  dryRunLabel?: string;
  // Whether a send may be offered at all (not for a job already sent).
  sendable?: boolean;
}) {
  const w = words[lang];
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<ApplyProgressView | null>(null);
  const [reviews, setReviews] = useState<ApplyRunView[]>(stored ? [stored] : []);
  // A stored review read again (the job changed) replaces the one shown,
  // unless this screen's own run is under way.
  const storedKey = stored ? `${stored.jobId}:${stored.id}:${JSON.stringify(stored.fields)}` : "";
  useEffect(() => {
    if (stored && !busy) setReviews([stored]);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storedKey]);
  const [sent, setSent] = useState<ApplyRunView[]>([]);
  const [confirming, setConfirming] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The titles of the jobs of the runs shown, kept as they were when the run
  // started: a sent job leaves the selection, and its titles with it.
  const [named, setNamed] = useState<Record<string, string>>({});
  const show = useCallback((e: unknown) => setError(errorSentence(e, lang)), [lang]);

  useEffect(() => onEvent("apply:progress", (p) => setProgress(applyProgress(p))), []);

  const run = (ids: string[], mode: "dry_run" | "submit") => {
    setBusy(true);
    setError(null);
    setProgress(null);
    setConfirming(false);
    setNamed((old) => {
      const next = { ...old };
      for (const id of ids) if (titles[id]) next[id] = titles[id];
      return next;
    });
    return call<unknown>("ApplyJobs", ids, mode)
      .then(
        (r) => {
          const runs = applyRuns(r);
          for (const c of applyOutcomeCues(mode, runs)) sounds.play(c.clip, c.key);
          if (mode === "dry_run") {
            void noteDryRuns(analytics, call, runs);
            setReviews(runs);
            setSent([]);
          } else {
            setSent(runs);
            setReviews((old) => old.filter((o) => !runs.some((s) => s.jobId === o.jobId)));
            onSent(runs.filter((s) => s.submitted || s.clicked).map((s) => s.jobId));
          }
        },
        show,
      )
      .finally(() => {
        setBusy(false);
        onChanged();
      });
  };

  const sendable = mayGo ? reviews.filter(readyToSend) : [];
  const title = (id: string) => titles[id] || named[id] || id;
  return (
    <div className="apply-controls">
      <div className="apply-actions">
        {busy ? (
          <button type="button" className="secondary" data-action="stop-apply" onClick={() => void call("CancelApply").catch(show)}>
            {w.stop}
          </button>
        ) : (
          selected.length > 0 && (
            <button type="button" className="primary" data-action="dry-run" onClick={() => void run(selected, "dry_run")}>
              {reviews.length > 0 && dryRunLabel ? w.again : dryRunLabel || w.dryRun(selected.length)}
            </button>
          )
        )}
      </div>
      {busy && (
        <p className="apply-progress" role="status">
          {progress?.message || w.working}
        </p>
      )}
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
      {reviews.length > 0 && (
        <section className="apply-review">
          <h3>{w.review}</h3>
          <p>{w.kept}</p>
          {reviews.map((r) => {
            const { filled, left } = reviewRows(r);
            return (
              <article key={`${r.jobId}-${r.id}`} className="apply-run" data-run-job={r.jobId}>
                <h4>{title(r.jobId)}</h4>
                {r.error ? (
                  <p className="inline-error" data-run-error="">
                    {w.failed} {errorSentence(r.error, lang)}
                  </p>
                ) : null}
                {filled.length === 0 ? (
                  <p>{w.nothingFilled}</p>
                ) : (
                  <table className="apply-fields" aria-label={w.filled}>
                    <tbody>
                      {filled.map((f, i) => (
                        <tr key={i} data-field={f.label} data-needs-review={f.needsReview ? "" : undefined}>
                          <th scope="row">{f.label}</th>
                          <td>
                            {f.value}
                            {f.needsReview && <span className="badge warn"> {w.aiDraft}</span>}
                          </td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                )}
                {left.length > 0 && (
                  <div className="apply-unfilled">
                    <p>{w.unfilled}</p>
                    <ul>
                      {left.map((f, i) => (
                        <li key={i} data-unfilled={f.label}>
                          {f.label}
                          {f.required && ` (${w.required})`}
                        </li>
                      ))}
                    </ul>
                  </div>
                )}
              </article>
            );
          })}
          {sendable.length > 0 && !busy && !confirming && (
            <button type="button" className="primary" data-action="submit" onClick={() => setConfirming(true)}>
              {w.submit(sendable.length)}
            </button>
          )}
          {confirming && (
            <div className="apply-confirm" role="alertdialog" aria-label={w.confirm(sendable.length)}>
              <p>{w.confirm(sendable.length)}</p>
              <button
                type="button"
                className="primary"
                data-action="confirm-submit"
                onClick={() => void run(sendable.map((r) => r.jobId), "submit")}
              >
                {w.yes}
              </button>
              <button type="button" className="secondary" data-action="cancel-submit" onClick={() => setConfirming(false)}>
                {w.no}
              </button>
            </div>
          )}
        </section>
      )}
      {sent.length > 0 && (
        <ul className="apply-sent" role="status" aria-label={w.sentTitle}>
          {sent.map((r) => (
            <li
              key={`${r.jobId}-${r.id}`}
              data-sent-job={r.jobId}
              data-sent={r.submitted ? "yes" : "no"}
              data-state={r.error ? "failed" : r.submitted && r.confirmation !== "" ? "confirmed" : r.submitted ? "sent" : "unconfirmed"}
            >
              {title(r.jobId)}:{" "}
              {r.error
                ? `${w.notSent} ${errorSentence(r.error, lang)}`
                : r.submitted
                  ? r.confirmation
                    ? `${w.sent} ${r.confirmation}`
                    : w.sent
                  : w.notConfirmed}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
