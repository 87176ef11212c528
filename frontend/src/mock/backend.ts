// The mock back end: used when the page runs outside the window (an ordinary
// browser, the page tests). It imitates the bindings and events the page
// uses, shaped by query parameters of the page address:
//   slow=A,B      calls A and B answer after 3 s
//   hold=A,B      calls A and B wait until window.__kestrovaMock.release("A")
//   fail=A,B      calls A and B fail, with the text of failText
//   failText=...  the failure text (default "backend unreachable: no connection")
//   lang=pt-BR    the language saved in the program's preferences when
//                 "zt.language" holds none; without either none is saved
//   fresh         an empty profile with onboarding still to do, signed out
//   nobrowser     the browser sign-in finds no browser to open (see profile.ts)
//   signedin      with "fresh": signed in all the same
//   runError=T    a run ends with the error line T (repeatable)
//   catchup       a finished profile restored without its résumé
//   worst         the profile and the bank filled with extreme data
//   lagSearch=T   the job list searched for T answers after 0.8 s
//   closed        two set-aside postings that closed, to erase (see mock/jobs/jobs.ts)
//   update=K      where the updater starts (see mock/settings/updates.ts); busy: a batch
//                 is being sent, so a downloaded update waits
//   pick=PATH     the file the résumé dialog answers with (default
//                 /home/ana/Documents/resume.pdf); "pick=" closes the dialog
//   crash=K, crashFail  the crash reports (ask, sent; see mock/settings/crash.ts)
//   devbuild      a development build: the backend form shows in Settings → Account
//   platforms=reset  the platform update data could not be read
//   sync=S        how profile sync starts (conflict, clash, other, deleted;
//                 see mock/settings/sync.ts)
//   live          the page shows the live view alone (see mock/live/live.ts)
//   realSocket    with "live": a real WebSocket instead of the mock's fake
//   auto=K        where auto mode starts (agreed, old, paused, yourself;
//                 see mock/profile/auto.ts)
//   linkedinNeed=R, linkedinDiagnostics=N, linkedinNotHere
//                 the background LinkedIn session (see mock/linkedin/linkedin-background.ts)
//   outreach=K    where LinkedIn outreach starts (full, paused, empty; see
//                 mock/linkedin/linkedin.ts)
//   liprofile=K   the LinkedIn profile suggestions (none, changed; see
//                 mock/linkedin/linkedin-profile.ts)
//   liitems=K     the LinkedIn profile items (bare, done; see
//                 mock/linkedin/linkedin-items.ts)
//   starting=MS   the program is still starting for MS milliseconds: its
//                 gated calls answer "app is still starting" until then,
//                 when "app:started" is sent
// As the program's bridge and call gate, a call with too many arguments or
// one of the wrong type is refused, and so is a gated call while the
// program starts or shuts down (mock/gate.ts; MockState.setGate).
// The language itself is kept under "zt.language", as only the mock does.
// It answers only the bindings the page's screens use so far; any other call
// fails with `mock: no binding "Name"`.
import type { Backend, Listener } from "../lib/backend-types";
import type { FrontendError } from "../lib/reports";
import type { LinkedInAssist } from "../screens/linkedin/linkedin-data";
import { normalizeLanguage } from "../lib/language";
import { argumentRefusal, Gate, gateRefusal } from "./gate";
import { Keys, storedLanguage, write } from "../lib/storage";
import { mockJobBindings } from "./jobs/jobs";
import { mockManualBindings } from "./jobs/manual";
import { mockUpdateBindings } from "./settings/updates";
import { mockProfileBindings } from "./profile/profile";
import { mockSyncBindings } from "./settings/sync";
import { mockCrashBindings } from "./settings/crash";
import { mockTrackerBindings } from "./tracker/tracker";
import { MockKeptTab, mockApplyBindings, reviewOf } from "./jobs/apply";
import { mockPlatformBindings } from "./settings/platforms";
import { MockSignIns, mockSignInBindings } from "./settings/signins";
import { MockLive, mockLiveBindings } from "./live/live";
import { mockLinkedInLiveBindings } from "./live/linkedin_live";
import { mockFileBindings } from "./jobs/files";
import { mockAutoBindings } from "./profile/auto";
import { mockAnswerBindings } from "./profile/answers";
import { mockLinkedInBackgroundBindings } from "./linkedin/linkedin-background";
import { mockLinkedInBindings } from "./linkedin/linkedin";
import { mockLinkedInProfileBindings } from "./linkedin/linkedin-profile";
import { mockLinkedInItemBindings } from "./linkedin/linkedin-items";
import { mockLinkedInReadBindings } from "./linkedin/linkedin-reads";
import { mockLinkedInStatsBindings } from "./linkedin/linkedin-stats";
import type { OutreachDraft } from "../screens/linkedin/linkedin-data";

