// The board picks' summary and the dashboard as Settings → Search shows
// them.
import { bool, list, num, record, text } from "../../lib/normalize";

export interface PicksView {
  count: number;
  learned: number;
  families: string[];
  countries: string[];
  // "none": nothing picked yet; "stale": picked for an earlier profile.
  status: string;
  updatedAt: number | null;
}

function time(v: unknown): number | null {
  const t = typeof v === "string" && v !== "" ? Date.parse(v) : NaN;
  return Number.isFinite(t) ? t : null;
}

export function picksView(v: unknown): PicksView | null {
  if (v === null || typeof v !== "object") return null;
  const r = record(v);
  return {
    count: num(r.count),
    learned: num(r.learned),
    families: list(r.families, text).filter(Boolean),
    countries: list(r.countries, text).filter(Boolean),
    status: text(r.status),
    updatedAt: time(r.updatedAt),
  };
}

// What the jobs came to, in the order a job moves through them: its status,
// but for the jobs whose sends say more (the program's "outcomes": every
// send recorded as sent among the applied, and a send that may have gone out
// apart from the failed). A new outcome of the program takes its place here
// and a label beside the others.
export const OutcomeOrder = ["new", "scored", "tailored", "queued", "applying", "applied", "may_have_been_sent", "filtered", "skipped", "tailor_failed", "failed"];

export interface DashboardView {
  // Jobs by outcome (each job once).
  counts: Record<string, number>;
  running: boolean;
  nextRunAt: number | null;
}

export function dashboardView(v: unknown): DashboardView {
  const r = record(v);
  const counts: Record<string, number> = {};
  for (const [k, n] of Object.entries(record(r.outcomes))) counts[k] = Math.max(0, num(n));
  return { counts, running: bool(r.running), nextRunAt: time(r.nextRunAt) };
}
