// The LinkedIn screen's statistics tab: the user's LinkedIn numbers of the
// last year with a fresh read (and the daily automatic one when the tab
// opens), the check for invitations LinkedIn shows as accepted with the
// recruiters now ready for a message, and the outreach funnel.
import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, errorText, type Lang } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import type { SectionProps } from "./linkedin-types";
import { draftsOf, type OutreachDraft } from "./linkedin-data";
import {
  type AcceptanceCheck,
  acceptanceOf,
  change,
  diagnosticSaved,
  type LinkedInStatsView,
  newestFirst,
  type OutreachStats,
  outreachStatsOf,
  percent,
  shownNumber,
  StatKeys,
  statsOf,
  statsWords,
} from "./linkedin-stats-data";
import { shownDate } from "./linkedin-text";

export function LinkedInStats({ lang }: SectionProps) {
  const [funnel, setFunnel] = useState<OutreachStats | null>(null);
  const [funnelError, setFunnelError] = useState<string | null>(null);
  const loadFunnel = useCallback(() => {
    call<unknown>("GetOutreachStats").then(
      (v) => {
        setFunnel(outreachStatsOf(v));
        setFunnelError(null);
      },
      (e) => setFunnelError(errorSentence(e, lang)),
    );
  }, [lang]);
  useEffect(loadFunnel, [loadFunnel]);
  return (
    <div className="linkedin-stats-tab">
      <StatsPanel lang={lang} />
      <Acceptances lang={lang} onChecked={loadFunnel} />
      <Funnel lang={lang} funnel={funnel} error={funnelError} />
    </div>
  );
}

