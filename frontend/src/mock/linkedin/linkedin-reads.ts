// The mock's reads in the LinkedIn window: a recruiter search over a small
// set of companies and people (two companies named alike, drafts already
// made for some people), and a LinkedIn window that shows a job search or a
// posting ("liPage=search|job|other"), with the walk's two-second spacing.
type Emit = (name: string, payload: unknown) => void;

const t = (lang: () => string, en: string, pt: string) => (lang() === "pt-BR" ? pt : en);

const hits = [
  { name: "Acme", slug: "acme", detail: "Software · Lisbon" },
  { name: "ACME Inc.", slug: "acme-inc", detail: "Retail · Porto" },
  { name: "Acme Rockets", slug: "acme-rockets", detail: "Aerospace" },
];

function people(company: string) {
  const p = (name: string, slug: string, headline: string, score: number, status: string) => ({
    name,
    headline,
    location: "Lisbon, Portugal",
    degree: "2nd",
    mutuals: 2,
    snippet: "",
    profileUrl: `https://www.linkedin.com/in/${slug}/`,
    score,
    reasons: ["recruiting title", "same city"],
    low: false,
    title: "recruiter",
    technical: false,
    uncertain: false,
    status,
  });
  return [
    p("Ana Costa", "ana-costa", `Technical Recruiter at ${company}`, 9, ""),
    p("Bruno Lima", "bruno-lima", `Talent Partner at ${company}`, 7, "accepted"),
    p("Carla Dias", "carla-dias", `Recruiter at ${company}`, 5, "drafted"),
  ];
}

export function mockLinkedInReadBindings(
  emit: Emit,
  params: URLSearchParams,
  language: () => string,
  assistState: () => unknown,
): Record<string, (...args: unknown[]) => unknown> {
  const page = params.get("liPage") ?? "";
  let waiting: { id: string; jobId: string }[] = [];
  for (let i = 0; i < Number(params.get("liWaiting") ?? 0); i++) waiting.push({ id: `linkedin:jobs:${900 + i}`, jobId: String(900 + i) });
  let last = 0;
  // Every window read ends with the assist-mode state.
  const read = () => emit("linkedin:assist", assistState());
  const differentPage = () => t(language, "the LinkedIn window shows a different page", "a janela do LinkedIn está mostrando outra página");
  const view = (id: string, title: string) => ({ id, title, company: "Acme", location: "Lisbon", reasons: [], concerns: [] });

  return {
    LinkedInWindowPage: () => page,
    LinkedInJobsWaiting: () => waiting.length,
    LinkedInOpenNetworkPage: (name) => {
      read();
      if (!["home", "sent", "analytics", "connections"].includes(String(name))) throw `unknown page ${JSON.stringify(name)}`;
      return null;
    },
    LinkedInFindRecruiters: (arg) => {
      const a = (arg ?? {}) as Record<string, unknown>;
      const company = String(a.company ?? "").trim();
      const slug = String(a.slug ?? "").trim();
      const id = String(a.companyId ?? "").trim();
      if (!company && !slug && !id && a.useOpenPage !== true) {
        throw t(language, "type a company name first", "digite o nome de uma empresa primeiro");
      }
      read();
      if (id) return { company: { id, name: company, url: "" }, choices: [], several: false, recruiters: people(company) };
      if (a.useOpenPage === true) {
        return { company: { id: "1001", name: "Initech", url: "https://www.linkedin.com/company/initech/" }, choices: [], several: false, recruiters: people("Initech") };
      }
      if (slug) {
        const hit = hits.find((h) => h.slug === slug);
        const name = hit?.name ?? company;
        return { company: { id: "2002", name, url: `https://www.linkedin.com/company/${slug}/` }, choices: [], several: false, recruiters: people(name) };
      }
      if (company.toLowerCase().startsWith("acme")) return { company: null, choices: hits, several: true, recruiters: [] };
      return { company: null, choices: [], several: false, recruiters: [] };
    },
    LinkedInReadRecruiters: () => {
      read();
      return people("Acme").slice(0, 1);
    },
    ImportLinkedInJobs: () => {
      read();
      if (page !== "search") throw differentPage();
      const added = [0, 1, 2].map((i) => ({ id: `linkedin:jobs:${700 + i}`, jobId: String(700 + i) }));
      waiting = [...waiting, ...added];
      emit("jobs:changed", {});
      return { read: 4, added: 3, known: 1, filtered: 0, waiting: waiting.length, notLoaded: 2 };
    },
    AddLinkedInJob: () => {
      read();
      if (page !== "job") throw differentPage();
      emit("jobs:changed", {});
      return {
        result: { job: view("manual:linkedin:1", "Platform Engineer"), existing: false },
        easyApply: true,
        applyUrl: "",
        ats: "",
        poster: { name: "Ana Costa", headline: "Technical Recruiter", profileUrl: "https://www.linkedin.com/in/ana-costa/", capturedAt: new Date().toISOString() },
      };
    },
    LinkedInOpenNextJob: () => {
      const now = Date.now();
      if (now - last < 2000) throw t(language, "one posting at a time: wait a moment", "uma vaga de cada vez: aguarde um instante");
      last = now;
      const next = waiting.shift();
      if (!next) return { job: null, filtered: false, waiting: 0 };
      read();
      emit("jobs:changed", {});
      return {
        job: { result: { job: view(next.id, `Engineer ${next.jobId}`), existing: false }, easyApply: false, applyUrl: "https://boards.greenhouse.io/acme/jobs/1", ats: "greenhouse", poster: null },
        filtered: false,
        waiting: waiting.length,
      };
    },
  };
}
