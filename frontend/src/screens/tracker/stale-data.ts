// The tracker's reminder for stale applications: an application that has
// sat in "applied", "replied" or "interview" for two weeks without a move
// probably moved on outside the program. The reminder offers the stages it
// most likely went to, or to ask again in a week; a snooze is kept per job
// in the page's storage ("zt.vivizev.snooze.v1") and lasts 7 days.
import type { TrackerStage } from "../../lib/normalize";
import { SnoozeDays } from "../../lib/storage";
import type { TrackerItem } from "./tracker-data";

export const StaleDays = 14;
const Day = 86_400_000;
// At most this many reminders at a time, the longest waiting first.
export const StaleShown = 3;

// The moves the reminder offers for an item of each stage it watches.
export const StaleMoves: Partial<Record<TrackerStage, readonly TrackerStage[]>> = {
  applied: ["replied", "rejected", "ghosted"],
  replied: ["interview", "rejected", "ghosted"],
  interview: ["offer", "rejected", "ghosted"],
};

// When the item entered its stage, in epoch milliseconds; null when not
// known (the zero time, or anything that is no time).
function since(it: TrackerItem): number | null {
  const t = Date.parse(it.stageChangedAt);
  return Number.isFinite(t) && t > 0 ? t : null;
}

// Whole days the item has waited in its stage.
export function daysWaiting(it: TrackerItem, now: number): number {
  const t = since(it);
  return t === null ? 0 : Math.floor((now - t) / Day);
}

// The items to remind of now, longest waiting first: a watched stage
// entered at least StaleDays ago, and no snooze that still runs.
export function staleItems(items: TrackerItem[], now: number, snoozes: Record<string, string>): TrackerItem[] {
  return items
    .filter((it) => {
      if (!StaleMoves[it.stage]) return false;
      const t = since(it);
      if (t === null || now - t < StaleDays * Day) return false;
      const until = Date.parse(snoozes[it.job.id] ?? "");
      return !(Number.isFinite(until) && until > now);
    })
    .sort((a, b) => (since(a) ?? 0) - (since(b) ?? 0))
    .slice(0, StaleShown);
}

// The snoozes with this job's added (quiet for 7 days from now), and
// without those that ran out or whose job left the board.
export function snoozed(snoozes: Record<string, string>, jobId: string, now: number, onBoard: Set<string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [id, until] of Object.entries(snoozes)) {
    if (onBoard.has(id) && Date.parse(until) > now) out[id] = until;
  }
  out[jobId] = new Date(now + SnoozeDays * Day).toISOString();
  return out;
}
