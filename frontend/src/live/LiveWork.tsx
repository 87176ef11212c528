// The controls that work the shown live tab: take it over and hand it
// back, move it to its own window, save the answers typed into it, sign in
// where the site stopped at a sign-in wall; a field's fill and confirm with
// its offered answers; and the answer to the page's request for a file.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorSentence, Lang } from "../lib/errors";
import { SiteSignIn } from "../screens/shared/SiteSignIn";
import { signInFor } from "../screens/shared/signin-data";
import type { SignInProgress } from "../screens/shared/signin-data";
import { sounds } from "../services";
import type { LiveSource } from "./source";
import type { Field, TabState } from "./types";
import { choices, closedBySignIn, fillOutcomeOf, isFileField, offered, savedLabels, startValue, tabWork } from "./work-data";
import { workTexts } from "./work-texts";

// One call at a time per control, with its failure shown beside it.
function useAct(lang: Lang) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const act = (p: () => Promise<unknown>, done: (x: unknown) => string | null = () => null) => {
    setBusy(true);
    setError(null);
    setNote(null);
    return p()
      .then(
        (x) => setNote(done(x)),
        (e) => setError(errorSentence(e, lang)),
      )
      .finally(() => setBusy(false));
  };
  return { busy, error, note, act };
}

function Said({ error, note }: { error: string | null; note: string | null }) {
  return (
    <>
      {error && (
        <p className="inline-error" role="alert" data-work-error="">
          {error}
        </p>
      )}
      {note && (
        <p className="live-note" role="status" data-work-note="">
          {note}
        </p>
      )}
    </>
  );
}

export function TabControls({
  lang,
  source,
  tab,
  state,
  board,
  tabs,
  onSignIn,
}: {
  lang: Lang;
  source: LiveSource;
  tab: string;
  state: TabState | undefined;
  board: string;
  // Every tab of the view with its phase: a sign-in closes them all.
  tabs: { jobId: string; phase: string }[];
  // Hears a sign-in started here from its click on, and its start refused.
  onSignIn?: (p: SignInProgress) => void;
}) {
  const w = workTexts[lang];
  const { busy, error, note, act } = useAct(lang);
  const phase = state?.phase ?? "";
  const can = tabWork(phase, state?.wall ?? "");
  const taken = phase === "takeover";
  // A sign-in started at the wall outlives the wall: the program closes the
  // live view for the sign-in window (the tab turns "closed"), and its
  // progress, "I'm signed in" and Cancel stay until it has ended and after.
  const [signingIn, setSigningIn] = useState(false);
  const lastStep = useRef<SignInProgress["step"]>("idle");
  const followSignIn = useCallback(
    (p: SignInProgress) => {
      if (p.step !== "idle") setSigningIn(true);
      if (p.step === "started" || (p.step === "idle" && lastStep.current === "started")) onSignIn?.(p);
      lastStep.current = p.step;
    },
    [onSignIn],
  );
  const host = state?.host ?? "";
  const url = state?.url ?? "";
  // The wall's own page, kept once a sign-in started there.
  const [wallURL, setWallURL] = useState(url);
  useEffect(() => {
    if (!signingIn && url) setWallURL(url);
  }, [signingIn, url]);
  return (
    <div className="live-work" data-live-work={tab}>
      <div className="live-work-actions">
        <button
          type="button"
          className="secondary"
          data-action={taken ? "live-hand-back" : "live-takeover"}
          disabled={busy}
          onClick={() => void act(() => source.bind("LiveTakeover", tab, !taken))}
        >
          {taken ? w.handBack : w.takeover}
        </button>
        <button type="button" className="secondary" data-action="live-save-answers" disabled={busy || !can.save} onClick={() =>
          void act(() => source.bind("LiveSaveAnswers", tab), (x) => {
            const labels = savedLabels(x);
            return labels.length > 0 ? w.saved(labels) : w.nothingToSave;
          })
        }>
          {w.saveAnswers}
        </button>
        <button type="button" className="secondary" data-action="live-pop-out" disabled={busy} onClick={() => void act(() => source.bind("LivePopOut", tab))}>
          {w.popOut}
        </button>
      </div>
      {((phase === "wall" && state?.wall === "sign_in") || signingIn) && (
        <div className="live-signin" data-live-signin={tab}>
          <p>{phase === "closed" ? w.signInViewClosed : w.signInWall}</p>
          {!signingIn && phase !== "closed" && <SignInCloses lang={lang} tabs={tabs} tab={tab} />}
          <SiteSignIn lang={lang} kinds={[signInFor(board, host)]} address={wallURL} onProgress={followSignIn} />
        </div>
      )}
      <Said error={error} note={note} />
    </div>
  );
}

// Said beside the sign-in's buttons before it starts: the sign-in window
// takes the apply browser, so every live tab closes, finished forms too.
function SignInCloses({ lang, tabs, tab }: { lang: Lang; tabs: { jobId: string; phase: string }[]; tab: string }) {
  const { open, waiting } = closedBySignIn(tabs, tab);
  return (
    <p className="live-note" data-signin-closes={open}>
      {workTexts[lang].signInCloses(open, waiting)}
    </p>
  );
}

