// The LinkedIn profile tab's items: the location, the languages, a project,
// the "open to work" setting and the internal-jobs card, each filled in the
// user's LinkedIn window from the profile, one at a time, and ticked off
// once LinkedIn confirmed the user's save.
import { useCallback, useEffect, useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, type Lang } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import { useAssistCall } from "./useAssistCall";
import type { SectionProps } from "./linkedin-types";
import {
  doneKeysOf,
  type ItemHold,
  itemApplied,
  itemHold,
  itemProgress,
  ProfileItemKinds,
  type ProfileItemKind,
  ProjectDescriptionMax,
  projectCounts,
  ProjectNameMax,
  projectProblem,
  type ProjectProblem,
} from "./linkedin-items-data";

const en = {
  title: "Add to your LinkedIn profile",
  intro: "Each item opens the right form in your LinkedIn window and fills it from your profile. Check it and click Save there yourself.",
  items: {
    location: { name: "Location", about: "The city from your profile." },
    language: { name: "Languages", about: "The next language from your profile that isn't added yet." },
    project: { name: "A project", about: "A project you describe here." },
    open_to_work: { name: "Open to work", about: "Your first target role; you pick the rest on LinkedIn." },
    internal_mobility: { name: "Internal jobs card", about: "Hides the card about internal opportunities at your employer." },
  } satisfies Record<ProfileItemKind, { name: string; about: string }>,
  done: "Done",
  notDone: "Not yet",
  doneNames: (names: string[]) => `Added: ${names.join(", ")}`,
  fill: "Fill in on LinkedIn",
  fillAgain: "Fill in again",
  fillNext: "Fill in the next one",
  projectName: "Project name",
  projectDescription: "Description",
  count: (n: number, max: number) => `${n}/${max}`,
  projectProblems: {
    empty: "Type the project's name first.",
    long: `Keep the name to ${ProjectNameMax} characters.`,
    description_long: `Keep the description to ${ProjectDescriptionMax} characters.`,
  } satisfies Record<NonNullable<ProjectProblem>, string>,
  holds: {
    step: "A LinkedIn step is open: finish or stop it first.",
    paused: "Paused after a LinkedIn warning: clear it above first.",
  } satisfies Record<ItemHold, string>,
};

const pt: typeof en = {
  title: "Adicione ao seu perfil do LinkedIn",
  intro: "Cada item abre o formulário certo na sua janela do LinkedIn e o preenche a partir do seu perfil. Confira e clique em Salvar lá você mesmo.",
  items: {
    location: { name: "Localização", about: "A cidade do seu perfil." },
    language: { name: "Idiomas", about: "O próximo idioma do seu perfil que ainda não foi adicionado." },
    project: { name: "Um projeto", about: "Um projeto que você descreve aqui." },
    open_to_work: { name: "Aberto a trabalho", about: "Seu primeiro cargo desejado; o resto você escolhe no LinkedIn." },
    internal_mobility: { name: "Cartão de vagas internas", about: "Oculta o cartão de oportunidades internas no seu empregador." },
  },
  done: "Feito",
  notDone: "Ainda não",
  doneNames: (names: string[]) => `Adicionados: ${names.join(", ")}`,
  fill: "Preencher no LinkedIn",
  fillAgain: "Preencher de novo",
  fillNext: "Preencher o próximo",
  projectName: "Nome do projeto",
  projectDescription: "Descrição",
  count: (n: number, max: number) => `${n}/${max}`,
  projectProblems: {
    empty: "Digite primeiro o nome do projeto.",
    long: `Use no máximo ${ProjectNameMax} caracteres no nome.`,
    description_long: `Use no máximo ${ProjectDescriptionMax} caracteres na descrição.`,
  },
  holds: {
    step: "Há um passo do LinkedIn aberto: termine ou pare primeiro.",
    paused: "Pausado após um aviso do LinkedIn: resolva isso acima primeiro.",
  },
};

export const linkedInItemsText: Record<Lang, typeof en> = { en, "pt-BR": pt };

export function LinkedInProfileItems({ lang, assist, setAssist }: SectionProps) {
  const t = linkedInItemsText[lang];
  const [keys, setKeys] = useState<string[] | null>(null);
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [busy, fillError, run] = useAssistCall(lang, setAssist);
  const [readError, setReadError] = useState<string | null>(null);

  const read = useCallback(() => {
    call<unknown>("ProfileItemsDone").then(
      (v) => setKeys(doneKeysOf(v)),
      (e) => {
        setKeys([]);
        setReadError(errorSentence(e, lang));
      },
    );
  }, [lang]);
  useEffect(read, [read]);
  // An item's step that ended with the user's save was recorded: read the
  // ticks again.
  const applied = itemApplied(assist) ? `${assist?.step?.key}@${assist?.step?.updatedAt}` : "";
  useEffect(() => {
    if (applied) read();
  }, [applied, read]);

  if (keys === null) return null;
  const hold = itemHold(assist);
  const problem = projectProblem(name, description);
  const counts = projectCounts(name, description);

  const fill = (kind: ProfileItemKind) =>
    run("FillLinkedInProfileItem", kind, kind === "project" ? { name, description } : { name: "", description: "" });

  return (
    <section className="linkedin-items" aria-label={t.title}>
      <h2>{t.title}</h2>
      <p>{t.intro}</p>
      {hold && (
        <p className="hint" data-hold={hold}>
          {t.holds[hold]}
        </p>
      )}
      <InlineError text={fillError ?? readError} />
      <ul>
        {ProfileItemKinds.map((kind) => {
          const p = itemProgress(kind, keys);
          const label = p.done ? (kind === "language" ? t.fillNext : kind === "project" ? t.fill : t.fillAgain) : t.fill;
          const blocked = hold !== null || busy || (kind === "project" && problem !== null);
          return (
            <li key={kind} data-profile-item={kind} data-done={p.done ? "yes" : "no"}>
              <h3>
                <span className="tick" aria-hidden="true">
                  {p.done ? "✓" : "○"}
                </span>{" "}
                {t.items[kind].name}
              </h3>
              <p>{t.items[kind].about}</p>
              <p data-field="done">{p.done ? t.done : t.notDone}</p>
              {p.names.length > 0 && <p data-field="done-names">{t.doneNames(p.names)}</p>}
              {kind === "project" && (
                <div className="project-form">
                  <label>
                    {t.projectName}
                    <input name="project-name" value={name} onChange={(e) => setName(e.target.value)} />
                  </label>
                  <span data-count="project-name">{t.count(counts.name, ProjectNameMax)}</span>
                  <label>
                    {t.projectDescription}
                    <textarea name="project-description" value={description} onChange={(e) => setDescription(e.target.value)} />
                  </label>
                  <span data-count="project-description">{t.count(counts.description, ProjectDescriptionMax)}</span>
                  {problem && (
                    <p className="hint" data-problem={problem}>
                      {t.projectProblems[problem]}
                    </p>
                  )}
                </div>
              )}
              <button type="button" data-action="fill-item" data-kind={kind} disabled={blocked} onClick={() => fill(kind)}>
                {label}
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
