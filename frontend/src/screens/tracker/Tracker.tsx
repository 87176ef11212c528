// The tracker: the jobs being worked on and the applications made, as a list
// or a board of nine columns; moving an item by its menu or by dragging its
// card, shown at once and taken back when the program refuses; an undo
// notice for five minutes; the "did you apply?" questions; the posting
// checks and the interviews of each application.
import { ReactElement, useCallback, useEffect, useRef, useState } from "react";
import { onEvent } from "../../lib/backend";
import { call } from "../../lib/calls";
import { errorSentence, Lang } from "../../lib/errors";
import { BoardColumn, BoardColumns, TrackerStage } from "../../lib/normalize";
import { Keys, TrackerView, trackerView, write } from "../../lib/storage";
import { analytics, sounds } from "../../services";
import { recordApplySignal } from "../shared/apply-signals";
import { sentTodayWords } from "../shared/sent-today-text";
import { Interview, InterviewLog, UpcomingInterviews } from "./Interviews";
import { PostingChecks } from "./PostingChecks";
import { GoogleAsk } from "./GoogleAsk";
import { StaleReminder } from "./StaleReminder";
import { TrackerAuto } from "./TrackerAuto";
import {
  appliedDay,
  AppStatuses,
  attentionIds,
  Board,
  canMove,
  columnOf,
  dropStage,
  isActive,
  moveCall,
  movedBoard,
  needsAttention,
  newlyNeedingAttention,
  stageClip,
  TrackerItem,
  trackerBoard,
  UndoEntry,
  undoStage,
  undoValid,
  UndoMs,
} from "./tracker-data";
import { trackerText, TrackerText } from "./tracker-text";

const MenuStages: TrackerStage[] = ["ready", ...AppStatuses];
// Cards are dragged with a mouse in a window wider than this.
const DragMinWidth = 480;

