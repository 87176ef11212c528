// The live view's wire format as the page reads and writes it, and the pure
// rules of the live picture: the surface the page asks for, how a picture is
// fitted into the canvas, how a pointer on the canvas maps onto the page,
// and which keys go to the page.

// The header of one binary packet.
export interface FrameMeta {
  tab: string;
  kind: string;
  w: number;
  h: number;
  scrollX: number;
  scrollY: number;
  offsetTop: number;
  scale: number;
  ts: number;
}

export interface Packet {
  meta: FrameMeta;
  jpeg: Uint8Array;
}

// The most header bytes a packet may carry.
export const MaxHeader = 4096;

function num(v: unknown, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

// The header of a binary message: its kind and tab, or null when the bytes
// do not hold a readable header (fewer than 5 bytes, a header longer than
// MaxHeader or running past the end, no picture byte after it, JSON that is
// not an object, "w" or "h" not above 0, "tab" not a text).
export function parsePacket(data: ArrayBuffer): Packet | null {
  if (data.byteLength < 5) return null;
  const view = new DataView(data);
  const n = view.getUint32(0, false);
  if (n > MaxHeader || 4 + n >= data.byteLength) return null;
  let raw: unknown;
  try {
    raw = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(new Uint8Array(data, 4, n)));
  } catch {
    return null;
  }
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
  const o = raw as Record<string, unknown>;
  if (typeof o.tab !== "string") return null;
  const w = num(o.w, 0);
  const h = num(o.h, 0);
  if (!(w > 0) || !(h > 0)) return null;
  return {
    meta: {
      tab: o.tab,
      kind: typeof o.kind === "string" ? o.kind : "",
      w,
      h,
      scrollX: num(o.scrollX, 0),
      scrollY: num(o.scrollY, 0),
      offsetTop: num(o.offsetTop, 0),
      scale: num(o.scale, 1),
      ts: num(o.ts, 0),
    },
    jpeg: new Uint8Array(data, 4 + n),
  };
}

// Builds a packet as the program does (used by the mock's socket and tests).
export function buildPacket(meta: FrameMeta, jpeg: Uint8Array): ArrayBuffer {
  const header = new TextEncoder().encode(JSON.stringify(meta));
  const out = new Uint8Array(4 + header.length + jpeg.length);
  new DataView(out.buffer).setUint32(0, header.length, false);
  out.set(header, 4);
  out.set(jpeg, 4 + header.length);
  return out.buffer;
}

export interface Surface {
  width: number;
  height: number;
  ratio: number;
}

const PixelBudget = 6_000_000;

// The ratio clamped the way the program clamps a surface: 1 to 3, and no
// more device pixels than the budget.
export function clampRatio(width: number, height: number, ratio: number): number {
  let r = Number.isFinite(ratio) ? ratio : 1;
  r = Math.min(3, Math.max(1, r));
  const area = Math.max(1, width) * Math.max(1, height);
  r = Math.min(r, Math.sqrt(PixelBudget / area));
  return Math.max(1, r);
}

// The surface asked for a container of w by h CSS pixels at device ratio d:
// never smaller than 480 by 400, scaled down to fit the container when it is
// smaller, the ratio making up for the scaling.
export function surfaceFor(w: number, h: number, d: number): Surface {
  const cw = Math.max(1, w);
  const ch = Math.max(1, h);
  const r = Math.min(1, cw / 480, ch / 400);
  const width = Math.ceil(cw / r);
  const height = Math.ceil(ch / r);
  return { width, height, ratio: clampRatio(width, height, (Number.isFinite(d) && d > 0 ? d : 1) * r) };
}

// The size of the canvas's backing store for a surface.
export function backingSize(s: Surface): { width: number; height: number } {
  return { width: Math.round(s.width * s.ratio), height: Math.round(s.height * s.ratio) };
}

export interface Fit {
  scale: number;
  ox: number;
  oy: number;
}

