// Product analytics: every event is checked against a fixed catalogue of
// names and allowed properties; anything outside it is dropped. Texts are
// scrubbed, job ids are never sent (only salted job keys), and events of the
// first 10 s after the page loads are held and sent afterwards with the times
// at which they happened. The service address and key are configuration:
// with none configured nothing leaves the page.
import { Keys, read, write } from "./storage";

export type PropKind =
  | { t: "count" }
  | { t: "number" }
  | { t: "boolean" }
  | { t: "kind" }
  | { t: "key" }
  | { t: "oneOf"; values: readonly string[] };

const count = { t: "count" } as const;
const number = { t: "number" } as const;
const boolean = { t: "boolean" } as const;
const kind = { t: "kind" } as const;
const key = { t: "key" } as const;
const oneOf = (...values: string[]) => ({ t: "oneOf", values }) as const;

export const DurationBuckets = ["<10s", "10-30s", "30-60s", "1-5m", "5-15m", "15-60m", "1h+"] as const;
export const CountBuckets = ["0", "1", "2-3", "4-6", "7-10", "11+"] as const;
export const ScoreBuckets = ["none", "<50", "50-69", "70-84", "85+"] as const;

export const AdapterUpdateOutcomes = [
  "skipped_side_effects",
  "needs_approval",
  "no_update",
  "error",
  "updated_still_failing",
  "updated_and_filled",
] as const;

const Screens = oneOf("tracker", "jobs", "linkedin", "profile", "bank", "settings");
const GuideChapters = oneOf("account", "linkedin", "resume", "jobs", "tailor", "apply");

