// Where auto mode stands now, for a screen that shows it: the phase and the
// planned time a batch waits for, drawn again when that time comes (the
// program tells the planned time before its wait, not the moment its send
// starts).
import { useEffect, useState } from "react";
import { autoPhase, AutoPhase, AutoStatus, nextSendWaited, sendsAt } from "./auto-data";

// setTimeout holds at most this many milliseconds.
const MaxDelay = 2 ** 31 - 1;

export function useAutoPhase(s: AutoStatus | null): { phase: AutoPhase; next: string } | null {
  const [, redraw] = useState(0);
  const at = s ? sendsAt(s) : Infinity;
  useEffect(() => {
    const left = at - Date.now();
    if (!Number.isFinite(left) || left < 0) return undefined;
    const t = setTimeout(() => redraw((n) => n + 1), Math.min(left + 1, MaxDelay));
    return () => clearTimeout(t);
  }, [at]);
  if (!s) return null;
  const now = Date.now();
  return { phase: autoPhase(s, now), next: nextSendWaited(s, now) };
}
