// The mock's answers: the questions that sample dry runs of three jobs left
// open (an authorization question about Portugal asked by two jobs in two
// wordings, a salary in euros, a free-text question two forms ask, an
// optional select), the inbox built from them less what the profile answers
// and what the user skipped, saving answers into the profile, drafts by the
// "AI", what the profile answers now for a job's fields, and the common
// questions. As the program: required questions are never skipped away,
// the skip list only grows, and a save announces "answers:changed".
import { draftedRun, fieldKey, MockApplyState, noteDrafted } from "../jobs/apply";
import { arr, rec, str } from "./profile";
import { applyRun } from "../records";

type Emit = (name: string, payload: unknown) => void;
type Rec = Record<string, unknown>;
type Fn = (...args: unknown[]) => unknown;

interface Field {
  label: string;
  fieldType: string;
  value: string;
  source: string;
  required: boolean;
  needsReview: boolean;
  err: string;
  intent: string;
  key: string;
  options: string[];
  country: string;
  currency: string;
  company: string;
}

const field = (f: Partial<Field> & { label: string }): Field => ({
  fieldType: "text",
  value: "",
  source: "",
  required: false,
  needsReview: false,
  err: "",
  intent: "",
  key: "",
  options: [],
  country: "",
  currency: "",
  company: "",
  ...f,
});

const yesNo = ["Yes", "No"];
const why = "Why do you want to work here?";

// The sample jobs' dry runs, as the program stores them.
function sampleRuns(): Record<string, Field[]> {
  const name = field({ label: "Full name", value: "Ana Souza", source: "profile", required: true, intent: "full_name", key: "full_name" });
  return {
    "greenhouse:acme:1001": [
      name,
      field({ label: "Are you authorized to work in Portugal?", fieldType: "radio", options: yesNo, required: true, intent: "work_authorization", key: "work_authorization:pt", country: "pt" }),
      field({ label: why, fieldType: "textarea", needsReview: true }),
    ],
    "greenhouse:globex:1002": [
      name,
      field({ label: "Do you have the right to work in Portugal?", fieldType: "radio", options: yesNo, required: true, intent: "work_authorization", key: "work_authorization:pt", country: "pt" }),
      field({ label: "Salary expectation (EUR)", required: true, intent: "salary", key: "desired_salary:eur", currency: "EUR" }),
    ],
    "greenhouse:initech:1003": [
      name,
      // The AI chose an option, for the user to review.
      field({ label: "How did you hear about us?", fieldType: "select", value: "LinkedIn", source: "llm", options: ["LinkedIn", "Company website", "Referral"], intent: "referral_source", key: "referral_source", needsReview: true }),
      field({ label: why, fieldType: "textarea", company: "Initech", needsReview: true }),
    ],
  };
}

const norm = (s: string) => s.replace(/\s+/g, " ").trim().toLowerCase();
const questionKey = (s: string) => norm(s).replace(/[ *:]+$/, "");


// What the profile answers for a field: a saved answer under the field's
// key or its wording, the profile's own salary for a salary in its
// currency, the profile's value of a field it filled.
function profileAnswer(p: Rec, f: Field): string | null {
  if (f.fieldType === "file") return null;
  const saved = arr(p.answers).map(rec);
  for (const k of [f.key, questionKey(f.label)]) {
    const a = saved.find((x) => k && str(x.key) === k && str(x.answer).trim());
    if (a) return str(a.answer).trim();
  }
  const prefs = rec(p.preferences);
  if (f.intent === "salary" && Number(prefs.salaryMin) > 0 && str(prefs.salaryCurrency).toUpperCase() === f.currency) {
    return String(prefs.salaryMin);
  }
  if (f.source === "profile" && f.value.trim()) return f.value;
  return null;
}

const open = (f: Field) => f.needsReview || (f.required && !f.value.trim());

export interface MockAnswerDeps {
  emit: Emit;
  language: () => "en" | "pt-BR";
  // The other parts' bindings, as they stand before these are added.
  bindings: Record<string, Fn>;
  // The dry runs the page made and the jobs' drafts.
  applying?: MockApplyState;
}

