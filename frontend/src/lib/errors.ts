// How the page shows an error: the program's error texts are read for a few
// categories; anything else is shown as it is unless it is long or looks
// technical, in which case a generic sentence stands in for it.
import { Category, parsePublicFailure, PublicFailure } from "./failure";

export type Shown =
  | { kind: "silent" } // a cancelled call: nothing to show
  | { kind: "generic" }
  | { kind: "category"; failure: PublicFailure }
  | { kind: "signed_out" }
  | { kind: "invalid_key" }
  | { kind: "suspended" }
  | { kind: "file"; reason: FileReason }
  | { kind: "text"; text: string };

// Why a file could not be used, read from the system's own wording.
export type FileReason = "not_found" | "denied" | "folder" | "other";

export const MaxShownLength = 320;

const scriptErrorNames = new Set(["TypeError", "ReferenceError", "SyntaxError", "RangeError", "EvalError", "URIError"]);

// The browser's own phrases for script failures.
const scriptPhrases = [
  /is not a function/i,
  /is not defined/i,
  /cannot read propert/i,
  /cannot set propert/i,
  /undefined is not an object/i,
  /null is not an object/i,
  /is not an object/i,
  /unexpected token/i,
  /unexpected end of/i,
  /maximum call stack/i,
  /failed to fetch/i,
  /load failed/i,
  /networkerror/i,
  /script error/i,
  /is not iterable/i,
  /invalid array length/i,
];

// A failure of the page's own script (not an error text from the program).
export function isScriptError(err: unknown): boolean {
  if (typeof err !== "object" || err === null) return false;
  if ((err as { name?: unknown }).name === "BindingError") return false;
  if (typeof DOMException !== "undefined" && err instanceof DOMException) return true;
  const name = (err as { name?: unknown }).name;
  return typeof name === "string" && scriptErrorNames.has(name);
}

export function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (typeof err === "object" && err !== null && typeof (err as { message?: unknown }).message === "string") {
    return (err as { message: string }).message;
  }
  return String(err);
}

function backendCategory(text: string): PublicFailure | "silent" | null {
  const unreachable = /^backend unreachable(?:: (timed out|no connection|connection interrupted|cancelled))?$/.exec(text);
  if (unreachable) {
    switch (unreachable[1]) {
      case "cancelled":
        return "silent";
      case "timed out":
        return { category: "timeout" };
      case "no connection":
        return { category: "offline", notDelivered: true };
      default:
        return { category: "offline" };
    }
  }
  if (text.startsWith("backend response unreadable") || /^decode \S+ response:/.test(text)) {
    return { category: "temporary" };
  }
  const status = /^backend error \((\d{3})\)/.exec(text);
  if (status) {
    const code = Number(status[1]);
    if (code === 408 || code === 504) return { category: "timeout" };
    if (code === 429) return { category: "temporary", notDelivered: true };
    if (code >= 500) return { category: "temporary" };
  }
  return null;
}

