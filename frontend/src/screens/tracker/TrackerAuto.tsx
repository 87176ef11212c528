// Auto mode on the tracker: where it stands (a send under way, the next
// send a batch waits for, what it sent today, why it paused) with its
// pause and resume, kept fresh by "auto:status", and the jobs it leaves to
// the user, each with why. Nothing shows while auto mode is off; its
// consent and settings stay under Profile → Automation. Its count is of
// automatic sends only, a part of the summary's count of every send today,
// so it says so.
import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { analytics } from "../../services";
import { AutoStatus, autoStatus, YourselfRow, yourselfReason, yourselfRows } from "../profile/auto-data";
import { useAutoPhase } from "../profile/auto-phase";
import { InlineError } from "../shared/InlineError";
import { sentTodayWords } from "../shared/sent-today-text";

const words = {
  en: {
    title: "Auto mode",
    phase: {
      needs_ok: "Auto mode waits for your OK under Profile → Automation before it sends anything.",
      sending: "Auto mode is sending an application now.",
      on: "Auto mode is on and sends your best matches by itself.",
    } as Record<string, string>,
    next: (at: string) => `Next send around ${at}.`,
    yourself: (n: number) => (n === 1 ? "1 job is left for you to send yourself:" : `${n} jobs are left for you to send yourself:`),
    pause: "Pause",
    resume: "Resume",
  },
  "pt-BR": {
    title: "Modo automático",
    phase: {
      needs_ok: "O modo automático espera sua autorização em Perfil → Automação antes de enviar qualquer coisa.",
      sending: "O modo automático está enviando uma candidatura agora.",
      on: "O modo automático está ligado e envia sozinho as vagas mais compatíveis.",
    } as Record<string, string>,
    next: (at: string) => `Próximo envio por volta de ${at}.`,
    yourself: (n: number) => (n === 1 ? "1 vaga ficou para você mesmo enviar:" : `${n} vagas ficaram para você mesmo enviar:`),
    pause: "Pausar",
    resume: "Retomar",
  },
};

function time(iso: string, lang: Lang): string {
  const t = Date.parse(iso);
  return Number.isFinite(t) ? new Date(t).toLocaleTimeString(lang, { timeStyle: "short" }) : "";
}

export function TrackerAuto({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [status, setStatus] = useState<AutoStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [yourself, setYourself] = useState<YourselfRow[]>([]);
  useEffect(() => {
    let live = true;
    // A failed read leaves the line out: the tracker works without it.
    call<unknown>("GetAutoStatus").then(
      (v) => live && setStatus(autoStatus(v)),
      () => undefined,
    );
    const off = onEvent("auto:status", (v) => live && setStatus(autoStatus(v)));
    return () => {
      live = false;
      off();
    };
  }, []);
  // The jobs behind the count, read again whenever the count changes.
  const left = status?.applyYourself ?? 0;
  useEffect(() => {
    if (left === 0) {
      setYourself([]);
      return;
    }
    let live = true;
    call<unknown>("ApplyYourselfJobs").then(
      (v) => live && setYourself(yourselfRows(v)),
      () => live && setYourself([]),
    );
    return () => {
      live = false;
    };
  }, [left]);
  const now = useAutoPhase(status);
  if (!status || !now) return null;
  const { phase, next } = now;
  if (phase === "off") return null;
  const act = (name: string, event: string) => {
    setBusy(true);
    setError(null);
    call<unknown>(name).then(
      (v) => {
        setBusy(false);
        setStatus(autoStatus(v));
        analytics.track(event, {});
      },
      (e: unknown) => {
        setBusy(false);
        setError(errorSentence(e, lang));
      },
    );
  };
  return (
    <section className="tracker-auto" aria-label={w.title} data-phase={phase}>
      {/* Its parts stand apart, as the summary's do. */}
      <p className="tracker-auto-line">
        <strong>{w.title}:</strong>{" "}
        <span className="tracker-auto-parts">
          <span data-auto="phase">{phase === "paused" ? status.pauseText : w.phase[phase]}</span>{" "}
          {next && <span data-auto="next">{w.next(time(next, lang))}</span>}{" "}
          {phase !== "needs_ok" && (
            <span data-auto="sent" title={sentTodayWords[lang].autoTitle}>
              {sentTodayWords[lang].auto(status.sentToday)}
            </span>
          )}
        </span>{" "}
        {status.paused ? (
          <button type="button" className="secondary" data-action="tracker-resume-auto" disabled={busy} onClick={() => act("ResumeAuto", "auto_mode_resumed")}>
            {w.resume}
          </button>
        ) : (
          status.on && (
            <button type="button" className="secondary" data-action="tracker-pause-auto" disabled={busy} onClick={() => act("PauseAuto", "auto_mode_paused")}>
              {w.pause}
            </button>
          )
        )}
      </p>
      {status.applyYourself > 0 && (
        <div className="muted" data-auto="yourself">
          <p>{w.yourself(status.applyYourself)}</p>
          {yourself.length > 0 && (
            <ul>
              {yourself.map((j) => (
                <li key={j.id} data-yourself={j.id} data-reason={j.reason}>
                  <strong>{j.title}</strong>
                  {j.company && ` · ${j.company}`} — {yourselfReason(j.reason, lang)}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      <InlineError text={error} />
    </section>
  );
}
