// The comparisons of the mock check, each a pure function from what the
// program recorded and what the mock gave to the list of differences (empty
// when they agree), so that a difference planted in a copy of the facts
// shows each one failing.

export type Answer = { ok: true; value: unknown } | { ok: false; error: string };
export interface Member {
  key: string;
  type: string;
  omitEmpty: boolean;
}
export interface Event {
  name: string;
  payload: unknown;
}
export interface Recorded {
  types: Record<string, { args: string[]; result: string }>;
  records: Record<string, Member[]>;
  notCalled?: Record<string, string>;
  starting: Record<string, Answer>;
  closed: Record<string, Answer>;
  started: { name: string; args: unknown[]; answer: Answer }[];
  statuses: Record<string, string[]>;
  events: Event[];
}
// What the mock takes over from the program (src/mock/program.ts).
export interface Facts {
  argTypes: Record<string, readonly string[]>;
  argRecords: Record<string, readonly (readonly [string, string])[]>;
  ungatedStarting: readonly string[];
  ungatedClosed: readonly string[];
}

const kindOf = (v: unknown) => (v === null ? "null" : Array.isArray(v) ? "array" : typeof v);

// Where the mock's facts are not the program's: a binding, a record or a
// record member that one side has and the other not, or of another type,
// and a binding that passes one gate on one side only.
export function factDifferences(mock: Facts, program: Facts): string[] {
  const out: string[] = [];
  const table = (what: string, m: Record<string, unknown>, p: Record<string, unknown>) => {
    for (const k of Object.keys(p)) if (!(k in m)) out.push(`${what} ${k}: the program has it, the mock not`);
    for (const k of Object.keys(m)) if (!(k in p)) out.push(`${what} ${k}: the mock has it, the program not`);
  };
  table("argTypes", mock.argTypes, program.argTypes);
  for (const [name, types] of Object.entries(program.argTypes)) {
    const m = mock.argTypes[name];
    if (m && JSON.stringify(m) !== JSON.stringify(types)) {
      out.push(`argTypes ${name}: the program reads ${JSON.stringify(types)}, the mock ${JSON.stringify(m)}`);
    }
  }
  table("argRecords", mock.argRecords, program.argRecords);
  for (const [record, members] of Object.entries(program.argRecords)) {
    const m = mock.argRecords[record];
    if (!m) continue;
    const mine = new Map(m.map(([k, t]) => [k, t]));
    const theirs = new Map(members.map(([k, t]) => [k, t]));
    for (const [k, t] of theirs) {
      if (!mine.has(k)) out.push(`argRecords ${record}.${k}: the program reads it (${t}), the mock not`);
      else if (mine.get(k) !== t) out.push(`argRecords ${record}.${k}: the program reads ${t}, the mock ${mine.get(k)}`);
    }
    for (const [k, t] of mine) if (!theirs.has(k)) out.push(`argRecords ${record}.${k}: the mock reads it (${t}), the program not`);
  }
  for (const gate of ["ungatedStarting", "ungatedClosed"] as const) {
    const m = new Set(mock[gate]);
    const p = new Set(program[gate]);
    for (const n of p) if (!m.has(n)) out.push(`${gate} ${n}: the program answers it, the mock gates it`);
    for (const n of m) if (!p.has(n)) out.push(`${gate} ${n}: the mock answers it, the program gates it`);
  }
  return out;
}

// Where the mock's answer v is not what the program writes for a value of
// type type, records being the program's record types: other field names
// (a member the program always writes left out, or one it has not) or
// other JSON types. null matches any type: the program writes it for an
// absent value.
export function nonConforming(records: Record<string, Member[]>, v: unknown, type: string, at = ""): string[] {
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
    const all = v.flatMap((e) => nonConforming(records, e, type.slice(2), `${at}[]`));
    return all.filter((d, i) => all.indexOf(d) === i);
  }
  if (type.startsWith("map[string]")) {
    if (typeof v !== "object" || Array.isArray(v)) return wrong("an object");
    return Object.values(v as object).flatMap((e) => nonConforming(records, e, type.slice("map[string]".length), `${at}{}`));
  }
  const members = records[type];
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
    out.push(...nonConforming(records, given[m.key], m.type, path(m.key)));
  }
  return out;
}

