// Auto mode on the tracker: where it stands (sending, the next send, what it
// sent today, why it paused) with its pause and resume, kept fresh by
// "auto:status". Nothing shows while auto mode is off; its consent and
// settings stay under Profile → Automation.
import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { analytics } from "../../services";
import { autoPhase, AutoStatus, autoStatus } from "../profile/auto-data";
import { InlineError } from "../shared/InlineError";

const words = {
  en: {
    title: "Auto mode",
    phase: {
      needs_ok: "Auto mode waits for your OK under Profile → Automation before it sends anything.",
      sending: "Auto mode is sending an application now.",
      on: "Auto mode is on and sends your best matches by itself.",
    } as Record<string, string>,
    next: (at: string) => `Next send around ${at}.`,
    sent: (n: number) => (n === 1 ? "1 sent today." : `${n} sent today.`),
    yourself: (n: number) => (n === 1 ? "1 job is left for you to send yourself." : `${n} jobs are left for you to send yourself.`),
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
    sent: (n: number) => (n === 1 ? "1 enviada hoje." : `${n} enviadas hoje.`),
    yourself: (n: number) => (n === 1 ? "1 vaga ficou para você mesmo enviar." : `${n} vagas ficaram para você mesmo enviar.`),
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
  if (!status) return null;
  const phase = autoPhase(status);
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
      <p>
        <strong>{w.title}:</strong> <span data-auto="phase">{phase === "paused" ? status.pauseText : w.phase[phase]}</span>{" "}
        {(phase === "sending" || phase === "on") && status.nextSendAt && <span data-auto="next">{w.next(time(status.nextSendAt, lang))} </span>}
        {phase !== "needs_ok" && <span data-auto="sent">{w.sent(status.sentToday)}</span>}{" "}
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
      {status.applyYourself > 0 && <p className="muted" data-auto="yourself">{w.yourself(status.applyYourself)}</p>}
      <InlineError text={error} />
    </section>
  );
}