// Event name -> allowed properties. An event with an empty entry is sent by
// its name alone: any property a caller adds to it is dropped.
export const Catalogue: Record<string, Record<string, PropKind>> = {
  account_created: {},
  account_signed_in: {},
  adapter_update_retry: { adapter: kind, outcome: oneOf(...AdapterUpdateOutcomes) },
  app_activity: {},
  app_opened: { first_open: boolean, signed_in: boolean, auto_on: boolean },
  application_answers_saved: { job: key, count },
  application_attempted: { job: key, mode: oneOf("dry_run", "submit") },
  application_logged: { job: key },
  application_marked_applied: { job: key },
  application_run_completed: { job: key, mode: oneOf("dry_run", "submit"), duration: oneOf(...DurationBuckets) },
  application_run_failed: {
    job: key,
    mode: oneOf("dry_run", "submit"),
    reason: oneOf("busy", "restarting", "shutting_down", "offline", "job_not_found", "bad_mode", "error"),
  },
  application_run_started: { job: key, mode: oneOf("dry_run", "submit") },
  application_submit_outcome: {
    via: kind,
    board: kind,
    adapter: kind,
    adapter_version: kind,
    clicked: boolean,
    submitted: boolean,
    confirmation: kind,
    problem: kind,
    duration: oneOf(...DurationBuckets),
  },
  apply_copied: {},
  apply_document_language_changed: {},
  apply_drawer_closed: {},
  apply_site_opened: {},
  apply_tab_opened: {},
  auto_authorization_accepted: {},
  auto_mode_paused: {},
  auto_mode_resumed: {},
  batch_send_saved: { count },
  closed_postings_erased: { count },
  cover_letter_downloaded: {},
  vivizev_joined: {},
  vivizev_left: {},
  vivizev_postings_checked: { count },
  vivizev_stage_changed: {},
  vivizev_stage_undone: {},
  vivizev_stale_nudge_acted: { action: oneOf("replied", "interview", "offer", "rejected", "ghosted", "snoozed") },
  vivizev_view_changed: { view: oneOf("board", "list") },
  file_open_failed: {
    reason: oneOf("not_found", "outside_files", "opener_failed", "starting", "other"),
    file_kind: kind,
    ext: oneOf("pdf", "docx", "png", "txt", "md", "other"),
  },
  fill_reached: {},
  fill_saved: {},
  fill_started: {},
  first_dry_run_completed: {},
  first_jobs_shown: {},
  form_breakage: { ats: kind, adapter: kind, step: kind, what: kind, fallback: kind },
  guide_auto_started: {},
  guide_chapter_completed: { chapter: GuideChapters },
  guide_chapter_exited: { chapter: GuideChapters, step: count },
  guide_chapter_started: { chapter: GuideChapters },
  guide_hidden: {},
  guide_skipped: {},
  guide_step_reached: { chapter: GuideChapters, step: count },
  guide_welcome_answered: { answer: oneOf("tour", "later", "never") },
  inferred_apply_prompt_shown: {},
  inferred_apply_responded: {},
  interview_achievement_discarded: {},
  interview_achievement_saved: {},
  interview_ended: {},
  interview_started: {},
  job_added: {},
  job_link_opened: {},
  job_opened: {},
  job_queued: {},
  language_changed: { language: oneOf("en", "pt-BR") },
  linkedin_saving_allowed: {},
  linkedin_step_ended: {},
  linkedin_step_started: {},
  linkedin_suggestions_failed: {},
  linkedin_suggestions_generated: {},
  live_field_completed: {},
  manual_apply_signal: {},
  manual_field_copied: {},
  onboarding_completed: {},
  onboarding_part1_completed: {},
  onboarding_source_skipped: {},
  onboarding_step_viewed: {},
  pipeline_run_completed: {},
  pipeline_run_failed: {},
  profile_nudge_clicked: {},
  profile_nudge_dismissed: {},
  profile_nudge_shown: {},
  profile_part2_completed: {},
  profile_sync_preference_updated: {},
  queue_expiry_checked: {},
  recruiter_follow_up_started: {},
  resume_downloaded: {},
  resume_tailor_failed: {},
  resume_tailored: {},
  screen_viewed: { screen: Screens, tab: kind },
  send_confirmed: {},
  send_intent: {},
  sent_in_app: {},
  settings_opened: { tab: kind },
  sounds_toggled: { on: boolean, fields: boolean },
  suggestion_accepted: {},
  suggestion_dismissed: {},
  suggestion_edited: {},
  suggestion_shown: {},
  theme_changed: { theme: oneOf("system", "light", "dark") },
  vagas_postings_checked: { count },
  zoom_changed: { zoom: number },
};

// "live:track" names forwarded as their own events.
export const LiveTrackAllowList = ["batch_send_saved"] as const;

export type Props = Record<string, string | number | boolean>;

