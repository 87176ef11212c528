// The mock answers as the program does. The program's answers are recorded
// first (CTest's app.mock_answers, src/app/mockcheck/record.cpp, into the
// file KESTROVA_MOCK_ANSWERS names); here the mock answers the same calls in
// the same states and the two are compared:
//   - the facts the mock takes over from the program (argument types, the
//     bindings that answer without the call gate) are the program's own;
//   - before start-up ends and after shutdown began, the mock refuses with
//     the gate's text exactly where the program does;
//   - for each case of cases.json ("started": a started program over a
//     store that holds one job of each status), the mock answers where the
//     program answers, with the field names and JSON types the program
//     writes for that binding's result (recursively, from the program's
//     own record types), refuses where it refuses, and refuses a call the
//     bridge refuses with the bridge's text;
//   - the job statuses the mock lists are those the program stores, and
//     each named view of the job list holds only what the program's holds.
// A case is {"name", "args"} with, where the mock's state differs from the
// program's, "mockArgs" (its arguments to the mock) and "mock" (the mock's
// address parameters); "sameError" asks for the program's very refusal.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { useStore } from "../../src/lib/storage";
import { createMockBackend } from "../../src/mock/backend";
import * as program from "../../src/mock/program";
import cases from "./cases.json";
import { factsOf } from "./program-facts.mjs";

type Answer = { ok: true; value: unknown } | { ok: false; error: string };
interface Case {
  name: string;
  args?: unknown[];
  mockArgs?: unknown[];
  mock?: string;
  sameError?: boolean;
}
interface Recorded {
  types: Record<string, { args: string[]; result: string }>;
  records: Record<string, { key: string; type: string; omitEmpty: boolean }[]>;
  starting: Record<string, Answer>;
  closed: Record<string, Answer>;
  started: { name: string; args: unknown[]; answer: Answer }[];
  statuses: Record<string, string[]>;
}

const file = process.env.KESTROVA_MOCK_ANSWERS;
if (!file) throw new Error("KESTROVA_MOCK_ANSWERS must name the program's recorded answers (CTest's app.mock_answers)");
const recorded = JSON.parse(readFileSync(file, "utf8")) as Recorded;

function mockBackend(params = "") {
  const m = new Map<string, string>();
  useStore({ getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) });
  return createMockBackend(new URLSearchParams(params));
}

async function answerOf(b: ReturnType<typeof mockBackend>, name: string, args: unknown[]): Promise<Answer> {
  try {
    return { ok: true, value: await b.call(name, args) };
  } catch (e) {
    return { ok: false, error: typeof e === "string" ? e : e instanceof Error ? e.message : String(e) };
  }
}

const kindOf = (v: unknown) => (v === null ? "null" : Array.isArray(v) ? "array" : typeof v);

// Where the mock's answer v is not what the program writes for a value of
// type type: other field names (a member the program always writes left
// out, or one it has not) or other JSON types. null matches any type: the
// program writes it for an absent value.
function nonConforming(v: unknown, type: string, at: string): string[] {
  const here = at || "(answer)";
  if (v === null || type === "value") return [];
  const wrong = (want: string) => [`${here}: the program writes ${want}, the mock ${kindOf(v)}`];
  if (v === undefined) return [`${here}: the mock leaves it out`];
  if (type === "string" || type === "Time" || type === "[]uint8") return typeof v === "string" ? [] : wrong("a string");
  if (type === "bool") return typeof v === "boolean" ? [] : wrong("a boolean");
  if (/^u?int/.test(type)) return typeof v === "number" && Number.isInteger(v) ? [] : wrong("a whole number");
  if (/^float/.test(type)) return typeof v === "number" ? [] : wrong("a number");
  if (type.startsWith("[]")) {
    if (!Array.isArray(v)) return wrong("a list");
    const all = v.flatMap((e) => nonConforming(e, type.slice(2), `${at}[]`));
    return all.filter((d, i) => all.indexOf(d) === i);
  }
  if (type.startsWith("map[string]")) {
    if (typeof v !== "object" || Array.isArray(v)) return wrong("an object");
    return Object.values(v as object).flatMap((e) => nonConforming(e, type.slice("map[string]".length), `${at}{}`));
  }
  const members = recorded.records[type];
  if (!members) return [`${here}: the program's type ${type} is not among the recorded records`];
  if (typeof v !== "object" || Array.isArray(v)) return wrong(`an object (${type})`);
  const given = v as Record<string, unknown>;
  const path = (k: string) => (at ? `${at}.${k}` : k);
  const out: string[] = [];
  const known = new Set(members.map((m) => m.key));
  for (const k of Object.keys(given)) if (!known.has(k)) out.push(`${path(k)}: the program has no such field in ${type}`);
  for (const m of members) {
    if (!(m.key in given)) {
      if (!m.omitEmpty) out.push(`${path(m.key)}: the mock leaves it out (the program always writes it)`);
      continue;
    }
    out.push(...nonConforming(given[m.key], m.type, path(m.key)));
  }
  return out;
}

