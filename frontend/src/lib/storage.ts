// The page's own choices in the web view's local storage. Every key is
// optional: a missing or unreadable value means the default, and storage
// that cannot be read or written is ignored.

export const Keys = {
  theme: "zt.theme",
  zoom: "zt.zoom",
  language: "zt.language",
  rail: "zt.shell.rail",
  trackerView: "zt.vivizev.view",
  trackerSnooze: "zt.vivizev.snooze.v1",
  googleAsk: "zt.googleAsk.v1",
  bankGoalsAsked: "zt.bank.goalsAsked",
  sounds: "zt.sounds",
  soundFields: "zt.sounds.fields",
  analyticsOpened: "zt.analytics.opened",
  analyticsOpenedDay: "zt.analytics.openedDay",
  analyticsJobSalt: "zt.analytics.jobSalt.v1",
} as const;

// "zt.firstDryRun.v1:" + the signed-in user's id, or "anon".
export function firstDryRunKey(userId: string): string {
  return "zt.firstDryRun.v1:" + (userId || "anon");
}

// "zt.guide.v1:" + URI-encoded backend address + ":" + URI-encoded e-mail
// (lower case) or key prefix.
export function guideKey(backend: string, account: string): string {
  return "zt.guide.v1:" + encodeURIComponent(backend) + ":" + encodeURIComponent(account.toLowerCase());
}

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

function defaultStore(): KeyValueStore | null {
  try {
    return typeof window !== "undefined" ? window.localStorage : null;
  } catch {
    return null;
  }
}

let store: KeyValueStore | null | undefined;

// Tests hand in their own store.
export function useStore(s: KeyValueStore | null): void {
  store = s;
}

function current(): KeyValueStore | null {
  if (store === undefined) store = defaultStore();
  return store;
}

export function read(key: string): string | null {
  try {
    return current()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function write(key: string, value: string | null): void {
  try {
    const s = current();
    if (!s) return;
    if (value === null) s.removeItem(key);
    else s.setItem(key, value);
  } catch {
    // Full or refused storage: the choice lasts until the page closes.
  }
}

export function readJSON<T>(key: string, isValid: (v: unknown) => v is T): T | null {
  const raw = read(key);
  if (raw === null) return null;
  try {
    const v: unknown = JSON.parse(raw);
    return isValid(v) ? v : null;
  } catch {
    return null;
  }
}

// Typed readers with the defaults of each key.
export type ThemeChoice = "system" | "light" | "dark";
export function themeChoice(): ThemeChoice {
  const v = read(Keys.theme);
  return v === "light" || v === "dark" ? v : "system";
}

export type Language = "en" | "pt-BR";
export function storedLanguage(): Language | null {
  const v = read(Keys.language);
  return v === "en" || v === "pt-BR" ? v : null;
}

export function railCollapsed(): boolean {
  return read(Keys.rail) === "collapsed";
}

export type TrackerView = "board" | "list";
export function trackerView(): TrackerView {
  return read(Keys.trackerView) === "board" ? "board" : "list";
}

export function soundsOn(): boolean {
  return read(Keys.sounds) !== "off";
}

export function fieldSoundOn(): boolean {
  return read(Keys.soundFields) === "on";
}

// The tracker's snoozes: job id -> ISO 8601 time until which a stale item's
// reminder stays quiet. Entries that are not times are dropped.
export const SnoozeDays = 7;
export function trackerSnoozes(): Record<string, string> {
  const v = readJSON(Keys.trackerSnooze, (x): x is Record<string, unknown> =>
    typeof x === "object" && x !== null && !Array.isArray(x),
  );
  const out: Record<string, string> = {};
  if (!v) return out;
  for (const [id, when] of Object.entries(v)) {
    if (typeof when === "string" && !Number.isNaN(Date.parse(when))) out[id] = when;
  }
  return out;
}

export function saveTrackerSnoozes(snoozes: Record<string, string>): void {
  write(Keys.trackerSnooze, Object.keys(snoozes).length > 0 ? JSON.stringify(snoozes) : null);
}
