// The mock answers as the program does. The program's answers are recorded
// first (CTest's app.mock_answers, src/app/mockcheck/record.cpp, into the
// file KESTROVA_MOCK_ANSWERS names); here the mock answers the same calls in
// the same states and the two are compared:
//   - the facts the mock takes over from the program (argument types, the
//     members of the records the arguments read, the bindings that answer
//     without the call gate) are the program's own;
//   - before start-up ends and after shutdown began, the mock refuses with
//     the gate's text exactly where the program does;
//   - for each case of cases.json ("started": a started program over a
//     store that holds one job of each status), the mock answers where the
//     program answers, with the field names and JSON types the program
//     writes for that binding's result (recursively, from the program's
//     own record types), refuses where it refuses, and refuses a call the
//     bridge refuses with the bridge's text;
//   - the job statuses the mock lists are those the program stores, and
//     each named view of the job list holds what the program's holds, no
//     more and no less;
//   - the events the mock emits while answering the cases carry the fields
//     and JSON types of the program's payloads of the same events (those
//     the program emitted from its start-up to the end of the cases).
// A case is {"name", "args"} with, where the mock's state differs from the
// program's, "mockArgs" (its arguments to the mock) and "mock" (the mock's
// address parameters); "sameError" asks for the program's very refusal.
import { readFileSync } from "node:fs";
import { beforeAll, describe, expect, it } from "vitest";
import { useStore } from "../../src/lib/storage";
import { createMockBackend } from "../../src/mock/backend";
import * as program from "../../src/mock/program";
import cases from "./cases.json";
import {
  Answer,
  comparedEvents,
  Event,
  eventDifferences,
  factDifferences,
  Facts,
  nonConforming,
  Recorded,
  statusDifferences,
} from "./compare";
import { factsOf } from "./program-facts.mjs";

interface Case {
  name: string;
  args?: unknown[];
  mockArgs?: unknown[];
  mock?: string;
  sameError?: boolean;
}

const file = process.env.KESTROVA_MOCK_ANSWERS;
if (!file) throw new Error("KESTROVA_MOCK_ANSWERS must name the program's recorded answers (CTest's app.mock_answers)");
const recorded = JSON.parse(readFileSync(file, "utf8")) as Recorded;
// A copy of the facts to plant a difference in.
const copy = (): Recorded => structuredClone(recorded);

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

// A refusal of the bridge itself, whose text the mock gives as it is.
const bridgeRefusal = (name: string, a: Answer) =>
  !a.ok && (a.error.startsWith(`${name}: takes `) || a.error.startsWith(`${name}: argument `));

// The mock's answers to the cases, and every event it emitted meanwhile.
interface MockRun {
  answers: Answer[];
  events: Event[];
}

async function runCases(): Promise<MockRun> {
  const mocks = new Map<string, ReturnType<typeof mockBackend>>();
  const events: Event[] = [];
  const answers: Answer[] = [];
  for (const c of cases.started as Case[]) {
    const params = c.mock ?? "";
    if (!mocks.has(params)) {
      const b = mockBackend(params);
      const emit = b.mock.emit.bind(b.mock);
      b.mock.emit = (name, payload) => {
        events.push({ name, payload: structuredClone(payload) });
        emit(name, payload);
      };
      // From starting to started, as the program went before its cases.
      b.mock.setGate("starting");
      b.mock.setGate("open");
      mocks.set(params, b);
    }
    answers.push(await answerOf(mocks.get(params)!, c.name, c.mockArgs ?? c.args ?? []));
  }
  // Events the mock emits on a timer of its own come in too.
  await new Promise((go) => setTimeout(go, 0));
  return { answers, events };
}

