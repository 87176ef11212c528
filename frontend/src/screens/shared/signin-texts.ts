// The site sign-in's texts in both interface languages.
import type { Lang } from "../../lib/errors";
import type { SignInKind, SignInStep } from "./signin-data";

export interface SignInTexts {
  start: Record<SignInKind, string>;
  steps: Record<SignInStep, string>;
  // The LinkedIn window's own words where they differ.
  linkedinSteps: Partial<Record<SignInStep, string>>;
  failed: (why: string) => string;
  signedIn: string;
  cancel: string;
  googleConnected: (at: string) => string;
  googleNot: string;
  legend: string;
}

export const signInTexts: Record<Lang, SignInTexts> = {
  en: {
    start: {
      google: "Sign in with Google",
      gupy: "Sign in to Gupy",
      solides: "Sign in to Sólides",
      plain: "Sign in in a browser window",
    },
    steps: {
      idle: "",
      started: "Opening a browser window for you to sign in…",
      queued: "The window opens once the form being filled lets go of the browser…",
      waiting: "Sign in in the browser window, then press “I'm signed in”.",
      done: "Signed in. The next applications use this sign-in.",
      cancelled: "The sign-in was cancelled.",
      failed: "",
    },
    linkedinSteps: {
      queued: "The LinkedIn window opens once Kestrova's LinkedIn browser has finished what it is doing…",
      waiting: "Sign in to LinkedIn in the browser window, then press “I'm signed in”.",
      done: "The LinkedIn window closed; Kestrova checks your sign-in and goes on.",
      cancelled: "The LinkedIn sign-in was cancelled.",
    },
    failed: (why) => `The sign-in didn't work: ${why}`,
    signedIn: "I'm signed in",
    cancel: "Cancel",
    googleConnected: (at) => (at ? `Google is connected (since ${at}).` : "Google is connected."),
    googleNot: "Google is not connected.",
    legend: "Site sign-ins",
  },
  "pt-BR": {
    start: {
      google: "Entrar com o Google",
      gupy: "Entrar na Gupy",
      solides: "Entrar na Sólides",
      plain: "Entrar numa janela do navegador",
    },
    steps: {
      idle: "",
      started: "Abrindo uma janela do navegador para você entrar…",
      queued: "A janela abre assim que o formulário em preenchimento liberar o navegador…",
      waiting: "Entre na janela do navegador e depois aperte “Já entrei”.",
      done: "Conectado. As próximas candidaturas usam este login.",
      cancelled: "O login foi cancelado.",
      failed: "",
    },
    linkedinSteps: {
      queued: "A janela do LinkedIn abre assim que o navegador do LinkedIn do Kestrova terminar o que está fazendo…",
      waiting: "Entre no LinkedIn na janela do navegador e depois aperte “Já entrei”.",
      done: "A janela do LinkedIn fechou; o Kestrova confere o seu login e continua.",
      cancelled: "O login no LinkedIn foi cancelado.",
    },
    failed: (why) => `O login não deu certo: ${why}`,
    signedIn: "Já entrei",
    cancel: "Cancelar",
    googleConnected: (at) => (at ? `O Google está conectado (desde ${at}).` : "O Google está conectado."),
    googleNot: "O Google não está conectado.",
    legend: "Logins nos sites",
  },
};
