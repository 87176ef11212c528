// The mock's jobs: a small in-memory list behind ListJobs, GetJob, the run
// controls and tailoring, so the Jobs screen works outside the window.
import { detailLanguages, MockJob, mockJobActionBindings } from "./actions";
import { jobView } from "../records";
import { googleSearchRefusal } from "./google-search";

type Emit = (name: string, payload: unknown) => void;


// Every status the program's store gives a job, for the address parameter
// everyStatus, which adds one job of each (as the mock check lists them).
const jobStatuses = ["new", "filtered", "scored", "tailored", "queued", "applying", "applied", "failed", "skipped", "tailor_failed"] as const;

function sample(closed: boolean, everyStatus = false): MockJob[] {
  const base = (i: number, company: string, title: string, score: number | null, status = "scored"): MockJob => ({
    id: `greenhouse:${company.toLowerCase()}:${1000 + i}`,
    company,
    title,
    location: i % 2 ? "São Paulo, Brazil" : "Remote",
    workMode: i % 2 ? "hybrid" : "remote",
    url: `https://boards.example/${company.toLowerCase()}/${1000 + i}`,
    status,
    score,
    reasons: score !== null ? ["Your backend experience matches the role", "The stack is one you know"] : [],
    concerns: score !== null && score < 70 ? ["Asks for five years with Kubernetes"] : [],
    setAside: status === "filtered" ? "Location: outside your places" : "",
    setAsideKind: status === "filtered" ? "location" : "",
    mayHaveBeenSent: false,
    postedAt: new Date(Date.UTC(2026, 11, 14 - i)).toISOString(),
    descriptionText: `${title} at ${company}.\n\nWe are looking for someone to build and run our services.`,
    tailored: false,
  });
  // closed: postings that closed after they were found, set aside.
  const gone = closed
    ? [
        { ...base(9, "Wonka", "Backend Engineer", 70, "filtered"), setAside: "Posting closed", setAsideKind: "closed", earlier: true },
        { ...base(10, "Tyrell", "Platform Engineer", 66, "filtered"), setAside: "Expired", setAsideKind: "closed", earlier: true },
      ]
    : [];
  const each = everyStatus ? jobStatuses.map((status, i) => ({ ...base(20 + i, "Acme", `Engineer ${status}`, 60, status), earlier: true })) : [];
  return [
    ...gone,
    ...each,
    base(1, "Acme", "Senior Backend Engineer", 91),
    base(2, "Globex", "Platform Engineer", 84),
    base(3, "Initech", "Software Engineer, Payments", 72),
    base(4, "Umbrella", "Data Engineer", 65),
    base(5, "Hooli", "Site Reliability Engineer", null, "new"),
    base(6, "Vandelay", "Sales Engineer", null, "filtered"),
    // A submit of an earlier run was clicked: the application may be out.
    { ...base(7, "Soylent", "Backend Developer", 78, "tailored"), mayHaveBeenSent: true, tailored: true, earlier: true },
    // Scored quickly during a run: its reasons are still owed.
    { ...base(8, "Stark", "Go Engineer", 81), reasons: [], concerns: [], reasonsPending: true, earlier: true },
  ];
}

// The statuses each named view of the job list holds, as the program's
// store lists them.
export const viewStatuses: Record<string, readonly string[]> = {
  matches: ["new", "scored", "tailored", "queued", "applying", "failed", "tailor_failed"],
  applied: ["applied"],
  set_aside: ["filtered", "skipped"],
};

// The run's error lines when nobody is signed in, as the program words them:
// the search for the user's role, the AI triage and the scoring need the
// account; the companies' boards are read all the same.
const notSignedIn = "not signed in: sign in from Settings → Account";
export const SignedOutRunErrors = [
  `google_jobs:q=Backend+Engineer: google_jobs/q=Backend+Engineer: ${notSignedIn}`,
  `AI triage: ${notSignedIn} (the jobs are scored without it)`,
  `scoring: ${notSignedIn} (the jobs found stay unscored until you sign in)`,
];

