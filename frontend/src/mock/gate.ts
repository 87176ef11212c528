// What the program refuses before a binding runs, as the mock refuses it:
// the bridge's argument checks (too many, or of the wrong JSON type for
// what the binding reads) and the call gate's "still starting" and
// "shutting down". The facts come from the program itself (program.ts).
import { argTypes, ungatedClosed, ungatedStarting } from "./program";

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

const isRecord = (type: string) => /^[A-Z]/.test(type) && type !== "Time";

// Why the codec refuses v for a value of type type; null reads as the zero
// value, so it is never refused.
function typeRefusal(v: unknown, type: string, place: string): string | null {
  if (v === null || type === "value") return null;
  const wrong = (what = kindOf(v)) => `json: cannot unmarshal ${what} into ${place} of type ${type}`;
  if (type.startsWith("[]")) {
    if (!Array.isArray(v)) return wrong();
    for (const e of v) {
      const r = typeRefusal(e, type.slice(2), "value");
      if (r) return r;
    }
    return null;
  }
  if (type.startsWith("map[string]")) {
    if (typeof v !== "object" || Array.isArray(v)) return wrong();
    for (const [k, e] of Object.entries(v as Record<string, unknown>)) {
      const r = typeRefusal(e, type.slice("map[string]".length), `field ${k}`);
      if (r) return r;
    }
    return null;
  }
  if (isRecord(type)) return typeof v === "object" && !Array.isArray(v) ? null : wrong();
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
    const r = typeRefusal(args[i], types[i], "value");
    if (r) return `${name}: argument ${i + 1}: ${r}`;
  }
  return null;
}

// The call gate's refusal of a call in the given state, or null.
export function gateRefusal(name: string, gate: Gate, language: "en" | "pt-BR"): string | null {
  if (gate === "open" || passes[gate].has(name)) return null;
  return refusals[gate][language];
}
