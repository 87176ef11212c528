// Records several parts of the mock answer with, each with every field the
// program writes for it: the program's zero value for whatever a part of
// the mock does not set itself.

type Rec = { [key: string]: unknown };

// A job view (the job list, a job's page, the tracker board).
export function jobView(j: Rec & { id: string }): Rec {
  return {
    source: j.id.split(":")[0] ?? "",
    company: "",
    title: "",
    location: "",
    workMode: "",
    url: "",
    applyUrl: "",
    postedAt: "0001-01-01T00:00:00Z",
    firstSeenAt: j.postedAt ?? "0001-01-01T00:00:00Z",
    compensation: null,
    status: "new",
    score: null,
    dealbreaker: false,
    reasons: [],
    concerns: [],
    filteredReason: "",
    skipReason: "",
    failReason: "",
    affirmative: "",
    affirmativeGroups: [],
    setAsideKind: "",
    setAside: "",
    hasTailored: false,
    lastApplyMode: "",
    lastApplyOk: false,
    mayHaveBeenSent: false,
    lastDryRunAt: null,
    requiresDryRun: true,
    autoApply: true,
    ...j,
  };
}

// An application record.
export function application(a: object): Rec {
  const at = (a as Rec).appliedAt ?? "0001-01-01T00:00:00Z";
  return { jobId: "", company: "", title: "", url: "", appliedAt: at, status: "applied", notes: "", updatedAt: at, method: "manual", recordedAt: at, ...a };
}

// One apply run (a dry run or a submit).
export function applyRun(r: Rec): Rec {
  return {
    id: 0,
    jobId: "",
    mode: "dry_run",
    startedAt: "0001-01-01T00:00:00Z",
    finishedAt: "0001-01-01T00:00:00Z",
    submitted: false,
    confirmation: "",
    fields: [],
    unfilled: [],
    screenshotPath: "",
    error: "",
    clicked: false,
    adapterId: "",
    adapterVersion: "",
    adapterDigest: "",
    adapterVariant: "",
    adapterPolicy: "",
    reviewedAdapter: { adapterId: "", adapterVersion: "", adapterDigest: "", adapterVariant: "", adapterPolicy: "" },
    retryOf: 0,
    retryReason: "",
    sideEffects: [],
    reviewInvalidatedAt: "0001-01-01T00:00:00Z",
    reviewInvalidatedReason: "",
    ...r,
  };
}
