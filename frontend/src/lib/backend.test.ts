import { afterEach, describe, expect, it, vi } from "vitest";
import type { Backend, Listener } from "./backend-types";
import { isStillStarting, StartWaitMs, waitingForStart } from "./backend";

// A program that answers each call with the next of answers (a text is a
// refusal) and can send events.
function program(answers: unknown[]) {
  const listeners = new Map<string, Listener[]>();
  const calls: string[] = [];
  const b: Backend = {
    kind: "bound",
    enums: {},
    call: async (name) => {
      calls.push(name);
      const a = answers.length > 1 ? answers.shift() : answers[0];
      if (typeof a === "string") throw a;
      return a;
    },
    on: (name, fn) => {
      listeners.set(name, [...(listeners.get(name) ?? []), fn]);
      return () => {};
    },
  };
  return { b, calls, emit: (name: string, p: unknown) => listeners.get(name)?.forEach((fn) => fn(p)) };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("calls while the program starts", () => {
  it("knows the refusal in both languages and nothing else", () => {
    expect(isStillStarting("app is still starting")).toBe(true);
    expect(isStillStarting(new Error("o app ainda está iniciando"))).toBe(true);
    expect(isStillStarting("the app is shutting down")).toBe(false);
    expect(isStillStarting("open local database: app is still starting")).toBe(false);
  });

  it("tries again after a pause, sooner when start-up ends, and gives the answer", async () => {
    vi.useFakeTimers();
    const p = program(["app is still starting", "app is still starting", "app is still starting", { ok: 1 }]);
    const b = waitingForStart(p.b);
    let got: unknown = null;
    void b.call("GetState", []).then((v) => (got = v));
    await vi.advanceTimersByTimeAsync(0);
    expect(p.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(100);
    expect(p.calls).toHaveLength(2);
    // The event ends the pause at once.
    p.emit("app:started", { error: "" });
    await vi.advanceTimersByTimeAsync(0);
    expect(p.calls).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(400);
    expect(got).toEqual({ ok: 1 });
    expect(p.calls).toHaveLength(4);
  });

  it("passes other refusals on at once and gives up on start-up after StartWaitMs", async () => {
    vi.useFakeTimers();
    const b = waitingForStart(program(["the app is shutting down"]).b);
    await expect(b.call("GetState", [])).rejects.toBe("the app is shutting down");

    const never = program(["o app ainda está iniciando"]);
    let failure: unknown = null;
    void waitingForStart(never.b)
      .call("GetState", [])
      .catch((e) => (failure = e));
    await vi.advanceTimersByTimeAsync(StartWaitMs - 1000);
    expect(failure).toBe(null);
    await vi.advanceTimersByTimeAsync(2000);
    expect(failure).toBe("o app ainda está iniciando");
    // A pause grows to a second, no longer.
    expect(never.calls.length).toBeGreaterThan(StartWaitMs / 1000);
    expect(never.calls.length).toBeLessThan(StartWaitMs / 1000 + 10);
  });
});
