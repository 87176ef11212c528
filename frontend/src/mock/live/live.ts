// The mock's live view: LiveConnect answers a loopback session whose socket
// is a fake inside the page. The fake streams frame packets (JPEG pictures
// drawn here) of the active tab, thumbnails of the others, and the
// "live:state", "live:tabs" and "live:fields" events of two tabs, and keeps
// every message the page sends, so the page tests can read them from
// window.__kestrovaMock.live.
import type { SocketLike } from "../../live/source";
import type { Field, TabInfo, TabState } from "../../live/types";
import { buildPacket, FrameMeta } from "../../live/wire";

type Emit = (name: string, payload: unknown) => void;

export interface MockLive {
  received: Record<string, unknown>[];
  connects: unknown[][];
  resizes: unknown[][];
  activations: string[];
  socket: FakeLiveSocket | null;
  // Sends a text message to the page as the program would.
  message(msg: Record<string, unknown>): void;
  // Sets a tab's phase (and wall) and emits its state and the tab list.
  setPhase(jobId: string, phase: string, wall?: string): void;
  // Sends the active tab's picture now.
  frame(): Promise<void>;
  // Closes the connection from the program's side.
  drop(): void;
  // The live batch: the ids each LiveRun gave, the sends and saves asked
  // for, the undo and update calls, and a carried answer as the program
  // reports it.
  runs: string[][];
  submits: string[];
  saves: string[];
  undos: string[][];
  updates: string[];
  propagate(ev: Record<string, unknown>): void;
  // Ends a tab's fill in the phase (default "needs_you").
  finish(jobId: string, phase?: string): void;
}

const PictureW = 1280;
const PictureH = 800;
const token = "00112233445566778899aabbccddeeff";

const colours: Record<string, string> = { "job-1": "#2a7", "job-2": "#37c" };

async function jpegOf(tab: string, w: number, h: number): Promise<Uint8Array> {
  const c = new OffscreenCanvas(w, h);
  const g = c.getContext("2d")!;
  g.fillStyle = "#fff";
  g.fillRect(0, 0, w, h);
  g.fillStyle = colours[tab] ?? "#999";
  g.fillRect(w / 4, h / 4, w / 2, h / 2);
  g.fillStyle = "#000";
  g.font = `${Math.round(h / 12)}px sans-serif`;
  g.fillText(tab, w / 4, h / 5);
  const blob = await c.convertToBlob({ type: "image/jpeg", quality: 0.85 });
  return new Uint8Array(await blob.arrayBuffer());
}

export class FakeLiveSocket implements SocketLike {
  binaryType = "blob";
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  closed = false;

  constructor(private received: Record<string, unknown>[]) {}

  send(data: string) {
    if (this.closed) throw new Error("socket closed");
    try {
      this.received.push(JSON.parse(data));
    } catch {
      this.received.push({ raw: data });
    }
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    setTimeout(() => this.onclose?.({}), 0);
  }

  deliver(data: ArrayBuffer | string) {
    if (!this.closed) this.onmessage?.({ data });
  }
}

function sampleFields(jobId: string): Field[] {
  const f = (index: number, label: string, fieldType: string, state: string, value: string, required: boolean): Field => ({
    ref: String(index + 1),
    index,
    label,
    fieldType,
    required,
    needsReview: false,
    state,
    value,
    source: value ? "profile" : "",
    options: fieldType === "select" ? ["Brazil", "Portugal"] : null,
    intent: "",
    key: "",
    onPage: true,
    origin: null,
    draftFailed: false,
  });
  if (jobId === "job-2") return [f(0, "Full name", "text", "filled", "Ana Souza", true)];
  return [
    f(0, "Full name", "text", "filled", "Ana Souza", true),
    f(1, "Country", "select", "unfilled", "", true),
    f(2, "Why this role?", "textarea", "flagged", "", false),
  ];
}

// What LiveRun needs of a stored job: its caption.
export type MockJobOf = (id: string) => { title: string; company: string; board: string } | null;

