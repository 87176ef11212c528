// The mock's job actions: queueing (refused while a submit may have gone
// out, until forced), skipping, the review queue, erasing closed postings
// and bringing them back, marking applied, scoring and reasons on demand,
// document languages with translations, and résumé preparation. Texts and
// refusals are the program's own.
import type { JobItem } from "../../screens/jobs/jobs-data";

type Emit = (name: string, payload: unknown) => void;

// What a job's documents are beyond a plain tailoring: the chosen language,
// the translations made (with their files present or not) and whether the
// résumé is the user's own, untailored.
export interface MockDocs {
  language: string;
  chosen: string;
  translations: Record<string, { files: boolean }>;
  untailored: boolean;
}

// A job as the Jobs screen reads it, with the posting text and whether the
// documents were tailored (the view's own fields are derived from these).
export interface MockJob extends Omit<JobItem, "hasTailored" | "tailorActivity"> {
  descriptionText: string;
  tailored: boolean;
  docs?: MockDocs;
  tailorActivity?: string;
  erased?: boolean;
  reasonsPending?: boolean;
  // Found by an earlier run: a run of the sample boards does not read it.
  earlier?: boolean;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const failure = (category: string) => `kestrova:failure:v1:{"category":"${category}"}`;
const notSignedIn = "not signed in: sign in from Settings → Account";

function docsOf(j: MockJob): MockDocs {
  return (j.docs ??= { language: "en", chosen: "", translations: {}, untailored: false });
}

function tailoredRecord(j: MockJob, language: string, folder: string) {
  const pt = language === "pt-BR";
  return {
    resume: { name: "Ana Souza", headline: j.title, language },
    coverLetter: pt
      ? `Prezada equipe da ${j.company},\n\nGostaria de me candidatar à vaga de ${j.title}.`
      : `Dear ${j.company} team,\n\nI would like to apply for the ${j.title} role.`,
    pdfPath: `/mock/files/${j.id}/${folder}resume.pdf`,
    docxPath: `/mock/files/${j.id}/${folder}resume.docx`,
    coverLetterPdfPath: `/mock/files/${j.id}/${folder}cover-letter.pdf`,
    createdAt: "2026-12-15T10:00:00Z",
    untailored: false,
  };
}

// The language fields of the job page, as the program fills them.
export function detailLanguages(j: MockJob): Record<string, unknown> {
  if (!j.tailored) return { jobLanguage: "en", documentLanguage: "en", translations: [], pendingLanguages: [] };
  const d = docsOf(j);
  const own = d.language === "en" || d.language === "pt-BR" ? d.language : "original";
  const chosen = d.chosen === "original" && own !== "original" ? own : d.chosen || own;
  const order = ["pt-BR", "en"].filter((l) => d.translations[l]);
  const out: Record<string, unknown> = {
    jobLanguage: own,
    documentLanguage: chosen,
    translations: order.filter((l) => d.translations[l].files).map((l) => tailoredRecord(j, l, `${l}/`)),
    pendingLanguages: order.filter((l) => !d.translations[l].files),
  };
  if (d.untailored) {
    out.tailored = { ...tailoredRecord(j, "", ""), coverLetter: "", coverLetterPdfPath: "", untailored: true, defaultChosen: true };
  }
  return out;
}

export function mockJobActionBindings(o: {
  jobs: MockJob[];
  emit: Emit;
  find: (id: unknown) => MockJob;
  view: (j: MockJob) => Record<string, unknown>;
  signedIn: () => boolean;
}): Record<string, (...args: unknown[]) => unknown> {
  const { jobs, emit, find, view } = o;
  const changed = () => emit("jobs:changed", {});
  // Per job: a score or reasons request running (1) or done in this
  // process (2).
  const scoreState = new Map<string, number>();
  const done = (j: MockJob) => j.status === "applied" || j.status === "applying";
  const refuseDone = (j: MockJob) => {
    if (done(j)) throw `pipeline: job ${j.id} is already ${j.status}`;
  };
  const queue = (id: unknown, force: boolean) => {
    const j = find(id);
    refuseDone(j);
    if (j.mayHaveBeenSent && !force) {
      throw `pipeline: job ${j.id} may have been sent already — check your email/ATS, then use Force requeue to allow submitting it again`;
    }
    j.status = "queued";
    j.setAside = "";
    j.setAsideKind = "";
    if (force) j.mayHaveBeenSent = false;
    // Its documents are prepared in the background: meanwhile another
    // preparation of its résumé is refused as in progress.
    j.tailorActivity = "queued";
    setTimeout(() => {
      j.tailorActivity = "";
      j.tailored = true;
      changed();
    }, 1500);
    changed();
    return null;
  };
  return {
    QueueJob: (id) => queue(id, false),
    ForceRequeue: (id) => queue(id, true),
    SkipJob: (id, reason) => {
      const j = find(id);
      refuseDone(j);
      j.status = "skipped";
      j.setAside = String(reason ?? "").trim() || "skipped by user";
      j.setAsideKind = "skipped";
      changed();
      return null;
    },
    ListQueue: () =>
      jobs
        .filter((j) => !j.erased && j.status === "queued")
        .sort((a, b) => (b.score ?? -1) - (a.score ?? -1))
        .map(view),
    EraseJobs: (ids) => {
      const out = { erased: [] as string[], sent: [] as string[], skipped: [] as string[] };
      for (const id of new Set((ids as unknown[]) ?? [])) {
        const j = jobs.find((x) => x.id === id);
        if (j && (j.mayHaveBeenSent || j.status === "applied")) out.sent.push(String(id));
        else if (j && !j.erased && j.setAsideKind === "closed" && (j.status === "filtered" || j.status === "skipped")) {
          j.erased = true;
          out.erased.push(j.id);
        } else out.skipped.push(String(id));
      }
      if (out.erased.length) changed();
      return out;
    },
    RestoreErased: (ids) => {
      const back: string[] = [];
      for (const id of new Set((ids as unknown[]) ?? [])) {
        const j = jobs.find((x) => x.id === id && x.erased);
        if (!j) continue;
        j.erased = false;
        back.push(j.id);
      }
      if (back.length) changed();
      return back;
    },
    MarkApplied: (id, day) => {
      const j = find(id);
      refuseDone(j);
      const d = String(day ?? "").trim();
      const now = new Date();
      let at = now;
      if (d) {
        if (!/^\d{4}-\d{2}-\d{2}$/.test(d)) throw `pipeline: applied date "${d}" is not YYYY-MM-DD`;
        const [y, m, dd] = d.split("-").map(Number);
        at = new Date(y, m - 1, dd, 12);
        if (at > now && d !== now.toISOString().slice(0, 10)) throw "pipeline: the applied date is in the future";
        if (y < 2000) throw "pipeline: the applied date is too far back (the earliest is 2000)";
      }
      j.status = "applied";
      changed();
      return {
        jobId: j.id,
        company: j.company,
        title: j.title,
        url: j.url,
        appliedAt: at.toISOString(),
        status: "applied",
        notes: "",
        updatedAt: now.toISOString(),
        method: "manual",
        recordedAt: now.toISOString(),
      };
    },
    ScoreJobNow: async (id) => {
      const j = find(id);
      if (scoreState.get(j.id) === 1) throw "this job is already being scored";
      const before = scoreState.get(j.id) ?? 0;
      scoreState.set(j.id, 1);
      await sleep(300);
      if (!o.signedIn()) {
        scoreState.set(j.id, before);
        throw `score ${j.id}: ${notSignedIn}`;
      }
      j.score = 77;
      j.reasons = ["Your Go services work matches what they build"];
      j.reasonsPending = false;
      if (["new", "scored", "skipped", "filtered"].includes(j.status)) {
        j.status = "scored";
        j.setAside = "";
        j.setAsideKind = "";
      }
      scoreState.set(j.id, 2);
      changed();
      return view(j);
    },
    RequestJobReasons: async (id) => {
      const j = find(id);
      const state = scoreState.get(j.id) ?? 0;
      if (state !== 0) return null;
      if (!j.reasonsPending || j.score === null) return null;
      scoreState.set(j.id, 1);
      await sleep(300);
      if (!o.signedIn()) {
        scoreState.set(j.id, state);
        throw notSignedIn;
      }
      j.reasons = ["You built payment services in Go for six years", "The team works remotely from Brazil"];
      j.reasonsPending = false;
      scoreState.set(j.id, 2);
      changed();
      return null;
    },
    SetDocumentLanguage: (id, language) => {
      const j = find(id);
      const l = String(language ?? "");
      if (!["en", "pt-BR", "original"].includes(l)) throw failure("unknown");
      docsOf(j).chosen = l;
      changed();
      return null;
    },
    GenerateDocumentTranslation: async (id, language) => {
      const j = find(id);
      const l = String(language ?? "");
      if (l !== "en" && l !== "pt-BR") throw failure("unknown");
      const d = docsOf(j);
      if (!j.tailored || d.untailored) throw failure("user_action");
      if (l === d.language) return tailoredRecord(j, l, "");
      if (!o.signedIn()) throw failure("sign_in");
      await sleep(300);
      d.translations[l] = { files: true };
      changed();
      return tailoredRecord(j, l, `${l}/`);
    },
    PrepareResume: async (id, choice) => {
      const c = String(choice ?? "");
      if (c !== "tailor" && c !== "default") throw failure("unknown");
      const j = find(id);
      if (done(j) || j.mayHaveBeenSent) throw failure("user_action");
      if (j.tailorActivity) throw failure("in_progress");
      j.tailorActivity = "tailoring";
      changed();
      try {
        await sleep(600);
        if (c === "tailor" && !o.signedIn()) throw failure("sign_in");
        j.tailored = true;
        const d = docsOf(j);
        d.untailored = c === "default";
        d.translations = {};
        return d.untailored ? { ...tailoredRecord(j, "", ""), coverLetter: "", coverLetterPdfPath: "", untailored: true } : tailoredRecord(j, "en", "");
      } finally {
        j.tailorActivity = "";
        changed();
      }
    },
  };
}
