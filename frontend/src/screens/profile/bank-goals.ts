// The achievement interview asks once, before its first question, what the
// user is aiming for: the answer goes to the interviewer as the first turn
// of the conversation, so its questions lean towards the stories that serve
// those goals. Asked once per installation ("zt.bank.goalsAsked").
import type { Lang } from "../../lib/errors";
import { Keys, read, write } from "../../lib/storage";
import type { InterviewAnswer } from "./bank-data";

const goals: Record<Lang, { question: string; reason: string }> = {
  en: {
    question: "Before we start: what are you aiming for next? The roles, the kind of company, what you want to do more of.",
    reason: "Asked once, so the questions go after the stories that serve your goals.",
  },
  "pt-BR": {
    question: "Antes de começar: o que você busca agora? Os cargos, o tipo de empresa, o que você quer fazer mais.",
    reason: "Perguntado uma vez, para as perguntas irem atrás das histórias que servem aos seus objetivos.",
  },
};

// The goals question when it is still to be asked, and from then on it
// counts as asked; null once it was asked.
export function takeGoalsQuestion(lang: Lang): InterviewAnswer | null {
  if (read(Keys.bankGoalsAsked) === "1") return null;
  write(Keys.bankGoalsAsked, "1");
  const g = goals[lang];
  return { kind: "question", question: g.question, focus: { company: "", title: "", project: "", reason: g.reason }, draft: null, duplicateOf: "" };
}
