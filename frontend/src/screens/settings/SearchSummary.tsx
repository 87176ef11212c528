// Beside the search settings: what the board picks chose for the profile,
// and the dashboard's job counts with the next scheduled search.
import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang, shortDateTime } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import { DashboardView, dashboardView, OutcomeOrder, PicksView, picksView } from "./search-data";

const words = {
  en: {
    picks: "Boards picked for your profile",
    picksCount: (n: number, learned: number) =>
      `${n} board${n === 1 ? "" : "s"} picked${learned > 0 ? `, ${learned} of them learned from your searches` : ""}.`,
    picksNone: "No boards picked yet: they are picked from your roles and places at the next search.",
    picksStale: "Your profile changed since: the picks are brought up to date at the next search.",
    families: "Kinds of roles",
    countries: "Countries",
    updated: (t: string) => `Picked ${t}.`,
    jobs: "Your jobs",
    noJobs: "No jobs found yet.",
    statuses: {
      new: "new",
      scored: "scored",
      filtered: "set aside by the filters",
      skipped: "skipped",
      tailored: "tailored",
      tailor_failed: "could not be tailored",
      queued: "queued for review",
      applying: "being sent",
      applied: "applied",
      may_have_been_sent: "may have been sent: check your e-mail",
      failed: "failed",
    } as Record<string, string>,
    running: "A search is running now.",
    next: (t: string) => `Next scheduled search: ${t}.`,
    due: "Next scheduled search: now.",
    noSchedule: "Searches run only when you start them.",
  },
  "pt-BR": {
    picks: "Sites escolhidos para o seu perfil",
    picksCount: (n: number, learned: number) =>
      `${n} site${n === 1 ? "" : "s"} escolhido${n === 1 ? "" : "s"}${learned > 0 ? `, ${learned} aprendido${learned === 1 ? "" : "s"} das suas buscas` : ""}.`,
    picksNone: "Nenhum site escolhido ainda: eles são escolhidos pelos seus cargos e lugares na próxima busca.",
    picksStale: "Seu perfil mudou desde então: a escolha é atualizada na próxima busca.",
    families: "Tipos de cargo",
    countries: "Países",
    updated: (t: string) => `Escolhidos em ${t}.`,
    jobs: "Suas vagas",
    noJobs: "Nenhuma vaga encontrada ainda.",
    statuses: {
      new: "novas",
      scored: "avaliadas",
      filtered: "deixadas de lado pelos filtros",
      skipped: "puladas",
      tailored: "adaptadas",
      tailor_failed: "não puderam ser adaptadas",
      queued: "na fila de revisão",
      applying: "sendo enviadas",
      applied: "candidaturas feitas",
      may_have_been_sent: "podem já ter sido enviadas: confira seu e-mail",
      failed: "com falha",
    } as Record<string, string>,
    running: "Uma busca está em andamento agora.",
    next: (t: string) => `Próxima busca programada: ${t}.`,
    due: "Próxima busca programada: agora.",
    noSchedule: "As buscas só acontecem quando você as inicia.",
  },
};

export function PicksSummary({ picks, lang }: { picks: unknown; lang: Lang }) {
  const w = words[lang];
  const p: PicksView | null = picksView(picks);
  if (!p) return null;
  return (
    <section className="picks-summary" data-picks={p.status || "fresh"}>
      <h3>{w.picks}</h3>
      <p>{p.status === "none" ? w.picksNone : w.picksCount(p.count, p.learned)}</p>
      {p.status === "stale" && <p className="muted">{w.picksStale}</p>}
      {p.families.length > 0 && (
        <p>
          {w.families}: {p.families.join(", ")}
        </p>
      )}
      {p.countries.length > 0 && (
        <p>
          {w.countries}: {p.countries.join(", ")}
        </p>
      )}
      {p.updatedAt !== null && <p className="muted">{w.updated(shortDateTime(p.updatedAt, lang))}</p>}
    </section>
  );
}

export function DashboardSummary({ lang, reload }: { lang: Lang; reload: number }) {
  const w = words[lang];
  const [d, setD] = useState<DashboardView | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    const load = () =>
      call<unknown>("GetDashboard").then(
        (v) => {
          setD(dashboardView(v));
          setError(null);
        },
        (e) => setError(errorSentence(e, lang)),
      );
    void load();
    const off = [onEvent("jobs:changed", () => void load()), onEvent("pipeline:progress", () => void load())];
    return () => off.forEach((f) => f());
  }, [lang, reload]);
  if (!d) return <InlineError text={error} />;
  const counts = OutcomeOrder.filter((s) => (d.counts[s] ?? 0) > 0);
  return (
    <section className="dashboard-summary">
      <h3>{w.jobs}</h3>
      {counts.length === 0 ? (
        <p>{w.noJobs}</p>
      ) : (
        <ul className="plain job-counts">
          {counts.map((s) => (
            <li key={s} data-count={s}>
              {d.counts[s]} {w.statuses[s]}
            </li>
          ))}
        </ul>
      )}
      <p className="next-run" role="status">
        {d.running ? w.running : d.nextRunAt === null ? w.noSchedule : d.nextRunAt <= Date.now() ? w.due : w.next(shortDateTime(d.nextRunAt, lang))}
      </p>
      <InlineError text={error} />
    </section>
  );
}
