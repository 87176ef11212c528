// The live view: the tabs strip with each tab's phase, site icon and
// thumbnail, the live picture of the shown tab (which takes the user's
// pointer, wheel and keys when the tab may be worked), and the shown tab's
// field list. Its session comes from an injected connect call.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { getBackend, onEvent } from "../lib/backend";
import type { Lang } from "../lib/errors";
import { AppLive, LiveChannel, LiveDeps, LiveSource, Picture, SocketLike } from "./source";
import { batchTexts } from "./batch-texts";
import { liveTexts } from "./texts";
import { FieldWork, FileRequest, TabControls } from "./LiveWork";
import type { SignInProgress } from "../screens/shared/signin-data";
import { phaseSound } from "./work-data";
import { workTexts } from "./work-texts";
import { sounds } from "../services";
import type { Field, Session, TabInfo } from "./types";
import { pageToCanvas, surfaceFor, Surface } from "./wire";

// The default way of reaching the program: its bindings and events through
// the back end, a real WebSocket (or the mock's fake), the browser's decoder.
export function liveDeps(connect: (s: Surface) => Promise<Session>): LiveDeps {
  let open: ((url: string) => SocketLike) | null = null;
  void getBackend().then((b) => {
    open = b.openSocket ?? null;
  });
  return {
    connect: async (s) => {
      const b = await getBackend();
      open = b.openSocket ?? null;
      return connect(s);
    },
    call: async (name, args) => (await getBackend()).call(name, args),
    on: onEvent,
    open: (url) => (open ? open(url) : (new WebSocket(url) as unknown as SocketLike)),
    decode: async (jpeg): Promise<Picture> => {
      const bmp = await createImageBitmap(new Blob([jpeg as BlobPart], { type: "image/jpeg" }));
      return { source: bmp, close: () => bmp.close() };
    },
    thumbURL: (jpeg) => URL.createObjectURL(new Blob([jpeg as BlobPart], { type: "image/jpeg" })),
    releaseURL: (url) => URL.revokeObjectURL(url),
    now: () => performance.now(),
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
    frame: (fn) => requestAnimationFrame(() => fn()),
  };
}

function tabCaption(t: TabInfo): string {
  return [t.title, t.company].filter(Boolean).join(" · ") || t.host || t.jobId;
}

