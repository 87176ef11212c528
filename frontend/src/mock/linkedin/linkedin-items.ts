// The mock's LinkedIn profile items: a profile with a location, two
// languages and target roles, each item started as a step of the mock's
// assist mode (mock/linkedin/linkedin.ts) and recorded done when the page test ends
// it with "submitted". Shaped by the page's query:
//   liitems=bare   the profile has no location, languages or roles
//   liitems=done   the location and English are done already
import type { LinkedInAssist } from "../../screens/linkedin/linkedin-data";
import { ProjectDescriptionMax, projectName, ProjectNameMax } from "../../screens/linkedin/linkedin-items-data";

interface Assist {
  state: () => LinkedInAssist;
  start: (key: string, end: (outcome: string) => { phase: string; message: string } | null) => unknown;
}

export function mockLinkedInItemBindings(
  params: URLSearchParams,
  language: () => "en" | "pt-BR",
  assist: () => Assist,
): Record<string, (...args: unknown[]) => unknown> {
  const mode = params.get("liitems") ?? "";
  const pt = () => language() === "pt-BR";
  const msg = (en: string, ptText: string) => (pt() ? ptText : en);
  const bare = mode === "bare";
  const location = bare ? "" : "Lisbon, Portugal";
  const languages = bare ? [] : ["English", "Portuguese"];
  const roles = bare ? [] : ["Data Engineer", "Analytics Engineer"];
  const done: string[] = mode === "done" ? ["location", "language:English"] : [];

  const prepare = (kind: string, input: { name?: unknown; description?: unknown }): string => {
    switch (kind) {
      case "location":
        if (!location.split(",")[0].trim()) throw msg("add your location to your profile first", "adicione primeiro sua localização ao perfil");
        return "location";
      case "language": {
        const next = languages.find((l) => !done.includes(`language:${l}`));
        if (!next) throw msg("every language in your profile is added already (or there are none)", "todos os idiomas do seu perfil já foram adicionados (ou não há nenhum)");
        return `language:${next}`;
      }
      case "project": {
        const name = projectName(String(input.name ?? ""));
        const n = Array.from(name).length;
        if (n === 0) throw msg("there is no text to fill in", "não há texto para preencher");
        if (n > ProjectNameMax) throw msg(`the text is ${n} characters; LinkedIn allows at most ${ProjectNameMax} here, so shorten it first`, `o texto tem ${n} caracteres; o LinkedIn permite no máximo ${ProjectNameMax} aqui, então encurte antes`);
        const d = Array.from(String(input.description ?? "").trim()).length;
        if (d > ProjectDescriptionMax) throw msg(`the description is ${d} characters; LinkedIn allows at most 2000 here`, `o campo description tem ${d} caracteres; o LinkedIn permite no máximo 2000 aqui`);
        return `project:${name}`;
      }
      case "open_to_work":
        if (!roles.length) throw msg("add the roles you're after to your profile (Preferences) first", "adicione primeiro os cargos que você procura ao seu perfil (Preferências)");
        return "open_to_work";
      case "internal_mobility":
        return "internal_mobility";
    }
    throw `unknown profile item ${JSON.stringify(kind)}`;
  };

  return {
    ProfileItemsDone: () => [...done],
    FillLinkedInProfileItem: (kind, input) => {
      const a = assist();
      const b = a.state().blocked;
      if (b?.kind && !b.acknowledged) {
        throw msg(`paused after LinkedIn showed a warning: ${b.message} Clear it first`, `pausado depois de um aviso do LinkedIn: ${b.message} Resolva isso primeiro`);
      }
      const key = prepare(String(kind), (input ?? {}) as { name?: unknown; description?: unknown });
      return a.start(`item:${key}`, (outcome) => {
        if (outcome !== "submitted") return null;
        if (!done.includes(key)) done.push(key);
        return { phase: "applied", message: "" };
      });
    },
  };
}
