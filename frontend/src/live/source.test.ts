import { beforeEach, describe, expect, it } from "vitest";
import { AppLive, FirstFrameMs, LinkedInLive, LiveDeps, LiveSource, NoDemo, SocketLike } from "./source";
import type { Session, TabState } from "./types";
import { buildPacket, FrameMeta } from "./wire";

class FakeSocket implements SocketLike {
  binaryType = "blob";
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  sent: Record<string, unknown>[] = [];
  closed = false;
  constructor(readonly url: string) {}
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  close() {
    this.closed = true;
  }
}

// Deps whose timers, frames and decoder the test drives by hand.
function harness(session: Partial<Session> = {}) {
  const timers = new Map<number, { fn: () => void; at: number }>();
  let clock = 0;
  let nextTimer = 1;
  const frames: (() => void)[] = [];
  const listeners = new Map<string, (p: unknown) => void>();
  const calls: { name: string; args: unknown[] }[] = [];
  const sockets: FakeSocket[] = [];
  const decoded: string[] = [];
  let decodeMs = 0;
  let failCall: string | null = null;
  const released: string[] = [];
  const deps: LiveDeps = {
    connect: async (s) => {
      calls.push({ name: "LiveConnect", args: [s.width, s.height, s.ratio] });
      return { wsUrl: "ws://127.0.0.1:4000/live", token: "tok", width: s.width, height: s.height, ...session };
    },
    call: async (name, args) => {
      calls.push({ name, args });
      if (name === failCall) throw new Error("refused");
      return null;
    },
    on: (name, fn) => {
      listeners.set(name, fn);
      return () => listeners.delete(name);
    },
    open: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
    decode: async (jpeg) => {
      decoded.push(new TextDecoder().decode(jpeg));
      clock += decodeMs;
      return { source: {} as CanvasImageSource, close: () => {} };
    },
    thumbURL: (jpeg) => `blob:${new TextDecoder().decode(jpeg)}`,
    releaseURL: (url) => released.push(url),
    now: () => clock,
    setTimer: (fn, ms) => {
      const id = nextTimer++;
      timers.set(id, { fn, at: clock + ms });
      return id;
    },
    clearTimer: (t) => timers.delete(t as number),
    frame: (fn) => frames.push(fn),
  };
  return {
    deps,
    calls,
    sockets,
    decoded,
    released,
    listeners,
    frames,
    setDecodeMs: (ms: number) => (decodeMs = ms),
    failing: (name: string) => (failCall = name),
    advance(ms: number) {
      clock += ms;
      for (const [id, t] of [...timers]) {
        if (t.at <= clock) {
          timers.delete(id);
          t.fn();
        }
      }
    },
    runFrames() {
      frames.splice(0).forEach((fn) => fn());
    },
  };
}

const meta = (tab: string, kind = "frame"): FrameMeta => ({ tab, kind, w: 1280, h: 800, scrollX: 0, scrollY: 0, offsetTop: 0, scale: 1, ts: 1 });
const packet = (tab: string, kind = "frame", body = tab) => buildPacket(meta(tab, kind), new TextEncoder().encode(body));
const flush = () => new Promise((r) => setTimeout(r, 0));
const surface = { width: 1280, height: 800, ratio: 1 };

function state(jobId: string, phase: string, wall = ""): TabState {
  return { jobId, phase, wall, step: 1, host: "", url: "", message: "m", batchIndex: 1, batchSize: 1 };
}

// A canvas stand-in that pointer mapping can read.
function fakeCanvas(): HTMLCanvasElement {
  return {
    width: 1000,
    height: 800,
    getBoundingClientRect: () => ({ left: 0, top: 0, width: 1000, height: 800 }),
    getContext: () => null,
  } as unknown as HTMLCanvasElement;
}

const mods = { altKey: false, ctrlKey: false, metaKey: false, shiftKey: false };

