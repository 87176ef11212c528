// The live batch panel's texts in both interface languages.
import type { Lang } from "../lib/errors";
import type { Reason } from "./batch-data";

export interface BatchTexts {
  open: (n: number) => string;
  add: (n: number) => string;
  panel: string;
  closeView: string;
  started: (n: number) => string;
  queuedNow: (n: number) => string;
  refused: string;
  queue: string;
  queueEmpty: string;
  removeQueued: (title: string) => string;
  shownTab: string;
  noTab: string;
  send: string;
  confirmSend: (title: string) => string;
  yesSend: string;
  notYet: string;
  saveForLater: string;
  savedNote: string;
  sentNote: string;
  rerun: string;
  sentNoRerun: string;
  closeTab: string;
  carried: string;
  carriedNone: string;
  carriedFrom: (label: string, company: string) => string;
  filledIn: (company: string, value: string) => string;
  waitingFor: (company: string) => string;
  olderIn: (company: string) => string;
  undo: string;
  undoAll: string;
  update: string;
  reasons: Record<Reason, string>;
  blockedSend: string;
  // A send held back by fields still to answer: their labels and where.
  heldBy: (labels: string[]) => string;
  // A send held back by answers given in the question inbox after the
  // fill that the tab does not show: their labels and how to bring them.
  notShown: (labels: string[]) => string;
  // Above the fields the tab shows otherwise than it was filled, in the
  // confirmation of a send: the send carries them as they stand.
  changedTitle: string;
  // A changed field's mark beside its value: what the fill put there, or
  // that the fill did not list it; a field the tab now shows empty.
  filledWas: (value: string) => string;
  addedHere: string;
  cutByPage: (filled: string) => string;
  aiCutByPage: (filled: string) => string;
  nowEmpty: string;
  // A field whose inbox answer the tab does not show: both, and the two
  // ways to choose.
  tabShows: (value: string) => string;
  yourAnswer: (answer: string) => string;
  putAnswer: string;
  keepTabs: string;
}

// Labels in a sentence, ended by the last one's own question mark or by a
// full stop.
const listed = (labels: string[]) => {
  const t = labels.join("; ");
  return /[.?!:]$/.test(t) ? t : `${t}.`;
};

