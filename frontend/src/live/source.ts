// The live-view source: one per live view. It connects to the program's
// loopback endpoint, keeps the tabs' states, fields and thumbnails from the
// events and packets, decodes and draws the shown tab's picture, and sends
// the user's input back. The calls to the program, the event subscription,
// the socket and the picture decoder are injected, so the source runs the
// same on the bound object, on the mock back end and in unit tests.
import {
  backingSize,
  Box,
  buttonName,
  ClickCounter,
  FrameMeta,
  fitPicture,
  keyMessage,
  KeyLike,
  mapPointer,
  modifierBits,
  parsePacket,
  socketAddress,
  Surface,
  wheelPixels,
} from "./wire";
import type {
  Field,
  FieldsEvent,
  Limits,
  PopupState,
  Queued,
  Rect,
  SelectMenu,
  SendIntent,
  Session,
  TabInfo,
  TabsEvent,
  TabState,
} from "./types";

export interface SocketLike {
  binaryType: string;
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onclose: ((ev: unknown) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  send(data: string): void;
  close(): void;
}

// A decoded picture: something a canvas can draw, and its release.
export interface Picture {
  source: CanvasImageSource;
  close(): void;
}

export interface LiveDeps {
  // The program's LiveConnect with the surface.
  connect(surface: Surface): Promise<Session>;
  // Any other binding, one to one.
  call(name: string, args: unknown[]): Promise<unknown>;
  // Subscribes to a program event; returns the unsubscribe.
  on(name: string, fn: (payload: unknown) => void): () => void;
  open(url: string): SocketLike;
  decode(jpeg: Uint8Array): Promise<Picture>;
  // A picture address for a thumbnail, and its release.
  thumbURL(jpeg: Uint8Array): string;
  releaseURL(url: string): void;
  now(): number;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(t: unknown): void;
  frame(fn: () => void): void;
}

export type HintKind = "input_ignored" | "submit_blocked";

export interface LiveSnapshot {
  connected: boolean;
  lost: boolean;
  error: string;
  shown: string;
  active: string;
  tabs: TabInfo[];
  queue: Queued[];
  limits: Limits;
  states: Record<string, TabState>;
  fields: Record<string, Field[]>;
  thumbs: Record<string, { url: string; at: number }>;
  progress: Record<string, { step: number; done: number; total: number }>;
  rects: Record<string, Record<string, Rect>>;
  popups: Record<string, PopupState>;
  hint: { kind: HintKind; at: number } | null;
  select: SelectMenu | null;
  fileChooser: { tab: string; ref: string } | null;
  sendIntent: SendIntent | null;
  cursor: { tab: string; x: number; y: number; kind: string; label: string } | null;
  viewport: FrameMeta | null;
}

// What the interface hears beside the snapshot: "thumb" and "viewport".
export type Notice =
  | { kind: "thumb"; tab: string; at: number }
  | { kind: "viewport"; meta: FrameMeta }
  | { kind: "propagated"; payload: unknown };

export const FirstFrameMs = 45_000;
export const ResizeDelayMs = 150;

const emptySnapshot = (): LiveSnapshot => ({
  connected: false,
  lost: false,
  error: "",
  shown: "",
  active: "",
  tabs: [],
  queue: [],
  limits: { tabs: 4, filling: 2 },
  states: {},
  fields: {},
  thumbs: {},
  progress: {},
  rects: {},
  popups: {},
  hint: null,
  select: null,
  fileChooser: null,
  sendIntent: null,
  cursor: null,
  viewport: null,
});

export const NoDemo = "no live demo in this build";

// The program's side of one live view: the events it listens to and the
// bindings that size, switch and close it. The application tabs' hub and the
// in-app LinkedIn view are two hubs; a view that called the other's
// bindings would resize or close the wrong one.
export interface LiveChannel {
  events: string;
  resize: string;
  // The binding that shows another tab; null where the view has one page.
  activate: string | null;
  close: string;
  // The binding that reads the tabs as they stand, for a view that comes
  // back to tabs already running; absent where the view has one page.
  standing?: string;
}

export const AppLive: LiveChannel = {
  events: "live:",
  resize: "LiveResize",
  activate: "LiveActivate",
  close: "LiveClose",
  standing: "LiveTabs",
};
export const LinkedInLive: LiveChannel = {
  events: "linkedin-live:",
  resize: "LinkedInLiveResize",
  activate: null,
  close: "LinkedInLiveClose",
};

// The bindings the source forwards one to one.
export const Bindings = [
  "LiveRun",
  "LiveRerun",
  "LiveCloseTab",
  "LiveFill",
  "LiveConfirm",
  "LiveUndoPropagated",
  "LiveUpdatePropagated",
  "LiveAttachFile",
  "LiveTakeover",
  "LiveSaveAnswers",
  "LivePopOut",
  "LiveSaveForLater",
  "LiveSubmit",
  "LiveSendCheck",
] as const;

function refusesDemo(args: unknown[]): boolean {
  const first = args[0];
  const ids = Array.isArray(first) ? first : [first];
  return ids.some((id) => typeof id === "string" && id.startsWith("live-demo"));
}

export class LiveSource {
  private snap: LiveSnapshot = emptySnapshot();
  private listeners = new Set<() => void>();
  private noticeFns = new Set<(n: Notice) => void>();
  private socket: SocketLike | null = null;
  private offs: (() => void)[] = [];
  private firstFrame: unknown = null;
  private resizeTimer: unknown = null;
  private generation = 0;
  private started = false;
  // A "live:tabs" event came since this view listened.
  private tabsHeard = false;
  private canvas: HTMLCanvasElement | null = null;
  private surface: Surface = { width: 1280, height: 800, ratio: 1 };
  private picture: Picture | null = null;
  private pictureMeta: FrameMeta | null = null;
  private headers = new Map<string, FrameMeta>();
  // Tabs the program took out of the list: their late frames are dropped.
  private closedTabs = new Set<string>();
  private thumbPics = new Map<string, Picture>();
  private waiting: ArrayBuffer | null = null;
  private decoding = false;
  private lastPerf = -Infinity;
  private clicks = new ClickCounter();
  private pressCount = 1;
  private moveQueued: { x: number; y: number; buttons: number; modifiers: number } | null = null;
  private wheelSum: { dx: number; dy: number; modifiers: number } | null = null;
  private lastPage: { x: number; y: number } | null = null;
  private hintTimer: unknown = null;
  readOnly = false;