export const SlowMs = 3000;

function names(p: URLSearchParams, key: string): Set<string> {
  const out = new Set<string>();
  for (const v of p.getAll(key)) for (const n of v.split(",")) if (n.trim()) out.add(n.trim());
  return out;
}

export interface MockState {
  language: "en" | "pt-BR";
  reports: FrontendError[];
  calls: { name: string; args: unknown[] }[];
  // How many of those calls have answered (or failed): once it reaches
  // calls.length nothing the page asked for is still on its way, which is
  // what a test waits for before it checks that something did not happen.
  answered: number;
  // Jobs the mock's submits sent, in order.
  sends: string[];
  // The runs of applying, by job, newest first.
  applyRuns: Record<string, Record<string, unknown>[]>;
  // The drafts of each job's form, by field key.
  drafts: Record<string, Record<string, string>>;
  // The review tab each job's dry run left open (see jobs/apply.ts); a page
  // test edits its fields or closes it (deletes the entry).
  kept: Record<string, MockKeptTab>;
  // The labels of drafts for fields no dry run listed (see jobs/apply.ts).
  draftLabels?: Record<string, Record<string, string>>;
  // The required controls a job's site adds only when it is sent (see
  // jobs/apply.ts); a page test sets them.
  sendAdds?: Record<string, Record<string, unknown>[]>;
  // The labels of the controls a job's site no longer has when it is sent.
  sendLacks?: Record<string, string[]>;
  // The AI's whole answer for a job's next dry run, longer than its box.
  aiWhole?: Record<string, string>;
  // The live view's fake socket and what the page sent on it.
  live: MockLive;
  // The site sign-ins started and ended.
  signIns: MockSignIns;
  // Texts put on the clipboard, in order.
  clipboard: string[];
  release(name: string): void;
  emit(name: string, payload: unknown): void;
  // Where the program is in its life (mock/gate.ts); opening it from
  // "starting" sends "app:started".
  gate: Gate;
  setGate(gate: Gate): void;
  // The bindings the mock answers.
  bindings(): string[];
  // Runs a binding as another part of the program would (not recorded in
  // calls), e.g. a change made while the page waits on the user.
  run(name: string, ...args: unknown[]): unknown;
}

declare global {
  interface Window {
    __kestrovaMock?: MockState;
  }
}