export function Tracker({ lang }: { lang: Lang }) {
  const t = trackerText[lang];
  const [board, setBoard] = useState<Board | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [itemErrors, setItemErrors] = useState<Record<string, string>>({});
  const [undo, setUndo] = useState<UndoEntry | null>(null);
  const [view, setView] = useState<TrackerView>(trackerView());
  const [interviews, setInterviews] = useState<Interview[]>([]);
  const [upcoming, setUpcoming] = useState<Interview[]>([]);
  const [, tick] = useState(0);
  // Per item, how many changes the page made: an undo holds the count it
  // was made at, so a later change of the item retires it.
  const seqs = useRef<Record<string, number>>({});
  // The items that needed attention on the last look, null before the first.
  const attention = useRef<Set<string> | null>(null);

  const fail = useCallback((e: unknown) => setError(errorSentence(e, lang)), [lang]);
  const load = useCallback(() => {
    call<unknown>("GetVivizev").then((v) => {
      const b = trackerBoard(v);
      for (const id of newlyNeedingAttention(attention.current, b.items)) sounds.play("shrug", id);
      attention.current = attentionIds(b.items);
      setBoard(b);
      setError(null);
    }, fail);
    call<Interview[]>("ListInterviews").then(setInterviews, fail);
    call<Interview[]>("UpcomingInterviews").then(setUpcoming, fail);
  }, [fail]);

  useEffect(() => {
    load();
    return onEvent("jobs:changed", () => load());
  }, [load]);

  // The notice goes once its five minutes are over.
  useEffect(() => {
    if (!undo) return;
    const left = undo.at + UndoMs - Date.now();
    const timer = setTimeout(() => tick((n) => n + 1), Math.max(left, 0) + 50);
    return () => clearTimeout(timer);
  }, [undo]);

  const act = (name: string, ...args: unknown[]) => call(name, ...args).then(load, fail);
  // Rejects on failure too, so that an interview form stays open.
  const change = (name: string, ...args: unknown[]) =>
    call(name, ...args).then(load, (e) => {
      fail(e);
      throw e;
    });

  const bump = (id: string) => (seqs.current[id] = (seqs.current[id] ?? 0) + 1);
  const showItemError = (id: string, e: unknown) => setItemErrors((m) => ({ ...m, [id]: errorSentence(e, lang) ?? "" }));
  const clearItemError = (id: string) =>
    setItemErrors((m) => {
      const next = { ...m };
      delete next[id];
      return next;
    });

  // A move shows at once; when the program refuses it the item goes back
  // where it was with the refusal beside it.
  const move = (it: TrackerItem, stage: TrackerStage, via: string, undoing: UndoEntry | null = null) => {
    const id = it.job.id;
    const seq = bump(id);
    clearItemError(id);
    setBoard((b) => b && movedBoard(b, id, stage));
    if (undoing) sounds.play("undo");
    else if ((AppStatuses as readonly string[]).includes(stage)) sounds.play(stageClip(stage));
    const [name, args] = moveCall(it, stage, via, undoing?.appliedOn ?? "");
    call(name, ...args).then(
      () => {
        setUndo(
          undoing
            ? null
            : { kind: "move", jobId: id, title: it.job.title, from: it.stage, to: stage, at: Date.now(), seq, appliedOn: appliedDay(it.app) },
        );
        analytics.track(undoing ? "vivizev_stage_undone" : "vivizev_stage_changed", { stage, via });
        load();
      },
      (e) => {
        setBoard((b) => b && { ...b, items: b.items.map((x) => (x.job.id === id ? it : x)) });
        showItemError(id, e);
      },
    );
  };

  const leave = (it: TrackerItem) => {
    const id = it.job.id;
    clearItemError(id);
    call("SetVivizevMember", id, false).then(
      () => {
        const seq = bump(id);
        setUndo({ kind: "leave", jobId: id, title: it.job.title, from: it.stage, to: "ready", at: Date.now(), seq, appliedOn: "" });
        analytics.track("vivizev_left", {});
        load();
      },
      (e) => showItemError(id, e),
    );
  };

  const byId = new Map((board?.items ?? []).map((it) => [it.job.id, it]));
  const undoShown = undo && undoValid(undo, Date.now(), seqs.current[undo.jobId] ?? 0, byId.get(undo.jobId)) ? undo : null;
  const runUndo = (u: UndoEntry) => {
    setUndo(null);
    if (u.kind === "leave") {
      bump(u.jobId);
      sounds.play("undo");
      call("SetVivizevMember", u.jobId, true).then(load, fail);
      return;
    }
    const it = byId.get(u.jobId);
    if (it) move(it, undoStage(u), "toast", u);
  };

  const chooseView = (v: TrackerView) => {
    setView(v);
    write(Keys.trackerView, v === "list" ? null : v);
    analytics.track("vivizev_view_changed", { view: v });
  };

  const card = (it: TrackerItem, draggable: boolean) => (
    <Card
      key={it.job.id}
      item={it}
      t={t}
      lang={lang}
      draggable={draggable}
      error={itemErrors[it.job.id]}
      onMove={(stage, via) => move(it, stage, via)}
      onLeave={() => leave(it)}
      onReopen={() => act("ReopenClosedPosting", it.job.id)}
      onNotes={(notes) => act("SetApplicationStatus", it.job.id, it.app!.status, notes)}
      interviews={interviews.filter((iv) => iv.jobId === it.job.id)}
      change={change}
      onOpenSite={() => {
        recordApplySignal(it.job.id, "open_site");
        call("OpenJobPosting", it.job.id).catch((e) => showItemError(it.job.id, e));
      }}
    />
  );

  const items = board?.items ?? [];
  return (
    <div className="tracker" data-view={view}>
      {error && (
        <p className="inline-error" role="alert">
          {error}
        </p>
      )}
      {board && (
        <p className="tracker-summary">
          <span data-summary="today" title={sentTodayWords[lang].allTitle}>
            {sentTodayWords[lang].all(board.appliedToday, board.dailyCap)}
          </span>
          <span data-summary="week">{t.week(board.summary.sentWeek, board.summary.repliesWeek, board.summary.interviewsWeek)}</span>
          {board.summary.newMatches > 0 && <span data-summary="new">{t.newMatches(board.summary.newMatches)}</span>}
        </p>
      )}
      <TrackerAuto lang={lang} />
      {(board?.confirmations ?? []).map((c) => {
        const it = byId.get(c.jobId);
        const who = it ? `${it.job.title} — ${it.job.company}` : c.jobId;
        const answer = (a: string) => {
          analytics.track("inferred_apply_responded", { answer: a });
          if (a === "applied") sounds.play("place");
          act("AnswerApplyConfirmation", c.jobId, a, "");
        };
        return (
          <div className="confirmation" key={c.jobId} data-confirm={c.jobId} role="group">
            <p>
              {t.asked(who)} <span className="muted">{t.askedWhy}</span>
            </p>
            <button type="button" data-answer="applied" onClick={() => answer("applied")}>
              {t.yes}
            </button>
            <button type="button" data-answer="not_applied" onClick={() => answer("not_applied")}>
              {t.no}
            </button>
            <button type="button" data-answer="still_filling" onClick={() => answer("still_filling")}>
              {t.later}
            </button>
          </div>
        );
      })}
      <StaleReminder lang={lang} items={items} onMove={(it, stage) => move(it, stage, "nudge")} />
      {undoShown && (
        <p className="tracker-undo" role="status" data-undo={undoShown.jobId}>
          {undoShown.kind === "leave" ? t.removed(undoShown.title) : t.moved(undoShown.title, t.stages[undoShown.to])}{" "}
          <button type="button" className="link" data-action="undo-move" onClick={() => runUndo(undoShown)}>
            {t.undo}
          </button>
        </p>
      )}
      <GoogleAsk lang={lang} />
      <PostingChecks lang={lang} fail={fail} />
      <UpcomingInterviews lang={lang} items={upcoming} />
      <div className="tracker-view" role="group" aria-label={t.view}>
        {(["list", "board"] as const).map((v) => (
          <button key={v} type="button" data-view-choice={v} aria-pressed={view === v} onClick={() => chooseView(v)}>
            {t[v]}
          </button>
        ))}
      </div>
      {board && items.length === 0 && <p className="tracker-empty">{t.empty}</p>}
      {board && items.length > 0 && view === "list" && (
        <div className="tracker-list">
          {BoardColumns.filter((col) => items.some((it) => columnOf(it) === col)).map((col) => (
            <section className="tracker-group" key={col} data-column={col} aria-label={t.columns[col]}>
              <h2>{t.columns[col]}</h2>
              {items.filter((it) => columnOf(it) === col).map((it) => card(it, false))}
            </section>
          ))}
        </div>
      )}
      {board && items.length > 0 && view === "board" && <BoardColumnsView items={items} t={t} card={card} onDrop={(it, stage) => move(it, stage, "drag")} />}
    </div>
  );
}