describe("connecting", () => {
  let h: ReturnType<typeof harness>;
  beforeEach(() => {
    h = harness();
  });

  it("listens to the four events under its prefix, asks for the surface and opens the socket with the token", async () => {
    const src = new LiveSource(h.deps, LinkedInLive);
    await src.connect(surface);
    expect([...h.listeners.keys()].sort()).toEqual(
      ["linkedin-live:fields", "linkedin-live:propagated", "linkedin-live:state", "linkedin-live:tabs"].sort(),
    );
    expect(h.calls[0]).toEqual({ name: "LiveConnect", args: [1280, 800, 1] });
    expect(h.sockets).toHaveLength(1);
    expect(h.sockets[0].url).toBe("ws://127.0.0.1:4000/live?t=tok");
    expect(h.sockets[0].binaryType).toBe("arraybuffer");
  });

  it("connects once; a second call only stores the surface", async () => {
    const src = new LiveSource(h.deps);
    await src.connect(surface);
    await src.connect({ width: 600, height: 400, ratio: 2 });
    expect(h.calls.filter((c) => c.name === "LiveConnect")).toHaveLength(1);
    expect(src.currentSurface).toEqual({ width: 600, height: 400, ratio: 2 });
  });

  it("refuses an address that is not ws://127.0.0.1 and opens nothing", async () => {
    const bad = harness({ wsUrl: "ws://192.168.0.5:4000/live?t=tok" });
    const src = new LiveSource(bad.deps);
    await src.connect(surface);
    expect(bad.sockets).toHaveLength(0);
    expect(src.snapshot().lost).toBe(true);
    expect(src.snapshot().error).toMatch(/not ws:\/\/127\.0\.0\.1/);
  });

  it("shows every open tab as error when the first frame does not come within 45 s", async () => {
    const src = new LiveSource(h.deps);
    await src.connect(surface);
    h.listeners.get("live:state")!(state("a", "filling"));
    h.listeners.get("live:state")!(state("b", "popped_out"));
    h.listeners.get("live:tabs")!({ active: "a", tabs: [{ jobId: "a", phase: "filling" }, { jobId: "b", phase: "popped_out" }], queue: null, limits: { tabs: 4, filling: 2 } });
    h.advance(FirstFrameMs - 1);
    expect(src.snapshot().lost).toBe(false);
    h.advance(1);
    const s = src.snapshot();
    expect(s.lost).toBe(true);
    expect(s.states.a).toMatchObject({ phase: "error", message: "" });
    expect(s.states.b.phase).toBe("popped_out");
    expect(s.tabs.map((t) => t.phase)).toEqual(["error", "popped_out"]);
    expect(h.sockets[0].closed).toBe(true);
  });

  it("keeps the connection once a packet came, and loses it when the socket closes", async () => {
    const src = new LiveSource(h.deps);
    await src.connect(surface);
    h.sockets[0].onmessage!({ data: packet("a") });
    h.advance(FirstFrameMs + 1);
    expect(src.snapshot().lost).toBe(false);
    h.sockets[0].onclose!({});
    expect(src.snapshot().lost).toBe(true);
  });

  it("takes null lists as empty and shows the active tab of a tabs event", async () => {
    const src = new LiveSource(h.deps);
    await src.connect(surface);
    h.listeners.get("live:tabs")!({ active: "b", tabs: null, queue: null, limits: { tabs: 4, filling: 2 } });
    h.listeners.get("live:fields")!({ jobId: "b", fields: null });
    const s = src.snapshot();
    expect(s.tabs).toEqual([]);
    expect(s.queue).toEqual([]);
    expect(s.shown).toBe("b");
    expect(s.fields.b).toEqual([]);
  });
});

