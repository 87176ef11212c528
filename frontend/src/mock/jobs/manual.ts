// The mock's questions and answers per job, and the answer sheet, so the
// job page's questions and sheet work outside the window. The AI writes
// "Draft: <question>"; a question containing "[fail]" fails on its own, one
// containing "[stop]" stops the round as a full backend would, and one
// containing "[blank]" gets an empty answer, which the program stores marked
// for review and counts as written and as blank. The sheet's own questions
// and standard answers are in the interface language, as the program gives
// them.
type Emit = (name: string, payload: unknown) => void;

interface Row {
  id: number;
  jobId: string;
  question: string;
  kind: "short" | "long";
  maxLength: number;
  answer: string;
  source: "" | "llm" | "user";
  needsReview: boolean;
  salaryQuestion: boolean;
  confidence: number;
}

const key = (q: string) => q.replace(/\s+/g, " ").trim().toLowerCase().replace(/[ *:]+$/, "");
const salary = (q: string) => /salary|salário|pretensão/i.test(q);
const rateLimited = 'kestrova:failure:v1:{"category":"temporary"}';
const common = [
  "Why do you want to work here?",
  "Why are you a good fit for this role?",
  "Is there anything else you would like us to know?",
];

export function mockManualBindings(emit: Emit, language: () => string = () => "en"): Record<string, (...args: unknown[]) => unknown> {
  const rows: Row[] = [];
  let next = 1;
  const of = (job: unknown) => rows.filter((r) => r.jobId === job);
  const one = (job: unknown, id: unknown) => {
    const r = rows.find((x) => x.jobId === job && x.id === id);
    if (!r) throw "store: not found";
    return r;
  };
  const add = (job: string, questions: string[]) => {
    const have = new Set(of(job).map((r) => key(r.question)));
    for (const q of questions) {
      if (have.has(key(q))) continue;
      if (of(job).length >= 50) throw "this job already has 50 questions, the most it keeps: remove some first";
      have.add(key(q));
      const long = /^(why|describe|tell|is there)/i.test(q);
      rows.push({
        id: next++,
        jobId: job,
        question: q,
        kind: long ? "long" : "short",
        maxLength: 0,
        answer: "",
        source: "",
        needsReview: false,
        salaryQuestion: salary(q),
        confidence: 0,
      });
    }
    return of(job).map((r) => ({ ...r }));
  };
  const round = (job: string, chosen: Row[], force: boolean) => {
    const result = { answers: [] as Row[], written: 0, blank: 0, failed: [] as { id: number; question: string; error: string }[], stopped: "" };
    for (const r of chosen) {
      if (r.salaryQuestion) continue;
      if (r.question.includes("[stop]")) {
        result.stopped = rateLimited;
        break;
      }
      if (r.question.includes("[fail]")) {
        result.failed.push({ id: r.id, question: r.question, error: "backend error (500): boom" });
        continue;
      }
      if (!force && (r.answer || r.source)) continue;
      r.answer = r.question.includes("[blank]") ? "" : `Draft: ${r.question}`;
      r.source = "llm";
      r.needsReview = true;
      result.written++;
      if (!r.answer) result.blank++;
    }
    result.answers = of(job).map((r) => ({ ...r }));
    return result;
  };
  return {
    GetManualAnswers: (job) => of(job).map((r) => ({ ...r })),
    AddManualQuestions: (job, text) => {
      const lines = String(text)
        .split(/\r?\n/)
        .map((l) => l.trim())
        .filter((l) => l.length > 2);
      if (lines.length === 0) throw "no questions found: paste one question per line";
      return add(String(job), lines);
    },
    UpdateManualQuestion: (job, id, kind, max) => {
      if (kind !== "short" && kind !== "long") throw 'the kind must be "short" or "long"';
      const n = Number(max);
      if (!Number.isInteger(n) || n < 0 || n > 20000) throw "the character limit must be between 0 (none) and 20000";
      const r = one(job, id);
      r.kind = kind;
      r.maxLength = n;
      return { ...r };
    },
    SaveManualAnswer: (job, id, answer) => {
      const text = String(answer).replace(/\r\n/g, "\n").trim();
      if ([...text].length > 20000) throw "the answer is too long (at most 20000 characters)";
      const r = one(job, id);
      r.answer = text;
      r.source = text ? "user" : "";
      r.needsReview = false;
      emit("answers:changed", {});
      return { ...r };
    },
    DeleteManualQuestion: (job, id) => {
      const r = one(job, id);
      rows.splice(rows.indexOf(r), 1);
      return null;
    },
    WriteManualAnswers: async (job, ids) => {
      await new Promise((go) => setTimeout(go, 150));
      const list = Array.isArray(ids) ? [...new Set(ids)] : [];
      if (list.length === 0) return round(String(job), of(job).filter((r) => !r.answer && !r.source), false);
      const chosen = list.map((id) => {
        const r = rows.find((x) => x.jobId === job && x.id === id);
        if (!r) throw `question ${String(id)}: store: not found`;
        return r;
      });
      return round(String(job), chosen, true);
    },
    DraftCommonAnswers: async (job) => {
      await new Promise((go) => setTimeout(go, 150));
      add(String(job), common);
      const keys = new Set(common.map(key));
      return round(String(job), of(job).filter((r) => keys.has(key(r.question))), false);
    },
    GetAnswerSheet: (job) => {
      const pt = language() === "pt-BR";
      return [
        { question: pt ? "Nome completo" : "Full name", answer: "Ana Lima", source: "profile", needsReview: false, labelKey: "full_name" },
        { question: pt ? "E-mail" : "Email address", answer: "ana@example.com", source: "profile", needsReview: false, labelKey: "email" },
        {
          question: pt ? "Qual é a sua pretensão salarial?" : "What are your salary expectations?",
          answer: "R$ 15.000",
          source: "profile",
          needsReview: false,
          labelKey: "desired_salary",
          annualSalary: true,
          salaryReview: true,
        },
        { question: pt ? "Gênero" : "Gender", answer: pt ? "Prefiro não dizer" : "Prefer not to say", source: "suggestion", needsReview: false, labelKey: "eeo_gender", defaultValue: true },
        ...of(job)
          .filter((r) => r.answer.trim())
          .map((r) => ({ question: r.question, answer: r.answer, source: r.source || "user", needsReview: r.needsReview })),
      ];
    },
  };
}
