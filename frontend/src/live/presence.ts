// Whether the live batch panel is on screen: while it is not, and live tabs
// still run, the window offers the way back to them.
import { useEffect, useSyncExternalStore } from "react";

let shown = 0;
const listeners = new Set<() => void>();
const tell = () => listeners.forEach((fn) => fn());

export function panelShown(): boolean {
  return shown > 0;
}

export function subscribePanel(fn: () => void): () => void {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

// The panel counts itself shown while it is mounted.
export function usePanelShown() {
  useEffect(() => {
    shown++;
    tell();
    return () => {
      shown--;
      tell();
    };
  }, []);
}

export function usePanelOnScreen(): boolean {
  return useSyncExternalStore(subscribePanel, panelShown);
}