// The job statuses of each view, the program's and the mock's, compared
// both ways: a status only one side lists there is a difference.
export function statusDifferences(program: Record<string, string[]>, mock: Record<string, string[]>): string[] {
  const out: string[] = [];
  for (const view of Object.keys(program)) {
    const p = new Set(program[view]);
    const m = new Set(mock[view] ?? []);
    for (const s of p) if (!m.has(s)) out.push(`${view}: the program lists "${s}", the mock not`);
    for (const s of m) if (!p.has(s)) out.push(`${view}: the mock lists "${s}", the program not`);
  }
  return out;
}

// The shape of the JSON values the program wrote in one place: the JSON
// kinds seen there and, for objects, each field with whether every object
// had it; for lists, the shape of their elements.
interface Shape {
  kinds: Set<string>;
  fields: Map<string, { shape: Shape; always: boolean }>;
  elements: Shape | null;
}

function shapeOf(values: unknown[]): Shape {
  const shape: Shape = { kinds: new Set(), fields: new Map(), elements: null };
  const objects: Record<string, unknown>[] = [];
  const elements: unknown[] = [];
  for (const v of values) {
    if (v === null) continue;
    shape.kinds.add(kindOf(v));
    if (Array.isArray(v)) elements.push(...v);
    else if (typeof v === "object") objects.push(v as Record<string, unknown>);
  }
  const keys = new Set(objects.flatMap((o) => Object.keys(o)));
  for (const k of keys) {
    const here = objects.filter((o) => k in o);
    shape.fields.set(k, { shape: shapeOf(here.map((o) => o[k])), always: here.length === objects.length });
  }
  if (shape.kinds.has("array")) shape.elements = shapeOf(elements);
  return shape;
}

// Where v differs from the shape: a field the program always wrote left
// out, a field it never wrote, or a JSON kind it never wrote there. null on
// either side, and a place the program wrote only empty lists or nulls,
// say nothing about the type.
function shapeDifferences(v: unknown, shape: Shape, at: string): string[] {
  const here = at || "(payload)";
  if (v === null || shape.kinds.size === 0) return [];
  const kind = kindOf(v);
  if (!shape.kinds.has(kind)) return [`${here}: the program writes ${[...shape.kinds].join(" or ")}, the mock ${kind}`];
  const path = (k: string) => (at ? `${at}.${k}` : k);
  if (kind === "array") {
    const all = (v as unknown[]).flatMap((e) => (shape.elements ? shapeDifferences(e, shape.elements, `${at}[]`) : []));
    return all.filter((d, i) => all.indexOf(d) === i);
  }
  if (kind !== "object") return [];
  const given = v as Record<string, unknown>;
  const out: string[] = [];
  for (const k of Object.keys(given)) {
    const f = shape.fields.get(k);
    if (!f) out.push(`${path(k)}: the program writes no such field`);
    else out.push(...shapeDifferences(given[k], f.shape, path(k)));
  }
  for (const [k, f] of shape.fields) if (f.always && !(k in given)) out.push(`${path(k)}: the mock leaves it out (the program always writes it)`);
  return out;
}

// The payloads of the events the mock emitted, held to the fields and JSON
// types of the program's payloads of the same event. An event the program
// did not emit in its fixed states has nothing to be held to.
export function eventDifferences(program: Event[], mock: Event[]): string[] {
  const byName = new Map<string, unknown[]>();
  for (const e of program) byName.set(e.name, [...(byName.get(e.name) ?? []), e.payload]);
  const shapes = new Map([...byName].map(([name, payloads]) => [name, shapeOf(payloads)]));
  const out: string[] = [];
  for (const e of mock) {
    const shape = shapes.get(e.name);
    if (!shape) continue;
    for (const d of shapeDifferences(e.payload, shape, "")) {
      const line = `"${e.name}" ${d}`;
      if (!out.includes(line)) out.push(line);
    }
  }
  return out;
}

// The events both sides emitted, by name: what the event comparison held
// the mock to.
export function comparedEvents(program: Event[], mock: Event[]): string[] {
  const p = new Set(program.map((e) => e.name));
  return [...new Set(mock.map((e) => e.name).filter((n) => p.has(n)))].sort();
}