  constructor(
    private deps: LiveDeps,
    private channel: LiveChannel = AppLive,
  ) {}

  // The store interface for React's useSyncExternalStore.
  subscribe = (fn: () => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };
  snapshot = () => this.snap;

  onNotice(fn: (n: Notice) => void): () => void {
    this.noticeFns.add(fn);
    return () => this.noticeFns.delete(fn);
  }

  private change(part: Partial<LiveSnapshot>) {
    this.snap = { ...this.snap, ...part };
    this.listeners.forEach((fn) => fn());
  }

  private notice(n: Notice) {
    this.noticeFns.forEach((fn) => fn(n));
  }

  get currentSurface(): Surface {
    return this.surface;
  }

  // Closes the socket without hearing from it again.
  private dropSocket() {
    const s = this.socket;
    this.socket = null;
    if (!s) return;
    s.onmessage = s.onclose = s.onerror = s.onopen = null;
    s.close();
  }

  // Forgets everything: the socket, the pictures, the thumbnails and the tab
  // states; stops listening to events.
  reset() {
    this.generation++;
    this.started = false;
    this.tabsHeard = false;
    this.dropSocket();
    this.offs.forEach((off) => off());
    this.offs = [];
    if (this.firstFrame !== null) this.deps.clearTimer(this.firstFrame);
    this.firstFrame = null;
    if (this.resizeTimer !== null) this.deps.clearTimer(this.resizeTimer);
    this.resizeTimer = null;
    this.picture?.close();
    this.picture = null;
    this.pictureMeta = null;
    this.headers.clear();
    this.closedTabs.clear();
    this.thumbPics.forEach((p) => p.close());
    this.thumbPics.clear();
    Object.values(this.snap.thumbs).forEach((t) => this.deps.releaseURL(t.url));
    this.waiting = null;
    this.snap = emptySnapshot();
    this.listeners.forEach((fn) => fn());
    this.drawNow();
  }

