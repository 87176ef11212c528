// The mock's live view: LiveConnect answers a loopback session whose socket
// is a fake inside the page. The fake streams frame packets (JPEG pictures
// drawn here) of the active tab, thumbnails of the others, and the
// "live:state", "live:tabs" and "live:fields" events of two tabs, and keeps
// every message the page sends, so the page tests can read them from
// window.__kestrovaMock.live.
import type { SocketLike } from "../../live/source";
import type { Field, TabInfo, TabState } from "../../live/types";
import { buildPacket, FrameMeta } from "../../live/wire";

type Emit = (name: string, payload: unknown) => void;

export interface MockLive {
  // Why a job may not be filled again, as the program says it; null when
  // it may.
  sentRefusal(id: string): string | null;
  received: Record<string, unknown>[];
  connects: unknown[][];
  resizes: unknown[][];
  activations: string[];
  socket: FakeLiveSocket | null;
  // Sends a text message to the page as the program would.
  message(msg: Record<string, unknown>): void;
  // Sets a tab's phase (and wall) and emits its state and the tab list.
  setPhase(jobId: string, phase: string, wall?: string): void;
  // Sends the active tab's picture now.
  frame(): Promise<void>;
  // Ends the live view as the program does: every tab "closed", then the
  // connection gone (LiveClose, and the apply browser's sign-in window).
  end(): void;
  // Closes the connection from the program's side.
  drop(): void;
  // The live batch: the ids each LiveRun gave, the sends and saves asked
  // for, the undo and update calls, and a carried answer as the program
  // reports it.
  runs: string[][];
  submits: string[];
  saves: string[];
  undos: string[][];
  updates: string[];
  propagate(ev: Record<string, unknown>): void;
  // The tab work: fills [job, ref, value, remember], confirms [job, ref],
  // attaches [job, ref, choice], takeovers [job, on], answer saves, pop-outs
  // and single-tab opens [job, width, height, ratio].
  fills: unknown[][];
  confirms: string[][];
  attaches: string[][];
  takeovers: unknown[][];
  answerSaves: string[];
  popOuts: string[];
  opens: unknown[][];
  // The file the mock's file dialog answers with; "" as a user who closes
  // the dialog without choosing.
  pickFile: string;
  // Sets a field's value as if the user typed it into the page.
  type(jobId: string, ref: string, value: string): void;
  // Asks for a file for the field, as the page's own file request does.
  askFile(jobId: string, ref: string): void;
  // Ends a tab's fill in the phase (default "needs_you").
  finish(jobId: string, phase?: string): void;
  // Makes the field a required one the AI drafted and nobody confirmed.
  aiDraft(jobId: string, ref: string, value: string): void;
  // Stores the job's answer to the field as the question inbox does; given
  // after the fill, the tab goes on showing what the fill put there until
  // it is filled again (LiveRerun) or changed in the tab.
  inboxAnswer(jobId: string, ref: string, value: string): void;
}

const PictureW = 1280;
const PictureH = 800;
const token = "00112233445566778899aabbccddeeff";

const colours: Record<string, string> = { "job-1": "#2a7", "job-2": "#37c" };

async function jpegOf(tab: string, w: number, h: number): Promise<Uint8Array> {
  const c = new OffscreenCanvas(w, h);
  const g = c.getContext("2d")!;
  g.fillStyle = "#fff";
  g.fillRect(0, 0, w, h);
  g.fillStyle = colours[tab] ?? "#999";
  g.fillRect(w / 4, h / 4, w / 2, h / 2);
  g.fillStyle = "#000";
  g.font = `${Math.round(h / 12)}px sans-serif`;
  g.fillText(tab, w / 4, h / 5);
  const blob = await c.convertToBlob({ type: "image/jpeg", quality: 0.85 });
  return new Uint8Array(await blob.arrayBuffer());
}

export class FakeLiveSocket implements SocketLike {
  binaryType = "blob";
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  closed = false;

  constructor(private received: Record<string, unknown>[]) {}

  send(data: string) {
    if (this.closed) throw new Error("socket closed");
    try {
      this.received.push(JSON.parse(data));
    } catch {
      this.received.push({ raw: data });
    }
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    setTimeout(() => this.onclose?.({}), 0);
  }

  deliver(data: ArrayBuffer | string) {
    if (!this.closed) this.onmessage?.({ data });
  }
}

