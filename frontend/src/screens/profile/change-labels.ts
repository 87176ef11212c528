// The names of a résumé or LinkedIn change's section and field, as the
// review shows them. The program names every field by a fixed key; each key
// it can send has a label here in both languages (change-labels.test.ts reads
// the keys from the program's sources), and a key it may add later reads as
// its section rather than as the raw key.
import type { Lang } from "../../lib/errors";

const sections: Record<Lang, Record<string, string>> = {
  en: { basics: "Contact and summary", experience: "Experience", education: "Education", skills: "Skills and languages" },
  "pt-BR": { basics: "Contato e resumo", experience: "Experiência", education: "Formação", skills: "Habilidades e idiomas" },
};

const fields: Record<Lang, Record<string, string>> = {
  en: {
    name: "Name", email: "E-mail", phone: "Phone", location: "Location", headline: "Headline", summary: "Summary",
    link: "Link", role: "Role", highlight: "Highlight", skill: "Skill", school: "School", language: "Language",
    certification: "Certification", dates: "Dates", title: "Title", company: "Company", degree: "Degree",
    education: "School entry", field: "Field of study",
  },
  "pt-BR": {
    name: "Nome", email: "E-mail", phone: "Telefone", location: "Local", headline: "Título", summary: "Resumo",
    link: "Link", role: "Cargo", highlight: "Destaque", skill: "Habilidade", school: "Escola", language: "Idioma",
    certification: "Certificação", dates: "Datas", title: "Cargo", company: "Empresa", degree: "Curso",
    education: "Formação", field: "Área de estudo",
  },
};

const other: Record<Lang, string> = { en: "Detail", "pt-BR": "Detalhe" };

export const changeLabels = {
  section(lang: Lang, key: string): string {
    return sections[lang][key] ?? other[lang];
  },
  field(lang: Lang, key: string, section: string): string {
    return fields[lang][key] ?? sections[lang][section] ?? other[lang];
  },
  // The keys with a label, for the test that holds them to the program's.
  fieldKeys(lang: Lang): string[] {
    return Object.keys(fields[lang]);
  },
};
