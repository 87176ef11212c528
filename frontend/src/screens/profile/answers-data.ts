// The answer side of the profile as the screens read it: the inbox of open
// questions the dry runs left, the common screening questions, and what the
// profile answers now for a job's fields. Normalised on arrival; the edits
// made here go back as the program's own records.
import { bool, list, num, record, text } from "../../lib/normalize";
import type { Rec } from "./profile-data";

export interface InboxForm {
  label: string;
  fieldType: string;
}

export interface InboxQuestion {
  id: string;
  label: string;
  fieldType: string;
  options: string[];
  intent: string;
  key: string;
  country: string;
  currency: string;
  company: string;
  required: boolean;
  draft: boolean;
  forms: InboxForm[];
  jobIds: string[];
  // The answer a dry run drafted and left for review; "" when none.
  drafted: string;
  // That answer was drafted in a live tab rather than in a dry run.
  draftedLive: boolean;
}

export interface InboxJob {
  id: string;
  title: string;
  company: string;
}

export interface QuestionInbox {
  questions: InboxQuestion[];
  jobs: InboxJob[];
}

export function questionInbox(v: unknown): QuestionInbox {
  const r = record(v);
  return {
    questions: list(r.questions, (x) => {
      const q = record(x);
      return {
        id: text(q.id),
        label: text(q.label),
        fieldType: text(q.fieldType),
        options: list(q.options, text),
        intent: text(q.intent),
        key: text(q.key),
        country: text(q.country),
        currency: text(q.currency),
        company: text(q.company),
        required: bool(q.required),
        draft: bool(q.draft),
        forms: list(q.forms, (f) => ({ label: text(record(f).label), fieldType: text(record(f).fieldType) })),
        jobIds: list(q.jobIds, text),
        drafted: text(q.drafted),
        draftedLive: bool(q.draftedLive),
      };
    }),
    jobs: list(r.jobs, (x) => {
      const j = record(x);
      return { id: text(j.id), title: text(j.title), company: text(j.company) };
    }),
  };
}

// The skip list's key for a wording: the program forms the same one.
export function skippedWording(label: string): string {
  return "q:" + label.trim().toLowerCase();
}

// What a skip-list entry shows: a wording key its wording, a question id
// its label (the part after the id's zero character).
export function skippedText(entry: string): string {
  if (entry.startsWith("q:")) return entry.slice(2);
  const at = entry.indexOf("\u0000");
  return at >= 0 ? entry.slice(at + 1) : entry;
}

// The answer the user gave an inbox question, as SaveFieldAnswers takes
// it: the question's scope travels with it so that it is saved for that
// country, currency or company, and it goes once for every job that asked
// it, each naming its form, so that the answer reaches them all (answers
// kept per job, and the drafts of every saved job). Answering in the inbox
// means keeping the answer for later forms.
export function learnedAnswers(q: InboxQuestion, value: string): Rec[] {
  const a: Rec = { label: q.label, fieldType: q.fieldType, intent: q.intent, value: value.trim(), remember: true };
  if (q.country) a.country = q.country;
  if (q.currency) a.currency = q.currency;
  if (q.company) a.company = q.company;
  const jobs = [...new Set(q.jobIds.filter((id) => id !== ""))];
  return jobs.length > 0 ? jobs.map((jobId) => ({ ...a, jobId })) : [a];
}

// The jobs that asked a question, in the order the question names them;
// a job the inbox does not describe shows by its id.
export function jobsOf(q: InboxQuestion, jobs: InboxJob[]): InboxJob[] {
  return q.jobIds.map((id) => jobs.find((j) => j.id === id) ?? { id, title: id, company: "" });
}

export interface CommonQuestion {
  key: string;
  question: string;
  input: "text" | "yesno" | "amount" | "choice";
  options: string[];
  bind: string;
  language: string;
  currency: string;
  value: string;
  suggested: string;
  offer: string;
  offerId: string;
}

export interface CommonQuestions {
  questions: CommonQuestion[];
  left: number;
}

