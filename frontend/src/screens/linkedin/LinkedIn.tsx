// The LinkedIn screen: one section per tab, and above them the assist
// mode's state (the step open in the user's LinkedIn window, a pause after
// a LinkedIn warning with its reason). A tab without a section yet says
// what it will hold. Each tab lists its sections in `sections`, in the order
// shown, so a section is added to a tab without touching the others.
import { type ComponentType, useCallback, useEffect, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, type Lang } from "../../lib/errors";
import { texts } from "../../lib/i18n";
import { InlineError } from "../shared/InlineError";
import { assistOf, type LinkedInAssist, pauseHolds } from "./linkedin-data";
import { linkedInText, shownDate } from "./linkedin-text";
import { stepMessage } from "./step-message";
import type { SectionProps } from "./linkedin-types";
import { LinkedInOutreach } from "./LinkedInOutreach";
import { LinkedInJobIntake } from "./LinkedInReads";
import { LinkedInProfile } from "./LinkedInProfile";
import { LinkedInProfileItems } from "./LinkedInProfileItems";
import { LinkedInRecruiters } from "./LinkedInRecruiters";
import { LinkedInStats } from "./LinkedInStats";

const sections: Record<string, ComponentType<SectionProps>[]> = {
  profile: [LinkedInProfile, LinkedInProfileItems],
  recruiters: [LinkedInRecruiters],
  outreach: [LinkedInOutreach],
  jobs: [LinkedInJobIntake],
  stats: [LinkedInStats],
};

// The assist-mode state, kept fresh by "linkedin:assist". A failed read is
// worded in the page's language and goes once a later read or the
// program's announcement brings the state.
export function useAssist(lang: Lang): [LinkedInAssist | null, (a: LinkedInAssist) => void, () => void, string | null] {
  const [assist, setAssist] = useState<LinkedInAssist | null>(null);
  const [error, setError] = useState<unknown>(null);
  const refresh = useCallback(() => {
    call<unknown>("GetLinkedInAssist").then((v) => {
      setError(null);
      setAssist(assistOf(v));
    }, setError);
  }, []);
  useEffect(() => {
    refresh();
    return onEvent("linkedin:assist", (v) => {
      setError(null);
      setAssist(assistOf(v));
    });
  }, [refresh]);
  return [assist, setAssist, refresh, error ? (errorSentence(error, lang) ?? null) : null];
}

export function LinkedIn({ lang, tab }: { lang: Lang; tab: string }) {
  const [assist, setAssist, refresh, readError] = useAssist(lang);
  const shown = sections[tab] ?? [];
  const s = texts[lang].screens.linkedin;
  return (
    <div className="linkedin" data-linkedin-tab={tab}>
      <AssistStatus lang={lang} assist={assist} setAssist={setAssist} />
      <InlineError text={readError} />
      {shown.length > 0 ? (
        shown.map((Section, i) => <Section key={i} lang={lang} assist={assist} refresh={refresh} setAssist={setAssist} />)
      ) : (
        <div className="placeholder" data-placeholder="linkedin">
          <p>{s.tabs?.[tab]?.holds ?? s.holds}</p>
        </div>
      )}
    </div>
  );
}

// The step open in the LinkedIn window and the pause, with what the user
// can do about them.
function AssistStatus({ lang, assist, setAssist }: { lang: Lang; assist: LinkedInAssist | null; setAssist: (a: LinkedInAssist) => void }) {
  const t = linkedInText[lang];
  const [error, setError] = useState<string | null>(null);
  if (!assist) return null;
  const step = assist.step;
  const block = assist.blocked;
  const message = step ? stepMessage(step.phase, step.message ?? "", lang) : null;
  const clear = () => {
    setError(null);
    call<unknown>("ClearLinkedInAssist").then(
      (v) => setAssist(assistOf(v)),
      (e) => setError(errorSentence(e, lang)),
    );
  };
  const stop = () => {
    setError(null);
    call<unknown>("StopLinkedInAssist").catch((e) => setError(errorSentence(e, lang)));
  };
  return (
    <>
      {block && pauseHolds(block, Date.now()) && (
        <section className="linkedin-pause" data-pause={block.kind} role="status" aria-label={t.pause}>
          <h2>{t.pause}</h2>
          <p data-field="pause-message">{block.message}</p>
          {block.until && <p>{t.pauseUntil(shownDate(block.until, lang))}</p>}
          {!block.acknowledged && (
            <button type="button" data-action="acknowledge-pause" onClick={clear}>
              {t.acknowledge}
            </button>
          )}
        </section>
      )}
      {step && (
        <section className="linkedin-step" data-step-phase={step.phase} data-step-active={step.active ? "yes" : "no"} aria-label={t.step}>
          <p data-field="phase">{t.phases[step.phase] ?? step.phase}</p>
          {message && <p data-field="step-message">{message}</p>}
          {step.phase === "fallback" && <p>{step.copied ? t.copied : t.notCopied}</p>}
          {step.active ? (
            <button type="button" data-action="stop-step" onClick={stop}>
              {t.stop}
            </button>
          ) : (
            <button type="button" data-action="clear-step" onClick={clear}>
              {t.clear}
            </button>
          )}
        </section>
      )}
      <InlineError text={error} />
    </>
  );
}
