import { useCallback, useEffect, useRef, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call, callWithFailure } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { analytics } from "../../services";
import { LiveBatch } from "../../live/LiveBatch";
import { LiveSingle } from "../../live/LiveSingle";
import { ApplyControls } from "./ApplyControls";
import { ApplyTab } from "./ApplyTab";
import {
  filterOf,
  JobDetail,
  jobDetail,
  JobItem,
  JobPage,
  jobPage,
  JobsView,
  pageCount,
  RunOutcome,
  runOutcome,
  RunProgress,
  runProgress,
  runReport,
  SignInPart,
  BoardFailure,
  boardsNotRead,
} from "./jobs-data";
import { AddJobForm, AnswerSheetPanel, QuestionsPanel } from "./ManualWork";
import { JobActions, RowActions } from "./JobActions";
import { DocumentsTab } from "./DocumentsTab";
import { EraseClosed, ReviewQueue } from "./QueueAndErase";
import { noteErased, noteRestored, useErasedPostings } from "./erased-postings";
import { actionWords } from "./actions-text";
import { markJobsSeen, recordApplySignal } from "../shared/apply-signals";
import { takeFirstSearch } from "../../lib/first-search";
import { workModeText } from "./work-mode";
import { pruneSelection, sentState } from "./selection-data";

