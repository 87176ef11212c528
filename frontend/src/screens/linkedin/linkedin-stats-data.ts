// The LinkedIn statistics, the acceptance check and the outreach funnel as
// the LinkedIn screen's statistics tab shows them: the values as they arrive
// (GetLinkedInStats, RefreshLinkedInStats, MaybeRefreshLinkedInStats,
// CheckAcceptances, GetOutreachStats) and the words that explain them.
import type { Lang } from "../../lib/errors";
import { list, num, record, text } from "../../lib/normalize";

export const StatKeys = ["profileViews", "searchAppearances", "postImpressions", "connections", "followers"] as const;
export type StatKey = (typeof StatKeys)[number];

export interface StatsSnapshot {
  takenAt: string;
  numbers: Record<StatKey, number | null>;
}

export interface LinkedInStatsView {
  snapshots: StatsSnapshot[]; // oldest first, as the program sends them
  lastAt: string | null;
  missing: StatKey[];
  note: string;
}

export interface AcceptanceCheck {
  page: string;
  seen: number;
  accepted: number[];
  pending: number;
  messages: number[];
}

export interface OutreachStats {
  contacted: number;
  accepted: number;
  replied: number;
  acceptRate: number; // 0 to 1
}

// A whole count, or null for a number that was not read.
function count(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.floor(v) : null;
}

function ids(v: unknown): number[] {
  return list(v).filter((x): x is number => typeof x === "number" && Number.isInteger(x));
}

const isKey = (k: unknown): k is StatKey => StatKeys.includes(k as StatKey);

export function snapshotOf(v: unknown): StatsSnapshot {
  const r = record(v);
  const numbers = {} as Record<StatKey, number | null>;
  for (const k of StatKeys) numbers[k] = count(r[k]);
  return { takenAt: text(r.takenAt), numbers };
}

export function statsOf(v: unknown): LinkedInStatsView {
  const r = record(v);
  const lastAt = text(r.lastAt);
  return {
    snapshots: list(r.snapshots, snapshotOf),
    lastAt: lastAt || null,
    // Keys in their field order, each once.
    missing: StatKeys.filter((k) => list(r.missing).filter(isKey).includes(k)),
    note: text(r.note),
  };
}

export function acceptanceOf(v: unknown): AcceptanceCheck {
  const r = record(v);
  return {
    page: text(r.page),
    seen: Math.max(0, Math.floor(num(r.seen))),
    accepted: ids(r.accepted),
    pending: Math.max(0, Math.floor(num(r.pending))),
    messages: ids(r.messages),
  };
}

export function outreachStatsOf(v: unknown): OutreachStats {
  const r = record(v);
  const whole = (x: unknown) => Math.max(0, Math.floor(num(x)));
  const rate = num(r.acceptRate);
  return {
    contacted: whole(r.contacted),
    accepted: whole(r.accepted),
    replied: whole(r.replied),
    acceptRate: Number.isFinite(rate) ? Math.min(1, Math.max(0, rate)) : 0,
  };
}

// The snapshots newest first, as the table lists them.
export function newestFirst(snaps: StatsSnapshot[]): StatsSnapshot[] {
  return [...snaps].sort((a, b) => Date.parse(b.takenAt) - Date.parse(a.takenAt));
}

// The change of one number from the snapshot before the newest one that has
// it to the newest one; null when either is missing.
export function change(snaps: StatsSnapshot[], key: StatKey): number | null {
  const have = newestFirst(snaps).filter((s) => s.numbers[key] !== null);
  if (have.length < 2) return null;
  return (have[0].numbers[key] as number) - (have[1].numbers[key] as number);
}

// The refusal of a fresh read that found no number at all: the program
// saved a page diagnostic the user can send.
export function diagnosticSaved(message: string): boolean {
  return message.includes("A diagnostic was saved") || message.includes("Um diagnóstico foi salvo");
}

export function percent(rate: number, lang: Lang): string {
  return new Intl.NumberFormat(lang, { style: "percent", maximumFractionDigits: 0 }).format(rate);
}

export function shownNumber(n: number | null, lang: Lang): string {
  return n === null ? "—" : new Intl.NumberFormat(lang).format(n);
}

