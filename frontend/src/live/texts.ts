// The live view's texts in both interface languages.
import type { Lang } from "../lib/errors";

export interface LiveTexts {
  phases: Record<string, string>;
  walls: Record<string, string>;
  view: string;
  tabs: string;
  queued: (n: number) => string;
  unseen: (n: number) => string;
  fields: string;
  noFields: string;
  required: string;
  unfilled: (n: number) => string;
  state: Record<string, string>;
  hintIgnored: string;
  hintSubmit: string;
  connecting: string;
  lost: string;
  viewClosed: string;
  step: (n: number) => string;
  progress: (done: number, total: number) => string;
  popup: (host: string, count: number) => string;
  closePopup: string;
  fileRequest: string;
  dismiss: string;
  chooseOption: string;
  picture: string;
}

const phasesEn: Record<string, string> = {
  launching: "Starting",
  filling: "Filling",
  wall: "Stopped",
  needs_you: "Needs you",
  ready: "Ready to send",
  takeover: "You have control",
  saved: "Saved for later",
  sending: "Sending",
  sent: "Sent",
  error: "Error",
  closed: "Closed",
  popped_out: "In its own window",
};

const phasesPt: Record<string, string> = {
  launching: "Iniciando",
  filling: "Preenchendo",
  wall: "Parado",
  needs_you: "Precisa de você",
  ready: "Pronto para enviar",
  takeover: "Você está no controle",
  saved: "Salvo para depois",
  sending: "Enviando",
  sent: "Enviado",
  error: "Erro",
  closed: "Fechado",
  popped_out: "Em janela própria",
};

export const liveTexts: Record<Lang, LiveTexts> = {
  en: {
    phases: phasesEn,
    walls: { code: "The site asks for a verification code", captcha: "The site shows a captcha", sign_in: "The site asks you to sign in" },
    view: "Live application tabs",
    tabs: "Application tabs",
    queued: (n) => `${n} waiting for a tab`,
    unseen: (n) => `${n} answer${n === 1 ? "" : "s"} carried in`,
    fields: "Fields",
    noFields: "No fields on this page yet.",
    required: "required",
    unfilled: (n) => `${n} left to fill`,
    state: { filled: "filled", unfilled: "unfilled", flagged: "check this" },
    hintIgnored: "The browser is still filling this form: wait, or take over.",
    hintSubmit: "To send, use Send in Kestrova.",
    connecting: "Connecting to the browser…",
    lost: "The connection to the browser was lost.",
    viewClosed: "The live view is closed.",
    step: (n) => `Step ${n}`,
    progress: (done, total) => `${done} of ${total} fields`,
    popup: (host, count) => (count > 1 ? `Window on ${host || "a blank page"} (${count} open)` : `Window on ${host || "a blank page"}`),
    closePopup: "Close the window",
    fileRequest: "The page asks for a file for this field.",
    dismiss: "Dismiss",
    chooseOption: "Choose an option",
    picture: "Live picture of the application page",
  },
  "pt-BR": {
    phases: phasesPt,
    walls: { code: "O site pede um código de verificação", captcha: "O site mostra um captcha", sign_in: "O site pede para você entrar" },
    view: "Abas de candidatura ao vivo",
    tabs: "Abas de candidatura",
    queued: (n) => `${n} aguardando uma aba`,
    unseen: (n) => `${n} resposta${n === 1 ? "" : "s"} trazida${n === 1 ? "" : "s"}`,
    fields: "Campos",
    noFields: "Ainda não há campos nesta página.",
    required: "obrigatório",
    unfilled: (n) => `${n} para preencher`,
    state: { filled: "preenchido", unfilled: "não preenchido", flagged: "confira" },
    hintIgnored: "O navegador ainda está preenchendo este formulário: aguarde ou assuma o controle.",
    hintSubmit: "Para enviar, use Enviar no Kestrova.",
    connecting: "Conectando ao navegador…",
    lost: "A conexão com o navegador caiu.",
    viewClosed: "A visualização ao vivo está fechada.",
    step: (n) => `Etapa ${n}`,
    progress: (done, total) => `${done} de ${total} campos`,
    popup: (host, count) => (count > 1 ? `Janela em ${host || "uma página em branco"} (${count} abertas)` : `Janela em ${host || "uma página em branco"}`),
    closePopup: "Fechar a janela",
    fileRequest: "A página pede um arquivo para este campo.",
    dismiss: "Dispensar",
    chooseOption: "Escolha uma opção",
    picture: "Imagem ao vivo da página de candidatura",
  },
};