describe("packets and pictures", () => {
  it("keeps thumbnails per tab, releasing the previous address", async () => {
    const h = harness();
    const src = new LiveSource(h.deps);
    const notices: unknown[] = [];
    src.onNotice((n) => notices.push(n));
    await src.connect(surface);
    h.sockets[0].onmessage!({ data: packet("b", "thumb", "one") });
    h.sockets[0].onmessage!({ data: packet("b", "thumb", "two") });
    await flush();
    expect(src.snapshot().thumbs.b.url).toBe("blob:two");
    expect(h.released).toEqual(["blob:one"]);
    expect(notices.filter((n) => (n as { kind: string }).kind === "thumb")).toHaveLength(2);
  });

  it("shows the first frame's tab, drops frames of other tabs and decodes only the newest waiting frame", async () => {
    const h = harness();
    const src = new LiveSource(h.deps);
    await src.connect(surface);
    const ws = h.sockets[0];
    ws.onmessage!({ data: packet("a", "frame", "a1") });
    ws.onmessage!({ data: packet("a", "frame", "a2") });
    ws.onmessage!({ data: packet("a", "frame", "a3") });
    ws.onmessage!({ data: packet("b", "frame", "b1") });
    await flush();
    await flush();
    expect(src.snapshot().shown).toBe("a");
    // a1 was being decoded; a2 and a3 waited and only the newest (b1, of
    // another tab, dropped) would have been taken.
    expect(h.decoded).toEqual(["a1"]);
    ws.onmessage!({ data: packet("a", "frame", "a4") });
    await flush();
    expect(h.decoded).toEqual(["a1", "a4"]);
    expect(src.header?.tab).toBe("a");
  });

  it("reports slow decoding at most once a second", async () => {
    const h = harness();
    const src = new LiveSource(h.deps);
    await src.connect(surface);
    const ws = h.sockets[0];
    h.setDecodeMs(30);
    ws.onmessage!({ data: packet("a") });
    await flush();
    ws.onmessage!({ data: packet("a") });
    await flush();
    expect(ws.sent.filter((m) => m.t === "perf")).toEqual([{ tab: "a", t: "perf", decodeMs: 30 }]);
  });

  it("ignores text that is not JSON and shows the program's hints and menus", async () => {
    const h = harness();
    const src = new LiveSource(h.deps);
    await src.connect(surface);
    const ws = h.sockets[0];
    ws.onmessage!({ data: "{not json" });
    ws.onmessage!({ data: JSON.stringify({ tab: "a", t: "hint", kind: "submit_blocked" }) });
    expect(src.snapshot().hint?.kind).toBe("submit_blocked");
    h.advance(4999);
    expect(src.snapshot().hint).not.toBeNull();
    h.advance(1);
    expect(src.snapshot().hint).toBeNull();
    ws.onmessage!({ data: JSON.stringify({ tab: "a", t: "select", ref: "7", x: 1, y: 2, w: 3, h: 4, options: [{ label: "X", selected: false, disabled: false }] }) });
    expect(src.snapshot().select).toMatchObject({ tab: "a", ref: "7", options: [{ label: "X" }] });
    src.chooseOption("7", 0);
    expect(src.snapshot().select).toBeNull();
    expect(ws.sent.at(-1)).toMatchObject({ t: "selectChoose", ref: "7", index: 0 });
  });
});

