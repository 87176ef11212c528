// The mock's profile side: the first-run state, the reviewed résumé import,
// role and board suggestions, the experience bank with a scripted interview,
// feedback, and the account with its sign-in. With
// "fresh" in the page address the profile starts empty and onboarding
// unfinished, signed out ("signedin" signs it in); otherwise it starts as a
// finished sample, signed in. Signed out, the calls that need the backend's
// AI refuse as the program does.
// Error texts are the program's own, so the page's error rules see what
// they will see in the window.

import type { MockSignInWindow } from "../settings/signins";

type Emit = (name: string, payload: unknown) => void;
type Rec = Record<string, unknown>;

const steps = ["linkedin", "resume", "about", "review", "answers", "automation", "done"];

function clone<T>(v: T): T {
  return JSON.parse(JSON.stringify(v)) as T;
}

function emptyProfile(): Rec {
  return {
    version: 1,
    basics: { name: "", email: "", phone: "", location: "", headline: "", summary: "", links: [] },
    experience: [],
    education: [],
    skills: [],
    languages: [],
    certifications: [],
    preferences: { targetRoles: [], seniority: [], locations: [], workMode: "any", salaryMin: 0, salaryCurrency: "", workAuthorization: "", needsSponsorship: false, noticePeriod: "", dealbreakers: "", excludedCompanies: [], aboutMe: "" },
    answers: [
      { key: "work_authorization", question: "Are you authorized to work in this country?", answer: "", optional: false, derived: false },
      { key: "notice_period", question: "What is your notice period?", answer: "", optional: true, derived: false },
    ],
    automation: { dailyApplyCap: 10, approvalMode: "review_batch", autoThreshold: 75, outreachEnabled: false, outreachDailyCap: 15, mode: "companion", companyLimit: 1 },
  };
}

function sampleProfile(): Rec {
  const p = emptyProfile();
  p.basics = { name: "Ana Souza", email: "ana@example.com", phone: "+55 11 5555-0100", location: "São Paulo, Brazil", headline: "Backend engineer", summary: "Eight years building payment services.", links: [] };
  p.experience = [
    { id: "r1", company: "Acme", title: "Senior Backend Engineer", location: "Remote", start: "2021-03", end: "", current: true, highlights: ["Cut checkout latency by 40%"], skills: ["Go"] },
  ];
  p.skills = ["Go", "PostgreSQL"];
  (p.preferences as Rec).targetRoles = ["Backend Engineer"];
  return p;
}

// What the mock's résumé file holds.
const resumeFile: Rec = {
  basics: { name: "Ana Souza", email: "ana@example.com", headline: "Staff backend engineer", summary: "Eight years building payment services." },
  experience: [
    { company: "Acme", title: "Senior Backend Engineer", location: "Remote", start: "2021-03", end: "", current: true, highlights: ["Cut checkout latency by 40%"], skills: [] },
    { company: "Globex", title: "Backend Engineer", location: "São Paulo", start: "2018-01", end: "2021-02", current: false, highlights: ["Moved billing to events"], skills: [] },
  ],
  skills: ["Go", "Kafka"],
};

export function rec(v: unknown): Rec {
  return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Rec) : {};
}
export function str(v: unknown): string {
  return typeof v === "string" ? v : "";
}
export function arr(v: unknown): unknown[] {
  return Array.isArray(v) ? v : [];
}

// A stable id for a proposed difference.
function changeId(parts: string[]): string {
  let h = 0x811c9dc5;
  for (const ch of parts.join("\u0000")) h = Math.imul(h ^ ch.charCodeAt(0), 16777619) >>> 0;
  return (h.toString(16).padStart(8, "0") + parts.length.toString(16).padStart(8, "0")).slice(0, 16);
}

interface MockChange extends Rec {
  id: string;
}