export function createMockBackend(params: URLSearchParams): Backend & { mock: MockState } {
  const slow = names(params, "slow");
  const hold = names(params, "hold");
  const fail = names(params, "fail");
  const failText = params.get("failText") ?? "backend unreachable: no connection";
  const listeners = new Map<string, Set<Listener>>();
  const held = new Map<string, (() => void)[]>();
  const lang = params.get("lang");
  let liveFills = 0;
  const live = mockLiveBindings(
    (name, payload) => state.emit(name, payload),
    (id) => {
      try {
        const d = bindings.GetJob?.(id) as { view?: { title?: string; company?: string; status?: string; mayHaveBeenSent?: boolean } } | undefined;
        if (!d?.view) return null;
        return {
          title: d.view.title ?? "",
          company: d.view.company ?? "",
          board: id.split(":")[0] ?? "",
          status: d.view.status ?? "",
          mayHaveBeenSent: d.view.mayHaveBeenSent === true,
        };
      } catch {
        return null;
      }
    },
    () => signIns.signIns.holds("apply"),
    () => state.language,
    (id) => void bindings.MockJobSent?.(id),
    (id, run) => {
      const stored = 100000 + ++liveFills;
      state.applyRuns[id] = [{ id: stored, ...run }, ...(state.applyRuns[id] ?? [])];
      // As the program: the live tabs' browser holds the form, which no
      // window of the apply browser shows.
      state.kept[id] = { run: stored, edits: {}, gone: "live_tab" };
    },
  );

  const signIns = mockSignInBindings(params, (name, payload) => state.emit(name, payload), () => live.live.end(), () => state.language);
  // As the program's preferences: the saved language, "" when none.
  let saved: "" | "en" | "pt-BR" = storedLanguage() ?? (lang ? normalizeLanguage(lang) : "");
  const state: MockState = {
    language: saved || "en",
    reports: [],
    calls: [],
    answered: 0,
    sends: [],
    applyRuns: {},
    drafts: {},
    kept: {},
    live: live.live,
    signIns: signIns.signIns,
    clipboard: [],
    release(name) {
      const waiting = held.get(name) ?? [];
      held.delete(name);
      waiting.forEach((go) => go());
    },
    run(name, ...args) {
      const fn = bindings[name];
      if (!fn) throw `mock: no binding ${JSON.stringify(name)}`;
      return fn(...args);
    },
    emit(name, payload) {
      listeners.get(name)?.forEach((fn) => fn(payload));
    },
    bindings: () => Object.keys(bindings),
    gate: "open",
    setGate(gate) {
      const was = state.gate;
      state.gate = gate;
      if (was === "starting" && gate === "open") state.emit("app:started", { error: "" });
    },
  };
  const startingMs = Number(params.get("starting") ?? "");
  if (params.has("starting") && startingMs > 0) {
    state.gate = "starting";
    setTimeout(() => state.setGate("open"), startingMs);
  }
  if (typeof window !== "undefined") window.__kestrovaMock = state;

  // The profile as it stands, whose basics a review shows where they
  // changed since its dry run, and whose answers beside an older draft.
  const profileNow = (): Record<string, unknown> => {
    const got = bindings.GetState?.() as { profile?: Record<string, unknown> } | undefined;
    return got?.profile ?? {};
  };
  const bindings: Record<string, (...args: unknown[]) => unknown> = {
    ...mockJobBindings(
      (name, payload) => state.emit(name, payload),
      params,
      () => (bindings.GetAccount?.() as { signedIn?: boolean } | undefined)?.signedIn === true,
      () => state.language,
    ),
    ...mockFileBindings(params, () => state.language),
    ...mockUpdateBindings(params, (name, payload) => state.emit(name, payload)),
    ...mockProfileBindings(params, (name, payload) => state.emit(name, payload), (profile) => signIns.window(profile), () => state.language),
    ...mockSyncBindings(params),
    ...mockCrashBindings(params, (name, payload) => state.emit(name, payload)),
    ...mockTrackerBindings((name, payload) => state.emit(name, payload), params, (id) => {
      // The tracker takes in jobs of the job list that gain an apply signal.
      try {
        return (bindings.GetJob?.(id) as { view?: { id: string; company: string; title: string } } | undefined)?.view ?? null;
      } catch {
        return null;
      }
    }),
    ...mockApplyBindings((name, payload) => state.emit(name, payload), state, names(params, "gap"), () => state.language, names(params, "aidraft"), names(params, "wall"), names(params, "maybesent"), (id) => void bindings.MockJobMaybeSent?.(id), () => profileNow(), names(params, "held")),
    ...mockPlatformBindings(params),
    ...signIns.bindings,
    ...mockManualBindings((name, payload) => state.emit(name, payload), () => state.language),
    ...mockLinkedInBackgroundBindings(params, (name, payload) => state.emit(name, payload), state.clipboard, (profile) => signIns.window(profile)),
    ...mockLinkedInBindings(
      (name, payload) => state.emit(name, payload),
      params,
      () => bindings.GetVivizev() as { items: { job: { id: string; company: string; title: string }; app: { appliedAt: string } | null }[] },
      () => state.language,
    ),
    ...mockLinkedInProfileBindings(params, () => state.language, (change, quiet) => bindings.MockLinkedInAssistChange?.(change, quiet)),
    ...mockLinkedInItemBindings(params, () => state.language, () => ({
      state: () => bindings.GetLinkedInAssist() as LinkedInAssist,
      start: (key, end) => bindings.MockLinkedInStartStep(key, end),
    })),
    ...live.bindings,
    // A live fill's form closes with its tab.
    LiveCloseTab: (id: unknown) => {
      const out = live.bindings.LiveCloseTab(id);
      const tab = state.kept[String(id)];
      if (tab?.gone === "live_tab") tab.gone = "live_tab_closed";
      return out;
    },
    ...mockLinkedInLiveBindings((name, payload) => state.emit(name, payload), params, live.session, () => state.language),
    ...mockLinkedInReadBindings(
      (name, payload) => state.emit(name, payload),
      params,
      () => state.language,
      () => bindings.GetLinkedInAssist?.(),
    ),
    ...mockLinkedInStatsBindings(params, {
      drafts: () => bindings.ListOutreachDrafts() as OutreachDraft[],
      setStatus: (id, status) => bindings.SetOutreachStatus(id, status),
      language: () => state.language,
      notConnected: () => bindings.MockLinkedInNotConnected?.() === true,
    }),
    // As the program answers: the saved language or "", the setting's
    // error or nothing, and nothing at all.
    GetLanguage: () => saved,
    SetLanguage: (l) => {
      state.language = normalizeLanguage(String(l));
      saved = state.language;
      write(Keys.language, saved);
      return null;
    },
    UseLanguage: (l) => {
      if (!saved) state.language = normalizeLanguage(String(l));
      return null;
    },
    // As the program: the waiting sign-in's address, only while one waits
    // with no browser opened.
    CopySignInAddress: () => {
      const a = bindings.GetAccount?.() as { signingIn?: boolean; signInUrl?: string } | undefined;
      if (!a?.signingIn || !a.signInUrl) throw "no sign-in is waiting for an address to be opened";
      state.clipboard.push(a.signInUrl);
      return null;
    },
    ReportFrontendError: (r) => {
      state.reports.push(r as FrontendError);
      return null;
    },
  };
  const auto = mockAutoBindings((name, payload) => state.emit(name, payload), params, {
    signedIn: () => (bindings.GetAccount?.() as { signedIn?: boolean } | undefined)?.signedIn === true,
    mode: () => {
      const s = bindings.GetState?.() as { profile?: { automation?: { mode?: unknown } } } | undefined;
      return typeof s?.profile?.automation?.mode === "string" ? s.profile.automation.mode : "";
    },
    language: () => state.language,
  });
  Object.assign(bindings, auto.bindings);
  // The tracker's count of today's sends holds auto mode's, as the
  // program's does (the mock's automatic sends are not tracker items), and
  // the dashboard counts the same sends against the same daily limit: the
  // profile's, 10 when it sets none.
  const board = bindings.GetVivizev;
  const dailyCap = () => {
    const s = bindings.GetState?.() as { profile?: { automation?: { dailyApplyCap?: unknown } } } | undefined;
    const cap = Number(s?.profile?.automation?.dailyApplyCap ?? 0);
    return Number.isFinite(cap) && cap > 0 ? Math.floor(cap) : 10;
  };
  bindings.GetVivizev = () => {
    const b = board() as { appliedToday: number };
    return { ...b, appliedToday: b.appliedToday + (auto.bindings.GetAutoStatus() as { sentToday: number }).sentToday, dailyCap: dailyCap() };
  };
  const dashboard = bindings.GetDashboard;
  bindings.GetDashboard = (...args) => {
    const d = dashboard(...args) as Record<string, unknown>;
    return { ...d, appliedToday: (bindings.GetVivizev() as { appliedToday: number }).appliedToday, dailyCap: dailyCap() };
  };
  Object.assign(bindings, mockAnswerBindings(params, { emit: (name, payload) => state.emit(name, payload), language: () => state.language, bindings, applying: state }));
  // A job's page lists the runs applying made, newest first, the newest
  // dry run without an error as the user left it (the job's drafts laid
  // over it).
  const jobOf = bindings.GetJob;
  bindings.GetJob = (...args) => {
    const d = jobOf(...args) as Record<string, unknown>;
    const runs = [...(state.applyRuns[String(args[0])] ?? []), ...((d.applyRuns as Record<string, unknown>[]) ?? [])];
    const at = runs.findIndex((r) => r.mode === "dry_run" && r.error === "");
    if (at >= 0) runs[at] = reviewOf(state, runs[at], profileNow());
    return runs.length > 0 ? { ...d, applyRuns: runs } : d;
  };
  // A dry run of a job that went out, or may have, is refused before any
  // fill with the live batch's sentence, as the program's binding does.
  const applyJobs = bindings.ApplyJobs;
  bindings.ApplyJobs = async (ids, mode, ...rest) => {
    const asked = Array.isArray(ids) ? ids.map(String) : [];
    const why = new Map(mode === "dry_run" ? asked.map((id) => [id, live.live.sentRefusal(id)] as const).filter(([, w]) => w !== null) : []);
    if (why.size === 0) return applyJobs(ids, mode, ...rest);
    const others = asked.filter((id) => !why.has(id));
    const ran = others.length > 0 ? [...((await applyJobs(others, mode, ...rest)) as unknown[])] : [];
    return asked.map((id) =>
      why.has(id) ? { id: 0, jobId: id, mode, fields: null, unfilled: null, error: why.get(id), submitted: false, clicked: false, confirmation: "" } : ran.shift(),
    );
  };
  // Reading a job's kept form back fails for a job the program does not
  // have, as its store does.
  const readKept = bindings.ReadKeptForm;
  bindings.ReadKeptForm = (...args) => {
    jobOf(...args);
    return readKept(...args);
  };
  // Signing out and deleting the account pause auto mode before the
  // sign-in goes, and a sign-in looks at a sign-out's pause, as the
  // program does.
  for (const name of ["SignOut", "DeleteAccount"]) {
    const leave = bindings[name];
    if (!leave) continue;
    bindings[name] = (...args) => {
      if (name === "DeleteAccount") {
        const gone = leave(...args);
        auto.signedOut();
        return gone;
      }
      auto.signedOut();
      return leave(...args);
    };
  }
  const signIn = bindings.SignIn;
  if (signIn) {
    bindings.SignIn = async (...args) => {
      const account = await signIn(...args);
      auto.signedIn();
      return account;
    };
  }

  async function call(name: string, args: unknown[]): Promise<unknown> {
    state.calls.push({ name, args });
    try {
      return await answer(name, args);
    } finally {
      state.answered++;
    }
  }

  async function answer(name: string, args: unknown[]): Promise<unknown> {
    if (hold.has(name)) {
      await new Promise<void>((go) => {
        const list = held.get(name) ?? [];
        list.push(go);
        held.set(name, list);
      });
    }
    if (slow.has(name)) await new Promise((r) => setTimeout(r, SlowMs));
    const refused = argumentRefusal(name, args) ?? gateRefusal(name, state.gate, state.language);
    if (refused) throw refused;
    if (fail.has(name)) throw failText;
    const fn = bindings[name];
    if (!fn) throw `mock: no binding ${JSON.stringify(name)}`;
    return fn(...args);
  }

  return {
    kind: "mock",
    mock: state,
    call,
    // With "realSocket" the page opens a real WebSocket (the page tests route it).
    openSocket: params.has("realSocket") ? undefined : (url) => live.open(url),
    on(name, fn) {
      let set = listeners.get(name);
      if (!set) listeners.set(name, (set = new Set()));
      set.add(fn);
      return () => set.delete(fn);
    },
    enums: {
      ApplyMode: { DRY_RUN: "dry_run", SUBMIT: "submit" },
      AppStatus: {
        APPLIED: "applied",
        REPLIED: "replied",
        INTERVIEW: "interview",
        OFFER: "offer",
        REJECTED: "rejected",
        GHOSTED: "ghosted",
      },
    },
  };
}