export function mockLiveBindings(emit: Emit, jobOf: MockJobOf = () => null): { bindings: Record<string, (...args: unknown[]) => unknown>; live: MockLive; session: (...args: unknown[]) => unknown; open(url: string): SocketLike } {
  const tabs: TabInfo[] = [
    { jobId: "job-1", phase: "needs_you", wall: "", title: "Backend developer", company: "Acme", board: "greenhouse", host: "jobs.example.com", favicon: "", order: 0, propagatedUnseen: 0, popup: "" },
    { jobId: "job-2", phase: "filling", wall: "", title: "Data engineer", company: "Globex", board: "lever", host: "apply.example.org", favicon: "", order: 1, propagatedUnseen: 2, popup: "" },
  ];
  const states: Record<string, TabState> = {};
  for (const t of tabs) {
    states[t.jobId] = { jobId: t.jobId, phase: t.phase, wall: "", step: 1, host: t.host, url: `https://${t.host}/apply`, message: "", batchIndex: t.order + 1, batchSize: 2 };
  }
  let active = "job-1";
  let timer: ReturnType<typeof setInterval> | null = null;

  // Jobs a LiveRun admitted that wait for a tab; the demo's two tabs give
  // way to the first batch.
  const queue: { jobId: string; title: string; company: string; board: string }[] = [];
  let batched = false;
  const emitTabs = () =>
    emit("live:tabs", { active, tabs: tabs.map((t) => ({ ...t })), queue: queue.map((q) => ({ ...q })), limits: { tabs: 4, filling: 2 } });
  const filling = () => tabs.filter((t) => t.phase === "launching" || t.phase === "filling").length;
  const openTab = (q: { jobId: string; title: string; company: string; board: string }) => {
    const host = `${q.board || "jobs"}.example.com`;
    tabs.push({ ...q, phase: "filling", wall: "", host, favicon: "", order: tabs.length, propagatedUnseen: 0, popup: "" });
    states[q.jobId] = { jobId: q.jobId, phase: "filling", wall: "", step: 1, host, url: `https://${host}/apply`, message: "", batchIndex: tabs.length, batchSize: tabs.length + queue.length };
    if (!active || !tabs.some((t) => t.jobId === active)) active = q.jobId;
    emit("live:state", { ...states[q.jobId] });
    emit("live:fields", { jobId: q.jobId, fields: sampleFields(q.jobId) });
  };
  const schedule = () => {
    const started: string[] = [];
    while (queue.length > 0 && tabs.length < 4 && filling() < 2) {
      const q = queue.shift()!;
      openTab(q);
      started.push(q.jobId);
    }
    emitTabs();
    return started;
  };
  const tabOf = (id: unknown) => tabs.find((x) => x.jobId === id);
  const alreadyClosed = "this tab was already closed";
  const stillFilling = "the browser is still filling this form";

  const packet = async (tab: string, kind: string, w: number, h: number) =>
    buildPacket(
      { tab, kind, w: kind === "thumb" ? w : PictureW, h: kind === "thumb" ? h : PictureH, scrollX: 0, scrollY: 0, offsetTop: 0, scale: 1, ts: Date.now() / 1000 } as FrameMeta,
      await jpegOf(tab, w, h),
    );

  const live: MockLive = {
    received: [],
    connects: [],
    resizes: [],
    activations: [],
    socket: null,
    message(msg) {
      live.socket?.deliver(JSON.stringify(msg));
    },
    setPhase(jobId, phase, wall = "") {
      const t = tabs.find((x) => x.jobId === jobId);
      if (!t) return;
      t.phase = phase;
      t.wall = wall;
      states[jobId] = { ...states[jobId], phase, wall };
      emit("live:state", { ...states[jobId] });
      emitTabs();
    },
    async frame() {
      const s = live.socket;
      if (!s) return;
      s.deliver(await packet(active, "frame", PictureW, PictureH));
    },
    runs: [],
    submits: [],
    saves: [],
    undos: [],
    updates: [],
    propagate(ev) {
      emit("live:propagated", { fills: [], pending: [], updatable: [], ...ev });
    },
    finish(jobId, phase = "needs_you") {
      live.setPhase(jobId, phase);
      schedule();
    },
    drop() {
      const s = live.socket;
      live.socket = null;
      if (s) {
        s.closed = true;
        s.onclose?.({});
      }
    },
  };

  const start = (s: FakeLiveSocket) => {
    setTimeout(async () => {
      if (s.closed) return;
      s.onopen?.({});
      for (const t of tabs) {
        emit("live:state", { ...states[t.jobId] });
        emit("live:fields", { jobId: t.jobId, fields: sampleFields(t.jobId) });
      }
      emitTabs();
      for (const t of tabs) if (t.jobId !== active) s.deliver(await packet(t.jobId, "thumb", 560, 350));
      await live.frame();
    }, 20);
    if (timer) clearInterval(timer);
    timer = setInterval(() => {
      if (s.closed) {
        if (timer) clearInterval(timer);
        timer = null;
        return;
      }
      void live.frame();
    }, 500);
  };

  let hubOpen = false;
  const session = (...args: unknown[]) => {
    live.connects.push(args);
    return { wsUrl: `ws://127.0.0.1:47111/live?t=${token}`, token, width: Number(args[0]) || 0, height: Number(args[1]) || 0 };
  };

  return {
    live,
    open(url: string) {
      const u = new URL(url);
      const s = new FakeLiveSocket(live.received);
      live.socket = s;
      if (u.searchParams.get("t") !== token) {
        setTimeout(() => s.close(), 0);
        return s;
      }
      start(s);
      return s;
    },
    // The session the in-app LinkedIn view shares with the tabs' pictures;
    // only LiveConnect opens the application tabs' hub.
    session,
    bindings: {
      LiveConnect: (...args: unknown[]) => {
        hubOpen = true;
        return session(...args);
      },
      // As the program answers: no application live view, nothing to size.
      LiveResize: (...args: unknown[]) => {
        live.resizes.push(args);
        if (!hubOpen) throw "no live browser session";
        return null;
      },
      LiveActivate: (id: unknown) => {
        const t = tabs.find((x) => x.jobId === id);
        if (!t) throw "no live browser session";
        live.activations.push(t.jobId);
        active = t.jobId;
        t.propagatedUnseen = 0;
        emitTabs();
        void live.frame();
        return null;
      },
      LiveClose: () => {
        hubOpen = false;
        live.drop();
        return null;
      },
      LiveRun: (ids: unknown) => {
        const list = Array.isArray(ids) ? ids.map(String) : [];
        live.runs.push(list);
        if (!batched) {
          batched = true;
          tabs.splice(0, tabs.length);
          active = "";
        }
        const out = { started: [] as string[], queued: [] as string[], refused: [] as { jobId: string; message: string }[] };
        const fresh: string[] = [];
        for (const id of list) {
          if (tabOf(id)) out.started.push(id);
          else if (queue.some((q) => q.jobId === id) || fresh.includes(id)) out.queued.push(id);
          else {
            const j = jobOf(id);
            if (!j) {
              out.refused.push({ jobId: id, message: "store: not found" });
              continue;
            }
            queue.push({ jobId: id, ...j });
            fresh.push(id);
          }
        }
        const started = schedule();
        for (const id of fresh) (started.includes(id) ? out.started : out.queued).push(id);
        return out;
      },
      LiveCloseTab: (id: unknown) => {
        const q = queue.findIndex((x) => x.jobId === id);
        if (q >= 0) {
          queue.splice(q, 1);
          emitTabs();
          return null;
        }
        const i = tabs.findIndex((x) => x.jobId === id);
        if (i < 0) throw alreadyClosed;
        tabs.splice(i, 1);
        if (active === id) active = tabs[Math.max(0, i - 1)]?.jobId ?? "";
        schedule();
        return null;
      },
      LiveRerun: (id: unknown) => {
        const t = tabOf(id);
        if (!t) throw alreadyClosed;
        if (t.phase === "launching" || t.phase === "filling") throw stillFilling;
        live.setPhase(t.jobId, "filling");
        return null;
      },
      LiveSaveForLater: (id: unknown) => {
        const t = tabOf(id);
        if (!t) throw "no application page is open";
        if (!["needs_you", "ready", "takeover", "wall"].includes(t.phase)) throw stillFilling;
        live.saves.push(t.jobId);
        live.setPhase(t.jobId, "saved");
        return null;
      },
      LiveSubmit: (id: unknown) => {
        const t = tabOf(id);
        if (!t) throw "no application page is open";
        if (t.phase === "sending") throw "this application is already being sent";
        if (t.phase !== "needs_you" && t.phase !== "ready") throw stillFilling;
        live.submits.push(t.jobId);
        live.setPhase(t.jobId, "sending");
        live.setPhase(t.jobId, "sent");
        return null;
      },
      LiveUndoPropagated: (batch: unknown, jobId: unknown, ref: unknown) => {
        live.undos.push([String(batch), String(jobId), String(ref)]);
        return null;
      },
      LiveUpdatePropagated: (batch: unknown) => {
        live.updates.push(String(batch));
        return null;
      },
    },
  };
}
