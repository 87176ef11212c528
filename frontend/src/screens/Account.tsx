import { useEffect, useState } from "react";
import { onEvent } from "../lib/backend";
import { call } from "../lib/calls";
import { errorSentence, Lang } from "../lib/errors";
import {
  accountName,
  AccountView,
  accountView,
  CrashView,
  crashView,
  mailChoices,
  SessionView,
  sessionView,
  sortSessions,
} from "./settings-data";
import { InlineError } from "./InlineError";
import { ProfileSync } from "./ProfileSync";
import { SignInAddress } from "../lib/SignInAddress";
import { accountChanged, onAccountChanged, signInWithBrowser, useSignInAddress, whoIs } from "./account-state";

const words = {
  en: {
    signedIn: (who: string) => `Signed in as ${who}.`,
    signedOut: "You are not signed in. Sign in to tailor résumés, get job scores and send feedback.",
    viaKey: (p: string) => `Using a developer key (${p}…).`,
    viaEnv: "The sign-in comes from the environment this program was started in.",
    signIn: "Sign in with your browser",
    waiting: "Finish signing in in your browser…",
    cancel: "Cancel",
    signOut: "Sign out",
    device: "This device",
    mail: "E-mail from Kestrova",
    mailKinds: { news: "Product news", tips: "Tips for your search", offers: "Offers", community: "Community" } as Record<string, string>,
    backend: "Backend address",
    key: "Developer key",
    keyHint: "Leave empty to keep the saved key",
    clearKey: "Remove the saved key",
    save: "Save",
    saved: "Saved.",
    fromEnv: "Set by the environment; change it there.",
    crash: "Crash reports",
    crashChoices: { ask: "Ask me each time", always: "Send them", never: "Never send them" },
    crashCount: (n: number, p: number) => `${n} report${n === 1 ? "" : "s"} kept on this computer, ${p} waiting to be sent.`,
    crashFolder: (f: string) => `They are kept in ${f}.`,
    yourName: "Your name",
    devices: "Devices signed in",
    thisDevice: "this device",
    lastUsed: (d: string) => `last used ${d}`,
    revoke: "Sign out there",
    revokeOthers: "Sign out all other devices",
    revoked: (n: number) => `${n} other device${n === 1 ? "" : "s"} signed out.`,
  },
  "pt-BR": {
    signedIn: (who: string) => `Conectado como ${who}.`,
    signedOut: "Você não está conectado. Entre para adaptar currículos, receber notas das vagas e enviar opiniões.",
    viaKey: (p: string) => `Usando uma chave de desenvolvimento (${p}…).`,
    viaEnv: "O acesso vem do ambiente em que este programa foi iniciado.",
    signIn: "Entrar pelo navegador",
    waiting: "Termine de entrar no navegador…",
    cancel: "Cancelar",
    signOut: "Sair",
    device: "Este aparelho",
    mail: "E-mails do Kestrova",
    mailKinds: { news: "Novidades do produto", tips: "Dicas para a sua busca", offers: "Ofertas", community: "Comunidade" } as Record<string, string>,
    backend: "Endereço do servidor",
    key: "Chave de desenvolvimento",
    keyHint: "Deixe vazio para manter a chave salva",
    clearKey: "Remover a chave salva",
    save: "Salvar",
    saved: "Salvo.",
    fromEnv: "Definido pelo ambiente; mude lá.",
    crash: "Relatórios de falha",
    crashChoices: { ask: "Perguntar a cada vez", always: "Enviar", never: "Nunca enviar" },
    crashCount: (n: number, p: number) => `${n} ${n === 1 ? "relatório guardado" : "relatórios guardados"} neste computador, ${p} esperando envio.`,
    crashFolder: (f: string) => `Eles ficam em ${f}.`,
    yourName: "Seu nome",
    devices: "Aparelhos conectados",
    thisDevice: "este aparelho",
    lastUsed: (d: string) => `último uso em ${d}`,
    revoke: "Desconectar",
    revokeOthers: "Desconectar todos os outros aparelhos",
    revoked: (n: number) => `${n} ${n === 1 ? "outro aparelho desconectado" : "outros aparelhos desconectados"}.`,
  },
};