// A file operation's failure in the system's words, "open /some/path: no
// such file or directory" (alone or after a prefix such as "save resume
// file: "): the path and the wording are not for the user.
// The path is absolute, or a file's base name with its extension.
const fileFailurePattern =
  /(?:^|: )(?:open|read|stat|lstat|readdir|write|mkdir|rename|remove) (?:\/.*|[^\s:/]+\.[A-Za-z0-9]{1,5}): ([a-z][a-z ,'/-]*)$/;
const fileReasons: Record<string, FileReason> = {
  "no such file or directory": "not_found",
  "file does not exist": "not_found",
  "permission denied": "denied",
  "operation not permitted": "denied",
  "is a directory": "folder",
};

export function fileFailure(text: string): FileReason | null {
  const m = fileFailurePattern.exec(text);
  if (!m) return null;
  return fileReasons[m[1]] ?? "other";
}

export function looksTechnical(text: string): boolean {
  return (
    text.startsWith("kestrova:failure:") ||
    text.includes("backend error") ||
    text.includes("backend unreachable") ||
    text.includes("backend response") ||
    text.startsWith("pipeline:") ||
    /\b(?:https?|wss?|ftp|file|kestrova):\/\/|\bwww\.[a-z0-9-]+\./i.test(text) ||
    /<\/?[a-z!][^>]*>/i.test(text) ||
    /^\s*[{[]/.test(text) ||
    scriptPhrases.some((p) => p.test(text))
  );
}

// The sign-in session's refusal of a call that needs the account. Bindings
// that wrap it ("extract resume: …", "review profile: …") still mean the
// same thing: the page shows the sign-in sentence, never the wrapped text.
export const NotSignedIn = "not signed in: sign in from Settings → Account";

export function classifyError(err: unknown): Shown {
  if (isScriptError(err)) return { kind: "generic" };
  const text = errorText(err);
  const failure = parsePublicFailure(text);
  if (failure) return failure.category === "unknown" ? { kind: "generic" } : { kind: "category", failure };
  const backend = backendCategory(text);
  if (backend === "silent") return { kind: "silent" };
  if (backend) return { kind: "category", failure: backend };
  if (text.includes(NotSignedIn)) return { kind: "category", failure: { category: "sign_in" } };
  if (text === "not signed in" || text.startsWith("signed out:") || text.includes("signed out: your session ended")) {
    return { kind: "signed_out" };
  }
  if (text.startsWith("backend error (401)")) return { kind: "invalid_key" };
  if (text.startsWith("backend error (403)")) return { kind: "suspended" };
  const file = fileFailure(text);
  if (file) return { kind: "file", reason: file };
  if (text.trim() === "" || text.length > MaxShownLength || looksTechnical(text)) return { kind: "generic" };
  return { kind: "text", text };
}

export type Lang = "en" | "pt-BR";

const sentences: Record<Lang, Record<Category | "signed_out" | "invalid_key" | "suspended", string>> = {
  en: {
    unknown: "Something went wrong. Please try again.",
    temporary: "The service is having trouble right now.",
    offline: "Kestrova can't reach its service.",
    timeout: "The service took too long to answer.",
    user_action: "This needs something from you before it can go on.",
    in_progress: "This is already in progress.",
    sign_in: "Please sign in to continue: Settings → Account.",
    profile_required: "Complete your profile first.",
    signed_out: "You were signed out. Please sign in again: Settings → Account.",
    invalid_key: "The access key was not accepted. Please sign in again.",
    suspended: "This account is suspended. Please contact support.",
  },
  "pt-BR": {
    unknown: "Algo deu errado. Tente de novo.",
    temporary: "O serviço está com problemas no momento.",
    offline: "O Kestrova não consegue falar com o serviço.",
    timeout: "O serviço demorou demais para responder.",
    user_action: "Isto precisa de algo seu antes de continuar.",
    in_progress: "Isto já está em andamento.",
    sign_in: "Entre na sua conta para continuar: Configurações → Conta.",
    profile_required: "Complete seu perfil primeiro.",
    signed_out: "Sua sessão terminou. Entre de novo: Configurações → Conta.",
    invalid_key: "A chave de acesso não foi aceita. Entre de novo.",
    suspended: "Esta conta está suspensa. Fale com o suporte.",
  },
};

const fileSentences: Record<Lang, Record<FileReason, string>> = {
  en: {
    not_found: "The file was not found. It may have been moved or deleted.",
    denied: "Kestrova is not allowed to read that file.",
    folder: "That is a folder, not a file.",
    other: "The file could not be read.",
  },
  "pt-BR": {
    not_found: "O arquivo não foi encontrado. Ele pode ter sido movido ou apagado.",
    denied: "O Kestrova não tem permissão para ler esse arquivo.",
    folder: "Isso é uma pasta, não um arquivo.",
    other: "Não foi possível ler o arquivo.",
  },
};

const notes = {
  en: {
    retryAt: (when: string) => `Try again after ${when}.`,
    retrySoon: "Try again in a moment.",
    connected: "Try again once you're connected.",
  },
  "pt-BR": {
    retryAt: (when: string) => `Tente de novo depois de ${when}.`,
    retrySoon: "Tente de novo daqui a pouco.",
    connected: "Tente de novo quando estiver conectado.",
  },
};

export function shortDateTime(ms: number, lang: Lang): string {
  return new Date(ms).toLocaleString(lang, { dateStyle: "short", timeStyle: "short" });
}

// The sentence for an error, or null when nothing is shown.
export function errorSentence(err: unknown, lang: Lang = "en"): string | null {
  const shown = classifyError(err);
  const s = sentences[lang];
  switch (shown.kind) {
    case "silent":
      return null;
    case "generic":
      return s.unknown;
    case "signed_out":
    case "invalid_key":
    case "suspended":
      return s[shown.kind];
    case "file":
      return fileSentences[lang][shown.reason];
    case "text":
      return shown.text;
    case "category": {
      const f = shown.failure;
      const base = s[f.category];
      if (f.category === "temporary" || f.category === "timeout") {
        const note = f.retryAt !== undefined ? notes[lang].retryAt(shortDateTime(f.retryAt, lang)) : notes[lang].retrySoon;
        return `${base} ${note}`;
      }
      if (f.category === "offline") return `${base} ${notes[lang].connected}`;
      return base;
    }
  }
}

// Reasons for analytics of a failed apply.
export type ApplyFailureReason =
  | "busy"
  | "restarting"
  | "shutting_down"
  | "offline"
  | "job_not_found"
  | "bad_mode"
  | "error";

export function applyFailureReason(text: string): ApplyFailureReason {
  if (text.includes("already in progress") || text.includes("em andamento") || text.includes("another Kestrova process")) {
    return "busy";
  }
  if (text.includes("restarting to install") || text.includes("reiniciando para instalar")) return "restarting";
  if (text.includes("shutting down") || text.includes("está fechando")) return "shutting_down";
  if (text.includes("backend unreachable")) return "offline";
  if (text.includes("not found") || text.includes("não encontrad")) return "job_not_found";
  if (text.includes("unknown apply mode")) return "bad_mode";
  return "error";
}

export type OpenFailureReason = "not_found" | "outside_files" | "opener_failed" | "starting" | "other";
export const OpenFileKinds = ["pdf", "docx", "png", "txt", "md"] as const;

export function openPathFailure(text: string, path: string): { reason: OpenFailureReason; ext: string } {
  let reason: OpenFailureReason = "other";
  if (text.startsWith("file not found:") || text.startsWith("arquivo não encontrado:")) reason = "not_found";
  else if (text.includes("can only open files the app created") || text.includes("só é possível abrir arquivos criados pelo app")) {
    reason = "outside_files";
  } else if (text.startsWith("open ") && text.includes(": ")) reason = "opener_failed";
  else if (text.includes("still starting") || text.includes("ainda está iniciando")) reason = "starting";
  const m = /\.([A-Za-z0-9]+)$/.exec(path);
  const ext = m ? m[1].toLowerCase() : "";
  return { reason, ext: (OpenFileKinds as readonly string[]).includes(ext) ? ext : "other" };
}
