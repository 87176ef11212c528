import { describe, expect, it } from "vitest";
import {
  backingSize,
  buildPacket,
  ClickCounter,
  clampRatio,
  fitPicture,
  FrameMeta,
  keyMessage,
  KeyLike,
  mapPointer,
  pageToCanvas,
  parsePacket,
  socketAddress,
  surfaceFor,
  wheelPixels,
} from "./wire";

const meta = (over: Partial<FrameMeta> = {}): FrameMeta => ({
  tab: "job-1",
  kind: "frame",
  w: 1280,
  h: 800,
  scrollX: 0,
  scrollY: 0,
  offsetTop: 0,
  scale: 1,
  ts: 1,
  ...over,
});

describe("surface", () => {
  it.each([
    // container w, h, device ratio → surface and ratio
    [400, 300, 2, 534, 400, 1.5],
    [1280, 800, 2, 1280, 800, 2],
    [1000, 800, 1, 1000, 800, 1],
    [240, 400, 1, 480, 800, 1],
  ])("%d×%d at %d asks for %d×%d at %d", (w, h, d, sw, sh, r) => {
    const s = surfaceFor(w, h, d);
    expect([s.width, s.height]).toEqual([sw, sh]);
    expect(s.ratio).toBeCloseTo(r, 6);
  });

  it("clamps the ratio to 1…3 and the pixel budget", () => {
    expect(clampRatio(800, 600, 5)).toBe(3);
    expect(clampRatio(1920, 1080, 2)).toBeCloseTo(1.7008, 3);
    expect(clampRatio(100, 100, Number.NaN)).toBe(1);
    expect(clampRatio(3840, 2160, 0.5)).toBe(1);
  });

  it("sizes the backing store as the surface times its ratio", () => {
    expect(backingSize({ width: 534, height: 400, ratio: 1.5 })).toEqual({ width: 801, height: 600 });
  });
});

describe("fitting and pointer mapping", () => {
  it("fits a 1280×800 picture into a 1000×800 canvas, centred", () => {
    const f = fitPicture(1000, 800, 1280, 800);
    expect(f.scale).toBe(0.78125);
    expect(f.ox).toBe(0);
    expect(f.oy).toBe(87.5);
  });

  it("maps the canvas's centre to the page point (640, 400)", () => {
    const box = { left: 10, top: 20, width: 500, height: 400 };
    const p = mapPointer(260, 220, box, 1000, 800, meta());
    expect(p).not.toBeNull();
    expect(p!.x).toBeCloseTo(640, 9);
    expect(p!.y).toBeCloseTo(400, 9);
  });

  it("takes the page scale and the top offset into account", () => {
    const box = { left: 0, top: 0, width: 1280, height: 800 };
    const p = mapPointer(640, 440, box, 1280, 800, meta({ scale: 2, offsetTop: 40 }));
    expect(p!.x).toBe(320);
    expect(p!.y).toBe(200);
  });

  it("maps nothing without a header or with an empty box", () => {
    expect(mapPointer(1, 1, { left: 0, top: 0, width: 10, height: 10 }, 10, 10, null)).toBeNull();
    expect(mapPointer(1, 1, { left: 0, top: 0, width: 0, height: 10 }, 10, 10, meta())).toBeNull();
  });

  it("places a scrolled page's box over the canvas and back", () => {
    const m = meta({ scrollY: 300 });
    const at = pageToCanvas({ x: 100, y: 500, w: 200, h: 40 }, 500, 400, 1000, 800, m)!;
    // Its top left corner maps back to the same document point (less the scroll).
    const back = mapPointer(at.x, at.y, { left: 0, top: 0, width: 500, height: 400 }, 1000, 800, m)!;
    expect(back.x).toBeCloseTo(100, 9);
    expect(back.y + m.scrollY).toBeCloseTo(500, 9);
    expect(at.w).toBeCloseTo(200 * 0.78125 * 0.5, 9);
  });
});

describe("packets", () => {
  const jpeg = new Uint8Array([0xff, 0xd8, 0xff]);

  it("reads a packet built the program's way", () => {
    const p = parsePacket(buildPacket(meta({ kind: "thumb", w: 560, h: 350 }), jpeg));
    expect(p?.meta.kind).toBe("thumb");
    expect(p?.meta.w).toBe(560);
    expect([...p!.jpeg]).toEqual([...jpeg]);
  });

  const raw = (header: string, picture: number[]) => {
    const h = new TextEncoder().encode(header);
    const out = new Uint8Array(4 + h.length + picture.length);
    new DataView(out.buffer).setUint32(0, h.length, false);
    out.set(h, 4);
    out.set(picture, 4 + h.length);
    return out.buffer;
  };

  it.each([
    ["fewer than 5 bytes", new Uint8Array([0, 0, 0, 1]).buffer],
    ["no picture byte after the header", raw('{"tab":"a","w":1,"h":1}', [])],
    ["a header over 4096 bytes", raw(JSON.stringify({ tab: "a".repeat(4100), w: 1, h: 1 }), [1])],
    ["a length running past the end", (() => {
      const b = new Uint8Array(raw('{"tab":"a","w":1,"h":1}', [1]));
      new DataView(b.buffer).setUint32(0, 999, false);
      return b.buffer;
    })()],
    ["w of 0", raw('{"tab":"a","w":0,"h":1}', [1])],
    ["a tab that is not a text", raw('{"tab":7,"w":1,"h":1}', [1])],
    ["a header that is not JSON", raw("{tab", [1])],
    ["a header that is a list", raw("[1,2]", [1])],
  ])("refuses %s", (_, data) => {
    expect(parsePacket(data as ArrayBuffer)).toBeNull();
  });
});

