// The mock's live view: LiveConnect answers a loopback session whose socket
// is a fake inside the page. The fake streams frame packets (JPEG pictures
// drawn here) of the active tab, thumbnails of the others, and the
// "live:state", "live:tabs" and "live:fields" events of two tabs, and keeps
// every message the page sends, so the page tests can read them from
// window.__kestrovaMock.live.
import type { SocketLike } from "../live/source";
import type { Field, TabInfo, TabState } from "../live/types";
import { buildPacket, FrameMeta } from "../live/wire";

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

export function mockLiveBindings(emit: Emit): { bindings: Record<string, (...args: unknown[]) => unknown>; live: MockLive; open(url: string): SocketLike } {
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

  const emitTabs = () => emit("live:tabs", { active, tabs: tabs.map((t) => ({ ...t })), queue: [], limits: { tabs: 4, filling: 2 } });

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
    bindings: {
      LiveConnect: (...args: unknown[]) => {
        live.connects.push(args);
        return { wsUrl: `ws://127.0.0.1:47111/live?t=${token}`, token, width: Number(args[0]) || 0, height: Number(args[1]) || 0 };
      },
      LiveResize: (...args: unknown[]) => {
        live.resizes.push(args);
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
        live.drop();
        return null;
      },
    },
  };
}