export function mockAnswerBindings(params: URLSearchParams, deps: MockAnswerDeps): Record<string, Fn> {
  const { emit, bindings } = deps;
  const runs = params.has("fresh") ? {} : sampleRuns();
  const skipped: string[] = [];
  const resolved = new Set<string>();
  const pt = () => deps.language() === "pt-BR";
  const profile = () => rec(rec(bindings.GetState()).profile);
  const signedIn = () => rec(bindings.GetAccount?.()).signedIn === true;
  const jobView = (id: string) => {
    try {
      return rec(rec(bindings.GetJob(id)).view);
    } catch {
      return { id, title: id, company: "" };
    }
  };

  // The fields of each job waiting to be sent, from its newest dry run
  // (one the page made, as the user left it, else a sample one); a sent
  // job waits no more.
  const made = () => deps.applying?.applyRuns ?? {};
  const waiting = (): Record<string, Field[]> => {
    const out: Record<string, Field[]> = { ...runs };
    for (const [jobId, list] of Object.entries(made())) {
      const review = deps.applying ? draftedRun(deps.applying, jobId) : null;
      if (list.some((r) => r.submitted === true)) delete out[jobId];
      else if (review) out[jobId] = arr(review.fields).map((x) => field({ ...(rec(x) as Partial<Field>), label: str(rec(x).label) }));
    }
    return out;
  };
  // The fields a job's newest dry run asked, as it stored them.
  const asked = (jobId: string): Rec[] => {
    const list = made()[jobId] ?? [];
    if (list.some((r) => r.submitted === true)) return [];
    const run = list.find((r) => r.mode === "dry_run" && r.error === "");
    if (run) return [...arr(run.fields), ...arr(run.unfilled)].map(rec);
    return (runs[jobId] ?? []) as unknown as Rec[];
  };
  // What a field takes of an answer: a choice one of its options, in the
  // option's own spelling; null when it takes none.
  const fitted = (value: string, f: Rec): string | null => {
    const options = arr(f.options).map(str);
    if (options.length === 0) return value;
    return options.find((o) => norm(o) === norm(value)) ?? null;
  };
  // As the program: an answer for a job waiting to be sent becomes a draft
  // of the field its dry run asked it under.
  const draftAnswers = (answers: Rec[]) => {
    const drafts = deps.applying?.drafts;
    if (!drafts) return;
    const changed = new Set<string>();
    for (const a of answers) {
      const jobId = str(a.jobId);
      const value = str(a.value).trim();
      if (!jobId || !value) continue;
      const f = asked(jobId).find((x) => str(x.fieldType) !== "file" && str(x.fieldType || "text") === str(a.fieldType) && questionKey(str(x.label)) === questionKey(str(a.label)));
      const fit = f ? fitted(value, f) : null;
      if (!f || !fit) continue;
      const key = fieldKey({ ...f, fieldType: str(f.fieldType || "text") });
      drafts[jobId] = { ...(drafts[jobId] ?? {}), [key]: fit };
      if (deps.applying) noteDrafted(deps.applying, jobId, [key]);
      changed.add(jobId);
    }
    changed.forEach(() => emit("jobs:changed", {}));
  };

  const inbox = () => {
    const p = profile();
    const questions: Rec[] = [];
    const byKey = new Map<string, Rec>();
    for (const [jobId, fields] of Object.entries(waiting())) {
      for (const f of fields) {
        if (f.fieldType === "file" || !open(f) || profileAnswer(p, f) !== null) continue;
        const group = f.intent ? [f.intent, f.key, f.country, f.currency, norm(f.company)].join("|") : `|${questionKey(f.label)}`;
        let q = byKey.get(group);
        if (!q) {
          q = {
            id: `${group.toLowerCase()}\u0000${f.label}`,
            label: f.label,
            fieldType: f.fieldType,
            options: [...f.options],
            intent: f.intent,
            key: f.key,
            country: f.country,
            currency: f.currency,
            company: f.company,
            required: false,
            draft: !f.intent && (f.fieldType === "textarea" || f.fieldType === "text"),
            forms: [],
            jobIds: [],
            drafted: "",
          };
          byKey.set(group, q);
          questions.push(q);
        }
        if (f.required) q.required = true;
        if (!q.drafted && f.needsReview) {
          q.drafted = f.value.trim();
          // As the program: said only of a draft a live tab's fill made.
          if (deps.applying && draftedRun(deps.applying, jobId)?.live === true) q.draftedLive = true;
        }
        const forms = q.forms as Rec[];
        if (!forms.some((x) => x.label === f.label && x.fieldType === f.fieldType)) forms.push({ label: f.label, fieldType: f.fieldType });
        const ids = q.jobIds as string[];
        if (!ids.includes(jobId)) ids.push(jobId);
      }
    }
    const order = questions.map((q, i) => ({ q, i }));
    order.sort((a, b) => Number(b.q.required) - Number(a.q.required) || (b.q.jobIds as string[]).length - (a.q.jobIds as string[]).length || a.i - b.i);
    return order.map((x) => x.q);
  };

  const common = () => {
    const p = profile();
    const saved = (k: string) => str(arr(p.answers).map(rec).find((a) => str(a.key) === k)?.answer).trim();
    const prefs = rec(p.preferences);
    const basics = rec(p.basics);
    const q = (key: string, question: string, input: string, options: string[], extra: Rec = {}) => {
      const value = "value" in extra ? str(extra.value) : saved(key) || str(extra.suggested);
      return { key, question, input, options, bind: "", language: "", currency: "", suggested: "", offer: "", offerId: "", ...extra, value };
    };
    const english = arr(p.languages).map(rec).find((l) => /^(english|ingl[eê]s)$/i.test(str(l.name).trim()));
    const currency = str(prefs.salaryCurrency).trim().toUpperCase();
    const relocate = q("willing_to_relocate", "Willing to relocate?", "yesno", yesNo);
    const offerId = "answers.willing_to_relocate:7c1e2f";
    if (!relocate.value && !resolved.has(offerId)) Object.assign(relocate, { offer: "Yes", offerId });
    const list = [
      q("current_location", pt() ? "Cidade onde você mora (cidade, estado, país)" : "City you live in (city, state, country)", "text", [], { bind: "location", value: str(basics.location).trim() }),
      q("home_country", "Country you live in", "text", [], { suggested: "Brazil" }),
      q("work_authorization:br", "Authorized to work in Brazil?", "yesno", yesNo, { suggested: str(prefs.workAuthorization) ? "Yes" : "" }),
      q("needs_sponsorship:br", "Need visa sponsorship in Brazil?", "yesno", yesNo),
      // A target country: the program suggests nothing for it.
      q("work_authorization:pt", "Authorized to work in Portugal?", "yesno", yesNo),
      q("needs_sponsorship:pt", "Need visa sponsorship in Portugal?", "yesno", yesNo),
      q("over_18", "18 or older?", "yesno", yesNo),
      q("desired_salary", "Salary expectation", "amount", [], { bind: "salary", currency, value: Number(prefs.salaryMin) > 0 ? String(prefs.salaryMin) : "" }),
      q("desired_salary:usd", "Salary expectation", "amount", [], { currency: "USD", value: saved("desired_salary:usd").replace(/[^0-9]/g, "") }),
      q("notice_period", "Notice period / earliest start", "text", [], { bind: "noticePeriod", value: str(prefs.noticePeriod).trim() }),
      relocate,
      q("language_level:english", "English level", "choice", ["Basic", "Intermediate", "Advanced", "Fluent", "Native"], {
        bind: "language",
        language: english ? str(english.name) : "English",
        value: english ? str(english.level).trim() : "",
      }),
      q("willing_to_travel", "Willing to travel?", "choice", ["No", "Up to 25%", "Up to 50%", "Yes"]),
      q("education_level", "Highest education", "choice", ["High school", "Associate degree", "Bachelor's degree", "Postgraduate specialization", "Master's degree", "Doctorate (PhD)"]),
      q("referral_source", "How did you hear about the job?", "choice", ["Company website", "LinkedIn", "Job board", "Referral", "Other"], { suggested: "LinkedIn" }),
    ];
    return { questions: list, left: list.filter((x) => !x.value).length };
  };

  const resolveSuggestion = bindings.ResolveProfileSuggestion;
  const getJob = bindings.GetJob;
  return {
    GetQuestionInbox: () => {
      const skip = new Set(skipped);
      const questions = inbox().filter(
        (q) => q.required || !(skip.has(str(q.id)) || (q.forms as Rec[]).some((f) => skip.has("q:" + str(f.label).trim().toLowerCase()))),
      );
      const named = new Set(questions.flatMap((q) => q.jobIds as string[]));
      return { questions, jobs: Object.keys(waiting()).filter((id) => named.has(id)).map(jobView) };
    },
    SkipInboxQuestion: (id) => {
      const entry = str(id).trim();
      if (!entry) throw "question id is empty";
      if (!skipped.includes(entry)) skipped.push(entry);
      return null;
    },
    SkippedQuestions: () => [...skipped],
    // As the program learns them, the answer goes under the asking field's
    // key (its wording when it has none).
    SaveFieldAnswers: (list) => {
      const answers = arr(list).map(rec);
      if (answers.length === 0) throw pt() ? "não há respostas para salvar" : "no answers to save";
      let p = profile();
      for (const a of answers) {
        const value = str(a.value).trim();
        if (!value || str(a.fieldType) === "file") continue;
        const f = Object.values(runs).flat().find((x) => questionKey(x.label) === questionKey(str(a.label)) && x.fieldType === str(a.fieldType));
        const key = f?.key || questionKey(str(a.label));
        const rest = arr(p.answers).map(rec).filter((x) => str(x.key) !== key);
        p = { ...p, answers: [...rest, { key, question: str(a.label).trim(), answer: value, optional: false, derived: false }] };
      }
      const state = bindings.SaveProfile(p);
      draftAnswers(answers);
      emit("answers:changed", {});
      return state;
    },
    DraftAnswer: (r) => {
      const req = rec(r);
      const question = str(req.question).trim();
      if (!question) throw pt() ? "não há pergunta para responder" : "no question to draft";
      if (!signedIn()) throw "not signed in: sign in from Settings → Account";
      return { answer: `I would like to build payment services with your team, as I have for eight years. (${question})`, needsReview: false };
    },
    FieldAnswersNow: (id, fields) => {
      if (str(id)) getJob(id);
      const p = profile();
      // As the program: where the profile gives nothing, the job's own
      // draft of the field (an answer given for that job) answers it.
      const drafts = str(id) ? (deps.applying?.drafts[str(id)] ?? {}) : {};
      return arr(fields).map((x) => {
        const f = field({ ...(rec(x) as Partial<Field>), label: str(rec(x).label) });
        const a = profileAnswer(p, f);
        if (a !== null) return { answered: true, value: a };
        const d = str(rec(x).fieldType) === "file" ? "" : (drafts[fieldKey(rec(x))] ?? "").trim();
        return d ? { answered: true, value: d } : { answered: false, value: "" };
      });
    },
    CommonQuestions: () => common(),
    ResolveProfileSuggestion: (id) => {
      const out = resolveSuggestion(id);
      resolved.add(str(id).trim());
      return out;
    },
    // A job's page lists its dry run as the program does: fields and the
    // required ones left unfilled.
    GetJob: (id) => {
      const d = rec(getJob(id));
      const fields = runs[str(id)];
      if (!fields || arr(d.applyRuns).length > 0) return d;
      const at = "2026-12-15T10:00:00Z";
      const run = applyRun({
        id: 900 + Object.keys(runs).indexOf(str(id)),
        jobId: id,
        mode: "dry_run",
        startedAt: at,
        finishedAt: at,
        fields,
        unfilled: fields.filter((f) => f.required && !f.value.trim()),
      });
      return { ...d, applyRuns: [run] };
    },
  };
}
