import { afterEach, describe, expect, it } from "vitest";
import { Analytics, type SentEvent } from "./analytics";
import { useStore } from "./storage";
import { noteDryRuns, openedFields, sendAppOpened } from "./usage";

function memoryStore(init: Record<string, string> = {}) {
  const m = new Map(Object.entries(init));
  return {
    map: m,
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, v),
    removeItem: (k: string) => void m.delete(k),
  };
}

afterEach(() => useStore(null));

// A program answering from a table; a function answer may throw.
function program(answers: Record<string, unknown>) {
  const asked: string[] = [];
  const call = async (name: string) => {
    asked.push(name);
    const a = answers[name];
    if (typeof a === "function") return (a as () => unknown)();
    if (a === undefined) throw new Error(`unexpected ${name}`);
    return a;
  };
  return { call, asked };
}

function analytics() {
  const sent: SentEvent[] = [];
  return { a: new Analytics(async (e) => void sent.push(...e), () => 0, (fn) => fn()), sent };
}

describe("app_opened", () => {
  it("carries signed_in and auto_on from the program, and leaves out what cannot be read", async () => {
    const cases: [Record<string, unknown>, Record<string, boolean>][] = [
      [{ GetAccount: { signedIn: true }, GetAutoStatus: { on: true } }, { signed_in: true, auto_on: true }],
      [{ GetAccount: { signedIn: false }, GetAutoStatus: { on: false, paused: true } }, { signed_in: false, auto_on: false }],
      [{ GetAccount: { signedIn: true } }, { signed_in: true }],
    ];
    for (const [answers, want] of cases) expect(await openedFields(program(answers).call, 0)).toEqual(want);
  });

  it("reads again once when the program is still starting", async () => {
    let tries = 0;
    const p = program({
      GetAccount: { signedIn: true },
      GetAutoStatus: () => {
        if (++tries === 1) throw new Error("app is still starting");
        return { on: true };
      },
    });
    expect(await openedFields(p.call, 0)).toEqual({ signed_in: true, auto_on: true });
    expect(tries).toBe(2);
  });

  it("is sent at start with the fields, and on a return of the window only on a later day, without asking before", async () => {
    useStore(memoryStore());
    const { a, sent } = analytics();
    const p = program({ GetAccount: { signedIn: true }, GetAutoStatus: { on: false } });
    const day = (d: number, h: number) => () => new Date(2026, 11, d, h);
    expect(await sendAppOpened(a, p.call, true, day(15, 9))).toBe(true);
    expect(await sendAppOpened(a, p.call, false, day(15, 18))).toBe(false);
    expect(p.asked).toEqual(["GetAccount", "GetAutoStatus"]);
    expect(await sendAppOpened(a, p.call, false, day(16, 8))).toBe(true);
    expect(sent.map((e) => [e.name, e.props])).toEqual([
      ["app_opened", { first_open: true, signed_in: true, auto_on: false }],
      ["app_opened", { first_open: false, signed_in: true, auto_on: false }],
    ]);
  });

  it("sends one event when the window comes back while the first is being made", async () => {
    useStore(memoryStore());
    const { a, sent } = analytics();
    const p = program({ GetAccount: { signedIn: false }, GetAutoStatus: { on: false } });
    const now = () => new Date(2026, 11, 15, 9);
    await Promise.all([sendAppOpened(a, p.call, true, now), sendAppOpened(a, p.call, false, now)]);
    expect(sent.length).toBe(1);
  });
});

describe("first_dry_run_completed", () => {
  const ok = [{ mode: "dry_run", error: "" }];
  it("is sent once per signed-in user, and once for no one signed in", async () => {
    const store = memoryStore();
    useStore(store);
    const { a, sent } = analytics();
    const ana = program({ GetAccount: { signedIn: true }, GetAccountDetails: { user: { id: "u1" } } });
    expect(await noteDryRuns(a, ana.call, ok)).toBe(true);
    expect(await noteDryRuns(a, ana.call, ok)).toBe(false);
    const bruno = program({ GetAccount: { signedIn: true }, GetAccountDetails: { user: { id: "u2" } } });
    expect(await noteDryRuns(a, bruno.call, ok)).toBe(true);
    const nobody = program({ GetAccount: { signedIn: false } });
    expect(await noteDryRuns(a, nobody.call, ok)).toBe(true);
    expect(nobody.asked).toEqual(["GetAccount"]);
    expect(sent.map((e) => e.name)).toEqual(["first_dry_run_completed", "first_dry_run_completed", "first_dry_run_completed"]);
    expect([...store.map.keys()].sort()).toEqual(["zt.firstDryRun.v1:anon", "zt.firstDryRun.v1:u1", "zt.firstDryRun.v1:u2"]);
  });

  it("waits for a dry run that completed, and for a user it can name", async () => {
    useStore(memoryStore());
    const { a, sent } = analytics();
    const ana = program({ GetAccount: { signedIn: true }, GetAccountDetails: { user: { id: "u1" } } });
    expect(await noteDryRuns(a, ana.call, [{ mode: "dry_run", error: "cancelled" }, { mode: "submit", error: "" }])).toBe(false);
    expect(ana.asked).toEqual([]);
    const offline = program({
      GetAccount: { signedIn: true },
      GetAccountDetails: () => {
        throw new Error("backend unreachable: no connection");
      },
    });
    expect(await noteDryRuns(a, offline.call, ok)).toBe(false);
    expect(await noteDryRuns(a, ana.call, ok)).toBe(true);
    expect(sent.length).toBe(1);
  });
});