  // Connects once; later calls only store the surface.
  async connect(surface: Surface): Promise<void> {
    this.surface = surface;
    if (this.started) return;
    this.reset();
    this.started = true;
    const gen = this.generation;
    this.firstFrame = this.deps.setTimer(() => this.lose(), FirstFrameMs);
    const ev = (name: string, fn: (p: unknown) => void) => this.offs.push(this.deps.on(this.channel.events + name, fn));
    ev("state", (p) => this.onState(p as TabState));
    ev("fields", (p) => this.onFields(p as FieldsEvent));
    ev("tabs", (p) => this.onTabs(p as TabsEvent));
    ev("propagated", (p) => this.notice({ kind: "propagated", payload: p }));
    let session: Session;
    try {
      session = await this.deps.connect(surface);
    } catch (e) {
      if (gen === this.generation) this.lose(e instanceof Error ? e.message : String(e));
      return;
    }
    if (gen !== this.generation) return;
    if (this.channel.standing) void this.readStanding(this.channel.standing, gen);
    let url: string;
    try {
      url = socketAddress(session.wsUrl, session.token);
    } catch (e) {
      this.lose((e as Error).message);
      return;
    }
    const ws = this.deps.open(url);
    ws.binaryType = "arraybuffer";
    this.socket = ws;
    ws.onopen = () => {
      if (gen === this.generation) this.change({ connected: true });
    };
    ws.onmessage = (m) => {
      if (gen === this.generation) this.onMessage(m.data);
    };
    ws.onclose = () => {
      if (gen === this.generation) this.lose();
    };
  }

  // The tabs as the program holds them: a view opened again over running
  // tabs (the panel left and shown again) missed their events. What an
  // event said since this view listened is newer and stays.
  private async readStanding(binding: string, gen: number) {
    let raw: unknown;
    try {
      raw = await this.deps.call(binding, []);
    } catch {
      return;
    }
    if (gen !== this.generation || !raw || typeof raw !== "object") return;
    const st = raw as { tabs?: TabsEvent; states?: TabState[]; fields?: FieldsEvent[] };
    const states = { ...this.snap.states };
    for (const p of st.states ?? []) if (p && typeof p.jobId === "string" && !(p.jobId in states)) states[p.jobId] = p;
    const fields = { ...this.snap.fields };
    for (const p of st.fields ?? []) if (p && typeof p.jobId === "string" && !(p.jobId in fields)) fields[p.jobId] = p.fields ?? [];
    this.change({ states, fields });
    if (!this.tabsHeard && st.tabs) this.onTabs(st.tabs, false);
  }

  // The connection is gone: every tab still open shows "error".
  private lose(error = "") {
    if (this.firstFrame !== null) this.deps.clearTimer(this.firstFrame);
    this.firstFrame = null;
    this.dropSocket();
    const gone = (phase: string) => phase === "closed" || phase === "popped_out";
    const states: Record<string, TabState> = {};
    for (const [id, st] of Object.entries(this.snap.states)) {
      states[id] = gone(st.phase) ? st : { ...st, phase: "error", message: "" };
    }
    const tabs = this.snap.tabs.map((t) => (gone(t.phase) ? t : { ...t, phase: "error" }));
    this.change({ connected: false, lost: true, error, states, tabs });
  }