describe("the socket address", () => {
  it("adds the token as t when the address lacks it", () => {
    expect(socketAddress("ws://127.0.0.1:4000/live", "abc")).toBe("ws://127.0.0.1:4000/live?t=abc");
    expect(socketAddress("ws://127.0.0.1:4000/live?t=xyz", "abc")).toBe("ws://127.0.0.1:4000/live?t=xyz");
  });

  it.each(["wss://127.0.0.1:4000/live", "ws://localhost:4000/live", "ws://10.0.0.2/live", "http://127.0.0.1/live", "ws://127.0.0.1.evil.example/live", "not an address"])(
    "refuses %s",
    (url) => {
      expect(() => socketAddress(url, "abc")).toThrow(/live view/);
    },
  );
});

describe("keys", () => {
  const k = (over: Partial<KeyLike>): KeyLike => ({
    key: "a",
    code: "KeyA",
    keyCode: 65,
    altKey: false,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    ...over,
  });

  it.each([
    ["a letter", k({}), { type: "keyDown", text: "a", modifiers: 0 }],
    ["a shifted letter", k({ key: "A", shiftKey: true }), { type: "keyDown", text: "A", modifiers: 8 }],
    ["an accented letter", k({ key: "ç", code: "Semicolon", keyCode: 186 }), { type: "keyDown", text: "ç", modifiers: 0 }],
    ["Enter", k({ key: "Enter", code: "Enter", keyCode: 13 }), { type: "keyDown", text: "\r", modifiers: 0 }],
    ["Backspace", k({ key: "Backspace", code: "Backspace", keyCode: 8 }), { type: "rawKeyDown", text: "", modifiers: 0 }],
    ["Ctrl+A", k({ ctrlKey: true }), { type: "rawKeyDown", text: "", modifiers: 2 }],
    ["Alt+A", k({ altKey: true }), { type: "rawKeyDown", text: "", modifiers: 1 }],
    ["Tab", k({ key: "Tab", code: "Tab", keyCode: 9 }), { type: "rawKeyDown", text: "", modifiers: 0 }],
  ])("sends %s", (_, e, want) => {
    const m = keyMessage(e, true);
    expect(m).toMatchObject({ t: "key", key: e.key, code: e.code, windowsVirtualKeyCode: e.keyCode, ...want });
  });

  it("sends keyUp without text on release", () => {
    expect(keyMessage(k({ key: "Enter", keyCode: 13 }), false)).toMatchObject({ type: "keyUp", text: "" });
  });

  it.each([
    ["Escape", k({ key: "Escape" })],
    ["F6", k({ key: "F6" })],
    ["Ctrl+Tab", k({ key: "Tab", ctrlKey: true })],
    ["Ctrl+3", k({ key: "3", ctrlKey: true })],
    ["Meta+9", k({ key: "9", metaKey: true })],
    ["Ctrl+Shift+Enter", k({ key: "Enter", ctrlKey: true, shiftKey: true })],
    ["Ctrl+Shift+O", k({ key: "O", ctrlKey: true, shiftKey: true })],
    ["a composing key", k({ keyCode: 229 })],
    ["a dead key", k({ key: "Dead" })],
    ["a key during composition", k({ isComposing: true })],
    ["Ctrl+V", k({ key: "v", ctrlKey: true })],
  ])("keeps %s from the page", (_, e) => {
    expect(keyMessage(e, true)).toBeNull();
  });

  it("sends Ctrl+0 and Ctrl+Alt+1, which the interface does not keep", () => {
    expect(keyMessage(k({ key: "0", ctrlKey: true }), true)).not.toBeNull();
    expect(keyMessage(k({ key: "1", ctrlKey: true, altKey: true }), true)).not.toBeNull();
  });
});

describe("clicks and the wheel", () => {
  it("counts a press within 5 px and 350 ms of the last one of the same button", () => {
    const c = new ClickCounter();
    expect(c.press(10, 10, 0, 0)).toBe(1);
    expect(c.press(13, 14, 0, 300)).toBe(2);
    expect(c.press(13, 14, 0, 651)).toBe(1);
    expect(c.press(13, 14, 2, 700)).toBe(1);
    expect(c.press(20, 14, 2, 750)).toBe(1);
  });

  it("converts lines and pages into pixels", () => {
    expect(wheelPixels(3, 0, 600)).toBe(3);
    expect(wheelPixels(3, 1, 600)).toBe(120);
    expect(wheelPixels(1, 2, 600)).toBe(600);
  });
});
