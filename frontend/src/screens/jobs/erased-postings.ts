// The postings erased while the window is open, offered for restoring in
// the set-aside view until they are back. They are kept outside the Jobs
// screen, so leaving it (for the tracker, a job's page or another screen)
// and coming back still offers them.
import { useSyncExternalStore } from "react";

let erased: readonly string[] = [];
const watchers = new Set<() => void>();

function set(next: readonly string[]) {
  erased = next;
  for (const w of watchers) w();
}

export function erasedPostings(): readonly string[] {
  return erased;
}

// Adds the ids the program erased, each once, in the order they came.
export function noteErased(ids: readonly string[]) {
  const fresh = ids.filter((id, i) => !erased.includes(id) && ids.indexOf(id) === i);
  if (fresh.length > 0) set([...erased, ...fresh]);
}

// Drops the ids a restore asked for: the program brought back those still
// erased, and the others were back already.
export function noteRestored(ids: readonly string[]) {
  const left = erased.filter((id) => !ids.includes(id));
  if (left.length !== erased.length) set(left);
}

function watch(w: () => void) {
  watchers.add(w);
  return () => {
    watchers.delete(w);
  };
}

export function useErasedPostings(): readonly string[] {
  return useSyncExternalStore(watch, erasedPostings);
}
