// Completing the term being typed in a field of one value or of several
// separated by commas.

// The term after the last comma, trimmed.
export function currentTerm(value: string): string {
  const at = value.lastIndexOf(",");
  return value.slice(at + 1).trim();
}

// The whole field as each suggestion would leave it: in a list the earlier
// terms stay and the last is replaced; suggestions already in the list, or
// blank, are left out.
export function completions(value: string, suggestions: string[], listMode: boolean): string[] {
  const out: string[] = [];
  const at = value.lastIndexOf(",");
  const before = listMode && at >= 0 ? value.slice(0, at + 1) : "";
  const have = new Set(
    listMode
      ? before
          .split(",")
          .map((s) => s.trim().toLocaleLowerCase())
          .filter(Boolean)
      : [],
  );
  for (const s of suggestions) {
    const v = s.trim();
    if (!v || have.has(v.toLocaleLowerCase())) continue;
    const full = before ? `${before.trimEnd()} ${v}` : v;
    if (!out.includes(full)) out.push(full);
  }
  return out;
}
