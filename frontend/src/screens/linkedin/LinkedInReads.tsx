// The LinkedIn screen's reads in the user's own LinkedIn window: the
// recruiter search (a company by name, one of the companies offered, or the
// company page open in the window; the people ranked, with what was already
// sent to them), and the job intake (the open job search imported, the open
// posting added, the waiting jobs opened one by one).
import { useCallback, useEffect, useRef, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { num } from "../../lib/normalize";
import { InlineError } from "../shared/InlineError";
import {
  CompanyHit,
  contacted,
  findResult,
  FindRecruitersResult,
  FoundRecruiter,
  foundRecruiters,
  jobsImport,
  LinkedInJobResult,
  linkedInJobResult,
  LinkedInJobsImport,
  nothingToSearch,
  openNext,
  OpenNextSpacingMs,
  OutreachStatus,
  searchRequest,
  shownRecruiters,
  windowPage,
  WindowPage,
} from "./linkedin-reads-data";

const words = {
  en: {
    company: "Company",
    keywords: "Keywords (titles, skills)",
    region: "Region",
    find: "Find recruiters",
    useOpen: "Use the company page open in LinkedIn",
    openHome: "Open LinkedIn",
    typeCompany: "Type a company name first.",
    searching: "Looking in your LinkedIn window…",
    choose: "LinkedIn offers these companies. Which one?",
    several: "Several companies share this name; pick the right one.",
    noCompany: "LinkedIn found no company by that name.",
    at: (name: string) => `Recruiters at ${name}`,
    again: "Search again at this company",
    readShown: "Read the people shown in LinkedIn",
    hideContacted: "Hide people already contacted",
    nobody: "Nobody to show yet. Move around the search in LinkedIn, then read the people shown.",
    score: (n: number) => `score ${n}`,
    mutuals: (n: number) => (n === 1 ? "1 mutual connection" : `${n} mutual connections`),
    status: {
      "": "",
      drafted: "Note drafted",
      sent: "Invitation sent",
      accepted: "Accepted",
      replied: "Replied",
      interviewing: "Interviewing",
      closed: "Closed",
      skipped: "Skipped",
    } as Record<OutreachStatus, string>,
    jobs: "Jobs from LinkedIn",
    page: {
      search: "Your LinkedIn window shows a job search.",
      job: "Your LinkedIn window shows a job posting.",
      other: "Open a job search or a job posting in your LinkedIn window.",
      "": "Your LinkedIn window isn't open.",
    } as Record<WindowPage, string>,
    importSearch: "Import this job search",
    addPosting: "Add this posting",
    openNext: "Open next",
    waiting: (n: number) => (n === 1 ? "1 job waits for its details." : `${n} jobs wait for their details.`),
    imported: (r: LinkedInJobsImport) =>
      `Read ${r.read}: ${r.added} new, ${r.known} already known, ${r.filtered} set aside.` +
      (r.notLoaded > 0 ? ` ${r.notLoaded} more LinkedIn hasn't shown yet: scroll the list and import again.` : ""),
    added: (title: string) => `Added: ${title}`,
    existing: (title: string) => `Already in your jobs: ${title}`,
    easyApply: "Easy Apply on LinkedIn: apply there yourself.",
    applyAt: (ats: string) => `Apply on the employer's site (${ats}).`,
    poster: (name: string) => `Posted by ${name}`,
    setAside: "Set aside by your search preferences.",
    noneWaiting: "No LinkedIn job waits for its details.",
  },
  "pt-BR": {
    company: "Empresa",
    keywords: "Palavras-chave (cargos, habilidades)",
    region: "Região",
    find: "Buscar recrutadores",
    useOpen: "Usar a página da empresa aberta no LinkedIn",
    openHome: "Abrir o LinkedIn",
    typeCompany: "Digite o nome de uma empresa primeiro.",
    searching: "Procurando na sua janela do LinkedIn…",
    choose: "O LinkedIn oferece estas empresas. Qual delas?",
    several: "Várias empresas têm este nome; escolha a certa.",
    noCompany: "O LinkedIn não encontrou nenhuma empresa com esse nome.",
    at: (name: string) => `Recrutadores da ${name}`,
    again: "Buscar de novo nesta empresa",
    readShown: "Ler as pessoas mostradas no LinkedIn",
    hideContacted: "Ocultar quem já foi contatado",
    nobody: "Ninguém para mostrar ainda. Navegue pela busca no LinkedIn e leia as pessoas mostradas.",
    score: (n: number) => `nota ${n}`,
    mutuals: (n: number) => (n === 1 ? "1 conexão em comum" : `${n} conexões em comum`),
    status: {
      "": "",
      drafted: "Nota preparada",
      sent: "Convite enviado",
      accepted: "Aceitou",
      replied: "Respondeu",
      interviewing: "Em entrevista",
      closed: "Encerrado",
      skipped: "Ignorado",
    } as Record<OutreachStatus, string>,
    jobs: "Vagas do LinkedIn",
    page: {
      search: "Sua janela do LinkedIn mostra uma busca de vagas.",
      job: "Sua janela do LinkedIn mostra uma vaga.",
      other: "Abra uma busca de vagas ou uma vaga na sua janela do LinkedIn.",
      "": "Sua janela do LinkedIn não está aberta.",
    } as Record<WindowPage, string>,
    importSearch: "Importar esta busca de vagas",
    addPosting: "Adicionar esta vaga",
    openNext: "Abrir a próxima",
    waiting: (n: number) => (n === 1 ? "1 vaga aguarda os detalhes." : `${n} vagas aguardam os detalhes.`),
    imported: (r: LinkedInJobsImport) =>
      `Lidas ${r.read}: ${r.added} novas, ${r.known} já conhecidas, ${r.filtered} deixadas de lado.` +
      (r.notLoaded > 0 ? ` Mais ${r.notLoaded} o LinkedIn ainda não mostrou: role a lista e importe de novo.` : ""),
    added: (title: string) => `Adicionada: ${title}`,
    existing: (title: string) => `Já está nas suas vagas: ${title}`,
    easyApply: "Candidatura simplificada no LinkedIn: candidate-se lá mesmo.",
    applyAt: (ats: string) => `Candidate-se no site da empresa (${ats}).`,
    poster: (name: string) => `Publicada por ${name}`,
    setAside: "Deixada de lado pelas suas preferências de busca.",
    noneWaiting: "Nenhuma vaga do LinkedIn aguarda detalhes.",
  },
};

type Words = (typeof words)["en"];

// One window read at a time: busy while it runs, its failure as a sentence,
// and `after` once it ended either way.
function useRead(lang: Lang, after?: () => void) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      setError(errorSentence(e, lang));
    } finally {
      setBusy(false);
      after?.();
    }
  };
  return { busy, error, setError, run };
}

