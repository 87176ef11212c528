// Analytics events that need the program's answers first: "app_opened" with
// whether the user is signed in and auto mode is on, and the one-time
// "first_dry_run_completed" per signed-in user.
import { Analytics, appOpenedDue, trackAppOpened } from "./analytics";
import { bool, record, text } from "./normalize";
import { firstDryRunKey, read, write } from "./storage";

type Call = (name: string, ...args: unknown[]) => Promise<unknown>;

// "signed_in" from the account, "auto_on" from auto mode's status. At start
// the program may still be starting: a failed read is tried once more after
// retryMs; a field whose binding fails again is left out, so the event
// still goes (its first 10 s are held anyway).
export async function openedFields(call: Call, retryMs = 2000): Promise<{ signed_in?: boolean; auto_on?: boolean }> {
  const read2 = (name: string) =>
    call(name).catch(() => new Promise((r) => setTimeout(r, retryMs)).then(() => call(name)));
  const [account, auto] = await Promise.allSettled([read2("GetAccount"), read2("GetAutoStatus")]);
  const out: { signed_in?: boolean; auto_on?: boolean } = {};
  if (account.status === "fulfilled") out.signed_in = bool(record(account.value).signedIn);
  if (auto.status === "fulfilled") out.auto_on = bool(record(auto.value).on);
  return out;
}

// "app_opened" at start (atStart) or when the window comes back on a later
// day; the bindings are asked only when the event is due, and a return of
// the window while the event is being made sends no second one.
let opening: Promise<boolean> | null = null;
export function sendAppOpened(a: Analytics, call: Call, atStart: boolean, now: () => Date = () => new Date()): Promise<boolean> {
  if (opening || !appOpenedDue(atStart, now())) return Promise.resolve(false);
  const p = openedFields(call)
    .then((fields) => trackAppOpened(a, fields, atStart, now()))
    .finally(() => {
      if (opening === p) opening = null;
    });
  opening = p;
  return p;
}

// After a dry run: the first one that completed (filled the form without an
// error) for the signed-in user, or for no one signed in ("anon"), is sent
// once. The user is known by the account's details; when they cannot be
// read the event waits for a later dry run.
export async function noteDryRuns(a: Analytics, call: Call, runs: { mode: string; error: string }[]): Promise<boolean> {
  if (!runs.some((r) => r.mode === "dry_run" && r.error === "")) return false;
  let user = "";
  try {
    if (bool(record(await call("GetAccount")).signedIn)) {
      user = text(record(record(await call("GetAccountDetails")).user).id);
      if (!user) return false;
    }
  } catch {
    return false;
  }
  const key = firstDryRunKey(user);
  if (read(key) === "1") return false;
  write(key, "1");
  return a.track("first_dry_run_completed", {});
}
