// What the program refuses before a binding runs, as the mock refuses it:
// the bridge's argument checks (too many, or of the wrong JSON type for
// what the binding reads) and the call gate's "still starting" and
// "shutting down". The facts come from the program itself (program.ts).
import { argRecords, argTypes, ungatedClosed, ungatedStarting } from "./program";

// Where the program is in its life: starting (its store not open yet),
// open, or closed by shutdown.
export type Gate = "starting" | "open" | "closed";

const refusals = {
  starting: { en: "app is still starting", "pt-BR": "o app ainda está iniciando" },
  closed: { en: "the app is shutting down", "pt-BR": "o app está fechando" },
};
const passes = { starting: new Set(ungatedStarting), closed: new Set(ungatedClosed) };

// The JSON type of a value as the program's codec names it in its errors.
function kindOf(v: unknown): string {
  if (Array.isArray(v)) return "array";
  if (typeof v === "boolean") return "bool";
  return typeof v;
}

// Why the codec refuses v for a value of type type, at field (a member's
// place from the outermost record, "JobFilter.limit"; null at the top);
// null reads as the zero value, so it is never refused. A record's members
// are matched by key, exactly or else without regard to case; others are
// ignored.
function typeRefusal(v: unknown, type: string, field: string | null): string | null {
  if (v === null || type === "value") return null;
  const wrong = (what = kindOf(v)) =>
    `json: cannot unmarshal ${what} into ${field === null ? "value" : `field ${field}`} of type ${type}`;
  if (type === "[]uint8") return typeof v === "string" ? null : wrong();
  if (type.startsWith("[]")) {
    if (!Array.isArray(v)) return wrong();
    for (const e of v) {
      const r = typeRefusal(e, type.slice(2), field);
      if (r) return r;
    }
    return null;
  }
  if (type.startsWith("map[string]")) {
    if (typeof v !== "object" || Array.isArray(v)) return wrong();
    for (const [k, e] of Object.entries(v as Record<string, unknown>)) {
      const r = typeRefusal(e, type.slice("map[string]".length), field === null ? k : `${field}.${k}`);
      if (r) return r;
    }
    return null;
  }
  const members = argRecords[type];
  if (members) {
    if (typeof v !== "object" || Array.isArray(v)) return wrong();
    const given = v as Record<string, unknown>;
    for (const [key, memberType] of members) {
      const k = key in given ? key : Object.keys(given).find((g) => g.toLowerCase() === key.toLowerCase());
      if (k === undefined) continue;
      const r = typeRefusal(given[k], memberType, `${field ?? type}.${key}`);
      if (r) return r;
    }
    return null;
  }
  if (type === "string" || type === "Time") return typeof v === "string" ? null : wrong();
  if (type === "bool") return typeof v === "boolean" ? null : wrong();
  if (/^u?int/.test(type) || /^float/.test(type)) {
    if (typeof v !== "number") return wrong();
    if (type.startsWith("float")) return null;
    const fits = Number.isInteger(v) && (type.startsWith("u") ? v >= 0 : true) && Math.abs(v) < 2 ** 63;
    return fits ? null : wrong(`number ${JSON.stringify(v)}`);
  }
  return null;
}

// The bridge's refusal of the arguments of a call, or null.
export function argumentRefusal(name: string, args: unknown[]): string | null {
  const types = argTypes[name];
  if (!types) return null;
  if (args.length > types.length) return `${name}: takes ${types.length} arguments, got ${args.length}`;
  for (let i = 0; i < args.length; i++) {
    const r = typeRefusal(args[i], types[i], null);
    if (r) return `${name}: argument ${i + 1}: ${r}`;
  }
  return null;
}

// The call gate's refusal of a call in the given state, or null.
export function gateRefusal(name: string, gate: Gate, language: "en" | "pt-BR"): string | null {
  if (gate === "open" || passes[gate].has(name)) return null;
  return refusals[gate][language];
}