  private onState(p: TabState) {
    if (!p || typeof p.jobId !== "string") return;
    const part: Partial<LiveSnapshot> = { states: { ...this.snap.states, [p.jobId]: p } };
    // A fill that starts anew counts its own fields, not the last fill's.
    if (p.phase === "launching" && this.snap.progress[p.jobId]) {
      const { [p.jobId]: _old, ...rest } = this.snap.progress;
      part.progress = rest;
    }
    this.change(part);
  }

  private onFields(p: FieldsEvent) {
    if (!p || typeof p.jobId !== "string") return;
    this.change({ fields: { ...this.snap.fields, [p.jobId]: p.fields ?? [] } });
  }

  private onTabs(p: TabsEvent, heard = true) {
    if (!p) return;
    if (heard) this.tabsHeard = true;
    const listed = new Set((p.tabs ?? []).map((t) => t.jobId));
    for (const t of this.snap.tabs) if (!listed.has(t.jobId)) this.closedTabs.add(t.jobId);
    for (const id of listed) this.closedTabs.delete(id);
    const part: Partial<LiveSnapshot> = {
      tabs: p.tabs ?? [],
      queue: p.queue ?? [],
      limits: p.limits ?? this.snap.limits,
      active: p.active ?? "",
    };
    if (p.active && p.active !== this.snap.shown) {
      part.shown = p.active;
      this.showStill(p.active);
    } else if (this.snap.shown && !(p.tabs ?? []).some((t) => t.jobId === this.snap.shown)) {
      // The shown tab closed and none took its place: its last picture and
      // its fields go with it.
      const gone = this.snap.shown;
      const { [gone]: _fields, ...fields } = this.snap.fields;
      const { [gone]: _progress, ...progress } = this.snap.progress;
      Object.assign(part, { shown: "", fields, progress, select: null, fileChooser: null });
      this.showStill("");
    }
    this.change(part);
  }

  private onMessage(data: unknown) {
    if (data instanceof ArrayBuffer) return this.onBinary(data);
    if (typeof data !== "string") return;
    let o: Record<string, unknown>;
    try {
      o = JSON.parse(data);
    } catch {
      return;
    }
    if (!o || typeof o !== "object") return;
    const tab = typeof o.tab === "string" ? o.tab : "";
    switch (o.t) {
      case "cursor":
        this.change({
          cursor: { tab, x: Number(o.x) || 0, y: Number(o.y) || 0, kind: String(o.kind ?? ""), label: String(o.label ?? "") },
        });
        break;
      case "progress":
        this.change({
          progress: { ...this.snap.progress, [tab]: { step: Number(o.step) || 0, done: Number(o.done) || 0, total: Number(o.total) || 0 } },
        });
        break;
      case "rects":
        this.change({ rects: { ...this.snap.rects, [tab]: (o.rects as Record<string, Rect>) ?? {} } });
        this.drawNow();
        break;
      case "hint":
        if (o.kind === "input_ignored" || o.kind === "submit_blocked") this.hint(o.kind);
        break;
      case "select":
        this.change({ select: { ...(o as unknown as SelectMenu), tab, options: (o.options as SelectMenu["options"]) ?? [] } });
        break;
      case "fileChooser":
        this.change({ fileChooser: { tab, ref: String(o.ref ?? "") } });
        break;
      case "sendIntent":
        this.change({ sendIntent: { ...(o as unknown as SendIntent), tab } });
        break;
      case "popup":
        this.change({
          popups: {
            ...this.snap.popups,
            [tab]: {
              open: o.open === true,
              host: String(o.host ?? ""),
              title: String(o.title ?? ""),
              count: Number(o.count) || 0,
              rejected: o.rejected === true,
              signIn: o.signIn === true,
            },
          },
        });
        break;
    }
  }

  // Shows a hint for a while: 5 s for a blocked submit, 2.5 s otherwise.
  hint(kind: HintKind) {
    if (this.hintTimer !== null) this.deps.clearTimer(this.hintTimer);
    this.change({ hint: { kind, at: this.deps.now() } });
    this.hintTimer = this.deps.setTimer(
      () => {
        this.hintTimer = null;
        this.change({ hint: null });
      },
      kind === "submit_blocked" ? 5000 : 2500,
    );
  }