export function FieldWork({
  lang,
  source,
  tab,
  field,
  state,
}: {
  lang: Lang;
  source: LiveSource;
  tab: string;
  field: Field;
  state: TabState | undefined;
}) {
  const w = workTexts[lang];
  const { busy, error, note, act } = useAct(lang);
  const [value, setValue] = useState(() => startValue(field));
  const [remember, setRemember] = useState(true);
  // A new value from the page (a carried answer, a refill) shows at once.
  useEffect(() => {
    if (field.value) setValue(field.value);
  }, [field.value]);
  const can = tabWork(state?.phase ?? "", state?.wall ?? "");
  const list = choices(field);
  const offers = offered(field);
  const filled = (x: unknown) => {
    sounds.play("fill", tab);
    const o = fillOutcomeOf(x);
    return o.batch ? w.carried : o.remembered ? w.remembered : w.filled;
  };
  const attach = (choice: string) =>
    void act(
      () => source.bind("LiveAttachFile", tab, field.ref, choice),
      () => {
        sounds.play("fill", tab);
        return w.attached;
      },
    );

  return (
    <div className="live-field-work" data-field-work={field.ref}>
      {!can.page && <p className="muted">{w.waitForFill}</p>}
      {field.origin?.kind === "propagated" && (
        <p className="muted" data-field-origin={field.origin.batch}>
          {w.carriedFrom(field.origin.fromCompany)}
        </p>
      )}
      {isFileField(field) ? (
        <div className="live-field-attach">
          <button type="button" className="secondary" data-action="attach-resume" disabled={busy || !can.page} onClick={() => attach("resume")}>
            {w.attachResume}
          </button>
          <button type="button" className="secondary" data-action="attach-letter" disabled={busy || !can.page} onClick={() => attach("letter")}>
            {w.attachLetter}
          </button>
          <button type="button" className="secondary" data-action="attach-pick" disabled={busy || !can.page} onClick={() => attach("pick")}>
            {w.attachPick}
          </button>
        </div>
      ) : (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void act(() => source.bind("LiveFill", tab, field.ref, value, remember), filled);
          }}
        >
          <label>
            {w.value}
            {list.length > 0 ? (
              <select name="liveValue" value={value} onChange={(e) => setValue(e.target.value)}>
                <option value="">{w.choose}</option>
                {list.map((o) => (
                  <option key={o} value={o}>
                    {o}
                  </option>
                ))}
              </select>
            ) : field.fieldType === "textarea" ? (
              <textarea name="liveValue" value={value} rows={3} onChange={(e) => setValue(e.target.value)} />
            ) : (
              <input name="liveValue" value={value} onChange={(e) => setValue(e.target.value)} />
            )}
          </label>
          {offers.length > 0 && (
            <div className="live-offers" aria-label={w.offered}>
              <span className="muted">{w.offered}</span>
              {offers.map((s) => (
                <button key={s.value} type="button" className="link" data-offer={s.source} onClick={() => setValue(s.value)}>
                  {s.value} <span className="muted">({s.source === "other_tab" ? w.fromTab(s.from) : (w.sources[s.source] ?? s.source)})</span>
                </button>
              ))}
            </div>
          )}
          <label className="check">
            <input type="checkbox" name="liveRemember" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
            {w.remember}
          </label>
          <div className="live-field-buttons">
            <button type="submit" className="primary" data-action="live-fill" disabled={busy || !can.page || !value.trim()}>
              {w.fill}
            </button>
            <button
              type="button"
              className="secondary"
              data-action="live-confirm"
              title={w.confirmHint}
              disabled={busy || !can.page}
              onClick={() =>
                void act(
                  () => source.bind("LiveConfirm", tab, field.ref),
                  () => {
                    sounds.play("fill", tab);
                    return w.filled;
                  },
                )
              }
            >
              {w.confirm}
            </button>
          </div>
        </form>
      )}
      <Said error={error} note={note} />
    </div>
  );
}

// The page asked for a file for one of its fields: the user answers with
// the tailored résumé, the cover letter or a file of their choosing.
export function FileRequest({ lang, source, tab, fieldRef }: { lang: Lang; source: LiveSource; tab: string; fieldRef: string }) {
  const w = workTexts[lang];
  const { busy, error, act } = useAct(lang);
  const attach = (choice: string) =>
    void act(
      () => source.bind("LiveAttachFile", tab, fieldRef, choice),
      () => {
        sounds.play("fill", tab);
        source.clearFileChooser();
        return null;
      },
    );
  return (
    <>
      <button type="button" className="primary" data-action="file-pick" disabled={busy} onClick={() => attach("pick")}>
        {w.attachPick}
      </button>
      <button type="button" className="secondary" data-action="file-resume" disabled={busy} onClick={() => attach("resume")}>
        {w.attachResume}
      </button>
      <button type="button" className="secondary" data-action="file-letter" disabled={busy} onClick={() => attach("letter")}>
        {w.attachLetter}
      </button>
      {error && (
        <span className="inline-error" role="alert" data-file-error="">
          {error}
        </span>
      )}
    </>
  );
}
