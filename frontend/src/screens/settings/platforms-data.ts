// The platform integrations as Settings → App shows them: the state the
// program sends, the notice that affects every platform, and the updates
// waiting for the user's approval.

export interface PlatformRow {
  id: string;
  name: string;
  installedVersion: string;
  availableVersion: string;
  availableDigest: string;
  availablePolicy: string;
  status: string;
  error: string;
  errorCode: string;
  requiresApproval: boolean;
  hosts: string[];
  beta: boolean;
}

export interface PlatformsView {
  enabled: boolean;
  disabledReason: string;
  autoUpdate: boolean;
  betaEnabled: boolean;
  checking: boolean;
  error: string;
  notice: string;
  canReset: boolean;
  freshness: string;
  integrations: PlatformRow[];
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const rec = (v: unknown): Record<string, unknown> => (v && typeof v === "object" ? (v as Record<string, unknown>) : {});

export function platformsView(v: unknown): PlatformsView {
  const p = rec(v);
  const list = Array.isArray(p.integrations) ? p.integrations : [];
  return {
    enabled: p.enabled === true,
    disabledReason: str(p.disabledReason),
    autoUpdate: p.autoUpdate === true,
    betaEnabled: p.betaEnabled === true,
    checking: p.checking === true,
    error: str(p.error),
    notice: str(p.notice),
    canReset: p.canReset === true,
    freshness: str(p.freshness),
    integrations: list.map((x) => {
      const i = rec(x);
      return {
        id: str(i.id),
        name: str(i.name) || str(i.id),
        installedVersion: str(i.installedVersion),
        availableVersion: str(i.availableVersion),
        availableDigest: str(i.availableDigest),
        availablePolicy: str(i.availablePolicy),
        status: str(i.status),
        error: str(i.error),
        errorCode: str(i.errorCode),
        requiresApproval: i.requiresApproval === true,
        hosts: Array.isArray(i.hosts) ? i.hosts.filter((h): h is string => typeof h === "string") : [],
        beta: i.beta === true,
      };
    }),
  };
}

// Updates the user must approve before they install: a newer version whose
// site access changed.
export function waitingForApproval(v: PlatformsView): PlatformRow[] {
  return v.integrations.filter((i) => i.requiresApproval && i.availableVersion !== "" && i.availableDigest !== "");
}

const notices = {
  en: {
    reset_needed: "Platform updates are paused: the update data could not be read. Reset it to go on.",
    trust: "The platform list could not be verified, so nothing new is installed.",
    clock: "Your computer's clock seems to be behind, so platform updates wait.",
    offline: "The platform list is out of date: Kestrova checks again when it can reach the update server.",
    check_failed: "The last check for platform updates failed: Kestrova tries again on its own.",
  },
  "pt-BR": {
    reset_needed: "As atualizações de plataformas estão pausadas: os dados de atualização não puderam ser lidos. Redefina-os para continuar.",
    trust: "A lista de plataformas não pôde ser verificada, então nada novo é instalado.",
    clock: "O relógio do seu computador parece estar atrasado, então as atualizações de plataformas esperam.",
    offline: "A lista de plataformas está desatualizada: a Kestrova verifica de novo quando conseguir falar com o servidor.",
    check_failed: "A última verificação de atualizações de plataformas falhou: a Kestrova tenta de novo sozinha.",
  },
} as const;

export function noticeLine(v: PlatformsView, lang: "en" | "pt-BR"): string {
  const n = notices[lang] as Record<string, string>;
  return n[v.notice] ?? "";
}

// The sentences the program's integration manager writes into its view (the
// reason updates are off, an entry's error). They are fixed English texts on
// the wire, so the page carries them in both languages; a text it does not
// know goes through the page's usual error reading.
export const programTexts: Record<string, Record<"en" | "pt-BR", string>> = {
  "Independent updates are not configured with a trusted adapter signing key and HTTPS catalog. Bundled integrations remain available.":
    {
      en: "This copy does not download new form fillers on its own: it has no trusted signing key and secure catalog for them. The form fillers it came with keep working.",
      "pt-BR":
        "Esta cópia não baixa novos preenchedores de formulários sozinha: ela não tem uma chave de assinatura confiável e um catálogo seguro para eles. Os preenchedores que vieram com ela continuam funcionando.",
    },
  "The downloaded integration package is damaged. The bundled version will be restored when no application is running.": {
    en: "The downloaded form filler is damaged. The version that came with Kestrova is put back once no application is running.",
    "pt-BR": "O preenchedor baixado está danificado. A versão que veio com a Kestrova volta assim que nenhuma candidatura estiver em andamento.",
  },
  "integration release or site permissions changed during the update; check again": {
    en: "The form filler or the sites it may use changed during the update; check again.",
    "pt-BR": "O preenchedor ou os sites que ele pode usar mudaram durante a atualização; verifique de novo.",
  },
};

export function programText(text: string, lang: "en" | "pt-BR", otherwise: (t: string) => string): string {
  return programTexts[text]?.[lang] ?? otherwise(text);
}