  private onBinary(data: ArrayBuffer) {
    if (data.byteLength < 5) return;
    if (this.firstFrame !== null) {
      this.deps.clearTimer(this.firstFrame);
      this.firstFrame = null;
    }
    const p = parsePacket(data);
    if (p && p.meta.kind === "thumb") {
      void this.takeThumb(p.meta, p.jpeg);
      return;
    }
    this.waiting = data;
    void this.pump();
  }

  private async takeThumb(meta: FrameMeta, jpeg: Uint8Array) {
    const tab = meta.tab;
    const old = this.snap.thumbs[tab];
    if (old) this.deps.releaseURL(old.url);
    const at = this.deps.now();
    this.change({ thumbs: { ...this.snap.thumbs, [tab]: { url: this.deps.thumbURL(jpeg), at } } });
    this.notice({ kind: "thumb", tab, at });
    const gen = this.generation;
    try {
      const pic = await this.deps.decode(jpeg);
      if (gen !== this.generation) return pic.close();
      this.thumbPics.get(tab)?.close();
      this.thumbPics.set(tab, pic);
    } catch {
      // A thumbnail that does not decode still shows through its address.
    }
  }

  private async pump() {
    if (this.decoding) return;
    this.decoding = true;
    try {
      while (this.waiting) {
        const data = this.waiting;
        this.waiting = null;
        await this.decodeOne(data);
      }
    } finally {
      this.decoding = false;
    }
  }

  private async decodeOne(data: ArrayBuffer) {
    const p = parsePacket(data);
    if (!p || p.meta.kind !== "frame") return;
    // A frame of a tab closed since (sent before its close) shows nothing.
    if (!p.meta.tab || this.closedTabs.has(p.meta.tab)) return;
    if (!this.snap.shown) this.change({ shown: p.meta.tab });
    if (p.meta.tab !== this.snap.shown) return;
    const gen = this.generation;
    const tab = this.snap.shown;
    const t0 = this.deps.now();
    let pic: Picture;
    try {
      pic = await this.deps.decode(p.jpeg);
    } catch {
      return;
    }
    if (gen !== this.generation || tab !== this.snap.shown) {
      pic.close();
      return;
    }
    const took = this.deps.now() - t0;
    this.picture?.close();
    this.picture = pic;
    this.pictureMeta = p.meta;
    this.headers.set(tab, p.meta);
    this.drawNow();
    if (took > 20 && this.deps.now() - this.lastPerf > 1000) {
      this.lastPerf = this.deps.now();
      this.send({ t: "perf", decodeMs: took });
    }
  }

  // The tab's thumbnail in place of the live picture, with its last header
  // so that the pointer maps while the first frame is on its way.
  private showStill(tab: string) {
    const thumb = this.thumbPics.get(tab);
    this.picture?.close();
    this.picture = null;
    this.pictureMeta = null;
    if (thumb) {
      this.picture = { source: thumb.source, close: () => {} };
      this.pictureMeta = this.headers.get(tab) ?? null;
    }
    this.drawNow();
  }

  attachCanvas(canvas: HTMLCanvasElement | null) {
    this.canvas = canvas;
    this.drawNow();
  }

  // The fit of the shown picture in the canvas's backing store.
  fit() {
    const c = this.canvas;
    const m = this.pictureMeta;
    if (!c || !m) return null;
    return fitPicture(c.width, c.height, m.w, m.h);
  }

  get header(): FrameMeta | null {
    return this.pictureMeta;
  }