function diff(profile: Rec): MockChange[] {
  const out: MockChange[] = [];
  const have = rec(profile.basics);
  for (const field of ["name", "email", "headline", "summary"]) {
    const next = str(rec(resumeFile.basics)[field]);
    const old = str(have[field]);
    if (!next || next === old) continue;
    out.push({ id: changeId(["basics", field, old, next]), section: "basics", field, kind: old ? "changed" : "added", old, new: next, editable: true });
  }
  const roles = arr(profile.experience).map(rec);
  for (const r of arr(resumeFile.experience).map(rec)) {
    const known = roles.some((x) => str(x.company) === str(r.company) && str(x.title) === str(r.title));
    if (known) continue;
    out.push({ id: changeId(["experience", "role", str(r.company), str(r.title)]), section: "experience", field: "role", kind: "added", company: str(r.company), title: str(r.title), new: `${str(r.title)} at ${str(r.company)}`, role: r, editable: false });
  }
  const skills = new Set(arr(profile.skills).map((s) => str(s).toLowerCase()));
  for (const s of arr(resumeFile.skills).map(str)) {
    if (skills.has(s.toLowerCase())) continue;
    out.push({ id: changeId(["skills", "skill", s]), section: "skills", field: "skill", kind: "added", new: s, editable: false });
  }
  return out;
}

function apply(profile: Rec, changes: MockChange[], decisions: Rec[]): { profile: Rec; applied: number } {
  const p = clone(profile);
  let applied = 0;
  for (const d of decisions) {
    const c = changes.find((x) => x.id === str(d.id));
    const action = str(d.action);
    if (!c || (action !== "accept" && action !== "edit")) continue;
    const value = action === "edit" ? str(d.value).trim() : str(c.new);
    if (!value) continue;
    if (c.section === "basics") p.basics = { ...rec(p.basics), [str(c.field)]: value };
    else if (c.section === "skills") p.skills = [...arr(p.skills), value];
    else if (c.section === "experience") p.experience = [...arr(p.experience), clone(c.role)];
    else continue;
    applied++;
  }
  return { profile: p, applied };
}

const vocabulary: Record<string, string[]> = {
  title: ["Backend Engineer", "Backend Developer", "Platform Engineer", "Staff Backend Engineer"],
  skill: ["PostgreSQL", "Postman", "Kubernetes", "Kafka", "Go"],
  certification: ["AWS Certified Solutions Architect", "AWS Certified Developer", "Certified Kubernetes Administrator"],
};

// Standard questions with their built-in answers ("" when there is none).
const standardAnswers: [string, string, string, boolean][] = [
  ["work_authorization", "Are you authorized to work in this country?", "", false],
  ["notice_period", "What is your notice period?", "", true],
  ["relocate", "Are you willing to relocate?", "No", true],
  ["background_check", "Do you agree to a background check?", "Yes", false],
];

const roleIdeas = ["Backend Engineer", "Platform Engineer", "Staff Engineer", "Site Reliability Engineer"];
const boardCatalog = [
  { source: "greenhouse", slug: "acme", company: "Acme", industry: "Payments" },
  { source: "lever", slug: "globex", company: "Globex", industry: "Logistics" },
  { source: "ashby", slug: "initech", company: "Initech", industry: "Software" },
  { source: "gupy", slug: "umbrella", company: "Umbrella", industry: "Health" },
];

function sampleBank(): Rec[] {
  return [
    {
      id: "a1", title: "Cut checkout latency by 40%", experience: { company: "Acme", title: "Senior Backend Engineer", project: "" },
      situation: "Checkout timed out at peak hours.", task: "", action: "Moved the price lookup into one batched query.", result: "Latency down 40% at peak.",
      metrics: [{ value: "40", unit: "%", label: "latency" }], skills: ["Go"], tech: ["PostgreSQL"], domain: "", roleTypes: [], start: "", end: "",
      source: "user", createdAt: "2026-11-02T10:00:00Z", updatedAt: "2026-11-02T10:00:00Z",
    },
  ];
}

