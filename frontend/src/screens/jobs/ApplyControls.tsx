import { useCallback, useEffect, useRef, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { applyOutcomeCues } from "../../lib/sound-cues";
import { analytics, sounds } from "../../services";
import { noteDryRuns } from "../../lib/usage";
import { applyProgress, ApplyProgressView, applyRuns, ApplyRunView, readyToSend, reviewRows } from "./apply-data";
import { ReviewOpenNote, useAnsweredNow } from "./ReviewOpen";
import { SendResults } from "./SendResults";
import { jobDetail } from "./jobs-data";

// The job's review as the program holds it now; null when it has none.
const reviewNow = (jobId: string) => call<unknown>("GetJob", jobId).then((d) => jobDetail(d).review);

const words = {
  en: {
    dryRun: (n: number) => `Dry run ${n} selected`,
    stop: "Stop",
    working: "Filling the application forms…",
    review: "Review what was filled",
    kept: "The form stays open in the apply browser, so you can check it there before sending. What you change there is what gets sent, except a file you choose there: the send attaches the files shown here.",
    gone: "The form of this dry run is not open in the apply browser, so changes made there are not kept: a send takes the values shown here.",
    goneSome: "Forms marked as not open in the apply browser keep no changes made there: their send takes the values shown here.",
    goneOne: "This application's form is not open in the apply browser.",
    goneWhy: {
      another_application: "It closed when another application was filled or sent in the apply browser, which keeps one such form open at a time.",
      closed_in_browser: "It was closed in the apply browser.",
      browser_restarted: "It closed when the apply browser closed or started again (for the live tabs or a sign-in window).",
    } as Record<string, string>,
    corrected: "changed by you in the form in the apply browser",
    pageChanged: "the page changed it after you; the send carries what you typed",
    added: "added by you in the form: the dry run did not list this field",
    aiDraft: "written by the AI: sent only once you confirm it in the question inbox or change it in the form",
    aiDraftInbox: "written by the AI: sent only once you confirm it in the question inbox",
    readKept: "Read my changes from the form",
    taken: (labels: string[]) => `Taken from the form: ${labels.map((l) => `“${l}”`).join(", ")}.`,
    noChange: "No changes found in the form.",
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
  },
  "pt-BR": {
    dryRun: (n: number) => `Simular ${n} selecionada${n === 1 ? "" : "s"}`,
    stop: "Parar",
    working: "Preenchendo os formulários de candidatura…",
    review: "Revise o que foi preenchido",
    kept: "O formulário fica aberto no navegador de candidaturas, para você conferir lá antes de enviar. O que você mudar lá é o que será enviado, menos um arquivo escolhido lá: o envio anexa os arquivos mostrados aqui.",
    gone: "O formulário desta simulação não está aberto no navegador de candidaturas, então mudanças feitas lá não são guardadas: um envio leva os valores mostrados aqui.",
    goneSome: "Os formulários marcados como não abertos no navegador de candidaturas não guardam mudanças feitas lá: o envio deles leva os valores mostrados aqui.",
    goneOne: "O formulário desta candidatura não está aberto no navegador de candidaturas.",
    goneWhy: {
      another_application: "Ele fechou quando outra candidatura foi preenchida ou enviada no navegador de candidaturas, que mantém um formulário desses aberto por vez.",
      closed_in_browser: "Ele foi fechado no navegador de candidaturas.",
      browser_restarted: "Ele fechou quando o navegador de candidaturas fechou ou abriu de novo (para as abas ao vivo ou uma janela de login).",
    } as Record<string, string>,
    corrected: "mudado por você no formulário do navegador de candidaturas",
    pageChanged: "a página alterou o campo depois de você; o envio leva o que você digitou",
    added: "adicionado por você no formulário: a simulação não listava este campo",
    aiDraft: "escrito pela IA: só é enviado depois que você o confirmar na caixa de perguntas ou mudar no formulário",
    aiDraftInbox: "escrito pela IA: só é enviado depois que você o confirmar na caixa de perguntas",
    readKept: "Ler minhas mudanças do formulário",
    taken: (labels: string[]) => `Trazido do formulário: ${labels.map((l) => `“${l}”`).join(", ")}.`,
    noChange: "Nenhuma mudança encontrada no formulário.",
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
  const storedKey = stored ? `${stored.jobId}:${stored.id}:${stored.keptOpen}:${stored.keptGone}:${JSON.stringify(stored.fields)}` : "";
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

  // Without a stored review (the Jobs screen) the reviews are the dry runs'
  // own results: read again when jobs change, so that each shows what the
  // program holds now (whether its form is still open in the apply browser,
  // what was given since).
  const reviewKey = reviews.map((r) => `${r.jobId}:${r.id}`).join(" ");
  const shownReviews = useRef(reviews);
  shownReviews.current = reviews;
  useEffect(() => {
    if (stored || reviewKey === "") return undefined;
    return onEvent("jobs:changed", () => {
      for (const one of shownReviews.current) {
        void reviewNow(one.jobId).then(
          (again) => {
            if (again && again.id === one.id) setReviews((old) => old.map((o) => (o.jobId === one.jobId && o.id === one.id ? again : o)));
          },
          () => undefined,
        );
      }
    });
  }, [reviewKey, stored]);

  // What the user changed in a review's form in the apply browser, read
  // back into the review (as a send would first): an AI draft changed
  // there is confirmed by it. Asked by the button, and quietly whenever the
  // window comes back into focus (from the apply browser, say); a quiet
  // read that finds nothing says nothing.
  const [readNotes, setReadNotes] = useState<Record<string, string>>({});
  const readKept = useCallback(
    (jobId: string, quiet: boolean) =>
      call<unknown>("ReadKeptForm", jobId).then(
        (v) => {
          const labels = Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
          if (labels.length === 0 && quiet) return;
          setReadNotes((old) => ({ ...old, [jobId]: labels.length > 0 ? w.taken(labels) : w.noChange }));
          if (labels.length === 0) return;
          void reviewNow(jobId).then(
            (again) => {
              if (again) setReviews((old) => old.map((o) => (o.jobId === jobId && o.id === again.id ? again : o)));
            },
            () => undefined,
          );
          onChanged();
        },
        (e) => {
          if (!quiet) show(e);
        },
      ),
    [w, show, onChanged],
  );
  const busyNow = useRef(busy);
  busyNow.current = busy;
  useEffect(() => {
    const back = () => {
      if (busyNow.current) return;
      for (const r of shownReviews.current) if (r.keptOpen && r.mode === "dry_run" && r.error === "") void readKept(r.jobId, true);
    };
    window.addEventListener("focus", back);
    return () => window.removeEventListener("focus", back);
  }, [readKept]);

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
            // A send turned away before any click keeps its review, read
            // again: it shows what the refusal names (a change made in the
            // form in the apply browser meanwhile, say).
            const back = runs.filter((s) => !s.clicked && !s.submitted).map((s) => s.jobId);
            setReviews((old) => old.filter((o) => back.includes(o.jobId) || !runs.some((s) => s.jobId === o.jobId)));
            for (const id of back) {
              void reviewNow(id).then(
                (again) => {
                  setReviews((old) => (again ? old.map((o) => (o.jobId === id ? again : o)) : old.filter((o) => o.jobId !== id)));
                },
                (e) => {
                  // Never a send from a review that may be stale.
                  setReviews((old) => old.filter((o) => o.jobId !== id));
                  show(e);
                },
              );
            }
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

  const answeredNow = useAnsweredNow(reviews);
  const sendable = mayGo ? reviews.filter((r) => readyToSend(r, answeredNow(r))) : [];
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
          <p data-kept={reviews.every((r) => r.keptOpen) ? "open" : reviews.some((r) => r.keptOpen) ? "some" : "gone"}>
            {reviews.every((r) => r.keptOpen) ? w.kept : reviews.some((r) => r.keptOpen) ? `${w.kept} ${w.goneSome}` : w.gone}
          </p>
          {reviews.map((r) => {
            const { filled, left } = reviewRows(r);
            return (
              <article key={`${r.jobId}-${r.id}`} className="apply-run" data-run-job={r.jobId}>
                <h4>{title(r.jobId)}</h4>
                {!r.keptOpen && (reviews.some((o) => o.keptOpen) || w.goneWhy[r.keptGone]) && (
                  <p className="apply-kept-gone" data-kept-gone={r.keptGone}>
                    {[reviews.some((o) => o.keptOpen) && w.goneOne, w.goneWhy[r.keptGone]].filter(Boolean).join(" ")}
                  </p>
                )}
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
                        <tr
                          key={i}
                          data-field={f.label}
                          data-needs-review={f.needsReview ? "" : undefined}
                          data-corrected={f.corrected ? "" : undefined}
                          data-page-changed={f.pageChanged ? "" : undefined}
                          data-added={f.added ? "" : undefined}
                        >
                          <th scope="row">{f.label}</th>
                          <td>
                            {f.value}
                            {f.needsReview && <span className="badge warn"> {r.keptOpen ? w.aiDraft : w.aiDraftInbox}</span>}
                            {f.added && <span className="badge"> {w.added}</span>}
                            {f.corrected && <span className="badge"> {w.corrected}</span>}
                            {f.pageChanged && <span className="badge warn"> {w.pageChanged}</span>}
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
                {mayGo && <ReviewOpenNote lang={lang} r={r} answered={answeredNow(r)} />}
                {mayGo && r.keptOpen && r.mode === "dry_run" && r.error === "" && (
                  <div className="apply-read-kept">
                    <button type="button" className="secondary" data-action="read-kept" disabled={busy} onClick={() => void readKept(r.jobId, false)}>
                      {w.readKept}
                    </button>
                    {readNotes[r.jobId] && (
                      <span role="status" data-read-kept="">
                        {" "}
                        {readNotes[r.jobId]}
                      </span>
                    )}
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
      <SendResults runs={sent} lang={lang} title={title} />
    </div>
  );
}
