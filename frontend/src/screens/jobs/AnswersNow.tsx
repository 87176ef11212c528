// "What would be answered now" on a job's apply tab: each field of the
// job's newest dry run beside what the profile answers for it today, so
// the user sees whether the answers given since fill what the run left open.
import { useCallback, useEffect, useRef, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { text } from "../../lib/normalize";
import { InlineError } from "../shared/InlineError";
import { FieldNow, fieldAnswers, FieldRow, latestDryRunFields, latestDryRunLive } from "../profile/answers-data";
import { answerTexts } from "../profile/answers-text";

// What the dry run itself typed in a field of its review: where the review
// shows another value since (the form's, a newer answer's), the run's is
// the one it filled.
const dryRunValue = (f: FieldRow) => text(f.formChange) !== "" ? text(f.filledValue) : text(f.value);

// `runs` names the job's runs as the page shows them (their ids): a run
// that ends, this tab's own dry run among them, is read here too.
export function AnswersNow({ jobId, lang, runs = "" }: { jobId: string; lang: Lang; runs?: string }) {
  const w = answerTexts[lang];
  // Undefined until read; null when the job has no dry run.
  const [fields, setFields] = useState<FieldRow[] | null | undefined>(undefined);
  const [now, setNow] = useState<FieldNow[]>([]);
  // The newest run was a live fill: named so, not a dry run.
  const [live, setLive] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Only the newest read shows: an older one answering late (a run ended
  // while an answer was saved) would put back what it read before.
  const latest = useRef(0);
  const load = useCallback(() => {
    const n = ++latest.current;
    const fail = (e: unknown) => {
      if (n === latest.current) setError(errorSentence(e, lang));
    };
    call<unknown>("GetJob", jobId).then((d) => {
      if (n !== latest.current) return;
      const f = latestDryRunFields(d);
      setFields(f);
      setLive(latestDryRunLive(d));
      if (!f || f.length === 0) {
        setNow([]);
        setError(null);
        return;
      }
      call<unknown>("FieldAnswersNow", jobId, f).then((v) => {
        if (n !== latest.current) return;
        setNow(fieldAnswers(v));
        setError(null);
      }, fail);
    }, fail);
  }, [jobId, lang]);
  useEffect(load, [load, runs]);
  useEffect(() => onEvent("answers:changed", () => load()), [load]);
  return (
    <section className="answers-now" data-answers-now={jobId}>
      <h3>{w.now}</h3>
      <p className="muted">{live ? w.nowHoldsLive : w.nowHolds}</p>
      <InlineError text={error} />
      {fields === null && <p data-no-dry-run>{w.noDryRun}</p>}
      {/* A dry run that stopped before the form (at a wall, say) ran all
          the same: it read no field. */}
      {fields && fields.length === 0 && <p data-no-fields>{live ? w.noFieldsLive : w.noFields}</p>}
      {fields && fields.length > 0 && (
        <table>
          <thead>
            <tr>
              <th>{w.field}</th>
              <th>{live ? w.thenLive : w.then}</th>
              <th>{w.today}</th>
            </tr>
          </thead>
          <tbody>
            {fields.map((f, i) => {
              const a = now[i];
              const label = text(f.label);
              return (
                <tr key={i} data-now-field={label} data-answered={a ? (a.answered ? "yes" : "no") : undefined}>
                  <td>{label}</td>
                  <td>{dryRunValue(f) || w.blank}</td>
                  <td>{!a ? "" : a.answered ? a.value || w.blank : w.notAnswered}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <button type="button" className="link" data-action="answers-now-refresh" onClick={load}>
        {w.refresh}
      </button>
    </section>
  );
}
