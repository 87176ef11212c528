// The job boards as the user knows them: each source's own name, the same
// in every language. A source the page does not know yet shows as it is.
export const BoardNames: Readonly<Record<string, string>> = {
  greenhouse: "Greenhouse",
  lever: "Lever",
  ashby: "Ashby",
  workable: "Workable",
  recruitee: "Recruitee",
  teamtailor: "Teamtailor",
  smartrecruiters: "SmartRecruiters",
  workday: "Workday",
  quickin: "Quickin",
  solides: "Sólides",
  inhire: "InHire",
  gupy: "Gupy",
  recrutei: "Recrutei",
  remoteok: "Remote OK",
  weworkremotely: "We Work Remotely",
  himalayas: "Himalayas",
  jobicy: "Jobicy",
  google_jobs: "Google Jobs",
};

export function boardName(source: string): string {
  return Object.hasOwn(BoardNames, source) ? BoardNames[source] : source;
}

// The program names its own searches for a role "Search: " and the query;
// the page says it in the user's language.
const searchPrefix = "Search: ";
const searchWord: Record<"en" | "pt-BR", string> = { en: "Search: ", "pt-BR": "Busca: " };

export function boardLabel(b: { source: string; slug: string; company: string }, lang: "en" | "pt-BR"): string {
  if (b.source === "google_jobs" && b.company.startsWith(searchPrefix)) {
    return searchWord[lang] + b.company.slice(searchPrefix.length);
  }
  return b.company || b.slug;
}