describe("input", () => {
  async function shownTab(phase: string, wall = "") {
    const h = harness();
    const src = new LiveSource(h.deps);
    src.attachCanvas(fakeCanvas());
    await src.connect({ width: 1000, height: 800, ratio: 1 });
    h.listeners.get("live:state")!(state("a", phase, wall));
    h.sockets[0].onmessage!({ data: packet("a") });
    await flush();
    return { h, src, ws: h.sockets[0] };
  }

  it("maps a press at the canvas's centre to (640, 400) and counts clicks", async () => {
    const { src, ws } = await shownTab("needs_you");
    const e = { clientX: 500, clientY: 400, button: 0, buttons: 1, ...mods };
    expect(src.pointerDown(e, 0)).toBe(true);
    src.pointerUp({ ...e, buttons: 0 });
    src.pointerDown(e, 100);
    expect(ws.sent.map((m) => [m.type, m.x, m.y, m.clickCount])).toEqual([
      ["mousePressed", 640, 400, 1],
      ["mouseReleased", 640, 400, 1],
      ["mousePressed", 640, 400, 2],
    ]);
    expect(ws.sent[0]).toMatchObject({ tab: "a", t: "mouse", button: "left", buttons: 1, modifiers: 0 });
  });

  it.each([
    ["takeover", "", true],
    ["ready", "", true],
    ["wall", "code", true],
    ["wall", "captcha", false],
    ["filling", "", false],
    ["sending", "", false],
  ])("in phase %s (wall %s) input is allowed: %s", async (phase, wall, allowed) => {
    const { src } = await shownTab(phase, wall);
    expect(src.inputAllowed()).toBe(allowed);
  });

  it("sends nothing for a press while the tab fills, and shows input_ignored itself", async () => {
    const { src, ws } = await shownTab("filling");
    expect(src.pointerDown({ clientX: 500, clientY: 400, button: 0, buttons: 1, ...mods }, 0)).toBe(false);
    expect(ws.sent).toEqual([]);
    expect(src.snapshot().hint?.kind).toBe("input_ignored");
  });

  it("takes input while a popup window of the tab is open, whatever the phase", async () => {
    const { src, ws } = await shownTab("filling");
    ws.onmessage!({ data: JSON.stringify({ tab: "a", t: "popup", open: true, host: "accounts.example.com", title: "", count: 1, rejected: false, signIn: true }) });
    expect(src.inputAllowed()).toBe(true);
  });

  it("sums wheel input over one animation frame and skips Ctrl+wheel", async () => {
    const { h, src, ws } = await shownTab("ready");
    const w = { clientX: 500, clientY: 400, deltaX: 0, deltaY: 100, deltaMode: 0, ...mods };
    src.wheel(w);
    src.wheel({ ...w, deltaY: 1, deltaMode: 1 });
    src.wheel({ ...w, ctrlKey: true, deltaY: 500 });
    h.runFrames();
    expect(ws.sent).toHaveLength(1);
    expect(ws.sent[0].t).toBe("wheel");
    expect(ws.sent[0].dy as number).toBeCloseTo(140 / 0.78125, 9);
    expect([ws.sent[0].x, ws.sent[0].y]).toEqual([640, 400]);
    src.wheel({ ...w, deltaY: 5 });
    src.wheel({ ...w, deltaY: -5 });
    h.runFrames();
    expect(ws.sent).toHaveLength(1);
  });

  it("sends only the newest move of an animation frame", async () => {
    const { h, src, ws } = await shownTab("ready");
    src.pointerMove({ clientX: 100, clientY: 400, buttons: 0, ...mods });
    src.pointerMove({ clientX: 500, clientY: 400, buttons: 0, ...mods });
    h.runFrames();
    expect(ws.sent).toEqual([{ tab: "a", t: "mouse", type: "mouseMoved", x: 640, y: 400, button: "none", buttons: 0, clickCount: 0, modifiers: 0 }]);
  });

  it("sends composition updates with the caret at the end, then the composed text", async () => {
    const { src, ws } = await shownTab("ready");
    src.composing("ã");
    src.composed("ão");
    src.composed("");
    expect(ws.sent).toEqual([
      { tab: "a", t: "ime", text: "ã", selStart: 1, selEnd: 1 },
      { tab: "a", t: "text", text: "ão" },
      { tab: "a", t: "ime", text: "", selStart: 0, selEnd: 0 },
    ]);
  });

  it("is read-only when told so", async () => {
    const { src, ws } = await shownTab("ready");
    src.readOnly = true;
    src.text("x");
    expect(src.key({ key: "a", code: "KeyA", keyCode: 65, ...mods }, true)).toBe(false);
    expect(ws.sent).toEqual([]);
  });
});

