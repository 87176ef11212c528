import { describe, expect, it } from "vitest";
import { pagePolicy } from "./csp";

const directives = (policy: string) =>
  Object.fromEntries(policy.split("; ").map((d) => [d.split(" ")[0], d.split(" ").slice(1)]));

describe("pagePolicy", () => {
  it("lets only the page's own files run and style it", () => {
    const d = directives(pagePolicy());
    expect(d["default-src"]).toEqual(["'none'"]);
    expect(d["script-src"]).toEqual(["'self'"]);
    expect(d["style-src"]).toEqual(["'self'"]);
    expect(d["img-src"]).toEqual(["'self'", "data:", "blob:"]);
    expect(d["connect-src"]).toEqual(["'self'", "ws://127.0.0.1:*/live"]);
    expect(d["base-uri"]).toEqual(["'none'"]);
    expect(d["form-action"]).toEqual(["'none'"]);
    expect(pagePolicy()).not.toMatch(/unsafe|\*\.|https?:(?!\/\/127\.0\.0\.1)/);
  });

  it("connects to the analytics service the build names, by its origin only", () => {
    expect(directives(pagePolicy("https://events.example.com:8443/v1/batch?x=1"))["connect-src"]).toEqual([
      "'self'",
      "ws://127.0.0.1:*/live",
      "https://events.example.com:8443",
    ]);
    for (const bad of ["", "not a url", "ftp://files.example.com/", "javascript:alert(1)",
                       "https://u:p@events.example.com/", "https://events.example.com; script-src *"]) {
      expect(pagePolicy(bad), bad).toBe(pagePolicy());
    }
  });
});