export const batchTexts: Record<Lang, BatchTexts> = {
  en: {
    open: (n) => (n === 1 ? "Open 1 in a live tab" : `Open ${n} in live tabs`),
    add: (n) => `Add ${n} to the live tabs`,
    panel: "Live applications",
    closeView: "Close the live tabs",
    started: (n) => `${n} started`,
    queuedNow: (n) => `${n} waiting for a tab`,
    refused: "Not opened:",
    queue: "Waiting for a tab",
    queueEmpty: "Nothing is waiting.",
    removeQueued: (t) => `Take ${t} out of the queue`,
    shownTab: "This tab",
    noTab: "No tab is open yet.",
    send: "Send",
    confirmSend: (t) => `Send the application to ${t} now? Sending can't be undone.`,
    yesSend: "Yes, send",
    notYet: "Not yet",
    saveForLater: "Save for later",
    savedNote: "Saved for later: it waits in the Pipeline with what is still missing.",
    sentNote: "Sent.",
    rerun: "Fill again",
    sentNoRerun: "This application was sent from this tab, so it is not filled again.",
    closeTab: "Close tab",
    carried: "Answers carried to other tabs",
    carriedNone: "Answers you ask to remember in one tab are carried to the others here.",
    carriedFrom: (label, company) => `“${label}” from ${company || "another tab"}`,
    filledIn: (company, value) => (value ? `${company}: filled with “${value}”` : `${company}: filled`),
    waitingFor: (company) => `${company}: waits until its form is filled`,
    olderIn: (company) => `${company}: holds an older answer`,
    undo: "Undo",
    undoAll: "Undo everywhere",
    update: "Use this answer there too",
    reasons: {
      busy: "This tab is busy: wait until it is ready.",
      may_have_been_sent: "This job may already have been sent: check your e-mail.",
      cap: "Today's limit is reached: save it and send it tomorrow.",
      needs_fill: "Fill this form with the app first, then send it.",
      fields_left: "Some required fields are still empty.",
      answer_not_shown: "This tab does not show an answer you gave in the question inbox: press Fill again, or keep what the tab shows with “Keep the page's value”.",
      site_not_cleared: "The app can't send from its own browser on this site yet: save it and send it from the Pipeline.",
    },
    blockedSend: "Not sent:",
    heldBy: (labels) =>
      `Not ready to send. Still open: ${listed(labels)} Answer them in the question inbox (Profile → Answers) or change them in this tab, then send.`,
    notShown: (labels) =>
      `Not ready to send. This tab does not show the answer you gave in the question inbox for: ${listed(labels)} Press Fill again to put it here, or keep what the tab shows with ✎ and “Keep the page's value”, then send.`,
    changedTitle: "Changed in this tab since it was filled. The send carries these values as they stand:",
    filledWas: (v) => (v ? `(filled with “${v}”)` : "(left empty by the fill)"),
    addedHere: "(added in this tab)",
    cutByPage: (v) => `(cut short by the page from “${v}”)`,
    aiCutByPage: (v) => `(the AI's draft, cut short by the page from “${v}”)`,
    nowEmpty: "now empty",
    tabShows: (v) => (v ? `the tab shows “${v}”` : "the tab shows it empty"),
    yourAnswer: (a) => `your answer: “${a}”`,
    putAnswer: "Put my answer in",
    keepTabs: "Keep what the tab shows",
  },
  "pt-BR": {
    open: (n) => (n === 1 ? "Abrir 1 numa aba ao vivo" : `Abrir ${n} em abas ao vivo`),
    add: (n) => `Adicionar ${n} às abas ao vivo`,
    panel: "Candidaturas ao vivo",
    closeView: "Fechar as abas ao vivo",
    started: (n) => `${n} iniciada${n === 1 ? "" : "s"}`,
    queuedNow: (n) => `${n} aguardando uma aba`,
    refused: "Não abertas:",
    queue: "Aguardando uma aba",
    queueEmpty: "Nada está aguardando.",
    removeQueued: (t) => `Tirar ${t} da fila`,
    shownTab: "Esta aba",
    noTab: "Nenhuma aba aberta ainda.",
    send: "Enviar",
    confirmSend: (t) => `Enviar a candidatura para ${t} agora? O envio não pode ser desfeito.`,
    yesSend: "Sim, enviar",
    notYet: "Ainda não",
    saveForLater: "Salvar para depois",
    savedNote: "Salvo para depois: fica no Pipeline com o que ainda falta.",
    sentNote: "Enviada.",
    rerun: "Preencher de novo",
    sentNoRerun: "Esta candidatura foi enviada desta aba, então ela não é preenchida de novo.",
    closeTab: "Fechar aba",
    carried: "Respostas levadas a outras abas",
    carriedNone: "As respostas que você pede para lembrar em uma aba são levadas às outras aqui.",
    carriedFrom: (label, company) => `“${label}” de ${company || "outra aba"}`,
    filledIn: (company, value) => (value ? `${company}: preenchido com “${value}”` : `${company}: preenchido`),
    waitingFor: (company) => `${company}: aguarda o formulário ser preenchido`,
    olderIn: (company) => `${company}: tem uma resposta anterior`,
    undo: "Desfazer",
    undoAll: "Desfazer em todas",
    update: "Usar esta resposta lá também",
    reasons: {
      busy: "Esta aba está ocupada: aguarde até ficar pronta.",
      may_have_been_sent: "Esta vaga pode já ter sido enviada: confira seu e-mail.",
      cap: "O limite de hoje foi atingido: salve e envie amanhã.",
      needs_fill: "Preencha este formulário pelo app primeiro, depois envie.",
      fields_left: "Ainda faltam campos obrigatórios.",
      answer_not_shown: "Esta aba não mostra uma resposta que você deu na caixa de perguntas: use Preencher de novo ou fique com o que a aba mostra com “Manter o valor da página”.",
      site_not_cleared: "O app ainda não envia pelo navegador dele neste site: salve e envie pelo Pipeline.",
    },
    blockedSend: "Não enviada:",
    heldBy: (labels) =>
      `Ainda não pode ser enviada. Em aberto: ${listed(labels)} Responda-os na caixa de perguntas (Perfil → Respostas) ou altere-os nesta aba e depois envie.`,
    notShown: (labels) =>
      `Ainda não pode ser enviada. Esta aba não mostra a resposta que você deu na caixa de perguntas para: ${listed(labels)} Use Preencher de novo para trazê-la para cá, ou fique com o que a aba mostra com ✎ e “Manter o valor da página”, e depois envie.`,
    changedTitle: "Alterado nesta aba desde o preenchimento. O envio leva estes valores como estão:",
    filledWas: (v) => (v ? `(preenchido com “${v}”)` : "(deixado vazio pelo preenchimento)"),
    addedHere: "(adicionado nesta aba)",
    cutByPage: (v) => `(encurtado pela página, de “${v}”)`,
    aiCutByPage: (v) => `(o rascunho da IA, encurtado pela página, de “${v}”)`,
    nowEmpty: "agora vazio",
    tabShows: (v) => (v ? `a aba mostra “${v}”` : "a aba mostra vazio"),
    yourAnswer: (a) => `sua resposta: “${a}”`,
    putAnswer: "Colocar minha resposta",
    keepTabs: "Ficar com o que a aba mostra",
  },
};