// Web addresses lose their query and fragment; e-mail addresses, key-like
// and token-like values are replaced.
export function scrubText(s: string): string {
  return s
    .replace(/\b((?:https?|wss?):\/\/[^\s?#]*)[?#]\S*/gi, "$1")
    .replace(/[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g, "[email]")
    .replace(/\b(?:sk|pk|rk|api|key|token)[-_][A-Za-z0-9_-]{8,}\b/gi, "[key]")
    .replace(/\b(?:Bearer|Basic)\s+[A-Za-z0-9._~+/=-]+/g, "[token]")
    .replace(/\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*/g, "[token]")
    .replace(/\b[A-Za-z0-9_-]*\d[A-Za-z0-9_-]*[A-Za-z][A-Za-z0-9_-]{22,}\b|\b[A-Fa-f0-9]{32,}\b/g, "[token]");
}

export function propFits(k: PropKind, v: unknown): boolean {
  switch (k.t) {
    case "count":
      return typeof v === "number" && Number.isFinite(v) && v >= 0;
    case "number":
      return typeof v === "number" && Number.isFinite(v);
    case "boolean":
      return typeof v === "boolean";
    case "kind":
      return typeof v === "string" && /^[A-Za-z0-9_.:+-]{1,48}$/.test(v);
    case "key":
      return typeof v === "string" && /^[0-9a-f]{16}$/.test(v);
    case "oneOf":
      return typeof v === "string" && k.values.includes(v);
  }
}

// The event as it may be sent, or null when its name is not in the
// catalogue. Properties that do not fit are dropped one by one.
export function validateEvent(name: string, props: Record<string, unknown> = {}): { name: string; props: Props } | null {
  const allowed = Object.prototype.hasOwnProperty.call(Catalogue, name) ? Catalogue[name] : undefined;
  if (!allowed) return null;
  const out: Props = {};
  for (const [p, raw] of Object.entries(props)) {
    const kindOf = Object.prototype.hasOwnProperty.call(allowed, p) ? allowed[p] : undefined;
    if (!kindOf) continue;
    const v = typeof raw === "string" ? scrubText(raw) : raw;
    if (propFits(kindOf, v)) out[p] = v as string | number | boolean;
  }
  return { name, props: out };
}

// cyrb53: a fast 53-bit string hash.
export function cyrb53(str: string, seed = 0): number {
  let h1 = 0xdeadbeef ^ seed;
  let h2 = 0x41c6ce57 ^ seed;
  for (let i = 0; i < str.length; i++) {
    const ch = str.charCodeAt(i);
    h1 = Math.imul(h1 ^ ch, 2654435761);
    h2 = Math.imul(h2 ^ ch, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507);
  h1 ^= Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507);
  h2 ^= Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return 4294967296 * (2097151 & h2) + (h1 >>> 0);
}

function last8(n: number): string {
  return n.toString(16).padStart(14, "0").slice(-8);
}

// 16 hex digits from the job id and the installation's salt.
export function jobKeyWith(salt: string, jobId: string): string {
  const s = salt + "|" + jobId;
  return last8(cyrb53(s, 1)) + last8(cyrb53(s, 2));
}

export function isSalt(v: string | null): v is string {
  return v !== null && /^[0-9a-f]{32}$/.test(v);
}

export function newSalt(
  random: (b: Uint8Array<ArrayBuffer>) => void = (b) => void crypto.getRandomValues(b),
): string {
  const b = new Uint8Array(new ArrayBuffer(16));
  random(b);
  return Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
}

// The installation's salt, made once.
export function jobSalt(): string {
  const v = read(Keys.analyticsJobSalt);
  if (isSalt(v)) return v;
  const salt = newSalt();
  write(Keys.analyticsJobSalt, salt);
  return salt;
}

export function jobKey(jobId: string): string {
  return jobKeyWith(jobSalt(), jobId);
}

export function durationBucket(seconds: number): (typeof DurationBuckets)[number] {
  if (seconds < 10) return "<10s";
  if (seconds < 30) return "10-30s";
  if (seconds < 60) return "30-60s";
  if (seconds < 300) return "1-5m";
  if (seconds < 900) return "5-15m";
  if (seconds < 3600) return "15-60m";
  return "1h+";
}

export function countBucket(n: number): (typeof CountBuckets)[number] {
  if (n <= 0) return "0";
  if (n === 1) return "1";
  if (n <= 3) return "2-3";
  if (n <= 6) return "4-6";
  if (n <= 10) return "7-10";
  return "11+";
}

export function scoreBucket(score: number | null | undefined): (typeof ScoreBuckets)[number] {
  if (score === null || score === undefined || !Number.isFinite(score)) return "none";
  if (score < 50) return "<50";
  if (score < 70) return "50-69";
  if (score < 85) return "70-84";
  return "85+";
}

export interface SentEvent {
  name: string;
  props: Props;
  at: number; // epoch milliseconds when it happened
}

export const HoldMs = 10_000;
export const HoldMax = 200;

export type Transport = (events: SentEvent[]) => Promise<void>;

// The configured service, or null (nothing is sent).
export function configuredTransport(): Transport | null {
  const url = import.meta.env.VITE_ANALYTICS_URL as string | undefined;
  const apiKey = import.meta.env.VITE_ANALYTICS_KEY as string | undefined;
  if (!url || !apiKey) return null;
  return async (events) => {
    await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({
        api_key: apiKey,
        batch: events.map((e) => ({ event: e.name, properties: e.props, timestamp: new Date(e.at).toISOString() })),
      }),
    });
  };
}

export class Analytics {
  private held: SentEvent[] = [];
  private holding = true;

  constructor(
    private readonly transport: Transport | null,
    private readonly now: () => number = () => Date.now(),
    schedule: (fn: () => void, ms: number) => void = (fn, ms) => void setTimeout(fn, ms),
  ) {
    schedule(() => this.release(), HoldMs);
  }

  track(name: string, props?: Record<string, unknown>): boolean {
    try {
      const e = validateEvent(name, props);
      if (!e) return false;
      const sent: SentEvent = { ...e, at: this.now() };
      if (this.holding) {
        if (this.held.length < HoldMax) this.held.push(sent);
        return true;
      }
      this.send([sent]);
      return true;
    } catch {
      return false;
    }
  }

  private release(): void {
    this.holding = false;
    const batch = this.held;
    this.held = [];
    if (batch.length) this.send(batch);
  }

  private send(events: SentEvent[]): void {
    if (!this.transport) return;
    try {
      void this.transport(events).catch(() => {});
    } catch {
      // Analytics never raise errors into the page.
    }
  }
}

// Program events that only feed analytics.
export function analyticsOfEvent(event: string, payload: unknown): { name: string; props: Record<string, unknown> } | null {
  const p = typeof payload === "object" && payload !== null ? (payload as Record<string, unknown>) : {};
  switch (event) {
    case "apply:breakage":
      return { name: "form_breakage", props: { ats: p.ats, adapter: p.adapter, step: p.step, what: p.what, fallback: p.fallback } };
    case "apply:outcome": {
      const seconds = typeof p.duration_s === "number" ? p.duration_s : NaN;
      return {
        name: "application_submit_outcome",
        props: {
          via: p.via,
          board: p.board,
          adapter: p.adapter,
          adapter_version: p.adapter_version,
          clicked: p.clicked,
          submitted: p.submitted,
          confirmation: p.confirmation,
          problem: p.problem,
          duration: Number.isFinite(seconds) ? durationBucket(seconds) : undefined,
        },
      };
    }
    case "apply:adapter-update":
      if (typeof p.outcome !== "string" || !(AdapterUpdateOutcomes as readonly string[]).includes(p.outcome)) return null;
      return { name: "adapter_update_retry", props: { adapter: p.adapter, outcome: p.outcome } };
    case "live:track": {
      const name = p.name;
      if (typeof name !== "string" || !(LiveTrackAllowList as readonly string[]).includes(name)) return null;
      const props = typeof p.props === "object" && p.props !== null ? (p.props as Record<string, unknown>) : {};
      return { name, props };
    }
  }
  return null;
}

// "YYYY-MM-DD" in local time.
export function localDay(d: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// Whether "app_opened" is due: always when the page starts, else only on a
// later local day than the one recorded.
export function appOpenedDue(atStart: boolean, now = new Date()): boolean {
  const last = read(Keys.analyticsOpenedDay);
  return atStart || last === null || last < localDay(now);
}

// Sends "app_opened" when the page starts, and again on focus or when it
// becomes visible on a later local day than the one recorded.
export function trackAppOpened(
  a: Analytics,
  extra: { signed_in?: boolean; auto_on?: boolean },
  atStart: boolean,
  now = new Date(),
): boolean {
  if (!appOpenedDue(atStart, now)) return false;
  const today = localDay(now);
  const first = read(Keys.analyticsOpened) !== "1";
  a.track("app_opened", { first_open: first, ...extra });
  write(Keys.analyticsOpened, "1");
  write(Keys.analyticsOpenedDay, today);
  return true;
}