describe("bindings", () => {
  it("refuses job ids of the live demo", async () => {
    const h = harness();
    const src = new LiveSource(h.deps);
    await expect(src.bind("LiveRun", ["job-1", "live-demo-2"])).rejects.toThrow(NoDemo);
    await expect(src.activate("live-demo")).rejects.toThrow(NoDemo);
    await src.bind("LiveCloseTab", "job-1");
    expect(h.calls).toEqual([{ name: "LiveCloseTab", args: ["job-1"] }]);
  });

  it("tells the program a new size 150 ms after the last change; a refusal loses the connection", async () => {
    const h = harness();
    const src = new LiveSource(h.deps);
    await src.connect(surface);
    src.resize({ width: 900, height: 600, ratio: 1 });
    h.advance(100);
    src.resize({ width: 1000, height: 700, ratio: 1 });
    h.advance(149);
    expect(h.calls.filter((c) => c.name === "LiveResize")).toEqual([]);
    h.failing("LiveResize");
    h.advance(1);
    await flush();
    expect(h.calls.filter((c) => c.name === "LiveResize")).toEqual([{ name: "LiveResize", args: [1000, 700, 1] }]);
    expect(src.snapshot().lost).toBe(true);
  });

  it("switching tabs calls LiveActivate; closing resets before LiveClose", async () => {
    const h = harness();
    const src = new LiveSource(h.deps);
    await src.connect(surface);
    await src.show("b");
    expect(src.snapshot().shown).toBe("b");
    let shownAtClose = "x";
    h.deps.call = async (name, args) => {
      h.calls.push({ name, args });
      if (name === "LiveClose") shownAtClose = src.snapshot().shown;
      return null;
    };
    await src.close();
    expect(h.calls.map((c) => c.name)).toEqual(["LiveConnect", "LiveTabs", "LiveActivate", "LiveClose"]);
    expect(shownAtClose).toBe("");
    expect(h.sockets[0].closed).toBe(true);
  });

  // A view opened over tabs that already run (the panel left and shown
  // again) reads them as the program holds them; what an event told since
  // it listened is newer and stays.
  it("a view opened over running tabs shows them as they stand, events heard since win", async () => {
    const h = harness();
    const tab = (jobId: string, phase: string) => ({ jobId, phase, wall: "", title: "", company: "", board: "", host: "", favicon: "", order: 0, propagatedUnseen: 0, popup: "" });
    const state = (jobId: string, phase: string) => ({ jobId, phase, wall: "", step: 1, host: "", url: "", message: "", batchIndex: 1, batchSize: 1 });
    const field = (ref: string) => ({ ref, index: 0, label: ref, fieldType: "text", required: true, needsReview: false, state: "unfilled", value: "", source: "", options: [], intent: "", key: "", onPage: true, suggestions: [], origin: null, draftFailed: false });
    let answer: (v: unknown) => void = () => {};
    h.deps.call = async (name, args) => {
      h.calls.push({ name, args });
      return name === "LiveTabs" ? new Promise((r) => (answer = r)) : null;
    };
    const src = new LiveSource(h.deps);
    await src.connect(surface);
    // An event before the program's answer: the newer word on tab b.
    h.listeners.get("live:state")?.({ ...state("b", "ready") });
    answer({
      tabs: { active: "a", tabs: [tab("a", "needs_you"), tab("b", "filling")], queue: [{ jobId: "c", title: "", company: "", board: "" }], limits: { tabs: 4, filling: 2 } },
      states: [state("a", "needs_you"), state("b", "filling")],
      fields: [{ jobId: "a", fields: [field("1"), field("2")] }, { jobId: "b", fields: [] }],
    });
    await flush();
    const snap = src.snapshot();
    expect(snap.tabs.map((t) => t.jobId)).toEqual(["a", "b"]);
    expect(snap.queue.map((q) => q.jobId)).toEqual(["c"]);
    expect(snap.shown).toBe("a");
    expect(snap.states.a.phase).toBe("needs_you");
    expect(snap.states.b.phase).toBe("ready");
    expect(snap.fields.a.map((f) => f.ref)).toEqual(["1", "2"]);

    // A "live:tabs" event heard before the answer is not undone by it.
    const h2 = harness();
    let answer2: (v: unknown) => void = () => {};
    h2.deps.call = async (name) => (name === "LiveTabs" ? new Promise((r) => (answer2 = r)) : null);
    const src2 = new LiveSource(h2.deps);
    await src2.connect(surface);
    h2.listeners.get("live:tabs")?.({ active: "a", tabs: [tab("a", "ready")], queue: [], limits: { tabs: 4, filling: 2 } });
    answer2({ tabs: { active: "a", tabs: [tab("a", "filling"), tab("b", "filling")], queue: [], limits: { tabs: 4, filling: 2 } }, states: [], fields: [] });
    await flush();
    expect(src2.snapshot().tabs.map((t) => [t.jobId, t.phase])).toEqual([["a", "ready"]]);
  });

  // Each hub sizes and closes only its own view: the LinkedIn view asking
  // the application tabs' hub would fail there, or resize someone else's.
  for (const [name, channel, calls] of [
    ["application tabs", AppLive, ["LiveConnect", "LiveTabs", "LiveResize", "LiveActivate", "LiveClose"]],
    ["LinkedIn", LinkedInLive, ["LiveConnect", "LinkedInLiveResize", "LinkedInLiveClose"]],
  ] as const) {
    it(`the ${name} view resizes, switches and closes through its own bindings`, async () => {
      const h = harness();
      const src = new LiveSource(h.deps, channel);
      await src.connect(surface);
      src.resize({ width: 900, height: 600, ratio: 1 });
      h.advance(150);
      await flush();
      await src.show("b");
      await src.close();
      expect(h.calls.map((c) => c.name)).toEqual(calls);
      expect(src.snapshot().lost).toBe(false);
    });
  }
});
