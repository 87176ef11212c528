// What the job actions decide before they call the program: which actions a
// job offers, which documents a language shows, and how the program's
// refusals read.
import { errorText } from "../../lib/errors";
import type { JobDetail, JobItem, TailoredDocs } from "./jobs-data";

// The program refuses to queue a job whose submit was clicked in an earlier
// run until the user forces it; the refusal's text says so.
export function sentRefusal(err: unknown): boolean {
  return errorText(err).includes("may have been sent already");
}

// A score or reasons request for the job runs already (the program words
// this refusal in English only).
export function alreadyScoring(err: unknown): boolean {
  return errorText(err).includes("this job is already being scored");
}

const Done = new Set(["applied", "applying"]);

// Skipping and queueing are refused for a job that is applied or being
// applied to; a queued job is not offered the queue again.
export function canSkip(v: JobItem): boolean {
  return !Done.has(v.status) && v.status !== "skipped";
}
export function canQueue(v: JobItem): boolean {
  return !Done.has(v.status) && v.status !== "queued";
}

// Marking applied by hand is for a job that is neither applied nor on the
// tracker: a tracker item is marked on its own card.
export function canMarkApplied(v: JobItem, onTracker: boolean): boolean {
  return !Done.has(v.status) && !onTracker;
}

// The program erases only closed or expired postings that were set aside
// and that may not have been sent.
export function erasable(v: JobItem): boolean {
  return v.setAsideKind === "closed" && !v.mayHaveBeenSent && (v.status === "filtered" || v.status === "skipped");
}

export type AppliedDateProblem = "format" | "future" | "old";

// The applied date as the program checks it ("" for today): YYYY-MM-DD, not
// after today, not before 2000.
export function appliedDateProblem(day: string, today: Date = new Date()): AppliedDateProblem | null {
  const d = day.trim();
  if (d === "") return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(d);
  if (!m) return "format";
  const [y, mo, da] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(y, mo - 1, da);
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== da) return "format";
  const start = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  if (date.getTime() > start.getTime()) return "future";
  if (y < 2000) return "old";
  return null;
}

export type DocLanguage = "en" | "pt-BR" | "original";

// The languages the document chooser offers: English and Portuguese always,
// and the documents' own language when it is neither.
export function languageChoices(d: JobDetail): DocLanguage[] {
  return d.jobLanguage === "original" ? ["original", "en", "pt-BR"] : ["en", "pt-BR"];
}

// The language shown: the program's answer, else the job's own.
export function shownLanguage(d: JobDetail): DocLanguage {
  const l = d.documentLanguage || d.jobLanguage;
  return l === "pt-BR" || l === "original" ? l : "en";
}

export interface ShownDocs {
  // The documents in the shown language, or null when they are still to be
  // translated (or the job has none).
  docs: TailoredDocs | null;
  // The shown language is not the documents' own: a translation is needed.
  translated: boolean;
  // A translation was made but its files are missing: asking again makes
  // them from the stored text.
  pending: boolean;
}

export function shownDocs(d: JobDetail): ShownDocs {
  const lang = shownLanguage(d);
  // The user's own résumé as it is has no translations: it is shown as it is.
  if (lang === "original" || lang === d.jobLanguage || d.tailored === null || d.tailored.untailored) {
    return { docs: d.tailored, translated: false, pending: false };
  }
  const t = d.translations.find((x) => x.language === lang);
  return { docs: t ? t.docs : null, translated: true, pending: d.pendingLanguages.includes(lang) };
}

// A résumé can be prepared anew only for an application not sent: the
// program refuses a job applied to, being sent, or whose submit was clicked.
export function canPrepare(v: JobItem): boolean {
  return v.status !== "applied" && v.status !== "applying" && !v.mayHaveBeenSent;
}

// The program's word that the desktop's opener ran and nothing opened the
// file (no program for its type).
export function nothingOpened(e: unknown): boolean {
  return errorText(e).includes("no program opened it");
}

// The program's word that no file manager opened a file's folder: it says
// where the file is instead.
export function folderNotOpened(e: unknown): boolean {
  const t = errorText(e);
  return t.startsWith("no file manager opened;") || t.startsWith("nenhum gerenciador de arquivos abriu;");
}

// The last part of a path: the file's name.
export function fileName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

// A translation can be asked for once real tailored documents with a letter
// exist (the untailored résumé has nothing to translate).
export function canTranslate(d: JobDetail): boolean {
  return d.tailored !== null && !d.tailored.untailored && d.tailored.coverLetter.trim() !== "";
}