export function AccountSettings({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [a, setA] = useState<AccountView | null>(null);
  const [mail, setMail] = useState<Record<string, boolean> | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [url, setUrl] = useState("");
  const [key, setKey] = useState("");
  const [clearKey, setClearKey] = useState(false);
  const [saved, setSaved] = useState(false);
  const fail = (e: unknown) => setError(errorSentence(e, lang));

  // Every answer about the account goes to all who show it; a sign-in
  // started elsewhere (the setup, the guide) shows here too.
  const show = (v: unknown) => accountChanged(accountView(v));
  useEffect(() => {
    const off = onAccountChanged((next) => {
      setA(next);
      setUrl(next.apiUrl);
      if (next.signedIn) call<unknown>("MailPreferences").then((m) => setMail(mailChoices(m)), fail);
      else setMail(null);
    });
    call<unknown>("GetAccount").then(show, fail);
    return off;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lang]);

  const address = useSignInAddress(a?.signingIn ?? false);
  if (!a) return <InlineError text={error} />;
  const who = whoIs(a);
  const signIn = () => {
    setError(null);
    setA({ ...a, signingIn: true });
    signInWithBrowser().catch((e) => {
      setA((x) => (x ? { ...x, signingIn: false } : x));
      fail(e);
    });
  };
  return (
    <div className="settings account">
      <p data-signed-in={String(a.signedIn)}>
        {a.signedIn ? (a.source === "dev_key" ? w.viaKey(a.keyPrefix) : a.source === "env" ? w.viaEnv : w.signedIn(who)) : w.signedOut}
      </p>
      {a.deviceName && (
        <p className="muted">
          {w.device}: {a.deviceName}
        </p>
      )}
      <p>
        {a.signingIn ? (
          <>
            <span role="status">{w.waiting}</span>{" "}
            <button type="button" className="secondary" data-action="cancel-sign-in" onClick={() => void call("CancelSignIn").catch(fail)}>
              {w.cancel}
            </button>
          </>
        ) : a.source === "session" && a.signedIn ? (
          <button type="button" className="secondary" data-action="sign-out" onClick={() => call<unknown>("SignOut").then(show, fail)}>
            {w.signOut}
          </button>
        ) : a.source !== "env" && a.source !== "dev_key" ? (
          <button type="button" className="primary" data-action="sign-in" onClick={signIn}>
            {w.signIn}
          </button>
        ) : null}
      </p>
      {a.signingIn && <SignInAddress lang={lang} url={address} />}
      {a.signedIn && a.source === "session" && <AccountManagement lang={lang} name={a.name} onName={(name) => setA({ ...a, name })} />}
      <ProfileSync lang={lang} signedIn={a.signedIn} />
      {mail && (
        <fieldset>
          <legend>{w.mail}</legend>
          {Object.entries(mail).map(([k, on]) => (
            <label key={k} className="check">
              <input
                type="checkbox"
                name={`mail-${k}`}
                checked={on}
                onChange={(e) => {
                  setError(null);
                  const before = mail;
                  setMail({ ...mail, [k]: e.target.checked });
                  call<unknown>("SetMailPreferences", { ...mail, [k]: e.target.checked }).then(
                    (m) => setMail(mailChoices(m)),
                    (err) => {
                      setMail(before);
                      fail(err);
                    },
                  );
                }}
              />
              {w.mailKinds[k] ?? k}
            </label>
          ))}
        </fieldset>
      )}
      {a.devBuild && (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            setError(null);
            setSaved(false);
            call<unknown>("SaveAccount", { apiUrl: url.trim(), apiKey: key.trim(), clearKey }).then((v) => {
              // The key is a secret: it leaves the form once handed over.
              setKey("");
              setClearKey(false);
              setSaved(true);
              show(v);
            }, fail);
          }}
        >
          <label>
            {w.backend}
            <input name="apiUrl" value={url} disabled={a.urlFromEnv} onChange={(e) => setUrl(e.target.value)} />
          </label>
          {a.urlFromEnv && <p className="muted">{w.fromEnv}</p>}
          <label>
            {w.key}
            <input name="apiKey" type="password" autoComplete="off" value={key} placeholder={w.keyHint} onChange={(e) => setKey(e.target.value)} />
          </label>
          <label className="check">
            <input type="checkbox" name="clearKey" checked={clearKey} onChange={(e) => setClearKey(e.target.checked)} />
            {w.clearKey}
          </label>
          <p>
            <button type="submit" className="secondary" data-action="save-account">
              {w.save}
            </button>{" "}
            {saved && <span role="status">{w.saved}</span>}
          </p>
        </form>
      )}
      <InlineError text={error} />
    </div>
  );
}

