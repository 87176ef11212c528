import { useCallback, useEffect, useRef, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import type { Lang } from "../../lib/errors";
import { runErrorSentence } from "../../lib/engine-errors";
import { applyOutcomeCues } from "../../lib/sound-cues";
import { analytics, sounds } from "../../services";
import { noteDryRuns } from "../../lib/usage";
import { aiDraftShown, applyProgress, ApplyProgressView, applyRuns, ApplyRunView, confirmedDigests, FieldRow, readyToSend, reviewRows, sameDigests } from "./apply-data";
import { ReviewOpenNote, useAnsweredNow } from "./ReviewOpen";
import { RunFailure } from "./RunFailure";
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
    kept: "The form stays open in the apply browser, so you can check it there before sending. What the form holds there is read back into this review before any send, and a send carries only what the review shows when you confirm it; a file chosen there is not taken: the send attaches the files shown here.",
    gone: "The form of this dry run is not open in the apply browser, so changes made there are not kept: a send takes the values shown here.",
    goneLive: "The form of this live fill is not open in the apply browser, so changes made in its live tab are not kept here: a send from this review takes the values shown here.",
    goneSome: "Forms marked as not open in the apply browser keep no changes made there: their send takes the values shown here.",
    goneOne: "This application's form is not open in the apply browser.",
    goneWhy: {
      another_application: "It closed when another application was filled or sent in the apply browser, which keeps one such form open at a time.",
      closed_in_browser: "It was closed in the apply browser.",
      browser_restarted: "It closed when the apply browser closed or started again (for the live tabs or a sign-in window).",
      live_tab: "It was filled in a live tab, in the live tabs' own browser, which shows no window of its own.",
      live_tab_closed: "It closed with its live tab.",
    } as Record<string, string>,
    changed: "Changed in the form since the dry run.",
    runFilled: (v: string) => (v.trim() ? `The dry run filled “${v}”.` : "The dry run left it empty."),
    added: "Added in the form: the dry run did not list this field.",
    differs: "The form and a newer answer differ: choose which one to send.",
    answer: "Changed in your profile or answers since the dry run: this is what the send types.",
    unsettable: (v: string) => `Changed in the form to ${v.trim() ? `“${v}”` : "empty"}, but the program cannot type this kind of field, so a send cannot carry that change: it types what is shown here.`,
    appeared: "The form asked for this only when it was sent: the dry run did not list it.",
    dropped: (labels: string[]) => `Left out of the send: the form no longer has ${labels.map((l) => `“${l}”`).join(", ")}.`,
    cut: (whole: string) => `Longer than this field takes: the form holds only what is shown, and the send types that. The whole answer: “${whole}”.`,
    pickForm: (v: string) => `The form's: ${v.trim() ? `“${v}”` : "empty"}`,
    pickAnswer: (v: string) => `The newer answer: ${v.trim() ? `“${v}”` : "empty"}`,
    newer: "Your profile or answers give a newer answer than this job's: choose which one to send.",
    pickMine: (v: string) => `This job's: ${v.trim() ? `“${v}”` : "empty"}`,
    aiDraft: "Written by the AI: sent only once you confirm it in the question inbox or change it in the form.",
    aiDraftInbox: "Written by the AI: sent only once you confirm it in the question inbox.",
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
    withdrawn: "The review changed before you confirmed it, so nothing was sent: check it, then press Send again.",
  },
  "pt-BR": {
    dryRun: (n: number) => `Simular ${n} selecionada${n === 1 ? "" : "s"}`,
    stop: "Parar",
    working: "Preenchendo os formulários de candidatura…",
    review: "Revise o que foi preenchido",
    kept: "O formulário fica aberto no navegador de candidaturas, para você conferir lá antes de enviar. O que o formulário tem lá é lido de volta para esta revisão antes de qualquer envio, e um envio leva só o que a revisão mostra quando você a confirma; um arquivo escolhido lá não é levado: o envio anexa os arquivos mostrados aqui.",
    gone: "O formulário desta simulação não está aberto no navegador de candidaturas, então mudanças feitas lá não são guardadas: um envio leva os valores mostrados aqui.",
    goneLive: "O formulário deste preenchimento ao vivo não está aberto no navegador de candidaturas, então mudanças feitas na aba ao vivo dele não são guardadas aqui: um envio desta revisão leva os valores mostrados aqui.",
    goneSome: "Os formulários marcados como não abertos no navegador de candidaturas não guardam mudanças feitas lá: o envio deles leva os valores mostrados aqui.",
    goneOne: "O formulário desta candidatura não está aberto no navegador de candidaturas.",
    goneWhy: {
      another_application: "Ele fechou quando outra candidatura foi preenchida ou enviada no navegador de candidaturas, que mantém um formulário desses aberto por vez.",
      closed_in_browser: "Ele foi fechado no navegador de candidaturas.",
      browser_restarted: "Ele fechou quando o navegador de candidaturas fechou ou abriu de novo (para as abas ao vivo ou uma janela de login).",
      live_tab: "Ele foi preenchido numa aba ao vivo, no navegador das abas ao vivo, que não mostra janela própria.",
      live_tab_closed: "Ele fechou junto com a aba ao vivo.",
    } as Record<string, string>,
    changed: "Mudado no formulário desde a simulação.",
    runFilled: (v: string) => (v.trim() ? `A simulação preencheu “${v}”.` : "A simulação o deixou vazio."),
    added: "Adicionado no formulário: a simulação não listava este campo.",
    differs: "O formulário e uma resposta mais recente diferem: escolha qual enviar.",
    answer: "Mudou no seu perfil ou nas suas respostas desde a simulação: é isto que o envio digita.",
    unsettable: (v: string) => `Mudado no formulário para ${v.trim() ? `“${v}”` : "vazio"}, mas o programa não consegue digitar este tipo de campo, então um envio não leva essa mudança: ele digita o que está mostrado aqui.`,
    appeared: "O formulário só pediu isto quando foi enviado: a simulação não o listava.",
    dropped: (labels: string[]) => `Deixado fora do envio: o formulário não tem mais ${labels.map((l) => `“${l}”`).join(", ")}.`,
    cut: (whole: string) => `Mais longo do que este campo aceita: o formulário guarda só o que está mostrado, e o envio digita isso. A resposta inteira: “${whole}”.`,
    pickForm: (v: string) => `O do formulário: ${v.trim() ? `“${v}”` : "vazio"}`,
    pickAnswer: (v: string) => `A resposta mais recente: ${v.trim() ? `“${v}”` : "vazia"}`,
    newer: "Seu perfil ou suas respostas dão uma resposta mais recente que a desta vaga: escolha qual enviar.",
    pickMine: (v: string) => `A desta vaga: ${v.trim() ? `“${v}”` : "vazia"}`,
    aiDraft: "Escrito pela IA: só é enviado depois que você o confirmar na caixa de perguntas ou mudar no formulário.",
    aiDraftInbox: "Escrito pela IA: só é enviado depois que você o confirmar na caixa de perguntas.",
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
    withdrawn: "A revisão mudou antes de você confirmá-la, então nada foi enviado: confira e depois clique em Enviar de novo.",
  },
};

