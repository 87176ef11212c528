// One job in the live view (single-tab mode): the view is armed for the
// job, shows the page an earlier dry run kept, and a dry run started from
// here fills the form inside it. A job that went out, or may have, is not
// filled again: the program refuses it before any page loads, and the
// refusal is said here.
import { useCallback, useMemo, useState } from "react";
import { call } from "../lib/calls";
import { noteDryRuns } from "../lib/usage";
import { analytics } from "../services";
import { applyRuns } from "../screens/jobs/apply-data";
import { errorSentence, Lang } from "../lib/errors";
import { liveDeps, LiveView } from "./LiveView";
import { AppLive, LiveSource } from "./source";
import type { Session } from "./types";
import type { Surface } from "./wire";

const words = {
  en: { watch: "Watch it in the app", dryRun: "Fill it here (dry run)", close: "Close the live view", panel: "This job in the live view" },
  "pt-BR": {
    watch: "Acompanhar no app",
    dryRun: "Preencher aqui (simulação)",
    close: "Fechar a visualização ao vivo",
    panel: "Esta vaga na visualização ao vivo",
  },
};

export function LiveSingle({ lang, jobId }: { lang: Lang; jobId: string }) {
  const w = words[lang];
  const [open, setOpen] = useState(false);
  if (!open)
    return (
      <button type="button" className="secondary" data-action="live-open" onClick={() => setOpen(true)}>
        {w.watch}
      </button>
    );
  return <LiveSinglePanel lang={lang} jobId={jobId} onClosed={() => setOpen(false)} />;
}

function LiveSinglePanel({ lang, jobId, onClosed }: { lang: Lang; jobId: string; onClosed: () => void }) {
  const w = words[lang];
  const connect = useCallback((s: Surface) => call<Session>("LiveOpen", jobId, s.width, s.height, s.ratio), [jobId]);
  const source = useMemo(() => new LiveSource(liveDeps(connect), AppLive), [connect]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const dryRun = () => {
    setBusy(true);
    setError(null);
    call("ApplyJobs", [jobId], "dry_run")
      .then((r) => {
        const runs = applyRuns(r);
        const refused = runs.find((x) => x.id === 0 && x.error !== "");
        if (refused) setError(errorSentence(refused.error, lang));
        void noteDryRuns(analytics, call, runs);
      })
      .catch((e) => setError(errorSentence(e, lang)))
      .finally(() => setBusy(false));
  };
  return (
    <section className="live-single" data-live-single={jobId} aria-label={w.panel}>
      <div className="live-single-actions">
        <button type="button" className="primary" data-action="live-dry-run" disabled={busy} onClick={dryRun}>
          {w.dryRun}
        </button>
        <button type="button" className="secondary" data-action="live-single-close" onClick={() => void source.close().catch(() => {}).finally(onClosed)}>
          {w.close}
        </button>
      </div>
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
      <LiveView lang={lang} connect={connect} shared={source} />
    </section>
  );
}
