// The mock's LinkedIn profile suggestions: the LinkedIn profile as last
// read and a pretend backend that makes a set against it. Shaped by the
// page's query:
//   liprofile=none      LinkedIn was never read
//   liprofile=changed   a set is stored that was made before LinkedIn was
//                       read again (a new role on top since)
// Suggestions are filled in and saved as assist steps of the outreach
// mock's assist state (changed through `assist`); a page test ends a
// running suggestion step with
// __kestrovaMock.run("MockLinkedInSuggestionEnd", "submitted" | "dismissed" | ..., "app" | "user").
import type { LinkedInAssist } from "../../screens/linkedin/linkedin-data";

type AssistChange = (change: (a: LinkedInAssist) => void, quiet?: boolean) => unknown;

const plainNumber = (n: string) => /^(0|[1-9][0-9]*)$/.test(n);
export function validSuggestionKey(key: string): boolean {
  if (key === "headline" || key === "about" || key === "skills") return true;
  if (key.startsWith("skill:")) return key.slice(6).trim() !== "";
  if (key.startsWith("exp:")) return Array.from(key.slice(4)).length === 64;
  if (key.startsWith("exp-")) return plainNumber(key.slice(4));
  if (key.startsWith("note-")) return plainNumber(key.slice(5));
  return false;
}