// A picture of pw by ph fitted into a canvas of cw by ch, centred.
export function fitPicture(cw: number, ch: number, pw: number, ph: number): Fit {
  if (!(pw > 0) || !(ph > 0) || !(cw > 0) || !(ch > 0)) return { scale: 1, ox: 0, oy: 0 };
  const scale = Math.min(cw / pw, ch / ph);
  return { scale, ox: (cw - pw * scale) / 2, oy: (ch - ph * scale) / 2 };
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

// A pointer at (x, y) on the screen, over a canvas shown in `box` whose
// backing store is cw by ch, mapped onto the page of the picture `meta`;
// null without a header or with an empty box.
export function mapPointer(
  x: number,
  y: number,
  box: Box,
  cw: number,
  ch: number,
  meta: FrameMeta | null,
): { x: number; y: number; k: number } | null {
  if (!meta || !(box.width > 0) || !(box.height > 0)) return null;
  const px = ((x - box.left) * cw) / box.width;
  const py = ((y - box.top) * ch) / box.height;
  const fit = fitPicture(cw, ch, meta.w, meta.h);
  const k = fit.scale * (meta.scale > 0 ? meta.scale : 1);
  return { x: (px - fit.ox) / k, y: (py - fit.oy - meta.offsetTop * fit.scale) / k, k };
}

// Checks the address the program gave and puts the token in it when it lacks
// one. Only plain WebSocket on the IPv4 loopback address is accepted: the
// picture and the user's input never leave the machine.
export function socketAddress(wsUrl: string, token: string): string {
  let u: URL;
  try {
    u = new URL(wsUrl);
  } catch {
    throw new Error(`live view: bad address ${JSON.stringify(wsUrl)}`);
  }
  if (u.protocol !== "ws:" || u.hostname !== "127.0.0.1") {
    throw new Error(`live view: refused address ${JSON.stringify(wsUrl)}: not ws://127.0.0.1`);
  }
  if (!u.searchParams.has("t") && token) u.searchParams.set("t", token);
  return u.toString();
}

// Modifier bits of the DevTools protocol.
export const Alt = 1;
export const Ctrl = 2;
export const Meta = 4;
export const Shift = 8;

export interface KeyLike {
  key: string;
  code: string;
  keyCode: number;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
}

export function modifierBits(e: { altKey: boolean; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): number {
  return (e.altKey ? Alt : 0) | (e.ctrlKey ? Ctrl : 0) | (e.metaKey ? Meta : 0) | (e.shiftKey ? Shift : 0);
}

// Keys the interface keeps for itself: leaving the view, moving between
// tabs and the window's own shortcuts.
export function keptByInterface(e: KeyLike): boolean {
  const cmd = e.ctrlKey || e.metaKey;
  if (e.key === "Escape" || e.key === "F6") return true;
  if (e.ctrlKey && e.key === "Tab") return true;
  if (cmd && !e.altKey && !e.shiftKey && /^[1-9]$/.test(e.key)) return true;
  if (cmd && e.shiftKey && (e.key === "Enter" || e.key.toLowerCase() === "o")) return true;
  return false;
}

export interface KeyMessage {
  t: "key";
  type: "keyDown" | "rawKeyDown" | "keyUp";
  key: string;
  code: string;
  text: string;
  windowsVirtualKeyCode: number;
  modifiers: number;
}

function singleChar(key: string): boolean {
  return [...key].length === 1;
}

// The message for a key event, or null when the key is not sent: it stays
// with the interface, it belongs to a composition (the composition sends its
// own text), or it is the paste shortcut (the paste event sends the text).
export function keyMessage(e: KeyLike, down: boolean): KeyMessage | null {
  if (keptByInterface(e)) return null;
  if (e.keyCode === 229 || e.key === "Dead" || e.isComposing) return null;
  if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "v") return null;
  const modifiers = modifierBits(e);
  const base = { t: "key" as const, key: e.key, code: e.code, windowsVirtualKeyCode: e.keyCode, modifiers };
  if (!down) return { ...base, type: "keyUp", text: "" };
  if (e.key === "Enter") return { ...base, type: "keyDown", text: "\r" };
  if (singleChar(e.key) && !e.ctrlKey && !e.metaKey && !e.altKey) return { ...base, type: "keyDown", text: e.key };
  return { ...base, type: "rawKeyDown", text: "" };
}

// Counts clicks: a press within 5 pixels and 350 ms of the previous press of
// the same button continues its count.
export class ClickCounter {
  private last: { x: number; y: number; at: number; button: number; count: number } | null = null;

  press(x: number, y: number, button: number, at: number): number {
    const l = this.last;
    const near = l && l.button === button && at - l.at <= 350 && Math.hypot(x - l.x, y - l.y) <= 5;
    const count = near ? l.count + 1 : 1;
    this.last = { x, y, at, button, count };
    return count;
  }
}

// Wheel deltas in pixels: a line is 40 pixels, a page the canvas's height.
export function wheelPixels(delta: number, mode: number, pageHeight: number): number {
  if (mode === 1) return delta * 40;
  if (mode === 2) return delta * pageHeight;
  return delta;
}

export const buttonNames = ["left", "middle", "right", "back", "forward"] as const;

export function buttonName(button: number): string {
  return buttonNames[button] ?? "none";
}

// A box in page-document coordinates placed over the canvas shown in a box
// of boxW by boxH CSS pixels (backing store cw by ch): its position relative
// to the canvas's top left corner, in CSS pixels; null without a header.
export function pageToCanvas(
  r: { x: number; y: number; w: number; h: number },
  boxW: number,
  boxH: number,
  cw: number,
  ch: number,
  meta: FrameMeta | null,
): { x: number; y: number; w: number; h: number } | null {
  if (!meta || !(boxW > 0) || !(boxH > 0) || !(cw > 0) || !(ch > 0)) return null;
  const fit = fitPicture(cw, ch, meta.w, meta.h);
  const k = fit.scale * (meta.scale > 0 ? meta.scale : 1);
  const sx = boxW / cw;
  const sy = boxH / ch;
  return {
    x: (fit.ox + (r.x - meta.scrollX) * k) * sx,
    y: (fit.oy + meta.offsetTop * fit.scale + (r.y - meta.scrollY) * k) * sy,
    w: r.w * k * sx,
    h: r.h * k * sy,
  };
}