// The nine columns side by side; a card dragged with the mouse (in a window
// wide enough) and dropped on a column moves to that column's stage.
function BoardColumnsView({
  items,
  t,
  card,
  onDrop,
}: {
  items: TrackerItem[];
  t: TrackerText;
  card: (it: TrackerItem, draggable: boolean) => ReactElement;
  onDrop: (it: TrackerItem, stage: TrackerStage) => void;
}) {
  const [wide, setWide] = useState(() => window.innerWidth > DragMinWidth);
  const [dragged, setDragged] = useState<string | null>(null);
  const pointer = useRef("");
  useEffect(() => {
    const resize = () => setWide(window.innerWidth > DragMinWidth);
    window.addEventListener("resize", resize);
    return () => window.removeEventListener("resize", resize);
  }, []);
  const item = items.find((it) => it.job.id === dragged);
  const target = (col: BoardColumn) => {
    const stage = dropStage(col);
    return item && stage && columnOf(item) !== col && canMove(item, stage) ? stage : null;
  };
  return (
    <div
      className="tracker-columns"
      onPointerDown={(e) => (pointer.current = e.pointerType)}
      onDragStart={(e) => {
        const el = (e.target as HTMLElement).closest<HTMLElement>("[data-card]");
        // Touch and pen keep the page scrolling; only a mouse picks up a card.
        if (!el || pointer.current !== "mouse") {
          e.preventDefault();
          return;
        }
        e.dataTransfer.setData("text/plain", el.dataset.card ?? "");
        e.dataTransfer.effectAllowed = "move";
        setDragged(el.dataset.card ?? null);
        sounds.play("pickup");
      }}
      onDragEnd={() => setDragged(null)}
    >
      {BoardColumns.map((col) => (
        <section
          className={"tracker-column" + (target(col) ? " drop-ok" : "")}
          key={col}
          data-column={col}
          aria-label={t.columns[col]}
          onDragOver={(e) => {
            if (target(col)) e.preventDefault();
          }}
          onDrop={(e) => {
            e.preventDefault();
            const stage = target(col);
            setDragged(null);
            if (item && stage) onDrop(item, stage);
          }}
        >
          <h2>{t.columns[col]}</h2>
          {items.filter((it) => columnOf(it) === col).map((it) => card(it, wide))}
        </section>
      ))}
    </div>
  );
}

