import { afterEach, describe, expect, it, vi } from "vitest";
import { SoundPlayer, SoundThrottle, type Clip } from "./sounds";
import { Keys, useStore } from "./storage";

function memoryStore(init: Record<string, string> = {}) {
  const m = new Map(Object.entries(init));
  return {
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, v),
    removeItem: (k: string) => void m.delete(k),
  };
}

// Plays a sequence of [ms, clip, key?] and returns what was heard.
function heard(seq: [number, Clip, string?][]): Clip[] {
  const t = new SoundThrottle();
  return seq.filter(([at, clip, key]) => t.allow(clip, at, key)).map(([, clip]) => clip);
}

describe("sound throttling", () => {
  it("plays the same clip once within a second", () => {
    expect(heard([[0, "bloom"], [500, "bloom"]])).toEqual(["bloom"]);
    expect(heard([[0, "bloom"], [1000, "bloom"]])).toEqual(["bloom", "bloom"]);
  });
  it("drops a clip within 150 ms of the previous one, except after a mark", () => {
    expect(heard([[0, "mark"], [100, "fill"]])).toEqual(["mark", "fill"]);
    expect(heard([[0, "fill"], [100, "undo"]])).toEqual(["fill"]);
    expect(heard([[0, "fill"], [150, "undo"]])).toEqual(["fill", "undo"]);
  });
  it("plays a shrug for one job at most once a minute", () => {
    expect(
      heard([
        [0, "shrug", "job-1"],
        [2000, "shrug", "job-1"],
        [4000, "shrug", "job-2"],
        [61000, "shrug", "job-1"],
      ]),
    ).toEqual(["shrug", "shrug", "shrug"]);
  });
  it("does not count dropped clips", () => {
    // "undo" at 100 is dropped, so "place" at 200 is 200 ms after "fill".
    expect(heard([[0, "fill"], [100, "undo"], [200, "place"]])).toEqual(["fill", "place"]);
  });
});

describe("sound settings", () => {
  afterEach(() => useStore(null));

  it("follows zt.sounds and zt.sounds.fields", () => {
    let now = 0;
    const out: Clip[] = [];
    const player = new SoundPlayer({ record: false, output: (c) => out.push(c), now: () => now });
    useStore(memoryStore());
    expect(player.play("mark")).toBe(false); // the field tick is off by default
    now += 2000;
    expect(player.play("ping")).toBe(true);
    useStore(memoryStore({ [Keys.soundFields]: "on" }));
    now += 2000;
    expect(player.play("mark")).toBe(true);
    useStore(memoryStore({ [Keys.sounds]: "off", [Keys.soundFields]: "on" }));
    now += 2000;
    expect(player.play("ping")).toBe(false);
    expect(out).toEqual(["ping", "mark"]);
  });
});

describe("the recorded clips' clock", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    useStore(null);
  });

  it("runs as far ahead as the page is told", () => {
    const page: { __kestrovaSoundClockAhead?: number; __kestrovaSounds?: unknown[] } = {};
    vi.stubGlobal("window", page);
    useStore(memoryStore());
    const out: Clip[] = [];
    const player = new SoundPlayer({ record: true, output: (c) => out.push(c), now: () => 0 });
    expect(player.play("ping")).toBe(true);
    expect(player.play("ping")).toBe(false); // the same clip within a second
    page.__kestrovaSoundClockAhead = 1100;
    expect(player.play("ping")).toBe(true);
    expect(out).toEqual(["ping", "ping"]);
    expect(page.__kestrovaSounds).toHaveLength(2);
  });
});