  drawNow() {
    const c = this.canvas;
    if (!c) return;
    const size = backingSize(this.surface);
    if (c.width !== size.width) c.width = size.width;
    if (c.height !== size.height) c.height = size.height;
    const g = c.getContext("2d");
    if (!g) return;
    g.clearRect(0, 0, c.width, c.height);
    const m = this.pictureMeta;
    if (!this.picture) return;
    const w = m ? m.w : c.width;
    const h = m ? m.h : c.height;
    const f = fitPicture(c.width, c.height, w, h);
    g.drawImage(this.picture.source, f.ox, f.oy, w * f.scale, h * f.scale);
    if (m) this.notice({ kind: "viewport", meta: m });
  }

  // A new container size: redrawn at once, told to the program 150 ms after
  // the last change.
  resize(surface: Surface) {
    this.surface = surface;
    this.drawNow();
    if (!this.started) return;
    if (this.resizeTimer !== null) this.deps.clearTimer(this.resizeTimer);
    const gen = this.generation;
    this.resizeTimer = this.deps.setTimer(() => {
      this.resizeTimer = null;
      this.deps.call(this.channel.resize, [surface.width, surface.height, surface.ratio]).catch(() => {
        if (gen === this.generation) this.lose();
      });
    }, ResizeDelayMs);
  }

  async show(tab: string): Promise<void> {
    if (!tab || tab === this.snap.shown) return;
    this.change({ shown: tab, select: null, fileChooser: null });
    this.showStill(tab);
    if (this.channel.activate) await this.deps.call(this.channel.activate, [tab]);
  }

  send(msg: Record<string, unknown>) {
    const s = this.socket;
    if (!s) return;
    try {
      s.send(JSON.stringify({ tab: this.snap.shown, ...msg }));
    } catch {
      // A socket that cannot take the message is closing; its close ends the view.
    }
  }

  // Whether the user may work the shown tab now.
  inputAllowed(): boolean {
    if (this.readOnly) return false;
    const id = this.snap.shown;
    if (!id) return false;
    const st = this.snap.states[id];
    const info = this.snap.tabs.find((t) => t.jobId === id);
    const phase = st?.phase ?? info?.phase ?? "";
    const wall = st?.wall ?? info?.wall ?? "";
    if (phase === "takeover" || phase === "needs_you" || phase === "ready") return true;
    if (wall === "code") return true;
    return this.snap.popups[id]?.open === true || (info?.popup ?? "") !== "";
  }

  private phaseShown(): string {
    const id = this.snap.shown;
    return this.snap.states[id]?.phase ?? this.snap.tabs.find((t) => t.jobId === id)?.phase ?? "";
  }

  private map(x: number, y: number) {
    const c = this.canvas;
    if (!c) return null;
    const r = c.getBoundingClientRect();
    const box: Box = { left: r.left, top: r.top, width: r.width, height: r.height };
    return mapPointer(x, y, box, c.width, c.height, this.pictureMeta);
  }

  pointerDown(e: { clientX: number; clientY: number; button: number; buttons: number } & ModKeys, at: number): boolean {
    if (!this.inputAllowed()) {
      if (this.phaseShown() === "filling") this.hint("input_ignored");
      return false;
    }
    const p = this.map(e.clientX, e.clientY);
    if (!p) return false;
    this.pressCount = this.clicks.press(e.clientX, e.clientY, e.button, at);
    this.lastPage = p;
    this.change({ select: null });
    this.sendMouse("mousePressed", p, e);
    return true;
  }

  private sendMouse(type: string, p: { x: number; y: number }, e: { button: number; buttons: number } & ModKeys) {
    this.send({
      t: "mouse",
      type,
      x: p.x,
      y: p.y,
      button: buttonName(e.button),
      buttons: e.buttons,
      clickCount: this.pressCount,
      modifiers: modifierBits(e),
    });
  }

  pointerUp(e: { clientX: number; clientY: number; button: number; buttons: number } & ModKeys) {
    if (!this.inputAllowed()) return;
    const p = this.map(e.clientX, e.clientY);
    if (!p) return;
    this.sendMouse("mouseReleased", p, e);
  }

