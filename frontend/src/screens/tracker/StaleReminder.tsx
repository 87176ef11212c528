// The tracker's reminder for applications that have waited long in one
// stage: the likely next stages as one click each, or quiet for a week.
import { useState } from "react";
import type { Lang } from "../../lib/errors";
import type { TrackerStage } from "../../lib/normalize";
import { saveTrackerSnoozes, trackerSnoozes } from "../../lib/storage";
import { analytics } from "../../services";
import { daysWaiting, snoozed, StaleMoves, staleItems } from "./stale-data";
import type { TrackerItem } from "./tracker-data";
import { trackerText } from "./tracker-text";

const words = {
  en: {
    title: "Any news?",
    waiting: {
      applied: (who: string, days: number) => `You applied to ${who} ${days} days ago and nothing has moved since.`,
      replied: (who: string, days: number) => `${who} replied ${days} days ago and nothing has moved since.`,
      interview: (who: string, days: number) => `Your last interview step with ${who} was ${days} days ago.`,
    } as Record<string, (who: string, days: number) => string>,
    snooze: "Ask me next week",
  },
  "pt-BR": {
    title: "Alguma novidade?",
    waiting: {
      applied: (who: string, days: number) => `Você se candidatou a ${who} há ${days} dias e nada mudou desde então.`,
      replied: (who: string, days: number) => `${who} respondeu há ${days} dias e nada mudou desde então.`,
      interview: (who: string, days: number) => `Sua última etapa de entrevista com ${who} foi há ${days} dias.`,
    } as Record<string, (who: string, days: number) => string>,
    snooze: "Pergunte na semana que vem",
  },
};

export function StaleReminder({
  lang,
  items,
  onMove,
}: {
  lang: Lang;
  items: TrackerItem[];
  onMove: (it: TrackerItem, stage: TrackerStage) => void;
}) {
  const w = words[lang];
  const t = trackerText[lang];
  // Read again on every change of the page's own snoozes.
  const [snoozes, setSnoozes] = useState(trackerSnoozes);
  // Items moved from here: the board shows the move at once but learns its
  // new stage time only from the program, so they are left out meanwhile.
  const [moved, setMoved] = useState<ReadonlySet<string>>(new Set());
  const now = Date.now();
  const stale = staleItems(
    items.filter((it) => !moved.has(it.job.id)),
    now,
    snoozes,
  );
  if (stale.length === 0) return null;
  const snooze = (it: TrackerItem) => {
    const next = snoozed(trackerSnoozes(), it.job.id, Date.now(), new Set(items.map((x) => x.job.id)));
    saveTrackerSnoozes(next);
    setSnoozes(next);
    analytics.track("vivizev_stale_nudge_acted", { action: "snoozed" });
  };
  return (
    <section className="tracker-stale" aria-label={w.title}>
      <h2>{w.title}</h2>
      {stale.map((it) => (
        <div className="stale-item" key={it.job.id} data-stale={it.job.id} role="group">
          <p>{w.waiting[it.stage]?.(`${it.job.title} — ${it.job.company}`, daysWaiting(it, now))}</p>
          <p className="row">
            {(StaleMoves[it.stage] ?? []).map((stage) => (
              <button
                key={stage}
                type="button"
                className="secondary"
                data-stale-move={stage}
                onClick={() => {
                  analytics.track("vivizev_stale_nudge_acted", { action: stage });
                  setMoved((m) => new Set(m).add(it.job.id));
                  onMove(it, stage);
                }}
              >
                {t.stages[stage]}
              </button>
            ))}
            <button type="button" className="link" data-action="stale-snooze" onClick={() => snooze(it)}>
              {w.snooze}
            </button>
          </p>
        </div>
      ))}
    </section>
  );
}
