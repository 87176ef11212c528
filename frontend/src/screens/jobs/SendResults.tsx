// What a send did, job by job. What went out (sent, sent without a
// confirmation, or gone wrong after its click) reads as the send's result;
// a send the program turned away before any click sent nothing, so it is
// no failed send but a refusal, shown apart as a notice with the program's
// reason in sentences. A send that may have gone out (its submit was
// clicked, and no confirmation came) is never said as not sent; one the
// guard held with nothing gone after its click is said as not sent, with
// the fields the page changed as Send was pressed.
import type { Lang } from "../../lib/errors";
import { heldNotSent, runErrorSentence, runStopOf } from "../../lib/engine-errors";
import { asSentences } from "../../lib/sentences";
import type { ApplyRunView } from "./apply-data";

const words = {
  en: {
    sent: "Sent.",
    sentTitle: "Applications sent",
    notConfirmed: "Sent, but the site showed no confirmation.",
    notSent: "Not sent:",
    refused: (_n: number) => "Not sent",
  },
  "pt-BR": {
    sent: "Enviada.",
    sentTitle: "Candidaturas enviadas",
    notConfirmed: "Enviada, mas o site não mostrou confirmação.",
    notSent: "Não enviada:",
    refused: (n: number) => (n === 1 ? "Não enviada" : "Não enviadas"),
  },
};

// A run the program refused before any click: nothing went out.
export function refusedSend(r: ApplyRunView): boolean {
  return r.error !== "" && !r.clicked && !r.submitted;
}

export function SendResults({ runs, lang, title }: { runs: ApplyRunView[]; lang: Lang; title: (jobId: string) => string }) {
  const w = words[lang];
  const reason = (r: ApplyRunView) => asSentences(runErrorSentence(r.error, lang) ?? "", lang);
  const maybe = (r: ApplyRunView) => runStopOf(r.error) === "may_have_been_sent";
  const went = runs.filter((r) => !refusedSend(r));
  const refused = runs.filter(refusedSend);
  return (
    <>
      {went.length > 0 && (
        <ul className="apply-sent" role="status" aria-label={w.sentTitle}>
          {went.map((r) => (
            <li
              key={`${r.jobId}-${r.id}`}
              data-sent-job={r.jobId}
              data-sent={r.submitted ? "yes" : "no"}
              data-state={maybe(r) ? "maybe_sent" : heldNotSent(r.error) ? "held" : r.error ? "failed" : r.submitted && r.confirmation !== "" ? "confirmed" : r.submitted ? "sent" : "unconfirmed"}
            >
              {title(r.jobId)}:{" "}
              {maybe(r) ? reason(r) : r.error ? `${w.notSent} ${reason(r)}` : r.submitted ? (r.confirmation ? `${w.sent} ${r.confirmation}` : w.sent) : w.notConfirmed}
            </li>
          ))}
        </ul>
      )}
      {refused.length > 0 && (
        <section className="apply-refused" role="status" aria-label={w.refused(refused.length)}>
          <h4>{w.refused(refused.length)}</h4>
          <ul>
            {refused.map((r) => (
              <li key={`${r.jobId}-${r.id}`} data-refused-job={r.jobId}>
                <strong>{title(r.jobId)}:</strong> <span data-refusal="">{reason(r)}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
    </>
  );
}
