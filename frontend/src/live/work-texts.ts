// The texts of the live view's controls in both interface languages.
import type { Lang } from "../lib/errors";

export interface WorkTexts {
  takeover: string;
  handBack: string;
  popOut: string;
  saveAnswers: string;
  saved: (labels: string[]) => string;
  nothingToSave: string;
  edit: (label: string) => string;
  value: string;
  choose: string;
  remember: string;
  fill: string;
  confirm: string;
  confirmHint: string;
  offered: string;
  sources: Record<string, string>;
  fromTab: (company: string) => string;
  filled: string;
  remembered: string;
  carried: string;
  attachResume: string;
  attachLetter: string;
  attachPick: string;
  attached: string;
  carriedFrom: (company: string) => string;
  signInWall: string;
  signInViewClosed: string;
  signInCloses: (open: number, waiting: number) => string;
  waitForFill: string;
}

export const workTexts: Record<Lang, WorkTexts> = {
  en: {
    takeover: "Take over",
    handBack: "Hand back",
    popOut: "Open in its own window",
    saveAnswers: "Save my answers",
    saved: (labels) => `Saved ${labels.length === 1 ? "an answer" : `${labels.length} answers`}: ${labels.join(", ")}`,
    nothingToSave: "No new answers to save on this page.",
    edit: (label) => `Work on “${label}”`,
    value: "Answer",
    choose: "Choose…",
    remember: "Remember this answer",
    fill: "Fill",
    confirm: "Keep the page's value",
    confirmHint: "Typed into the page yourself? Keep that value as this field's answer.",
    offered: "Offered answers",
    sources: {
      saved: "remembered answer",
      drafted: "drafted for this form",
      profile: "from your profile",
      similar: "from a similar question",
      common: "a common answer",
    },
    fromTab: (company) => `from the ${company || "other"} tab`,
    filled: "Filled.",
    remembered: "Filled and remembered.",
    carried: "Filled and remembered; carrying it to your other tabs.",
    attachResume: "Attach the tailored résumé",
    attachLetter: "Attach the cover letter",
    attachPick: "Choose a file…",
    attached: "File attached.",
    carriedFrom: (company) => `Carried from ${company || "another tab"}`,
    signInWall: "Sign in, then run this tab again.",
    signInViewClosed: "The live view closed so the sign-in window can use the apply browser. Once you're signed in, fill this job again.",
    signInCloses: (open, waiting) =>
      open <= 1
        ? "Signing in closes this live tab: the sign-in window needs the apply browser."
        : `Signing in closes all ${open} live tabs${waiting > 0 ? `, ${waiting} of them waiting for your review` : ""}: the sign-in window needs the apply browser. What you typed in them is kept for their next fill.`,
    waitForFill: "You can work on the fields once the browser has finished filling.",
  },
  "pt-BR": {
    takeover: "Assumir o controle",
    handBack: "Devolver o controle",
    popOut: "Abrir em janela própria",
    saveAnswers: "Salvar minhas respostas",
    saved: (labels) => `${labels.length === 1 ? "Resposta salva" : `${labels.length} respostas salvas`}: ${labels.join(", ")}`,
    nothingToSave: "Nenhuma resposta nova para salvar nesta página.",
    edit: (label) => `Trabalhar em “${label}”`,
    value: "Resposta",
    choose: "Escolha…",
    remember: "Lembrar esta resposta",
    fill: "Preencher",
    confirm: "Manter o valor da página",
    confirmHint: "Digitou na página você mesmo? Guarde esse valor como a resposta deste campo.",
    offered: "Respostas sugeridas",
    sources: {
      saved: "resposta lembrada",
      drafted: "rascunho para este formulário",
      profile: "do seu perfil",
      similar: "de uma pergunta parecida",
      common: "uma resposta comum",
    },
    fromTab: (company) => `da aba ${company || "de outra vaga"}`,
    filled: "Preenchido.",
    remembered: "Preenchido e lembrado.",
    carried: "Preenchido e lembrado; levando para as suas outras abas.",
    attachResume: "Anexar o currículo adaptado",
    attachLetter: "Anexar a carta de apresentação",
    attachPick: "Escolher um arquivo…",
    attached: "Arquivo anexado.",
    carriedFrom: (company) => `Trazido de ${company || "outra aba"}`,
    signInWall: "Entre no site e depois rode esta aba de novo.",
    signInViewClosed: "A visualização ao vivo fechou para a janela de login poder usar o navegador de candidatura. Depois de entrar, preencha esta vaga de novo.",
    signInCloses: (open, waiting) =>
      open <= 1
        ? "Entrar fecha esta aba ao vivo: a janela de login precisa do navegador de candidatura."
        : `Entrar fecha as ${open} abas ao vivo${waiting > 0 ? `, ${waiting} delas aguardando a sua revisão` : ""}: a janela de login precisa do navegador de candidatura. O que você digitou nelas fica guardado para o próximo preenchimento.`,
    waitForFill: "Você pode trabalhar nos campos quando o navegador terminar de preencher.",
  },
};