// A refusal of the bridge itself, whose text the mock gives as it is.
const bridgeRefusal = (name: string, a: Answer) =>
  !a.ok && (a.error.startsWith(`${name}: takes `) || a.error.startsWith(`${name}: argument `));

describe("the mock answers as the program does", () => {
  it("takes its argument types and ungated bindings from the program", () => {
    const facts = factsOf(recorded);
    const hint = "src/mock/program.ts is out of date: node tests/mock-check/program-facts.mjs " + file;
    expect(program.argTypes, hint).toEqual(facts.argTypes);
    expect(program.ungatedStarting, hint).toEqual(facts.ungatedStarting);
    expect(program.ungatedClosed, hint).toEqual(facts.ungatedClosed);
  });

  it("answers no binding the program does not have", () => {
    const real = new Set(Object.keys(recorded.starting));
    for (const name of Object.keys(cases.notCalled)) real.add(name);
    // The mock's own helpers for page tests are named Mock...
    const extra = mockBackend().mock.bindings().filter((n) => !real.has(n) && !n.startsWith("Mock"));
    expect(extra).toEqual([]);
  });

  for (const [gate, text] of [
    ["starting", "app is still starting"],
    ["closed", "the app is shutting down"],
  ] as const) {
    it(`refuses at the call gate where the program does (${gate})`, async () => {
      const b = mockBackend();
      const has = new Set(b.mock.bindings());
      b.mock.setGate(gate);
      const wrong: string[] = [];
      for (const [name, real] of Object.entries(recorded[gate])) {
        if (!has.has(name)) continue;
        const mock = await answerOf(b, name, []);
        const gated = (a: Answer) => !a.ok && a.error === text;
        if (gated(real) !== gated(mock)) {
          wrong.push(`${name}: the program ${gated(real) ? "refuses" : "answers"}, the mock ${gated(mock) ? "refuses" : "answers"}`);
        }
      }
      expect(wrong).toEqual([]);
    });
  }

  it("answers each case with the program's field names and types, and refuses what the bridge refuses", async () => {
    const mocks = new Map<string, ReturnType<typeof mockBackend>>();
    const wrong: string[] = [];
    for (const [i, c] of (cases.started as Case[]).entries()) {
      const real = recorded.started[i];
      expect(real?.name, "the recorded answers are of another case list: record them again").toBe(c.name);
      const params = c.mock ?? "";
      if (!mocks.has(params)) mocks.set(params, mockBackend(params));
      const mock = await answerOf(mocks.get(params)!, c.name, c.mockArgs ?? c.args ?? []);
      const label = `${c.name}(${JSON.stringify(c.args ?? []).slice(1, -1)})`;
      if (real.answer.ok) {
        if (!mock.ok) wrong.push(`${label}: the program answers, the mock refuses: ${mock.error}`);
        else if (recorded.types[c.name]?.result !== "null") {
          wrong.push(...nonConforming(mock.value, recorded.types[c.name]?.result ?? "value", "").map((d) => `${label} ${d}`));
        }
      } else if (bridgeRefusal(c.name, real.answer)) {
        if (mock.ok || mock.error !== real.answer.error) {
          wrong.push(`${label}: the program refuses "${real.answer.error}", the mock ${mock.ok ? "answers" : `says "${mock.error}"`}`);
        }
      } else if (mock.ok) {
        wrong.push(`${label}: the program refuses ("${real.answer.error}"), the mock answers`);
      } else if (c.sameError && mock.error !== real.answer.error) {
        wrong.push(`${label}: the program refuses "${real.answer.error}", the mock "${mock.error}"`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it("lists only the statuses the program stores, each view only what the program's holds", async () => {
    const b = mockBackend();
    const statusesOf = async (filter: object) => {
      const page = (await b.call("ListJobs", [{ ...filter, limit: 1000 }])) as { items: { status: string }[] };
      return [...new Set(page.items.map((j) => j.status))].sort();
    };
    const all = new Set(recorded.statuses.all);
    expect((await statusesOf({})).filter((s) => !all.has(s))).toEqual([]);
    for (const view of ["matches", "applied", "set_aside"]) {
      const held = new Set(recorded.statuses[view]);
      expect((await statusesOf({ view })).filter((s) => !held.has(s)), view).toEqual([]);
    }
  });
});
