// Work the user does by hand on the Jobs screen: adding a job found
// elsewhere, a job's pasted questions with the AI writing their answers, and
// the answer sheet to copy into a form.
import { useCallback, useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, errorText, Lang } from "../../lib/errors";
import {
  AnswerItem,
  answerSheet,
  charCount,
  inputProblem,
  InputProblem,
  limitOf,
  ManualAnswer,
  manualAnswers,
  ManualJobInput,
  manualJobResult,
  writeResult,
  WriteAnswersResult,
} from "./manual-data";
import { recordApplySignal } from "../shared/apply-signals";

// The answers a round wrote with words: the program counts an empty one it
// stored (left for the user, marked for review) among those written.
const withWords = (r: WriteAnswersResult) => Math.max(r.written - r.blank, 0);

const words = {
  en: {
    addJob: "Add a job",
    addTitle: "Add a job you found elsewhere",
    title: "Job title",
    company: "Company",
    url: "Link to the posting (https://…)",
    location: "Location",
    description: "Job description",
    descriptionHint: "Paste the whole posting: the job is scored and your résumé tailored against it.",
    add: "Add job",
    adding: "Adding…",
    close: "Cancel",
    existing: "This job is already in your list.",
    badLink: "The link must be a full address starting with https://.",
    problems: {
      title: "Add a job title.",
      company: "Add the company.",
      description: "Paste the job description (at least 40 characters).",
    } as Record<Exclude<InputProblem, null>, string>,
    paste: "Paste the application's questions, one per line",
    addQuestions: "Add questions",
    noQuestions: "No questions yet. Paste them from the application form.",
    writeAll: "Write the unanswered ones with AI",
    writeOne: "Write with AI",
    common: "Draft the common questions",
    writing: "Writing…",
    kind: "Answer",
    short: "Short",
    long: "Long",
    limit: "Character limit (0 = none)",
    badLimit: "The limit must be a whole number from 0 to 20000.",
    answer: "Your answer",
    save: "Save",
    remove: "Remove",
    review: "Check this answer",
    salary: "Salary questions are yours to answer.",
    byAI: "Written by AI",
    leftBlank: "Left blank for you to answer",
    count: (n: number, max: number) => (max > 0 ? `${n} / ${max}` : `${n}`),
    wrote: (r: WriteAnswersResult) => {
      const n = withWords(r);
      return (
        (n > 0 ? `${n} answer${n === 1 ? "" : "s"} written` : "No answer written") +
        (r.blank > 0 ? `, ${r.blank} left blank for you to answer.` : ".")
      );
    },
    failed: "These questions could not be answered:",
    stopped: "The AI stopped early:",
    sheet: "Answer sheet",
    sheetEmpty: "Nothing to copy yet: fill in your profile or add the application's questions.",
    copy: "Copy",
    copied: "Copied",
    assumed: "Assumed",
    checkSalary: "Check the figure",
    sources: {
      profile: "Profile",
      answer_bank: "Your answers",
      suggestion: "Suggestion",
      llm: "AI",
      user: "You",
    } as Record<string, string>,
  },
  "pt-BR": {
    addJob: "Adicionar vaga",
    addTitle: "Adicionar uma vaga encontrada em outro lugar",
    title: "Cargo",
    company: "Empresa",
    url: "Link da vaga (https://…)",
    location: "Local",
    description: "Descrição da vaga",
    descriptionHint: "Cole o anúncio inteiro: é com base nele que a vaga recebe nota e o currículo é adaptado.",
    add: "Adicionar",
    adding: "Adicionando…",
    close: "Cancelar",
    existing: "Esta vaga já está na sua lista.",
    badLink: "O link precisa ser um endereço completo começando com https://.",
    problems: {
      title: "Informe o cargo da vaga.",
      company: "Informe a empresa.",
      description: "Cole a descrição da vaga (pelo menos 40 caracteres).",
    } as Record<Exclude<InputProblem, null>, string>,
    paste: "Cole as perguntas da candidatura, uma por linha",
    addQuestions: "Adicionar perguntas",
    noQuestions: "Nenhuma pergunta ainda. Cole-as do formulário da candidatura.",
    writeAll: "Escrever as sem resposta com IA",
    writeOne: "Escrever com IA",
    common: "Rascunhar as perguntas comuns",
    writing: "Escrevendo…",
    kind: "Resposta",
    short: "Curta",
    long: "Longa",
    limit: "Limite de caracteres (0 = sem limite)",
    badLimit: "O limite precisa ser um número inteiro de 0 a 20000.",
    answer: "Sua resposta",
    save: "Salvar",
    remove: "Remover",
    review: "Revise esta resposta",
    salary: "Perguntas de salário são você quem responde.",
    byAI: "Escrita pela IA",
    leftBlank: "Deixada em branco para você responder",
    count: (n: number, max: number) => (max > 0 ? `${n} / ${max}` : `${n}`),
    wrote: (r: WriteAnswersResult) => {
      const n = withWords(r);
      return (
        (n > 0 ? `${n} resposta${n === 1 ? "" : "s"} escrita${n === 1 ? "" : "s"}` : "Nenhuma resposta escrita") +
        (r.blank > 0 ? `, ${r.blank} em branco para você responder.` : ".")
      );
    },
    failed: "Não foi possível responder estas perguntas:",
    stopped: "A IA parou antes do fim:",
    sheet: "Folha de respostas",
    sheetEmpty: "Nada para copiar ainda: preencha o seu perfil ou adicione as perguntas da candidatura.",
    copy: "Copiar",
    copied: "Copiado",
    assumed: "Presumido",
    checkSalary: "Confira o valor",
    sources: {
      profile: "Perfil",
      answer_bank: "Suas respostas",
      suggestion: "Sugestão",
      llm: "IA",
      user: "Você",
    } as Record<string, string>,
  },
};

