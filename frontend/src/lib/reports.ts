// The page's own uncaught script errors and unhandled promise rejections go
// to the program's crash reporting, at most ten per page load.

export const MaxReports = 10;
export const MaxMessage = 2000;
export const MaxStack = 60000;

export interface FrontendError {
  kind: "error" | "unhandledrejection";
  message: string;
  stack: string;
  source: string;
}

// The script address without its query or fragment: scheme, host and path.
export function sourceOf(address: string): string {
  if (!address) return "";
  try {
    const u = new URL(address);
    return u.protocol + "//" + u.host + u.pathname;
  } catch {
    return address.split(/[?#]/)[0];
  }
}

function cut(s: string, n: number): string {
  return s.length > n ? s.slice(0, n) : s;
}

export function fromErrorEvent(e: { error?: unknown; message?: string; filename?: string }): FrontendError | null {
  const err = e.error;
  const message = e.message || (err instanceof Error ? err.message : "");
  if (err === undefined || err === null) {
    if (!message) return null;
  }
  const stack = err instanceof Error && typeof err.stack === "string" ? err.stack : "";
  return {
    kind: "error",
    message: cut(message || "Script error", MaxMessage),
    stack: cut(stack, MaxStack),
    source: sourceOf(e.filename ?? ""),
  };
}

export function fromRejection(reason: unknown, pageAddress: string): FrontendError {
  let message = "";
  let stack = "";
  if (reason instanceof Error) {
    message = reason.message;
    stack = reason.stack ?? "";
  } else if (typeof reason === "string") {
    message = reason;
  } else if (reason !== undefined && reason !== null) {
    try {
      message = JSON.stringify(reason) ?? "";
    } catch {
      message = String(reason);
    }
  }
  return {
    kind: "unhandledrejection",
    message: cut(message || "Unhandled promise rejection", MaxMessage),
    stack: cut(stack, MaxStack),
    source: sourceOf(pageAddress),
  };
}

// Counts reports for one page load and hands at most MaxReports on.
export class ReportLimiter {
  private sent = 0;
  constructor(private readonly send: (r: FrontendError) => Promise<unknown>) {}
  report(r: FrontendError | null): boolean {
    if (!r || this.sent >= MaxReports) return false;
    this.sent++;
    try {
      void this.send(r).catch(() => {});
    } catch {
      // A failing report is not reported again.
    }
    return true;
  }
}

export function installErrorReporting(target: Window, send: (r: FrontendError) => Promise<unknown>): ReportLimiter {
  const limiter = new ReportLimiter(send);
  target.addEventListener("error", (e: ErrorEvent) => {
    // Resource load errors (an image, a script tag) are not script errors.
    if (!(e instanceof ErrorEvent)) return;
    limiter.report(fromErrorEvent(e));
  });
  target.addEventListener("unhandledrejection", (e: PromiseRejectionEvent) => {
    limiter.report(fromRejection(e.reason, target.location.href));
  });
  return limiter;
}
