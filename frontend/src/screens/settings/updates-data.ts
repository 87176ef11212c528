// The update part of Settings → App: the updater's state as it arrives
// (from GetUpdateState, CheckForUpdates and the "update:state" event) and
// what the screen offers for it.
import type { Lang } from "../../lib/errors";
import { bool, num, oneOf, record, text } from "../../lib/normalize";

export const UpdateStatuses = [
  "idle",
  "disabled",
  "checking",
  "error",
  "up_to_date",
  "available",
  "downloading",
  "waiting",
  "ready",
] as const;
export type UpdateStatus = (typeof UpdateStatuses)[number];

export interface UpdateView {
  currentVersion: string;
  enabled: boolean;
  disabledReason: string;
  autoCheck: boolean;
  status: UpdateStatus;
  latestVersion: string;
  notes: string;
  releaseUrl: string;
  install: string;
  selfUpdate: boolean;
  action: "download" | "terminal" | "restart" | "";
  progress: number;
  error: string;
  note: string;
  lastChecked: string;
}

export function updateView(v: unknown): UpdateView {
  const r = record(v);
  const progress = num(r.progress);
  return {
    currentVersion: text(r.currentVersion),
    enabled: bool(r.enabled),
    disabledReason: text(r.disabledReason),
    autoCheck: bool(r.autoCheck),
    // An unknown status is shown as a disabled updater: nothing is offered.
    status: oneOf(r.status, UpdateStatuses, "disabled"),
    latestVersion: text(r.latestVersion),
    notes: text(r.notes),
    releaseUrl: text(r.releaseUrl),
    install: text(r.install),
    selfUpdate: bool(r.selfUpdate),
    action: oneOf(r.action, ["download", "terminal", "restart", ""] as const, ""),
    progress: Math.min(1, Math.max(0, progress)),
    error: text(r.error),
    note: text(r.note),
    lastChecked: text(r.lastChecked),
  };
}

// What the screen offers for a state.
export interface UpdateOffers {
  check: boolean; // "Check now"
  restart: boolean; // "Restart to install"
  releasePage: boolean; // "Open the release page"
  progress: number | null; // a bar while downloading or waiting
}

export function updateOffers(u: UpdateView): UpdateOffers {
  const busy = u.status === "checking" || u.status === "downloading" || u.status === "waiting";
  return {
    check: u.enabled && u.status !== "disabled" && !busy,
    restart: u.status === "ready",
    // The terminal update is never offered here: this system has none.
    releasePage: u.status === "available" && u.action === "download",
    progress: u.status === "downloading" || u.status === "waiting" ? u.progress : null,
  };
}

const words = {
  en: {
    idle: "Updates have not been checked yet.",
    checking: "Checking for updates…",
    error: "The last check for updates failed.",
    up_to_date: "Kestrova is up to date.",
    available: (v: string) => `Version ${v} is available.`,
    downloading: (v: string, p: number) => `Downloading version ${v}: ${p}%`,
    waiting: (v: string) =>
      `Version ${v} is downloaded. It installs once the applications being sent have finished.`,
    ready: (v: string) => `Version ${v} is ready. Restart Kestrova to finish installing it.`,
    disabled: "This copy does not update itself.",
    lastChecked: (d: string) => `Last checked ${d}.`,
  },
  "pt-BR": {
    idle: "Ainda não houve busca por atualizações.",
    checking: "Procurando atualizações…",
    error: "A última busca por atualizações falhou.",
    up_to_date: "O Kestrova está atualizado.",
    available: (v: string) => `A versão ${v} está disponível.`,
    downloading: (v: string, p: number) => `Baixando a versão ${v}: ${p}%`,
    waiting: (v: string) =>
      `A versão ${v} foi baixada. Ela é instalada quando terminarem as candidaturas em envio.`,
    ready: (v: string) => `A versão ${v} está pronta. Reinicie o Kestrova para terminar a instalação.`,
    disabled: "Esta cópia não se atualiza sozinha.",
    lastChecked: (d: string) => `Última busca em ${d}.`,
  },
};

// The one line that says where the updater stands.
export function updateSummary(u: UpdateView, lang: Lang): string {
  const w = words[lang];
  const pct = Math.floor(u.progress * 100);
  switch (u.status) {
    case "idle":
      return w.idle;
    case "checking":
      return w.checking;
    case "error":
      return w.error;
    case "up_to_date":
      return w.up_to_date;
    case "available":
      return w.available(u.latestVersion);
    case "downloading":
      return w.downloading(u.latestVersion, pct);
    case "waiting":
      return w.waiting(u.latestVersion);
    case "ready":
      return w.ready(u.latestVersion);
    case "disabled":
      return w.disabled;
  }
}

// "Last checked …" in the interface language's date and time; empty before
// the first check or for a time that does not read.
export function lastCheckedLine(u: UpdateView, lang: Lang): string {
  if (!u.lastChecked) return "";
  const t = new Date(u.lastChecked);
  if (Number.isNaN(t.getTime())) return "";
  const when = t.toLocaleString(lang, { dateStyle: "medium", timeStyle: "short" });
  return words[lang].lastChecked(when);
}
