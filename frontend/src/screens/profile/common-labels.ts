// What the common screening questions show in the page's language. The
// program writes each question in English (but the first, where the user
// types a place), and that English text is what goes with a saved answer
// and onto forms; the page shows its own words for it, found by the
// question's key and scope, and its own words for the offered answers,
// whose English values are what is saved.
import type { Lang } from "../../lib/errors";

// Portuguese names of the languages the program knows by name.
const languagesPt: Record<string, string> = {
  english: "inglês",
  spanish: "espanhol",
  portuguese: "português",
  french: "francês",
  german: "alemão",
  italian: "italiano",
  dutch: "holandês",
  chinese: "chinês",
  japanese: "japonês",
};

// The name of a country in Portuguese from its code ("pt", "us"); the code
// in capitals when it names no country the browser knows.
function countryPt(code: string): string {
  const upper = code.toUpperCase();
  // ZZ is the browser's own "unknown region", no country.
  if (!/^[A-Z]{2}$/.test(upper) || upper === "ZZ") return upper;
  try {
    const name = new Intl.DisplayNames(["pt-BR"], { type: "region", fallback: "none" }).of(upper);
    return name ?? upper;
  } catch {
    return upper;
  }
}

const questionsPt: Record<string, (scope: string, language: string) => string> = {
  home_country: () => "País onde você mora",
  work_authorization: (c) => `Tem autorização para trabalhar (${countryPt(c)})?`,
  needs_sponsorship: (c) => `Precisa de patrocínio de visto (${countryPt(c)})?`,
  over_18: () => "Tem 18 anos ou mais?",
  desired_salary: () => "Pretensão salarial",
  current_salary: () => "Salário atual",
  notice_period: () => "Aviso prévio / quando pode começar",
  willing_to_relocate: () => "Aceita se mudar?",
  willing_to_travel: () => "Aceita viajar?",
  ok_remote: () => "Aceita trabalho remoto?",
  ok_hybrid: () => "Aceita trabalho híbrido?",
  ok_onsite: () => "Aceita trabalho presencial?",
  language_level: (name, language) => `Nível de ${languagesPt[name] ?? (language || name)}`,
  education_level: () => "Escolaridade mais alta",
  drivers_license: () => "Tem carteira de motorista?",
  referral_source: () => "Como ficou sabendo da vaga?",
  related_to_employee: () => "Tem parentes na empresa?",
  recruitment_data_consent: () => "Marcar as caixas de consentimento de dados do recrutamento?",
};

const answersPt: Record<string, string> = {
  Yes: "Sim",
  No: "Não",
  "Up to 25%": "Até 25%",
  "Up to 50%": "Até 50%",
  Basic: "Básico",
  Intermediate: "Intermediário",
  Advanced: "Avançado",
  Fluent: "Fluente",
  Native: "Nativo",
  "High school": "Ensino médio",
  "Associate degree": "Tecnólogo",
  "Bachelor's degree": "Graduação",
  "Postgraduate specialization": "Pós-graduação (especialização)",
  "Master's degree": "Mestrado",
  "Doctorate (PhD)": "Doutorado",
  "Company website": "Site da empresa",
  "Job board": "Site de vagas",
  Referral: "Indicação",
  Other: "Outro",
};

// The question as the page shows it: the program's own text in English,
// and in Portuguese the page's words for the key (the program's text when
// the key is one the page does not know, or already in Portuguese).
export function commonQuestionLabel(q: { key: string; question: string; language: string }, lang: Lang): string {
  if (lang !== "pt-BR") return q.question;
  const at = q.key.indexOf(":");
  const base = at < 0 ? q.key : q.key.slice(0, at);
  const scope = at < 0 ? "" : q.key.slice(at + 1);
  const label = questionsPt[base];
  return label ? label(scope, q.language) : q.question;
}

// An offered answer as the page shows it; the value saved stays English.
export function commonAnswerLabel(answer: string, lang: Lang): string {
  if (lang !== "pt-BR") return answer;
  return answersPt[answer] ?? answer;
}