function sampleFields(jobId: string): Field[] {
  const f = (index: number, label: string, fieldType: string, state: string, value: string, required: boolean): Field => ({
    ref: String(index + 1),
    index,
    label,
    fieldType,
    required,
    needsReview: false,
    state,
    value,
    source: value ? "profile" : "",
    options: fieldType === "select" ? ["Brazil", "Portugal"] : null,
    intent: "",
    key: "",
    onPage: true,
    suggestions: fieldType === "select" ? [{ value: "Brazil", source: "saved", from: "" }] : fieldType === "textarea" ? [{ value: "I build the tools your team uses.", source: "drafted", from: "" }] : null,
    origin: null,
    draftFailed: false,
  });
  if (jobId === "job-2") return [f(0, "Full name", "text", "filled", "Ana Souza", true)];
  const out = [
    f(0, "Full name", "text", "filled", "Ana Souza", true),
    f(1, "Country", "select", "unfilled", "", true),
    f(2, "Why this role?", "textarea", "flagged", "", false),
  ];
  // The tabs of a live batch also ask for a résumé file.
  if (jobId !== "job-1") out.push(f(3, "Résumé", "file", "unfilled", "", true));
  return out;
}

// A live tab's fill as the program stores it: a dry run marked live, its
// field results as the form filler reports them.
function liveRun(jobId: string, fields: Field[]): Record<string, unknown> {
  const at = new Date().toISOString();
  const results = fields.map((f) => ({
    label: f.label,
    fieldType: f.fieldType,
    value: f.value,
    source: f.source,
    required: f.required,
    needsReview: f.needsReview,
    options: f.options ?? [],
  }));
  return {
    jobId,
    mode: "dry_run",
    live: true,
    fields: results,
    unfilled: results.filter((f) => f.required && !f.value.trim()),
    error: "",
    submitted: false,
    clicked: false,
    confirmation: "",
    startedAt: at,
    finishedAt: at,
  };
}

// What LiveRun needs of a stored job: its caption.
export type MockJobOf = (
  id: string,
) => { title: string; company: string; board: string; status?: string; mayHaveBeenSent?: boolean } | null;

// Whether a sign-in window holds the apply browser (the program's run lock):
// no view can take the browser then.
export type MockBrowserHeld = () => boolean;

// Values the send takes as they stand; anything else marked for review (an
// AI draft) waits for the user.
const confirmedSources = new Set(["profile", "answer_bank", "default", "draft"]);

// What the fills put in a tab's fields (the run's, then the panel's) and
// the job's answers stored since (the question inbox's), by "job|ref".
interface FillRecord {
  filled: Map<string, string>;
  answers: Map<string, string>;
}

const same = (a: string, b: string) => a.trim() === b.trim();

// How a field of the page stands, as the program tells: as the tab was
// filled; showing the job's stored answer; changed in the page since the
// fill (whoever changed it); or not showing an answer given since the fill
// (in the question inbox), whatever it shows instead.
type Stand = "filled" | "stored" | "changed" | "unshown";
function standOf(jobId: string, f: Field, r: FillRecord): Stand {
  if (f.fieldType === "file") return "filled";
  const key = `${jobId}|${f.ref}`;
  const filled = r.filled.get(key);
  const answer = r.answers.get(key)?.trim() || undefined;
  if (answer !== undefined && filled !== undefined && !same(answer, filled)) return same(f.value, answer) ? "stored" : "unshown";
  if (filled !== undefined ? same(f.value, filled) : f.value.trim() === "") return "filled";
  return answer !== undefined && same(f.value, answer) ? "stored" : "changed";
}

// The fields the tab does not show the answer of that the job holds since
// the fill.
function unshownLabels(jobId: string, fields: Field[], r: FillRecord): string[] {
  const out: string[] = [];
  for (const f of fields) {
    if (standOf(jobId, f, r) !== "unshown") continue;
    const label = f.label.trim() || `(${f.fieldType})`;
    if (!out.includes(label)) out.push(label);
  }
  return out;
}

// The fields the page shows otherwise than the tab was filled, as the
// program's gate lists them for the panel.
function pageChanges(jobId: string, fields: Field[], r: FillRecord) {
  return fields
    .filter((f) => standOf(jobId, f, r) === "changed")
    .map((f) => {
      const filled = r.filled.get(`${jobId}|${f.ref}`);
      return { ref: f.ref, label: f.label.trim(), value: f.value.trim(), filled: (filled ?? "").trim(), added: filled === undefined };
    });
}