type Words = (typeof words)["en"];

interface Mark {
  kind: string;
  text: string;
  // What the dry run filled there, said after the mark.
  filled?: string;
  warn?: true;
}

// What the review says of a shown value, apart from the value itself.
function fieldMarks(f: FieldRow, r: ApplyRunView, answered: ReadonlySet<string>, w: Words): Mark[] {
  const out: Mark[] = [];
  if (aiDraftShown(f, answered)) out.push({ kind: "ai-draft", text: r.keptOpen ? w.aiDraft : w.aiDraftInbox, warn: true });
  if (f.formChange === "added") out.push({ kind: "added", text: w.added });
  if (f.formChange === "changed") out.push({ kind: "changed", text: w.changed, filled: w.runFilled(f.filledValue) });
  if (f.formChange === "differs") out.push({ kind: "differs", text: w.differs, filled: w.runFilled(f.filledValue), warn: true });
  if (f.formChange === "newer") out.push({ kind: "newer", text: w.newer, warn: true });
  if (f.formChange === "answer") out.push({ kind: "answer", text: w.answer, filled: w.runFilled(f.filledValue) });
  if (f.formChange === "unsettable") out.push({ kind: "unsettable", text: w.unsettable(f.formValue), warn: true });
  if (f.formChange === "appeared") out.push({ kind: "appeared", text: w.appeared });
  if (f.fullValue !== "") out.push({ kind: "cut", text: w.cut(f.fullValue), warn: true });
  return out;
}