export function LiveView({
  lang,
  connect,
  channel = AppLive,
  readOnly = false,
  shared,
  onSignIn,
}: {
  lang: Lang;
  connect: (s: Surface) => Promise<Session>;
  channel?: LiveChannel;
  readOnly?: boolean;
  // A source the caller also reads (the live batch panel); absent, the
  // view makes its own.
  shared?: LiveSource;
  // Hears a sign-in started at a tab's wall (see TabControls).
  onSignIn?: (p: SignInProgress) => void;
}) {
  const t = liveTexts[lang];
  const source = useMemo(() => shared ?? new LiveSource(liveDeps(connect), channel), [shared, connect, channel]);
  source.readOnly = readOnly;
  const snap = useSyncExternalStore(source.subscribe, source.snapshot);
  const stage = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const keys = useRef<HTMLTextAreaElement>(null);
  const composing = useRef(false);
  const [box, setBox] = useState({ w: 0, h: 0 });
  // The field being worked from the panel; only the application tabs'
  // view, and only where the user may act, offers the controls.
  const [working, setWorking] = useState<string | null>(null);
  const work = channel === AppLive && !readOnly;
  const phasesBefore = useRef<Record<string, string>>({});

  useEffect(() => {
    const el = stage.current;
    if (!el) return;
    source.attachCanvas(canvas.current);
    let first = true;
    const measure = () => {
      const r = el.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) return;
      const s = surfaceFor(r.width, r.height, window.devicePixelRatio || 1);
      if (first) {
        first = false;
        void source.connect(s);
      } else source.resize(s);
      const c = canvas.current?.getBoundingClientRect();
      setBox({ w: c?.width ?? 0, h: c?.height ?? 0 });
    };
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    measure();
    const wheel = (e: WheelEvent) => {
      e.preventDefault();
      source.wheel(e);
    };
    const c = canvas.current;
    c?.addEventListener("wheel", wheel, { passive: false });
    return () => {
      ro.disconnect();
      c?.removeEventListener("wheel", wheel);
      source.attachCanvas(null);
      source.reset();
    };
  }, [source]);

  useEffect(() => setWorking(null), [snap.shown]);
  // A tab's change of phase sounds once.
  useEffect(() => {
    if (!work) return;
    const before = phasesBefore.current;
    const now: Record<string, string> = {};
    for (const [id, st] of Object.entries(snap.states)) {
      now[id] = st.phase;
      const clip = phaseSound(before[id] ?? "", st.phase);
      if (clip) sounds.play(clip, id);
    }
    phasesBefore.current = now;
  }, [snap.states, work]);

  // The filling browser's click in the shown tab, while the window shows.
  const cursor = snap.cursor;
  useEffect(() => {
    if (work && cursor?.kind === "click" && cursor.tab === snap.shown && document.visibilityState === "visible") sounds.play("mark");
  }, [cursor, work, snap.shown]);

  const shown = snap.shown;
  const fields: Field[] = snap.fields[shown] ?? [];
  const state = snap.states[shown];
  const popup = snap.popups[shown];
  const progress = snap.progress[shown];
  const phaseOf = (t: TabInfo) => snap.states[t.jobId]?.phase ?? t.phase;
  const shownPhase = state?.phase ?? snap.tabs.find((x) => x.jobId === shown)?.phase ?? "";
  // The step's count of fields done is the filler's, while it fills; once
  // the fill has ended the field list says what is left, and the last
  // count (all of a step "done", flagged ones too) would contradict it.
  const fillRuns = shownPhase === "launching" || shownPhase === "filling";
  // A sent form has nothing left to fill.
  const unfilled = fillRuns || shownPhase === "sent" ? 0 : fields.filter((f) => f.state !== "filled").length;
  // A view the program ended (a sign-in window took the apply browser)
  // closed every tab: it was not lost.
  const ended = snap.lost && snap.tabs.length > 0 && snap.tabs.every((x) => phaseOf(x) === "closed");
  const cw = canvas.current?.width ?? 0;
  const ch = canvas.current?.height ?? 0;
  const select = snap.select && snap.select.tab === shown ? snap.select : null;
  const selectBox = select ? pageToCanvas(select, box.w, box.h, cw, ch, source.header) : null;
  const rings = Object.entries(snap.rects[shown] ?? {})
    .map(([ref, r]) => ({ ref, field: fields.find((f) => f.ref === ref), at: pageToCanvas(r, box.w, box.h, cw, ch, source.header) }))
    .filter((x) => x.field && x.at && x.field.state !== "filled");

  const tabKeys = (e: React.KeyboardEvent) => {
    const ids = snap.tabs.map((x) => x.jobId);
    if (!ids.length) return;
    if (e.ctrlKey && e.key === "Tab") {
      e.preventDefault();
      const i = ids.indexOf(shown);
      const next = ids[(i + (e.shiftKey ? ids.length - 1 : 1)) % ids.length];
      void source.activate(next).catch(() => {});
    } else if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && /^[1-9]$/.test(e.key)) {
      const id = ids[Number(e.key) - 1];
      if (id) {
        e.preventDefault();
        void source.activate(id).catch(() => {});
      }
    } else if (e.key === "Escape") {
      keys.current?.blur();
      source.dismissSelect();
    }
  };

  return (
    <section className="live-view" data-live aria-label={t.view}>
      <div className="live-tabs" role="tablist" aria-label={t.tabs}>
        {snap.tabs.map((tab) => {
          const thumb = snap.thumbs[tab.jobId];
          const isShown = tab.jobId === shown;
          const phase = phaseOf(tab);
          return (
            <button
              key={tab.jobId}
              role="tab"
              className="live-tab"
              data-live-tab={tab.jobId}
              data-phase={phase}
              aria-selected={isShown}
              onClick={() => void source.activate(tab.jobId).catch(() => {})}
              onMouseEnter={() => !isShown && source.peek(tab.jobId)}
            >
              {tab.favicon && <img className="live-favicon" src={tab.favicon} alt="" width={16} height={16} />}
              <span className="live-tab-title">{tabCaption(tab)}</span>
              <span className="live-phase" data-phase={phase}>
                {t.phases[phase] ?? phase}
              </span>
              {tab.propagatedUnseen > 0 && (
                <span className="live-unseen" data-unseen={tab.propagatedUnseen}>
                  {t.unseen(tab.propagatedUnseen)}
                </span>
              )}
              {tab.popup && <span className="live-tab-popup">{tab.popup}</span>}
              {!isShown && thumb && <img className="live-thumb" data-thumb={tab.jobId} src={thumb.url} alt="" />}
            </button>
          );
        })}
        {snap.queue.length > 0 && <span className="live-queue">{t.queued(snap.queue.length)}</span>}
      </div>
      <div className="live-body">
        <div className="live-stage" ref={stage}>
          <canvas
            ref={canvas}
            className="live-canvas"
            data-live-canvas
            aria-label={t.picture}
            onPointerDown={(e) => {
              e.preventDefault();
              keys.current?.focus({ preventScroll: true });
              if (source.pointerDown(e, e.timeStamp)) canvas.current?.setPointerCapture?.(e.pointerId);
            }}
            onPointerUp={(e) => source.pointerUp(e)}
            onPointerMove={(e) => source.pointerMove(e)}
            onContextMenu={(e) => e.preventDefault()}
          />
          <textarea
            ref={keys}
            className="live-keys"
            aria-hidden="true"
            tabIndex={-1}
            onKeyDown={(e) => {
              if (source.key(e.nativeEvent, true)) e.preventDefault();
              else tabKeys(e);
            }}
            onKeyUp={(e) => {
              if (source.key(e.nativeEvent, false)) e.preventDefault();
            }}
            onPaste={(e) => {
              e.preventDefault();
              source.text(e.clipboardData.getData("text/plain"));
            }}
            onCompositionStart={() => (composing.current = true)}
            onCompositionUpdate={(e) => source.composing(e.data)}
            onCompositionEnd={(e) => {
              composing.current = false;
              source.composed(e.data);
              e.currentTarget.value = "";
            }}
            onInput={(e) => {
              if (composing.current) return;
              source.text(e.currentTarget.value);
              e.currentTarget.value = "";
            }}
          />
          {rings.map((r) => (
            <div
              key={r.ref}
              className="live-ring"
              data-ring={r.ref}
              data-state={r.field!.state}
              style={{ left: r.at!.x, top: r.at!.y, width: r.at!.w, height: r.at!.h }}
            />
          ))}
          {select && (
            <div
              className="live-select"
              role="listbox"
              aria-label={t.chooseOption}
              data-live-select={select.ref}
              style={selectBox ? { left: selectBox.x, top: selectBox.y + selectBox.h } : undefined}
            >
              {select.options.map((o, i) => (
                <button
                  key={i}
                  role="option"
                  aria-selected={o.selected}
                  disabled={o.disabled}
                  data-option={i}
                  onClick={() => source.chooseOption(select.ref, i)}
                >
                  {o.label}
                </button>
              ))}
            </div>
          )}
          {snap.hint && (
            <div className="live-hint" role="status" data-hint={snap.hint.kind}>
              {snap.hint.kind === "submit_blocked" ? t.hintSubmit : t.hintIgnored}
            </div>
          )}
          {popup?.open && (
            <div className="live-popup" data-popup={popup.host}>
              <span>{t.popup(popup.host, popup.count)}</span>
              <button data-action="close-popup" onClick={() => source.closePopup()}>
                {t.closePopup}
              </button>
            </div>
          )}
          {snap.fileChooser && snap.fileChooser.tab === shown && (
            <div className="live-file" role="status" data-file-request={snap.fileChooser.ref}>
              <span>{t.fileRequest}</span>
              {work && <FileRequest lang={lang} source={source} tab={shown} fieldRef={snap.fileChooser.ref} />}
              <button onClick={() => source.clearFileChooser()}>{t.dismiss}</button>
            </div>
          )}
          {!snap.connected && !snap.lost && <div className="live-status">{t.connecting}</div>}
          {ended && (
            <div className="live-status" data-view-closed role="status">
              {t.viewClosed}
            </div>
          )}
          {snap.lost && !ended && (
            <div className="live-status" data-lost role="alert">
              {t.lost}
            </div>
          )}
        </div>
        <aside className="live-fields" aria-label={t.fields}>
          <h3>
            {t.fields}
            {state && state.step > 0 && <span className="live-step"> · {t.step(state.step)}</span>}
          </h3>
          {state?.wall && <p className="live-wall">{t.walls[state.wall] ?? state.wall}</p>}
          {work && shown && (
            <TabControls
              key={shown}
              lang={lang}
              source={source}
              tab={shown}
              state={state}
              board={snap.tabs.find((x) => x.jobId === shown)?.board ?? ""}
              tabs={snap.tabs.map((x) => ({ jobId: x.jobId, phase: phaseOf(x) }))}
              onSignIn={onSignIn}
            />
          )}
          {fillRuns && progress && progress.total > 0 && <p className="live-progress">{t.progress(progress.done, progress.total)}</p>}
          {unfilled > 0 && <p className="live-unfilled">{t.unfilled(unfilled)}</p>}
          {fields.length === 0 && !(fillRuns && progress && progress.total > 0) && <p className="live-empty">{t.noFields}</p>}
          <ul>
            {fields.map((f) => (
              <li key={`${f.ref}-${f.index}`} data-live-field={f.ref} data-state={f.state}>
                <button onClick={() => f.ref && source.scrollTo(f.ref)} disabled={!f.onPage}>
                  <span className="live-field-label">
                    {f.label}
                    {f.required && <em> ({t.required})</em>}
                  </span>
                  <span className="live-field-value">{f.value}</span>
                  {f.filled ? (
                    <span className="live-field-state" data-cut={f.source === "llm" ? "ai_cut" : "cut"}>
                      {f.source === "llm" ? batchTexts[lang].aiCutByPage(f.filled) : batchTexts[lang].cutByPage(f.filled)}
                    </span>
                  ) : (
                    <span className="live-field-state">{t.state[f.state] ?? f.state}</span>
                  )}
                </button>
                {work && f.ref && (
                  <button
                    type="button"
                    className="link"
                    data-action="work-field"
                    aria-expanded={working === f.ref}
                    aria-label={workTexts[lang].edit(f.label)}
                    onClick={() => setWorking(working === f.ref ? null : f.ref)}
                  >
                    ✎
                  </button>
                )}
                {work && working === f.ref && <FieldWork key={`${shown}-${f.ref}`} lang={lang} source={source} tab={shown} field={f} state={state} />}
              </li>
            ))}
          </ul>
        </aside>
      </div>
    </section>
  );
}