function shortDate(iso: string, lang: Lang): string {
  const t = Date.parse(iso);
  return Number.isFinite(t) ? new Date(t).toLocaleDateString(lang, { dateStyle: "medium" }) : "";
}

// The account's name and the devices signed in to it.
function AccountManagement({ lang, name, onName }: { lang: Lang; name: string; onName: (n: string) => void }) {
  const w = words[lang];
  const [draft, setDraft] = useState(name);
  const [saved, setSaved] = useState(false);
  const [sessions, setSessions] = useState<SessionView[] | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const fail = (e: unknown) => setError(errorSentence(e, lang));
  const load = () =>
    call<unknown>("ListAccountSessions").then((v) => setSessions(sortSessions(Array.isArray(v) ? v.map(sessionView) : [])), fail);
  useEffect(() => {
    void load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lang]);
  return (
    <>
      <form
        className="row"
        onSubmit={(e) => {
          e.preventDefault();
          setError(null);
          setSaved(false);
          call<unknown>("SetAccountName", draft.trim()).then((v) => {
            onName(accountName(v));
            setSaved(true);
          }, fail);
        }}
      >
        <label className="grow">
          {w.yourName}
          <input name="accountName" value={draft} onChange={(e) => setDraft(e.target.value)} />
        </label>
        <button type="submit" className="secondary" data-action="save-name" disabled={!draft.trim()}>
          {w.save}
        </button>
        {saved && <span role="status">{w.saved}</span>}
      </form>
      {sessions && (
        <fieldset className="devices">
          <legend>{w.devices}</legend>
          <ul className="plain">
            {sessions.map((s) => (
              <li key={s.id} data-session={s.id}>
                {s.deviceName}{" "}
                <span className="muted">
                  {s.current ? `(${w.thisDevice})` : shortDate(s.lastUsedAt, lang) && `· ${w.lastUsed(shortDate(s.lastUsedAt, lang))}`}
                </span>{" "}
                {!s.current && (
                  <button
                    type="button"
                    className="link"
                    data-action="revoke-session"
                    onClick={() => {
                      setError(null);
                      call("RevokeAccountSession", s.id).then(load, fail);
                    }}
                  >
                    {w.revoke}
                  </button>
                )}
              </li>
            ))}
          </ul>
          {sessions.some((s) => !s.current) && (
            <p>
              <button
                type="button"
                className="secondary"
                data-action="revoke-others"
                onClick={() => {
                  setError(null);
                  call<number>("RevokeOtherSessions").then((n) => {
                    setMessage(w.revoked(typeof n === "number" ? n : 0));
                    void load();
                  }, fail);
                }}
              >
                {w.revokeOthers}
              </button>
            </p>
          )}
          {message && <p role="status">{message}</p>}
        </fieldset>
      )}
      <InlineError text={error} />
    </>
  );
}

// Whether crash reports are sent, part of the app settings.
export function CrashSettings({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [c, setC] = useState<CrashView | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    call<unknown>("GetCrashState").then((v) => setC(crashView(v)), (e) => setError(errorSentence(e, lang)));
    return onEvent("crash:state", (v) => setC(crashView(v)));
  }, [lang]);
  if (!c) return <InlineError text={error} />;
  return (
    <fieldset className="crash">
      <legend>{w.crash}</legend>
      <label>
        {w.crash}
        <select
          name="crashUpload"
          value={c.upload}
          onChange={(e) => {
            setError(null);
            call<unknown>("SetCrashUpload", e.target.value).then(
              (v) => setC(crashView(v)),
              (err) => setError(errorSentence(err, lang)),
            );
          }}
        >
          {(["ask", "always", "never"] as const).map((v) => (
            <option key={v} value={v}>
              {w.crashChoices[v]}
            </option>
          ))}
        </select>
      </label>
      <p className="muted">
        {w.crashCount(c.count, c.pending)} {c.folder && w.crashFolder(c.folder)}
      </p>
      <InlineError text={error} />
    </fieldset>
  );
}
