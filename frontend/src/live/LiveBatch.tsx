// The Jobs screen's live batch: the chosen jobs open in live tabs (at most
// four, two filling at once, the rest waiting in a queue), each tab's phase,
// the answers carried from one tab to the others with their undo, and the
// shown tab's save for later and send.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { onEvent } from "../lib/backend";
import { call } from "../lib/calls";
import { errorSentence, Lang } from "../lib/errors";
import {
  addCarried,
  admissionOf,
  Carried,
  carriedOf,
  dropTabCarried,
  Gate,
  gateOf,
  PageAnswer,
  PageChange,
  namesFields,
  notInBatch,
  openTabs,
  reasonOf,
  Refusal,
  tabActions,
  tabCounts,
  undoCarried,
  updateCarried,
} from "./batch-data";
import { batchTexts } from "./batch-texts";
import { liveDeps, LiveView } from "./LiveView";
import { AppLive, LiveSource } from "./source";
import { liveTexts } from "./texts";
import { sounds } from "../services";
import type { Session } from "./types";
import type { Surface } from "./wire";
import { afterHandoff, afterStart, handoffOf, NoSignIn, running, SignInProgress } from "../screens/shared/signin-data";
import { usePanelShown } from "./presence";

const connect = (s: Surface) => call<Session>("LiveConnect", s.width, s.height, s.ratio);

// How a field the tab shows otherwise than it was filled came to differ:
// added in the tab, cut short by the page (a length limit keeps the start
// of what was filled), the AI's draft so cut, or changed.
type ChangeKind = "added" | "cut" | "ai_cut" | "changed";

function changeOf(c: PageChange, fields: { ref: string; source?: string }[]): ChangeKind {
  if (c.added) return "added";
  const cut = c.value.trim() !== "" && c.value.length < c.filled.length && c.filled.startsWith(c.value);
  if (!cut) return "changed";
  return fields.find((f) => f.ref === c.ref)?.source === "llm" ? "ai_cut" : "cut";
}

function changeMark(c: PageChange, fields: { ref: string; source?: string }[], w: (typeof batchTexts)["en"]): string {
  switch (changeOf(c, fields)) {
    case "added":
      return w.addedHere;
    case "cut":
      return w.cutByPage(c.filled);
    case "ai_cut":
      return w.aiCutByPage(c.filled);
    default:
      return w.filledWas(c.filled);
  }
}

