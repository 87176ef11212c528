// The profile sync as Settings → Account shows it: the status the program
// answers, normalised, and what the screen makes of it.
import { bool, list, num, oneOf, record, text } from "../../lib/normalize";

export interface SyncSummary {
  experiences: number;
  education: number;
  skills: number;
  answers: number;
  preferences: number;
  bank: number;
}

export const SyncSections = ["answers", "bank", "basics", "education", "experience", "preferences", "skills"] as const;
export type SyncSection = (typeof SyncSections)[number];

export interface SyncConflictView {
  localUpdatedAt: string;
  serverUpdatedAt: string;
  serverDevice: string;
  serverVersion: number;
  local: SyncSummary;
  server: SyncSummary;
  differences: SyncSection[];
  serverIsThisDevice: boolean;
  localOS: string;
  canMerge: boolean;
  cause: "other_account" | "both_changed" | "unknown_base";
}

export interface SyncBackupView {
  replaced: "local" | "server";
  at: string;
  summary: SyncSummary;
}

export interface SyncStatusView {
  enabled: boolean;
  available: boolean;
  lastSyncedAt: string;
  conflict: SyncConflictView | null;
  other: { name: string } | null;
  undo: SyncBackupView | null;
  deletedElsewhere: boolean;
  error: string;
}

export const SyncOutcomes = ["off", "unavailable", "in_sync", "uploaded", "restored", "conflict", "deleted", "none", "other_account"] as const;
export type SyncOutcome = (typeof SyncOutcomes)[number];

export interface SyncResultView {
  outcome: SyncOutcome;
  name: string;
  status: SyncStatusView;
}

// The zero time ("0001-…") is no time.
export function syncTime(v: unknown): string {
  const t = text(v);
  return t && !t.startsWith("0001-") ? t : "";
}

export function syncSummary(v: unknown): SyncSummary {
  const r = record(v);
  return {
    experiences: num(r.experiences),
    education: num(r.education),
    skills: num(r.skills),
    answers: num(r.answers),
    preferences: num(r.preferences),
    bank: num(r.bank),
  };
}

function conflictView(v: unknown): SyncConflictView | null {
  if (v === null || typeof v !== "object") return null;
  const r = record(v);
  return {
    localUpdatedAt: syncTime(r.localUpdatedAt),
    serverUpdatedAt: syncTime(r.serverUpdatedAt),
    serverDevice: text(r.serverDevice),
    serverVersion: num(r.serverVersion),
    local: syncSummary(r.local),
    server: syncSummary(r.server),
    // Sections this page does not know are left out rather than shown raw.
    differences: list(r.differences, text).filter((d): d is SyncSection => (SyncSections as readonly string[]).includes(d)),
    serverIsThisDevice: bool(r.serverIsThisDevice),
    localOS: text(r.localOS),
    canMerge: bool(r.canMerge),
    cause: oneOf(r.cause, ["other_account", "both_changed", "unknown_base"] as const, "unknown_base"),
  };
}

export function syncStatusView(v: unknown): SyncStatusView {
  const r = record(v);
  const other = r.other !== null && typeof r.other === "object" ? { name: text(record(r.other).name) } : null;
  const u = r.undo !== null && typeof r.undo === "object" ? record(r.undo) : null;
  return {
    enabled: bool(r.enabled),
    available: bool(r.available),
    lastSyncedAt: syncTime(r.lastSyncedAt),
    conflict: conflictView(r.conflict),
    other,
    undo: u && syncTime(u.at) ? { replaced: oneOf(u.replaced, ["local", "server"] as const, "local"), at: syncTime(u.at), summary: syncSummary(u.summary) } : null,
    deletedElsewhere: bool(r.deletedElsewhere),
    error: text(r.error),
  };
}

export function syncResultView(v: unknown): SyncResultView {
  const r = record(v);
  return { outcome: oneOf(r.outcome, SyncOutcomes, "in_sync"), name: text(r.name), status: syncStatusView(r.status) };
}

// What the sync part of the screen leads with, most pressing first: a
// choice waiting for the user, then why nothing syncs, then the last sync.
export type SyncShown = "conflict" | "other" | "deleted" | "off" | "error" | "offline" | "synced" | "never";

export function syncShown(s: SyncStatusView): SyncShown {
  if (s.enabled && s.conflict) return "conflict";
  if (s.enabled && s.other) return "other";
  if (s.deletedElsewhere) return "deleted";
  if (!s.enabled) return "off";
  if (s.error) return "error";
  if (!s.available) return "offline";
  return s.lastSyncedAt ? "synced" : "never";
}

// The rows of a conflict's side-by-side counts: only the counts that differ,
// so the user sees at a glance where the two copies part.
export function summaryRows(local: SyncSummary, server: SyncSummary): { key: keyof SyncSummary; local: number; server: number }[] {
  const keys: (keyof SyncSummary)[] = ["experiences", "education", "skills", "answers", "preferences", "bank"];
  return keys.filter((k) => local[k] !== server[k]).map((k) => ({ key: k, local: local[k], server: server[k] }));
}

// A backup made at `at` can be put back until seven days later.
export const BackupLifeMs = 7 * 24 * 3600 * 1000;
export function undoUntil(at: string): string {
  const t = Date.parse(at);
  return Number.isFinite(t) ? new Date(t + BackupLifeMs).toISOString() : "";
}