// boardDown=K (repeatable: offline, timeout, other): a board the run could
// not read, with the error line the program writes for it.
const BoardErrors: Record<string, string> = {
  offline: "greenhouse:acme: Get \"https://boards-api.greenhouse.io/v1/boards/acme/jobs\": no connection",
  timeout: "lever:globex: Get \"https://api.lever.co/v0/postings/globex\": timed out (gave up after 30s)",
  other: "greenhouse:gone: HTTP 404",
};

// The work mode the program infers for a pasted job: the one mode its
// place and title name, "unknown" for none or several.
function pastedWorkMode(text: string): string {
  const t = text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
  const named = [
    /\b(?:remote|remoto|remota|home ?office)\b/.test(t) ? "remote" : "",
    /\b(?:hybrid|hibrido|hibrida)\b/.test(t) ? "hybrid" : "",
    /\b(?:on-?site|in office|presencial)\b/.test(t) ? "onsite" : "",
  ].filter(Boolean);
  return named.length === 1 ? named[0] : "unknown";
}

export function mockJobBindings(
  emit: Emit,
  params: URLSearchParams = new URLSearchParams(),
  signedIn: () => boolean = () => true,
  language: () => "en" | "pt-BR" = () => "en",
): Record<string, (...args: unknown[]) => unknown> {
  const jobs = sample(params.has("closed"), params.has("everyStatus"));
  // A search text whose list answers late (after later ones), as a busy
  // store can.
  const lagSearch = params.get("lagSearch");
  let running = false;
  let settings: Record<string, unknown> = {
    boardsVersion: 1,
    boards: [
      { source: "greenhouse", slug: "acme", company: "Acme", enabled: true },
      { source: "lever", slug: "globex", company: "Globex", enabled: true, picked: true },
    ],
    autoRun: true,
    runEveryHours: 6,
    maxScorePerRun: 200,
    scoreBudgetMode: "auto",
    maxTailorPerRun: 10,
    minScoreToTailor: 70,
    aiTriage: true,
    triageExcludeAgencies: false,
  };
  const picks = { count: 2, learned: 1, families: ["backend"], countries: ["BR"], updatedAt: "2026-12-15T09:00:00Z" };
  let cancelled = false;
  let lastRun: Record<string, unknown> | null = null;
  // A job as the program's job view writes it: every field, what tailoring
  // is doing only while it does something.
  const view = (j: MockJob) => {
    const { docs: _docs, erased: _erased, reasonsPending: _pending, earlier: _earlier, descriptionText: _text,
      tailored: _tailored, tailorActivity, ...rest } = j;
    void [_docs, _erased, _pending, _earlier, _text, _tailored];
    return jobView({
      filteredReason: j.status === "filtered" ? j.setAside : "",
      firstSeenAt: j.postedAt,
      ...rest,
      hasTailored: j.tailored,
      ...(tailorActivity ? { tailorActivity } : {}),
      dealbreaker: false,
    });
  };
  const find = (id: unknown) => {
    const j = jobs.find((x) => x.id === id);
    if (!j) throw `job ${String(id)}: store: not found`;
    return j;
  };
  return {
    // The picks' summary is filled on every read and never stored.
    GetSettings: () => ({ ...JSON.parse(JSON.stringify(settings)), picks: { ...picks } }),
    SaveSettings: (v) => {
      const refused = googleSearchRefusal(v, language());
      if (refused) throw refused;
      const { picks: _picks, ...kept } = JSON.parse(JSON.stringify(v)) as Record<string, unknown>;
      void _picks;
      settings = kept;
      return null;
    },
    GetDashboard: () => {
      const counts: Record<string, number> = {};
      for (const j of jobs) if (!j.erased) counts[j.status] = (counts[j.status] ?? 0) + 1;
      // The next scheduled start: now when a run is due, none without
      // runs on a schedule.
      const every = Number(settings.runEveryHours ?? 6);
      const last = lastRun ? Date.parse(String(lastRun.startedAt ?? "")) : NaN;
      const next = settings.autoRun ? new Date(Math.max(Date.now(), (Number.isNaN(last) ? 0 : last) + every * 3600_000)).toISOString() : null;
      // As the program counts them: a send under way as being sent, a click
      // with no send recorded as sent apart from the rest.
      const outcomes: Record<string, number> = {};
      for (const j of jobs) {
        if (j.erased) continue;
        const o = j.status === "applied" || j.status === "applying" ? j.status : j.mayHaveBeenSent ? "may_have_been_sent" : j.status;
        outcomes[o] = (outcomes[o] ?? 0) + 1;
      }
      return {
        counts,
        outcomes,
        applicationsByStatus: counts.applied ? { applied: counts.applied } : {},
        appliedToday: 0,
        dailyCap: 10,
        approvalMode: "review_batch",
        lastRun,
        running,
        autoThreshold: 75,
        nextRunAt: next,
      };
    },
    ListJobs: async (f) => {
      const filter = (f ?? {}) as Record<string, unknown>;
      const q = String(filter.search ?? "").trim().toLowerCase();
      if (lagSearch !== null && q === lagSearch) await new Promise((r) => setTimeout(r, 800));
      const min = Number(filter.minScore ?? 0);
      let list = jobs.filter((j) => {
        if (j.erased) return false;
        const held = viewStatuses[String(filter.view ?? "")];
        if (held && !held.includes(j.status)) return false;
        if (min > 0 && (j.score ?? 0) < min) return false;
        if (q && !`${j.company} ${j.title} ${j.location}`.toLowerCase().includes(q)) return false;
        return true;
      });
      list =
        filter.sort === "score"
          ? [...list].sort((a, b) => (b.score ?? -1) - (a.score ?? -1))
          : [...list].sort((a, b) => b.postedAt.localeCompare(a.postedAt));
      const offset = Math.max(0, Number(filter.offset ?? 0));
      const limit = Number(filter.limit ?? 50) || 50;
      return { items: list.slice(offset, offset + limit).map(view), total: list.length, kinds: [] };
    },
    ...mockJobActionBindings({ jobs, emit, find, view, signedIn }),
    // The mock's own: a send confirmed elsewhere (a live tab's) moves the
    // job to "applied", as the program's outcome step does. With "quiet",
    // the page is not told yet (its event still on its way).
    MockJobSent: (id, how) => {
      find(id).status = "applied";
      if (how !== "quiet") emit("jobs:changed", {});
      return null;
    },
    // A send clicked without a confirmation fails the job and keeps its
    // click, as the program's outcome step does.
    MockJobMaybeSent: (id, how) => {
      const j = find(id);
      j.status = "failed";
      j.mayHaveBeenSent = true;
      if (how !== "quiet") emit("jobs:changed", {});
      return null;
    },
    GetJob: (id) => {
      const j = find(id);
      if (j.erased) throw `job ${String(id)}: store: not found`;
      return {
        view: view(j),
        descriptionText: j.descriptionText,
        department: "",
        employmentType: "",
        tailored: j.tailored
          ? {
              pdfPath: `/mock/files/${j.id}/resume.pdf`,
              docxPath: `/mock/files/${j.id}/resume.docx`,
              coverLetterPdfPath: `/mock/files/${j.id}/cover-letter.pdf`,
              coverLetter: `Dear ${j.company} team,\n\nI would like to apply for the ${j.title} role.`,
              untailored: false,
            }
          : null,
        applyRuns: [],
        tailorRenderPending: false,
        ...detailLanguages(j),
        canRequestReasons: Boolean(j.reasonsPending && j.score !== null),
      };
    },
    TailorJob: (id) => {
      const j = find(id);
      j.tailored = true;
      emit("jobs:changed", {});
      return {};
    },
    // Jobs typed in by hand: checked as the program checks them; the same
    // title, company and link twice gives the stored job back.
    AddManualJob: (v) => {
      const i = (v ?? {}) as Record<string, string>;
      const one = (s: unknown) => String(s ?? "").replace(/\s+/g, " ").trim();
      const title = one(i.title);
      const company = one(i.company);
      const url = String(i.url ?? "").trim();
      const description = String(i.description ?? "").trim();
      if (!title) throw "add a job title";
      if (!company) throw "add the company";
      if ([...description].length < 40) throw "paste the job description: it is what the job is scored and tailored against";
      if (url && !/^https:\/\/[^\s/\\@]+(\/[^\s\\]*)?$/i.test(url)) throw "the link must be a full https:// address";
      const id = `manual:pasted:${(title + company + url).toLowerCase().replace(/[^a-z0-9]/g, "").slice(0, 16)}`;
      const known = jobs.find((j) => j.id === id);
      if (known) return { job: view(known), existing: true };
      const job: MockJob = {
        id,
        company,
        title,
        location: one(i.location),
        // As the program reads it from the place and title: one mode named,
        // else "unknown".
        workMode: pastedWorkMode(`${one(i.location)} ${title}`),
        url,
        status: "new",
        score: null,
        reasons: [],
        concerns: [],
        setAside: "",
        setAsideKind: "",
        mayHaveBeenSent: false,
        postedAt: new Date().toISOString(),
        descriptionText: description,
        tailored: false,
      };
      jobs.unshift(job);
      emit("jobs:changed", {});
      return { job: view(job), existing: false };
    },
    OpenJobPosting: (id) => {
      if (!find(id).url) throw "this job has no link to open";
      return null;
    },
    RunPipeline: async () => {
      if (running) throw "pipeline: a run is already in progress";
      running = true;
      cancelled = false;
      const steps = ["discover", "prefilter", "triage", "details", "score"];
      const account = signedIn();
      const down = params.getAll("boardDown");
      // As the program sends it: the step with the run's counters so far,
      // the boards that could not be read only once there are some.
      const failed = [...(account ? [] : ["sign_in"]), ...down].reduce<Record<string, number>>((m, k) => ({ ...m, [k]: (m[k] ?? 0) + 1 }), {});
      const found = down.length >= 3 ? 0 : jobs.filter((j) => !j.earlier).length;
      const progress = (stage: string, done: number, message: string, boardsDone: number) => ({
        runId: 1,
        stage,
        done,
        total: steps.length,
        message,
        boardsDone,
        boardsTotal: 3,
        found: boardsDone > 0 ? found : 0,
        passed: boardsDone > 0 ? Math.max(found - 1, 0) : 0,
        scored: 0,
        ...(boardsDone > 0 && Object.keys(failed).length > 0 ? { boardsFailed: failed } : {}),
      });
      for (let i = 0; i < steps.length && !cancelled; i++) {
        emit("pipeline:progress", progress(steps[i], i, `Step ${i + 1} of ${steps.length}`, i === 0 ? 0 : 3));
        await new Promise((r) => setTimeout(r, 120));
      }
      running = false;
      lastRun = {
        id: 1,
        cancelled,
        boards: 3,
        // The sample boards' postings; jobs kept from earlier runs are not
        // read again.
        fetched: found,
        newJobs: 0,
        filtered: 1,
        aiFiltered: 0,
        scored: 0,
        queued: 0,
        errors: [...(account ? [] : SignedOutRunErrors), ...params.getAll("runError"), ...down.map((k) => BoardErrors[k] ?? k)],
        // As the program counts them: the signed-out search, and each board down.
        boardsFailed: failed,
      };
      emit("pipeline:progress", progress(cancelled ? "cancelled" : "done", steps.length, "", 3));
      emit("jobs:changed", {});
      return { ...lastRun };
    },
    CancelPipeline: () => {
      cancelled = true;
      return null;
    },
  };
}
