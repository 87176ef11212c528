import { afterEach, describe, expect, it, vi } from "vitest";
import { useStore } from "../lib/storage";
import { createMockBackend, SlowMs } from "./backend";

function memoryStore() {
  const m = new Map<string, string>();
  return {
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, v),
    removeItem: (k: string) => void m.delete(k),
    m,
  };
}

afterEach(() => {
  useStore(null);
  vi.useRealTimers();
});

describe("mock back end", () => {
  it("fails the named calls with the given text and refuses unknown bindings", async () => {
    useStore(memoryStore());
    const b = createMockBackend(new URLSearchParams("fail=GetLanguage&failText=backend+error+(429)"));
    await expect(b.call("GetLanguage", [])).rejects.toBe("backend error (429)");
    await expect(b.call("Nope", [])).rejects.toBe('mock: no binding "Nope"');
  });

  it("answers the language bindings as the program does, keeping the saved one in zt.language", async () => {
    const store = memoryStore();
    useStore(store);
    const b = createMockBackend(new URLSearchParams(""));
    // Nothing saved: "" (never "en"); the page's own choice is used, not saved.
    expect(await b.call("GetLanguage", [])).toBe("");
    expect(await b.call("UseLanguage", ["pt-BR"])).toBe(null);
    expect(b.mock.language).toBe("pt-BR");
    expect(store.m.get("zt.language")).toBeUndefined();
    // A choice is normalised, used and saved; it answers nothing.
    expect(await b.call("SetLanguage", ["PT_br"])).toBe(null);
    expect(await b.call("GetLanguage", [])).toBe("pt-BR");
    expect(store.m.get("zt.language")).toBe("pt-BR");
    expect(await b.call("SetLanguage", ["de"])).toBe(null);
    expect(b.mock.language).toBe("en");
    // A saved choice wins over the page's.
    expect(await b.call("UseLanguage", ["pt-BR"])).toBe(null);
    expect(b.mock.language).toBe("en");
    expect(await createMockBackend(new URLSearchParams("")).call("GetLanguage", [])).toBe("en");
  });

  it("delays slow calls and holds held ones until released", async () => {
    vi.useFakeTimers();
    useStore(memoryStore());
    const b = createMockBackend(new URLSearchParams("slow=GetLanguage&hold=SetLanguage"));
    let slowDone = false;
    void b.call("GetLanguage", []).then(() => (slowDone = true));
    await vi.advanceTimersByTimeAsync(SlowMs - 1);
    expect(slowDone).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(slowDone).toBe(true);

    let heldDone = false;
    void b.call("SetLanguage", ["pt-BR"]).then(() => (heldDone = true));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(heldDone).toBe(false);
    b.mock.release("SetLanguage");
    await vi.advanceTimersByTimeAsync(0);
    expect(heldDone).toBe(true);
    expect(b.mock.calls.map((c) => c.name)).toEqual(["GetLanguage", "SetLanguage"]);
  });

  it("refuses as the program's bridge and call gate do", async () => {
    vi.useFakeTimers();
    useStore(memoryStore());
    const b = createMockBackend(new URLSearchParams("starting=500"));
    const started: unknown[] = [];
    b.on("app:started", (p) => started.push(p));
    await expect(b.call("GetDashboard", [])).rejects.toBe("app is still starting");
    // The language bindings pass no gate.
    expect(await b.call("GetLanguage", [])).toBe("");
    await vi.advanceTimersByTimeAsync(500);
    expect(started).toEqual([{ error: "" }]);
    expect(await b.call("GetDashboard", [])).toMatchObject({ appliedToday: 0 });
    await expect(b.call("GetJob", ["x", 1])).rejects.toBe("GetJob: takes 1 arguments, got 2");
    await expect(b.call("SkipJob", [7, "x"])).rejects.toBe(
      "SkipJob: argument 1: json: cannot unmarshal number into value of type string",
    );
    await expect(b.call("ListJobs", [{ limit: "x" }])).rejects.toBe(
      "ListJobs: argument 1: json: cannot unmarshal string into field JobFilter.limit of type int",
    );
    b.mock.setGate("closed");
    await expect(b.call("GetDashboard", [])).rejects.toBe("the app is shutting down");
    await b.call("SetLanguage", ["pt-BR"]);
    await expect(b.call("GetDashboard", [])).rejects.toBe("o app está fechando");
  });
});