export const statsWords = {
  en: {
    stats: "LinkedIn statistics",
    labels: {
      profileViews: "Profile views",
      searchAppearances: "Search appearances",
      postImpressions: "Post impressions",
      connections: "Connections",
      followers: "Followers",
    } as Record<StatKey, string>,
    taken: "Read on",
    lastAt: (when: string) => `Last read ${when}.`,
    never: "Not read yet.",
    empty: "No readings in the last year.",
    refresh: "Read now",
    reading: "Reading LinkedIn…",
    missing: (names: string[]) => `Not found on LinkedIn this time: ${names.join(", ")}.`,
    note: (message: string) => `The read stopped early: ${message}`,
    diagnostic: "Use “Copy diagnostics” under Background reading and send it to us.",
    acceptances: "Accepted invitations",
    check: "Check acceptances",
    checking: "Checking…",
    seen: (n: number) => (n === 1 ? "1 profile listed on LinkedIn." : `${n} profiles listed on LinkedIn.`),
    accepted: (n: number) =>
      n === 0 ? "No new acceptances." : n === 1 ? "1 invitation newly accepted." : `${n} invitations newly accepted.`,
    pending: (n: number) => (n === 1 ? "1 invitation still pending." : `${n} invitations still pending.`),
    ready: "Accepted and ready for a message",
    noneReady: "No accepted recruiter is waiting for a message.",
    funnel: "Outreach",
    contacted: "Contacted",
    acceptedCount: "Accepted",
    replied: "Replied",
    rate: "Accept rate",
  },
  "pt-BR": {
    stats: "Estatísticas do LinkedIn",
    labels: {
      profileViews: "Visualizações do perfil",
      searchAppearances: "Aparições em buscas",
      postImpressions: "Impressões de publicações",
      connections: "Conexões",
      followers: "Seguidores",
    } as Record<StatKey, string>,
    taken: "Lido em",
    lastAt: (when: string) => `Última leitura ${when}.`,
    never: "Ainda não lido.",
    empty: "Nenhuma leitura no último ano.",
    refresh: "Ler agora",
    reading: "Lendo o LinkedIn…",
    missing: (names: string[]) => `Não encontrados no LinkedIn desta vez: ${names.join(", ")}.`,
    note: (message: string) => `A leitura parou antes do fim: ${message}`,
    diagnostic: "Use “Copiar diagnósticos” em Leitura em segundo plano e envie para nós.",
    acceptances: "Convites aceitos",
    check: "Verificar aceites",
    checking: "Verificando…",
    seen: (n: number) => (n === 1 ? "1 perfil listado no LinkedIn." : `${n} perfis listados no LinkedIn.`),
    accepted: (n: number) =>
      n === 0 ? "Nenhum aceite novo." : n === 1 ? "1 convite aceito agora." : `${n} convites aceitos agora.`,
    pending: (n: number) => (n === 1 ? "1 convite ainda pendente." : `${n} convites ainda pendentes.`),
    ready: "Aceitos e prontos para uma mensagem",
    noneReady: "Nenhum recrutador que aceitou está esperando uma mensagem.",
    funnel: "Contatos",
    contacted: "Contatados",
    acceptedCount: "Aceitaram",
    replied: "Responderam",
    rate: "Taxa de aceite",
  },
};

// The texts "linkedin:status" carries while LinkedIn's sign-in runs.
const statusWords: Record<Lang, Record<string, string>> = {
  en: {
    launching: "Opening the LinkedIn window…",
    waiting_for_login: "Sign in to LinkedIn in the window that opened.",
    reading_profile: "Reading your LinkedIn profile…",
    extracting: "Reading your LinkedIn profile…",
    done: "Signed in.",
  },
  "pt-BR": {
    launching: "Abrindo a janela do LinkedIn…",
    waiting_for_login: "Entre no LinkedIn na janela que abriu.",
    reading_profile: "Lendo seu perfil do LinkedIn…",
    extracting: "Lendo seu perfil do LinkedIn…",
    done: "Conectado.",
  },
};

// A running sign-in's status as a sentence; "" for an unknown one.
export function signInStatus(status: string, lang: Lang): string {
  return statusWords[lang][status] ?? "";
}
