// What a back end of the page answers to, the shell's bound object or the
// mock alike: a module of its own, so the mock, which the page loads from
// backend.ts, needs nothing from backend.ts.
import type { SocketLike } from "../live/source";

export type Listener = (payload: unknown) => void;

export interface Backend {
  readonly kind: "bound" | "mock";
  call(name: string, args: unknown[]): Promise<unknown>;
  on(name: string, fn: Listener): () => void;
  enums: Record<string, Record<string, string>>;
  // The mock's stand-in for the live view's loopback socket; the bound
  // object has none (the page opens a real WebSocket).
  openSocket?: (url: string) => SocketLike;
}
