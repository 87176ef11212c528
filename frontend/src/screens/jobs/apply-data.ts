// What the Jobs screen shows of applying: the runs a dry run or a submit
// gives back (the filled fields and those left unfilled), the progress
// events, and which jobs may be sent after their review.

export interface FieldRow {
  label: string;
  value: string;
  required: boolean;
  needsReview: boolean;
  err: string;
}

export interface ApplyRunView {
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

export function applyRun(v: unknown): ApplyRunView {
  const r = rec(v);
  return {
    id: typeof r.id === "number" ? r.id : 0,
    jobId: str(r.jobId),
    mode: r.mode === "submit" ? "submit" : "dry_run",
    submitted: r.submitted === true,
    clicked: r.clicked === true,
    confirmation: str(r.confirmation),
    error: str(r.error),
    fields: Array.isArray(r.fields) ? r.fields.map(fieldRow) : [],
    unfilled: Array.isArray(r.unfilled) ? r.unfilled.map(fieldRow) : [],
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

// A job may be sent once its dry run filled the form without an error; a
// required field left unfilled keeps it back.
export function readyToSend(r: ApplyRunView): boolean {
  return r.mode === "dry_run" && r.error === "" && !r.unfilled.some((f) => f.required);
}