const words = {
  en: {
    views: { matches: "Matches", applied: "Applied", set_aside: "Set aside", all: "All" } as Record<JobsView, string>,
    search: "Search company, title or place",
    minScore: "Minimum score",
    sort: "Sort",
    best: "Best match",
    newest: "Newest",
    run: "Find jobs now",
    cancel: "Stop",
    running: "Searching…",
    none: "No jobs here yet. Run a search to find some.",
    total: (n: number) => `${n} job${n === 1 ? "" : "s"}`,
    page: (p: number, n: number) => `Page ${p} of ${n}`,
    prev: "Previous",
    next: "Next",
    back: "Back to the list",
    tabs: {
      overview: "Overview",
      resume: "Résumé",
      letter: "Cover letter",
      questions: "Questions",
      sheet: "Answer sheet",
      apply: "Apply",
    },
    addJob: "Add a job",
    reasons: "Why it fits",
    concerns: "Concerns",
    setAside: "Set aside",
    description: "Description",
    tailor: "Tailor résumé and letter",
    tailoring: "Tailoring…",
    tailored: "Done: the résumé and the cover letter were rewritten for this job.",
    queuedMark: "In the review queue",
    notTailored: "No tailored documents yet.",
    rendering: "The documents are being prepared.",
    openPdf: "Open PDF",
    openDocx: "Open DOCX",
    openLetter: "Open letter PDF",
    posting: "Open the posting",
    score: "Score",
    choose: (t: string) => `Choose ${t} for a dry run`,
    chooseSent: (t: string) => `${t} was sent: it is not filled again`,
    chooseMaybe: (t: string) => `${t} may already have been sent: check your e-mail`,
    sentMark: "Sent: it is not filled again.",
    maybeMark: "May already have been sent: check your e-mail.",
    selectHint: "Tick jobs to fill them in a dry run or in live tabs.",
    unticked: (sent: number, hidden: number) =>
      [
        sent > 0 && `${sent} ticked job${sent === 1 ? " was" : "s were"} sent, or may have been, and ${sent === 1 ? "is" : "are"} no longer chosen.`,
        hidden > 0 && `${hidden} ticked job${hidden === 1 ? " is" : "s are"} no longer in this list and ${hidden === 1 ? "is" : "are"} no longer chosen.`,
      ]
        .filter(Boolean)
        .join(" "),
    finished: (o: RunOutcome) =>
      `Search finished: ${o.fetched} job${o.fetched === 1 ? "" : "s"} read from ${o.boards} board${o.boards === 1 ? "" : "s"}, ` +
      `${o.newJobs} new, ${o.filtered + o.aiFiltered} set aside, ${o.scored} scored, ${o.queued} queued.`,
    stopped: "Search stopped. What it found so far is kept.",
    notRead: (n: number, boards: number, why: string) =>
      `${n} of ${boards} board${boards === 1 ? "" : "s"} could not be read: ${why}.`,
    failures: {
      offline: "no connection",
      timeout: "the site took too long",
      sign_in: "needs sign-in",
      other: "another problem",
    } as Record<BoardFailure, string>,
    signIn: "Without sign-in Kestrova reads your boards and screens the jobs by your own rules. Sign in from Settings → Account for:",
    parts: {
      searches: "job searches for your roles",
      triage: "AI screening of the jobs found",
      scoring: "match scores and reasons",
      tailoring: "tailored résumés and letters",
      other: "other parts of the search",
    } as Record<SignInPart, string>,
    addBoards: "To find jobs without signing in, add companies' boards in Settings → Search.",
    problems: "Some parts of the search had trouble:",
  },
  "pt-BR": {
    views: { matches: "Compatíveis", applied: "Candidaturas", set_aside: "Deixadas de lado", all: "Todas" } as Record<JobsView, string>,
    search: "Buscar empresa, cargo ou local",
    minScore: "Nota mínima",
    sort: "Ordenar",
    best: "Mais compatíveis",
    newest: "Mais recentes",
    run: "Buscar vagas agora",
    cancel: "Parar",
    running: "Buscando…",
    none: "Nenhuma vaga aqui ainda. Faça uma busca para encontrar vagas.",
    total: (n: number) => `${n} vaga${n === 1 ? "" : "s"}`,
    page: (p: number, n: number) => `Página ${p} de ${n}`,
    prev: "Anterior",
    next: "Próxima",
    back: "Voltar à lista",
    tabs: {
      overview: "Visão geral",
      resume: "Currículo",
      letter: "Carta",
      questions: "Perguntas",
      sheet: "Folha de respostas",
      apply: "Candidatura",
    },
    addJob: "Adicionar vaga",
    reasons: "Por que combina",
    concerns: "Pontos de atenção",
    setAside: "Deixada de lado",
    description: "Descrição",
    tailor: "Adaptar currículo e carta",
    tailoring: "Adaptando…",
    tailored: "Pronto: o currículo e a carta foram reescritos para esta vaga.",
    queuedMark: "Na fila de revisão",
    notTailored: "Ainda não há documentos adaptados.",
    rendering: "Os documentos estão sendo preparados.",
    openPdf: "Abrir PDF",
    openDocx: "Abrir DOCX",
    openLetter: "Abrir PDF da carta",
    posting: "Abrir a vaga",
    score: "Nota",
    choose: (t: string) => `Escolher ${t} para uma simulação`,
    chooseSent: (t: string) => `${t} foi enviada: não é preenchida de novo`,
    chooseMaybe: (t: string) => `${t} pode já ter sido enviada: confira seu e-mail`,
    sentMark: "Enviada: não é preenchida de novo.",
    maybeMark: "Pode já ter sido enviada: confira seu e-mail.",
    selectHint: "Marque vagas para preenchê-las numa simulação ou em abas ao vivo.",
    unticked: (sent: number, hidden: number) =>
      [
        sent > 0 &&
          (sent === 1
            ? "1 vaga marcada foi enviada, ou pode ter sido, e deixou de estar escolhida."
            : `${sent} vagas marcadas foram enviadas, ou podem ter sido, e deixaram de estar escolhidas.`),
        hidden > 0 &&
          (hidden === 1
            ? "1 vaga marcada não está mais nesta lista e deixou de estar escolhida."
            : `${hidden} vagas marcadas não estão mais nesta lista e deixaram de estar escolhidas.`),
      ]
        .filter(Boolean)
        .join(" "),
    finished: (o: RunOutcome) =>
      `Busca concluída: ${o.fetched} vaga${o.fetched === 1 ? "" : "s"} lida${o.fetched === 1 ? "" : "s"} em ${o.boards} site${o.boards === 1 ? "" : "s"}, ` +
      `${o.newJobs} nova${o.newJobs === 1 ? "" : "s"}, ${o.filtered + o.aiFiltered} deixada${o.filtered + o.aiFiltered === 1 ? "" : "s"} de lado, ` +
      `${o.scored} avaliada${o.scored === 1 ? "" : "s"}, ${o.queued} na fila.`,
    stopped: "Busca interrompida. O que ela já encontrou foi mantido.",
    notRead: (n: number, boards: number, why: string) =>
      `${n} de ${boards} site${boards === 1 ? "" : "s"} não ${n === 1 ? "pôde ser lido" : "puderam ser lidos"}: ${why}.`,
    failures: {
      offline: "sem conexão",
      timeout: "o site demorou demais",
      sign_in: "precisa entrar na conta",
      other: "outro problema",
    } as Record<BoardFailure, string>,
    signIn: "Sem entrar na conta, o Kestrova lê os seus sites e filtra as vagas pelas suas próprias regras. Entre em Configurações → Conta para ter:",
    parts: {
      searches: "buscas de vagas para os seus cargos",
      triage: "triagem das vagas pela IA",
      scoring: "notas de compatibilidade e motivos",
      tailoring: "currículos e cartas adaptados",
      other: "outras partes da busca",
    } as Record<SignInPart, string>,
    addBoards: "Para encontrar vagas sem entrar na conta, adicione sites de empresas em Configurações → Busca.",
    problems: "Algumas partes da busca tiveram problemas:",
  },
};

