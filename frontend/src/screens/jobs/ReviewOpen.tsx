// What keeps a review from being sent: the required fields still open
// (each named, with where to answer them) or a review that no longer
// counts. The profile may answer some of them by now (an answer saved in
// the question inbox): "FieldAnswersNow" says which, as the send's fill
// would take them.
import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import type { Lang } from "../../lib/errors";
import { bool, list, record, text } from "../../lib/normalize";
import { ApplyRunView, openFields } from "./apply-data";

const words = {
  en: {
    open: "Not ready to send. Still open:",
    where: "Answer them in the question inbox (Profile → Answers), then send from here.",
    whereKept: "Answer them in the question inbox (Profile → Answers), or change them in the form in the apply browser and read your changes from it, then send from here.",
    invalidated: "This review no longer counts: the site's form changed since. Run the dry run again before sending.",
  },
  "pt-BR": {
    open: "Ainda não pode ser enviada. Em aberto:",
    where: "Responda-os na caixa de perguntas (Perfil → Respostas) e depois envie daqui.",
    whereKept: "Responda-os na caixa de perguntas (Perfil → Respostas), ou mude-os no formulário do navegador de candidaturas e leia suas mudanças de lá, e depois envie daqui.",
    invalidated: "Esta revisão não vale mais: o formulário do site mudou desde então. Simule de novo antes de enviar.",
  },
};

const reviewKey = (r: ApplyRunView) => `${r.jobId}:${r.id}`;

// What a review asks the profile about: its open fields and the AI drafts
// that wait for the user (a confirmed one loses its marker).
const askedNow = (r: ApplyRunView) => [...r.open, ...r.awaiting.filter((a) => !r.open.some((o) => o.index === a.index))];

// The open fields and AI drafts of each review that the profile answers
// now, by review; a review not read yet has none (its fields count as open).
export function useAnsweredNow(reviews: ApplyRunView[]): (r: ApplyRunView) => ReadonlySet<string> {
  const [answered, setAnswered] = useState<Record<string, Set<string>>>({});
  const [version, setVersion] = useState(0);
  useEffect(() => onEvent("answers:changed", () => setVersion((n) => n + 1)), []);
  const asked = reviews.filter((r) => askedNow(r).length > 0);
  const key = asked.map((r) => `${reviewKey(r)}:${askedNow(r).map((o) => o.label).join("\u0000")}`).join("\n");
  useEffect(() => {
    let live = true;
    for (const r of asked) {
      call<unknown>("FieldAnswersNow", r.jobId, r.asked).then(
        (v) => {
          if (!live) return;
          const now = list(v, record);
          const got = new Set(askedNow(r).filter((o) => bool(now[o.index]?.answered) && text(now[o.index]?.value).trim() !== "").map((o) => o.label));
          setAnswered((old) => ({ ...old, [reviewKey(r)]: got }));
        },
        // Unread, the fields stay open: no send is offered on a guess.
        () => undefined,
      );
    }
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, version]);
  return (r) => answered[reviewKey(r)] ?? new Set();
}

export function ReviewOpenNote({ lang, r, answered }: { lang: Lang; r: ApplyRunView; answered: ReadonlySet<string> }) {
  const w = words[lang];
  if (r.mode !== "dry_run" || r.error !== "") return null;
  if (r.invalidated) {
    return (
      <p className="inline-error" data-review-invalidated="">
        {w.invalidated}
      </p>
    );
  }
  const open = openFields(r, answered);
  if (open.length === 0) return null;
  return (
    <div className="apply-open" data-review-open={open.length}>
      <p>{w.open}</p>
      <ul>
        {open.map((label) => (
          <li key={label} data-open-field={label}>
            {label}
          </li>
        ))}
      </ul>
      <p>{r.keptOpen ? w.whereKept : w.where}</p>
    </div>
  );
}
