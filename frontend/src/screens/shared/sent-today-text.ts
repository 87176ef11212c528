// The two counts of today's sends, in the same words wherever they show
// (the tracker's summary and auto-mode line, Profile → Automation): every
// application sent from Kestrova today against the daily limit, which is
// what the limit counts, and the part of them auto mode sent.
import type { Lang } from "../../lib/errors";

export const sentTodayWords = {
  en: {
    all: (n: number, cap: number) => `Sent from Kestrova today: ${n} of ${cap}`,
    allTitle:
      "Every application sent from Kestrova since midnight, by you or by auto mode, counted against the daily limit under Profile → Automation. Applications you mark as sent yourself do not count.",
    auto: (n: number) => (n === 1 ? "1 of today's sends was automatic." : `${n} of today's sends were automatic.`),
    autoTitle: "Applications auto mode sent since midnight: a part of every application sent from Kestrova today.",
  },
  "pt-BR": {
    all: (n: number, cap: number) => `Enviadas pelo Kestrova hoje: ${n} de ${cap}`,
    allTitle:
      "Todas as candidaturas enviadas pelo Kestrova desde a meia-noite, por você ou pelo modo automático, contadas no limite diário de Perfil → Automação. Candidaturas que você marca como enviadas por conta própria não contam.",
    auto: (n: number) => (n === 1 ? "1 dos envios de hoje foi automático." : `${n} dos envios de hoje foram automáticos.`),
    autoTitle: "Candidaturas que o modo automático enviou desde a meia-noite: uma parte de todas as candidaturas enviadas pelo Kestrova hoje.",
  },
} satisfies Record<Lang, unknown>;