const Views: JobsView[] = ["matches", "applied", "set_aside", "all"];
type DetailTab = "overview" | "resume" | "letter" | "questions" | "sheet" | "apply";

export function Jobs({ lang, again = 0 }: { lang: Lang; again?: number }) {
  const w = words[lang];
  const [view, setView] = useState<JobsView>("matches");
  const [search, setSearch] = useState("");
  const [minScore, setMinScore] = useState(0);
  const [sort, setSort] = useState("score");
  const [page, setPage] = useState(0);
  const [data, setData] = useState<JobPage>({ items: [], total: 0 });
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState<RunProgress | null>(null);
  // The last finished run: what it found, what it skipped and why.
  const [outcome, setOutcome] = useState<RunOutcome | null>(null);
  const [openId, setOpenId] = useState<string | null>(null);
  // The rail's Jobs, pressed on a job's page, goes back to the list.
  useEffect(() => setOpenId(null), [again]);
  // Jobs chosen for a dry run, with their titles for the review.
  const [selected, setSelected] = useState<Record<string, string>>({});
  const selectedNow = useRef(selected);
  selectedNow.current = selected;
  // Ticks the last read of the list dropped, said until the next tick.
  const [unticked, setUnticked] = useState<{ sent: number; hidden: number } | null>(null);
  const [adding, setAdding] = useState(false);
  const [showQueue, setShowQueue] = useState(false);
  // Postings erased while the window is open, offered for restoring in the
  // view that listed them.
  const erased = useErasedPostings();

  const show = useCallback((e: unknown) => setError(errorSentence(e, lang)), [lang]);

  // Every change loads at once (a page of the list is a cheap query); only the
  // answer to the newest request is shown, so a slow answer to an earlier
  // keystroke never replaces a later one.
  const latest = useRef(0);
  const load = useCallback(() => {
    const n = ++latest.current;
    call<unknown>("ListJobs", filterOf(view, search, minScore, sort, page)).then(
      (p) => {
        if (n !== latest.current) return;
        const read = jobPage(p);
        setData(read);
        setError(null);
        // What is ticked is what the list shows and may still be filled.
        const pruned = pruneSelection(selectedNow.current, read.items);
        if (pruned.kept !== selectedNow.current) {
          setSelected(pruned.kept);
          setUnticked({ sent: pruned.sent, hidden: pruned.hidden });
        }
      },
      (e) => {
        if (n === latest.current) show(e);
      },
    );
  }, [view, search, minScore, sort, page, show]);

  useEffect(() => load(), [load]);
  // New matches on the tracker count from this look at the list.
  useEffect(() => markJobsSeen(), []);

  useEffect(() => onEvent("jobs:changed", () => load()), [load]);
  // The stored record of the last run (also one the scheduler started).
  const readLastRun = useCallback(() => {
    call<{ running?: boolean; lastRun?: unknown }>("GetDashboard").then(
      (d) => {
        setRunning(Boolean(d && d.running));
        if (d && d.lastRun) setOutcome(runOutcome(d.lastRun));
      },
      () => {},
    );
  }, []);
  useEffect(
    () =>
      onEvent("pipeline:progress", (p) => {
        const pr = runProgress(p);
        setProgress(pr);
        const over = pr.stage === "done" || pr.stage === "error" || pr.stage === "cancelled";
        setRunning(!over);
        if (over) readLastRun();
      }),
    [readLastRun],
  );
  useEffect(() => readLastRun(), [readLastRun]);

  const run = () => {
    setRunning(true);
    setError(null);
    setOutcome(null);
    call("RunPipeline").then(
      (r) => {
        setRunning(false);
        setOutcome(runOutcome(r));
        analytics.track("pipeline_run_completed", {});
        load();
      },
      (e) => {
        setRunning(false);
        analytics.track("pipeline_run_failed", {});
        show(e);
        load();
      },
    );
  };
  const cancel = () => void call("CancelPipeline").catch(show);
  // The setup's last step sends the user here to the first search.
  useEffect(() => {
    if (takeFirstSearch()) run();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (openId) {
    return <JobPageView id={openId} lang={lang} onBack={() => setOpenId(null)} onChanged={load} />;
  }
  if (adding) {
    return (
      <AddJobForm
        lang={lang}
        onClose={() => setAdding(false)}
        onAdded={(id) => {
          setAdding(false);
          setOpenId(id);
          load();
        }}
      />
    );
  }

  const pages = pageCount(data.total);
  return (
    <div className="jobs">
      <div className="tabs" role="tablist">
        {Views.map((v) => (
          <button
            key={v}
            type="button"
            role="tab"
            data-view={v}
            aria-selected={v === view}
            onClick={() => {
              setView(v);
              setPage(0);
            }}
          >
            {w.views[v]}
          </button>
        ))}
      </div>
      <div className="jobs-controls">
        <input
          type="search"
          aria-label={w.search}
          placeholder={w.search}
          value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            setPage(0);
          }}
        />
        <label>
          {w.minScore}
          <input
            type="number"
            min={0}
            max={100}
            value={minScore}
            onChange={(e) => {
              setMinScore(Number(e.target.value) || 0);
              setPage(0);
            }}
          />
        </label>
        <label>
          {w.sort}
          <select value={sort} onChange={(e) => setSort(e.target.value)}>
            <option value="score">{w.best}</option>
            <option value="newest">{w.newest}</option>
          </select>
        </label>
        <button type="button" className="secondary" data-action="add-job-open" onClick={() => setAdding(true)}>
          {w.addJob}
        </button>
        <button
          type="button"
          className="secondary"
          data-action="review-queue"
          aria-pressed={showQueue}
          onClick={() => setShowQueue(!showQueue)}
        >
          {showQueue ? actionWords[lang].hideQueue : actionWords[lang].reviewQueue}
        </button>
        {running ? (
          <button type="button" className="secondary" data-action="cancel" onClick={cancel}>
            {w.cancel}
          </button>
        ) : (
          <button type="button" className="primary" data-action="run" onClick={run}>
            {w.run}
          </button>
        )}
      </div>
      {running && (
        <p className="run-progress" role="status">
          {progress?.message || w.running}
          {progress && progress.total > 0 && ` (${progress.done}/${progress.total})`}
        </p>
      )}
      {!running && outcome && <RunOutcomeView outcome={outcome} lang={lang} />}
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
      <div className="jobs-selection" data-selected={Object.keys(selected).length}>
      {/* A dropped tick is said where the hint stands, so no card moves. */}
      {Object.keys(selected).length === 0 && !unticked && <p className="jobs-selection-hint">{w.selectHint}</p>}
      {unticked && (
        <p className="jobs-unticked" role="status" data-unticked={`${unticked.sent} ${unticked.hidden}`}>
          {w.unticked(unticked.sent, unticked.hidden)}
        </p>
      )}
      <ApplyControls
        lang={lang}
        selected={Object.keys(selected)}
        titles={selected}
        onChanged={load}
        onSent={(ids) =>
          setSelected((old) => {
            const next = { ...old };
            for (const id of ids) delete next[id];
            return next;
          })
        }
      />
      <LiveBatch lang={lang} selected={Object.keys(selected)} titles={selected} onChanged={load} />
      </div>
      {showQueue && <ReviewQueue lang={lang} onOpen={setOpenId} />}
      {view === "set_aside" && (
        <EraseClosed
          items={data.items}
          erased={erased}
          lang={lang}
          onErased={(ids) => {
            noteErased(ids);
            load();
          }}
          onRestored={(ids) => {
            noteRestored(ids);
            load();
          }}
        />
      )}
      <p className="jobs-total">{w.total(data.total)}</p>
      {data.items.length === 0 ? (
        <p className="placeholder">{w.none}</p>
      ) : (
        <ul className="job-list">
          {data.items.map((j) => (
            <JobRow
              key={j.id}
              job={j}
              lang={lang}
              onOpen={() => setOpenId(j.id)}
              onChanged={load}
              selected={j.id in selected}
              onSelect={(on) => {
                setUnticked(null);
                setSelected((old) => {
                  const next = { ...old };
                  if (on) next[j.id] = `${j.title} · ${j.company}`;
                  else delete next[j.id];
                  return next;
                });
              }}
            />
          ))}
        </ul>
      )}
      {pages > 1 && (
        <div className="pager">
          <button type="button" disabled={page === 0} onClick={() => setPage(page - 1)}>
            {w.prev}
          </button>
          <span>{w.page(page + 1, pages)}</span>
          <button type="button" disabled={page + 1 >= pages} onClick={() => setPage(page + 1)}>
            {w.next}
          </button>
        </div>
      )}
    </div>
  );
}

