import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call, callWithFailure } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { text } from "../../lib/normalize";
import {
  applyResult,
  Change,
  decisionsOf,
  keepVerdicts,
  OnboardingState,
  ResumeReview,
  resumeReview,
  Verdict,
} from "./profile-data";
import { InlineError } from "../shared/InlineError";
import { changeLabels } from "./change-labels";

const words = {
  en: {
    fileTypes: "A PDF, DOCX, TXT or MD file.",
    read: "Choose your résumé…",
    reading: "Reading…",
    status: { reading_file: "Reading the file…", extracting: "Finding your details in it…", done: "", error: "" } as Record<string, string>,
    unreadable: (f: string) => `Nothing usable was found in ${f}. Try a PDF or DOCX with selectable text.`,
    cancelled: "No file was chosen.",
    noChanges: "This résumé holds nothing your profile does not have already.",
    hidden: (n: number) => `${n} change${n === 1 ? "" : "s"} you turned down before ${n === 1 ? "is" : "are"} not shown again.`,
    reviewTitle: (f: string) => `What ${f} would change`,
    accept: "Keep",
    reject: "Skip",
    edit: "Edit",
    apply: "Save the kept changes",
    cancel: "Cancel",
    applied: (n: number) => `${n} change${n === 1 ? "" : "s"} saved to your profile.`,
    changed: "Your profile changed while you were reviewing; here is the list again.",
    kinds: { added: "new", changed: "changed", removed: "removed" },
    from: "now",
    to: "from the résumé",
    at: "at",
  },
  "pt-BR": {
    fileTypes: "Um arquivo PDF, DOCX, TXT ou MD.",
    read: "Escolher seu currículo…",
    reading: "Lendo…",
    status: { reading_file: "Lendo o arquivo…", extracting: "Encontrando seus dados nele…", done: "", error: "" } as Record<string, string>,
    unreadable: (f: string) => `Nada aproveitável foi encontrado em ${f}. Tente um PDF ou DOCX com texto selecionável.`,
    cancelled: "Nenhum arquivo foi escolhido.",
    noChanges: "Este currículo não tem nada que seu perfil já não tenha.",
    hidden: (n: number) => `${n} ${n === 1 ? "mudança que você recusou antes não aparece" : "mudanças que você recusou antes não aparecem"} de novo.`,
    reviewTitle: (f: string) => `O que ${f} mudaria`,
    accept: "Manter",
    reject: "Pular",
    edit: "Editar",
    apply: "Salvar as mudanças mantidas",
    cancel: "Cancelar",
    applied: (n: number) => `${n} ${n === 1 ? "mudança salva" : "mudanças salvas"} no seu perfil.`,
    changed: "Seu perfil mudou durante a revisão; aqui está a lista de novo.",
    kinds: { added: "novo", changed: "alterado", removed: "removido" },
    from: "agora",
    to: "do currículo",
    at: "em",
  },
};

interface Props {
  lang: Lang;
  onState: (s: OnboardingState) => void;
  // Called once changes were saved (with how many) so a flow can go on.
  onApplied?: (n: number) => void;
}

