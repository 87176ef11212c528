import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import { lastCheckedLine, updateOffers, updateSummary, UpdateView, updateView } from "./updates-data";

const words = {
  en: {
    legend: "Updates",
    auto: "Check for updates automatically",
    check: "Check now",
    restart: "Restart to install",
    releasePage: "Open the release page",
    notes: "What is new",
    progress: "Download progress",
  },
  "pt-BR": {
    legend: "Atualizações",
    auto: "Procurar atualizações automaticamente",
    check: "Procurar agora",
    restart: "Reiniciar para instalar",
    releasePage: "Abrir a página de lançamento",
    notes: "O que há de novo",
    progress: "Progresso do download",
  },
};

// The updater's state in Settings → App: where it stands, the download's
// progress, and restarting into a ready update.
export function UpdateSettings({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [u, setU] = useState<UpdateView | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    call<unknown>("GetUpdateState").then(
      (v) => live && setU(updateView(v)),
      (e) => live && setError(errorSentence(e, lang)),
    );
    const off = onEvent("update:state", (v) => setU(updateView(v)));
    return () => {
      live = false;
      off();
    };
  }, [lang]);
  if (!u) return <InlineError text={error} />;
  const offers = updateOffers(u);
  const act = (name: string, ...args: unknown[]) => {
    setError(null);
    call<unknown>(name, ...args).then(
      (v) => {
        if (v && typeof v === "object") setU(updateView(v));
      },
      (e) => setError(errorSentence(e, lang)),
    );
  };
  return (
    <fieldset className="updates" data-status={u.status}>
      <legend>{w.legend}</legend>
      <p className="update-version muted">Kestrova {u.currentVersion}</p>
      <p className="update-summary" role="status">
        {updateSummary(u, lang)}
      </p>
      {offers.progress !== null && (
        <progress className="update-progress" aria-label={w.progress} max={1} value={offers.progress} />
      )}
      {!u.enabled && u.disabledReason && <p className="update-reason muted">{u.disabledReason}</p>}
      {u.note && <p className="update-note">{u.note}</p>}
      {u.error && <p className="update-error inline-error">{u.error}</p>}
      {u.notes && (u.status === "available" || u.status === "ready" || u.status === "downloading") && (
        <details className="update-notes">
          <summary>{w.notes}</summary>
          <p>{u.notes}</p>
        </details>
      )}
      {lastCheckedLine(u, lang) && <p className="update-checked muted">{lastCheckedLine(u, lang)}</p>}
      {/* A copy that does not update itself has no checks to turn on or off:
          a greyed, ticked box beside that sentence would say both. */}
      {u.enabled && (
        <label className="check">
          <input type="checkbox" name="autoUpdateCheck" checked={u.autoCheck} onChange={(e) => act("SetAutoUpdateCheck", e.target.checked)} />
          {w.auto}
        </label>
      )}
      <div className="update-actions">
        {offers.check && (
          <button type="button" data-action="check-updates" onClick={() => act("CheckForUpdates")}>
            {w.check}
          </button>
        )}
        {offers.restart && (
          <button type="button" className="primary" data-action="restart-to-update" onClick={() => act("RestartToUpdate")}>
            {w.restart}
          </button>
        )}
        {offers.releasePage && (
          <button type="button" data-action="open-release-page" onClick={() => act("OpenReleasePage")}>
            {w.releasePage}
          </button>
        )}
      </div>
      <InlineError text={error} />
    </fieldset>
  );
}
