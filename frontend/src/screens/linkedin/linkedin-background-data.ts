// The background LinkedIn session as the LinkedIn screen shows it: the
// state as it arrives (GetLinkedInBackground, SetLinkedInShowWindow and the
// "linkedin:background" event) and the sentences that explain it.
import type { Lang } from "../../lib/errors";
import { bool, num, record, text } from "../../lib/normalize";

export interface BackgroundView {
  needsSignIn: boolean;
  reason: string;
  since: string; // RFC 3339, "" without a need
  signingIn: boolean;
  showWindow: boolean;
  diagnostics: number;
  signInHere: boolean;
  notConnected: boolean;
}

export function backgroundView(v: unknown): BackgroundView {
  const r = record(v);
  const count = num(r.diagnostics);
  return {
    needsSignIn: bool(r.needsSignIn),
    reason: text(r.reason),
    since: text(r.since),
    signingIn: bool(r.signingIn),
    showWindow: bool(r.showWindow),
    diagnostics: Number.isFinite(count) && count > 0 ? Math.floor(count) : 0,
    signInHere: bool(r.signInHere),
    notConnected: bool(r.notConnected),
  };
}

export const backgroundWords = {
  en: {
    legend: "Background reading",
    ready: "Kestrova reads your LinkedIn statistics and connections in the background.",
    signingIn: "Signing in to LinkedIn…",
    captcha: "LinkedIn showed a captcha. Sign in to LinkedIn again to keep reading it.",
    checkpoint: "LinkedIn wants to confirm it's you. Sign in to LinkedIn again to keep reading it.",
    signedOut: "You're signed out of LinkedIn. Sign in to LinkedIn again to keep reading it.",
    since: (when: string) => `Stopped ${when}.`,
    signInHere: "LinkedIn is not signed in on this computer yet: sign in so Kestrova can read your statistics.",
    notConnected:
      "LinkedIn is not connected yet. Press Connect LinkedIn and sign in to LinkedIn in the window that opens; then Kestrova reads your statistics and connections in the background.",
    connect: "Connect LinkedIn",
    connected: "Connected: Kestrova now reads your LinkedIn statistics and connections in the background.",
    showWindow: "Show the browser window while Kestrova reads LinkedIn",
    diagnostics: (n: number) =>
      n === 0 ? "No page diagnostics saved." : n === 1 ? "1 page diagnostic saved." : `${n} page diagnostics saved.`,
    diagnosticsNote: "They hold the structure of LinkedIn pages that could not be read, without your personal data.",
    copy: "Copy diagnostics",
    copied: (n: number) => (n === 1 ? "Copied 1 diagnostic to the clipboard." : `Copied ${n} diagnostics to the clipboard.`),
    signInAgain: "Sign in again",
    signedInAgain: "Signed in: Kestrova reads LinkedIn in the background again.",
  },
  "pt-BR": {
    legend: "Leitura em segundo plano",
    ready: "A Kestrova lê suas estatísticas e conexões do LinkedIn em segundo plano.",
    signingIn: "Entrando no LinkedIn…",
    captcha: "O LinkedIn mostrou um captcha. Entre no LinkedIn de novo para continuar a leitura.",
    checkpoint: "O LinkedIn quer confirmar que é você. Entre no LinkedIn de novo para continuar a leitura.",
    signedOut: "Você saiu do LinkedIn. Entre no LinkedIn de novo para continuar a leitura.",
    since: (when: string) => `Parou ${when}.`,
    signInHere: "O LinkedIn ainda não está conectado neste computador: entre para que a Kestrova leia suas estatísticas.",
    notConnected:
      "O LinkedIn ainda não está conectado. Clique em Conectar o LinkedIn e entre no LinkedIn na janela que abrir; depois a Kestrova lê suas estatísticas e conexões em segundo plano.",
    connect: "Conectar o LinkedIn",
    connected: "Conectado: agora a Kestrova lê suas estatísticas e conexões do LinkedIn em segundo plano.",
    showWindow: "Mostrar a janela do navegador enquanto a Kestrova lê o LinkedIn",
    diagnostics: (n: number) =>
      n === 0
        ? "Nenhum diagnóstico de página salvo."
        : n === 1
          ? "1 diagnóstico de página salvo."
          : `${n} diagnósticos de página salvos.`,
    diagnosticsNote: "Eles guardam a estrutura das páginas do LinkedIn que não puderam ser lidas, sem os seus dados pessoais.",
    copy: "Copiar diagnósticos",
    copied: (n: number) =>
      n === 1 ? "1 diagnóstico copiado para a área de transferência." : `${n} diagnósticos copiados para a área de transferência.`,
    signInAgain: "Entrar de novo",
    signedInAgain: "Conectado: a Kestrova volta a ler o LinkedIn em segundo plano.",
  },
};

// Where the session stands, in one sentence.
export function backgroundSummary(b: BackgroundView, lang: Lang): string {
  const w = backgroundWords[lang];
  if (b.signingIn) return w.signingIn;
  if (b.needsSignIn) {
    if (b.reason === "captcha") return w.captcha;
    if (b.reason === "checkpoint") return w.checkpoint;
    return w.signedOut;
  }
  if (b.signInHere) return w.signInHere;
  if (b.notConnected) return w.notConnected;
  return w.ready;
}

// "on 16/12/2026 at 09:30" or "em 16/12/2026 às 09:30" in the local zone;
// "" for a missing or unreadable time.
export function stoppedWhen(since: string, lang: Lang): string {
  if (!since) return "";
  const t = new Date(since);
  if (Number.isNaN(t.getTime()) || t.getFullYear() < 2) return "";
  const pad = (n: number) => String(n).padStart(2, "0");
  const date =
    lang === "pt-BR"
      ? `${pad(t.getDate())}/${pad(t.getMonth() + 1)}/${t.getFullYear()}`
      : `${t.toLocaleDateString("en-US", { month: "short" })} ${t.getDate()}, ${t.getFullYear()}`;
  const time = `${pad(t.getHours())}:${pad(t.getMinutes())}`;
  return lang === "pt-BR" ? `em ${date} às ${time}` : `on ${date} at ${time}`;
}