// Where the mock's answers to the cases differ from the program's.
function caseDifferences(facts: Recorded, run: MockRun): string[] {
  const wrong: string[] = [];
  for (const [i, c] of (cases.started as Case[]).entries()) {
    const real = facts.started[i];
    if (real?.name !== c.name) return ["the recorded answers are of another case list: record them again"];
    const mock = run.answers[i];
    const label = `${c.name}(${JSON.stringify(c.args ?? []).slice(1, -1)})`;
    if (real.answer.ok) {
      if (!mock.ok) wrong.push(`${label}: the program answers, the mock refuses: ${mock.error}`);
      else if (facts.types[c.name]?.result !== "null") {
        wrong.push(...nonConforming(facts.records, mock.value, facts.types[c.name]?.result ?? "value").map((d) => `${label} ${d}`));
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
  return wrong;
}

// The statuses the mock lists, in all and in each view the program named,
// over a mock that holds a job of each status as the program's store does.
async function mockStatuses(): Promise<Record<string, string[]>> {
  const b = mockBackend("everyStatus");
  const statusesOf = async (filter: object) => {
    const page = (await b.call("ListJobs", [{ ...filter, limit: 1000 }])) as { items: { status: string }[] };
    return [...new Set(page.items.map((j) => j.status))].sort();
  };
  const out: Record<string, string[]> = { all: await statusesOf({}) };
  for (const view of Object.keys(recorded.statuses)) if (view !== "all") out[view] = await statusesOf({ view });
  return out;
}

// The mock's answers, events and statuses, compared below as they are and
// against copies of the program's facts with a difference planted.
let run: MockRun;
let statuses: Record<string, string[]>;
beforeAll(async () => {
  run = await runCases();
  statuses = await mockStatuses();
});

describe("the mock answers as the program does", () => {

  it("takes its argument types, argument records and ungated bindings from the program", () => {
    const hint = "src/mock/program.ts is out of date: node tests/mock-check/program-facts.mjs " + file;
    expect(factDifferences(program, factsOf(recorded)), hint).toEqual([]);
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

  it("answers each case with the program's field names and types, and refuses what the bridge refuses", () => {
    expect(caseDifferences(recorded, run)).toEqual([]);
  });

  it("lists the statuses the program stores, each view what the program's holds", () => {
    expect(statusDifferences(recorded.statuses, statuses)).toEqual([]);
  });

  it("emits events with the fields and types of the program's payloads", () => {
    expect(recorded.events, "the recorded answers have no events: record them again").toBeInstanceOf(Array);
    expect(eventDifferences(recorded.events, run.events)).toEqual([]);
    // The comparison held the mock to something.
    expect(comparedEvents(recorded.events, run.events)).not.toEqual([]);
  });
});

// Each comparison fails on a difference planted in a copy of the program's
// facts, so a pass above says they agree, not that nothing was compared.
describe("the mock check fails on a planted difference", () => {

  it("in a member of an argument record", () => {
    const facts: Facts = factsOf(recorded);
    const [record, members] = Object.entries(facts.argRecords).find(([, m]) => m.length > 1)!;
    const [key, type] = members[0];
    const plants: [string, (m: [string, string][]) => [string, string][], string][] = [
      ["renamed", (m) => m.map(([k, t]) => (k === key ? [`${k}Planted`, t] : [k, t])), `argRecords ${record}.${key}: the mock reads it`],
      ["retyped", (m) => m.map(([k, t]) => (k === key ? [k, t === "bool" ? "string" : "bool"] : [k, t])), `argRecords ${record}.${key}: the program reads`],
      ["dropped", (m) => m.filter(([k]) => k !== key), `argRecords ${record}.${key}: the mock reads it (${type}), the program not`],
    ];
    for (const [what, plant, expected] of plants) {
      const planted = structuredClone(facts);
      planted.argRecords[record] = plant(members.map(([k, t]) => [k, t]));
      expect(factDifferences(program, planted).join("\n"), what).toContain(expected);
    }
  });

  it("in the statuses of a view, either way", () => {
    const extra = copy();
    extra.statuses.matches = [...extra.statuses.matches, "planted"];
    expect(statusDifferences(extra.statuses, statuses)).toContain('matches: the program lists "planted", the mock not');
    const fewer = copy();
    const dropped = fewer.statuses.applied[0];
    fewer.statuses.applied = fewer.statuses.applied.slice(1);
    expect(statusDifferences(fewer.statuses, statuses)).toContain(`applied: the mock lists "${dropped}", the program not`);
  });

  it("in the payload of an event", () => {
    const name = comparedEvents(recorded.events, run.events).find((n) => {
      const p = recorded.events.find((e) => e.name === n)?.payload;
      return p !== null && typeof p === "object" && !Array.isArray(p) && Object.keys(p).length > 0;
    });
    expect(name, "no event with an object payload was compared").toBeDefined();
    const payloadOf = (f: Recorded) => f.events.filter((e) => e.name === name).map((e) => e.payload as Record<string, unknown>);
    const key = Object.keys(payloadOf(recorded)[0])[0];
    // Another JSON type than the program's value there.
    const other = typeof payloadOf(recorded)[0][key] === "number" ? "planted" : 1;
    const plants: [string, (p: Record<string, unknown>) => void, string][] = [
      ["a field the mock lacks", (p) => void (p.plantedField = 1), `"${name}" plantedField: the mock leaves it out`],
      ["a field the program lacks", (p) => void delete p[key], `"${name}" ${key}: the program writes no such field`],
      ["another type", (p) => void (p[key] = other), `"${name}" ${key}: the program writes ${typeof other}, the mock`],
    ];
    for (const [what, plant, expected] of plants) {
      const planted = copy();
      payloadOf(planted).forEach(plant);
      expect(eventDifferences(planted.events, run.events).join("\n"), what).toContain(expected);
    }
  });

  it("in the answer to a case", () => {
    const planted = copy();
    const i = planted.started.findIndex((c) => c.answer.ok && recorded.types[c.name]?.result?.match(/^[A-Z]/));
    const type = planted.types[planted.started[i].name].result;
    planted.records[type] = [...planted.records[type], { key: "plantedMember", type: "string", omitEmpty: false }];
    expect(caseDifferences(planted, run).join("\n")).toContain("plantedMember: the mock leaves it out (the program always writes it)");
  });
});