// The two values of a row the user picks between, each its own button.
function FieldPick({ label, choices, disabled, onPick }: { label: string; choices: { action: string; text: string; value: string }[]; disabled: boolean; onPick: (value: string) => void }) {
  return (
    <div className="field-pick" role="group" aria-label={label}>
      {choices.map((c) => (
        <button key={c.action} type="button" className="secondary" data-action={c.action} disabled={disabled} onClick={() => onPick(c.value)}>
          {c.text}
        </button>
      ))}
    </div>
  );
}

// The marks of a value, each a sentence of its own under it.
function FieldMarks({ marks }: { marks: Mark[] }) {
  if (marks.length === 0) return null;
  return (
    <ul className="field-marks">
      {marks.map((m) => (
        <li key={m.kind} className={m.warn ? "field-mark warn" : "field-mark"} data-mark={m.kind}>
          {m.text}
          {m.filled && <span data-filled-value=""> {m.filled}</span>}
        </li>
      ))}
    </ul>
  );
}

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
  const storedKey = stored ? `${stored.jobId}:${stored.id}:${stored.keptOpen}:${stored.keptGone}:${stored.reviewDigest}:${JSON.stringify(stored.fields)}` : "";
  useEffect(() => {
    if (stored && !busy) setReviews([stored]);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storedKey]);
  const [sent, setSent] = useState<ApplyRunView[]>([]);
  // The reviews the user is asked to confirm, by job, with what each
  // carries (its digest) as it stood when Send was pressed.
  const [confirming, setConfirming] = useState<Record<string, string> | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The titles of the jobs of the runs shown, kept as they were when the run
  // started: a sent job leaves the selection, and its titles with it.
  const [named, setNamed] = useState<Record<string, string>>({});
  const show = useCallback((e: unknown) => setError(runErrorSentence(e, lang)), [lang]);
  // A review read again replaces the one of the same run shown.
  const takeReview = (again: ApplyRunView) => setReviews((old) => old.map((o) => (o.jobId === again.jobId && o.id === again.id ? again : o)));
  const readAgain = (jobId: string) =>
    reviewNow(jobId).then(
      (again) => {
        if (again) takeReview(again);
      },
      () => undefined,
    );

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
      for (const one of shownReviews.current) void readAgain(one.jobId);
    });
  }, [reviewKey, stored]);

  // What the user changed in a review's form in the apply browser, read
  // back into the review (as a send would first): an AI draft changed
  // there is confirmed by it. Asked by the button, and quietly whenever the
  // window comes back into focus (from the apply browser, say); a quiet
  // read that finds nothing says nothing.
  const [readNotes, setReadNotes] = useState<Record<string, string>>({});
  // The jobs whose form is being read back: their review may be about to
  // change, so no send is offered from it meanwhile.
  const [reading, setReading] = useState<ReadonlySet<string>>(new Set());
  const readKept = useCallback(
    (jobId: string, quiet: boolean) => {
      setReading((old) => new Set(old).add(jobId));
      return call<unknown>("ReadKeptForm", jobId)
        .then(
          async (v) => {
            const labels = Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
            if (labels.length === 0 && quiet) return;
            setReadNotes((old) => ({ ...old, [jobId]: labels.length > 0 ? w.taken(labels) : w.noChange }));
            // Asked by the button, the review is read again whatever was
            // taken: it shows too what the form holds that no send can type.
            if (labels.length > 0) onChanged();
            await readAgain(jobId);
          },
          // Not read (its form is no longer open, say): said when asked, and
          // the review read again, so it shows the form as the program
          // holds it now.
          async (e) => {
            if (!quiet) show(e);
            await readAgain(jobId);
          },
        )
        .finally(() =>
          setReading((old) => {
            const next = new Set(old);
            next.delete(jobId);
            return next;
          }),
        );
    },
    [w, show, onChanged],
  );
  // The job page's review was drawn before the tab was shown (or before
  // its job changed): what the form holds now may differ, so it is read
  // back once first, and no send is offered until that read is done.
  const keptToRead = stored && mayGo && stored.keptOpen && stored.mode === "dry_run" && stored.error === "" ? `${stored.jobId}:${stored.id}` : "";
  // The reviews known to show their form as it stood: read back, or just
  // drawn by this screen's own dry run.
  const [readDone, setReadDone] = useState<ReadonlySet<string>>(new Set());
  const noteRead = (keys: string[]) => setReadDone((old) => new Set([...old, ...keys]));
  useEffect(() => {
    if (keptToRead === "" || stored === null || readDone.has(keptToRead)) return;
    void readKept(stored.jobId, true).finally(() => noteRead([keptToRead]));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [keptToRead]);
  const unread = (r: ApplyRunView) => reading.has(r.jobId) || (keptToRead !== "" && !readDone.has(keptToRead) && r.jobId === stored?.jobId);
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

  // A value to send picked where the form and a newer answer disagree:
  // the review is read again with the pick in it.
  const [picking, setPicking] = useState(false);
  // The pick names its row's control: its label, step and ordinal.
  const pick = (jobId: string, f: FieldRow, value: string) => {
    setPicking(true);
    setError(null);
    void call("PickReviewValue", jobId, f.label, f.step, f.ordinal, value)
      .then(async () => {
        onChanged();
        await readAgain(jobId);
      }, show)
      .finally(() => setPicking(false));
  };

  // A send passes the digest of each review the user confirmed; dry runs
  // take none.
  const run = (ids: string[], mode: "dry_run" | "submit", confirmed: Record<string, string> = {}) => {
    setBusy(true);
    setError(null);
    setProgress(null);
    setConfirming(null);
    setNamed((old) => {
      const next = { ...old };
      for (const id of ids) if (titles[id]) next[id] = titles[id];
      return next;
    });
    return (mode === "submit" ? call<unknown>("ApplyJobs", ids, mode, confirmed) : call<unknown>("ApplyJobs", ids, mode))
      .then(
        (r) => {
          const runs = applyRuns(r);
          for (const c of applyOutcomeCues(mode, runs)) sounds.play(c.clip, c.key);
          if (mode === "dry_run") {
            void noteDryRuns(analytics, call, runs);
            noteRead(runs.map((x) => `${x.jobId}:${x.id}`));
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

  // Send reads each review again before it asks: the question is about the
  // review as the program holds it then (with what the profile or the
  // answers give since the dry run, marked), which is what the send types.
  const [checking, setChecking] = useState(false);
  const askToSend = (jobIds: string[]) => {
    setChecking(true);
    setError(null);
    void Promise.all(jobIds.map((id) => reviewNow(id).catch(() => null)))
      .then((list) => {
        const fresh = list.filter((x): x is ApplyRunView => x !== null);
        for (const again of fresh) takeReview(again);
        setConfirming(confirmedDigests(fresh));
      })
      .finally(() => setChecking(false));
  };

  const answeredNow = useAnsweredNow(reviews);
  const sendable = mayGo ? reviews.filter((r) => readyToSend(r, answeredNow(r)) && !unread(r)) : [];
  // The question stands only while the reviews to send are the ones the
  // user was shown when pressing Send: one that changed since (read again)
  // is to be looked at and confirmed anew.
  const confirmNow = confirmedDigests(sendable);
  const asking = confirming !== null && sameDigests(confirming, confirmNow);
  // A question the review's change took back: nothing was sent, and the
  // user is told so beside Send rather than left to see it vanish.
  const withdrawn = confirming !== null && !asking && !busy;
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
              {/* A live fill shown is no dry run this tab could run again. */}
              {reviews.some((r) => !r.live) && dryRunLabel ? w.again : dryRunLabel || w.dryRun(selected.length)}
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
          {/* Runs that all stopped short have no values for a send to take. */}
          {reviews.some((r) => r.error === "") && (
            <p data-kept={reviews.every((r) => r.keptOpen) ? "open" : reviews.some((r) => r.keptOpen) ? "some" : "gone"}>
              {reviews.every((r) => r.keptOpen) ? w.kept : reviews.some((r) => r.keptOpen) ? `${w.kept} ${w.goneSome}` : reviews.every((r) => r.live) ? w.goneLive : w.gone}
            </p>
          )}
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
                {r.error ? <RunFailure lang={lang} jobId={r.jobId} error={r.error} lead={w.failed} /> : null}
                {filled.length === 0 ? (
                  <p>{w.nothingFilled}</p>
                ) : (
                  <table className="apply-fields" aria-label={w.filled}>
                    <tbody>
                      {filled.map((f, i) => (
                        <tr
                          key={i}
                          data-field={f.label}
                          data-needs-review={aiDraftShown(f, answeredNow(r)) ? "" : undefined}
                          data-form-change={f.formChange}
                        >
                          <th scope="row">{f.label}</th>
                          <td>
                            {f.formChange === "differs" || f.formChange === "newer" ? (
                              <FieldPick
                                label={f.formChange === "differs" ? w.differs : w.newer}
                                disabled={busy || picking || !mayGo}
                                onPick={(v) => pick(r.jobId, f, v)}
                                choices={
                                  f.formChange === "differs"
                                    ? [
                                        { action: "pick-form", text: w.pickForm(f.formValue), value: f.formValue },
                                        { action: "pick-answer", text: w.pickAnswer(f.value), value: f.value },
                                      ]
                                    : [
                                        { action: "pick-mine", text: w.pickMine(f.value), value: f.value },
                                        { action: "pick-answer", text: w.pickAnswer(f.newerValue), value: f.newerValue },
                                      ]
                                }
                              />
                            ) : (
                              <span className="field-value">{f.value}</span>
                            )}
                            <FieldMarks marks={fieldMarks(f, r, answeredNow(r), w)} />
                          </td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                )}
                {r.dropped.length > 0 && (
                  <p className="apply-dropped" data-dropped="">
                    {w.dropped(r.dropped)}
                  </p>
                )}
                {left.length > 0 && (
                  <div className="apply-unfilled">
                    <p>{w.unfilled}</p>
                    <ul>
                      {left.map((f, i) => (
                        <li key={i} data-unfilled={f.label} data-form-change={f.formChange}>
                          {f.label}
                          {f.required && ` (${w.required})`}
                          <FieldMarks marks={f.formChange === "appeared" ? [{ kind: "appeared", text: w.appeared }] : []} />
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
          {sendable.length > 0 && !busy && !asking && (
            <button type="button" className="primary" data-action="submit" disabled={checking} onClick={() => askToSend(Object.keys(confirmNow))}>
              {w.submit(sendable.length)}
            </button>
          )}
          {withdrawn && (
            <p className="apply-withdrawn" role="status" data-withdrawn="">
              {w.withdrawn}
            </p>
          )}
          {asking && confirming && (
            <div className="apply-confirm" role="alertdialog" aria-label={w.confirm(sendable.length)}>
              <p>{w.confirm(sendable.length)}</p>
              <button
                type="button"
                className="primary"
                data-action="confirm-submit"
                onClick={() => void run(Object.keys(confirming), "submit", confirming)}
              >
                {w.yes}
              </button>
              <button type="button" className="secondary" data-action="cancel-submit" onClick={() => setConfirming(null)}>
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
