// The page files (*.page.mjs) run in a few processes, not one each: every
// process starts Chromium once, and a start and stop cost about as much as
// three of the tests. Each group-N.test.mjs runs one share; the shares are
// cut the same way in every process, from this folder's listing alone, so
// that each page file runs exactly once and a new one joins a share by
// itself. Each test still loads a page of its own. One page file runs
// alone with `node --test tests/browser/<name>.page.mjs`.
import { readdirSync, statSync } from "node:fs";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";

const folder = fileURLToPath(new URL("./", import.meta.url));

// Cuts `files` (name and weight) into `count` shares of about equal weight:
// the heaviest first, each to the lightest share so far.
export function shares(files, count) {
  const out = Array.from({ length: count }, () => ({ weight: 0, names: [] }));
  const order = [...files].sort((a, b) => b.weight - a.weight || a.name.localeCompare(b.name));
  for (const f of order) {
    const lightest = out.reduce((min, s, i) => (s.weight < out[min].weight ? i : min), 0);
    out[lightest].weight += f.weight;
    out[lightest].names.push(f.name);
  }
  return out.map((s) => s.names.sort());
}

// The folder's group files and, for each, the page files it runs. A file's
// weight is its size: the long files are the ones with the most steps.
export function folderShares() {
  const names = readdirSync(folder).sort();
  const runners = names.filter((n) => /^group-\d+\.test\.mjs$/.test(n));
  const pages = names
    .filter((n) => n.endsWith(".page.mjs"))
    .map((name) => ({ name, weight: statSync(folder + name).size }));
  return { runners, pages: pages.map((p) => p.name), shares: shares(pages, runners.length) };
}

// Imports the page files of the share that `runner` (a group file's
// import.meta.url) stands for.
export async function runShare(runner) {
  const { runners, shares: cut } = folderShares();
  const index = runners.indexOf(basename(fileURLToPath(runner)));
  if (index < 0) throw new Error(`${runner} is not a group file of ${folder}`);
  for (const name of cut[index]) await import(new URL(name, import.meta.url).href);
}
