// What stopped a form run, from the form filler's own error text as the
// program stores it with the run ("apply: application form not found: the
// site asks to sign in first"): that text is the filler's, never the
// user's, so the screens that show a run say what happened in the user's
// words instead. Pure logic.
import { errorSentence, errorText, Lang } from "./errors";
import { asSentences } from "./sentences";

export type RunStop =
  | "may_have_been_sent"
  | "sign_in"
  | "captcha"
  | "account"
  | "closed"
  | "not_loaded"
  | "assessment"
  | "user_step"
  | "already_sent"
  | "ai_busy"
  | "open_in_browser"
  | "cannot_fill"
  | "verify_email"
  | "site_sign_in"
  | "unfilled"
  | "needs_review"
  | "no_confirmation"
  | "send_refused"
  | "form_changed"
  | "no_kept_tab"
  | "cannot_send"
  | "step_blocked"
  | "busy"
  | "browser_closed"
  | "form_not_found"
  | "engine";

// In the order they are tried: the narrower phrase before the wider one it
// may sit in (every wall is also "application form not found"). A send
// whose submit was clicked wraps whatever stopped it after the click: the
// wrap comes first, so the text inside it never reads as a run that sent
// nothing and may simply be run again.
const phrases: [RunStop, RegExp][] = [
  [
    "may_have_been_sent",
    /May have been sent — check your email\/ATS before retrying|may have been sent already — check your email\/ATS|it may have been sent: check your e-mail before trying again|pode ter sido enviada: confira seu e-mail antes de tentar de novo/,
  ],
  ["sign_in", /the site asks to sign in first|sign in to (?:Gupy|Sólides) once in the app's browser/],
  ["captcha", /a captcha shows instead of the form|the form has a captcha to solve/],
  ["account", /the site asks to create an account first|workday needs an account|need a Recrutei account|workday account exists/],
  ["closed", /the posting is closed or gone|the job ad has expired/],
  ["not_loaded", /the page didn't load|the browser tab crashed|the connection dropped while Workday was answering/],
  ["assessment", /continues on a partner's assessment site/],
  ["user_step", /a step only you can do/],
  ["already_sent", /shows this application as already sent|says you already applied to this job|diz que você já se candidatou/],
  ["ai_busy", /the AI is busy right now/],
  ["open_in_browser", /never automated, open it in your browser|doesn't fill this Sólides application/],
  [
    "cannot_fill",
    /apply: no adapter for this job|reviewed adapter|recipe form variant|apply: recipe|bundled recipe|integration recipe not downloaded|cannot observe variant conditions|apply: more than \d+ Sólides steps/,
  ],
  ["verify_email", /workday wants the email verified/],
  ["site_sign_in", /workday sign-in failed|the site refuses sign-ins for now|workday: sign/],
  ["unfilled", /required fields are unfilled, not submitting/],
  ["needs_review", /fields need review, not submitting/],
  ["send_refused", /the send guard refused the form's request/],
  ["no_confirmation", /submitted but no confirmation detected/],
  ["form_changed", /snapshot_mismatch|the form changed since it was saved/],
  ["no_kept_tab", /there is no dry-run tab open|the field is no longer on the page|field disappeared from the page/],
  ["cannot_send", /not cleared to send from the app's browser|this tab can't send from the app's browser/],
  ["step_blocked", /the next step needs to send data the guard blocks/],
  ["busy", /an apply batch is already in progress/],
  ["browser_closed", /apply browser is shut down/],
  ["form_not_found", /application form not found/],
];

// The words of the filler and the program's packages: a text that holds
// one ("apply: …", "workday: …", "pipeline: …") is not for the user.
const engineWords = /(?:^|[\s(;])(?:apply|workday|pipeline|snapshot_mismatch|store|cdp|recipes?|integrations?|chromium|livebrowser)\s?:\s/;

export function runStopOf(err: unknown): RunStop | null {
  const text = errorText(err);
  for (const [kind, re] of phrases) if (re.test(text)) return kind;
  return engineWords.test(text) ? "engine" : null;
}

const stops: Record<Lang, Record<RunStop, string>> = {
  en: {
    may_have_been_sent: "This application may have been sent: check your e-mail or the site before trying again.",
    sign_in: "The site asks you to sign in first.",
    captcha: "The site shows a captcha instead of the form.",
    account: "The site asks you to create an account first.",
    closed: "The posting is closed or gone.",
    not_loaded: "The site's page didn't load. Try again in a moment.",
    assessment: "The application goes on at a partner's assessment site: finish it there.",
    user_step: "The form has a step only you can do: open it in your browser and finish it there.",
    already_sent: "The site shows this application as already sent.",
    ai_busy: "The AI is busy right now. Run it again in a few minutes.",
    open_in_browser: "Kestrova doesn't fill this site's forms: open it in your browser.",
    cannot_fill: "Kestrova can't fill this site's form yet: apply on the company's site, then mark it applied.",
    verify_email: "The site wants your e-mail address confirmed: open the message it sent you, then run it again.",
    site_sign_in: "The sign-in to the site's account didn't work. Check the account under Settings, then run it again.",
    unfilled: "Some required fields are still empty, so nothing was sent.",
    needs_review: "Some answers wait for your review, so nothing was sent.",
    no_confirmation: "The form was sent, but the site showed no confirmation: check your e-mail.",
    send_refused: "The site sent the form somewhere Kestrova doesn't allow, so nothing was sent.",
    form_changed: "The site's form changed since the dry run: run the dry run again.",
    no_kept_tab: "The form is no longer open in the apply browser: run the dry run again.",
    cannot_send: "Kestrova's browser doesn't send on this site: send it from the site in your own browser.",
    step_blocked: "The form's next step needs to send data Kestrova holds back in a dry run.",
    busy: "Other applications are being filled right now. Try again once they are done.",
    browser_closed: "The apply browser closed. Try again.",
    form_not_found: "The application form wasn't found on the site's page.",
    engine: "The form couldn't be filled this time. Run it again; if it keeps failing, apply on the company's site.",
  },
  "pt-BR": {
    may_have_been_sent: "Esta candidatura pode ter sido enviada: confira o seu e-mail ou o site antes de tentar de novo.",
    sign_in: "O site pede para você entrar primeiro.",
    captcha: "O site mostra um captcha no lugar do formulário.",
    account: "O site pede para você criar uma conta primeiro.",
    closed: "A vaga está encerrada ou saiu do ar.",
    not_loaded: "A página do site não carregou. Tente de novo daqui a pouco.",
    assessment: "A candidatura continua no site de avaliação de um parceiro: termine por lá.",
    user_step: "O formulário tem uma etapa que só você pode fazer: abra no seu navegador e termine por lá.",
    already_sent: "O site mostra esta candidatura como já enviada.",
    ai_busy: "A IA está ocupada agora. Rode de novo daqui a alguns minutos.",
    open_in_browser: "O Kestrova não preenche os formulários deste site: abra no seu navegador.",
    cannot_fill: "O Kestrova ainda não consegue preencher o formulário deste site: candidate-se no site da empresa e depois marque como enviada.",
    verify_email: "O site quer que você confirme seu e-mail: abra a mensagem que ele enviou e depois rode de novo.",
    site_sign_in: "O login na conta do site não deu certo. Confira a conta em Configurações e depois rode de novo.",
    unfilled: "Alguns campos obrigatórios ainda estão vazios, então nada foi enviado.",
    needs_review: "Algumas respostas esperam a sua revisão, então nada foi enviado.",
    no_confirmation: "O formulário foi enviado, mas o site não mostrou confirmação: confira seu e-mail.",
    send_refused: "O site mandou o formulário para um lugar que o Kestrova não permite, então nada foi enviado.",
    form_changed: "O formulário do site mudou desde a simulação: simule de novo.",
    no_kept_tab: "O formulário não está mais aberto no navegador de candidaturas: simule de novo.",
    cannot_send: "O navegador do Kestrova não envia neste site: envie pelo site no seu próprio navegador.",
    step_blocked: "A próxima etapa do formulário precisa enviar dados que o Kestrova segura numa simulação.",
    busy: "Outras candidaturas estão sendo preenchidas agora. Tente de novo quando terminarem.",
    browser_closed: "O navegador de candidaturas fechou. Tente de novo.",
    form_not_found: "O formulário de candidatura não foi encontrado na página do site.",
    engine: "Não deu para preencher o formulário desta vez. Rode de novo; se continuar falhando, candidate-se no site da empresa.",
  },
};

export function runStopSentence(kind: RunStop, lang: Lang): string {
  return stops[lang][kind];
}

// A send the guard held as the page changed a field on the button's press,
// as the program words it in either language: with nothing else of the
// page gone after the click, nothing was sent (the run names the fields,
// and the job may be sent again); with something else gone, the reason
// stands inside the "may have been sent" wrap.
const heldNothingSent = /as Send was pressed; nothing was sent|quando Enviar foi pressionado; nada foi enviado/;
const heldMaySent = /\((the page changed .* as Send was pressed, .*|a página mudou .* quando Enviar foi pressionado, .*)\)$/;

export function heldNotSent(err: unknown): boolean {
  return heldNothingSent.test(errorText(err));
}

// The sentence for an error of a form run or of the calls around it: the
// filler's stops in the user's words (a send that may have gone out with
// the page's change on the press beside it, when that is the reason),
// anything else as every screen shows an error; null when nothing is shown.
export function runErrorSentence(err: unknown, lang: Lang): string | null {
  const kind = runStopOf(err);
  if (kind === "may_have_been_sent") {
    const why = heldMaySent.exec(errorText(err));
    return why ? `${runStopSentence(kind, lang)} ${asSentences(why[1], lang)}` : runStopSentence(kind, lang);
  }
  return kind ? runStopSentence(kind, lang) : errorSentence(err, lang);
}
