import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { refusalSentence } from "../../lib/sentences";
import { analytics } from "../../services";
import {
  AutoSettings,
  autoSettingsOf,
  autoSettingsProblem,
  AutoStatus,
  autoStatus,
  SentToday,
  sentToday,
  withAutoSettings,
  YourselfRow,
  yourselfReason,
  yourselfRows,
} from "./auto-data";
import { useAutoPhase } from "./auto-phase";
import { readAccount, useAccount } from "../shared/account-state";
import { InlineError } from "../shared/InlineError";
import { sentTodayWords } from "../shared/sent-today-text";
import { OnboardingState, Rec } from "./profile-data";
import { useSave } from "./profile-save";

const words = {
  en: {
    status: "Auto mode",
    phase: {
      off: "Auto mode is off: Kestrova prepares your applications and you send them.",
      needs_ok: "Auto mode is switched on, but it waits for your OK below before it sends anything.",
      sending: "Auto mode is sending an application now.",
      on: "Auto mode is on: it sends your best-matching applications by itself, a few minutes apart.",
    },
    next: (at: string) => `Next send around ${at}.`,
    yourselfCount: (n: number) => (n === 1 ? "1 job is left for you to send yourself." : `${n} jobs are left for you to send yourself.`),
    pausedAt: (at: string) => `Since ${at}.`,
    pause: "Pause auto mode",
    resume: "Resume auto mode",
    consentTitle: "Your OK",
    version: (v: string) => `Wording of ${v}`,
    reconfirm: "The wording changed since you agreed: read it again and agree to go on.",
    agreed: (at: string, v: string) => `You agreed on ${at} to the wording of ${v}.`,
    signInFirst: "Sign in first, under Settings → Account: auto mode applies in the name of the signed-in account.",
    settings: "Settings",
    mode: "Let auto mode send applications for me",
    cap: "Applications a day, at most",
    threshold: "Lowest match score to send (1 to 100)",
    company: "Applications to one company within 30 days",
    save: "Save",
    saving: "Saving…",
    saved: "Saved.",
    yourself: "Jobs for you to send yourself",
  },
  "pt-BR": {
    status: "Modo automático",
    phase: {
      off: "O modo automático está desligado: o Kestrova prepara suas candidaturas e você as envia.",
      needs_ok: "O modo automático está ligado, mas espera sua autorização abaixo antes de enviar qualquer coisa.",
      sending: "O modo automático está enviando uma candidatura agora.",
      on: "O modo automático está ligado: ele envia sozinho as candidaturas mais compatíveis, com alguns minutos de intervalo.",
    },
    next: (at: string) => `Próximo envio por volta de ${at}.`,
    yourselfCount: (n: number) => (n === 1 ? "1 vaga ficou para você mesmo enviar." : `${n} vagas ficaram para você mesmo enviar.`),
    pausedAt: (at: string) => `Desde ${at}.`,
    pause: "Pausar o modo automático",
    resume: "Retomar o modo automático",
    consentTitle: "Sua autorização",
    version: (v: string) => `Texto de ${v}`,
    reconfirm: "O texto mudou desde que você concordou: leia de novo e concorde para continuar.",
    agreed: (at: string, v: string) => `Você concordou em ${at} com o texto de ${v}.`,
    signInFirst: "Entre na sua conta primeiro, em Configurações → Conta: o modo automático se candidata em nome da conta conectada.",
    settings: "Configurações",
    mode: "Deixar o modo automático enviar candidaturas por mim",
    cap: "Candidaturas por dia, no máximo",
    threshold: "Nota mínima de compatibilidade para enviar (1 a 100)",
    company: "Candidaturas para uma mesma empresa em 30 dias",
    save: "Salvar",
    saving: "Salvando…",
    saved: "Salvo.",
    yourself: "Vagas para você mesmo enviar",
  },
};

function when(iso: string, lang: Lang): string {
  const t = Date.parse(iso);
  return Number.isFinite(t) ? new Date(t).toLocaleString(lang, { dateStyle: "medium", timeStyle: "short" }) : "";
}

