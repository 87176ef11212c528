import { useEffect, useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { boardLabel, boardName, BoardNames } from "../../lib/boards";
import { bool, list, num, record, text } from "../../lib/normalize";
import { DashboardSummary, PicksSummary } from "./SearchSummary";

// The pipeline settings as stored by the program. Members the screen does
// not edit travel back unchanged, so saving never drops what it cannot show.
type SettingsRecord = Record<string, unknown> & { boards: BoardRow[] };

interface BoardRow {
  source: string;
  slug: string;
  company: string;
  enabled: boolean;
  [k: string]: unknown;
}

// The scoring budget as the program keeps it: "auto" scores up to 200 jobs
// a run, "manual" up to the stored number, which it keeps within 0 to 5000.
const AutoScorePerRun = 200;
const MaxScorePerRun = 5000;

// The boards a user can add, in the order the list offers them.
const Sources = Object.keys(BoardNames);

const words = {
  en: {
    boards: "Job boards",
    none: "No boards yet. Add a company's board below.",
    add: "Add board",
    source: "Board",
    slug: "Company's board name",
    company: "Company",
    remove: "Remove",
    autoRun: "Search on a schedule",
    every: "Every (hours)",
    maxScore: "Jobs scored per run",
    budget: "How many jobs to score",
    budgetAuto: "Automatic (up to 200 per run)",
    budgetManual: "The number below",
    maxTailor: "Résumés tailored per run",
    minTailor: "Minimum score to tailor",
    triage: "Let the AI set aside jobs that clearly do not fit",
    agencies: "Leave out recruiting agencies",
    save: "Save",
    saved: "Saved.",
    picked: "suggested",
  },
  "pt-BR": {
    boards: "Sites de vagas",
    none: "Nenhum site ainda. Adicione o site de uma empresa abaixo.",
    add: "Adicionar site",
    source: "Site",
    slug: "Nome da empresa no site",
    company: "Empresa",
    remove: "Remover",
    autoRun: "Buscar em horários programados",
    every: "A cada (horas)",
    maxScore: "Vagas avaliadas por busca",
    budget: "Quantas vagas avaliar",
    budgetAuto: "Automático (até 200 por busca)",
    budgetManual: "O número abaixo",
    maxTailor: "Currículos adaptados por busca",
    minTailor: "Nota mínima para adaptar",
    triage: "Deixar a IA pôr de lado vagas que claramente não combinam",
    agencies: "Deixar de fora agências de recrutamento",
    save: "Salvar",
    saved: "Salvo.",
    picked: "sugerido",
  },
};

function settingsOf(v: unknown): SettingsRecord {
  const r = record(v);
  return {
    ...r,
    boards: list(r.boards, (b) => {
      const x = record(b);
      return { ...x, source: text(x.source), slug: text(x.slug), company: text(x.company), enabled: bool(x.enabled) };
    }),
  };
}

export function SearchSettings({ lang }: { lang: Lang }) {
  const w = words[lang];
  const [s, setS] = useState<SettingsRecord | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const [source, setSource] = useState(Sources[0]);
  const [slug, setSlug] = useState("");
  const [company, setCompany] = useState("");
  // Saves made, so the schedule shown follows a saved change.
  const [saves, setSaves] = useState(0);

  useEffect(() => {
    call<unknown>("GetSettings").then((v) => setS(settingsOf(v)), (e) => setError(errorSentence(e, lang)));
  }, [lang]);

  if (!s) return error ? <p className="inline-error" role="alert">{error}</p> : null;
  const manualBudget = s.scoreBudgetMode === "manual";
  const edit = (patch: Partial<SettingsRecord>) => {
    setSaved(false);
    setS({ ...s, ...patch });
  };
  const setBoard = (i: number, patch: Partial<BoardRow>) =>
    edit({ boards: s.boards.map((b, j) => (j === i ? { ...b, ...patch } : b)) });
  const numberField = (key: string, label: string, min: number, max: number) => (
    <label>
      {label}
      <input
        type="number"
        name={key}
        min={min}
        max={max}
        value={num(s[key])}
        onChange={(e) => edit({ [key]: Math.floor(Number(e.target.value) || 0) })}
      />
    </label>
  );
  const save = () => {
    setError(null);
    call("SaveSettings", s).then(
      () => {
        setSaved(true);
        setSaves((n) => n + 1);
      },
      (e) => setError(errorSentence(e, lang)),
    );
  };
  const add = () => {
    const sl = slug.trim();
    if (!sl) return;
    if (s.boards.some((b) => b.source === source && b.slug.toLowerCase() === sl.toLowerCase())) return;
    edit({ boards: [...s.boards, { source, slug: sl, company: company.trim() || sl, enabled: true }] });
    setSlug("");
    setCompany("");
  };

  return (
    <form className="settings search-settings" onSubmit={(e) => e.preventDefault()}>
      <DashboardSummary lang={lang} reload={saves} />
      <PicksSummary picks={s.picks} lang={lang} />
      <fieldset>
        <legend>{w.boards}</legend>
        {s.boards.length === 0 && <p>{w.none}</p>}
        <ul className="board-list">
          {s.boards.map((b, i) => (
            <li key={`${b.source}:${b.slug}`} data-board={`${b.source}:${b.slug}`}>
              <label className="check">
                <input type="checkbox" checked={b.enabled} onChange={(e) => setBoard(i, { enabled: e.target.checked })} />
                {boardLabel(b, lang)} <span className="muted">({boardName(b.source)})</span>
                {bool(b.picked) && <span className="muted"> · {w.picked}</span>}
              </label>
              {!bool(b.picked) && !bool(b.auto) && (
                <button type="button" className="link" onClick={() => edit({ boards: s.boards.filter((_, j) => j !== i) })}>
                  {w.remove}
                </button>
              )}
            </li>
          ))}
        </ul>
        <div className="board-add">
          <label>
            {w.source}
            <select value={source} onChange={(e) => setSource(e.target.value)}>
              {Sources.map((x) => (
                <option key={x} value={x}>
                  {boardName(x)}
                </option>
              ))}
            </select>
          </label>
          <label>
            {w.slug}
            <input name="slug" value={slug} onChange={(e) => setSlug(e.target.value)} />
          </label>
          <label>
            {w.company}
            <input name="company" value={company} onChange={(e) => setCompany(e.target.value)} />
          </label>
          <button type="button" className="secondary" data-action="add-board" onClick={add}>
            {w.add}
          </button>
        </div>
      </fieldset>
      <label className="check">
        <input type="checkbox" name="autoRun" checked={bool(s.autoRun)} onChange={(e) => edit({ autoRun: e.target.checked })} />
        {w.autoRun}
      </label>
      {numberField("runEveryHours", w.every, 1, 168)}
      <label>
        {w.budget}
        <select
          name="scoreBudgetMode"
          value={manualBudget ? "manual" : "auto"}
          onChange={(e) => edit({ scoreBudgetMode: e.target.value })}
        >
          <option value="auto">{w.budgetAuto}</option>
          <option value="manual">{w.budgetManual}</option>
        </select>
      </label>
      {/* In automatic mode a run scores up to 200 whatever number is stored;
          a number the user types is a limit of their own. */}
      <label>
        {w.maxScore}
        <input
          type="number"
          name="maxScorePerRun"
          min={0}
          max={MaxScorePerRun}
          value={manualBudget ? num(s.maxScorePerRun) : AutoScorePerRun}
          onChange={(e) =>
            edit({ maxScorePerRun: Math.floor(Number(e.target.value) || 0), scoreBudgetMode: "manual" })
          }
        />
      </label>
      {numberField("maxTailorPerRun", w.maxTailor, 0, 100)}
      {numberField("minScoreToTailor", w.minTailor, 0, 100)}
      <label className="check">
        <input type="checkbox" name="aiTriage" checked={bool(s.aiTriage)} onChange={(e) => edit({ aiTriage: e.target.checked })} />
        {w.triage}
      </label>
      <label className="check">
        <input
          type="checkbox"
          name="triageExcludeAgencies"
          checked={bool(s.triageExcludeAgencies)}
          onChange={(e) => edit({ triageExcludeAgencies: e.target.checked })}
        />
        {w.agencies}
      </label>
      <p>
        <button type="button" className="primary" data-action="save-settings" onClick={save}>
          {w.save}
        </button>{" "}
        {saved && <span role="status">{w.saved}</span>}
      </p>
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
    </form>
  );
}
