// The first search after the setup: the setup's last step asks for it and
// the Jobs screen, which the setup opens next, starts it once with its own
// run button's handling, so its progress, outcome and errors show there.
let requested = false;

export function requestFirstSearch(): void {
  requested = true;
}

// True once after a request.
export function takeFirstSearch(): boolean {
  const was = requested;
  requested = false;
  return was;
}
