// The program's check of the Google Jobs searches among the boards of
// saved settings: each search is a query string of q (required), location,
// gl, hl, lrad and pages, and SaveSettings refuses the first one it cannot
// read, naming the board.
const MaxQuery = 200;
const MaxLocation = 100;
const MaxRadius = 500;
const MaxPages = 10;

const hasControl = (s: string) => [...s].some((c) => /[\p{Cc}\uFFFD]/u.test(c));
const collapse = (s: string) => s.trim().replace(/\s+/g, " ");

// Why the search slug cannot be read, or null.
export function googleSearchProblem(slug: string): string | null {
  let parsed: URLSearchParams;
  try {
    if (/%(?![0-9a-fA-F]{2})/.test(slug) || slug.includes(";")) throw new Error("invalid");
    parsed = new URLSearchParams(slug.trim());
    decodeURIComponent(slug.trim().replace(/\+/g, " "));
  } catch {
    return `search ${JSON.stringify(slug)} is not a query string`;
  }
  const last = new Map<string, string>();
  for (const [k, v] of parsed) last.set(k, v.trim());
  let pages = 0;
  let lrad = 0;
  for (const [key, value] of last) {
    if (!["q", "location", "gl", "hl", "lrad", "pages"].includes(key)) return `unknown parameter ${JSON.stringify(key)}`;
    if ((key === "lrad" || key === "pages") && value !== "") {
      if (!/^[+-]?[0-9]+$/.test(value)) return `${key} must be a whole number`;
      const n = Number(value);
      if (key === "pages" && n === 0) return `pages must be 1-${MaxPages}`;
      if (key === "lrad") lrad = n;
      else pages = n;
    }
  }
  const q = collapse(last.get("q") ?? "");
  const location = collapse(last.get("location") ?? "");
  const gl = (last.get("gl") ?? "").toLowerCase();
  const hl = (last.get("hl") ?? "").toLowerCase();
  if (pages === 0) pages = 1;
  if (!q) return "q (the search query) is required";
  if ([...q].length > MaxQuery) return `q must be at most ${MaxQuery} characters`;
  if (hasControl(q)) return "q has control characters";
  if ([...location].length > MaxLocation) return `location must be at most ${MaxLocation} characters`;
  if (hasControl(location)) return "location has control characters";
  if (gl && !/^[a-z]{2}$/.test(gl)) return "gl must be a two-letter country code, like de or us";
  if (hl && !/^[a-z]{2,3}(-[a-z0-9]{2,4})?$/.test(hl)) return "hl must be a language code, like en or pt-br";
  if (lrad < 0 || lrad > MaxRadius) return `lrad must be 0 (unset) to ${MaxRadius} km`;
  if (pages < 1 || pages > MaxPages) return `pages must be 1-${MaxPages}`;
  return null;
}

// SaveSettings' refusal of the settings' first unreadable search, or null.
export function googleSearchRefusal(settings: unknown, language: "en" | "pt-BR"): string | null {
  const boards = (settings as { boards?: unknown } | null)?.boards;
  if (!Array.isArray(boards)) return null;
  for (const b of boards as { source?: unknown; slug?: unknown; company?: unknown }[]) {
    if (String(b?.source ?? "").trim().toLowerCase() !== "google_jobs") continue;
    const why = googleSearchProblem(String(b.slug ?? ""));
    if (why === null) continue;
    const name = JSON.stringify(String(b.company ?? ""));
    return language === "pt-BR" ? `busca do Google Jobs ${name}: ${why}` : `Google Jobs search ${name}: ${why}`;
  }
  return null;
}
