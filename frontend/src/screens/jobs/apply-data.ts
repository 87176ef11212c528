// What the Jobs screen shows of applying: the runs a dry run or a submit
// gives back (the filled fields and those left unfilled), the progress
// events, and which jobs may be sent after their review.

export interface FieldRow {
  label: string;
  value: string;
  required: boolean;
  needsReview: boolean;
  err: string;
  // The value is what the user changed in the review tab of the apply
  // browser (the run's "corrected" labels); absent otherwise.
  corrected?: true;
  // Of the corrected values, one whose control the page's script changed in
  // the form after the user (the run's "pageChanged" labels): the form
  // shows the page's value, the send carries the user's; absent otherwise.
  pageChanged?: true;
  // A field the dry run never listed that the user filled in the form (the
  // run's "added" labels): a send carries it; absent otherwise.
  added?: true;
}

// A required field of a review that the send could not fill as it
// stands, with its place among the run's fields (`asked`).
export interface OpenField {
  label: string;
  index: number;
}

export interface ApplyRunView {
  // The review stopped counting (the site's form changed since): only a new
  // dry run can be sent.
  invalidated: boolean;
  // The required fields the send could not fill (see openField).
  open: OpenField[];
  // The run's fields as the program stored them, the filled ones and then
  // the unfilled ones not among them: what "FieldAnswersNow" is asked.
  asked: Record<string, unknown>[];
  // The review tab this dry run left is still open in the apply browser:
  // what the user changes there is read back before a send.
  keptOpen: boolean;
  // Why that tab is no longer open, when the program knows (a code).
  keptGone: string;
  id: number;
  jobId: string;
  mode: "dry_run" | "submit";
  submitted: boolean;
  clicked: boolean;
  confirmation: string;
  error: string;
  fields: FieldRow[];
  unfilled: FieldRow[];
}

export interface ApplyProgressView {
  jobId: string;
  stage: string;
  message: string;
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const rec = (v: unknown): Record<string, unknown> => (v && typeof v === "object" ? (v as Record<string, unknown>) : {});

function fieldRow(v: unknown): FieldRow {
  const f = rec(v);
  return {
    label: str(f.label),
    value: str(f.value),
    required: f.required === true,
    needsReview: f.needsReview === true,
    err: str(f.err),
  };
}

interface KeptMarks {
  corrected: ReadonlySet<string>;
  pageChanged: ReadonlySet<string>;
  added: ReadonlySet<string>;
}

// The run's fields, those whose value the user changed in the review tab
// (the run's "corrected" labels), those of them the page changed there after
// the user (its "pageChanged" labels) and those the user added in the form
// (its "added" labels) marked.
function fieldRows(list: unknown, marks: KeptMarks): FieldRow[] {
  if (!Array.isArray(list)) return [];
  return list.map((x) => {
    const f: FieldRow = fieldRow(x);
    if (marks.corrected.has(f.label)) {
      f.corrected = true;
      if (marks.pageChanged.has(f.label)) f.pageChanged = true;
    }
    if (marks.added.has(f.label)) f.added = true;
    return f;
  });
}

// Values the send takes as they stand: the user's own or the profile's.
// Anything else marked for review (an AI draft) waits for the user.
const confirmedSources = new Set(["profile", "answer_bank", "default", "draft"]);

// Whether a field keeps the review from being sent, as the program decides
// before a send (pipeline/review_open.cpp): a required field left blank, or
// one whose value waits for the user's confirmation.
function openField(f: Record<string, unknown>, unfilled: boolean): boolean {
  if (f.required !== true) return false;
  if (unfilled || str(f.value).trim() === "") return true;
  return f.needsReview === true && !confirmedSources.has(str(f.source));
}

const fieldId = (f: Record<string, unknown>) => `${str(f.label)}\u0000${str(f.fieldType)}`;

function askedOf(r: Record<string, unknown>): Record<string, unknown>[] {
  const fields = Array.isArray(r.fields) ? r.fields.map(rec) : [];
  const seen = new Set(fields.map(fieldId));
  const rest = (Array.isArray(r.unfilled) ? r.unfilled.map(rec) : []).filter((f) => !seen.has(fieldId(f)));
  return [...fields, ...rest];
}

function openFieldsOf(r: Record<string, unknown>, asked: Record<string, unknown>[]): OpenField[] {
  const unfilled = new Set((Array.isArray(r.unfilled) ? r.unfilled.map(rec) : []).map(fieldId));
  const out: OpenField[] = [];
  const seen = new Set<string>();
  asked.forEach((f, index) => {
    if (!openField(f, unfilled.has(fieldId(f)))) return;
    const label = str(f.label).trim() || `(${str(f.fieldType)})`;
    if (seen.has(label)) return;
    seen.add(label);
    out.push({ label, index });
  });
  return out;
}

export function applyRun(v: unknown): ApplyRunView {
  const r = rec(v);
  const labels = (v: unknown) => new Set(Array.isArray(v) ? v.map(str) : []);
  const marks = { corrected: labels(r.corrected), pageChanged: labels(r.pageChanged), added: labels(r.added) };
  const asked = askedOf(r);
  return {
    invalidated: str(r.reviewInvalidatedAt) !== "",
    open: openFieldsOf(r, asked),
    asked,
    id: typeof r.id === "number" ? r.id : 0,
    jobId: str(r.jobId),
    mode: r.mode === "submit" ? "submit" : "dry_run",
    submitted: r.submitted === true,
    clicked: r.clicked === true,
    confirmation: str(r.confirmation),
    error: str(r.error),
    keptOpen: r.keptOpen === true,
    keptGone: str(r.keptGone),
    fields: fieldRows(r.fields, marks),
    unfilled: fieldRows(r.unfilled, marks),
  };
}

export function applyRuns(v: unknown): ApplyRunView[] {
  return Array.isArray(v) ? v.map(applyRun) : [];
}

export function applyProgress(v: unknown): ApplyProgressView {
  const p = rec(v);
  return { jobId: str(p.jobId), stage: str(p.stage), message: str(p.message) };
}

const blank = (f: FieldRow) => f.value.trim() === "";

// What the review lists of a run: the fields that got a value, and those
// left without one. The form filler reports the required fields it could
// not fill as unfilled, and keeps the optional ones it passed over among its
// fields with an empty value: those are left unfilled too, not filled.
export function reviewRows(r: ApplyRunView): { filled: FieldRow[]; left: FieldRow[] } {
  const left = r.fields.filter(blank).map((f) => ({ ...f }));
  const listed = new Set<FieldRow>();
  for (const u of r.unfilled) {
    // A required blank field comes in both lists: it is shown once.
    const same = left.find((f) => !listed.has(f) && f.label === u.label);
    if (same) {
      listed.add(same);
      same.required = same.required || u.required;
    } else {
      left.push(u);
    }
  }
  return { filled: r.fields.filter((f) => !blank(f)), left };
}

// The labels of the fields still open in a review, leaving out those the
// profile answers now (`answered`, from "FieldAnswersNow": the answer the
// send's fill takes).
export function openFields(r: ApplyRunView, answered: ReadonlySet<string> = new Set()): string[] {
  return r.open.filter((o) => !answered.has(o.label)).map((o) => o.label);
}

// A job may be sent once its dry run filled the form without an error and
// its review still counts; a required field still open keeps it back.
export function readyToSend(r: ApplyRunView, answered: ReadonlySet<string> = new Set()): boolean {
  return r.mode === "dry_run" && r.error === "" && !r.invalidated && openFields(r, answered).length === 0;
}
