import { useEffect, useRef, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { classifyError, errorSentence, errorText, Lang } from "../../lib/errors";
import {
  accountName,
  AccountView,
  accountView,
  asksToSend,
  CrashView,
  crashView,
  DetailsView,
  detailsView,
  mailChoices,
  passwordRefused,
  sendOnceDone,
  SessionView,
  sessionView,
  sortSessions,
} from "./settings-data";
import { InlineError } from "../shared/InlineError";
import { ProfileSync } from "./ProfileSync";
import { AccountTest } from "./AccountTest";
import { SignInAddress } from "../../lib/SignInAddress";
import { accountChanged, onAccountChanged, signInWithBrowser, useSignInAddress, whoIs } from "../shared/account-state";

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
    crashLast: (d: string) => `The last one is from ${d}.`,
    crashAskTitle: "Send crash reports?",
    crashAsk: (n: number) =>
      `Kestrova ran into ${n === 1 ? "a problem and saved a report" : `problems and saved ${n} reports`} about it. Send ${n === 1 ? "it" : "them"} so it can be fixed? Your own details are taken out first.`,
    crashSendOnce: "Send this time",
    crashSendAlways: "Always send",
    crashSendNever: "Never send",
    crashUploadFailed: "The last upload failed:",
    crashDelete: "Delete crash reports",
    yourName: "Your name",
    devices: "Devices signed in",
    thisDevice: "this device",
    lastUsed: (d: string) => `last used ${d}`,
    revoke: "Sign out there",
    revokeOthers: "Sign out all other devices",
    revoked: (n: number) => `${n} other device${n === 1 ? "" : "s"} signed out.`,
    email: "E-mail",
    verified: "confirmed",
    unverified: "not confirmed yet",
    methods: "Signs in with",
    methodNames: { password: "password", google: "Google", email: "e-mail link" } as Record<string, string>,
    currentPassword: "Current password",
    changePassword: "Change password",
    setPassword: "Set a password",
    setPasswordWhy: (methods: string) => `Your account signs in with ${methods} and has no password yet. A password lets you sign in with your e-mail address too.`,
    passwordSet: "Password set.",
    newPassword: "New password",
    repeatPassword: "New password again",
    mismatch: "The two new passwords differ.",
    passwordChanged: "Password changed.",
    changeEmail: "Change e-mail",
    newEmail: "New e-mail address",
    emailSent: (to: string) => `Check ${to} for a link that confirms the change.`,
    devLink: "Confirmation link (development build):",
    wrongPassword: "That password is not right.",
    deleteAccount: "Delete account…",
    deleteTitle: "Delete your Kestrova account?",
    deleteWhat:
      "Your account and what is kept with it on the server are deleted for good. On this computer you are signed out and auto mode, if it is on, is paused; your jobs and files here stay.",
    deleteConfirm: "Delete my account",
    deleted:
      "Your Kestrova account was deleted. You are signed out and auto mode, if it was on, is paused; your jobs, applications, files and interviews stay on this computer.",
    deleteNotDone: "Your account was not deleted, and nothing changed.",
    deleteUnsure: "Kestrova can't tell whether your account was deleted: its answer did not arrive. Nothing changed on this computer; try again.",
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
    crashLast: (d: string) => `O último é de ${d}.`,
    crashAskTitle: "Enviar relatórios de falha?",
    crashAsk: (n: number) =>
      `O Kestrova teve ${n === 1 ? "um problema e salvou um relatório" : `problemas e salvou ${n} relatórios`} sobre isso. Enviar para que seja corrigido? Seus dados pessoais são retirados antes.`,
    crashSendOnce: "Enviar desta vez",
    crashSendAlways: "Sempre enviar",
    crashSendNever: "Nunca enviar",
    crashUploadFailed: "O último envio falhou:",
    crashDelete: "Apagar relatórios de falha",
    yourName: "Seu nome",
    devices: "Aparelhos conectados",
    thisDevice: "este aparelho",
    lastUsed: (d: string) => `último uso em ${d}`,
    revoke: "Desconectar",
    revokeOthers: "Desconectar todos os outros aparelhos",
    revoked: (n: number) => `${n} ${n === 1 ? "outro aparelho desconectado" : "outros aparelhos desconectados"}.`,
    email: "E-mail",
    verified: "confirmado",
    unverified: "ainda não confirmado",
    methods: "Entra com",
    methodNames: { password: "senha", google: "Google", email: "link por e-mail" } as Record<string, string>,
    currentPassword: "Senha atual",
    changePassword: "Mudar a senha",
    setPassword: "Criar uma senha",
    setPasswordWhy: (methods: string) => `Sua conta entra com ${methods} e ainda não tem senha. Com uma senha, você também pode entrar com seu endereço de e-mail.`,
    passwordSet: "Senha criada.",
    newPassword: "Nova senha",
    repeatPassword: "Nova senha de novo",
    mismatch: "As duas senhas novas são diferentes.",
    passwordChanged: "Senha alterada.",
    changeEmail: "Mudar o e-mail",
    newEmail: "Novo endereço de e-mail",
    emailSent: (to: string) => `Veja em ${to} o link que confirma a mudança.`,
    devLink: "Link de confirmação (versão de desenvolvimento):",
    wrongPassword: "Essa senha não está certa.",
    deleteAccount: "Excluir a conta…",
    deleteTitle: "Excluir a sua conta do Kestrova?",
    deleteWhat:
      "A sua conta e o que fica guardado com ela no servidor são apagados de vez. Neste computador você sai da conta e o modo automático, se estiver ligado, é pausado; suas vagas e arquivos aqui ficam.",
    deleteConfirm: "Excluir minha conta",
    deleted:
      "Sua conta do Kestrova foi excluída. Você saiu da conta e o modo automático, se estava ligado, foi pausado; suas vagas, candidaturas, arquivos e entrevistas continuam neste computador.",
    deleteNotDone: "Sua conta não foi excluída, e nada mudou.",
    deleteUnsure: "O Kestrova não sabe se a sua conta foi excluída: a resposta não chegou. Nada mudou neste computador; tente de novo.",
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
  // Set once the account is deleted, until a sign-in: the page says so in
  // place of the forms that went with the account.
  const [deleted, setDeleted] = useState(false);
  const fail = (e: unknown) => setError(errorSentence(e, lang));

  // Every answer about the account goes to all who show it; a sign-in
  // started elsewhere (the setup, the guide) shows here too.
  const show = (v: unknown) => accountChanged(accountView(v));
  useEffect(() => {
    const off = onAccountChanged((next) => {
      setA(next);
      if (next.signedIn) setDeleted(false);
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
      {deleted && !a.signedIn && (
        <p role="status" data-account-deleted>
          {w.deleted}
        </p>
      )}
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
      {a.signedIn && <AccountTest lang={lang} />}
      {a.signedIn && a.source === "session" && (
        <>
          <AccountManagement lang={lang} name={a.name} onName={(name) => setA({ ...a, name })} />
          <AccountSecurity
            lang={lang}
            onDeleted={(v) => {
              setDeleted(true);
              show(v);
            }}
          />
        </>
      )}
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

// A refused deletion leaves the account and this computer as they were; an
// answer that never arrived leaves it unknown whether the server deleted
// the account, and the page says that rather than "not deleted".
function deletionFailed(e: unknown, lang: Lang): string {
  const w = words[lang];
  const shown = classifyError(e);
  const text = errorText(e);
  const unsure =
    (shown.kind === "category" &&
      (shown.failure.category === "timeout" || (shown.failure.category === "offline" && !shown.failure.notDelivered))) ||
    text.startsWith("backend response unreadable") ||
    /^decode \S+ response:/.test(text);
  if (unsure) return w.deleteUnsure;
  const why = passwordRefused(e) ? w.wrongPassword : errorSentence(e, lang);
  return why ? `${w.deleteNotDone} ${why}` : w.deleteNotDone;
}

// The account's e-mail and sign-in methods, changing its password and
// e-mail address, and deleting it. Every change asks for the current
// password; passwords leave the form once handed over.
function AccountSecurity({ lang, onDeleted }: { lang: Lang; onDeleted: (account: unknown) => void }) {
  const w = words[lang];
  const [d, setD] = useState<DetailsView | null>(null);
  const [pw, setPw] = useState({ current: "", next: "", again: "" });
  const [mail, setMail] = useState({ to: "", password: "" });
  const [sent, setSent] = useState<{ to: string; link: string } | null>(null);
  const [changed, setChanged] = useState<"set" | "changed" | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [error, setError] = useState<{ where: string; text: string | null } | null>(null);
  const fail = (where: string) => (e: unknown) =>
    setError({ where, text: passwordRefused(e) ? w.wrongPassword : errorSentence(e, lang) });
  const load = () => call<unknown>("GetAccountDetails").then((v) => setD(detailsView(v)), fail("details"));
  useEffect(() => {
    void load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lang]);
  const errorAt = (where: string) => <InlineError text={error?.where === where ? error.text : null} />;
  // An account that signs in only another way (Google, an e-mail link) has
  // no current password to type: it is offered a password of its own, and
  // its other changes ask for none.
  const noPassword = d?.hasPassword === false;
  const methodNames = (d?.methods ?? []).map((m) => w.methodNames[m] ?? m).join(", ");
  const current = (value: string, set: (v: string) => void, name: string) => (
    <label>
      {w.currentPassword}
      <input name={name} type="password" autoComplete="current-password" value={value} onChange={(e) => set(e.target.value)} />
    </label>
  );
  return (
    <>
      {d && (
        <p className="account-details">
          {w.email}: {d.email} ({d.emailVerified ? w.verified : w.unverified})
          {d.methods.length > 0 && (
            <>
              {" · "}
              {w.methods}: {d.methods.map((m) => w.methodNames[m] ?? m).join(", ")}
            </>
          )}
        </p>
      )}
      {errorAt("details")}
      <form
        className="change-password"
        onSubmit={(e) => {
          e.preventDefault();
          setError(null);
          setChanged(null);
          if (pw.next !== pw.again) {
            setError({ where: "password", text: w.mismatch });
            return;
          }
          call("ChangePassword", noPassword ? "" : pw.current, pw.next).then(() => {
            setPw({ current: "", next: "", again: "" });
            setChanged(noPassword ? "set" : "changed");
            void load();
          }, fail("password"));
        }}
      >
        <fieldset>
          <legend>{noPassword ? w.setPassword : w.changePassword}</legend>
          {noPassword && <p className="muted">{w.setPasswordWhy(methodNames)}</p>}
          {!noPassword && current(pw.current, (v) => setPw({ ...pw, current: v }), "currentPassword")}
          <label>
            {w.newPassword}
            <input name="newPassword" type="password" autoComplete="new-password" value={pw.next} onChange={(e) => setPw({ ...pw, next: e.target.value })} />
          </label>
          <label>
            {w.repeatPassword}
            <input name="repeatPassword" type="password" autoComplete="new-password" value={pw.again} onChange={(e) => setPw({ ...pw, again: e.target.value })} />
          </label>
          <p>
            <button type="submit" className="secondary" data-action="change-password" disabled={!pw.next || (!noPassword && !pw.current)}>
              {noPassword ? w.setPassword : w.changePassword}
            </button>{" "}
            {changed && <span role="status">{changed === "set" ? w.passwordSet : w.passwordChanged}</span>}
          </p>
          {errorAt("password")}
        </fieldset>
      </form>
      <form
        className="change-email"
        onSubmit={(e) => {
          e.preventDefault();
          setError(null);
          setSent(null);
          const to = mail.to.trim();
          call<unknown>("ChangeEmail", to, mail.password).then((link) => {
            setMail({ to: "", password: "" });
            setSent({ to, link: typeof link === "string" ? link : "" });
          }, fail("email"));
        }}
      >
        <fieldset>
          <legend>{w.changeEmail}</legend>
          <label>
            {w.newEmail}
            <input name="newEmail" type="email" value={mail.to} onChange={(e) => setMail({ ...mail, to: e.target.value })} />
          </label>
          {!noPassword && current(mail.password, (v) => setMail({ ...mail, password: v }), "emailPassword")}
          <p>
            <button type="submit" className="secondary" data-action="change-email" disabled={!mail.to.trim() || (!noPassword && !mail.password)}>
              {w.changeEmail}
            </button>
          </p>
          {sent && (
            <p role="status" className="email-sent">
              {w.emailSent(sent.to)}
              {sent.link && (
                <>
                  {" "}
                  {w.devLink} <code className="dev-link">{sent.link}</code>
                </>
              )}
            </p>
          )}
          {errorAt("email")}
        </fieldset>
      </form>
      {deleting === null ? (
        <p>
          <button type="button" className="secondary danger" data-action="delete-account" onClick={() => setDeleting("")}>
            {w.deleteAccount}
          </button>
        </p>
      ) : (
        <form
          className="delete-account"
          role="alertdialog"
          aria-label={w.deleteTitle}
          onSubmit={(e) => {
            e.preventDefault();
            setError(null);
            call<unknown>("DeleteAccount", deleting).then(
              (v) => {
                setDeleting(null);
                onDeleted(v);
              },
              (e: unknown) => setError({ where: "delete", text: deletionFailed(e, lang) }),
            );
          }}
        >
          <p>
            <strong>{w.deleteTitle}</strong>
          </p>
          <p>{w.deleteWhat}</p>
          {!noPassword && current(deleting, setDeleting, "deletePassword")}
          <p>
            <button type="submit" className="primary danger" data-action="confirm-delete-account" disabled={!noPassword && !deleting}>
              {w.deleteConfirm}
            </button>{" "}
            <button
              type="button"
              className="secondary"
              data-action="cancel-delete-account"
              onClick={() => {
                setDeleting(null);
                setError(null);
              }}
            >
              {w.cancel}
            </button>
          </p>
          {errorAt("delete")}
        </form>
      )}
    </>
  );
}

// Longer than one upload's own deadline (20 s), so a pass that sends one
// report and fails the next ends on its own first.
const SendOnceLimitMs = 60_000;

// Whether crash reports are sent, part of the app settings: the choice,
// what is kept, the question when a report waits, and removing them all.
export function CrashSettings({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [c, setC] = useState<CrashView | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // While a report is sent once: the state before. The program holds the
  // one-time choice itself (the saved choice stays "ask"), so the page only
  // waits to show the pass over: its answer and its "crash:state" events may
  // come in either order; the first of them that shows the pass over ends
  // the wait, and a pass that ends showing nothing new (the same failure
  // again) is ended by the timer.
  const once = useRef<{ before: CrashView; timer: number } | null>(null);
  const fail = (e: unknown) => setError(errorSentence(e, lang));
  const endOnce = () => {
    if (!once.current) return;
    window.clearTimeout(once.current.timer);
    once.current = null;
    setBusy(false);
  };
  const seen = (next: CrashView) => {
    setC(next);
    if (once.current && sendOnceDone(once.current.before, next)) endOnce();
  };
  useEffect(() => {
    call<unknown>("GetCrashState").then((v) => setC(crashView(v)), fail);
    const off = onEvent("crash:state", (v) => seen(crashView(v)));
    return () => {
      off();
      endOnce();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lang]);
  if (!c) return <InlineError text={error} />;
  const choose = (choice: "ask" | "always" | "never") => {
    setError(null);
    call<unknown>("SetCrashUpload", choice).then((v) => setC(crashView(v)), fail);
  };
  const sendOnce = () => {
    setError(null);
    setBusy(true);
    once.current = { before: c, timer: window.setTimeout(endOnce, SendOnceLimitMs) };
    call<unknown>("SendCrashReportsOnce").then(
      (v) => seen(crashView(v)),
      (e) => {
        endOnce();
        fail(e);
      },
    );
  };
  return (
    <fieldset className="crash" data-pending={c.pending} data-upload={c.upload}>
      <legend>{w.crash}</legend>
      {asksToSend(c) && (
        <div className="crash-ask" role="group" aria-label={w.crashAskTitle}>
          <p>{w.crashAsk(c.pending)}</p>
          <p>
            <button type="button" className="primary" data-action="crash-send-once" disabled={busy} onClick={sendOnce}>
              {w.crashSendOnce}
            </button>{" "}
            <button type="button" className="secondary" data-action="crash-send-always" disabled={busy} onClick={() => choose("always")}>
              {w.crashSendAlways}
            </button>{" "}
            <button type="button" className="secondary" data-action="crash-send-never" disabled={busy} onClick={() => choose("never")}>
              {w.crashSendNever}
            </button>
          </p>
        </div>
      )}
      <label>
        {w.crash}
        <select name="crashUpload" value={c.upload} onChange={(e) => choose(e.target.value as "ask" | "always" | "never")}>
          {(["ask", "always", "never"] as const).map((v) => (
            <option key={v} value={v}>
              {w.crashChoices[v]}
            </option>
          ))}
        </select>
      </label>
      <p className="muted crash-count">
        {w.crashCount(c.count, c.pending)} {c.folder && w.crashFolder(c.folder)}{" "}
        {c.lastCrashAt && shortDate(c.lastCrashAt, lang) && w.crashLast(shortDate(c.lastCrashAt, lang))}
      </p>
      {c.lastError && (
        <p className="crash-error" role="status">
          {w.crashUploadFailed} {errorSentence(c.lastError, lang)}
        </p>
      )}
      <p>
        <button
          type="button"
          className="secondary"
          data-action="delete-crash-reports"
          disabled={c.count === 0}
          onClick={() => {
            setError(null);
            call<unknown>("DeleteCrashReports").then((v) => setC(crashView(v)), fail);
          }}
        >
          {w.crashDelete}
        </button>
      </p>
      <InlineError text={error} />
    </fieldset>
  );
}