const inputs = ["text", "yesno", "amount", "choice"] as const;

export function commonQuestions(v: unknown): CommonQuestions {
  const r = record(v);
  return {
    questions: list(r.questions, (x) => {
      const q = record(x);
      const input = text(q.input);
      return {
        key: text(q.key),
        question: text(q.question),
        input: (inputs as readonly string[]).includes(input) ? (input as CommonQuestion["input"]) : "text",
        options: list(q.options, text),
        bind: text(q.bind),
        language: text(q.language),
        currency: text(q.currency),
        value: text(q.value),
        suggested: text(q.suggested),
        offer: text(q.offer),
        offerId: text(q.offerId),
      };
    }),
    left: num(r.left),
  };
}

// A whole number from an amount as typed ("12.000", "12,000", "12000"):
// its digits; null when it holds none.
export function amountOf(value: string): number | null {
  const digits = value.replace(/[^0-9]/g, "");
  return digits ? Number(digits) : null;
}

// A copy of the profile with one common question answered: a question bound
// to a profile field edits that field; any other is the saved answer under
// its key, replaced in place or added. An amount that holds no number
// clears the answer.
export function withCommonAnswer(p: Rec, q: CommonQuestion, value: string): Rec {
  const v = value.trim();
  switch (q.bind) {
    case "location":
      return { ...p, basics: { ...record(p.basics), location: v } };
    case "noticePeriod":
      return { ...p, preferences: { ...record(p.preferences), noticePeriod: v } };
    case "salary": {
      const amount = amountOf(v) ?? 0;
      const prefs = record(p.preferences);
      return { ...p, preferences: { ...prefs, salaryMin: amount, salaryCurrency: q.currency || text(prefs.salaryCurrency) } };
    }
    case "language": {
      const langs = list(p.languages, record);
      const name = q.language.trim().toLowerCase();
      const at = langs.findIndex((l) => text(l.name).trim().toLowerCase() === name);
      const next = at >= 0 ? langs.map((l, i) => (i === at ? { ...l, level: v } : l)) : [...langs, { name: q.language, level: v }];
      return { ...p, languages: next };
    }
  }
  let answer = v;
  if (q.input === "amount") {
    const amount = amountOf(v);
    answer = amount === null ? "" : q.currency ? `${amount} ${q.currency}` : String(amount);
  }
  const answers = list(p.answers, record);
  const at = answers.findIndex((a) => text(a.key) === q.key);
  if (at >= 0) {
    return { ...p, answers: answers.map((a, i) => (i === at ? { ...a, answer, derived: false } : a)) };
  }
  return { ...p, answers: [...answers, { key: q.key, question: q.question, answer, optional: false, derived: false }] };
}

// A stored field result as the program keeps it; sent back unchanged.
export type FieldRow = Rec;

export interface FieldNow {
  answered: boolean;
  value: string;
}

export function fieldAnswers(v: unknown): FieldNow[] {
  return list(v, (x) => ({ answered: bool(record(x).answered), value: text(record(x).value) }));
}

// The fields of the job's newest dry run (the runs come newest first):
// the filled ones, then the unfilled ones the filled list does not hold.
// None when the job has no dry run.
// Whether the job's newest dry run was a live tab's fill.
export function latestDryRunLive(detail: unknown): boolean {
  return list(record(detail).applyRuns, record).find((r) => text(r.mode) === "dry_run")?.live === true;
}

export function latestDryRunFields(detail: unknown): FieldRow[] | null {
  const runs = list(record(detail).applyRuns, record);
  const run = runs.find((r) => text(r.mode) === "dry_run");
  if (!run) return null;
  const fields = list(run.fields, record);
  const seen = new Set(fields.map((f) => `${text(f.label)}\u0000${text(f.fieldType)}`));
  const rest = list(run.unfilled, record).filter((f) => !seen.has(`${text(f.label)}\u0000${text(f.fieldType)}`));
  return [...fields, ...rest];
}