// ---- adding a job by hand ----

const linkRefusals = new Set([
  "the link must be a full https:// address",
  "o link precisa ser um endereço https:// completo",
]);

export function AddJobForm({ lang, onAdded, onClose }: { lang: Lang; onAdded: (id: string) => void; onClose: () => void }) {
  const w = words[lang];
  const [input, setInput] = useState<ManualJobInput>({ title: "", company: "", url: "", location: "", description: "" });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const set = (k: keyof ManualJobInput) => (e: { target: { value: string } }) => setInput({ ...input, [k]: e.target.value });

  const submit = () => {
    const problem = inputProblem(input);
    if (problem) {
      setError(w.problems[problem]);
      return;
    }
    setBusy(true);
    setError(null);
    call<unknown>("AddManualJob", input).then(
      (r) => {
        setBusy(false);
        const res = manualJobResult(r);
        if (res.existing) setNote(w.existing);
        onAdded(res.job.id);
      },
      (e) => {
        setBusy(false);
        // The program's refusal names the scheme, which the page's error
        // reading would take for a technical text and hide.
        setError(linkRefusals.has(errorText(e)) ? w.badLink : errorSentence(e, lang));
      },
    );
  };

  return (
    <form
      className="add-job"
      aria-label={w.addTitle}
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
    >
      <h2>{w.addTitle}</h2>
      <label>
        {w.title}
        <input name="title" value={input.title} maxLength={200} onChange={set("title")} />
      </label>
      <label>
        {w.company}
        <input name="company" value={input.company} maxLength={200} onChange={set("company")} />
      </label>
      <label>
        {w.url}
        <input name="url" type="url" inputMode="url" value={input.url} onChange={set("url")} />
      </label>
      <label>
        {w.location}
        <input name="location" value={input.location} maxLength={200} onChange={set("location")} />
      </label>
      <label>
        {w.description}
        <textarea name="description" rows={8} value={input.description} onChange={set("description")} />
      </label>
      <p className="hint">{w.descriptionHint}</p>
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
      {note && <p role="status">{note}</p>}
      <div className="form-actions">
        <button type="submit" className="primary" data-action="add-job" disabled={busy}>
          {busy ? w.adding : w.add}
        </button>
        <button type="button" className="secondary" onClick={onClose}>
          {w.close}
        </button>
      </div>
    </form>
  );
}

// ---- a job's questions and their answers ----

