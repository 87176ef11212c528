// How many questions wait in the inbox, shown on the rail beside Profile;
// nothing when none wait or the program cannot say yet (still starting).
import { useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import type { Lang } from "../../lib/errors";
import { questionInbox } from "./answers-data";
import { answerTexts } from "./answers-text";

export function useOpenQuestions(): number {
  const [n, setN] = useState(0);
  useEffect(() => {
    let live = true;
    let retry: ReturnType<typeof setTimeout> | undefined;
    // One read at a time: changes that come while one runs (a run moving
    // many jobs) make one more read after it, not one each.
    let reading = false;
    let again = false;
    // A failed read (the program still starting, say) keeps the last count
    // and is tried again a little later, a few times.
    const load = (tries = 10) => {
      clearTimeout(retry);
      if (reading) {
        again = true;
        return;
      }
      reading = true;
      const done = () => {
        reading = false;
        if (again && live) {
          again = false;
          load();
        }
      };
      void call<unknown>("GetQuestionInbox").then(
        (v) => {
          if (live) setN(questionInbox(v).questions.length);
          done();
        },
        () => {
          if (live && tries > 0 && !again) retry = setTimeout(() => load(tries - 1), 3000);
          done();
        },
      );
    };
    load();
    const offs = [onEvent("answers:changed", () => load()), onEvent("jobs:changed", () => load())];
    return () => {
      live = false;
      clearTimeout(retry);
      offs.forEach((off) => off());
    };
  }, []);
  return n;
}

// The count beside Profile; its label says which tab holds the questions.
export function OpenQuestionsBadge({ lang, n }: { lang: Lang; n: number }) {
  if (n === 0) return null;
  const says = answerTexts[lang].openCount(n);
  return (
    <span className="rail-count" data-open-questions={n} title={says} aria-label={says}>
      {n}
    </span>
  );
}
