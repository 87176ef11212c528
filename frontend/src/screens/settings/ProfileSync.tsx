// Settings → Account: the profile kept in step with the copy in the user's
// account, with the choices a sync leaves to the user (a conflict, another
// account's profile), the undo of a replaced profile and the switch.
import { useEffect, useRef, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import {
  summaryRows,
  SyncOutcome,
  SyncResultView,
  syncResultView,
  SyncSection,
  syncShown,
  SyncStatusView,
  syncStatusView,
  SyncSummary,
  undoUntil,
} from "./sync-data";

const words = {
  en: {
    title: "Profile sync",
    toggle: "Keep my profile in step with my account",
    lines: {
      conflict: "Your profile changed here and in your account. Choose which to keep.",
      other: "",
      deleted: "The profile kept in your account was deleted on another device, so sync was turned off.",
      off: "Sync is off: changes stay on this computer.",
      error: "The last sync did not work.",
      offline: "Sync is not available right now.",
      synced: (when: string) => `Last synced ${when}.`,
      never: "Not synced yet.",
    },
    signedOut: "Sign in to keep your profile in your account.",
    causes: {
      both_changed: "Both copies changed since they were last in step.",
      unknown_base: "The two copies differ and were never in step on this computer.",
      other_account: "This computer's profile was last synced with another account.",
    },
    server: (device: string, when: string) => `Account copy: saved by ${device || "another device"}${when ? `, ${when}` : ""}.`,
    serverHere: "The account copy was saved by this computer.",
    differ: "What differs",
    sections: {
      basics: "Basics",
      experience: "Experience",
      education: "Education",
      skills: "Skills",
      answers: "Saved answers",
      preferences: "Preferences",
      bank: "Experience bank",
    } as Record<SyncSection, string>,
    counts: {
      experiences: "Roles",
      education: "Schools",
      skills: "Skills",
      answers: "Answers",
      preferences: "Preferences filled",
      bank: "Achievements",
    } as Record<keyof SyncSummary, string>,
    here: "This computer",
    account: "Account",
    keepLocal: "Keep this computer's",
    keepServer: "Keep the account's",
    merge: "Merge both",
    noMerge: "Both changed the same fields, so they can't be merged.",
    otherLine: (name: string) =>
      name ? `This computer holds the profile of ${name}, last synced with another account.` : "This computer holds a profile last synced with another account.",
    use: "Use it for this account",
    fresh: "Start with an empty profile",
    undoLine: (side: "local" | "server", until: string) =>
      `${side === "local" ? "The profile on this computer" : "The profile in your account"} was replaced. You can put it back until ${until}.`,
    undo: "Put the earlier profile back",
    syncNow: "Sync now",
    syncNowHint: "Send this computer's changes to your account now.",
    check: "Check now",
    checkHint: "Look for changes made on your other devices.",
    remove: "Delete the copy in my account",
    removeSure: "Delete it: this computer keeps its profile",
    cancel: "Cancel",
    outcomes: {
      restored: (name: string) => (name ? `Your profile is here, ${name}.` : "Your profile from your account is here."),
      uploaded: "Your account has this computer's profile.",
      in_sync: "Your profile is in step with your account.",
      none: "There is no profile yet, here or in your account.",
      deleted: "The copy in your account was deleted elsewhere; sync is off.",
      off: "Sync is off.",
      unavailable: "Sync is not available right now.",
      conflict: "Your profile changed here and in your account.",
      other_account: "This computer's profile belongs to another account.",
    } as Record<SyncOutcome, string | ((name: string) => string)>,
    // What "Sync now" did when it sent nothing: it only sends, so it cannot
    // say the two copies are in step.
    nothingSent: "There was nothing new on this computer to send.",
    nothingSentPending: "Nothing was sent: choose which profile to keep first.",
    // What a step that found sync unavailable left undone, when the line
    // above already says sync is not available.
    notDone: { send: "Nothing was sent.", check: "Nothing was checked.", choice: "Nothing was changed." },
  },
  "pt-BR": {
    title: "Sincronização do perfil",
    toggle: "Manter meu perfil igual ao da minha conta",
    lines: {
      conflict: "Seu perfil mudou aqui e na sua conta. Escolha qual manter.",
      other: "",
      deleted: "O perfil guardado na sua conta foi excluído em outro aparelho, então a sincronização foi desligada.",
      off: "A sincronização está desligada: as mudanças ficam neste computador.",
      error: "A última sincronização não funcionou.",
      offline: "A sincronização não está disponível agora.",
      synced: (when: string) => `Última sincronização em ${when}.`,
      never: "Ainda não sincronizado.",
    },
    signedOut: "Entre na sua conta para guardar seu perfil nela.",
    causes: {
      both_changed: "As duas cópias mudaram desde a última vez em que estavam iguais.",
      unknown_base: "As duas cópias são diferentes e nunca estiveram iguais neste computador.",
      other_account: "O perfil deste computador foi sincronizado pela última vez com outra conta.",
    },
    server: (device: string, when: string) => `Cópia da conta: salva por ${device || "outro aparelho"}${when ? `, ${when}` : ""}.`,
    serverHere: "A cópia da conta foi salva por este computador.",
    differ: "O que é diferente",
    sections: {
      basics: "Dados básicos",
      experience: "Experiência",
      education: "Formação",
      skills: "Habilidades",
      answers: "Respostas salvas",
      preferences: "Preferências",
      bank: "Banco de experiências",
    } as Record<SyncSection, string>,
    counts: {
      experiences: "Cargos",
      education: "Escolas",
      skills: "Habilidades",
      answers: "Respostas",
      preferences: "Preferências preenchidas",
      bank: "Conquistas",
    } as Record<keyof SyncSummary, string>,
    here: "Este computador",
    account: "Conta",
    keepLocal: "Manter o deste computador",
    keepServer: "Manter o da conta",
    merge: "Juntar os dois",
    noMerge: "Os dois mudaram os mesmos campos, então não dá para juntar.",
    otherLine: (name: string) =>
      name
        ? `Este computador tem o perfil de ${name}, sincronizado pela última vez com outra conta.`
        : "Este computador tem um perfil sincronizado pela última vez com outra conta.",
    use: "Usar nesta conta",
    fresh: "Começar com um perfil vazio",
    undoLine: (side: "local" | "server", until: string) =>
      `${side === "local" ? "O perfil deste computador" : "O perfil da sua conta"} foi substituído. Você pode trazê-lo de volta até ${until}.`,
    undo: "Trazer o perfil anterior de volta",
    syncNow: "Sincronizar agora",
    syncNowHint: "Enviar agora as mudanças deste computador para a sua conta.",
    check: "Verificar agora",
    checkHint: "Procurar mudanças feitas nos seus outros aparelhos.",
    remove: "Excluir a cópia da minha conta",
    removeSure: "Excluir: este computador mantém o perfil",
    cancel: "Cancelar",
    outcomes: {
      restored: (name: string) => (name ? `Seu perfil está aqui, ${name}.` : "Seu perfil da conta está aqui."),
      uploaded: "Sua conta tem o perfil deste computador.",
      in_sync: "Seu perfil está igual ao da sua conta.",
      none: "Ainda não há perfil, nem aqui nem na sua conta.",
      deleted: "A cópia da sua conta foi excluída em outro lugar; a sincronização está desligada.",
      off: "A sincronização está desligada.",
      unavailable: "A sincronização não está disponível agora.",
      conflict: "Seu perfil mudou aqui e na sua conta.",
      other_account: "O perfil deste computador pertence a outra conta.",
    } as Record<SyncOutcome, string | ((name: string) => string)>,
    nothingSent: "Não havia nada novo neste computador para enviar.",
    nothingSentPending: "Nada foi enviado: escolha primeiro qual perfil manter.",
    notDone: { send: "Nada foi enviado.", check: "Nada foi verificado.", choice: "Nada foi mudado." },
  },
};

function when(iso: string, lang: Lang): string {
  const t = Date.parse(iso);
  return Number.isFinite(t) ? new Date(t).toLocaleString(lang, { dateStyle: "medium", timeStyle: "short" }) : "";
}

// Which step answered: "Sync now" (send), "Check now" or the check after a
// sign-in (check), a choice the user made, or a step of the program's own
// (background, told by "profile:sync").
export type SyncStep = "send" | "check" | "choice" | "background";

// The sentence for a step's result, or null when the status line says it
// all. A plain step ("Sync now") that answers "in_sync" only found nothing
// to send; it never asked the account, so it says that and no more. A step
// that found sync unavailable says what it left undone: the line above it
// already says that sync is not available, and one sentence says it once.
export function outcomeText(r: SyncResultView, lang: Lang, step: SyncStep): string | null {
  if (step === "send" && r.outcome === "in_sync") {
    return r.status.conflict || r.status.other ? words[lang].nothingSentPending : words[lang].nothingSent;
  }
  if (r.outcome === "unavailable" && syncShown(r.status) === "offline") {
    return step === "background" ? null : words[lang].notDone[step];
  }
  const o = words[lang].outcomes[r.outcome];
  return typeof o === "function" ? o(r.name) : o;
}

const stepOf = (binding: string): SyncStep => (binding === "SyncProfileNow" ? "send" : binding === "ReconcileProfile" ? "check" : "choice");

export function ProfileSync({ lang, signedIn }: { lang: Lang; signedIn: boolean }) {
  const w = words[lang];
  const [s, setS] = useState<SyncStatusView | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const wasSignedIn = useRef(signedIn);
  const fail = (e: unknown) => setError(errorSentence(e, lang));

  const signedInNow = useRef(signedIn);
  signedInNow.current = signedIn;
  const result = (v: unknown, step: SyncStep) => {
    const r = syncResultView(v);
    setS(r.status);
    // Signed out, there is no account to be in step with: a late answer
    // says nothing about it.
    setMessage(signedInNow.current ? outcomeText(r, lang, step) : null);
  };
  const run = (name: string, ...args: unknown[]) => {
    setError(null);
    setMessage(null);
    setBusy(true);
    return call<unknown>(name, ...args)
      .then((v) => result(v, stepOf(name)), (e: unknown) => {
        fail(e);
        // A failed step leaves its reason in the status.
        call<unknown>("GetSyncStatus").then((v) => setS(syncStatusView(v)), () => undefined);
      })
      .finally(() => setBusy(false));
  };
  const status = (name: string, ...args: unknown[]) => {
    setError(null);
    setMessage(null);
    return call<unknown>(name, ...args).then((v) => setS(syncStatusView(v)), fail);
  };

  useEffect(() => {
    void status("GetSyncStatus");
    return onEvent("profile:sync", (v) => result(v, "background"));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lang]);
  // Right after a sign-in the account's copy is fetched at once: it is how
  // a profile made on another device arrives.
  // Signed out (or the account deleted), what was said about the account's
  // copy no longer holds.
  useEffect(() => {
    if (signedIn && !wasSignedIn.current) void run("ReconcileProfile");
    if (!signedIn && wasSignedIn.current) {
      setMessage(null);
      setError(null);
      setConfirmDelete(false);
      void status("GetSyncStatus");
    }
    wasSignedIn.current = signedIn;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signedIn]);

  if (!s) return <InlineError text={error} />;
  const shown = syncShown(s);
  const line = w.lines[shown];
  // A failed step leaves its reason in the status, shown under the line:
  // the same sentence is not repeated below.
  const statusError = shown === "error" && signedIn ? errorSentence(s.error, lang) : null;
  return (
    <fieldset className="sync" data-sync={shown}>
      <legend>{w.title}</legend>
      <label className="check">
        <input type="checkbox" name="profileSync" checked={s.enabled} disabled={busy} onChange={(e) => void status("SetProfileSync", e.target.checked)} />
        {w.toggle}
      </label>
      {!signedIn ? (
        <p className="muted">{w.signedOut}</p>
      ) : (
        shown !== "other" && <p data-sync-line>{typeof line === "function" ? line(when(s.lastSyncedAt, lang)) : line}</p>
      )}
      {statusError && <p className="muted" data-sync-error>{statusError}</p>}

      {signedIn && shown === "conflict" && s.conflict && (
        <div className="sync-conflict" data-cause={s.conflict.cause}>
          <p>{w.causes[s.conflict.cause]}</p>
          <p className="muted">{s.conflict.serverIsThisDevice ? w.serverHere : w.server(s.conflict.serverDevice, when(s.conflict.serverUpdatedAt, lang))}</p>
          {s.conflict.differences.length > 0 && (
            <>
              <p>{w.differ}</p>
              <ul className="plain" data-differences>
                {s.conflict.differences.map((d) => (
                  <li key={d} data-section={d}>
                    {w.sections[d]}
                  </li>
                ))}
              </ul>
            </>
          )}
          {summaryRows(s.conflict.local, s.conflict.server).length > 0 && (
            <table className="sync-counts">
              <thead>
                <tr>
                  <th />
                  <th>{w.here}</th>
                  <th>{w.account}</th>
                </tr>
              </thead>
              <tbody>
                {summaryRows(s.conflict.local, s.conflict.server).map((r) => (
                  <tr key={r.key} data-count={r.key}>
                    <th>{w.counts[r.key]}</th>
                    <td>{r.local}</td>
                    <td>{r.server}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <p className="row">
            <button type="button" className="secondary" data-action="keep-local" disabled={busy} onClick={() => void run("ResolveProfileConflict", "local")}>
              {w.keepLocal}
            </button>
            <button type="button" className="secondary" data-action="keep-server" disabled={busy} onClick={() => void run("ResolveProfileConflict", "server")}>
              {w.keepServer}
            </button>
            <button type="button" className="primary" data-action="merge-profiles" disabled={busy || !s.conflict.canMerge} onClick={() => void run("MergeProfiles")}>
              {w.merge}
            </button>
          </p>
          {!s.conflict.canMerge && <p className="muted" data-no-merge>{w.noMerge}</p>}
        </div>
      )}

      {signedIn && shown === "other" && s.other && (
        <div className="sync-other">
          <p data-sync-line>{w.otherLine(s.other.name)}</p>
          <p className="row">
            <button type="button" className="primary" data-action="use-profile" disabled={busy} onClick={() => void run("ResolveOtherProfile", "use")}>
              {w.use}
            </button>
            <button type="button" className="secondary" data-action="fresh-profile" disabled={busy} onClick={() => void run("ResolveOtherProfile", "fresh")}>
              {w.fresh}
            </button>
          </p>
        </div>
      )}

      {s.undo && (
        <div className="sync-undo" data-replaced={s.undo.replaced}>
          <p>{w.undoLine(s.undo.replaced, when(undoUntil(s.undo.at), lang))}</p>
          <button type="button" className="secondary" data-action="undo-replace" disabled={busy} onClick={() => void run("UndoProfileReplace")}>
            {w.undo}
          </button>
        </div>
      )}

      {signedIn && s.enabled && (
        <p className="row">
          <button type="button" className="secondary" data-action="sync-now" title={w.syncNowHint} disabled={busy} onClick={() => void run("SyncProfileNow")}>
            {w.syncNow}
          </button>
          <button type="button" className="secondary" data-action="sync-check" title={w.checkHint} disabled={busy} onClick={() => void run("ReconcileProfile")}>
            {w.check}
          </button>
          {confirmDelete ? (
            <>
              <button
                type="button"
                className="secondary"
                data-action="delete-synced-sure"
                disabled={busy}
                onClick={() => {
                  setConfirmDelete(false);
                  void status("DeleteSyncedProfile");
                }}
              >
                {w.removeSure}
              </button>
              <button type="button" className="link" data-action="delete-synced-cancel" onClick={() => setConfirmDelete(false)}>
                {w.cancel}
              </button>
            </>
          ) : (
            <button type="button" className="link" data-action="delete-synced" disabled={busy} onClick={() => setConfirmDelete(true)}>
              {w.remove}
            </button>
          )}
        </p>
      )}
      {message && signedIn && <p role="status" data-sync-message>{message}</p>}
      <InlineError text={error === statusError ? null : error} />
    </fieldset>
  );
}