export function QuestionsPanel({ jobId, lang }: { jobId: string; lang: Lang }) {
  const w = words[lang];
  const [items, setItems] = useState<ManualAnswer[]>([]);
  const [pasted, setPasted] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState<WriteAnswersResult | null>(null);
  const [writing, setWriting] = useState(false);
  const show = useCallback((e: unknown) => setError(errorSentence(e, lang)), [lang]);

  const load = useCallback(() => {
    call<unknown>("GetManualAnswers", jobId).then((l) => setItems(manualAnswers(l)), show);
  }, [jobId, show]);
  useEffect(load, [load]);

  const replace = (a: ManualAnswer) => setItems((list) => list.map((x) => (x.id === a.id ? a : x)));
  const add = () => {
    setError(null);
    call<unknown>("AddManualQuestions", jobId, pasted).then((l) => {
      setItems(manualAnswers(l));
      setPasted("");
    }, show);
  };
  const write = (name: "WriteManualAnswers" | "DraftCommonAnswers", ids?: number[]) => {
    setWriting(true);
    setError(null);
    setRound(null);
    const args: unknown[] = name === "WriteManualAnswers" ? [jobId, ids ?? []] : [jobId];
    call<unknown>(name, ...args).then(
      (r) => {
        setWriting(false);
        const res = writeResult(r);
        setItems(res.answers);
        setRound(res);
      },
      (e) => {
        setWriting(false);
        show(e);
        load();
      },
    );
  };

  return (
    <div className="questions" data-job={jobId}>
      <label className="paste">
        {w.paste}
        <textarea name="pasted" rows={5} value={pasted} onChange={(e) => setPasted(e.target.value)} />
      </label>
      <div className="form-actions">
        <button type="button" data-action="add-questions" disabled={!pasted.trim()} onClick={add}>
          {w.addQuestions}
        </button>
        <button type="button" className="primary" data-action="write-all" disabled={writing} onClick={() => write("WriteManualAnswers")}>
          {writing ? w.writing : w.writeAll}
        </button>
        <button type="button" data-action="draft-common" disabled={writing} onClick={() => write("DraftCommonAnswers")}>
          {w.common}
        </button>
      </div>
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
      {round && <RoundReport round={round} lang={lang} />}
      {items.length === 0 ? (
        <p className="placeholder">{w.noQuestions}</p>
      ) : (
        <ol className="question-list">
          {items.map((q) => (
            <QuestionRow
              key={q.id}
              q={q}
              jobId={jobId}
              lang={lang}
              writing={writing}
              onChanged={replace}
              onRemoved={() => setItems((list) => list.filter((x) => x.id !== q.id))}
              onWrite={() => write("WriteManualAnswers", [q.id])}
              onError={show}
            />
          ))}
        </ol>
      )}
    </div>
  );
}