export function LiveBatch({
  lang,
  selected,
  titles,
  onChanged,
}: {
  lang: Lang;
  selected: string[];
  titles: Record<string, string>;
  onChanged: () => void;
}) {
  const w = batchTexts[lang];
  const [open, setOpen] = useState(false);
  const [first, setFirst] = useState<string[]>([]);
  // Tabs still running from before (the user went to another screen, or
  // opened a job's page) bring the panel back as they stand.
  useEffect(() => {
    let live = true;
    call<{ tabs?: { tabs?: { phase: string }[] } }>("LiveTabs").then(
      (st) => {
        if (live && openTabs(st?.tabs?.tabs ?? []) > 0) setOpen(true);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  if (!open)
    return selected.length > 0 ? (
      <div className="live-batch-start">
        <button
          type="button"
          className="secondary"
          data-action="live-batch"
          onClick={() => {
            setFirst(selected);
            setOpen(true);
          }}
        >
          {w.open(selected.length)}
        </button>
      </div>
    ) : null;
  return <LiveBatchPanel lang={lang} first={first} selected={selected} titles={titles} onChanged={onChanged} onClosed={() => setOpen(false)} />;
}

function LiveBatchPanel({
  lang,
  first,
  selected,
  titles,
  onChanged,
  onClosed,
}: {
  lang: Lang;
  first: string[];
  selected: string[];
  titles: Record<string, string>;
  onChanged: () => void;
  onClosed: () => void;
}) {
  const w = batchTexts[lang];
  const lt = liveTexts[lang];
  const source = useMemo(() => new LiveSource(liveDeps(connect), AppLive), []);
  const snap = useSyncExternalStore(source.subscribe, source.snapshot);
  usePanelShown();
  const [refused, setRefused] = useState<Refusal[]>([]);
  const [carried, setCarried] = useState<Carried[]>([]);
  const [error, setError] = useState<string | null>(null);
  // A send the gate let through, waiting for the user's yes: the tab and
  // what the panel shows of it (the changes in the page and their digest,
  // which the send carries).
  const [confirming, setConfirming] = useState<{ tab: string; gate: Gate } | null>(null);
  // A send the gate held back: the tab and what holds it.
  const [held, setHeld] = useState<{ tab: string; text: string; answers: PageAnswer[] } | null>(null);
  // A send refused, said beside the Send pressed: the tab and why.
  const [refusal, setRefusal] = useState<{ tab: string; text: string } | null>(null);
  const [busy, setBusy] = useState(false);
  // The jobs to run once the view is connected (LiveRun needs tab mode):
  // the first ones, and a job filled again in a view opened anew.
  const [pending, setPending] = useState<string[]>(first);
  // The apply browser's sign-in window, from its events: while it runs the
  // browser is its own, and no view can open.
  const [signIn, setSignIn] = useState(NoSignIn);
  const show = useCallback((e: unknown) => setError(errorSentence(e, lang)), [lang]);

  const run = useCallback(
    (ids: string[]) => {
      if (ids.length === 0) return;
      setError(null);
      source.bind("LiveRun", ids).then((r) => {
        setRefused(admissionOf(r).refused);
      }, show);
    },
    [source, show],
  );

  useEffect(() => {
    if (!snap.connected || pending.length === 0) return;
    setPending([]);
    run(pending);
  }, [snap.connected, pending, run]);

  useEffect(
    () =>
      onEvent("google:handoff", (p) => {
        const ev = handoffOf(p);
        if (ev) setSignIn((old) => afterHandoff(old, ev));
      }),
    [],
  );

  // A sign-in started at a tab's wall holds the browser from its click on:
  // the program may end the view before its first event for the window.
  const startedSignIn = useCallback((p: SignInProgress) => setSignIn((old) => afterStart(old, p)), []);

  useEffect(
    () =>
      source.onNotice((n) => {
        if (n.kind !== "propagated") return;
        const ev = carriedOf(n.payload);
        if (ev) setCarried((old) => addCarried(old, ev));
      }),
    [source],
  );
  useEffect(() => onEvent("live:fill-result", () => onChanged()), [onChanged]);

  // Send asks the program's gate first (the same a press of the page's own
  // submit control meets): the confirmation only when it lets the tab
  // send, else what holds it back, with the fields to answer named.
  const present = useCallback(
    (id: string, g: Gate) => {
      const named = [g.open.length > 0 && w.heldBy(g.open), g.unshown.length > 0 && w.notShown(g.unshown)].filter(Boolean);
      if (g.allowed) setConfirming({ tab: id, gate: g });
      else if (named.length > 0) setHeld({ tab: id, text: named.join(" "), answers: g.answers });
      else setRefusal({ tab: id, text: `${w.blockedSend} ${w.reasons[g.reason]}` });
    },
    [w],
  );
  const askSend = useCallback(
    (id: string) => {
      setError(null);
      setHeld(null);
      setRefusal(null);
      setBusy(true);
      source
        .bind("LiveSendCheck", id)
        .then((r) => present(id, gateOf(r)), show)
        .finally(() => setBusy(false));
    },
    [source, show, present],
  );

  // The yes carries what the confirmation showed. Refused, the refusal is
  // said beside Send, and where the tab no longer shows what was confirmed
  // (the page changed, an answer came in) the panel shows it as it is now.
  const sendConfirmed = (c: { tab: string; gate: Gate }) => {
    setConfirming(null);
    setRefusal(null);
    setBusy(true);
    source
      .bind("LiveSubmit", c.tab, c.gate.shown)
      .then(undefined, (e) => {
        setRefusal({ tab: c.tab, text: `${w.blockedSend} ${errorSentence(e, lang)}` });
        return source.bind("LiveSendCheck", c.tab).then((r) => {
          const g = gateOf(r);
          if (g.shown !== "" && g.shown !== c.gate.shown) present(c.tab, g);
        }, () => {});
      })
      .finally(() => {
        setBusy(false);
        onChanged();
      });
  };

  // The user's choice for a field whose inbox answer the tab does not
  // show (the answer put in, or the tab's value kept as the answer), then
  // the gate asked again.
  const choose = (id: string, p: Promise<unknown>) => {
    setBusy(true);
    p.then(
      () => askSend(id),
      (e) => {
        setBusy(false);
        setRefusal({ tab: id, text: errorSentence(e, lang) ?? "" });
      },
    );
  };

  // A tab filled again, or sent, leaves what was said of its last Send
  // behind.
  const stale = (id: string | undefined) => {
    const p = id ? (snap.states[id]?.phase ?? "") : "";
    return p === "launching" || p === "filling" || p === "sent";
  };
  const heldStale = stale(held?.tab);
  const refusalStale = stale(refusal?.tab);
  useEffect(() => {
    if (heldStale) setHeld(null);
  }, [heldStale]);
  useEffect(() => {
    if (refusalStale) setRefusal(null);
  }, [refusalStale]);

  // A user's press of the page's own submit control: the gate's verdict.
  const intent = snap.sendIntent;
  useEffect(() => {
    if (!intent) return;
    // Let through, the gate is asked for what the confirmation shows.
    if (intent.allowed || namesFields(reasonOf(intent.reason))) askSend(intent.tab);
    else setRefusal({ tab: intent.tab, text: `${w.blockedSend} ${w.reasons[reasonOf(intent.reason)]}` });
  }, [intent, w, askSend]);

  const shown = snap.shown;
  const tab = snap.tabs.find((t) => t.jobId === shown);
  const phase = snap.states[shown]?.phase ?? tab?.phase ?? "";
  const can = tabActions(phase);
  const company = (id: string) => snap.tabs.find((t) => t.jobId === id)?.company || titles[id] || id;
  const caption = (id: string) => {
    const t = snap.tabs.find((x) => x.jobId === id) ?? snap.queue.find((x) => x.jobId === id);
    return (t && [t.title, t.company].filter(Boolean).join(" · ")) || titles[id] || id;
  };
  const toAdd = notInBatch(selected, snap.tabs, snap.queue);
  const phases = snap.tabs.map((t) => ({ jobId: t.jobId, phase: snap.states[t.jobId]?.phase ?? t.phase }));
  // A view the program ended (a sign-in window took the apply browser)
  // took its queue with its tabs: nothing has started or waits.
  const ended = snap.lost && phases.length > 0 && phases.every((t) => t.phase === "closed");
  const counts = ended ? { started: 0, queued: 0 } : tabCounts(phases, snap.queue);

  const act = (p: Promise<unknown>, after?: () => void) => {
    setBusy(true);
    setError(null);
    return p
      .then(() => after?.(), show)
      .finally(() => {
        setBusy(false);
        onChanged();
      });
  };

  // A sign-in window ended the view under the tab: the view opens anew (the
  // program's LiveConnect answers first, so a refusal leaves the closed
  // tabs and the sign-in's controls where they are) and the job fills in a
  // new tab of it, in a new batch.
  const refill = (id: string) => {
    setBusy(true);
    setError(null);
    connect(source.currentSurface)
      .then(() => {
        setRefused([]);
        setCarried([]);
        setConfirming(null);
        setPending([id]);
        source.reset();
        return source.connect(source.currentSurface);
      }, show)
      .finally(() => setBusy(false));
  };

  const closeTab = (id: string) =>
    act(source.bind("LiveCloseTab", id), () => {
      setCarried((old) => dropTabCarried(old, id));
      if (confirming?.tab === id) setConfirming(null);
      if (refusal?.tab === id) setRefusal(null);
      if (held?.tab === id) setHeld(null);
    });

  return (
    <section className="live-batch" data-live-batch aria-label={w.panel}>
      <header className="live-batch-head">
        <h3>{w.panel}</h3>
        {toAdd.length > 0 && (
          <button type="button" className="secondary" data-action="live-add" onClick={() => run(toAdd)}>
            {w.add(toAdd.length)}
          </button>
        )}
        <button
          type="button"
          className="secondary"
          data-action="live-close"
          onClick={() => void source.close().catch(() => {}).finally(onClosed)}
        >
          {w.closeView}
        </button>
      </header>
      {counts.started + counts.queued > 0 && (
        <p className="live-admission" role="status" data-admission="">
          {[counts.started > 0 && w.started(counts.started), counts.queued > 0 && w.queuedNow(counts.queued)].filter(Boolean).join(" · ")}
        </p>
      )}
      {refused.length > 0 && (
        <div className="live-refused" role="alert">
          <p>{w.refused}</p>
          <ul>
            {refused.map((r) => (
              <li key={r.jobId} data-refused={r.jobId}>
                {titles[r.jobId] || r.jobId}: {errorSentence(r.message, lang)}
              </li>
            ))}
          </ul>
        </div>
      )}
      {error && (
        <p className="inline-error" role="alert" data-live-error="">
          {error}
        </p>
      )}
      <LiveView lang={lang} connect={connect} shared={source} onSignIn={startedSignIn} />
      <div className="live-batch-work">
        <section className="live-batch-tab" aria-label={w.shownTab}>
          {!tab ? (
            <p>{w.noTab}</p>
          ) : (
            <>
              <h4>
                {caption(tab.jobId)} <span className="live-phase" data-shown-phase={phase}>{lt.phases[phase] ?? phase}</span>
              </h4>
              {phase === "saved" && <p className="live-note">{w.savedNote}</p>}
              {phase === "sent" && <p className="live-note">{w.sentNote}</p>}
              {phase === "error" && snap.states[shown]?.message && <p className="inline-error">{snap.states[shown].message}</p>}
              {held && held.tab === tab.jobId && can.send && (
                <p className="live-note" role="status" data-live-held="">
                  {held.text}
                </p>
              )}
              {held && held.tab === tab.jobId && can.send && held.answers.length > 0 && (
                <ul className="live-answers" data-live-answers="">
                  {held.answers.map((a) => (
                    <li key={a.ref} data-unshown-field={a.ref}>
                      <span className="live-field-label">{a.label}</span>: <span className="live-field-value">{w.tabShows(a.value)}</span>;{" "}
                      <span className="live-field-value">{w.yourAnswer(a.answer)}</span>{" "}
                      <button
                        type="button"
                        className="link"
                        data-action="live-put-answer"
                        disabled={busy}
                        onClick={() => choose(tab.jobId, source.bind("LiveFill", tab.jobId, a.ref, a.answer, false))}
                      >
                        {w.putAnswer}
                      </button>{" "}
                      <button
                        type="button"
                        className="link"
                        data-action="live-keep-tab"
                        disabled={busy || a.value === ""}
                        onClick={() => choose(tab.jobId, source.bind("LiveConfirm", tab.jobId, a.ref))}
                      >
                        {w.keepTabs}
                      </button>
                    </li>
                  ))}
                </ul>
              )}
              <div className="live-batch-actions">
                <button
                  type="button"
                  className="primary"
                  data-action="live-send"
                  disabled={!can.send || busy}
                  onClick={() => askSend(tab.jobId)}
                >
                  {w.send}
                </button>
                {refusal && refusal.tab === tab.jobId && (
                  <span className="inline-error" role="alert" data-live-refused="">
                    {refusal.text}
                  </span>
                )}
                <button
                  type="button"
                  className="secondary"
                  data-action="live-save"
                  disabled={!can.save || busy}
                  onClick={() => void act(source.bind("LiveSaveForLater", tab.jobId))}
                >
                  {w.saveForLater}
                </button>
                <button
                  type="button"
                  className="secondary"
                  data-action="live-rerun"
                  disabled={!(can.rerun || (can.refill && !running(signIn))) || busy}
                  onClick={() => (can.refill ? refill(tab.jobId) : void act(source.bind("LiveRerun", tab.jobId)))}
                >
                  {w.rerun}
                </button>
                {phase === "sent" && (
                  <span className="live-rerun-why" data-live-rerun-why="">
                    {w.sentNoRerun}
                  </span>
                )}
                <button type="button" className="secondary" data-action="live-close-tab" disabled={busy} onClick={() => void closeTab(tab.jobId)}>
                  {w.closeTab}
                </button>
              </div>
            </>
          )}
          {confirming && (
            <div className="live-confirm" role="alertdialog" aria-label={w.confirmSend(caption(confirming.tab))}>
              <p>{w.confirmSend(caption(confirming.tab))}</p>
              {confirming.gate.changed.length > 0 && (
                <div className="live-changed" data-live-changed="">
                  <p>{w.changedTitle}</p>
                  <ul>
                    {confirming.gate.changed.map((c) => (
                      <li key={`${c.ref}-${c.label}`} data-changed-field={c.ref}>
                        <span className="live-field-label">{c.label}</span>:{" "}
                        <span className="live-field-value">{c.value ? `“${c.value}”` : w.nowEmpty}</span>{" "}
                        <span className="live-change-mark" data-change={changeOf(c, snap.fields[confirming.tab] ?? [])}>
                          {changeMark(c, snap.fields[confirming.tab] ?? [], w)}
                        </span>
                      </li>
                    ))}
                  </ul>
                </div>
              )}
              <button
                type="button"
                className="primary"
                data-action="live-confirm-send"
                disabled={busy}
                onClick={() => sendConfirmed(confirming)}
              >
                {w.yesSend}
              </button>
              <button type="button" className="secondary" data-action="live-cancel-send" onClick={() => setConfirming(null)}>
                {w.notYet}
              </button>
            </div>
          )}
        </section>
        <section className="live-batch-queue" aria-label={w.queue}>
          <h4>{w.queue}</h4>
          {snap.queue.length === 0 ? (
            <p>{w.queueEmpty}</p>
          ) : (
            <ol>
              {snap.queue.map((q) => (
                <li key={q.jobId} data-queued={q.jobId}>
                  <span>{caption(q.jobId)}</span>
                  <button type="button" className="link" aria-label={w.removeQueued(caption(q.jobId))} onClick={() => void closeTab(q.jobId)}>
                    ×
                  </button>
                </li>
              ))}
            </ol>
          )}
        </section>
        <section className="live-batch-carried" aria-label={w.carried}>
          <h4>{w.carried}</h4>
          {carried.length === 0 && <p>{w.carriedNone}</p>}
          {carried.map((c) => (
            <article key={c.batch} data-carried={c.batch}>
              <p className="live-carried-head">
                {w.carriedFrom(c.label, c.fromCompany)}
                {c.fills.length > 0 && (
                  <button
                    type="button"
                    className="link"
                    data-action="undo-batch"
                    onClick={() =>
                      void act(source.bind("LiveUndoPropagated", c.batch, "", ""), () => {
                        sounds.play("undo");
                        setCarried((old) => undoCarried(old, c.batch));
                      })
                    }
                  >
                    {w.undoAll}
                  </button>
                )}
              </p>
              <ul>
                {c.fills.map((f) => (
                  <li key={`f-${f.jobId}-${f.ref}`} data-carried-fill={`${f.jobId}:${f.ref}`}>
                    {w.filledIn(f.company || company(f.jobId), f.value)}{" "}
                    <button
                      type="button"
                      className="link"
                      data-action="undo-field"
                      onClick={() =>
                        void act(source.bind("LiveUndoPropagated", c.batch, f.jobId, f.ref), () => {
                          sounds.play("undo");
                          setCarried((old) => undoCarried(old, c.batch, f.jobId, f.ref));
                        })
                      }
                    >
                      {w.undo}
                    </button>
                  </li>
                ))}
                {c.pending.map((p) => (
                  <li key={`p-${p.jobId}`} data-carried-pending={p.jobId}>
                    {w.waitingFor(p.company || company(p.jobId))}
                  </li>
                ))}
                {c.updatable.map((u) => (
                  <li key={`u-${u.jobId}-${u.ref}`} data-carried-updatable={`${u.jobId}:${u.ref}`}>
                    {w.olderIn(u.company || company(u.jobId))}
                  </li>
                ))}
              </ul>
              {c.updatable.length > 0 && (
                <button
                  type="button"
                  className="secondary"
                  data-action="update-batch"
                  onClick={() =>
                    void act(source.bind("LiveUpdatePropagated", c.batch), () => setCarried((old) => updateCarried(old, c.batch)))
                  }
                >
                  {w.update}
                </button>
              )}
            </article>
          ))}
        </section>
      </div>
    </section>
  );
}
