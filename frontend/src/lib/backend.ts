// The program behind the page: the shell's bound object when the page runs in
// the window, else the built-in mock back end (loaded on first use).

import type { Backend, Listener } from "./backend-types";

interface BoundObject {
  call(name: string, args: unknown[]): Promise<unknown>;
  on(name: string, fn: Listener): () => void;
  enums: Record<string, Record<string, string>>;
  methods: readonly string[];
}

declare global {
  interface Window {
    kestrova?: BoundObject;
  }
}

export function boundObject(): BoundObject | null {
  if (typeof window === "undefined") return null;
  const k = window.kestrova;
  return k && typeof k.call === "function" && typeof k.on === "function" ? k : null;
}

export function hasBoundObject(): boolean {
  return boundObject() !== null;
}

// The program opens its store beside the window and answers every call
// "app is still starting" until its services exist. Such an answer is
// never the page's: the call is made again when "app:started" arrives, or
// after a short pause (the event may have gone out before the page
// listened), until StartWaitMs have passed; only then does the answer stand.
export const StartWaitMs = 120_000;
const stillStarting = new Set(["app is still starting", "o app ainda está iniciando"]);

export function isStillStarting(failure: unknown): boolean {
  const text = typeof failure === "string" ? failure : failure instanceof Error ? failure.message : "";
  return stillStarting.has(text);
}

export function waitingForStart(b: Backend): Backend {
  const waiting = new Set<() => void>();
  b.on("app:started", () => {
    const now = [...waiting];
    waiting.clear();
    now.forEach((go) => go());
  });
  const pause = (ms: number) =>
    new Promise<void>((done) => {
      const go = () => {
        clearTimeout(timer);
        waiting.delete(go);
        done();
      };
      const timer = setTimeout(go, ms);
      waiting.add(go);
    });
  return {
    ...b,
    call: async (name, args) => {
      const until = Date.now() + StartWaitMs;
      for (let wait = 100; ; wait = Math.min(wait * 2, 1000)) {
        try {
          return await b.call(name, args);
        } catch (e) {
          if (!isStillStarting(e) || Date.now() >= until) throw e;
          await pause(wait);
        }
      }
    },
  };
}

let backend: Promise<Backend> | null = null;
let started: Promise<boolean> | null = null;

// Whether the program's start-up has ended, once it has: its setup state
// (a read that passes the call gate and changes nothing) answered, waited
// out as every call is. False when start-up outlasted StartWaitMs; a later
// caller asks again. For calls the program answers without refusing while
// it starts (the day's posting check answers "none started").
export function whenStarted(): Promise<boolean> {
  started ??= getBackend()
    .then((b) => b.call("GetState", []))
    .then(
      () => true,
      (e) => !isStillStarting(e),
    )
    .then((ok) => {
      if (!ok) started = null;
      return ok;
    });
  return started;
}

export function getBackend(): Promise<Backend> {
  if (backend) return backend;
  const bound = boundObject();
  if (bound) {
    backend = Promise.resolve(
      waitingForStart({
        kind: "bound" as const,
        call: (name, args) => bound.call(name, args),
        on: (name, fn) => bound.on(name, fn),
        enums: bound.enums,
      }),
    );
  } else {
    backend = import("../mock/backend").then((m) =>
      waitingForStart(m.createMockBackend(new URLSearchParams(typeof location !== "undefined" ? location.search : ""))),
    );
  }
  return backend;
}

// Subscribes to a program event; returns the unsubscribe.
export function onEvent(name: string, fn: Listener): () => void {
  let off: (() => void) | null = null;
  let cancelled = false;
  void getBackend().then((b) => {
    if (!cancelled) off = b.on(name, fn);
  });
  return () => {
    cancelled = true;
    off?.();
  };
}

// For tests: forget the chosen back end.
export function resetBackend(): void {
  backend = null;
  started = null;
}