// The Profile screen's automation tab: where auto mode stands and why it
// paused, the consent it needs in its current wording, pausing and
// resuming, the settings it works with, and the jobs it leaves to the user.
export function Automation({ lang, profile, onSaved }: { lang: Lang; profile: Rec; onSaved: (s: OnboardingState) => void }) {
  const w = words[lang];
  const [status, setStatus] = useState<AutoStatus | null>(null);
  const [yourself, setYourself] = useState<YourselfRow[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Every send of today against the daily limit, as the tracker counts
  // them; a failed read leaves the line out.
  const [today, setToday] = useState<SentToday | null>(null);
  const fail = (e: unknown) => setError(refusalSentence(e, lang));
  // The consent is given for the signed-in account: signed out, it is not
  // offered (an account not read yet leaves it offered).
  const account = useAccount();
  const signedOut = account !== null && !account.signedIn;
  const readToday = (keep: () => boolean = () => true) =>
    call<unknown>("GetDashboard").then(
      (v) => keep() && setToday(sentToday(v)),
      () => keep() && setToday(null),
    );

  const refresh = () => {
    call<unknown>("GetAutoStatus").then((v) => setStatus(autoStatus(v)), fail);
    call<unknown>("ApplyYourselfJobs").then((v) => setYourself(yourselfRows(v)), () => setYourself([]));
    void readToday();
  };
  useEffect(() => {
    let live = true;
    const keep = () => live;
    call<unknown>("GetAutoStatus").then(
      (v) => live && setStatus(autoStatus(v)),
      (e) => live && setError(errorSentence(e, lang)),
    );
    call<unknown>("ApplyYourselfJobs").then(
      (v) => live && setYourself(yourselfRows(v)),
      () => live && setYourself([]),
    );
    void readToday(keep);
    // A batch's end (or a send's) is told by the status: the count of every
    // send is read again with it.
    const off = onEvent("auto:status", (v) => {
      if (!live) return;
      setStatus(autoStatus(v));
      void readToday(keep);
      // A sign-out or a sign-in changes the status: the account the consent
      // is for is read again with it.
      readAccount().catch(() => {});
    });
    return () => {
      live = false;
      off();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lang]);

  const act = (name: string, event: string, ...args: unknown[]) => {
    setError(null);
    setBusy(true);
    call<unknown>(name, ...args).then(
      (v) => {
        setBusy(false);
        setStatus(autoStatus(v));
        analytics.track(event, {});
      },
      (e) => {
        setBusy(false);
        fail(e);
        refresh();
      },
    );
  };

  const now = useAutoPhase(status);
  if (!status || !now) return <InlineError text={error} />;
  const { phase, next } = now;
  return (
    <div className="automation" data-phase={phase}>
      <section className="auto-status" aria-labelledby="auto-status-title">
        <h2 id="auto-status-title">{w.status}</h2>
        <p role="status" data-auto="phase">
          {phase === "paused" ? status.pauseText : w.phase[phase]}
        </p>
        {phase === "paused" && status.pausedAt && <p className="muted">{w.pausedAt(when(status.pausedAt, lang))}</p>}
        {next && <p data-auto="next">{w.next(when(next, lang))}</p>}
        {today && (
          <p data-auto="sent-all" title={sentTodayWords[lang].allTitle}>
            {sentTodayWords[lang].all(today.applied, today.cap)}
          </p>
        )}
        <p data-auto="sent" title={sentTodayWords[lang].autoTitle}>
          {sentTodayWords[lang].auto(status.sentToday)}
        </p>
        {status.applyYourself > 0 && <p data-auto="yourself-count">{w.yourselfCount(status.applyYourself)}</p>}
        <p>
          {status.paused ? (
            <button type="button" className="primary" data-action="resume-auto" disabled={busy} onClick={() => act("ResumeAuto", "auto_mode_resumed")}>
              {w.resume}
            </button>
          ) : (
            status.on && (
              <button type="button" data-action="pause-auto" disabled={busy} onClick={() => act("PauseAuto", "auto_mode_paused")}>
                {w.pause}
              </button>
            )
          )}
        </p>
      </section>
      <Consent lang={lang} status={status} busy={busy} signedOut={signedOut} onAgree={() => act("AcceptAutoAuthorization", "auto_authorization_accepted", status.authorization.version)} />
      <InlineError text={error} />
      <SettingsForm
        lang={lang}
        profile={profile}
        onSaved={(s) => {
          onSaved(s);
          refresh();
        }}
      />
      {yourself.length > 0 && (
        <section className="auto-yourself" aria-labelledby="auto-yourself-title">
          <h2 id="auto-yourself-title">{w.yourself}</h2>
          <ul>
            {yourself.map((j) => (
              <li key={j.id} data-yourself={j.id} data-reason={j.reason}>
                <strong>{j.title}</strong>
                {j.company && ` · ${j.company}`} <span className="muted">— {yourselfReason(j.reason, lang)}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}

function Consent({
  lang,
  status,
  busy,
  signedOut,
  onAgree,
}: {
  lang: Lang;
  status: AutoStatus;
  busy: boolean;
  signedOut: boolean;
  onAgree: () => void;
}) {
  const w = words[lang];
  const a = status.authorization;
  if (status.authorized) {
    return (
      <section className="auto-consent" data-consent="given">
        <h2>{w.consentTitle}</h2>
        <p>{w.agreed(when(status.authorizedAt, lang), a.version)}</p>
      </section>
    );
  }
  return (
    <section className="auto-consent" data-consent={status.reconfirm ? "reconfirm" : "missing"} aria-labelledby="auto-consent-title">
      <h2 id="auto-consent-title">{a.title || w.consentTitle}</h2>
      {status.reconfirm && <p className="notice">{w.reconfirm}</p>}
      <ul>
        {a.points.map((p) => (
          <li key={p}>{p}</li>
        ))}
      </ul>
      <p className="muted" data-auto="version">
        {w.version(a.version)}
      </p>
      {signedOut && (
        <p className="notice" data-consent-needs="account">
          {w.signInFirst}
        </p>
      )}
      <button type="button" className="primary" data-action="accept-auto" disabled={busy || !a.version || signedOut} onClick={onAgree}>
        {a.agree}
      </button>
    </section>
  );
}

function SettingsForm({ lang, profile, onSaved }: { lang: Lang; profile: Rec; onSaved: (s: OnboardingState) => void }) {
  const w = words[lang];
  const [s, setS] = useState<AutoSettings>(() => autoSettingsOf(profile));
  const [problem, setProblem] = useState<string | null>(null);
  const saving = useSave(lang, onSaved);
  const change = (next: Partial<AutoSettings>) => {
    saving.touch();
    setS({ ...s, ...next });
  };
  return (
    <form
      className="settings auto-settings"
      // The page's own check words the refusal in the interface language.
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        const p = autoSettingsProblem(s, lang);
        setProblem(p);
        if (!p) saving.save(withAutoSettings(profile, s));
      }}
    >
      <h2>{w.settings}</h2>
      <label className="check">
        <input type="checkbox" name="autoMode" checked={s.on} onChange={(e) => change({ on: e.target.checked })} /> {w.mode}
      </label>
      <label>
        {w.cap}
        <input type="number" name="dailyApplyCap" min={1} step={1} value={Number.isNaN(s.dailyApplyCap) ? "" : s.dailyApplyCap} onChange={(e) => change({ dailyApplyCap: e.target.valueAsNumber })} />
      </label>
      <label>
        {w.threshold}
        <input type="number" name="autoThreshold" min={1} max={100} step={1} value={Number.isNaN(s.autoThreshold) ? "" : s.autoThreshold} onChange={(e) => change({ autoThreshold: e.target.valueAsNumber })} />
      </label>
      <label>
        {w.company}
        <select name="companyLimit" value={String(s.companyLimit)} onChange={(e) => change({ companyLimit: Number(e.target.value) })}>
          <option value="1">1</option>
          <option value="2">2</option>
        </select>
      </label>
      <p>
        <button type="submit" className="primary" data-action="save-automation" disabled={saving.busy}>
          {saving.busy ? w.saving : w.save}
        </button>{" "}
        {saving.saved && <span role="status">{w.saved}</span>}
      </p>
      <InlineError text={problem ?? saving.error} />
    </form>
  );
}