function Card({
  item: it,
  t,
  lang,
  draggable,
  error,
  onMove,
  onLeave,
  onReopen,
  onNotes,
  onOpenSite,
  interviews,
  change,
}: {
  item: TrackerItem;
  t: TrackerText;
  lang: Lang;
  draggable: boolean;
  error?: string;
  onMove: (stage: TrackerStage, via: string) => void;
  onLeave: () => void;
  onReopen: () => void;
  onNotes: (notes: string) => void;
  onOpenSite: () => void;
  interviews: Interview[];
  change: (name: string, ...args: unknown[]) => Promise<unknown>;
}) {
  const [notes, setNotes] = useState<string | null>(null);
  const choices = MenuStages.filter((s) => canMove(it, s));
  const why = it.job.mayHaveBeenSent ? t.attentionWhy.sent : it.job.status === "tailor_failed" ? t.attentionWhy.tailor : t.attentionWhy.failed;
  return (
    <article className="tracker-card" data-card={it.job.id} data-stage={it.stage} draggable={draggable}>
      <h3>{it.job.title}</h3>
      <p>
        {it.job.company}
        {it.job.location && ` · ${it.job.location}`}
      </p>
      <p className="tracker-stage">{t.stages[it.stage]}</p>
      {needsAttention(it) && <p className="tracker-attention">{why}</p>}
      {isActive(it.stage) && it.missingRequired > 0 && <p className="tracker-missing">{t.missing(it.missingRequired)}</p>}
      {error && (
        <p className="inline-error" role="alert" data-item-error={it.job.id}>
          {error}
        </p>
      )}
      {choices.length > 0 && (
        <label>
          {t.moveTo}{" "}
          <select
            name="stage"
            value=""
            onChange={(e) => {
              if (e.target.value) onMove(e.target.value as TrackerStage, "menu");
            }}
          >
            <option value="">{t.stages[it.stage]}</option>
            {choices.map((s) => (
              <option key={s} value={s}>
                {t.stages[s]}
              </option>
            ))}
          </select>
        </label>
      )}
      <div className="tracker-card-actions">
        {!it.app && canMove(it, "applied") && (
          <button type="button" data-action="mark-applied" onClick={() => onMove("applied", "menu")}>
            {t.markApplied}
          </button>
        )}
        {it.app?.method === "manual" && (
          <button type="button" data-action="undo-applied" onClick={() => onMove("ready", "menu")}>
            {t.undoApplied}
          </button>
        )}
        {!it.app && it.stage !== "posting_closed" && (
          <button type="button" className="link" data-action="open-site" onClick={onOpenSite}>
            {t.openSite}
          </button>
        )}
        {it.stage === "posting_closed" && (
          <button type="button" data-action="reopen" onClick={onReopen}>
            {t.reopen}
          </button>
        )}
        {!it.app && it.stage !== "sending" && (
          <button type="button" className="link" data-action="leave" onClick={onLeave}>
            {t.remove}
          </button>
        )}
      </div>
      {it.app && (
        <form
          className="tracker-notes"
          onSubmit={(e) => {
            e.preventDefault();
            onNotes(notes ?? it.app!.notes);
          }}
        >
          <label>
            {t.notes}
            <textarea name="notes" value={notes ?? it.app.notes} onChange={(e) => setNotes(e.target.value)} />
          </label>
          <button type="submit" data-action="save-notes">
            {t.saveNotes}
          </button>
        </form>
      )}
      {it.app && (
        <InterviewLog
          lang={lang}
          jobId={it.job.id}
          items={interviews}
          save={(iv) => change("SaveInterview", iv)}
          remove={(id) => change("DeleteInterview", id)}
        />
      )}
    </article>
  );
}
