import { describe, expect, it } from "vitest";
import {
  appliedDay,
  canMove,
  columnOf,
  dropStage,
  moveCall,
  movedBoard,
  newlyNeedingAttention,
  attentionIds,
  trackerBoard,
  TrackerItem,
  trackerItem,
  UndoEntry,
  undoStage,
  undoValid,
  UndoMs,
} from "./tracker-data";

const item = (stage: string, job: Record<string, unknown> = {}, app: Record<string, unknown> | null = null, more: Record<string, unknown> = {}) =>
  trackerItem({ job: { id: "j1", title: "Engineer", company: "Acme", status: "queued", ...job }, app, stage, ...more });
const manual = { jobId: "j1", status: "applied", method: "manual" };
const engine = { jobId: "j1", status: "applied", method: "engine" };

describe("tracker board", () => {
  it("reads a board with missing parts as empty, and an unknown stage as ready", () => {
    const b = trackerBoard({ items: [{ job: { id: "x" }, stage: "teleported" }] });
    expect(b.items[0].stage).toBe("ready");
    expect(b.items[0].app).toBeNull();
    expect(b.confirmations).toEqual([]);
    expect(b.dailyCap).toBe(10);
  });

  it("puts each item in its column", () => {
    const cases: [TrackerItem, string][] = [
      [item("filling"), "filling"],
      [item("saved"), "saved"],
      [item("sending"), "saved"],
      [item("saved", {}, null, { missingRequired: 2 }), "filling"],
      [item("filling", { status: "failed" }), "attention"],
      [item("saved", { status: "tailor_failed" }), "attention"],
      [item("sending", { mayHaveBeenSent: true }), "attention"],
      [item("posting_closed", { status: "filtered" }), "posting_closed"],
      [item("rejected", {}, engine), "closed"],
      [item("ghosted", {}, engine), "closed"],
      [item("offer", { mayHaveBeenSent: true }, engine), "offer"],
    ];
    for (const [it, col] of cases) expect(columnOf(it), `${it.stage} ${it.job.status}`).toBe(col);
  });

  it("maps a drop to a stage, and refuses the program's own columns", () => {
    expect(dropStage("filling")).toBe("ready");
    expect(dropStage("saved")).toBe("ready");
    expect(dropStage("closed")).toBe("rejected");
    expect(dropStage("interview")).toBe("interview");
    expect(dropStage("attention")).toBeNull();
    expect(dropStage("posting_closed")).toBeNull();
  });

  it("lets only a hand-made application move back, and no mark on a closed or sending job", () => {
    expect(canMove(item("applied", {}, manual), "ready")).toBe(true);
    expect(canMove(item("applied", {}, engine), "ready")).toBe(false);
    expect(canMove(item("applied", {}, engine), "applied")).toBe(false);
    expect(canMove(item("filling"), "ready")).toBe(false);
    expect(canMove(item("filling"), "interview")).toBe(true);
    expect(canMove(item("sending"), "applied")).toBe(false);
    expect(canMove(item("posting_closed"), "applied")).toBe(false);
    expect(canMove(item("filling"), "posting_closed")).toBe(false);
  });

  it("calls the binding each move needs", () => {
    expect(moveCall(item("filling"), "applied", "drag")).toEqual(["SetVivizevStage", ["j1", "applied", "", "drag"]]);
    expect(moveCall(item("applied", {}, manual), "interview", "menu")).toEqual(["MoveApplication", ["j1", "interview", "menu"]]);
    expect(moveCall(item("applied", {}, manual), "ready", "toast")).toEqual(["UnmarkApplied", ["j1"]]);
  });

  it("shows a move at once", () => {
    const b = trackerBoard({ items: [item("filling"), { ...item("applied", {}, manual), job: { id: "j2" } }] });
    const moved = movedBoard(b, "j1", "interview");
    expect(moved.items[0].stage).toBe("interview");
    expect(moved.items[0].app?.status).toBe("interview");
    expect(moved.items[1]).toBe(b.items[1]);
    expect(movedBoard(moved, "j1", "ready").items[0].app).toBeNull();
  });
});

