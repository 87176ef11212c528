// One job in the live view (single-tab mode): the view is armed for the
// job, shows the page an earlier dry run kept, and a dry run started from
// here fills the form inside it. A job that went out, or may have, is not
// filled again: the page says so at once instead of offering the fill, and
// a job that went out meanwhile is refused by the program before any page
// loads; a view whose tab never started then goes, with the refusal said
// in its place.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { call } from "../lib/calls";
import { noteDryRuns } from "../lib/usage";
import { analytics } from "../services";
import { applyRuns } from "../screens/jobs/apply-data";
import type { Lang } from "../lib/errors";
import { refusalSentence } from "../lib/sentences";
import { liveDeps, LiveView } from "./LiveView";
import { AppLive, LiveSource } from "./source";
import type { Session } from "./types";
import type { Surface } from "./wire";

// Whether the job went out: "sent", "maybe" (a send was clicked without a
// confirmation), or "" (never).
export type SentState = "sent" | "maybe" | "";

const words = {
  en: {
    watch: "Watch it in the app",
    dryRun: "Fill it here (dry run)",
    close: "Close the live view",
    panel: "This job in the live view",
    notFilled: {
      sent: "This application was already sent, so it is not filled here again.",
      maybe: "This job may already have been sent: check your e-mail. It is not filled here again.",
    },
  },
  "pt-BR": {
    watch: "Acompanhar no app",
    dryRun: "Preencher aqui (simulação)",
    close: "Fechar a visualização ao vivo",
    panel: "Esta vaga na visualização ao vivo",
    notFilled: {
      sent: "Esta candidatura já foi enviada, então não é preenchida aqui de novo.",
      maybe: "Esta vaga pode já ter sido enviada: confira seu e-mail. Ela não é preenchida aqui de novo.",
    },
  },
};

export function LiveSingle({ lang, jobId, sent }: { lang: Lang; jobId: string; sent: SentState }) {
  const w = words[lang];
  const [open, setOpen] = useState(false);
  if (!open) {
    // Nothing to fill or watch: the view is not offered.
    if (sent !== "")
      return (
        <p className="live-single-note" data-live-not-filled={sent}>
          {w.notFilled[sent]}
        </p>
      );
    return (
      <button type="button" className="secondary" data-action="live-open" onClick={() => setOpen(true)}>
        {w.watch}
      </button>
    );
  }
  return <LiveSinglePanel lang={lang} jobId={jobId} sent={sent} onClosed={() => setOpen(false)} />;
}

function LiveSinglePanel({ lang, jobId, sent, onClosed }: { lang: Lang; jobId: string; sent: SentState; onClosed: () => void }) {
  const w = words[lang];
  const connect = useCallback((s: Surface) => call<Session>("LiveOpen", jobId, s.width, s.height, s.ratio), [jobId]);
  const source = useMemo(() => new LiveSource(liveDeps(connect), AppLive), [connect]);
  const snap = useSyncExternalStore(source.subscribe, source.snapshot);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // The job's tab never started and never will (the job went out, or the
  // program refused the fill): the view goes, for good, and what is said
  // stands in its place. A tab that did start stays, sent or not: it may
  // show the site's answer.
  const [gone, setGone] = useState(false);
  const unstarted = (phase: string | undefined) => phase === undefined || phase === "launching";
  const neverStarted = unstarted(snap.states[jobId]?.phase);
  useEffect(() => {
    if (sent !== "" && neverStarted) setGone(true);
  }, [sent, neverStarted]);
  useEffect(() => {
    if (gone) void source.close().catch(() => {});
  }, [gone, source]);
  const dryRun = () => {
    setBusy(true);
    setError(null);
    call("ApplyJobs", [jobId], "dry_run")
      .then((r) => {
        const runs = applyRuns(r);
        const refusal = runs.find((x) => x.id === 0 && x.error !== "");
        if (refusal) {
          setError(refusalSentence(refusal.error, lang));
          if (unstarted(source.snapshot().states[jobId]?.phase)) setGone(true);
        }
        void noteDryRuns(analytics, call, runs);
      })
      .catch((e) => setError(refusalSentence(e, lang)))
      .finally(() => setBusy(false));
  };
  const close = () => {
    if (gone) return onClosed();
    void source.close().catch(() => {}).finally(onClosed);
  };
  return (
    <section className="live-single" data-live-single={jobId} data-gone={gone || undefined} aria-label={w.panel}>
      <div className="live-single-actions">
        {sent === "" && !gone && (
          <button type="button" className="primary" data-action="live-dry-run" disabled={busy} onClick={dryRun}>
            {w.dryRun}
          </button>
        )}
        <button type="button" className="secondary" data-action="live-single-close" onClick={close}>
          {w.close}
        </button>
      </div>
      {error ? (
        <p className="inline-error" role="alert">
          {error}
        </p>
      ) : (
        sent !== "" && (
          <p className="live-single-note" data-live-not-filled={sent}>
            {w.notFilled[sent]}
          </p>
        )
      )}
      {!gone && <LiveView lang={lang} connect={connect} shared={source} />}
    </section>
  );
}
