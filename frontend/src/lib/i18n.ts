// The shell's own texts in both interface languages.
import type { Lang } from "./errors";

export type ScreenId = "tracker" | "jobs" | "linkedin" | "profile" | "bank" | "settings";

export interface ScreenText {
  label: string;
  title: string;
  holds: string;
  tabs?: Record<string, { label: string; holds: string }>;
}

type Texts = {
  screens: Record<ScreenId, ScreenText>;
  collapse: string;
  expand: string;
  navigation: string;
  dismiss: string;
  guide: string;
  settingsApp: {
    theme: string;
    themes: Record<"system" | "light" | "dark", string>;
    zoom: string;
    sounds: string;
    fieldSound: string;
    language: string;
  };
  mockBanner: string;
  catchUp: { resume: string; linkedIn: string; dismiss: string };
};

export const texts: Record<Lang, Texts> = {
  en: {
    collapse: "Collapse the menu (Ctrl+B)",
    expand: "Expand the menu (Ctrl+B)",
    navigation: "Main menu",
    dismiss: "Dismiss",
    guide: "Guide",
    mockBanner: "Demo mode: this page is not connected to the Kestrova program.",
    catchUp: {
      resume: "Your profile on this device has no résumé yet. Add it under Profile → Sources.",
      linkedIn: "LinkedIn is not connected on this device yet.",
      dismiss: "Don't remind me",
    },
    settingsApp: {
      theme: "Theme",
      themes: { system: "Same as the system", light: "Light", dark: "Dark" },
      zoom: "Zoom",
      sounds: "Sound effects",
      fieldSound: "Tick when a field is filled",
      language: "Language",
    },
    screens: {
      tracker: {
        label: "Pipeline",
        title: "Pipeline",
        holds:
          "Every job you are applying to, as a list or a board: saved forms, sent applications, replies, interviews and offers, with \u201cdid you apply?\u201d confirmations, reminders for items that went quiet and checks for closed postings.",
      },
      jobs: {
        label: "Jobs",
        title: "Jobs",
        holds:
          "The jobs found for you, with search, a minimum score and sorting; the controls to run a search; and each job's overview, tailored résumé and cover letter, and its dry runs and submits.",
        tabs: {
          matches: { label: "Matches", holds: "Jobs that fit your profile, best match first." },
          applied: { label: "Applied", holds: "Jobs you have applied to." },
          setAside: { label: "Set aside", holds: "Jobs set aside by your filters, each with its reason." },
          all: { label: "All", holds: "Every job found." },
        },
      },
      linkedin: {
        label: "LinkedIn",
        title: "LinkedIn",
        holds: "Help with LinkedIn in your own session.",
        tabs: {
          profile: { label: "Profile", holds: "Suggestions for your LinkedIn profile, step by step." },
          recruiters: { label: "Find recruiters", holds: "Recruiters for the companies you care about, ranked." },
          outreach: { label: "Outreach", holds: "Invitation notes and follow-up messages, within safe daily limits." },
          jobs: { label: "Job pipeline", holds: "Jobs taken in from LinkedIn." },
          stats: { label: "Statistics", holds: "Your profile's views and search appearances." },
        },
      },
      profile: {
        label: "Profile",
        title: "Profile",
        holds: "What Kestrova knows about you and uses in every application.",
        tabs: {
          about: { label: "About", holds: "Your contact details, headline and summary." },
          experience: { label: "Experience", holds: "Your roles, schools, skills and languages." },
          answers: { label: "Answers", holds: "Your answers to common application questions." },
          automation: { label: "Automation", holds: "What Kestrova may do on its own." },
          sources: { label: "Sources", holds: "Your LinkedIn profile and résumé, and when they were read." },
        },
      },
      bank: {
        label: "Experience bank",
        title: "Experience bank",
        holds: "Your achievements, and a short interview that helps you put them into words.",
      },
      settings: {
        label: "Settings",
        title: "Settings",
        holds: "",
        tabs: {
          search: { label: "Search", holds: "Which boards are read, where and how you want to work, and the search schedule." },
          account: { label: "Account", holds: "Your Kestrova account and sign-in." },
          app: { label: "App", holds: "" },
          feedback: { label: "Feedback", holds: "Tell us what works and what does not." },
        },
      },
    },
  },
  "pt-BR": {
    collapse: "Recolher o menu (Ctrl+B)",
    expand: "Expandir o menu (Ctrl+B)",
    navigation: "Menu principal",
    dismiss: "Fechar",
    guide: "Guia",
    mockBanner: "Modo demonstração: esta página não está ligada ao programa Kestrova.",
    catchUp: {
      resume: "Seu perfil neste aparelho ainda não tem currículo. Adicione em Perfil → Fontes.",
      linkedIn: "O LinkedIn ainda não está conectado neste aparelho.",
      dismiss: "Não lembrar de novo",
    },
    settingsApp: {
      theme: "Tema",
      themes: { system: "Igual ao sistema", light: "Claro", dark: "Escuro" },
      zoom: "Zoom",
      sounds: "Efeitos sonoros",
      fieldSound: "Som ao preencher um campo",
      language: "Idioma",
    },
    screens: {
      tracker: {
        label: "Pipeline",
        title: "Pipeline",
        holds:
          "Todas as vagas a que você está se candidatando, em lista ou quadro: formulários salvos, candidaturas enviadas, respostas, entrevistas e ofertas, com as confirmações \u201cvocê se candidatou?\u201d, lembretes de itens parados e verificação de vagas encerradas.",
      },
      jobs: {
        label: "Vagas",
        title: "Vagas",
        holds:
          "As vagas encontradas para você, com busca, nota mínima e ordenação; os controles para rodar uma busca; e, de cada vaga, o resumo, o currículo e a carta adaptados, os testes e os envios.",
        tabs: {
          matches: { label: "Compatíveis", holds: "Vagas que combinam com seu perfil, as melhores primeiro." },
          applied: { label: "Candidatadas", holds: "Vagas a que você se candidatou." },
          setAside: { label: "Descartadas", holds: "Vagas descartadas pelos seus filtros, cada uma com o motivo." },
          all: { label: "Todas", holds: "Todas as vagas encontradas." },
        },
      },
      linkedin: {
        label: "LinkedIn",
        title: "LinkedIn",
        holds: "Ajuda com o LinkedIn na sua própria sessão.",
        tabs: {
          profile: { label: "Perfil", holds: "Sugestões para o seu perfil do LinkedIn, passo a passo." },
          recruiters: { label: "Recrutadores", holds: "Recrutadores das empresas que interessam a você, em ordem." },
          outreach: { label: "Contatos", holds: "Notas de convite e mensagens de acompanhamento, dentro de limites diários seguros." },
          jobs: { label: "Vagas", holds: "Vagas trazidas do LinkedIn." },
          stats: { label: "Estatísticas", holds: "Visualizações do perfil e aparições em buscas." },
        },
      },
      profile: {
        label: "Perfil",
        title: "Perfil",
        holds: "O que o Kestrova sabe sobre você e usa em cada candidatura.",
        tabs: {
          about: { label: "Sobre", holds: "Seus contatos, título e resumo." },
          experience: { label: "Experiência", holds: "Seus cargos, escolas, habilidades e idiomas." },
          answers: { label: "Respostas", holds: "Suas respostas a perguntas comuns de candidatura." },
          automation: { label: "Automação", holds: "O que o Kestrova pode fazer sozinho." },
          sources: { label: "Fontes", holds: "Seu perfil do LinkedIn e seu currículo, e quando foram lidos." },
        },
      },
      bank: {
        label: "Banco de experiências",
        title: "Banco de experiências",
        holds: "Suas conquistas, e uma entrevista curta que ajuda a colocá-las em palavras.",
      },
      settings: {
        label: "Configurações",
        title: "Configurações",
        holds: "",
        tabs: {
          search: { label: "Busca", holds: "Quais sites são lidos, onde e como você quer trabalhar, e o horário das buscas." },
          account: { label: "Conta", holds: "Sua conta Kestrova e o acesso." },
          app: { label: "App", holds: "" },
          feedback: { label: "Opinião", holds: "Conte o que funciona e o que não funciona." },
        },
      },
    },
  },
};

export const ScreenOrder: ScreenId[] = ["tracker", "jobs", "linkedin", "profile", "bank", "settings"];