describe("tracker undo", () => {
  const u: UndoEntry = { kind: "move", jobId: "j1", title: "Engineer", from: "replied", to: "interview", at: 1000, seq: 3, appliedOn: "" };

  it("works for five minutes and only while the item stays where it went", () => {
    const here = item("interview", {}, manual);
    expect(undoValid(u, 1000 + UndoMs - 1, 3, here)).toBe(true);
    expect(undoValid(u, 1000 + UndoMs, 3, here)).toBe(false);
    expect(undoValid(u, 2000, 4, here)).toBe(false); // moved again by the page
    expect(undoValid(u, 2000, 3, item("offer", {}, manual))).toBe(false); // moved elsewhere
    expect(undoValid(u, 2000, 3, undefined)).toBe(false);
  });

  it("counts the working stages as one place, and a left item as gone", () => {
    const back: UndoEntry = { ...u, from: "applied", to: "ready" };
    expect(undoValid(back, 2000, 3, item("saved"))).toBe(true);
    expect(undoValid(back, 2000, 3, item("posting_closed"))).toBe(false);
    const left: UndoEntry = { ...u, kind: "leave", from: "filling", to: "ready" };
    expect(undoValid(left, 2000, 3, undefined)).toBe(true);
    expect(undoValid(left, 2000, 3, item("filling"))).toBe(false);
  });

  it("returns an earlier working stage as ready", () => {
    expect(undoStage({ ...u, from: "saved", to: "applied" })).toBe("ready");
    expect(undoStage(u)).toBe("replied");
  });

  it("takes the applied day in the user's time zone, not UTC's", () => {
    const app = (appliedAt: string) => ({ jobId: "j1", status: "applied", notes: "", method: "manual", appliedAt });
    const cases: [string, string, string][] = [
      // 21:30 in São Paulo is already the next day in UTC.
      ["America/Sao_Paulo", "2026-12-28T00:30:00Z", "2026-12-27"],
      ["America/Sao_Paulo", "2026-12-27T14:00:00Z", "2026-12-27"],
      // 08:30 in Tokyo is still the day before in UTC.
      ["Asia/Tokyo", "2026-12-26T23:30:00Z", "2026-12-27"],
      ["UTC", "2026-12-27T23:59:00Z", "2026-12-27"],
      // An offset written with the time changes nothing but the reading.
      ["Asia/Tokyo", "2026-12-27T07:00:00-03:00", "2026-12-27"],
      // A time that does not read keeps the day it was written with.
      ["Asia/Tokyo", "2026-12-26Tlate", "2026-12-26"],
    ];
    for (const [tz, at, want] of cases) expect(appliedDay(app(at), tz), `${tz} ${at}`).toBe(want);
  });

  it("records an application again on the day it was applied", () => {
    expect(appliedDay({ jobId: "j1", status: "replied", notes: "", method: "manual", appliedAt: "2026-11-30T00:00:00-03:00" })).toBe("2026-11-30");
    expect(appliedDay(null)).toBe("");
    expect(moveCall(item("filling"), "replied", "toast", "2026-11-30")).toEqual(["SetVivizevStage", ["j1", "replied", "2026-11-30", "toast"]]);
  });
});

describe("tracker attention", () => {
  it("names only the items that newly need attention, none on the first look", () => {
    const before = [item("filling"), { ...item("filling", { status: "failed" }), job: { ...item("filling").job, id: "j2", status: "failed" } }];
    expect(newlyNeedingAttention(null, before)).toEqual([]);
    const seen = attentionIds(before);
    const after = [item("filling", { status: "tailor_failed" }), before[1]];
    expect(newlyNeedingAttention(seen, after)).toEqual(["j1"]);
  });
});
