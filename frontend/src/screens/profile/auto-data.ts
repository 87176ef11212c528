// Auto mode as the Profile screen's automation tab shows it: the status the
// program sends (also as "auto:status"), the settings kept in the profile,
// and the jobs auto mode leaves to the user.
import type { Lang } from "../../lib/errors";
import { bool, list, num, record, text } from "../../lib/normalize";

export interface AutoWording {
  version: string;
  title: string;
  points: string[];
  agree: string;
}

export interface AutoStatus {
  mode: string;
  authorized: boolean;
  authorizedAt: string;
  reconfirm: boolean;
  authorization: AutoWording;
  on: boolean;
  paused: boolean;
  pauseReason: string;
  pauseText: string;
  pausedAt: string;
  sending: boolean;
  nextSendAt: string;
  sentToday: number;
  applyYourself: number;
}

export function autoStatus(v: unknown): AutoStatus {
  const s = record(v);
  const w = record(s.authorization);
  return {
    mode: text(s.mode) === "auto" ? "auto" : "companion",
    authorized: bool(s.authorized),
    authorizedAt: text(s.authorizedAt),
    reconfirm: bool(s.reconfirm),
    authorization: {
      version: text(w.version),
      title: text(w.title),
      points: list(w.points, text).filter((p) => p !== ""),
      agree: text(w.agree),
    },
    on: bool(s.on),
    paused: bool(s.paused),
    pauseReason: text(s.pauseReason),
    pauseText: text(s.pauseText),
    pausedAt: text(s.pausedAt),
    sending: bool(s.sending),
    nextSendAt: text(s.nextSendAt),
    sentToday: Math.max(0, Math.floor(num(s.sentToday))),
    applyYourself: Math.max(0, Math.floor(num(s.applyYourself))),
  };
}

// Where auto mode stands, in the order that decides it: a pause shows
// whatever the mode, then the mode, then the consent, then whether a send
// runs at the time `now` (ms since the epoch).
export type AutoPhase = "paused" | "off" | "needs_ok" | "sending" | "on";

export function autoPhase(s: AutoStatus, now: number): AutoPhase {
  if (s.paused) return "paused";
  if (s.mode !== "auto") return "off";
  if (!s.authorized) return "needs_ok";
  return sendsAt(s) <= now ? "sending" : "on";
}

// The program's "sending" is a batch that runs: it chooses a job, waits a
// few minutes for the send it planned ("nextSendAt"), sends, and chooses
// again with no planned time until its next wait. A send runs from the
// planned time on, while the batch still holds it; Infinity: none runs or
// is planned.
export function sendsAt(s: AutoStatus): number {
  if (!s.sending || !s.nextSendAt) return Infinity;
  const at = Date.parse(s.nextSendAt);
  return Number.isFinite(at) ? at : Infinity;
}

// The planned time of the next send while a batch waits for it, else "".
export function nextSendWaited(s: AutoStatus, now: number): string {
  const at = sendsAt(s);
  return Number.isFinite(at) && at > now ? s.nextSendAt : "";
}

// The settings auto mode works with, kept in the profile's "automation".
export interface AutoSettings {
  on: boolean;
  dailyApplyCap: number;
  autoThreshold: number;
  companyLimit: number;
}

// The settings in force, as the program reads them: defaults for an unset
// record, values brought into range.
export function autoSettingsOf(profile: Record<string, unknown>): AutoSettings {
  const a = record(profile.automation);
  const unset =
    !num(a.dailyApplyCap) &&
    !text(a.approvalMode) &&
    !num(a.autoThreshold) &&
    !bool(a.outreachEnabled) &&
    !num(a.outreachDailyCap) &&
    !text(a.mode) &&
    !num(a.companyLimit);
  if (unset) return { on: false, dailyApplyCap: 10, autoThreshold: 75, companyLimit: 1 };
  const cap = num(a.dailyApplyCap);
  const threshold = num(a.autoThreshold);
  const limit = num(a.companyLimit);
  return {
    on: text(a.mode) === "auto",
    dailyApplyCap: cap > 0 ? cap : 10,
    autoThreshold: threshold <= 0 ? 75 : Math.min(threshold, 100),
    companyLimit: limit <= 0 ? 1 : Math.min(limit, 2),
  };
}

// The profile with the tab's settings; the other automation settings stay,
// and an unset record gets the defaults of the ones this tab does not show.
export function withAutoSettings(profile: Record<string, unknown>, s: AutoSettings): Record<string, unknown> {
  const a = record(profile.automation);
  const keep = Object.keys(a).length > 0 ? a : { approvalMode: "review_batch", outreachEnabled: false, outreachDailyCap: 15 };
  return {
    ...profile,
    automation: {
      ...keep,
      mode: s.on ? "auto" : "companion",
      dailyApplyCap: s.dailyApplyCap,
      autoThreshold: s.autoThreshold,
      companyLimit: s.companyLimit,
    },
  };
}

// What is wrong with typed settings; null when they can be saved.
export function autoSettingsProblem(s: AutoSettings, lang: Lang): string | null {
  const pt = lang === "pt-BR";
  if (!Number.isInteger(s.dailyApplyCap) || s.dailyApplyCap < 1) {
    return pt ? "O limite diário precisa ser um número inteiro a partir de 1." : "The daily limit must be a whole number of 1 or more.";
  }
  if (!Number.isInteger(s.autoThreshold) || s.autoThreshold < 1 || s.autoThreshold > 100) {
    return pt ? "A nota mínima precisa ser um número inteiro de 1 a 100." : "The lowest score must be a whole number from 1 to 100.";
  }
  if (s.companyLimit !== 1 && s.companyLimit !== 2) {
    return pt ? "Escolha 1 ou 2 candidaturas por empresa." : "Choose 1 or 2 applications per company.";
  }
  return null;
}

export interface YourselfRow {
  id: string;
  title: string;
  company: string;
  reason: string;
}

export function yourselfRows(v: unknown): YourselfRow[] {
  return list(v, (x) => {
    const r = record(x);
    const j = record(r.job);
    return { id: text(j.id), title: text(j.title), company: text(j.company), reason: text(r.reason) };
  }).filter((r) => r.id !== "");
}

const reasons: Record<Lang, Record<string, string>> = {
  en: {
    unsupported: "Kestrova can't fill this site's form by itself",
    eligibility: "a requirement of the posting may leave you out",
    login: "the site asks you to sign in or create an account",
    captcha: "the site shows a captcha",
    form: "the form asks what only you can answer",
    review: "an updated form filler waits for your review",
  },
  "pt-BR": {
    unsupported: "o Kestrova não consegue preencher sozinho o formulário deste site",
    eligibility: "um requisito da vaga pode deixar você de fora",
    login: "o site pede que você entre ou crie uma conta",
    captcha: "o site mostra um captcha",
    form: "o formulário pergunta o que só você pode responder",
    review: "um preenchedor de formulário atualizado espera sua revisão",
  },
};

export function yourselfReason(reason: string, lang: Lang): string {
  return reasons[lang][reason] ?? (lang === "pt-BR" ? "precisa de você" : "needs you");
}

// Today's sends from the dashboard ("GetDashboard"): every application sent
// from Kestrova today and the daily limit they count against.
export interface SentToday {
  applied: number;
  cap: number;
}

export function sentToday(v: unknown): SentToday {
  const d = record(v);
  return { applied: Math.max(0, Math.floor(num(d.appliedToday))), cap: Math.max(0, Math.floor(num(d.dailyCap))) };
}
