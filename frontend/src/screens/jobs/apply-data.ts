// What the Jobs screen shows of applying: the runs a dry run or a submit
// gives back (the filled fields and those left unfilled), the progress
// events, and which jobs may be sent after their review.

export interface FieldRow {
  label: string;
  value: string;
  required: boolean;
  needsReview: boolean;
  // Where the value came from ("profile", "llm", "draft", ...).
  source: string;
  err: string;
  // How the kept form stands to the dry run in this field (only on a
  // review, absent otherwise): "changed" (the form holds another value
  // than the run filled: `value` is the form's, what a send carries),
  // "added" (a field the run did not list, filled in the form) or
  // "differs" (the form and a newer answer disagree: `value` is the newer
  // answer, `formValue` the form's, and the user picks one before a send)
  // or "answer" (the profile or the answers give another value since the
  // dry run: `value` is theirs, what a send types) or "unsettable" (the
  // form holds `formValue` in a control no send can type: `value`, the
  // review's, is what a send types), "newer" (the profile or the answers
  // give `newerValue` since the job's draft `value` was given: the user
  // picks one before a send) or "appeared" (a required field the send's
  // page asked for that the dry run did not list: `value` is what a send
  // types, empty until it is answered).
  formChange?: FormChange;
  // What the dry run filled in the field ("changed" and "differs"; empty
  // when it filled nothing).
  filledValue: string;
  // The form's value, for "differs" and "unsettable".
  formValue: string;
  // The newer answer beside the job's draft, for "newer".
  newerValue: string;
  // The whole value, when the field takes fewer characters and `value` is
  // what it holds of it (what a send types); empty otherwise.
  fullValue: string;
  // The row's control: its form step and which of the step's controls
  // with its label it is, from 0 in the form's order. Two "Company" boxes
  // are two rows, and a pick names its own.
  step: number;
  ordinal: number;
}

export type FormChange = "changed" | "added" | "differs" | "answer" | "unsettable" | "newer" | "appeared";
const formChanges: readonly string[] = ["changed", "added", "differs", "answer", "unsettable", "newer", "appeared"];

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
  // The fields whose value waits for the user's confirmation (an AI
  // draft), required or not: the profile may answer them by now.
  awaiting: OpenField[];
  // The run's fields as the program stored them, the filled ones and then
  // the unfilled ones not among them: what "FieldAnswersNow" is asked.
  asked: Record<string, unknown>[];
  // The review tab this dry run left is still open in the apply browser:
  // what the user changes there is read back before a send.
  keptOpen: boolean;
  // Why that tab is no longer open, when the program knows (a code).
  keptGone: string;
  // The run is a live tab's fill rather than a dry run of its own.
  live: boolean;
  // What a send from this review carries, as the program sums it up: the
  // send passes it back, and the program sends nothing when what it would
  // send differs. Empty on runs that are no review.
  reviewDigest: string;
  id: number;
  jobId: string;
  mode: "dry_run" | "submit";
  submitted: boolean;
  clicked: boolean;
  confirmation: string;
  error: string;
  fields: FieldRow[];
  unfilled: FieldRow[];
  // The fields the review leaves out because the form no longer has them:
  // a send carries nothing for them.
  dropped: string[];
}

