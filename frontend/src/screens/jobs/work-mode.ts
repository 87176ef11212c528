// A posting's work mode in the page's words. The program stores the
// normalised word ("remote", "hybrid", "onsite"), "unknown" when the posting
// does not say, or nothing: only a known mode is shown.
import type { Lang } from "../../lib/errors";

const modes: Record<Lang, Record<string, string>> = {
  en: { remote: "Remote", hybrid: "Hybrid", onsite: "On-site" },
  "pt-BR": { remote: "Remoto", hybrid: "Híbrido", onsite: "Presencial" },
};

export function workModeText(mode: string, lang: Lang): string {
  return Object.hasOwn(modes[lang], mode) ? modes[lang][mode] : "";
}
