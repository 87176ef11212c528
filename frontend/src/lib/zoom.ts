// Page zoom: eight levels, Ctrl (Command on Apple keyboards) with + / = one
// level up, - / _ one level down, 0 back to 1. Level 1 removes the key.
import { Keys, read, write } from "./storage";

export const ZoomLevels = [0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2] as const;

// The stored zoom; anything that is not exactly one of the levels is 1.
export function parseZoom(raw: string | null): number {
  if (raw === null || !/^\s*[0-9.]+\s*$/.test(raw)) return 1;
  const n = Number(raw);
  return (ZoomLevels as readonly number[]).includes(n) ? n : 1;
}

export function storedZoom(): number {
  return parseZoom(read(Keys.zoom));
}

function nearestIndex(z: number): number {
  let best = 0;
  for (let i = 1; i < ZoomLevels.length; i++) {
    if (Math.abs(ZoomLevels[i] - z) < Math.abs(ZoomLevels[best] - z)) best = i;
  }
  return best;
}

export function zoomIn(z: number): number {
  return ZoomLevels[Math.min(ZoomLevels.length - 1, nearestIndex(z) + 1)];
}

export function zoomOut(z: number): number {
  return ZoomLevels[Math.max(0, nearestIndex(z) - 1)];
}

export type ZoomKey = "in" | "out" | "reset";

// The zoom action of a key press, or null. Apple keyboards use Command.
export function zoomKeyOf(
  e: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean },
  apple: boolean,
): ZoomKey | null {
  const mod = apple ? e.metaKey : e.ctrlKey;
  if (!mod || e.altKey) return null;
  if (e.key === "+" || e.key === "=") return "in";
  if (e.key === "-" || e.key === "_") return "out";
  if (e.key === "0") return "reset";
  return null;
}

export function saveZoom(z: number): void {
  write(Keys.zoom, z === 1 ? null : String(z));
}

// The media-query text with its width and height thresholds scaled by the
// zoom, so layouts change at the same visible sizes at every zoom level.
// Lengths in pixels are only used by the width and height features (in both
// the "max-width: 900px" and the "width <= 900px" forms), so every pixel
// length is scaled.
export function scaleMediaText(text: string, zoom: number): string {
  if (zoom === 1) return text;
  return text.replace(/(\d+(?:\.\d+)?)px\b/g, (_m, n: string) => String(Math.round(Number(n) * zoom * 100) / 100) + "px");
}

const originals = new WeakMap<CSSMediaRule, string>();

function eachMediaRule(rules: CSSRuleList, fn: (r: CSSMediaRule) => void): void {
  for (const rule of Array.from(rules)) {
    if (typeof CSSMediaRule !== "undefined" && rule instanceof CSSMediaRule) {
      fn(rule);
      eachMediaRule(rule.cssRules, fn);
    }
  }
}

// Rewrites the page's media queries for a zoom level (from their original
// text each time).
export function scaleMediaQueries(doc: Document, zoom: number): void {
  for (const sheet of Array.from(doc.styleSheets)) {
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    eachMediaRule(rules, (rule) => {
      let original = originals.get(rule);
      if (original === undefined) {
        original = rule.media.mediaText;
        originals.set(rule, original);
      }
      const scaled = scaleMediaText(original, zoom);
      if (rule.media.mediaText !== scaled) rule.media.mediaText = scaled;
    });
  }
}

export function applyZoom(doc: Document, zoom: number): void {
  const root = doc.documentElement;
  root.setAttribute("data-zoom", String(zoom));
  root.style.setProperty("zoom", zoom === 1 ? "" : String(zoom));
  scaleMediaQueries(doc, zoom);
}