const interviewQuestions = [
  "Think of a time at Acme when something you built made a clear difference. What was going on?",
  "What did you do, yourself, to change it?",
  "What came of it? A number helps, even a rough one.",
];

// The address a sign-in with no browser hands to the page.
export const MockSignInAddress =
  "https://api.kestrova.example/auth/desktop?code_challenge=c&code_challenge_method=S256&device_name=This+computer&provider=google&redirect_uri=http%3A%2F%2F127.0.0.1%3A47123%2Fcallback&response_type=code&state=s";

export function mockProfileBindings(
  params: URLSearchParams,
  emit: Emit,
  signInWindow?: (profile: string) => MockSignInWindow,
  language: () => "en" | "pt-BR" = () => "en",
): Record<string, (...args: unknown[]) => unknown> {
  const fresh = params.has("fresh");
  let profile = fresh ? emptyProfile() : sampleProfile();
  let hasResume = !fresh && !params.has("catchup");
  let step = fresh ? "linkedin" : "done";
  let furthest = step;
  let completed = !fresh;
  const skipped = new Set<string>();
  // The file the user "picks" in the dialog; an empty "pick" closes it.
  const chosenFile = () => (params.has("pick") ? (params.get("pick") ?? "") : "/home/ana/Documents/resume.pdf");
  let pending: { token: string; file: string; changes: MockChange[]; base: string } | null = null;
  const rejected = new Set<string>();
  let undo: Rec | null = null;
  let bank = fresh ? [] : sampleBank();
  if (params.has("worst")) {
    // Extreme data: long unbroken words, many rows.
    const long = "Superlongwordwithoutanybreak".repeat(12);
    profile.basics = { ...rec(profile.basics), headline: long, summary: `${long} `.repeat(20) };
    profile.experience = Array.from({ length: 40 }, (_, i) => ({ company: `${long}${i}`, title: long, location: "", start: "2020-01", end: "", current: false, highlights: [long], skills: [] }));
    profile.skills = Array.from({ length: 200 }, (_, i) => `skill${i}`);
    bank = Array.from({ length: 300 }, (_, i) => ({ ...sampleBank()[0], id: `w${i}`, title: `${long} ${i}`, action: long, result: long }));
  }
  let lastInterview = "";
  const startSignedIn = !fresh || params.has("signedin");
  // How long the browser sign-in takes; a page test that cancels one asks
  // for a long wait so that a busy machine cannot finish it first.
  const signInMs = params.has("slowsignin") ? 5000 : 400;
  let account = { apiUrl: "https://api.kestrova.example", urlFromEnv: false, signedIn: startSignedIn, source: startSignedIn ? "session" : "none", email: startSignedIn ? "ana@example.com" : "", name: startSignedIn ? "Ana Souza" : "", deviceName: "This computer", storage: "keychain", devBuild: params.has("devbuild"), keyPrefix: "", signingIn: false, signInUrl: "" };
  // envtoken: a static token from the environment (KESTROVA_API_TOKEN), as
  // a release build reports it: signed in, no e-mail or name of a session.
  if (params.has("envtoken")) {
    account = { ...account, signedIn: true, source: "env", email: "", name: "", deviceName: "", keyPrefix: "kst_01234567…" };
  }
  let signIn: (() => void) | null = null;
  // The account's password on the mock backend; a wrong one is refused as
  // the backend refuses it.
  // googleonly: an account that signs in with Google alone has none until
  // it sets one.
  let password = params.has("googleonly") ? "" : "correct-horse";
  const checkPassword = (pw: unknown) => {
    if (pw !== password) throw "backend error (403): wrong password";
  };
  const details = () => ({ user: { id: "u1", email: account.email, name: account.name, emailVerified: true, sandbox: false }, hasPassword: password !== "", methods: password !== "" ? ["password", "google"] : ["google"], recentSignIn: true });
  // nobrowser: no browser can be opened, so the sign-in address is handed
  // to the page ("account:signin") and the wait goes on until the user
  // cancels or MockSignInCallback stands for the browser coming back.
  const noBrowser = params.has("nobrowser");
  let callback: (() => void) | null = null;
  let sessions = [
    { id: "s1", kind: "desktop", deviceName: "This computer", createdAt: "2026-10-01T09:00:00Z", lastUsedAt: "2026-12-15T08:00:00Z", current: true },
    { id: "s2", kind: "desktop", deviceName: "Work laptop (Linux)", createdAt: "2026-06-01T09:00:00Z", lastUsedAt: "2026-12-01T08:00:00Z", current: false },
    { id: "s3", kind: "desktop", deviceName: "Old desktop (Windows)", createdAt: "2025-01-01T09:00:00Z", lastUsedAt: "2026-02-01T08:00:00Z", current: false },
  ];
  let mail: Record<string, boolean> = { news: true, tips: true, offers: false, community: true };
  let catchUp = params.has("catchup");
  const resolved = new Set<string>();
  const dismissedGaps: string[] = [];
  let exclusionsPrefilled = false;
  const receipts = new Map<string, string>();
  let receiptNo = 100;

  // The account layer: the signed-in name and e-mail address fill the
  // profile's empty contact fields without being stored.
  const working = () => {
    const p = clone(profile);
    if (account.signedIn && account.source === "session") {
      const b = rec(p.basics);
      p.basics = { ...b, name: str(b.name) || account.name, email: str(b.email) || account.email };
    }
    return p;
  };
  const state = () => ({
    profile: working(),
    hasLinkedIn,
    hasResume,
    skippedLinkedIn: skipped.has("linkedin"),
    skippedResume: skipped.has("resume") && !hasResume,
    step: completed ? "done" : step === "done" ? "automation" : step,
    furthestStep: furthest,
    completed,
    dismissedGaps: [...dismissedGaps],
    catchUp: completed && catchUp && !hasResume ? { linkedIn: false, resume: true } : null,
    prefilled: hasResume && str(rec(profile.basics).email) ? { "basics.email": "resume" } : {},
  });
  const review = () => {
    const all = diff(profile);
    const shown = all.filter((c) => !rejected.has(c.id));
    pending = { token: pending?.token ?? changeId(["token", String(Date.now())]) + "0".repeat(16), file: pending?.file ?? "resume.pdf", changes: shown, base: JSON.stringify(profile) };
    return { outcome: "review", token: pending.token, file: pending.file, changes: clone(shown), hidden: all.length - shown.length };
  };
  const notSignedIn = "not signed in: sign in from Settings → Account";
  // The LinkedIn read: "linkedinWait" holds it at "reading_profile" until
  // CancelLinkedIn; "linkedinFail" ends it with that text (a browser code);
  // "linkedinSignIn" has LinkedIn ask for a sign-in first, as the shared
  // LinkedIn browser does for someone never signed in there: the read opens
  // the LinkedIn sign-in window and waits for its end, and CancelLinkedIn
  // closes it.
  let hasLinkedIn = false;
  let liPending = false;
  let liCancelled = false;
  let liWake: (() => void) | null = null;
  let liWindow: MockSignInWindow | null = null;
  const signedIn = (wrap = "") => {
    if (!account.signedIn) throw wrap + notSignedIn;
  };

  return {
    ConnectLinkedIn: async () => {
      emit("linkedin:status", "launching");
      emit("linkedin:status", "reading_profile");
      if (params.has("linkedinSignIn") && signInWindow && !hasLinkedIn) {
        liWindow = signInWindow("linkedin");
        const end = await liWindow.ended;
        liWindow = null;
        if (liCancelled) {
          liCancelled = false;
          emit("linkedin:status", "cancelled");
          return { state: state(), outcome: "cancelled", added: {} };
        }
        if (end === "cancelled") {
          emit("linkedin:status", "error");
          throw language() === "pt-BR" ? "o login foi cancelado" : "the sign-in was cancelled";
        }
      }
      if (params.has("linkedinWait")) {
        liPending = true;
        await new Promise<void>((go) => (liWake = go));
        liPending = false;
      }
      if (liCancelled) {
        liCancelled = false;
        emit("linkedin:status", "cancelled");
        return { state: state(), outcome: "cancelled", added: {} };
      }
      const failText = params.get("linkedinFail");
      if (failText) {
        emit("linkedin:status", "error");
        throw failText;
      }
      emit("linkedin:status", "extracting");
      if (!account.signedIn) {
        emit("linkedin:status", "error");
        signedIn("extract LinkedIn profile: ");
      }
      hasLinkedIn = true;
      const b = rec(profile.basics);
      const links = arr(b.links).map(rec);
      if (!links.some((l) => str(l.url) === "https://www.linkedin.com/in/ana-souza/")) {
        profile.basics = { ...b, links: [...links, { label: "LinkedIn", url: "https://www.linkedin.com/in/ana-souza/" }] };
      }
      emit("linkedin:status", "done");
      return { state: state(), outcome: "imported", added: { roles: 0, skills: 0 } };
    },
    CancelLinkedIn: () => {
      if (liWindow) {
        liCancelled = true;
        liWindow.stop();
      }
      if (liPending) {
        liCancelled = true;
        liWake?.();
      }
      return null;
    },
    GetState: () => state(),
    SaveProfile: (p) => {
      const next = clone(rec(p));
      if (!next.version) next.version = 1;
      profile = next;
      return state();
    },
    SetStep: (s) => {
      if (!steps.includes(str(s))) throw `unknown onboarding step ${JSON.stringify(s)}`;
      step = str(s);
      if (steps.indexOf(furthest) < steps.indexOf(step)) furthest = step;
      return null;
    },
    SkipSource: (s) => {
      if (s !== "linkedin" && s !== "resume") throw `unknown source ${JSON.stringify(s)}`;
      skipped.add(s);
      return null;
    },
    CompleteOnboarding: () => {
      completed = true;
      step = furthest = "done";
      return null;
    },
    ReopenOnboarding: () => {
      completed = false;
      return null;
    },
    DismissCatchUp: () => {
      catchUp = false;
      return null;
    },
    // The window shows the file dialog; the mock answers as if the user
    // picked the file of "pick" (closed the dialog when it is empty).
    PreviewResumeImport: (...args) => {
      if (args.length > 0) throw `PreviewResumeImport: takes 0 arguments, got ${args.length}`;
      const path = chosenFile();
      if (!path) return { outcome: "cancelled", token: "", file: "", changes: [], hidden: 0 };
      if (/\.(png|jpg|gif)$/i.test(path)) return { outcome: "unreadable", token: "", file: path.split("/").pop(), changes: [], hidden: 0 };
      emit("resume:status", "reading_file");
      emit("resume:status", "extracting");
      if (!account.signedIn) {
        emit("resume:status", "error");
        signedIn("extract resume: ");
      }
      const r = review();
      r.file = path.split("/").pop() ?? "";
      pending!.file = r.file;
      emit("resume:status", "done");
      return r;
    },
    ApplyResumeImport: (token, decisions) => {
      if (!pending || pending.token !== token) throw "this résumé review has expired; import the file again";
      // The profile changed since the comparison: compare again.
      if (pending.base !== JSON.stringify(profile)) return { state: state(), outcome: "changed", applied: 0, review: review() };
      const ds = arr(decisions).map(rec);
      for (const d of ds) if (str(d.action) === "reject") rejected.add(str(d.id));
      undo = { profile: clone(profile), hasResume };
      const r = apply(profile, pending.changes, ds);
      profile = r.profile;
      hasResume = true;
      pending = null;
      return { state: state(), outcome: "applied", applied: r.applied, review: null };
    },
    CancelResumeImport: (token) => {
      if (pending?.token === token) pending = null;
      return null;
    },
    UndoResumeImport: () => {
      if (!undo) throw "nothing to undo";
      profile = rec(undo.profile);
      hasResume = undo.hasResume === true;
      undo = null;
      return state();
    },
    GetProfileSuggestions: () => {
      const b = rec(profile.basics);
      const have = new Set(arr(profile.skills).map((x) => str(x).trim().toLowerCase()));
      const out: Rec[] = [];
      if (!str(b.headline).trim()) out.push({ id: "basics.headline:1a2b3c4d5e6f", field: "basics.headline", value: "Backend engineer for payment systems", values: [], from: "resume" });
      const skills = ["Kafka", "Terraform"].filter((x) => !have.has(x.toLowerCase()));
      if (skills.length) out.push({ id: "skills:6f5e4d3c2b1a", field: "skills", value: "", values: skills, from: "resume" });
      return out.filter((x) => !resolved.has(str(x.id)));
    },
    ResolveProfileSuggestion: (id) => {
      if (!str(id).trim()) throw "suggestion id is empty";
      resolved.add(str(id).trim());
      return null;
    },
    ReviewProfile: () => {
      signedIn("review profile: ");
      const b = rec(profile.basics);
      const out: Rec[] = [];
      if (!str(b.phone).trim()) out.push({ id: "gap-phone", field: "basics.phone", issue: "Recruiters often call first, and your profile has no phone number.", suggestion: "Add a phone number." });
      if (str(b.summary).length < 80) out.push({ id: "gap-summary", field: "basics.summary", issue: "Your summary is short.", suggestion: "Say in two or three sentences what you build and for whom." });
      return out.filter((g) => !dismissedGaps.includes(str(g.id)));
    },
    // Completions from the backend's vocabulary: none signed out or for
    // fewer than two characters.
    SuggestTerms: (kind, t) => {
      const q = str(t).trim().toLowerCase();
      if (!account.signedIn || [...q].length < 2) return [];
      return (vocabulary[str(kind)] ?? []).filter((x) => x.toLowerCase().includes(q));
    },
    // The standard questions answered from the profile as it is now.
    DefaultAnswers: () => {
      const saved = new Map(arr(profile.answers).map(rec).map((a) => [str(a.key), a]));
      const b = rec(profile.basics);
      const out: Rec[] = [
        { key: "full_name", question: "Full name", answer: str(b.name), optional: false, derived: true },
        { key: "email", question: "Email", answer: str(b.email), optional: false, derived: true },
        { key: "phone", question: "Phone", answer: str(b.phone), optional: false, derived: true },
      ];
      for (const [key, question, answer, optional] of standardAnswers) {
        const own = saved.get(key);
        if (own && str(own.answer).trim()) out.push({ ...own, question: str(own.question) || question, derived: false });
        else out.push({ key, question, answer, optional, derived: false, ...(answer ? { default: true } : {}) });
      }
      for (const [key, a] of saved) if (!out.some((x) => x.key === key)) out.push({ ...a, derived: false });
      return out;
    },
    DismissGap: (id) => {
      if (!dismissedGaps.includes(str(id))) dismissedGaps.push(str(id));
      return null;
    },
    PrefillExclusions: () => {
      const prefs = rec(profile.preferences);
      if (!exclusionsPrefilled && arr(prefs.excludedCompanies).length === 0) {
        const current = arr(profile.experience).map(rec).filter((r) => r.current === true).map((r) => str(r.company)).filter(Boolean);
        profile = { ...profile, preferences: { ...prefs, excludedCompanies: current } };
      }
      exclusionsPrefilled = true;
      return state();
    },
    SuggestRoles: (p) => {
      // The classification is refused signed out: no suggestions.
      if (!account.signedIn) return [];
      const titles = arr(rec(p).experience).map((r) => str(rec(r).title)).filter(Boolean);
      return titles.length ? roleIdeas.slice(0, 4) : [];
    },
    SearchBoards: (q) => {
      const s = str(q).trim().toLowerCase();
      // Signed out the program sends nothing and answers an empty list.
      if (!s || !account.signedIn) return [];
      return boardCatalog.filter((b) => b.company.toLowerCase().includes(s) || b.industry.toLowerCase().includes(s));
    },
    ListAchievements: () => clone([...bank].sort((a, b) => str(b.updatedAt).localeCompare(str(a.updatedAt)) || str(a.id).localeCompare(str(b.id)))),
    SaveAchievement: (a) => {
      const e = clone(rec(a));
      if (![e.title, e.action, e.result].some((x) => str(x).trim())) throw "write at least a title, what you did or what came of it";
      if (!str(e.title).trim()) e.title = str(e.result || e.action).split(/[.!?\n]/)[0].trim();
      const now = new Date().toISOString();
      e.source = "user";
      e.updatedAt = now;
      const at = bank.findIndex((x) => str(x.id) === str(e.id));
      if (at >= 0) {
        e.createdAt = bank[at].createdAt;
        bank[at] = e;
      } else {
        e.id = e.id || changeId(["a", str(e.title), now]);
        e.createdAt = now;
        bank = [...bank, e];
      }
      return clone(e);
    },
    ConfirmAchievement: (a) => {
      const e = clone(rec(a));
      e.id = e.id || changeId(["a", str(e.title), String(bank.length)]);
      e.source = "interview";
      e.createdAt = e.updatedAt = new Date().toISOString();
      bank = [...bank.filter((x) => x.id !== e.id), e];
      lastInterview = e.updatedAt as string;
      return clone(e);
    },
    DeleteAchievement: (id) => {
      if (!bank.some((x) => x.id === id)) throw `delete experience bank entry ${JSON.stringify(id)}: no such experience bank entry`;
      bank = bank.filter((x) => x.id !== id);
      return null;
    },
    GetBankStatus: () => {
      if (!lastInterview) return { count: bank.length, lastInterviewAt: "", daysSince: -1, due: true };
      return { count: bank.length, lastInterviewAt: lastInterview, daysSince: 0, due: false };
    },
    InterviewStep: (turns, finish) => {
      const all = arr(turns).map(rec);
      const answered = all.filter((t) => t.skipped !== true && str(t.answer).trim());
      if (finish && answered.length === 0) return { kind: "done", focus: { company: "", title: "", project: "", reason: "" } };
      // Turns the page asked itself (the user's goals) are context for the
      // interviewer: the mock's own questions follow the turns of its own.
      const ts = all.filter((t) => interviewQuestions.includes(str(t.question)));
      const focus = { company: "Acme", title: "Senior Backend Engineer", project: "", reason: "Your current role has one story so far." };
      if (!finish && ts.length < interviewQuestions.length) return { kind: "question", question: interviewQuestions[ts.length], focus };
      const [situation, action, result] = [0, 1, 2].map((i) => (ts[i] && ts[i].skipped !== true ? str(ts[i].answer) : ""));
      return {
        kind: "draft",
        focus,
        draft: {
          id: "", title: (result || action || situation).split(/[.!?\n]/)[0].slice(0, 80), experience: { company: "Acme", title: "Senior Backend Engineer", project: "" },
          situation, task: "", action, result, metrics: [], skills: [], tech: [], domain: "", roleTypes: [], start: "", end: "", source: "interview", createdAt: "", updatedAt: "",
        },
      };
    },
    SendFeedback: (r) => {
      const req = rec(r);
      if (!str(req.title).trim() || !str(req.body).trim()) throw 'kestrova:failure:v1:{"category":"user_action","notDelivered":true}';
      if (!account.signedIn) throw 'kestrova:failure:v1:{"category":"sign_in"}';
      const id = str(req.submissionId);
      if (!receipts.has(id)) receipts.set(id, `FB-${receiptNo++}`);
      return { identifier: receipts.get(id) };
    },
    GetAccount: () => clone(account),
    SaveAccount: (input) => {
      if (!account.devBuild) throw "the backend can only be changed in a development build";
      const i = rec(input);
      const url = str(i.apiUrl).trim();
      if (url && !/^https?:\/\/[^\s/]+/.test(url)) throw "backend address must be an http or https address";
      if (url) account = { ...account, apiUrl: url };
      return clone(account);
    },
    SignIn: () => {
      if (signIn) throw "a sign-in is already waiting for the browser";
      account = { ...account, signingIn: true };
      return new Promise((done, fail) => {
        const finish = () => {
          signIn = callback = null;
          account = { ...account, signingIn: false, signInUrl: "", signedIn: true, source: "session", email: "ana@example.com", name: "Ana Souza" };
          done(clone(account));
        };
        const timer = noBrowser ? null : setTimeout(finish, signInMs);
        if (noBrowser) {
          callback = finish;
          setTimeout(() => {
            if (!signIn) return;
            account = { ...account, signInUrl: MockSignInAddress };
            emit("account:signin", clone(account));
          }, 100);
        }
        signIn = () => {
          if (timer !== null) clearTimeout(timer);
          signIn = callback = null;
          account = { ...account, signingIn: false, signInUrl: "" };
          fail("sign-in cancelled");
        };
      });
    },
    CancelSignIn: () => {
      signIn?.();
      return null;
    },
    MockSignInCallback: () => {
      callback?.();
      return null;
    },
    SignOut: () => {
      account = { ...account, signedIn: false, source: "none", email: "", name: "" };
      return clone(account);
    },
    GetAccountDetails: () => {
      signedIn();
      return details();
    },
    ChangePassword: (current, next) => {
      signedIn();
      checkPassword(current);
      password = str(next);
      return null;
    },
    // The backend hands back a link only to a development build's backend.
    ChangeEmail: (email, pw) => {
      signedIn();
      checkPassword(pw);
      const to = str(email).trim();
      return account.devBuild ? `http://127.0.0.1:8787/v1/account/email/confirm?to=${encodeURIComponent(to)}` : "";
    },
    // Signed out here once the backend has deleted the account.
    DeleteAccount: (pw) => {
      signedIn();
      checkPassword(pw);
      account = { ...account, signedIn: false, source: "none", email: "", name: "", deviceName: "" };
      return clone(account);
    },
    TestAccount: () => {
      if (!account.signedIn) throw notSignedIn;
      // The backend knows the user behind a token too.
      return { id: "u1", email: account.email || "ana@example.com", name: account.name, status: "active", keyPrefix: account.keyPrefix, createdAt: "2026-01-05T09:00:00Z", lastSeenAt: null, emailVerified: true, authMethods: ["password", "google"] };
    },
    SetAccountName: (name) => {
      signedIn();
      account = { ...account, name: str(name).trim() };
      return details();
    },
    ListAccountSessions: () => {
      signedIn();
      return clone(sessions);
    },
    RevokeAccountSession: (id) => {
      signedIn();
      if (!sessions.some((x) => x.id === id)) throw "session not found";
      sessions = sessions.filter((x) => x.id !== id);
      return null;
    },
    RevokeOtherSessions: () => {
      signedIn();
      const n = sessions.filter((x) => !x.current).length;
      sessions = sessions.filter((x) => x.current);
      return n;
    },
    MailPreferences: () => {
      signedIn();
      return clone(mail);
    },
    SetMailPreferences: (m) => {
      signedIn();
      const next = rec(m);
      for (const k of Object.keys(next)) if (!(k in mail)) throw "unknown email category";
      mail = { ...mail, ...(next as Record<string, boolean>) };
      return clone(mail);
    },
  };
}