// The fields whose answer given since the fill the tab does not show, with
// what it shows and the answer, as the program's gate gives them.
function unshownAnswers(jobId: string, fields: Field[], r: FillRecord) {
  return fields
    .filter((f) => standOf(jobId, f, r) === "unshown")
    .map((f) => ({ ref: f.ref, label: f.label.trim(), value: f.value.trim(), answer: (r.answers.get(`${jobId}|${f.ref}`) ?? "").trim() }));
}

// The digest of what the panel shows: the page's values and the changes.
function shownDigest(fields: Field[], changes: ReturnType<typeof pageChanges>): string {
  const text = JSON.stringify([fields.map((f) => [f.ref, f.label, f.fieldType, f.value.trim()]), changes]);
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193) >>> 0;
  return h.toString(16).padStart(8, "0");
}

// The fields that hold a tab's send back, as the program's gate decides: a
// required field (not a file) that is blank or holds an unconfirmed draft
// (one neither answered in the inbox nor changed in the tab); a field whose
// answer the tab does not show is named for that alone.
function openLabels(jobId: string, fields: Field[], r: FillRecord, unshown: string[]): string[] {
  const out: string[] = [];
  for (const f of fields) {
    if (!f.required || f.fieldType === "file") continue;
    const key = `${jobId}|${f.ref}`;
    const unconfirmed =
      f.needsReview && !confirmedSources.has(f.source) && !r.answers.has(key) && same(f.value, r.filled.get(key) ?? "");
    if (f.value.trim() !== "" && !unconfirmed) continue;
    const label = f.label.trim() || `(${f.fieldType})`;
    if (!out.includes(label) && !unshown.includes(label)) out.push(label);
  }
  return out;
}

function openFieldsMessage(labels: string[], lang: "en" | "pt-BR"): string {
  return lang === "pt-BR"
    ? `estes campos obrigatórios ainda estão em aberto: ${labels.join("; ")} — responda-os na caixa de perguntas (Perfil → Respostas) e envie de novo`
    : `these required fields are still open: ${labels.join("; ")} — answer them in the question inbox (Profile → Answers), then send again`;
}

function notShownMessage(labels: string[], lang: "en" | "pt-BR"): string {
  return lang === "pt-BR"
    ? `a aba não mostra a resposta que você deu na caixa de perguntas para: ${labels.join("; ")} — use Preencher de novo para colocá-la lá, ou fique com o que a aba mostra com "Manter o valor da página" no campo, e envie de novo`
    : `the tab does not show the answer you gave in the question inbox for: ${labels.join("; ")} — press Fill again to put it there, or keep what the tab shows with "Keep the page's value" on the field, then send again`;
}

function changedMessage(lang: "en" | "pt-BR"): string {
  return lang === "pt-BR"
    ? "a aba mudou desde que você apertou Enviar, então nada foi enviado: confira o que ela mostra agora e envie de novo"
    : "the tab changed since you pressed Send, so nothing was sent: check what it shows now and send again";
}