// Reads a résumé file and lets the user keep, skip or edit each difference
// it would make to the profile before anything is saved.
export function ResumeImport({ lang, onState, onApplied }: Props) {
  const w = words[lang];
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState("");
  const [review, setReview] = useState<ResumeReview | null>(null);
  const [verdicts, setVerdicts] = useState<Record<string, Verdict>>({});
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => onEvent("resume:status", (p) => setStatus(text(p))), []);

  const fail = (e: unknown) => {
    setBusy(false);
    setError(errorSentence(e, lang));
  };

  const read = () => {
    setError(null);
    setMessage(null);
    setBusy(true);
    setStatus("");
    // The program shows its own file dialog; the page never names a file.
    callWithFailure<unknown>("PreviewResumeImport").then((v) => {
      setBusy(false);
      const r = resumeReview(v);
      if (r.outcome === "review") {
        setReview(r);
        setVerdicts({});
      } else {
        setMessage(r.outcome === "unreadable" ? w.unreadable(r.file) : w.cancelled);
      }
    }, fail);
  };

  const save = () => {
    if (!review) return;
    setError(null);
    setBusy(true);
    call<unknown>("ApplyResumeImport", review.token, decisionsOf(review.changes, verdicts)).then((v) => {
      setBusy(false);
      const r = applyResult(v);
      onState(r.state);
      if (r.outcome === "changed" && r.review) {
        setVerdicts(keepVerdicts(r.review.changes, verdicts));
        setReview(r.review);
        setMessage(w.changed);
        return;
      }
      setReview(null);
      setMessage(w.applied(r.applied));
      onApplied?.(r.applied);
    }, fail);
  };

  const cancel = () => {
    if (review) void call("CancelResumeImport", review.token).catch(() => undefined);
    setReview(null);
    setVerdicts({});
  };

  const set = (c: Change, v: Verdict) => setVerdicts({ ...verdicts, [c.id]: v });

  return (
    <div className="resume-import">
      {!review && (
        <div className="row">
          <button type="button" className="primary" data-action="read-resume" disabled={busy} onClick={read}>
            {busy ? w.reading : w.read}
          </button>
          <span className="muted">{w.fileTypes}</span>
        </div>
      )}
      {busy && w.status[status] && <p role="status">{w.status[status]}</p>}
      {message && <p role="status" className="import-message">{message}</p>}
      {review && (
        <div className="review" data-token={review.token}>
          <h2>{w.reviewTitle(review.file)}</h2>
          {review.changes.length === 0 && <p>{w.noChanges}</p>}
          {review.hidden > 0 && <p className="muted">{w.hidden(review.hidden)}</p>}
          <ul className="changes">
            {review.changes.map((c) => {
              const v = verdicts[c.id] ?? { action: "accept" };
              return (
                <li key={c.id} data-change={c.id} data-verdict={v.action}>
                  <div className="change-head">
                    <strong>{changeLabels.field(lang, c.field, c.section)}</strong>{" "}
                    <span className="muted">
                      {changeLabels.section(lang, c.section)} · {w.kinds[c.kind]}
                      {c.company && ` · ${c.title} ${w.at} ${c.company}`}
                      {c.school && ` · ${c.school}`}
                    </span>
                  </div>
                  {c.old && (
                    <p className="old">
                      <span className="muted">{w.from}: </span>
                      {c.old}
                    </p>
                  )}
                  {c.new && (
                    <p className="new">
                      <span className="muted">{w.to}: </span>
                      {c.new}
                    </p>
                  )}
                  <div className="verdict" role="radiogroup" aria-label={changeLabels.field(lang, c.field, c.section)}>
                    {((c.editable ? ["accept", "reject", "edit"] : ["accept", "reject"]) as ("accept" | "reject" | "edit")[]).map((a) => (
                      <label key={a} className="check">
                        <input
                          type="radio"
                          name={`verdict-${c.id}`}
                          value={a}
                          checked={v.action === a}
                          onChange={() => set(c, a === "edit" ? { action: "edit", value: c.new } : { action: a })}
                        />
                        {w[a]}
                      </label>
                    ))}
                  </div>
                  {v.action === "edit" && (
                    <textarea
                      name={`edit-${c.id}`}
                      aria-label={w.edit}
                      value={v.value}
                      onChange={(e) => set(c, { action: "edit", value: e.target.value })}
                    />
                  )}
                </li>
              );
            })}
          </ul>
          <p className="form-actions">
            <button type="button" className="primary" data-action="apply-resume" disabled={busy} onClick={save}>
              {w.apply}
            </button>{" "}
            <button type="button" className="secondary" data-action="cancel-resume" onClick={cancel}>
              {w.cancel}
            </button>
          </p>
        </div>
      )}
      <InlineError text={error} />
    </div>
  );
}
