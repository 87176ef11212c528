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

let backend: Promise<Backend> | null = null;

export function getBackend(): Promise<Backend> {
  if (backend) return backend;
  const bound = boundObject();
  if (bound) {
    backend = Promise.resolve({
      kind: "bound" as const,
      call: (name, args) => bound.call(name, args),
      on: (name, fn) => bound.on(name, fn),
      enums: bound.enums,
    });
  } else {
    backend = import("../mock/backend").then((m) =>
      m.createMockBackend(new URLSearchParams(typeof location !== "undefined" ? location.search : "")),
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
}