  // Moves leave at most once per animation frame; the newest wins.
  pointerMove(e: { clientX: number; clientY: number; buttons: number } & ModKeys) {
    const p = this.map(e.clientX, e.clientY);
    if (!p) return;
    this.lastPage = p;
    if (!this.inputAllowed()) return;
    const queued = this.moveQueued !== null;
    this.moveQueued = { x: p.x, y: p.y, buttons: e.buttons, modifiers: modifierBits(e) };
    if (queued) return;
    this.deps.frame(() => {
      const m = this.moveQueued;
      this.moveQueued = null;
      if (m) this.send({ t: "mouse", type: "mouseMoved", x: m.x, y: m.y, button: "none", buttons: m.buttons, clickCount: 0, modifiers: m.modifiers });
    });
  }

  // Wheel input summed over one animation frame; Ctrl+wheel (zoom) is not sent.
  wheel(e: { clientX: number; clientY: number; deltaX: number; deltaY: number; deltaMode: number } & ModKeys) {
    if (e.ctrlKey || !this.inputAllowed()) return;
    const p = this.map(e.clientX, e.clientY);
    if (!p) return;
    this.lastPage = p;
    const page = this.canvas?.getBoundingClientRect().height ?? 0;
    const dx = wheelPixels(e.deltaX, e.deltaMode, page) / p.k;
    const dy = wheelPixels(e.deltaY, e.deltaMode, page) / p.k;
    const queued = this.wheelSum !== null;
    const sum = this.wheelSum ?? { dx: 0, dy: 0, modifiers: 0 };
    this.wheelSum = { dx: sum.dx + dx, dy: sum.dy + dy, modifiers: modifierBits(e) };
    if (queued) return;
    this.deps.frame(() => {
      const w = this.wheelSum;
      this.wheelSum = null;
      const at = this.lastPage;
      if (!w || !at || (w.dx === 0 && w.dy === 0)) return;
      this.send({ t: "wheel", x: at.x, y: at.y, dx: w.dx, dy: w.dy, modifiers: w.modifiers });
    });
  }

  // A key event; true when it went to the page (the caller then keeps the
  // browser from acting on it).
  key(e: KeyLike, down: boolean): boolean {
    if (!this.inputAllowed()) return false;
    const m = keyMessage(e, down);
    if (!m) return false;
    this.send({ ...m });
    return true;
  }

  text(text: string) {
    if (!text || !this.inputAllowed()) return;
    this.send({ t: "text", text });
  }

  composing(text: string) {
    if (!this.inputAllowed()) return;
    const n = text.length;
    this.send({ t: "ime", text, selStart: n, selEnd: n });
  }

  composed(text: string) {
    if (!this.inputAllowed()) return;
    if (text) this.send({ t: "text", text });
    else this.send({ t: "ime", text: "", selStart: 0, selEnd: 0 });
  }

  chooseOption(ref: string, index: number) {
    this.change({ select: null });
    this.send({ t: "selectChoose", ref, index });
  }

  dismissSelect() {
    this.change({ select: null });
  }

  scrollTo(ref: string) {
    this.send({ t: "scrollTo", ref });
  }

  peek(tab: string) {
    this.send({ t: "peek", tab });
  }

  closePopup() {
    this.send({ t: "closePopup" });
  }

  remember(ref: string, on: boolean) {
    this.send({ t: "remember", ref, on });
  }

  clearFileChooser() {
    this.change({ fileChooser: null });
  }

  // The bindings of the live view that the source passes on one to one.
  async bind(name: (typeof Bindings)[number], ...args: unknown[]): Promise<unknown> {
    if (refusesDemo(args)) throw new Error(NoDemo);
    return this.deps.call(name, args);
  }

  async activate(tab: string) {
    if (refusesDemo([tab])) throw new Error(NoDemo);
    return this.show(tab);
  }

  // Closing the view: the source forgets everything first.
  async close(): Promise<void> {
    this.reset();
    await this.deps.call(this.channel.close, []);
  }
}

export interface ModKeys {
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}