function RecruiterRow({ r, w }: { r: FoundRecruiter; w: Words }) {
  return (
    <li className="recruiter" data-recruiter={r.profileUrl} data-contacted={contacted(r.status) ? "" : undefined}>
      <a href={r.profileUrl} target="_blank" rel="noreferrer">
        {r.name}
      </a>{" "}
      <span className="recruiter-score">{w.score(r.score)}</span>
      {r.status && (
        <span className="recruiter-status" data-status={r.status}>
          {" "}
          {w.status[r.status]}
        </span>
      )}
      <div className="recruiter-headline">{r.headline}</div>
      <div className="recruiter-meta">
        {[r.location, r.degree, r.mutuals > 0 ? w.mutuals(r.mutuals) : ""].filter(Boolean).join(" · ")}
      </div>
      {r.reasons.length > 0 && <div className="recruiter-reasons">{r.reasons.join("; ")}</div>}
    </li>
  );
}

// The recruiter search in the LinkedIn window.
export function RecruiterSearch({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [form, setForm] = useState({ company: "", keywords: "", region: "" });
  const { busy, error, setError, run } = useRead(lang);
  const [answer, setAnswer] = useState<FindRecruitersResult | null>(null);
  const [hide, setHide] = useState(true);
  const find = (by: Parameters<typeof searchRequest>[1] = {}) => {
    const input = searchRequest(form, by);
    if (nothingToSearch(input)) {
      setError(w.typeCompany);
      return;
    }
    void run(async () => setAnswer(findResult(await call("LinkedInFindRecruiters", input))));
  };
  const readShown = () =>
    void run(async () => {
      const people = foundRecruiters(await call("LinkedInReadRecruiters", form.region));
      setAnswer((a) => (a ? { ...a, recruiters: people } : a));
    });
  const field = (name: keyof typeof form, label: string) => (
    <label>
      {label}
      <input
        name={name}
        value={form[name]}
        disabled={busy}
        onChange={(e) => setForm({ ...form, [name]: e.target.value })}
      />
    </label>
  );

  const company = answer?.company ?? null;
  const shown = answer ? shownRecruiters(answer.recruiters, hide) : [];
  return (
    <section className="recruiter-search" aria-label={w.find}>
      <form
        className="settings"
        data-form="recruiter-search"
        onSubmit={(e) => {
          e.preventDefault();
          find();
        }}
      >
        {field("company", w.company)}
        {field("keywords", w.keywords)}
        {field("region", w.region)}
        <div className="actions">
          <button type="submit" data-action="find-recruiters" disabled={busy}>
            {w.find}
          </button>
          <button type="button" data-action="use-open-page" disabled={busy} onClick={() => find({ useOpenPage: true })}>
            {w.useOpen}
          </button>
          <button
            type="button"
            data-action="open-linkedin-home"
            disabled={busy}
            onClick={() => void run(async () => void (await call("LinkedInOpenNetworkPage", "home")))}
          >
            {w.openHome}
          </button>
        </div>
      </form>
      {busy && <p role="status">{w.searching}</p>}
      <InlineError text={error} />
      {answer && !company && (
        <div className="company-choices" data-choices={answer.choices.length}>
          {answer.choices.length === 0 ? (
            <p>{w.noCompany}</p>
          ) : (
            <>
              <p>{answer.several ? w.several : w.choose}</p>
              <ul>
                {answer.choices.map((c: CompanyHit) => (
                  <li key={c.slug}>
                    <button type="button" data-choice={c.slug} disabled={busy} onClick={() => find({ slug: c.slug })}>
                      {c.name}
                    </button>{" "}
                    <span>{c.detail}</span>
                  </li>
                ))}
              </ul>
            </>
          )}
        </div>
      )}
      {company && (
        <div className="recruiters" data-company={company.id}>
          <h3>{w.at(company.name)}</h3>
          <div className="actions">
            <button type="button" data-action="search-again" disabled={busy} onClick={() => find({ companyId: company.id })}>
              {w.again}
            </button>
            <button type="button" data-action="read-shown" disabled={busy} onClick={readShown}>
              {w.readShown}
            </button>
          </div>
          <label className="check">
            <input type="checkbox" name="hideContacted" checked={hide} onChange={(e) => setHide(e.target.checked)} />
            {w.hideContacted}
          </label>
          {shown.length === 0 ? (
            <p data-empty="recruiters">{w.nobody}</p>
          ) : (
            <ul>
              {shown.map((r) => (
                <RecruiterRow key={r.profileUrl || r.name} r={r} w={w} />
              ))}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}

function JobLine({ r, filtered, w }: { r: LinkedInJobResult; filtered: boolean; w: Words }) {
  if (!r.job.id) return null;
  return (
    <div className="linkedin-job" data-job={r.job.id}>
      <p>{r.existing ? w.existing(r.job.title) : w.added(r.job.title)}</p>
      {r.easyApply ? <p data-easy-apply="">{w.easyApply}</p> : r.ats && <p data-ats={r.ats}>{w.applyAt(r.ats)}</p>}
      {r.poster && <p data-poster="">{w.poster(r.poster.name)}</p>}
      {filtered && <p data-set-aside="">{w.setAside}</p>}
    </div>
  );
}

// The job intake from the LinkedIn window.
export function LinkedInJobIntake({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [page, setPage] = useState<WindowPage>("");
  const [waiting, setWaiting] = useState(0);
  const [cooling, setCooling] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const [job, setJob] = useState<{ r: LinkedInJobResult; filtered: boolean } | null>(null);
  const cool = useRef<ReturnType<typeof setTimeout> | null>(null);

  const refresh = useCallback(() => {
    call("LinkedInWindowPage").then((v) => setPage(windowPage(v)), () => setPage(""));
    call("LinkedInJobsWaiting").then((v) => setWaiting(num(v)), () => undefined);
  }, []);
  useEffect(() => {
    refresh();
    const every = setInterval(refresh, 5000);
    // Each window read ends with the assist-mode state: the page may have moved.
    const off = onEvent("linkedin:assist", refresh);
    return () => {
      clearInterval(every);
      off();
      if (cool.current) clearTimeout(cool.current);
    };
  }, [refresh]);

  const read = useRead(lang, refresh);
  const { busy, error } = read;
  const run = (work: () => Promise<void>) => {
    setNote(null);
    return read.run(work);
  };
  const importSearch = () =>
    void run(async () => {
      const r = jobsImport(await call("ImportLinkedInJobs"));
      setWaiting(r.waiting);
      setJob(null);
      setNote(w.imported(r));
    });
  const addPosting = () =>
    void run(async () => setJob({ r: linkedInJobResult(await call("AddLinkedInJob")), filtered: false }));
  const next = () => {
    setCooling(true);
    cool.current = setTimeout(() => setCooling(false), OpenNextSpacingMs);
    void run(async () => {
      const r = openNext(await call("LinkedInOpenNextJob"));
      setWaiting(r.waiting);
      if (r.job) setJob({ r: r.job, filtered: r.filtered });
      else {
        setJob(null);
        setNote(w.noneWaiting);
      }
    });
  };

  return (
    <section className="linkedin-intake" aria-label={w.jobs} data-page={page || "none"}>
      <h2>{w.jobs}</h2>
      <p data-window-page={page || "none"}>{w.page[page]}</p>
      <p data-waiting={waiting}>{w.waiting(waiting)}</p>
      <div className="actions">
        <button type="button" data-action="import-linkedin-search" disabled={busy || page !== "search"} onClick={importSearch}>
          {w.importSearch}
        </button>
        <button type="button" data-action="add-linkedin-job" disabled={busy || page !== "job"} onClick={addPosting}>
          {w.addPosting}
        </button>
        <button type="button" data-action="open-next-linkedin-job" disabled={busy || cooling || waiting === 0} onClick={next}>
          {w.openNext}
        </button>
      </div>
      {note && <p role="status">{note}</p>}
      <InlineError text={error} />
      {job && <JobLine r={job.r} filtered={job.filtered} w={w} />}
    </section>
  );
}