export function mockLiveBindings(
  emit: Emit,
  jobOf: MockJobOf = () => null,
  browserHeld: MockBrowserHeld = () => false,
  language: () => "en" | "pt-BR" = () => "en",
  // A send confirmed from a tab: the job is applied to.
  markSent: (id: string) => void = () => {},
  // A tab's fill ended: its run is stored among the job's, marked as a
  // live tab's fill, as the program stores it.
  storeFill: (id: string, run: Record<string, unknown>) => void = () => {},
): { bindings: Record<string, (...args: unknown[]) => unknown>; live: MockLive; session: (...args: unknown[]) => unknown; open(url: string): SocketLike } {
  const tabs: TabInfo[] = [
    { jobId: "job-1", phase: "needs_you", wall: "", title: "Backend developer", company: "Acme", board: "greenhouse", host: "jobs.example.com", favicon: "", order: 0, propagatedUnseen: 0, popup: "" },
    { jobId: "job-2", phase: "filling", wall: "", title: "Data engineer", company: "Globex", board: "lever", host: "apply.example.org", favicon: "", order: 1, propagatedUnseen: 2, popup: "" },
  ];
  const states: Record<string, TabState> = {};
  for (const t of tabs) {
    states[t.jobId] = { jobId: t.jobId, phase: t.phase, wall: "", step: 1, host: t.host, url: `https://${t.host}/apply`, message: "", batchIndex: t.order + 1, batchSize: 2 };
  }
  let active = "job-1";
  const fieldsOf: Record<string, Field[]> = {};
  const fills: FillRecord = { filled: new Map(), answers: new Map() };
  const noteFill = (id: string, f: Field) => fills.filled.set(`${id}|${f.ref}`, f.value);
  // The panel's fill and confirm store the field's value as the job's
  // draft, as the program's do (an empty value removes it).
  const storeDraft = (id: string, f: Field) => {
    if (f.value.trim()) fills.answers.set(`${id}|${f.ref}`, f.value.trim());
    else fills.answers.delete(`${id}|${f.ref}`);
  };
  const fieldsFor = (id: string) => {
    if (!fieldsOf[id]) {
      fieldsOf[id] = sampleFields(id);
      for (const f of fieldsOf[id]) noteFill(id, f);
    }
    return fieldsOf[id];
  };
  // What holds the tab's send back, as the program's gate tells it.
  const held = (id: string) => {
    const unshown = unshownLabels(id, fieldsFor(id), fills);
    const changed = pageChanges(id, fieldsFor(id), fills);
    return {
      open: openLabels(id, fieldsFor(id), fills, unshown),
      unshown,
      changed,
      shown: shownDigest(fieldsFor(id), changed),
      answers: unshownAnswers(id, fieldsFor(id), fills),
    };
  };
  // Tabs filled again whose fill has not ended: as in the program, the
  // fill starts with no fields and shows them once it ends.
  const fillingFresh = new Set<string>();
  // A field as the program shows it: one whose page keeps only the start
  // of what the fill put there carries what was filled.
  const asShown = (id: string, f: Field): Field => {
    const was = (fills.filled.get(`${id}|${f.ref}`) ?? "").trim();
    const now = f.value.trim();
    return now !== "" && now.length < was.length && was.startsWith(now) ? { ...f, filled: was } : { ...f };
  };
  const emitFields = (id: string) =>
    emit("live:fields", { jobId: id, fields: fillingFresh.has(id) ? [] : fieldsFor(id).map((x) => asShown(id, x)) });
  let timer: ReturnType<typeof setInterval> | null = null;

  // Jobs a LiveRun admitted that wait for a tab; the demo's two tabs give
  // way to the first batch.
  const queue: { jobId: string; title: string; company: string; board: string }[] = [];
  let batched = false;
  const emitTabs = () =>
    emit("live:tabs", { active, tabs: tabs.map((t) => ({ ...t })), queue: queue.map((q) => ({ ...q })), limits: { tabs: 4, filling: 2 } });
  const filling = () => tabs.filter((t) => t.phase === "launching" || t.phase === "filling").length;
  const openTab = (q: { jobId: string; title: string; company: string; board: string }) => {
    const host = `${q.board || "jobs"}.example.com`;
    tabs.push({ ...q, phase: "filling", wall: "", host, favicon: "", order: tabs.length, propagatedUnseen: 0, popup: "" });
    states[q.jobId] = { jobId: q.jobId, phase: "filling", wall: "", step: 1, host, url: `https://${host}/apply`, message: "", batchIndex: tabs.length, batchSize: tabs.length + queue.length };
    if (!active || !tabs.some((t) => t.jobId === active)) active = q.jobId;
    emit("live:state", { ...states[q.jobId] });
    emitFields(q.jobId);
  };
  const schedule = () => {
    const started: string[] = [];
    while (queue.length > 0 && tabs.length < 4 && filling() < 2) {
      const q = queue.shift()!;
      openTab(q);
      started.push(q.jobId);
    }
    emitTabs();
    return started;
  };
  const tabOf = (id: unknown) => tabs.find((x) => x.jobId === id);
  const alreadyClosed = "this tab was already closed";
  const stillFilling = "the browser is still filling this form";
  const noPage = "no application page is open";
  const typedIn = new Set<string>();
  // The day each send from a tab went out, and why a job may not go into a
  // tab, as the program says it: a send on record (with its day when the
  // mock knows it), or a click without a confirmation.
  const sentOn = new Map<string, Date>();
  // The day as the program writes it in each language: "31/12/2026",
  // "December 31, 2026".
  const day = (d: Date) => {
    if (language() === "pt-BR") return `${String(d.getDate()).padStart(2, "0")}/${String(d.getMonth() + 1).padStart(2, "0")}/${d.getFullYear()}`;
    return `${d.toLocaleDateString("en-US", { month: "long" })} ${d.getDate()}, ${d.getFullYear()}`;
  };
  const sentRefusal = (id: string): string | null => {
    const j = jobOf(id);
    if (!j) return null;
    const pt = language() === "pt-BR";
    if (j.status === "applied") {
      const at = sentOn.get(id);
      if (!at) return pt ? "esta candidatura já foi enviada" : "this application was already sent";
      return pt ? `esta candidatura foi enviada em ${day(at)}` : `this application was sent on ${day(at)}`;
    }
    if (j.status === "applying" || j.mayHaveBeenSent) {
      return pt ? "esta vaga pode já ter sido enviada: confira seu e-mail" : "this job may already have been sent: check your e-mail";
    }
    return null;
  };
  let batches = 0;
  const fieldOf = (id: string, ref: unknown) => fieldsFor(id).find((x) => x.ref === ref);
  // A tab whose page may be worked, as the program decides by its phase.
  const workable = (job: unknown) => {
    const t = tabOf(job || active);
    if (!t) throw noPage;
    if (t.phase === "launching" || t.phase === "filling" || (t.phase === "wall" && t.wall === "code")) throw noPage;
    if (!["needs_you", "ready", "takeover", "wall"].includes(t.phase)) throw stillFilling;
    return t;
  };

  const packet = async (tab: string, kind: string, w: number, h: number) =>
    buildPacket(
      { tab, kind, w: kind === "thumb" ? w : PictureW, h: kind === "thumb" ? h : PictureH, scrollX: 0, scrollY: 0, offsetTop: 0, scale: 1, ts: Date.now() / 1000 } as FrameMeta,
      await jpegOf(tab, w, h),
    );

  const live: MockLive = {
    sentRefusal,
    received: [],
    connects: [],
    resizes: [],
    activations: [],
    socket: null,
    message(msg) {
      live.socket?.deliver(JSON.stringify(msg));
    },
    setPhase(jobId, phase, wall = "") {
      const t = tabs.find((x) => x.jobId === jobId);
      if (!t) return;
      t.phase = phase;
      t.wall = wall;
      states[jobId] = { ...states[jobId], phase, wall };
      emit("live:state", { ...states[jobId] });
      if (phase !== "launching" && phase !== "filling" && fillingFresh.delete(jobId)) emitFields(jobId);
      emitTabs();
    },
    async frame() {
      const s = live.socket;
      // As the program: no tab, no picture.
      if (!s || !active) return;
      s.deliver(await packet(active, "frame", PictureW, PictureH));
    },
    fills: [],
    confirms: [],
    attaches: [],
    takeovers: [],
    answerSaves: [],
    popOuts: [],
    opens: [],
    pickFile: "/home/ana/portfolio.pdf",
    type(jobId, ref, value) {
      const fl = fieldsFor(jobId).find((x) => x.ref === ref);
      if (!fl) return;
      fl.value = value;
      // As the program: what the page shows is read into the fields list.
      emitFields(jobId);
    },
    askFile(jobId, ref) {
      live.message({ t: "fileChooser", tab: jobId, ref });
    },
    runs: [],
    submits: [],
    saves: [],
    undos: [],
    updates: [],
    propagate(ev) {
      emit("live:propagated", { fills: [], pending: [], updatable: [], ...ev });
    },
    aiDraft(jobId, ref, value) {
      const fl = fieldsFor(jobId).find((x) => x.ref === ref);
      if (!fl) return;
      Object.assign(fl, { value, required: true, needsReview: true, source: "llm", state: "flagged" });
      noteFill(jobId, fl);
      emitFields(jobId);
    },
    inboxAnswer(jobId, ref, value) {
      fills.answers.set(`${jobId}|${ref}`, value);
    },
    finish(jobId, phase = "needs_you") {
      if (tabOf(jobId) && jobOf(jobId) && phase !== "wall") storeFill(jobId, liveRun(jobId, fieldsFor(jobId)));
      live.setPhase(jobId, phase);
      schedule();
    },
    end() {
      hubOpen = false;
      multi = false;
      for (const t of tabs) if (t.phase !== "closed" && t.phase !== "popped_out") live.setPhase(t.jobId, "closed");
      live.drop();
      // The hub goes with its tabs and the batch with its queue: the next
      // LiveConnect starts a view with no tab, and LiveRun a new batch.
      tabs.splice(0, tabs.length);
      queue.splice(0, queue.length);
      active = "";
      batched = true;
    },
    drop() {
      const s = live.socket;
      live.socket = null;
      if (s) {
        s.closed = true;
        s.onclose?.({});
      }
    },
  };

  const start = (s: FakeLiveSocket) => {
    setTimeout(async () => {
      if (s.closed) return;
      s.onopen?.({});
      // As the program: a connection is replayed its pictures, not the
      // tabs' events; a view reads those with LiveTabs.
      for (const t of tabs) if (t.jobId !== active) s.deliver(await packet(t.jobId, "thumb", 560, 350));
      await live.frame();
    }, 20);
    if (timer) clearInterval(timer);
    timer = setInterval(() => {
      if (s.closed) {
        if (timer) clearInterval(timer);
        timer = null;
        return;
      }
      void live.frame();
    }, 500);
  };

  let hubOpen = false;
  // Tab mode (LiveConnect), as against one armed job (LiveOpen).
  let multi = false;
  const session = (...args: unknown[]) => {
    live.connects.push(args);
    return { wsUrl: `ws://127.0.0.1:47111/live?t=${token}`, token, width: Number(args[0]) || 0, height: Number(args[1]) || 0 };
  };

  return {
    live,
    open(url: string) {
      const u = new URL(url);
      const s = new FakeLiveSocket(live.received);
      live.socket = s;
      if (u.searchParams.get("t") !== token) {
        setTimeout(() => s.close(), 0);
        return s;
      }
      start(s);
      return s;
    },
    // The session the in-app LinkedIn view shares with the tabs' pictures;
    // only LiveConnect opens the application tabs' hub.
    session,
    bindings: {
      LiveConnect: (...args: unknown[]) => {
        if (!hubOpen && browserHeld()) throw stillFilling;
        hubOpen = true;
        multi = true;
        return session(...args);
      },
      // The tabs as they stand, in tab mode only.
      LiveTabs: () => {
        const shown = hubOpen && multi ? tabs : [];
        return {
          tabs: { active: shown.length ? active : "", tabs: shown.map((t) => ({ ...t })), queue: shown.length ? queue.map((q) => ({ ...q })) : [], limits: { tabs: 4, filling: 2 } },
          states: shown.map((t) => ({ ...states[t.jobId] })),
          fields: shown.map((t) => ({ jobId: t.jobId, fields: fillingFresh.has(t.jobId) ? [] : fieldsFor(t.jobId).map((x) => asShown(t.jobId, x)) })),
        };
      },
      // As the program answers: no application live view, nothing to size.
      LiveResize: (...args: unknown[]) => {
        live.resizes.push(args);
        if (!hubOpen) throw "no live browser session";
        return null;
      },
      LiveActivate: (id: unknown) => {
        const t = tabs.find((x) => x.jobId === id);
        if (!t) throw "no live browser session";
        live.activations.push(t.jobId);
        active = t.jobId;
        t.propagatedUnseen = 0;
        emitTabs();
        void live.frame();
        return null;
      },
      LiveClose: () => {
        live.end();
        return null;
      },
      LiveRun: (ids: unknown) => {
        const list = Array.isArray(ids) ? ids.map(String) : [];
        live.runs.push(list);
        if (!hubOpen) throw noPage;
        // A job that went out is refused before any batch begins.
        const out = { started: [] as string[], queued: [] as string[], refused: [] as { jobId: string; message: string }[] };
        const rest: string[] = [];
        for (const id of list) {
          const why = tabOf(id) ? null : sentRefusal(id);
          if (!why) rest.push(id);
          else if (!out.refused.some((r) => r.jobId === id)) out.refused.push({ jobId: id, message: why });
        }
        if (rest.length === 0) return out;
        if (!batched) {
          batched = true;
          tabs.splice(0, tabs.length);
          active = "";
        }
        const fresh: string[] = [];
        for (const id of rest) {
          if (tabOf(id)) out.started.push(id);
          else if (queue.some((q) => q.jobId === id) || fresh.includes(id)) out.queued.push(id);
          else {
            const j = jobOf(id);
            if (!j) {
              out.refused.push({ jobId: id, message: "store: not found" });
              continue;
            }
            queue.push({ jobId: id, ...j });
            fresh.push(id);
          }
        }
        const started = schedule();
        for (const id of fresh) (started.includes(id) ? out.started : out.queued).push(id);
        return out;
      },
      LiveCloseTab: (id: unknown) => {
        const q = queue.findIndex((x) => x.jobId === id);
        if (q >= 0) {
          queue.splice(q, 1);
          emitTabs();
          return null;
        }
        const i = tabs.findIndex((x) => x.jobId === id);
        if (i < 0) throw alreadyClosed;
        tabs.splice(i, 1);
        if (active === id) active = tabs[Math.max(0, i - 1)]?.jobId ?? "";
        schedule();
        return null;
      },
      LiveRerun: (id: unknown) => {
        const t = tabOf(id);
        if (!t) throw alreadyClosed;
        if (t.phase === "launching" || t.phase === "filling") throw stillFilling;
        const why = sentRefusal(t.jobId);
        if (why) throw why;
        fillingFresh.add(t.jobId);
        // The fill takes the job's stored answers.
        for (const fl of fieldsFor(t.jobId)) {
          const answer = fills.answers.get(`${t.jobId}|${fl.ref}`);
          if (answer === undefined) continue;
          Object.assign(fl, { value: answer, state: "filled", needsReview: false, source: "draft", origin: null });
          noteFill(t.jobId, fl);
        }
        live.setPhase(t.jobId, "launching");
        emitFields(t.jobId);
        live.setPhase(t.jobId, "filling");
        return null;
      },
      LiveSaveForLater: (id: unknown) => {
        const t = tabOf(id);
        if (!t) throw "no application page is open";
        if (!["needs_you", "ready", "takeover", "wall"].includes(t.phase)) throw stillFilling;
        live.saves.push(t.jobId);
        live.setPhase(t.jobId, "saved");
        return null;
      },
      // As the program: what holds the send back first, then whether the
      // tab still shows what the panel showed (the gate's digest).
      LiveSubmit: (id: unknown, shown: unknown) => {
        const t = tabOf(id);
        if (!t) throw "no application page is open";
        if (t.phase === "sending") throw "this application is already being sent";
        if (t.phase !== "needs_you" && t.phase !== "ready") throw stillFilling;
        const { open, unshown, shown: now } = held(t.jobId);
        if (open.length > 0) throw openFieldsMessage(open, language());
        if (unshown.length > 0) throw notShownMessage(unshown, language());
        if (shown !== now) throw changedMessage(language());
        live.submits.push(t.jobId);
        live.setPhase(t.jobId, "sending");
        sentOn.set(t.jobId, new Date());
        markSent(t.jobId);
        live.setPhase(t.jobId, "sent");
        return null;
      },
      // As the program's gate: a tab that does not wait for the user is busy.
      LiveSendCheck: (id: unknown) => {
        const t = tabOf(id);
        if (!t || (t.phase !== "needs_you" && t.phase !== "ready")) return { allowed: false, reason: "busy", open: [], unshown: [], changed: [], shown: "", answers: [] };
        const { open, unshown, changed, shown, answers } = held(t.jobId);
        if (open.length > 0 || unshown.length > 0)
          return { allowed: false, reason: open.length > 0 ? "fields_left" : "answer_not_shown", open, unshown, changed, shown, answers };
        return { allowed: true, reason: "", open: [], unshown: [], changed, shown, answers };
      },
      // As the program: the carried value leaves each field it filled (one
      // field, or every field of the batch with an empty tab and ref).
      LiveUndoPropagated: (batch: unknown, jobId: unknown, ref: unknown) => {
        live.undos.push([String(batch), String(jobId), String(ref)]);
        for (const t of tabs) {
          if (jobId && t.jobId !== jobId) continue;
          let changed = false;
          for (const fl of fieldsFor(t.jobId)) {
            if (fl.origin?.batch !== batch || (ref && fl.ref !== ref)) continue;
            Object.assign(fl, { value: "", state: "unfilled", origin: null });
            changed = true;
          }
          if (changed) emitFields(t.jobId);
        }
        return null;
      },
      LiveUpdatePropagated: (batch: unknown) => {
        live.updates.push(String(batch));
        return null;
      },
      LiveOpen: (...args: unknown[]) => {
        live.opens.push(args);
        const id = String(args[0] ?? "");
        const j = jobOf(id);
        if (!id || !j) throw "the live browser is unavailable";
        hubOpen = true;
        multi = false;
        batched = true;
        tabs.splice(0, tabs.length);
        queue.splice(0, queue.length);
        active = "";
        openTab({ jobId: id, ...j });
        // Until a dry run of the job fills it, the armed tab waits.
        live.setPhase(id, "launching");
        return session(...args.slice(1));
      },
      LiveFill: (job: unknown, ref: unknown, value: unknown, remember: unknown) => {
        live.fills.push([job, ref, value, remember]);
        const t = workable(job);
        const fl = fieldOf(t.jobId, ref);
        if (!fl || fl.fieldType === "file") throw "couldn't update the field";
        const v = String(value ?? "").trim();
        Object.assign(fl, { value: v, state: v ? "filled" : "unfilled", needsReview: false, origin: null });
        noteFill(t.jobId, fl);
        storeDraft(t.jobId, fl);
        typedIn.add(`${t.jobId}|${fl.ref}`);
        emitFields(t.jobId);
        if (remember !== true || !v) return { remembered: false, batch: "" };
        emit("answers:changed", {});
        // A batch carries the answer into the other tabs' empty fields of
        // the same label.
        if (tabs.length < 2) return { remembered: true, batch: "" };
        const batch = (++batches).toString(16).padStart(12, "0");
        const fills: { jobId: string; ref: string; company: string; value: string }[] = [];
        for (const other of tabs) {
          if (other.jobId === t.jobId) continue;
          const same = fieldsFor(other.jobId).find((x) => x.label === fl.label && !x.value);
          if (!same) continue;
          Object.assign(same, { value: v, state: "filled", needsReview: false, origin: { kind: "propagated", batch, fromJobId: t.jobId, fromCompany: t.company } });
          other.propagatedUnseen++;
          fills.push({ jobId: other.jobId, ref: same.ref, company: other.company, value: v });
          emitFields(other.jobId);
        }
        emitTabs();
        emit("live:propagated", { batch, from: t.jobId, fromCompany: t.company, label: fl.label, fills, pending: [], updatable: [] });
        return { remembered: true, batch };
      },
      LiveConfirm: (job: unknown, ref: unknown) => {
        live.confirms.push([String(job), String(ref)]);
        const t = workable(job);
        const fl = fieldOf(t.jobId, ref);
        const v = fl?.value.trim() ?? "";
        if (!fl || !v) throw "couldn't update the field";
        Object.assign(fl, { value: v, state: "filled", needsReview: false });
        noteFill(t.jobId, fl);
        storeDraft(t.jobId, fl);
        emitFields(t.jobId);
        return null;
      },
      LiveAttachFile: (job: unknown, ref: unknown, choice: unknown) => {
        live.attaches.push([String(job), String(ref), String(choice)]);
        const t = tabOf(job || active);
        if (!t || !ref) throw noPage;
        let path = "";
        if (choice === "pick") {
          if (!live.pickFile) return null;
          path = live.pickFile;
        } else if (choice === "resume") path = "/data/resumes/ana-souza-backend.pdf";
        else if (choice === "letter") path = "/data/letters/ana-souza-acme.pdf";
        else throw "couldn't attach the file";
        const fl = fieldOf(t.jobId, ref);
        if (!fl) throw "couldn't attach the file";
        Object.assign(fl, { value: path.split("/").pop() ?? path, state: "filled", needsReview: false });
        emitFields(t.jobId);
        return null;
      },
      LiveTakeover: (job: unknown, on: unknown) => {
        live.takeovers.push([job, on]);
        const t = tabOf(job || active);
        if (!t) throw noPage;
        live.setPhase(t.jobId, on === true ? "takeover" : "needs_you");
        return null;
      },
      LiveSaveAnswers: (job: unknown) => {
        live.answerSaves.push(String(job));
        const t = tabOf(job || active);
        if (!t) throw noPage;
        if (!["needs_you", "ready", "takeover"].includes(t.phase)) throw stillFilling;
        // What the user typed that was not carried in is learned once.
        const learned = fieldsFor(t.jobId)
          .filter((x) => typedIn.has(`${t.jobId}|${x.ref}`) && x.value && !x.origin)
          .map((x) => ({ label: x.label, fieldType: x.fieldType, intent: x.intent, value: x.value, remember: false, jobId: t.jobId }));
        for (const x of fieldsFor(t.jobId)) typedIn.delete(`${t.jobId}|${x.ref}`);
        if (learned.length > 0) emit("answers:changed", {});
        return learned;
      },
      LivePopOut: (job: unknown) => {
        live.popOuts.push(String(job));
        const t = tabOf(job || active);
        if (!t) throw noPage;
        for (const x of tabs) live.setPhase(x.jobId, "popped_out");
        hubOpen = false;
        live.drop();
        return null;
      },
    },
  };
}