function RunOutcomeView({ outcome, lang }: { outcome: RunOutcome; lang: Lang }) {
  const w = words[lang];
  const report = runReport(outcome);
  const notRead = boardsNotRead(outcome);
  // Texts that read the same once shown (two technical lines both become
  // the generic sentence) are shown once.
  const problems = [...new Set(report.problems.map((p) => errorSentence(p, lang)).filter((p): p is string => !!p))];
  return (
    <div className="run-outcome" data-run={outcome.cancelled ? "cancelled" : "done"}>
      <p role="status">{outcome.cancelled ? w.stopped : w.finished(outcome)}</p>
      {notRead.count > 0 && (
        <p className="run-not-read" data-not-read={notRead.reasons.map(([k]) => k).join(" ")}>
          {w.notRead(
            notRead.count,
            Math.max(outcome.boards, notRead.count),
            notRead.reasons.map(([k, n]) => `${w.failures[k]} (${n})`).join(", "),
          )}
        </p>
      )}
      {report.signIn.length > 0 && (
        <div className="run-signin" data-signin={report.signIn.join(" ")}>
          <p>{w.signIn}</p>
          <ul>
            {report.signIn.map((part) => (
              <li key={part} data-part={part}>
                {w.parts[part]}
              </li>
            ))}
          </ul>
          {report.signIn.includes("searches") && outcome.fetched === 0 && <p className="run-add-boards">{w.addBoards}</p>}
        </div>
      )}
      {problems.length > 0 && (
        <div className="run-problems" role="alert">
          <p>{w.problems}</p>
          <ul>
            {problems.map((p) => (
              <li key={p}>{p}</li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

function JobRow({
  job,
  lang,
  onOpen,
  onChanged,
  selected,
  onSelect,
}: {
  job: JobItem;
  lang: Lang;
  onOpen: () => void;
  onChanged: () => void;
  selected: boolean;
  onSelect: (on: boolean) => void;
}) {
  const w = words[lang];
  // A job that went out is not chosen again: the box says why.
  const out = sentState(job);
  const label = out === "sent" ? w.chooseSent(job.title) : out === "maybe" ? w.chooseMaybe(job.title) : w.choose(job.title);
  return (
    <li className="job-row" data-job={job.id}>
      <input
        type="checkbox"
        aria-label={label}
        title={out ? label : undefined}
        data-sent={out || undefined}
        disabled={out !== ""}
        checked={selected && out === ""}
        onChange={(e) => onSelect(e.target.checked)}
      />
      <button type="button" className="job-open" onClick={onOpen}>
        <span className="job-title">{job.title}</span>
        <span className="job-company">{job.company}</span>
        <span className="job-place">{[job.location, workModeText(job.workMode, lang)].filter(Boolean).join(" · ")}</span>
      </button>
      {job.score !== null && (
        <span className="job-score" title={w.score}>
          {job.score}
        </span>
      )}
      {out !== "" && (
        <span className="job-sent-mark" data-sent-mark={out}>
          {out === "sent" ? w.sentMark : w.maybeMark}
        </span>
      )}
      {job.status === "queued" && (
        <span className="job-queued" data-queued-mark>
          {w.queuedMark}
        </span>
      )}
      {job.setAside && <span className="job-aside">{job.setAside}</span>}
      {job.reasons.length > 0 && <span className="job-reason">{job.reasons[0]}</span>}
      <RowActions job={job} lang={lang} onChanged={onChanged} />
    </li>
  );
}

function JobPageView({ id, lang, onBack, onChanged }: { id: string; lang: Lang; onBack: () => void; onChanged: () => void }) {
  const w = words[lang];
  const [detail, setDetail] = useState<JobDetail | null>(null);
  const [tab, setTab] = useState<DetailTab>("overview");
  const [error, setError] = useState<string | null>(null);
  const [tailoring, setTailoring] = useState(false);
  const [tailored, setTailored] = useState(false);
  const show = useCallback((e: unknown) => setError(errorSentence(e, lang)), [lang]);

  const load = useCallback(() => {
    call<unknown>("GetJob", id).then((d) => setDetail(jobDetail(d)), show);
  }, [id, show]);
  useEffect(load, [load]);
  useEffect(() => onEvent("jobs:changed", () => load()), [load]);
  useEffect(() => {
    analytics.track("screen_viewed", { screen: "jobs", tab });
  }, [tab]);

  const tailor = () => {
    setTailoring(true);
    setTailored(false);
    setError(null);
    callWithFailure("TailorJob", id).then(
      () => {
        setTailoring(false);
        setTailored(true);
        analytics.track("resume_tailored", {});
        load();
        onChanged();
      },
      (e) => {
        setTailoring(false);
        analytics.track("resume_tailor_failed", {});
        show(e);
      },
    );
  };
  // The documents tab says itself what became of an open.
  const open = (path: string) => call("OpenPath", path);
  // The posting opens in the system browser, never inside the window.
  const openPosting = () => {
    recordApplySignal(id, "open_site");
    void call("OpenJobPosting", id).catch(show);
  };

  if (!detail) {
    return (
      <div className="job-page">
        <button type="button" className="link" onClick={onBack}>
          ← {w.back}
        </button>
        {error && (
          <p className="inline-error" role="alert">
            {error}
          </p>
        )}
      </div>
    );
  }
  const v = detail.view;
  const tailorButton = (
    <>
      <button type="button" className="primary" data-action="tailor" disabled={tailoring || v.tailorActivity !== ""} onClick={tailor}>
        {tailoring || v.tailorActivity !== "" ? w.tailoring : w.tailor}
      </button>
      {tailored && !tailoring && (
        <span role="status" data-tailored>
          {" "}
          {w.tailored}
        </span>
      )}
    </>
  );
  return (
    <div className="job-page" data-job={v.id}>
      <button type="button" className="link" onClick={onBack}>
        ← {w.back}
      </button>
      <h2>{v.title}</h2>
      <p className="job-company">
        {v.company}
        {v.location && ` · ${v.location}`}
        {workModeText(v.workMode, lang) && ` · ${workModeText(v.workMode, lang)}`}
        {v.score !== null && ` · ${w.score} ${v.score}`}
      </p>
      <JobActions
        detail={detail}
        lang={lang}
        onChanged={() => {
          load();
          onChanged();
        }}
      />
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
      <div className="tabs" role="tablist">
        {(Object.keys(w.tabs) as DetailTab[]).map((k) => (
          <button key={k} type="button" role="tab" data-tab={k} aria-selected={k === tab} onClick={() => setTab(k)}>
            {w.tabs[k]}
          </button>
        ))}
      </div>
      {tab === "overview" && (
        <div className="job-overview">
          {v.reasons.length > 0 && (
            <section>
              <h3>{w.reasons}</h3>
              <ul className="reasons">
                {v.reasons.map((r, i) => (
                  <li key={i}>{r}</li>
                ))}
              </ul>
            </section>
          )}
          {v.concerns.length > 0 && (
            <section>
              <h3>{w.concerns}</h3>
              <ul className="concerns">
                {v.concerns.map((r, i) => (
                  <li key={i}>{r}</li>
                ))}
              </ul>
            </section>
          )}
          {v.setAside && (
            <p className="job-aside">
              {w.setAside}: {v.setAside}
            </p>
          )}
          {v.url && (
            <p>
              <button type="button" className="link" data-action="open-posting" onClick={openPosting}>
                {w.posting}
              </button>
            </p>
          )}
          <LiveSingle lang={lang} jobId={v.id} sent={sentState(v)} />
          <section>
            <h3>{w.description}</h3>
            <p className="description">{detail.descriptionText}</p>
          </section>
        </div>
      )}
      {(tab === "resume" || tab === "letter") && (
        <DocumentsTab
          detail={detail}
          kind={tab}
          lang={lang}
          links={w}
          open={(path, what) => (recordApplySignal(id, what === "letter_pdf" ? "open_letter" : "open_resume"), open(path))}
          tailorButton={tailorButton}
          onChanged={() => {
            load();
            onChanged();
          }}
        />
      )}
      {tab === "questions" && <QuestionsPanel jobId={v.id} lang={lang} />}
      {tab === "sheet" && <AnswerSheetPanel jobId={v.id} lang={lang} />}
      {tab === "apply" && (
        <ApplyTab
          detail={detail}
          lang={lang}
          onChanged={() => {
            load();
            onChanged();
          }}
        />
      )}
    </div>
  );
}
