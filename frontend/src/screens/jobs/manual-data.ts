// The records of the work done by hand on a job: its pasted questions with
// their answers, a writing round's result, the answer sheet and a job added
// by hand. Normalised on arrival so that missing lists are empty.
import { bool, list, num, oneOf, record, text } from "../../lib/normalize";
import { JobItem, jobItem } from "./jobs-data";

export interface ManualAnswer {
  id: number;
  jobId: string;
  question: string;
  kind: "short" | "long";
  maxLength: number;
  answer: string;
  source: "" | "llm" | "user";
  needsReview: boolean;
  salaryQuestion: boolean;
}

export function manualAnswer(v: unknown): ManualAnswer {
  const r = record(v);
  return {
    id: num(r.id),
    jobId: text(r.jobId),
    question: text(r.question),
    kind: oneOf(r.kind, ["short", "long"] as const, "short"),
    maxLength: num(r.maxLength),
    answer: text(r.answer),
    source: oneOf(r.source, ["", "llm", "user"] as const, ""),
    needsReview: bool(r.needsReview),
    salaryQuestion: bool(r.salaryQuestion),
  };
}

export const manualAnswers = (v: unknown) => list(v, manualAnswer);

export interface AnswerFailure {
  id: number;
  question: string;
  error: string;
}

export interface WriteAnswersResult {
  answers: ManualAnswer[];
  written: number;
  blank: number;
  failed: AnswerFailure[];
  stopped: string;
}

export function writeResult(v: unknown): WriteAnswersResult {
  const r = record(v);
  return {
    answers: manualAnswers(r.answers),
    written: num(r.written),
    blank: num(r.blank),
    failed: list(r.failed, (f) => {
      const x = record(f);
      return { id: num(x.id), question: text(x.question), error: text(x.error) };
    }),
    stopped: text(r.stopped),
  };
}

export interface AnswerItem {
  question: string;
  answer: string;
  source: string;
  needsReview: boolean;
  labelKey: string;
  defaultValue: boolean;
  salaryReview: boolean;
}

export const answerSheet = (v: unknown): AnswerItem[] =>
  list(v, (i) => {
    const r = record(i);
    return {
      question: text(r.question),
      answer: text(r.answer),
      source: text(r.source),
      needsReview: bool(r.needsReview),
      labelKey: text(r.labelKey),
      defaultValue: bool(r.defaultValue),
      salaryReview: bool(r.salaryReview),
    };
  });

export interface ManualJobInput {
  title: string;
  company: string;
  url: string;
  location: string;
  description: string;
}

export function manualJobResult(v: unknown): { job: JobItem; existing: boolean } {
  const r = record(v);
  return { job: jobItem(r.job), existing: bool(r.existing) };
}

// The form's own checks before it is sent, as the program makes them: the
// key of the first problem, or null.
export type InputProblem = "title" | "company" | "description" | null;

export function inputProblem(i: ManualJobInput): InputProblem {
  if (!i.title.trim()) return "title";
  if (!i.company.trim()) return "company";
  if ([...i.description.trim()].length < 40) return "description";
  return null;
}

// Where a number typed into the limit field stands: a whole number from 0
// (none) to 20000, anything else refused.
export function limitOf(typed: string): number | null {
  const t = typed.trim();
  if (t === "") return 0;
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n <= 20000 ? n : null;
}

// The characters of a text, counted as the program counts them (code points).
export const charCount = (s: string) => [...s].length;
