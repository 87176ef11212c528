// The experience bank as its screen reads it: achievements (kept whole, as
// the program sent them, so an edit changes only what the screen shows),
// the bank's status and the interview's turns.
import { list, num, oneOf, record, text } from "../../lib/normalize";
import type { Rec } from "./profile-data";

export interface AchievementView {
  id: string;
  title: string;
  company: string;
  role: string;
  situation: string;
  action: string;
  result: string;
  skills: string[];
  source: string;
  updatedAt: string;
}

export function achievementView(v: unknown): AchievementView {
  const r = record(v);
  const e = record(r.experience);
  return {
    id: text(r.id),
    title: text(r.title),
    company: text(e.company),
    role: text(e.title),
    situation: text(r.situation),
    action: text(r.action),
    result: text(r.result),
    skills: list(r.skills, text),
    source: text(r.source),
    updatedAt: text(r.updatedAt),
  };
}

export interface Edit {
  title: string;
  company: string;
  role: string;
  situation: string;
  action: string;
  result: string;
}

export function editOf(a: AchievementView): Edit {
  return { title: a.title, company: a.company, role: a.role, situation: a.situation, action: a.action, result: a.result };
}

export const blankEdit: Edit = { title: "", company: "", role: "", situation: "", action: "", result: "" };

// The entry to save: the stored record with the edited members in place.
// Lists the program expects are always lists; its domain is one text.
export function withEdit(stored: Rec, e: Edit): Rec {
  const exp = record(stored.experience);
  return {
    ...stored,
    id: text(stored.id),
    title: e.title.trim(),
    situation: e.situation.trim(),
    action: e.action.trim(),
    result: e.result.trim(),
    experience: { project: text(exp.project), ...exp, company: e.company.trim(), title: e.role.trim() },
    metrics: list(stored.metrics),
    skills: list(stored.skills),
    tech: list(stored.tech),
    domain: text(stored.domain),
    roleTypes: list(stored.roleTypes),
  };
}

// An entry needs at least a title, what was done or what came of it; the
// program refuses anything less, and the screen says so before calling.
export function canSave(e: Edit): boolean {
  return [e.title, e.action, e.result].some((s) => s.trim() !== "");
}

export interface BankStatus {
  count: number;
  lastInterviewAt: string;
  daysSince: number;
  due: boolean;
}

export function bankStatus(v: unknown): BankStatus {
  const r = record(v);
  return { count: num(r.count), lastInterviewAt: text(r.lastInterviewAt), daysSince: num(r.daysSince, -1), due: r.due !== false };
}

export interface Turn {
  question: string;
  answer: string;
  skipped: boolean;
}

export interface InterviewAnswer {
  kind: "question" | "draft" | "done";
  question: string;
  focus: { company: string; title: string; project: string; reason: string };
  draft: Rec | null;
  duplicateOf: string;
}

export function interviewAnswer(v: unknown): InterviewAnswer {
  const r = record(v);
  const f = record(r.focus);
  return {
    kind: oneOf(r.kind, ["question", "draft", "done"] as const, "done"),
    question: text(r.question),
    focus: { company: text(f.company), title: text(f.title), project: text(f.project), reason: text(f.reason) },
    draft: r.draft && typeof r.draft === "object" ? record(r.draft) : null,
    duplicateOf: text(r.duplicateOf),
  };
}

// The conversation after the user answered (or skipped) the open question.
export function answered(turns: Turn[], question: string, answer: string, skip: boolean): Turn[] {
  return [...turns, { question, answer: skip ? "" : answer.trim(), skipped: skip || answer.trim() === "" }];
}

// Whether finishing should ask the program for a draft: only when some turn
// holds an answer; otherwise there is nothing to draft from.
export function hasAnswer(turns: Turn[]): boolean {
  return turns.some((t) => !t.skipped && t.answer.trim() !== "");
}

export function isDraftEmpty(d: Rec | null): boolean {
  if (!d) return true;
  return ![d.title, d.action, d.result].some((x) => text(x).trim() !== "");
}

