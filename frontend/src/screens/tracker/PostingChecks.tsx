// The posting checks on the tracker: closed postings on the board, expired
// ones in the queue (with the way back for those set aside), every stored
// job, and the daily check the program runs by itself, each with its
// progress as the program reports it.
import { useEffect, useState } from "react";
import { onEvent, whenStarted } from "../../lib/backend";
import { call } from "../../lib/calls";
import { Lang } from "../../lib/errors";
import { bool, list, num, record, text } from "../../lib/normalize";
import { TrackerText, trackerText } from "./tracker-text";

type CheckKind = "vivizev" | "queue" | "jobs";
interface Check {
  kind: CheckKind;
  running: boolean;
  auto: boolean;
  total: number;
  checked: number;
  setAside: number;
  // Of the results, those whose state stays unknown, and among them the
  // ones no board was asked about.
  unknown: number;
  notAsked: number;
  skipped: number;
  ids: string[];
  cancelled: boolean;
}

function checkOf(kind: CheckKind, v: unknown): Check {
  const r = record(v);
  return {
    kind,
    running: bool(r.running),
    auto: bool(r.auto),
    total: num(r.total),
    checked: num(r.checked),
    setAside: kind === "queue" ? num(r.expired) : num(r.closed),
    unknown: num(r.unknown),
    notAsked: num(r.notAsked),
    skipped: num(r.skipped),
    ids: list(kind === "queue" ? r.expiredIds : r.closedIds, text),
    cancelled: bool(r.cancelled),
  };
}

// What an ended check did: how many postings their sites answered for and
// how many of those were set aside, then those that could not be checked
// and why, so a posting nobody asked is never counted as checked.
function resultSentence(check: Check, t: TrackerText): string {
  if (check.cancelled) return t.cancelled(check.checked, check.total);
  const notAsked = Math.min(check.notAsked, check.unknown);
  const noAnswer = check.unknown - notAsked;
  const answered = Math.max(check.checked - check.unknown, 0);
  let head: string;
  if (check.total === 0) head = t.nothingToCheck;
  else if (answered === 0) head = check.auto ? t.autoNoneAsked : t.noneAsked;
  else if (check.kind === "queue") head = t.expiredDone(check.setAside, answered);
  else head = (check.auto ? t.autoDone : t.done)(check.setAside, answered);
  return (
    head +
    (notAsked > 0 ? t.notAsked(notAsked) : "") +
    (noAnswer > 0 ? t.noAnswer(noAnswer) : "") +
    (check.skipped > 0 ? t.skipped(check.skipped) : "")
  );
}

// The daily check is asked for once per page load; the program decides
// whether one is due.
let autoAsked = false;

export function PostingChecks({ lang, fail }: { lang: Lang; fail: (e: unknown) => void }) {
  const t = trackerText[lang];
  const [check, setCheck] = useState<Check | null>(null);
  const [restored, setRestored] = useState<number | null>(null);

  useEffect(() => {
    const offs = [
      onEvent("vivizev:check", (p) => setCheck(checkOf("vivizev", p))),
      onEvent("queue:expiry", (p) => setCheck(checkOf("queue", p))),
      onEvent("jobs:check", (p) => setCheck(checkOf("jobs", p))),
    ];
    if (!autoAsked) {
      autoAsked = true;
      // While the program starts it answers "none started" rather than
      // refusing, so the check is asked for once start-up has ended; a
      // start-up that never ended leaves it to the next visit.
      void whenStarted()
        .then((ok) => (ok ? call("AutoCheckJobs") : (autoAsked = false)))
        .catch(() => {});
    }
    return () => offs.forEach((off) => off());
  }, []);

  const start = (name: string, ...args: unknown[]) => {
    setRestored(null);
    call(name, ...args).catch(fail);
  };
  const restore = (ids: string[]) =>
    call<unknown>("RestoreExpired", ids).then((r) => {
      setRestored(list(r, text).length);
      setCheck(null);
    }, fail);

  if (check?.running) {
    return (
      <div className="tracker-check" data-check-kind={check.kind}>
        <progress max={check.total} value={check.checked} />
        <span data-check="progress">{check.auto ? t.autoProgress(check.checked, check.total) : t.progress(check.checked, check.total)}</span>
        <button type="button" data-action="cancel-check" onClick={() => call("CancelExpiryCheck").catch(fail)}>
          {t.cancel}
        </button>
      </div>
    );
  }
  return (
    <div className="tracker-check">
      <button type="button" data-action="check" onClick={() => start("CheckVivizev", [])}>
        {t.check}
      </button>
      <button type="button" data-action="check-queue" onClick={() => start("CheckQueueExpiry")}>
        {t.checkQueue}
      </button>
      <button type="button" data-action="check-stored" onClick={() => start("CheckJobs", [])}>
        {t.checkStored}
      </button>
      {check && (
        <span data-check="result" data-check-kind={check.kind}>
          {resultSentence(check, t)}
        </span>
      )}
      {check?.kind === "queue" && check.ids.length > 0 && (
        <button type="button" data-action="restore-expired" onClick={() => void restore(check.ids)}>
          {t.restore}
        </button>
      )}
      {restored !== null && <span data-check="restored">{t.restored(restored)}</span>}
    </div>
  );
}
