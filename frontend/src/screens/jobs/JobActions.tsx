// The actions of one job: queue for review (forced again when a submit may
// have gone out), skip, mark applied by hand, score now and explain the
// score. The detail shows them all; a list row shows queue and skip.
import { useCallback, useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { analytics } from "../../services";
import { InlineError } from "../shared/InlineError";
import {
  alreadyScoring,
  appliedDateProblem,
  canMarkApplied,
  canQueue,
  canSkip,
  sentRefusal,
} from "./actions-data";
import { actionWords } from "./actions-text";
import type { JobDetail, JobItem } from "./jobs-data";

// Queue, force requeue and skip, shared by the detail and the list rows.
function useQueueAndSkip(v: JobItem, lang: Lang, onChanged: () => void) {
  const w = actionWords[lang];
  const [busy, setBusy] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The program refused the queue because the submit may have gone out.
  const [refusedSent, setRefusedSent] = useState(false);

  const run = (what: string, name: string, args: unknown[], done: string, after?: () => void) => {
    setBusy(what);
    setError(null);
    setNote(null);
    call(name, ...args).then(
      () => {
        setBusy(null);
        setNote(done);
        after?.();
        onChanged();
      },
      (e) => {
        setBusy(null);
        if (name === "QueueJob" && sentRefusal(e)) setRefusedSent(true);
        else setError(errorSentence(e, lang));
      },
    );
  };
  const queue = () => run("queue", "QueueJob", [v.id], w.queued, () => analytics.track("job_queued", {}));
  const force = () =>
    run("force", "ForceRequeue", [v.id], w.forced, () => {
      setRefusedSent(false);
      analytics.track("job_queued", {});
    });
  const skip = (reason: string) => run("skip", "SkipJob", [v.id, reason.trim()], w.skipped);
  return { busy, note, error, setError, refusedSent: refusedSent || v.mayHaveBeenSent, queue, force, skip };
}

function SentWarning({ lang, busy, onForce }: { lang: Lang; busy: boolean; onForce: () => void }) {
  const w = actionWords[lang];
  return (
    <div className="sent-warning" role="alert">
      <p>{w.mayHaveBeenSent}</p>
      <button type="button" className="secondary" data-action="force-requeue" disabled={busy} onClick={onForce}>
        {w.forceRequeue}
      </button>
    </div>
  );
}

export function RowActions({ job, lang, onChanged }: { job: JobItem; lang: Lang; onChanged: () => void }) {
  const w = actionWords[lang];
  const a = useQueueAndSkip(job, lang, onChanged);
  return (
    <span className="row-actions">
      {/* A row marked as maybe sent offers what the detail's warning does:
          only the queue that knows it may send the job twice. */}
      {canQueue(job) && job.mayHaveBeenSent && (
        <button type="button" className="link" data-action="force-requeue" disabled={a.busy !== null} onClick={a.force}>
          {w.forceRequeue}
        </button>
      )}
      {canQueue(job) && !job.mayHaveBeenSent && (
        <button type="button" className="link" data-action="row-queue" disabled={a.busy !== null} onClick={a.queue}>
          {w.queue}
        </button>
      )}
      {canSkip(job) && (
        <button type="button" className="link" data-action="row-skip" disabled={a.busy !== null} onClick={() => a.skip("")}>
          {w.skip}
        </button>
      )}
      {a.refusedSent && !job.mayHaveBeenSent && <SentWarning lang={lang} busy={a.busy !== null} onForce={a.force} />}
      <InlineError text={a.error} />
    </span>
  );
}

export function JobActions({ detail, lang, onChanged }: { detail: JobDetail; lang: Lang; onChanged: () => void }) {
  const w = actionWords[lang];
  const v = detail.view;
  const a = useQueueAndSkip(v, lang, onChanged);
  const [skipping, setSkipping] = useState(false);
  const [reason, setReason] = useState("");
  const [marking, setMarking] = useState(false);
  const [day, setDay] = useState("");
  const [scoring, setScoring] = useState(false);
  const [explaining, setExplaining] = useState(false);
  const [marked, setMarked] = useState(false);

  const { setError } = a;
  const scoreNow = useCallback(() => {
    setScoring(true);
    setError(null);
    call("ScoreJobNow", v.id).then(
      () => {
        setScoring(false);
        onChanged();
      },
      (e) => {
        setScoring(false);
        setError(alreadyScoring(e) ? w.alreadyScoring : errorSentence(e, lang));
      },
    );
  }, [v.id, lang, onChanged, setError, w]);
  // Nothing comes back: the reasons arrive with the job's next reading. A
  // request the program turns down (one runs, or they came already) ends
  // the same way.
  const explain = () => {
    setExplaining(true);
    setError(null);
    call("RequestJobReasons", v.id).then(
      () => {
        setExplaining(false);
        onChanged();
      },
      (e) => {
        setExplaining(false);
        setError(alreadyScoring(e) ? w.alreadyScoring : errorSentence(e, lang));
      },
    );
  };
  const markApplied = () => {
    const problem = appliedDateProblem(day);
    if (problem) {
      setError(w.dateProblem[problem]);
      return;
    }
    setError(null);
    call("MarkApplied", v.id, day.trim()).then(
      () => {
        setMarking(false);
        setMarked(true);
        analytics.track("application_marked_applied", {});
        onChanged();
      },
      (e) => setError(errorSentence(e, lang)),
    );
  };

  const busy = a.busy !== null;
  return (
    <div className="job-actions" data-status={v.status}>
      <p className="action-buttons">
        {canQueue(v) && !a.refusedSent && (
          <button type="button" className="primary" data-action="queue" disabled={busy} onClick={a.queue}>
            {w.queue}
          </button>
        )}
        {canSkip(v) && (
          <button type="button" className="secondary" data-action="skip-open" disabled={busy} onClick={() => setSkipping(true)}>
            {w.skip}
          </button>
        )}
        {/* Also for a job the tracker lists: marking it applied here is the
            same step, so the page never loses it. */}
        {canMarkApplied(v, false) && (
          <button type="button" className="secondary" data-action="mark-applied-open" onClick={() => setMarking(true)}>
            {w.markApplied}
          </button>
        )}
        {v.score === null && (
          <button type="button" className="secondary" data-action="score-now" disabled={scoring} onClick={scoreNow}>
            {scoring ? w.scoring : w.scoreNow}
          </button>
        )}
        {detail.canRequestReasons && (
          <button type="button" className="secondary" data-action="explain" disabled={explaining} onClick={explain}>
            {explaining ? w.explaining : w.explain}
          </button>
        )}
      </p>
      {(scoring || explaining) && (
        <p role="status" className="action-progress">
          {scoring ? w.scoring : w.explaining}
        </p>
      )}
      {a.refusedSent && canQueue(v) && <SentWarning lang={lang} busy={busy} onForce={a.force} />}
      {skipping && (
        <div className="skip-form">
          <label>
            {w.skipReason}
            <input name="skipReason" value={reason} onChange={(e) => setReason(e.target.value)} />
          </label>
          <button
            type="button"
            className="primary"
            data-action="skip"
            disabled={busy}
            onClick={() => {
              setSkipping(false);
              a.skip(reason);
            }}
          >
            {w.skipConfirm}
          </button>
          <button type="button" className="link" onClick={() => setSkipping(false)}>
            {w.cancel}
          </button>
        </div>
      )}
      {marking && (
        <div className="mark-applied-form">
          <label>
            {w.appliedOn}
            <input name="appliedOn" value={day} onChange={(e) => setDay(e.target.value)} />
          </label>
          <button type="button" className="primary" data-action="mark-applied" onClick={markApplied}>
            {w.markConfirm}
          </button>
          <button type="button" className="link" onClick={() => setMarking(false)}>
            {w.cancel}
          </button>
        </div>
      )}
      {(a.note || marked) && (
        <p role="status" className="action-note">
          {marked ? w.marked : a.note}
        </p>
      )}
      <InlineError text={a.error} />
    </div>
  );
}
