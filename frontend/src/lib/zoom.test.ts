import { describe, expect, it } from "vitest";
import { parseZoom, scaleMediaText, zoomIn, zoomKeyOf, zoomOut } from "./zoom";

describe("zoom", () => {
  it("accepts only the levels", () => {
    expect(parseZoom("1.25")).toBe(1.25);
    expect(parseZoom("2")).toBe(2);
    expect(parseZoom("0.8")).toBe(0.8);
    for (const v of ["1.3", "3", "abc", "", " ", null, "1.25x", "Infinity", "1e0"]) expect(parseZoom(v)).toBe(1);
  });

  it("steps from the nearest level", () => {
    expect(zoomIn(1)).toBe(1.1);
    expect(zoomIn(1.3)).toBe(1.5);
    expect(zoomIn(2)).toBe(2);
    expect(zoomOut(1)).toBe(0.9);
    expect(zoomOut(0.8)).toBe(0.8);
    expect(zoomOut(1.6)).toBe(1.25);
  });

  it("maps the keys", () => {
    const k = (key: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean }> = { ctrlKey: true }) => ({
      key,
      ctrlKey: false,
      metaKey: false,
      altKey: false,
      ...mods,
    });
    expect(zoomKeyOf(k("+"), false)).toBe("in");
    expect(zoomKeyOf(k("="), false)).toBe("in");
    expect(zoomKeyOf(k("-"), false)).toBe("out");
    expect(zoomKeyOf(k("_"), false)).toBe("out");
    expect(zoomKeyOf(k("0"), false)).toBe("reset");
    expect(zoomKeyOf(k("+", {}), false)).toBeNull();
    expect(zoomKeyOf(k("+", { metaKey: true }), true)).toBe("in");
    expect(zoomKeyOf(k("+", { ctrlKey: true }), true)).toBeNull();
    expect(zoomKeyOf(k("b"), false)).toBeNull();
  });

  it("scales media-query thresholds", () => {
    expect(scaleMediaText("(max-width: 980px)", 1.25)).toBe("(max-width: 1225px)");
    expect(scaleMediaText("screen and (min-width:600px) and (max-height: 400.5px)", 2)).toBe(
      "screen and (min-width:1200px) and (max-height: 801px)",
    );
    expect(scaleMediaText("(width <= 980px)", 1.25)).toBe("(width <= 1225px)");
    expect(scaleMediaText("(400px <= width <= 900px)", 0.8)).toBe("(320px <= width <= 720px)");
    expect(scaleMediaText("(prefers-color-scheme: dark)", 1.5)).toBe("(prefers-color-scheme: dark)");
    expect(scaleMediaText("(max-width: 980px)", 1)).toBe("(max-width: 980px)");
  });
});
