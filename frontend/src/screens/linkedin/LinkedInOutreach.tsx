// The Outreach tab: the limits on invitations with the wait before the next
// recruiter, the follow-up messages that are due, and every draft with its
// note, message and status, each opened in the LinkedIn window one step at
// a time.
import { useCallback, useEffect, useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, type Lang } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import type { SectionProps } from "./linkedin-types";
import {
  assistOf,
  chars,
  draftsOf,
  dueMessages,
  inviteHold,
  type LinkedInAssist,
  MessageMax,
  messageHold,
  NoteBudgetMax,
  NoteMax,
  type OutreachDraft,
  OutreachStatuses,
  textProblem,
  waitSeconds,
} from "./linkedin-data";
import { linkedInText, shownDate } from "./linkedin-text";
import { useLinkedInBackground } from "./useLinkedInBackground";

// Now, every second while a wait runs, so the countdown and the buttons
// follow it.
function useNow(running: boolean): number {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    setNow(Date.now());
    if (!running) return;
    const id = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(id);
  }, [running]);
  return now;
}

export function LinkedInOutreach({ lang, assist, setAssist }: SectionProps) {
  const [drafts, setDrafts] = useState<OutreachDraft[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const fail = useCallback((e: unknown) => setError(errorSentence(e, lang)), [lang]);
  const reload = useCallback(() => {
    call<unknown>("ListOutreachDrafts").then((v) => setDrafts(draftsOf(v)), fail);
  }, [fail]);
  useEffect(reload, [reload]);
  // A step that ended may have moved its draft.
  const stepEnded = assist?.step && !assist.step.active ? assist.step.updatedAt : "";
  useEffect(() => {
    if (stepEnded) reload();
  }, [stepEnded, reload]);

  const [background] = useLinkedInBackground(lang);
  const waiting = !!assist?.nextOpenAt;
  const now = useNow(waiting);
  const t = linkedInText[lang];

  // A call that answers the assist state shows it; any other reloads the
  // drafts. Failures are shown and reject, so editors keep their text.
  const act = (name: string, ...args: unknown[]): Promise<void> => {
    setError(null);
    return call<unknown>(name, ...args).then(
      (v) => {
        if (name.startsWith("Open") || name === "SetLinkedInNoteBudget") setAssist(assistOf(v));
        reload();
      },
      (e) => {
        fail(e);
        throw e;
      },
    );
  };

  const due = drafts ? dueMessages(drafts) : [];
  return (
    <div className="linkedin-outreach">
      {assist && <Limits lang={lang} assist={assist} now={now} act={act} notConnected={background?.notConnected === true} />}
      <InlineError text={error} />
      <section className="linkedin-followups" aria-label={t.followUps}>
        <h2>{t.followUps}</h2>
        {due.length === 0 ? (
          <p data-empty="followups">{t.noFollowUps}</p>
        ) : (
          <ul>
            {due.map((d) => (
              <li key={d.id} data-due={d.id}>
                {d.recruiter.name} — {t.forJob(d.job.title, d.job.company)}
              </li>
            ))}
          </ul>
        )}
      </section>
      <section className="linkedin-drafts" aria-label={t.drafts}>
        <h2>{t.drafts}</h2>
        {drafts && drafts.length === 0 && <p data-empty="drafts">{t.noDrafts}</p>}
        {drafts?.map((d) => <DraftCard key={d.id} lang={lang} draft={d} assist={assist} now={now} act={act} />)}
      </section>
    </div>
  );
}

type Act = (name: string, ...args: unknown[]) => Promise<void>;

function Limits({ lang, assist, now, act, notConnected }: { lang: Lang; assist: LinkedInAssist; now: number; act: Act; notConnected: boolean }) {
  const t = linkedInText[lang];
  const [budget, setBudget] = useState(String(assist.noteBudget));
  useEffect(() => setBudget(String(assist.noteBudget)), [assist.noteBudget]);
  const wait = waitSeconds(assist.nextOpenAt, now, assist.minGapSeconds);
  const n = Number(budget);
  const budgetOK = budget.trim() !== "" && Number.isInteger(n) && n >= 0 && n <= NoteBudgetMax;
  return (
    <section className="linkedin-limits" aria-label={t.limits}>
      <h2>{t.limits}</h2>
      <ul>
        <li data-limit="daily" data-full={assist.sentToday >= assist.dailyCap ? "yes" : "no"}>
          {t.today(assist.sentToday, assist.dailyCap)}
        </li>
        <li data-limit="weekly" data-full={assist.sentWeek >= assist.weekCap ? "yes" : "no"}>
          {t.week(assist.sentWeek, assist.weekCap)}
        </li>
        <li data-limit="gap" data-wait={wait}>
          {notConnected ? t.gapNotConnected : wait > 0 ? t.gap(wait) : t.gapFree}
        </li>
        <li data-limit="notes" data-full={assist.notesUsedUp ? "yes" : "no"}>
          {t.notes(assist.notesMonth, assist.noteBudget)}
        </li>
      </ul>
      <form
        className="linkedin-budget"
        onSubmit={(e) => {
          e.preventDefault();
          if (budgetOK) void act("SetLinkedInNoteBudget", n).catch(() => undefined);
        }}
      >
        <label>
          {t.budget}
          <input name="budget" type="number" min={0} max={NoteBudgetMax} step={1} value={budget} onChange={(e) => setBudget(e.target.value)} />
        </label>
        <button type="submit" data-action="save-budget" disabled={!budgetOK}>
          {t.saveBudget}
        </button>
      </form>
    </section>
  );
}

// A text with its character count against the limit, saved on request.
function LimitedText({
  lang,
  name,
  label,
  value,
  max,
  saveLabel,
  save,
}: {
  lang: Lang;
  name: string;
  label: string;
  value: string;
  max: number;
  saveLabel: string;
  save: (text: string) => Promise<void>;
}) {
  const t = linkedInText[lang];
  const [text, setText] = useState(value);
  const [busy, setBusy] = useState(false);
  useEffect(() => setText(value), [value]);
  const problem = textProblem(text, max);
  const changed = text.trim() !== value.trim();
  return (
    <div className="limited-text" data-text={name}>
      <label>
        {label}
        <textarea name={name} value={text} onChange={(e) => setText(e.target.value)} />
      </label>
      <span className="count" data-count={name} data-over={problem === "long" ? "yes" : "no"}>
        {t.count(chars(text), max)}
      </span>
      {problem === "long" && <span className="hint">{t.tooLong(max)}</span>}
      <button
        type="button"
        data-action={`save-${name}`}
        disabled={busy || problem !== null || !changed}
        onClick={() => {
          setBusy(true);
          save(text).then(
            () => setBusy(false),
            () => setBusy(false),
          );
        }}
      >
        {saveLabel}
      </button>
    </div>
  );
}

function DraftCard({ lang, draft: d, assist, now, act }: { lang: Lang; draft: OutreachDraft; assist: LinkedInAssist | null; now: number; act: Act }) {
  const t = linkedInText[lang];
  const drafted = d.status === "drafted";
  const noteHold = assist ? inviteHold(assist, now, false) : null;
  const bareHold = assist ? inviteHold(assist, now, true) : null;
  const msgHold = messageHold(d);
  const stepBusy = !!assist?.step?.active;
  const noAddress = !d.recruiter.profileUrl;
  const why = drafted ? (noAddress ? t.messageHolds.no_address : noteHold ? t.holds[noteHold] : null) : null;
  return (
    <article className="draft-card" data-draft={d.id} data-status={d.status}>
      <header>
        <h3>{d.recruiter.name}</h3>
        {/* Shown as text, never followed from here: the LinkedIn window opens it. */}
        {d.recruiter.profileUrl && <p data-field="profile-url">{d.recruiter.profileUrl}</p>}
        <p>
          {d.recruiter.headline}
          {d.recruiter.company && ` · ${d.recruiter.company}`}
        </p>
        {d.job.jobId && <p data-field="job">{t.forJob(d.job.title, d.job.company)}</p>}
        <label>
          {t.status}
          <select name="status" value={d.status} onChange={(e) => void act("SetOutreachStatus", d.id, e.target.value).catch(() => undefined)}>
            {OutreachStatuses.map((s) => (
              <option key={s} value={s}>
                {t.statuses[s]}
              </option>
            ))}
          </select>
        </label>
        {d.withoutNote && <p data-field="without-note">{t.withoutNote}</p>}
      </header>
      <LimitedText lang={lang} name="note" label={t.note} value={d.note} max={NoteMax} saveLabel={t.saveNote} save={(text) => act("UpdateOutreachNote", d.id, text)} />
      {drafted && (
        <div className="draft-actions">
          <button type="button" data-action="open-invite" disabled={noAddress || noteHold !== null} onClick={() => void act("OpenOutreachAssist", d.id).catch(() => undefined)}>
            {t.openInvite}
          </button>
          <button type="button" data-action="open-bare" disabled={noAddress || bareHold !== null} onClick={() => void act("OpenOutreachInviteBare", d.id).catch(() => undefined)}>
            {t.openBare}
          </button>
          {why && (
            <p className="hint" data-hold={noAddress ? "no_address" : noteHold!}>
              {why}
            </p>
          )}
        </div>
      )}
      {(d.job.jobId || d.message) && (
        <>
          <LimitedText
            lang={lang}
            name="message"
            label={t.message}
            value={d.message}
            max={MessageMax}
            saveLabel={t.saveMessage}
            save={(text) => act("UpdateOutreachMessage", d.id, text)}
          />
          <div className="draft-actions">
            <button
              type="button"
              data-action="open-message"
              disabled={msgHold !== null || stepBusy || waitSeconds(assist?.nextOpenAt ?? null, now) > 0}
              onClick={() => void act("OpenOutreachMessage", d.id).catch(() => undefined)}
            >
              {t.openMessage}
            </button>
            {msgHold && (
              <p className="hint" data-message-hold={msgHold}>
                {msgHold === "sent" && d.messagedAt ? t.messagedAt(shownDate(d.messagedAt, lang)) : t.messageHolds[msgHold]}
              </p>
            )}
          </div>
        </>
      )}
      <button type="button" data-action="delete-draft" onClick={() => void act("DeleteOutreachDraft", d.id).catch(() => undefined)}>
        {t.remove}
      </button>
    </article>
  );
}
