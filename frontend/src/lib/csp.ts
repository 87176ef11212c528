// The page's content security policy, written into index.html when the page
// is built (vite.config.ts). The page can call every binding of the program,
// applying included, and shows outside text (postings, LinkedIn texts,
// answers, file names): the policy makes sure that text can never run as
// script, even where the page's own escaping had a gap.
//
// Only the page's own files run, style it and play (its scheme, or the
// loopback server of the page tests). Images also come from data: (the live
// view's tab icons) and blob: addresses (its thumbnails). Connections go to
// the page's own files (the sounds), the live view's socket on the IPv4
// loopback address and, where the build names one, the analytics service.
// The socket's port is chosen when a live view starts, so its source names
// any port but only the socket's path: a ws: source also matches http:
// addresses, and without the path the page could reach any loopback
// service.
// No inline script or handler, no eval, no frames, objects or workers, no
// base address and no form sent anywhere.
export function pagePolicy(analyticsURL?: string): string {
  const connect = ["'self'", "ws://127.0.0.1:*/live"];
  const analytics = originOf(analyticsURL);
  if (analytics) connect.push(analytics);
  return [
    "default-src 'none'",
    "script-src 'self'",
    "style-src 'self'",
    "img-src 'self' data: blob:",
    "media-src 'self'",
    "font-src 'self'",
    `connect-src ${connect.join(" ")}`,
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");
}

// The origin of a web address, as a policy names it; "" for anything that is
// not a plain https (or http) address. A value that could add a source of
// its own to the policy (white space, ";" or ",") never gets that far: the
// URL parser refuses it or escapes it away from the origin.
function originOf(url: string | undefined): string {
  if (!url) return "";
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return "";
  }
  if (u.protocol !== "https:" && u.protocol !== "http:") return "";
  if (u.username || u.password) return "";
  return u.origin;
}
