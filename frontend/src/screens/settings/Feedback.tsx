import { useState } from "react";
import { callWithFailure } from "../../lib/calls";
import { errorSentence, errorText, Lang } from "../../lib/errors";
import {
  afterFailure,
  FeedbackDraft,
  FeedbackKind,
  FeedbackKinds,
  FeedbackProblem,
  feedbackProblem,
  feedbackRequest,
  MaxBody,
  MaxTitle,
  newSubmissionId,
  receiptOf,
} from "./settings-data";
import { InlineError } from "../shared/InlineError";

const words = {
  en: {
    kind: "What is it about?",
    kinds: { feedback: "General feedback", bug: "Something does not work", feature: "An idea for Kestrova" } as Record<FeedbackKind, string>,
    title: "Title",
    body: "Tell us more",
    send: "Send",
    sending: "Sending…",
    thanks: (id: string) => `Thank you! Your report was received as ${id}.`,
    problems: {
      title_missing: "Give your report a title.",
      title_lines: "The title must fit on one line.",
      title_long: `The title can have at most ${MaxTitle} characters.`,
      body_missing: "Tell us a little more in the text.",
      body_long: `The text can have at most ${MaxBody} characters.`,
    } as Record<FeedbackProblem, string>,
  },
  "pt-BR": {
    kind: "Sobre o que é?",
    kinds: { feedback: "Opinião geral", bug: "Algo não funciona", feature: "Uma ideia para o Kestrova" } as Record<FeedbackKind, string>,
    title: "Título",
    body: "Conte mais",
    send: "Enviar",
    sending: "Enviando…",
    thanks: (id: string) => `Obrigado! Seu relato foi recebido como ${id}.`,
    problems: {
      title_missing: "Dê um título ao seu relato.",
      title_lines: "O título precisa caber em uma linha.",
      title_long: `O título pode ter no máximo ${MaxTitle} caracteres.`,
      body_missing: "Conte um pouco mais no texto.",
      body_long: `O texto pode ter no máximo ${MaxBody} caracteres.`,
    } as Record<FeedbackProblem, string>,
  },
};

const fresh = (): FeedbackDraft => ({ submissionId: newSubmissionId(), kind: "feedback", title: "", body: "" });

export function Feedback({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [d, setD] = useState<FeedbackDraft>(fresh);
  const [busy, setBusy] = useState(false);
  const [receipt, setReceipt] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const send = () => {
    const problem = feedbackProblem(d);
    if (problem) {
      setError(w.problems[problem]);
      return;
    }
    setBusy(true);
    setError(null);
    setReceipt(null);
    callWithFailure<unknown>("SendFeedback", feedbackRequest(d)).then(
      (v) => {
        setBusy(false);
        setReceipt(receiptOf(v));
        setD(fresh());
      },
      (e) => {
        setBusy(false);
        setD((cur) => afterFailure(cur, errorText(e)));
        setError(errorSentence(e, lang));
      },
    );
  };

  return (
    <form
      className="settings feedback"
      data-submission={d.submissionId}
      onSubmit={(e) => {
        e.preventDefault();
        send();
      }}
    >
      <label>
        {w.kind}
        <select name="kind" value={d.kind} onChange={(e) => setD({ ...d, kind: e.target.value as FeedbackKind })}>
          {FeedbackKinds.map((k) => (
            <option key={k} value={k}>
              {w.kinds[k]}
            </option>
          ))}
        </select>
      </label>
      <label>
        {w.title}
        <input name="title" value={d.title} maxLength={MaxTitle * 2} onChange={(e) => setD({ ...d, title: e.target.value })} />
      </label>
      <label>
        {w.body}
        <textarea name="body" rows={8} value={d.body} onChange={(e) => setD({ ...d, body: e.target.value })} />
      </label>
      <p>
        <button type="submit" className="primary" data-action="send-feedback" disabled={busy}>
          {busy ? w.sending : w.send}
        </button>{" "}
        {receipt && <span role="status">{w.thanks(receipt)}</span>}
      </p>
      <InlineError text={error} />
    </form>
  );
}
