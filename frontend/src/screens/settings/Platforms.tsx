import { useCallback, useEffect, useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import { SiteSignIns } from "./SiteSignIns";
import { noticeLine, PlatformRow, platformsView, PlatformsView, programText, waitingForApproval } from "./platforms-data";

const words = {
  en: {
    legend: "Platform integrations",
    check: "Check for updates",
    checking: "Checking…",
    updateAll: "Update all",
    auto: "Update the form fillers automatically",
    beta: "Include beta versions",
    reset: "Reset the update data",
    waiting: "Waiting for your approval",
    approve: (r: PlatformRow) => `Install ${r.name} ${r.availableVersion}`,
    sites: (hosts: string[]) => `It works on: ${hosts.join(", ")}`,
    retry: "Try again",
    installed: (v: string) => (v ? `version ${v}` : "not installed"),
    none: "No platforms yet.",
  },
  "pt-BR": {
    legend: "Integrações de plataformas",
    check: "Procurar atualizações",
    checking: "Procurando…",
    updateAll: "Atualizar todas",
    auto: "Atualizar os preenchedores automaticamente",
    beta: "Incluir versões beta",
    reset: "Redefinir os dados de atualização",
    waiting: "Aguardando sua aprovação",
    approve: (r: PlatformRow) => `Instalar ${r.name} ${r.availableVersion}`,
    sites: (hosts: string[]) => `Funciona em: ${hosts.join(", ")}`,
    retry: "Tentar de novo",
    installed: (v: string) => (v ? `versão ${v}` : "não instalada"),
    none: "Nenhuma plataforma ainda.",
  },
};

// The form-filler packages per job platform in Settings → App: their state,
// the updates that wait for the user's approval, and the reset of the
// update data.
export function PlatformSettings({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [v, setV] = useState<PlatformsView | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const load = useCallback(
    () =>
      call<unknown>("GetPlatformIntegrations").then(
        (x) => setV(platformsView(x)),
        (e) => setError(errorSentence(e, lang)),
      ),
    [lang],
  );
  useEffect(() => {
    void load();
  }, [load]);
  // A failed action still changed what there is to show: read the view again.
  const act = (name: string, ...args: unknown[]) => {
    setError(null);
    setBusy(true);
    call<unknown>(name, ...args)
      .then(
        (x) => setV(platformsView(x)),
        (e) => {
          setError(errorSentence(e, lang));
          void load();
        },
      )
      .finally(() => setBusy(false));
  };
  if (!v) return <InlineError text={error} />;
  const waiting = waitingForApproval(v);
  const notice = noticeLine(v, lang);
  const paused = v.notice === "reset_needed";
  return (
    <fieldset className="platforms" data-notice={v.notice}>
      <legend>{w.legend}</legend>
      {notice && (
        <p className="platform-notice" role="status">
          {notice}
        </p>
      )}
      {!v.enabled && v.disabledReason && <p className="muted">{programText(v.disabledReason, lang, (t) => errorSentence(t, lang) ?? "")}</p>}
      {v.integrations.length === 0 ? (
        <p className="muted">{w.none}</p>
      ) : (
        <ul className="platform-list">
          {v.integrations.map((i) => (
            <li key={i.id} data-platform={i.id} data-status={i.status}>
              <span className="platform-name">{i.name}</span> <span className="muted">{w.installed(i.installedVersion)}</span>
              {i.error && <span className="platform-error"> · {programText(i.error, lang, (t) => errorSentence(t, lang) ?? "")}</span>}
              {i.error && !paused && (
                <button type="button" className="link" data-action="retry-platform" onClick={() => act("RetryPlatformIntegration", i.id)}>
                  {w.retry}
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {waiting.length > 0 && !paused && (
        <section className="platform-waiting">
          <h4>{w.waiting}</h4>
          {waiting.map((i) => (
            <div key={i.id} data-waiting={i.id}>
              {i.hosts.length > 0 && <p className="muted">{w.sites(i.hosts)}</p>}
              <button
                type="button"
                data-action="approve-platform"
                disabled={busy}
                onClick={() => act("UpdatePlatformIntegration", i.id, i.availableDigest, i.availablePolicy)}
              >
                {w.approve(i)}
              </button>
            </div>
          ))}
        </section>
      )}
      <Toggle name="platformAutoUpdate" on={v.autoUpdate} off={!v.enabled || paused} text={w.auto} set={(on) => act("SetPlatformIntegrationAutoUpdate", on)} />
      <Toggle name="platformBeta" on={v.betaEnabled} off={!v.enabled || paused} text={w.beta} set={(on) => act("SetPlatformIntegrationBeta", on)} />
      <div className="platform-actions">
        {!paused && (
          <button type="button" data-action="check-platforms" disabled={busy || v.checking} onClick={() => act("CheckPlatformIntegrationUpdates")}>
            {busy || v.checking ? w.checking : w.check}
          </button>
        )}
        {!paused && (
          <button type="button" data-action="update-all-platforms" disabled={busy} onClick={() => act("UpdateAllPlatformIntegrations")}>
            {w.updateAll}
          </button>
        )}
        {v.canReset && (
          <button type="button" data-action="reset-platforms" disabled={busy} onClick={() => act("ResetPlatformIntegrationCache")}>
            {w.reset}
          </button>
        )}
      </div>
      <InlineError text={error} />
      <SiteSignIns lang={lang} />
    </fieldset>
  );
}

function Toggle({ name, on, off, text, set }: { name: string; on: boolean; off: boolean; text: string; set: (on: boolean) => void }) {
  return (
    <label className="check">
      <input type="checkbox" name={name} checked={on} disabled={off} onChange={(e) => set(e.target.checked)} />
      {text}
    </label>
  );
}