export function mockLinkedInProfileBindings(
  params: URLSearchParams,
  language: () => "en" | "pt-BR",
  assist: AssistChange = () => null,
): Record<string, (...args: unknown[]) => unknown> {
  const mode = params.get("liprofile") ?? "";
  const pt = () => language() === "pt-BR";
  const roles = [
    { company: "Acme", title: "Staff Engineer", location: "", start: "2022-01", end: "", current: true, highlights: ["Led payments"], skills: ["Go"] },
    { company: "Nova Bank", title: "Analyst", location: "", start: "2018-01", end: "2021-12", current: false, highlights: [], skills: [] },
  ];
  // The profile as read from LinkedIn, every field of it as the program
  // writes a profile.
  const read = (experience: unknown[]) => ({
    version: 1,
    basics: { name: "", email: "", phone: "", location: "", headline: "Engineer", summary: "I build things.", links: [] },
    experience,
    education: [],
    skills: [],
    languages: [],
    certifications: [],
    preferences: { targetRoles: [], seniority: [], locations: [], workMode: "any", salaryMin: 0, salaryCurrency: "", workAuthorization: "", needsSponsorship: false, noticePeriod: "", dealbreakers: "", excludedCompanies: [], aboutMe: "" },
    answers: [],
    automation: { dailyApplyCap: 10, approvalMode: "review_batch", autoThreshold: 75, outreachEnabled: false, outreachDailyCap: 15, mode: "companion", companyLimit: 1 },
  });
  const baseline =
    mode === "none"
      ? null
      : {
          profile: read(mode === "changed" ? [{ company: "Orbit", title: "Lead", location: "", start: "2025-01", end: "", current: true, highlights: [], skills: [] }, ...roles] : roles),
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
      { experienceId: "e".repeat(64), index, company: "Acme", title: "Staff Engineer", description: "Led the payments platform; cut settlement time by 40%.", sources: [], explanation: { original: "", suggested: "", changes: "", why: "Your résumé shows the result.", sources: [], needsConfirmation: ["settlement time cut by 40%"] } },
    ],
    notes: ["Add a photo"],
    createdAt: "2026-12-11T14:00:00Z",
    baselineHash: hash,
    ambiguous: [],
    baseline: { headline: "Engineer", about: "I build things.", positions: ["Acme · Staff Engineer", "Nova Bank · Analyst"] },
  });
  type Made = ReturnType<typeof made>;
  let stored: Made | null = mode === "changed" ? made("0a1b2c3d4e5f6a7b", 1) : null;
  let running = false;
  const msg = (en: string, ptText: string) => (pt() ? ptText : en);
  const saves: number[] = [];
  // The current set's marks, told to the assist state.
  const tell = () =>
    assist((a) => {
      a.suggestionSet = stored ? stored.createdAt : "";
    }, true);
  const fill = (key: unknown, save: boolean) => {
    const k = String(key);
    return assist((a) => {
      if (save && !a.saveAllowed) throw msg("saving on LinkedIn for you isn't turned on: agree to it first", "salvar no LinkedIn por você não está ativado: aceite primeiro");
      if (a.blocked && !a.blocked.acknowledged) {
        throw msg(`paused after LinkedIn showed a warning: ${a.blocked.message} Clear it first`, `pausado depois de um aviso do LinkedIn: ${a.blocked.message} Resolva isso primeiro`);
      }
      if (save) {
        if (a.blocked && a.blocked.holdUntil && Date.parse(a.blocked.holdUntil) > Date.now()) {
          throw msg(
            "saving for you is paused for 24 hours after LinkedIn's warning; until then, click Save on LinkedIn yourself (Fill in)",
            "salvar por você fica pausado por 24 horas depois do aviso do LinkedIn; até lá, clique você mesmo em Salvar no LinkedIn (Preencher)",
          );
        }
        const midnight = new Date();
        midnight.setHours(0, 0, 0, 0);
        const today = saves.filter((t) => t >= midnight.getTime()).length;
        if (today >= 10) {
          throw msg(
            `Kestrova saved ${today} edits for you today, the daily limit; click Save on LinkedIn yourself, or wait until tomorrow`,
            `a Kestrova já salvou ${today} edições por você hoje, o limite diário; clique você mesmo em Salvar no LinkedIn ou espere até amanhã`,
          );
        }
        const last = saves.length ? Math.max(...saves) : 0;
        const wait = last ? Math.round(Math.min(60_000, last + 60_000 - Date.now()) / 1000) : 0;
        if (wait > 0) throw msg(`wait ${wait} more seconds before Kestrova saves the next edit for you`, `aguarde mais ${wait} segundos antes de a Kestrova salvar a próxima edição por você`);
      }
      if (!stored) throw msg("no LinkedIn suggestions yet: generate them first", "ainda não há sugestões para o LinkedIn: gere as sugestões primeiro");
      if (!baseline && (k.startsWith("exp:") || k.startsWith("exp-"))) {
        throw msg(
          "your LinkedIn profile hasn't been read yet: read it in Profile → Sources, then try again",
          "seu perfil do LinkedIn ainda não foi lido: leia em Perfil → Fontes e tente de novo",
        );
      }
      let stepKey = k;
      if (k === "skills") {
        const next = stored.skillsToAdd.find((s) => s.trim() && !a.applied.includes(`skill:${s}`));
        if (!next) throw msg("every suggested skill is added already", "todas as competências sugeridas já foram adicionadas");
        stepKey = `skill:${next}`;
      } else if (k.startsWith("exp:") || k.startsWith("exp-")) {
        const found = stored.experienceEdits.filter((e) => `exp:${e.experienceId}` === k);
        if (found.length !== 1 || found[0].index < 0) throw msg("experience changed or is ambiguous; regenerate suggestions", "a experiência mudou ou é ambígua; gere as sugestões novamente");
      } else if (k !== "headline" && k !== "about") {
        throw msg(`${JSON.stringify(k)} can't be filled in on LinkedIn by the app`, `o app não consegue preencher ${JSON.stringify(k)} no LinkedIn`);
      }
      if (a.step?.active) throw msg("a LinkedIn step is already open: finish it in the LinkedIn window, or stop it", "já há um passo do LinkedIn aberto: termine na janela do LinkedIn ou pare o passo");
      const at = new Date().toISOString();
      a.step = { kind: "suggestion", key: stepKey, save, draftId: 0, phase: save ? "saving" : "waiting", active: true, message: "", url: "", copied: false, startedAt: at, updatedAt: at };
      a.windowOpen = true;
    });
  };
  return {
    GetLinkedInBaseline: () => baseline,
    GetLinkedInSuggestions: () => {
      tell();
      return stored;
    },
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
      // The program tells the page nothing here: a new set's marks are
      // read again.
      assist((a) => {
        a.applied = [];
        a.suggestionSet = stored?.createdAt ?? "";
      }, true);
      return stored;
    },
    FillLinkedInSuggestion: (key) => fill(key, false),
    SaveLinkedInSuggestion: (key) => fill(key, true),
    AllowLinkedInSaving: (allowed) =>
      assist((a) => {
        a.saveAllowed = allowed === true;
      }),
    SetLinkedInSuggestionApplied: (key, applied) => {
      const k = String(key);
      if (!validSuggestionKey(k)) throw `unknown suggestion ${JSON.stringify(k)}`;
      const set = stored;
      if (!set) throw msg("no LinkedIn suggestions yet", "ainda não há sugestões para o LinkedIn");
      return assist((a) => {
        if (applied === true) {
          if (!a.applied.includes(k)) a.applied = [...a.applied, k];
          return;
        }
        const gone = new Set([k, ...(k === "skills" ? set.skillsToAdd.map((s) => `skill:${s}`) : [])]);
        a.applied = a.applied.filter((x) => !gone.has(x));
      });
    },
    // Not a binding of the program: how a page test plays the user's (or
    // LinkedIn's) part in a suggestion step.
    MockLinkedInSuggestionEnd: (outcome, via) =>
      assist((a) => {
        const step = a.step;
        if (!step?.active || step.kind !== "suggestion") return;
        let phase = String(outcome);
        if (outcome === "submitted") {
          if (via === "app") saves.push(Date.now());
          const marks = [step.key];
          const skills = stored?.skillsToAdd ?? [];
          if (step.key.startsWith("skill:") && skills.every((s) => [...a.applied, step.key].includes(`skill:${s}`))) marks.push("skills");
          a.applied = [...a.applied, ...marks.filter((m) => !a.applied.includes(m))];
          phase = "applied";
        }
        a.step = { ...step, active: false, phase, message: "", updatedAt: new Date().toISOString() };
      }),
  };
}