function RoundReport({ round, lang }: { round: WriteAnswersResult; lang: Lang }) {
  const w = words[lang];
  return (
    <div className="round-report" data-round={round.stopped ? "stopped" : "done"}>
      <p role="status">{w.wrote(round)}</p>
      {round.stopped && (
        <p className="inline-error" role="alert" data-stopped>
          {w.stopped} {errorSentence(round.stopped, lang) ?? round.stopped}
        </p>
      )}
      {round.failed.length > 0 && (
        <div className="round-failed">
          <p>{w.failed}</p>
          <ul>
            {round.failed.map((f) => (
              <li key={f.id} data-failed={f.id}>
                {f.question}: {errorSentence(f.error, lang) ?? f.error}
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

function QuestionRow(props: {
  q: ManualAnswer;
  jobId: string;
  lang: Lang;
  writing: boolean;
  onChanged: (a: ManualAnswer) => void;
  onRemoved: () => void;
  onWrite: () => void;
  onError: (e: unknown) => void;
}) {
  const { q, jobId, lang, onChanged, onError } = props;
  const w = words[lang];
  const [answer, setAnswer] = useState(q.answer);
  const [limit, setLimit] = useState(String(q.maxLength));
  const [limitError, setLimitError] = useState(false);
  useEffect(() => setAnswer(q.answer), [q.answer]);
  useEffect(() => setLimit(String(q.maxLength)), [q.maxLength]);

  const update = (kind: string, maxLength: number) =>
    call<unknown>("UpdateManualQuestion", jobId, q.id, kind, maxLength).then((a) => {
      const all = manualAnswers([a]);
      if (all[0]) onChanged(all[0]);
    }, onError);
  const commitLimit = () => {
    const n = limitOf(limit);
    setLimitError(n === null);
    if (n !== null && n !== q.maxLength) void update(q.kind, n);
  };
  const save = () =>
    call<unknown>("SaveManualAnswer", jobId, q.id, answer).then((a) => {
      const all = manualAnswers([a]);
      if (all[0]) onChanged(all[0]);
    }, onError);
  const remove = () => call("DeleteManualQuestion", jobId, q.id).then(props.onRemoved, onError);

  const over = q.maxLength > 0 && charCount(answer) > q.maxLength;
  return (
    <li className="question" data-question={q.id} data-source={q.source}>
      <p className="question-text">{q.question}</p>
      <div className="question-settings">
        <label>
          {w.kind}
          <select name="kind" value={q.kind} onChange={(e) => void update(e.target.value, q.maxLength)}>
            <option value="short">{w.short}</option>
            <option value="long">{w.long}</option>
          </select>
        </label>
        <label>
          {w.limit}
          <input name="limit" inputMode="numeric" value={limit} onChange={(e) => setLimit(e.target.value)} onBlur={commitLimit} />
        </label>
      </div>
      {limitError && (
        <p className="inline-error" role="alert">
          {w.badLimit}
        </p>
      )}
      {q.salaryQuestion && <p className="hint">{w.salary}</p>}
      <label>
        {w.answer}
        {q.kind === "long" ? (
          <textarea name="answer" rows={5} value={answer} onChange={(e) => setAnswer(e.target.value)} />
        ) : (
          <input name="answer" value={answer} onChange={(e) => setAnswer(e.target.value)} />
        )}
      </label>
      <p className={over ? "char-count over" : "char-count"} data-count>
        {w.count(charCount(answer), q.maxLength)}
      </p>
      {q.source === "llm" && !q.answer.trim() ? (
        // The AI gave no words: the question waits for the user.
        <p className="marks">
          <span className="badge warn" data-mark="blank">
            {w.leftBlank}
          </span>
        </p>
      ) : (
        (q.source === "llm" || q.needsReview) && (
          <p className="marks">
            {q.source === "llm" && <span className="badge">{w.byAI}</span>}
            {q.source === "llm" && q.needsReview && " "}
            {q.needsReview && <span className="badge warn">{w.review}</span>}
          </p>
        )
      )}
      <div className="form-actions">
        <button type="button" data-action="save-answer" disabled={answer === q.answer} onClick={() => void save()}>
          {w.save}
        </button>
        {!q.salaryQuestion && (
          <button type="button" data-action="write-one" disabled={props.writing} onClick={props.onWrite}>
            {w.writeOne}
          </button>
        )}
        <button type="button" className="link" data-action="remove-question" onClick={() => void remove()}>
          {w.remove}
        </button>
      </div>
    </li>
  );
}

// ---- the answer sheet ----

export function AnswerSheetPanel({ jobId, lang }: { jobId: string; lang: Lang }) {
  const w = words[lang];
  const [items, setItems] = useState<AnswerItem[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState<number | null>(null);
  const load = useCallback(() => {
    call<unknown>("GetAnswerSheet", jobId).then(
      (l) => setItems(answerSheet(l)),
      (e) => setError(errorSentence(e, lang)),
    );
  }, [jobId, lang]);
  useEffect(load, [load]);
  useEffect(() => onEvent("answers:changed", () => load()), [load]);

  const copy = (i: number, value: string) => {
    void navigator.clipboard?.writeText(value).then(
      () => {
        setCopied(i);
        recordApplySignal(jobId, "copy_answers");
      },
      () => {},
    );
  };
  return (
    <div className="answer-sheet" data-job={jobId}>
      <h3>{w.sheet}</h3>
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
      {items && items.length === 0 && <p className="placeholder">{w.sheetEmpty}</p>}
      {items && items.length > 0 && (
        <dl>
          {items.map((it, i) => (
            <div key={i} className="sheet-item" data-source={it.source}>
              <dt>{it.question}</dt>
              <dd>
                <span className="sheet-answer">{it.answer}</span>{" "}
                <span className="badge">{w.sources[it.source] ?? it.source}</span>{" "}
                {it.defaultValue && <span className="badge">{w.assumed}</span>}
                {it.defaultValue && " "}
                {(it.needsReview || it.salaryReview) && (
                  <span className="badge warn">{it.salaryReview ? w.checkSalary : w.review}</span>
                )}
                {(it.needsReview || it.salaryReview) && " "}
                <button type="button" className="link" data-action="copy" onClick={() => copy(i, it.answer)}>
                  {copied === i ? w.copied : w.copy}
                </button>
              </dd>
            </div>
          ))}
        </dl>
      )}
    </div>
  );
}
