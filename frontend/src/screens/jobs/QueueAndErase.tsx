// Two parts of the job list: the review queue (every queued job, best match
// first) and erasing closed postings from the set-aside view, with the
// erased ones restorable from the same view.
import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { list, record, text } from "../../lib/normalize";
import { analytics } from "../../services";
import { InlineError } from "../shared/InlineError";
import { erasable } from "./actions-data";
import { actionWords } from "./actions-text";
import { JobItem, jobItem } from "./jobs-data";

export function ReviewQueue({ lang, onOpen }: { lang: Lang; onOpen: (id: string) => void }) {
  const w = actionWords[lang];
  const [jobs, setJobs] = useState<JobItem[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    const load = () =>
      call<unknown>("ListQueue").then(
        (v) => {
          setJobs(list(v, jobItem));
          setError(null);
        },
        (e) => setError(errorSentence(e, lang)),
      );
    void load();
    return onEvent("jobs:changed", () => void load());
  }, [lang]);
  return (
    <section className="review-queue" aria-label={w.reviewQueue}>
      <h3>{w.reviewQueue}</h3>
      {jobs !== null && <p className="muted">{jobs.length === 0 ? w.queueEmpty : w.queueCount(jobs.length)}</p>}
      <ul className="plain">
        {jobs?.map((j) => (
          <li key={j.id} data-queued={j.id}>
            <button type="button" className="link" onClick={() => onOpen(j.id)}>
              {j.title} · {j.company}
            </button>
            {j.score !== null && <span className="job-score"> {j.score}</span>}
            {j.tailorActivity !== "" && <span className="muted"> · {j.tailorActivity}</span>}
          </li>
        ))}
      </ul>
      <InlineError text={error} />
    </section>
  );
}

export function EraseClosed({
  items,
  erased,
  lang,
  onErased,
  onRestored,
}: {
  items: JobItem[];
  // The ids erased while the window is open and not restored since.
  erased: readonly string[];
  lang: Lang;
  onErased: (ids: string[]) => void;
  onRestored: (ids: readonly string[]) => void;
}) {
  const w = actionWords[lang];
  const [note, setNote] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const closed = items.filter(erasable).map((j) => j.id);
  const erase = () => {
    setBusy(true);
    setError(null);
    call<unknown>("EraseJobs", closed).then(
      (v) => {
        setBusy(false);
        const r = record(v);
        const [gone, sent, skipped] = [list(r.erased, text), list(r.sent, text), list(r.skipped, text)];
        setNote([
          w.erased(gone.length),
          ...(sent.length ? [w.eraseSent(sent.length)] : []),
          ...(skipped.length ? [w.eraseSkipped(skipped.length)] : []),
        ]);
        if (gone.length) analytics.track("closed_postings_erased", {});
        onErased(gone);
      },
      (e) => {
        setBusy(false);
        setError(errorSentence(e, lang));
      },
    );
  };
  const restore = () => {
    setBusy(true);
    setError(null);
    call<unknown>("RestoreErased", erased).then(
      (v) => {
        setBusy(false);
        const back = list(v, text);
        setNote([w.restored(back.length)]);
        // Every id asked for is back now: restored by this call or before.
        onRestored(erased);
      },
      (e) => {
        setBusy(false);
        setError(errorSentence(e, lang));
      },
    );
  };
  if (closed.length === 0 && erased.length === 0 && note.length === 0 && !error) return null;
  return (
    <div className="erase-closed">
      {closed.length > 0 && (
        <button type="button" className="secondary" data-action="erase-closed" disabled={busy} onClick={erase}>
          {w.eraseClosed(closed.length)}
        </button>
      )}{" "}
      {erased.length > 0 && (
        <button type="button" className="secondary" data-action="restore-erased" disabled={busy} onClick={restore}>
          {w.restore(erased.length)}
        </button>
      )}
      {note.length > 0 && (
        <p role="status" className="erase-note">
          {note.join(" ")}
        </p>
      )}
      <InlineError text={error} />
    </div>
  );
}
