// Results are normalised on arrival: missing lists become empty lists,
// missing texts empty texts, unknown enumeration values a default.

export function list<T>(v: unknown, item?: (x: unknown) => T): T[] {
  if (!Array.isArray(v)) return [];
  return item ? v.map(item) : (v as T[]);
}

export function text(v: unknown): string {
  return typeof v === "string" ? v : "";
}

export function num(v: unknown, fallback = 0): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

export function bool(v: unknown): boolean {
  return v === true;
}

export function oneOf<T extends string>(v: unknown, allowed: readonly T[], fallback: T): T {
  return typeof v === "string" && (allowed as readonly string[]).includes(v) ? (v as T) : fallback;
}

export function record(v: unknown): Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

export const TrackerStages = [
  "filling",
  "saved",
  "sending",
  "ready",
  "applied",
  "replied",
  "interview",
  "offer",
  "rejected",
  "ghosted",
  "posting_closed",
] as const;
export type TrackerStage = (typeof TrackerStages)[number];

export function trackerStage(v: unknown): TrackerStage {
  return oneOf(v, TrackerStages, "ready");
}

// The tracker board's nine columns, in order, and the stages they hold.
export const BoardColumns = [
  "filling",
  "saved",
  "applied",
  "replied",
  "interview",
  "offer",
  "attention",
  "closed",
  "posting_closed",
] as const;
export type BoardColumn = (typeof BoardColumns)[number];

export function boardColumn(
  stage: TrackerStage,
  opts: { missingRequired?: boolean; needsAttention?: boolean } = {},
): BoardColumn {
  const active = stage === "filling" || stage === "saved" || stage === "sending" || stage === "ready";
  if (active && opts.needsAttention) return "attention";
  switch (stage) {
    case "filling":
    case "ready":
      return "filling";
    case "saved":
    case "sending":
      return opts.missingRequired && stage === "saved" ? "filling" : "saved";
    case "rejected":
    case "ghosted":
      return "closed";
    default:
      return stage;
  }
}
