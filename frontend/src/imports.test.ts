// No module of the page imports itself back through others: a screen's
// parts build on the screen's data and the shared pieces, never on the
// screen that lists them. Type-only imports count too, since a circle of
// types ties the files together just the same.
import { describe, expect, it } from "vitest";

const sources = import.meta.glob<string>(["./**/*.ts", "./**/*.tsx"], { query: "?raw", import: "default", eager: true });

// The relative modules a source names in its import and export lines and in
// dynamic imports.
function specifiers(source: string): string[] {
  const found: string[] = [];
  const statics = /(?:^|\n)\s*(?:import|export)\b[^;"'`]*?["']([^"']+)["']/g;
  const dynamics = /\bimport\(\s*["']([^"']+)["']\s*\)/g;
  for (const re of [statics, dynamics]) {
    for (const m of source.matchAll(re)) if (m[1].startsWith(".")) found.push(m[1]);
  }
  return found;
}

function join(dir: string, specifier: string): string {
  const parts = dir.split("/");
  for (const p of specifier.split("/")) {
    if (p === "..") parts.pop();
    else if (p !== ".") parts.push(p);
  }
  return parts.join("/");
}

// The module a specifier names, among the known ones; null when it is none
// of them (a style sheet, an asset).
function resolve(from: string, specifier: string, known: Set<string>): string | null {
  const base = join(from.slice(0, from.lastIndexOf("/")), specifier);
  for (const ext of ["", ".ts", ".tsx", "/index.ts", "/index.tsx"]) {
    if (known.has(base + ext)) return base + ext;
  }
  return null;
}

function importGraph(files: Record<string, string>): Map<string, string[]> {
  const known = new Set(Object.keys(files));
  const graph = new Map<string, string[]>();
  for (const [name, source] of Object.entries(files)) {
    const targets = specifiers(source)
      .map((s) => resolve(name, s, known))
      .filter((t): t is string => t !== null);
    graph.set(name, [...new Set(targets)].sort());
  }
  return graph;
}

// Every circle met by a depth-first walk, each as the path that closes it
// (first module repeated at the end).
function circles(graph: Map<string, string[]>): string[][] {
  const state = new Map<string, "open" | "done">();
  const path: string[] = [];
  const found: string[][] = [];
  const visit = (n: string) => {
    state.set(n, "open");
    path.push(n);
    for (const t of graph.get(n) ?? []) {
      const s = state.get(t);
      if (s === "open") found.push([...path.slice(path.indexOf(t)), t]);
      else if (s === undefined) visit(t);
    }
    path.pop();
    state.set(n, "done");
  };
  for (const n of [...graph.keys()].sort()) if (!state.has(n)) visit(n);
  return found;
}

describe("import graph", () => {
  it("reads the modules a source imports, static, re-exported and dynamic", () => {
    const source = [
      'import { a } from "./a";',
      "import type { B } from '../b';",
      "import {",
      "  c,",
      "  d,",
      '} from "./cd";',
      'export { e } from "./e";',
      'import "./styles.css";',
      'import { useState } from "react";',
      'const m = () => import("../mock/backend");',
      'const url = "https://example.com/x"; // from "./not-an-import"',
    ].join("\n");
    expect(specifiers(source).sort()).toEqual(["../b", "../mock/backend", "./a", "./cd", "./e", "./styles.css"]);
  });

  it.each<{ name: string; files: Record<string, string>; want: string[][] }>([
    {
      name: "a chain",
      files: { "./a.ts": 'import "./b";', "./b.ts": 'import "./c";', "./c.ts": "" },
      want: [],
    },
    {
      name: "a screen and its section through a type",
      files: {
        "./s/Screen.tsx": 'import { Part } from "./Part";',
        "./s/Part.tsx": 'import type { Props } from "./Screen";',
      },
      want: [["./s/Part.tsx", "./s/Screen.tsx", "./s/Part.tsx"]],
    },
    {
      name: "a longer circle across folders",
      files: {
        "./x/a.ts": 'import "../y/b";',
        "./y/b.ts": 'import "./c";',
        "./y/c.ts": 'import { a } from "../x/a";',
      },
      want: [["./x/a.ts", "./y/b.ts", "./y/c.ts", "./x/a.ts"]],
    },
    {
      name: "a module and its folder index",
      files: { "./m/index.ts": 'import "./inner";', "./m/inner.ts": 'import "../m";' },
      want: [["./m/index.ts", "./m/inner.ts", "./m/index.ts"]],
    },
  ])("finds the circles in $name", ({ files, want }) => {
    expect(circles(importGraph(files))).toEqual(want);
  });

  it("holds no circle in the page's own modules", () => {
    const graph = importGraph(sources);
    expect(graph.get("./screens/Screen.tsx")).toContain("./screens/linkedin/LinkedIn.tsx");
    expect(circles(graph).map((c) => c.join(" → "))).toEqual([]);
  });
});