export interface ApplyProgressView {
  jobId: string;
  stage: string;
  message: string;
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");
// A whole number the program left out when 0.
const count = (v: unknown): number => (typeof v === "number" && Number.isInteger(v) && v > 0 ? v : 0);
const rec = (v: unknown): Record<string, unknown> => (v && typeof v === "object" ? (v as Record<string, unknown>) : {});

function fieldRow(v: unknown): FieldRow {
  const f = rec(v);
  return {
    label: str(f.label),
    value: str(f.value),
    required: f.required === true,
    needsReview: f.needsReview === true,
    source: str(f.source),
    err: str(f.err),
    ...(formChanges.includes(str(f.formChange)) ? { formChange: str(f.formChange) as FormChange } : {}),
    filledValue: str(f.filledValue),
    formValue: str(f.formValue),
    newerValue: str(f.newerValue),
    fullValue: str(f.fullValue),
    step: count(f.step),
    ordinal: count(f.ordinal),
  };
}

function fieldRows(list: unknown): FieldRow[] {
  return Array.isArray(list) ? list.map(fieldRow) : [];
}

// Values the send takes as they stand: the user's own or the profile's.
// Anything else marked for review (an AI draft) waits for the user.
const confirmedSources = new Set(["profile", "answer_bank", "default", "draft"]);

// A value marked for review that came from no source the send takes as it
// stands: an AI draft, which waits for the user's confirmation.
const awaitsUser = (f: { needsReview?: unknown; source?: unknown }) => f.needsReview === true && !confirmedSources.has(str(f.source));

// Whether a field keeps the review from being sent, as the program decides
// before a send (pipeline/review_open.cpp): a required field left blank, or
// one whose value waits for the user's confirmation.
function openField(f: Record<string, unknown>, unfilled: boolean): boolean {
  if (f.required !== true) return false;
  if (unfilled || str(f.value).trim() === "") return true;
  return awaitsUser(f);
}

const shownLabel = (f: { label?: unknown; fieldType?: unknown }) => str(f.label).trim() || `(${str(f.fieldType)})`;

const fieldId = (f: Record<string, unknown>) => `${str(f.label)}\u0000${str(f.fieldType)}`;

function askedOf(r: Record<string, unknown>): Record<string, unknown>[] {
  const fields = Array.isArray(r.fields) ? r.fields.map(rec) : [];
  const seen = new Set(fields.map(fieldId));
  const rest = (Array.isArray(r.unfilled) ? r.unfilled.map(rec) : []).filter((f) => !seen.has(fieldId(f)));
  return [...fields, ...rest];
}

// The asked fields that pass the test, each label once, with their place.
function fieldsWhere(asked: Record<string, unknown>[], test: (f: Record<string, unknown>) => boolean): OpenField[] {
  const out: OpenField[] = [];
  const seen = new Set<string>();
  asked.forEach((f, index) => {
    if (!test(f)) return;
    const label = shownLabel(f);
    if (seen.has(label)) return;
    seen.add(label);
    out.push({ label, index });
  });
  return out;
}

function openFieldsOf(r: Record<string, unknown>, asked: Record<string, unknown>[]): OpenField[] {
  const unfilled = new Set((Array.isArray(r.unfilled) ? r.unfilled.map(rec) : []).map(fieldId));
  return fieldsWhere(asked, (f) => openField(f, unfilled.has(fieldId(f))));
}

export function applyRun(v: unknown): ApplyRunView {
  const r = rec(v);
  const asked = askedOf(r);
  return {
    invalidated: str(r.reviewInvalidatedAt) !== "",
    open: openFieldsOf(r, asked),
    awaiting: fieldsWhere(asked, (f) => str(f.value).trim() !== "" && awaitsUser(f)),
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
    live: r.live === true,
    reviewDigest: str(r.reviewDigest),
    fields: fieldRows(r.fields),
    unfilled: fieldRows(r.unfilled),
    dropped: Array.isArray(r.dropped) ? r.dropped.filter((x): x is string => typeof x === "string") : [],
  };
}

export function applyRuns(v: unknown): ApplyRunView[] {
  return Array.isArray(v) ? v.map(applyRun) : [];
}

export function applyProgress(v: unknown): ApplyProgressView {
  const p = rec(v);
  return { jobId: str(p.jobId), stage: str(p.stage), message: str(p.message) };
}

// A field whose form and newer answer disagree is listed among the filled
// ones, with both values, whatever each holds; so is a box the answers now
// leave clear that the dry run ticked, with its mark.
const blank = (f: FieldRow) => f.value.trim() === "" && f.formChange !== "differs" && f.formChange !== "answer";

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

// The fields where the form, or the job's draft, and a newer answer
// disagree: the user picks one before any send.
export function toPick(r: ApplyRunView): FieldRow[] {
  return r.fields.filter((f) => f.formChange === "differs" || f.formChange === "newer");
}

// A job may be sent once its dry run filled the form without an error and
// its review still counts; a required field still open, a value still to
// pick or a review the program did not sum up (it would refuse the send)
// keeps it back.
export function readyToSend(r: ApplyRunView, answered: ReadonlySet<string> = new Set()): boolean {
  return (
    r.mode === "dry_run" &&
    r.error === "" &&
    !r.invalidated &&
    r.reviewDigest !== "" &&
    toPick(r).length === 0 &&
    openFields(r, answered).length === 0
  );
}

// What a send of these reviews passes back: each job's confirmed review.
export function confirmedDigests(reviews: ApplyRunView[]): Record<string, string> {
  return Object.fromEntries(reviews.map((r) => [r.jobId, r.reviewDigest]));
}

// Whether a field shows the AI's marker: its value waits for the user's
// confirmation, by the same rule that keeps a send back, and the profile
// does not answer it now (`answered`: the user confirmed it, in the
// question inbox say, wherever that was).
export function aiDraftShown(f: FieldRow, answered: ReadonlySet<string> = new Set()): boolean {
  return awaitsUser(f) && !answered.has(shownLabel(f));
}

// Whether two sends would carry the same reviews, job by job.
export function sameDigests(a: Record<string, string>, b: Record<string, string>): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => b[k] === a[k]);
}
