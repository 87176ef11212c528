// The job page's Apply tab: this job's own dry run and send, the review of
// its newest clean dry run as the user left it (also after leaving the Jobs
// screen, to answer a question in the inbox), what the profile would answer
// now, and the job's runs.
import { Lang } from "../../lib/errors";
import { runErrorSentence } from "../../lib/engine-errors";
import { AnswersNow } from "./AnswersNow";
import { ApplyControls } from "./ApplyControls";
import { JobDetail } from "./jobs-data";

const words = {
  en: {
    dryRun: "Dry run this application",
    runs: "Runs",
    noRuns: "No dry runs or submits yet.",
    modes: { dry_run: "Dry run", submit: "Send" } as Record<string, string>,
    liveFill: "Live fill",
    submitted: "sent",
  },
  "pt-BR": {
    dryRun: "Simular esta candidatura",
    runs: "Execuções",
    noRuns: "Nenhuma simulação ou envio ainda.",
    modes: { dry_run: "Simulação", submit: "Envio" } as Record<string, string>,
    liveFill: "Preenchimento ao vivo",
    submitted: "enviada",
  },
};

// A job that was sent, or may have been, offers no other send.
const sentStatuses = new Set(["applied", "applying"]);

function when(at: string, lang: Lang): string {
  const t = Date.parse(at);
  return Number.isNaN(t) ? at : new Date(t).toLocaleString(lang, { dateStyle: "short", timeStyle: "short" });
}

export function ApplyTab({ detail, lang, onChanged }: { detail: JobDetail; lang: Lang; onChanged: () => void }) {
  const w = words[lang];
  const v = detail.view;
  const open = !sentStatuses.has(v.status) && !v.mayHaveBeenSent;
  return (
    <div className="job-apply">
      <ApplyControls
        lang={lang}
        selected={open ? [v.id] : []}
        titles={{ [v.id]: `${v.title} · ${v.company}` }}
        onChanged={onChanged}
        onSent={() => onChanged()}
        stored={open ? detail.review : null}
        dryRunLabel={w.dryRun}
        sendable={open}
      />
      <AnswersNow jobId={v.id} lang={lang} runs={detail.applyRuns.map((r) => r.id).join(" ")} />
      <h3>{w.runs}</h3>
      {detail.applyRuns.length === 0 ? (
        <p>{w.noRuns}</p>
      ) : (
        <ul className="apply-runs">
          {detail.applyRuns.map((r) => (
            <li key={r.id} data-run={r.id} data-mode={r.mode}>
              {r.mode === "dry_run" && r.live ? w.liveFill : (w.modes[r.mode] ?? r.mode)} · {when(r.finishedAt, lang)}
              {r.submitted && ` · ${w.submitted}`}
              {r.error && ` · ${runErrorSentence(r.error, lang)}`}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
