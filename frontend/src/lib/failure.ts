// Public failure records: "kestrova:failure:v1:" followed by JSON, at most
// 1024 characters in all. Anything malformed counts as "unknown".

export const FailurePrefix = "kestrova:failure:v1:";
export const FailureMaxLength = 1024;
export const MaxRetryAt = 8.64e15;

export const Categories = [
  "unknown",
  "temporary",
  "offline",
  "timeout",
  "user_action",
  "in_progress",
  "sign_in",
  "profile_required",
] as const;
export type Category = (typeof Categories)[number];

export interface PublicFailure {
  category: Category;
  retryAt?: number; // epoch milliseconds
  notDelivered?: boolean;
  replayable?: boolean;
}

const unknown: PublicFailure = { category: "unknown" };

// The failure a text carries, or null when the text is not a public failure
// (no prefix, or longer than the limit).
export function parsePublicFailure(text: string): PublicFailure | null {
  if (!text.startsWith(FailurePrefix) || text.length > FailureMaxLength) return null;
  let v: unknown;
  try {
    v = JSON.parse(text.slice(FailurePrefix.length));
  } catch {
    return { ...unknown };
  }
  if (typeof v !== "object" || v === null || Array.isArray(v)) return { ...unknown };
  const o = v as Record<string, unknown>;
  if (typeof o.category !== "string" || !(Categories as readonly string[]).includes(o.category)) {
    return { ...unknown };
  }
  const out: PublicFailure = { category: o.category as Category };
  if (o.retryAt !== undefined) {
    const r = o.retryAt;
    if (typeof r !== "number" || !Number.isInteger(r) || r < 0 || r > MaxRetryAt) return { ...unknown };
    out.retryAt = r;
  }
  for (const flag of ["notDelivered", "replayable"] as const) {
    if (o[flag] === undefined) continue;
    if (typeof o[flag] !== "boolean") return { ...unknown };
    out[flag] = o[flag] as boolean;
  }
  return out;
}

// The LinkedIn browser codes a failure text can be exactly.
export const LinkedInCodes = [
  "linkedin_browser_unavailable",
  "linkedin_browser_start_failed",
  "linkedin_window_closed",
] as const;
export type LinkedInCode = (typeof LinkedInCodes)[number];

export function linkedInCodeOf(text: string): LinkedInCode | null {
  return (LinkedInCodes as readonly string[]).includes(text) ? (text as LinkedInCode) : null;
}
