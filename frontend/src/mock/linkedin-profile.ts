// The mock's LinkedIn profile suggestions: the LinkedIn profile as last
// read and a pretend backend that makes a set against it. Shaped by the
// page's query:
//   liprofile=none      LinkedIn was never read
//   liprofile=changed   a set is stored that was made before LinkedIn was
//                       read again (a new role on top since)
export function mockLinkedInProfileBindings(
  params: URLSearchParams,
  language: () => "en" | "pt-BR",
): Record<string, (...args: unknown[]) => unknown> {
  const mode = params.get("liprofile") ?? "";
  const pt = () => language() === "pt-BR";
  const roles = [
    { company: "Acme", title: "Staff Engineer", start: "2022-01", end: "", current: true, highlights: ["Led payments"], skills: ["Go"] },
    { company: "Nova Bank", title: "Analyst", start: "2018-01", end: "2021-12", current: false, highlights: [], skills: [] },
  ];
  const baseline =
    mode === "none"
      ? null
      : {
          profile: { basics: { headline: "Engineer", summary: "I build things." }, experience: mode === "changed" ? [{ company: "Orbit", title: "Lead", start: "2025-01" }, ...roles] : roles },
          readAt: "2026-12-10T09:30:00Z",
          hash: mode === "changed" ? "99aa99aa99aa99aa" : "0a1b2c3d4e5f6a7b",
        };
  const made = (hash: string, index: number) => ({
    headline: "Staff Engineer · Payments platforms",
    about: "I build payment systems that settle in seconds.",
    headlineExplanation: { original: "Engineer", suggested: "Staff Engineer · Payments platforms", changes: "adds level and field", why: "Recruiters search by level and field.", sources: [], needsConfirmation: [] },
    aboutExplanation: null,
    skillsToAdd: ["Kafka", "PostgreSQL"],
    experienceEdits: [
      { index, company: "Acme", title: "Staff Engineer", description: "Led the payments platform; cut settlement time by 40%.", sources: [], explanation: { original: "", suggested: "", changes: "", why: "Your résumé shows the result.", sources: [], needsConfirmation: ["settlement time cut by 40%"] } },
    ],
    notes: ["Add a photo"],
    createdAt: "2026-12-11T14:00:00Z",
    baselineHash: hash,
    ambiguous: [],
    baseline: { headline: "Engineer", about: "I build things.", positions: ["Acme · Staff Engineer", "Nova Bank · Analyst"] },
  });
  let stored: unknown = mode === "changed" ? made("0a1b2c3d4e5f6a7b", 1) : null;
  let running = false;
  return {
    GetLinkedInBaseline: () => baseline,
    GetLinkedInSuggestions: () => stored,
    OptimizeLinkedIn: async () => {
      if (running) throw pt() ? "as sugestões para o LinkedIn já estão sendo geradas" : "LinkedIn suggestions are already being generated";
      if (!baseline) {
        throw pt()
          ? "seu perfil do LinkedIn ainda não foi lido: leia em Perfil → Fontes e tente de novo"
          : "your LinkedIn profile hasn't been read yet: read it in Profile → Sources, then try again";
      }
      running = true;
      await new Promise((r) => setTimeout(r, 300));
      running = false;
      stored = { ...made(baseline.hash, 0), createdAt: new Date().toISOString() };
      return stored;
    },
  };
}