function StatsPanel({ lang }: { lang: Lang }) {
  const w = statsWords[lang];
  const [view, setView] = useState<LinkedInStatsView | null>(null);
  const [reading, setReading] = useState(false);
  const [error, setError] = useState<{ text: string; diagnostic: boolean } | null>(null);
  const live = useRef(true);
  const read = useCallback(
    (binding: "MaybeRefreshLinkedInStats" | "RefreshLinkedInStats") => {
      setReading(true);
      setError(null);
      call<unknown>(binding).then(
        (v) => {
          if (!live.current) return;
          setView(statsOf(v));
          setReading(false);
        },
        (e) => {
          if (!live.current) return;
          setReading(false);
          const sentence = errorSentence(e, lang);
          if (sentence) setError({ text: sentence, diagnostic: diagnosticSaved(errorText(e)) });
          // A refused read leaves the stored readings to show.
          if (binding === "RefreshLinkedInStats") return;
          call<unknown>("GetLinkedInStats").then((v) => live.current && setView(statsOf(v)), () => {});
        },
      );
    },
    [lang],
  );
  useEffect(() => {
    live.current = true;
    read("MaybeRefreshLinkedInStats");
    return () => {
      live.current = false;
    };
    // Once when the tab opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const rows = view ? newestFirst(view.snapshots) : [];
  return (
    <section className="linkedin-stats" aria-label={w.stats} data-reading={reading ? "yes" : "no"}>
      <h2>{w.stats}</h2>
      {view && (
        <p className="linkedin-stats-last" data-last-at={view.lastAt ?? ""}>
          {view.lastAt ? w.lastAt(shownDate(view.lastAt, lang)) : w.never}
        </p>
      )}
      {view && view.snapshots.length > 0 && (
        <ul className="linkedin-stats-latest">
          {StatKeys.map((k) => {
            const d = change(view.snapshots, k);
            return (
              <li key={k} data-stat={k}>
                <span className="label">{w.labels[k]}</span>{" "}
                <strong data-field="value">{shownNumber(rows[0].numbers[k], lang)}</strong>
                {d !== null && d !== 0 && (
                  <span className="muted" data-field="change">
                    {" "}
                    ({d > 0 ? "+" : "−"}
                    {shownNumber(Math.abs(d), lang)})
                  </span>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {view && view.missing.length > 0 && (
        <p className="linkedin-stats-missing" data-missing={view.missing.join(" ")}>
          {w.missing(view.missing.map((k) => w.labels[k]))}
        </p>
      )}
      {view && view.note && <p className="linkedin-stats-note">{w.note(view.note)}</p>}
      <button type="button" data-action="refresh-linkedin-stats" disabled={reading} onClick={() => read("RefreshLinkedInStats")}>
        {reading ? w.reading : w.refresh}
      </button>
      {error && (
        <div className="linkedin-stats-error" data-diagnostic={error.diagnostic ? "yes" : "no"}>
          <InlineError text={error.text} />
          {error.diagnostic && <p className="muted">{w.diagnostic}</p>}
        </div>
      )}
      {view && view.snapshots.length === 0 && <p className="muted">{w.empty}</p>}
      {rows.length > 0 && (
        <table className="linkedin-stats-history">
          <thead>
            <tr>
              <th scope="col">{w.taken}</th>
              {StatKeys.map((k) => (
                <th key={k} scope="col">
                  {w.labels[k]}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((s, i) => (
              <tr key={`${s.takenAt}-${i}`} data-taken-at={s.takenAt}>
                <td>{shownDate(s.takenAt, lang)}</td>
                {StatKeys.map((k) => (
                  <td key={k} data-stat={k}>
                    {shownNumber(s.numbers[k], lang)}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

function Acceptances({ lang, onChecked }: { lang: Lang; onChecked: () => void }) {
  const w = statsWords[lang];
  const [result, setResult] = useState<AcceptanceCheck | null>(null);
  const [drafts, setDrafts] = useState<OutreachDraft[]>([]);
  const [checking, setChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const check = () => {
    setChecking(true);
    setError(null);
    call<unknown>("CheckAcceptances")
      .then(async (v) => {
        const r = acceptanceOf(v);
        // The ready drafts are named from the draft list.
        const list = r.messages.length > 0 ? draftsOf(await call<unknown>("ListOutreachDrafts")) : [];
        setResult(r);
        setDrafts(list);
        onChecked();
      })
      .catch((e) => setError(errorSentence(e, lang)))
      .finally(() => setChecking(false));
  };
  const ready = result ? result.messages.map((id) => drafts.find((d) => d.id === id)).filter((d): d is OutreachDraft => !!d) : [];
  return (
    <section className="linkedin-acceptances" aria-label={w.acceptances}>
      <h2>{w.acceptances}</h2>
      <button type="button" data-action="check-acceptances" disabled={checking} onClick={check}>
        {checking ? w.checking : w.check}
      </button>
      {result && (
        <div className="linkedin-acceptance-result" data-page={result.page} data-accepted={result.accepted.length}>
          <p data-field="seen">{w.seen(result.seen)}</p>
          <p data-field="accepted">{w.accepted(result.accepted.length)}</p>
          {result.page === "sent" && <p data-field="pending">{w.pending(result.pending)}</p>}
          <h3>{w.ready}</h3>
          {ready.length === 0 ? (
            <p className="muted" data-field="none-ready">
              {w.noneReady}
            </p>
          ) : (
            <ul className="linkedin-ready">
              {ready.map((d) => (
                <li key={d.id} data-draft={d.id} data-new={result.accepted.includes(d.id) ? "yes" : "no"}>
                  <strong>{d.recruiter.name}</strong>
                  {d.job.title && (
                    <span className="muted">
                      {" "}
                      · {d.job.title}
                      {d.job.company ? ` — ${d.job.company}` : ""}
                    </span>
                  )}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      <InlineError text={error} />
    </section>
  );
}

function Funnel({ lang, funnel, error }: { lang: Lang; funnel: OutreachStats | null; error: string | null }) {
  const w = statsWords[lang];
  return (
    <section className="linkedin-funnel" aria-label={w.funnel}>
      <h2>{w.funnel}</h2>
      {funnel && (
        <dl>
          {(
            [
              ["contacted", w.contacted, shownNumber(funnel.contacted, lang)],
              ["accepted", w.acceptedCount, shownNumber(funnel.accepted, lang)],
              ["replied", w.replied, shownNumber(funnel.replied, lang)],
              ["rate", w.rate, percent(funnel.acceptRate, lang)],
            ] as const
          ).map(([field, label, value]) => (
            <div key={field} data-field={field}>
              <dt>{label}</dt>
              <dd>{value}</dd>
            </div>
          ))}
        </dl>
      )}
      <InlineError text={error} />
    </section>
  );
}
