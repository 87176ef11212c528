// What the mock takes over from the program's recorded answers (the file
// app.mock_answers writes): each typed binding's argument types, and the
// bindings that answer without the call gate before start-up and after
// shutdown. Shared by the check and by the command that writes
// src/mock/program.ts from a fresh recording:
//   node tests/mock-check/program-facts.mjs build/mock-check/answers.json
import { readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";

export const starting = new Set(["app is still starting"]);
export const closing = new Set(["the app is shutting down"]);

// The record names a type mentions ("[]BoardSetting" mentions BoardSetting).
export function recordsIn(type) {
  const inner = type.replace(/^(\[\]|map\[string\])+/, "");
  return /^[A-Z]/.test(inner) && inner !== "Time" ? [inner] : [];
}

export function factsOf(answers) {
  // Those left uncalled pass no gate (that is why they were not called).
  const ungated = (state, gate) =>
    Object.entries(answers[state])
      .filter(([, a]) => a.ok || !gate.has(a.error))
      .map(([name]) => name)
      .concat(Object.keys(answers.notCalled ?? {}))
      .sort();
  const byName = ([a], [b]) => (a < b ? -1 : a > b ? 1 : 0);
  const argTypes = Object.fromEntries(Object.entries(answers.types).map(([n, t]) => [n, t.args]).sort(byName));
  // The records the arguments read, with every record inside them.
  const argRecords = {};
  const reach = (name) => {
    if (name in argRecords || !answers.records[name]) return;
    argRecords[name] = answers.records[name].map((f) => [f.key, f.type]);
    answers.records[name].forEach((f) => recordsIn(f.type).forEach(reach));
  };
  Object.values(argTypes).forEach((types) => types.forEach((t) => recordsIn(t).forEach(reach)));
  return {
    argTypes,
    argRecords: Object.fromEntries(Object.entries(argRecords).sort(byName)),
    ungatedStarting: ungated("starting", starting),
    ungatedClosed: ungated("closed", closing),
  };
}

const lines = (entries) => entries.map((e) => `  ${e},\n`).join("");

export function programModule(facts) {
  const types = lines(Object.entries(facts.argTypes).map(([name, t]) => `${name}: ${JSON.stringify(t).replaceAll(",", ", ")}`));
  const records = lines(
    Object.entries(facts.argRecords).map(([name, fields]) => `${name}: ${JSON.stringify(fields).replaceAll(",", ", ")}`),
  );
  const names = (list) => lines(list.map((n) => JSON.stringify(n)));
  return `// Written by tests/mock-check/program-facts.mjs from the program's own
// answers (the suite's app.mock_answers); do not edit by hand. The check
// frontend.mock_check fails while this differs from what the program says.
//
// argTypes: each typed binding's arguments, as the program's bridge reads
// them; argRecords: the members ([key, type]) of the records among them.
// ungatedStarting / ungatedClosed: the bindings that answer without
// the call gate before start-up ends and after shutdown began.
export const argTypes: Record<string, readonly string[]> = {\n${types}};

export const argRecords: Record<string, readonly (readonly [string, string])[]> = {\n${records}};

export const ungatedStarting: readonly string[] = [\n${names(facts.ungatedStarting)}];

export const ungatedClosed: readonly string[] = [\n${names(facts.ungatedClosed)}];
`;
}

export const programPath = join(dirname(fileURLToPath(import.meta.url)), "../../src/mock/program.ts");

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const file = process.argv[2];
  if (!file) {
    console.error("usage: node tests/mock-check/program-facts.mjs ANSWERS.json");
    process.exit(2);
  }
  writeFileSync(programPath, programModule(factsOf(JSON.parse(readFileSync(file, "utf8")))));
  console.log("wrote " + programPath);
}
