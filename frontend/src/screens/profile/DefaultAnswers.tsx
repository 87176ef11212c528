// The answers forms get from the profile as it stands: the standard
// screening questions, each answered from the profile, by the standard
// answer, or by the user's own saved answer.
import { useEffect, useState } from "react";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { bool, list, record, text } from "../../lib/normalize";
import { InlineError } from "../shared/InlineError";

const words = {
  en: {
    title: "What application forms will be answered",
    loading: "Reading your answers…",
    derived: "from your profile",
    standard: "standard answer",
    yours: "your answer",
    none: "no answer yet",
    optional: "optional",
  },
  "pt-BR": {
    title: "O que será respondido nos formulários",
    loading: "Lendo suas respostas…",
    derived: "do seu perfil",
    standard: "resposta padrão",
    yours: "sua resposta",
    none: "sem resposta ainda",
    optional: "opcional",
  },
};

interface Row {
  key: string;
  question: string;
  answer: string;
  optional: boolean;
  derived: boolean;
  standard: boolean;
}

function rowOf(v: unknown): Row {
  const r = record(v);
  return {
    key: text(r.key),
    question: text(r.question),
    answer: text(r.answer),
    optional: bool(r.optional),
    derived: bool(r.derived),
    standard: bool(r.default),
  };
}

// reload: a change that should read the answers again (a saved profile).
export function DefaultAnswers({ lang, reload = 0 }: { lang: Lang; reload?: number }) {
  const w = words[lang];
  const [rows, setRows] = useState<Row[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    call<unknown>("DefaultAnswers").then(
      (v) => live && setRows(list(v, rowOf)),
      (e) => live && setError(errorSentence(e, lang)),
    );
    return () => {
      live = false;
    };
  }, [lang, reload]);
  const whence = (r: Row) => (r.answer.trim() === "" ? w.none : r.derived ? w.derived : r.standard ? w.standard : w.yours);
  return (
    <section className="default-answers" aria-label={w.title}>
      <h3>{w.title}</h3>
      {rows === null && !error && <p className="muted">{w.loading}</p>}
      <dl>
        {rows?.map((r) => (
          <div key={r.key || r.question} data-default-answer={r.key}>
            <dt>
              {r.question || r.key}
              {r.optional && <span className="muted"> · {w.optional}</span>}
            </dt>
            <dd>
              {r.answer.trim() !== "" && <span className="answer">{r.answer}</span>}{" "}
              <span className="muted" data-whence>({whence(r)})</span>
            </dd>
          </div>
        ))}
      </dl>
      <InlineError text={error} />
    </section>
  );
}
