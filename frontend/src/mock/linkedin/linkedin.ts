// The mock's LinkedIn outreach: drafts written by a pretend backend, the
// assist-mode state with its limits (daily and weekly caps, the 45 s gap,
// the month's notes, a pause), steps that open and wait for the user, and
// the follow-up view of the tracker's applied jobs. Shaped by the page's
// query:
//   outreach=full     today's invitations are used up (daily cap reached)
//   outreach=paused   a LinkedIn warning pause is stored
//   outreach=empty    no drafts at start
// A page test ends a running step with
// __kestrovaMock.run("MockLinkedInStepEnd", "submitted" | "dismissed" | ...);
// "unreachable" ends it as the program does when LinkedIn cannot be
// reached, on the browser's error text.
import { application } from "../records";
import {
  acceptedForMessaging,
  chars,
  type LinkedInAssist,
  linkedInAddressOK,
  MessageMax,
  NoteBudgetMax,
  NoteMax,
  type OutreachDraft,
  OutreachStatuses,
  type Recruiter,
  RecruiterCompanyMax,
  RecruiterHeadlineMax,
  RecruiterNameMax,
} from "../../screens/linkedin/linkedin-data";

type Emit = (name: string, payload: unknown) => void;

interface TrackerApp {
  job: { id: string; company: string; title: string };
  app: { appliedAt: string } | null;
}

const Second = 1000;
const Gap = 45;

const squash = (s: unknown) => String(s ?? "").replace(/\s+/g, " ").trim();
function cut(s: string, n: number): string {
  const c = Array.from(s);
  return c.length <= n ? s : c.slice(0, n).join("").trim();
}

export function mockLinkedInBindings(
  emit: Emit,
  params: URLSearchParams,
  board: () => { items: TrackerApp[] },
  language: () => "en" | "pt-BR",
): Record<string, (...args: unknown[]) => unknown> {
  const mode = params.get("outreach") ?? "";
  const pt = () => language() === "pt-BR";
  const now = () => new Date().toISOString();
  let next = 1;
  const drafts: OutreachDraft[] = [];
  const sentAt: number[] = [];
  let lastOpened = 0;
  let budget = 5;
  let notesMonth = 1;
  const assist: LinkedInAssist = {
    step: null,
    suggestionSet: "",
    applied: [],
    sentToday: mode === "full" ? 15 : 2,
    dailyCap: 15,
    sentWeek: mode === "full" ? 30 : 9,
    weekCap: 80,
    minGapSeconds: Gap,
    nextOpenAt: null,
    blocked:
      mode === "paused"
        ? {
            kind: "limit",
            message: pt()
              ? "O LinkedIn avisou que você atingiu um limite. Pausamos as notas até amanhã às 09:00."
              : "LinkedIn warned that you reached a limit. Notes are paused until tomorrow at 09:00.",
            at: now(),
            until: new Date(Date.now() + 86_400_000).toISOString(),
            holdUntil: new Date(Date.now() + 86_400_000).toISOString(),
            resumeAt: new Date(Date.now() + 86_400_000).toISOString(),
            acknowledged: false,
          }
        : null,
    windowOpen: false,
    saveAllowed: false,
    notesMonth,
    noteBudget: budget,
    notesUsedUp: false,
  };

  const add = (r: Recruiter, note: string, extra: Partial<OutreachDraft> = {}, status = "drafted"): OutreachDraft => {
    const at = now();
    const d: OutreachDraft = {
      id: next++,
      recruiter: r,
      note,
      status,
      createdAt: at,
      updatedAt: at,
      job: { jobId: "", title: "", company: "" },
      kind: "",
      message: "",
      withoutNote: false,
      messagedAt: null,
      ...extra,
    };
    drafts.unshift(d);
    return d;
  };
  if (mode !== "empty") {
    add(
      { name: "Marta Lima", headline: "Talent Partner at Globex", company: "Globex", profileUrl: "https://www.linkedin.com/in/marta-lima/" },
      "Hi Marta, I build payment platforms in Go and would love to hear about Globex's platform team.",
    );
    add(
      { name: "Dana Reyes", headline: "Engineering Manager at Hooli", company: "Hooli", profileUrl: "https://www.linkedin.com/in/dana-reyes/" },
      "Hi Dana, I just applied to the Site Reliability Engineer role at Hooli.",
      {
        job: { jobId: "greenhouse:hooli:2005", title: "Site Reliability Engineer", company: "Hooli" },
        kind: "applied",
        message: "Thanks for connecting, Dana! I applied to the Site Reliability Engineer role last week and would be glad to share more about my on-call work.",
      },
      "accepted",
    );
  }

  const state = (): LinkedInAssist => {
    const wait = lastOpened ? lastOpened + Gap * Second - Date.now() : 0;
    return {
      ...assist,
      step: assist.step ? { ...assist.step } : null,
      nextOpenAt: wait > 0 ? new Date(Date.now() + Math.min(wait, Gap * Second)).toISOString() : null,
      notesMonth,
      noteBudget: budget,
      notesUsedUp: notesMonth >= budget,
    };
  };
  const changed = () => {
    const s = state();
    emit("linkedin:assist", s);
    return s;
  };
  const find = (id: unknown) => {
    const d = drafts.find((x) => x.id === id);
    if (!d) throw `outreach draft ${String(id)} not found`;
    return d;
  };
  const msg = (en: string, ptText: string) => (pt() ? ptText : en);
  const cleanRecruiter = (name: unknown, headline: unknown, company: unknown, url: unknown): Recruiter => {
    const r = {
      name: cut(squash(name), RecruiterNameMax),
      headline: cut(squash(headline), RecruiterHeadlineMax),
      company: cut(squash(company), RecruiterCompanyMax),
      profileUrl: String(url ?? "").trim(),
    };
    if (!r.name) throw msg("recruiter name is required", "informe o nome do recrutador");
    if (!r.headline) throw msg("recruiter headline is required", "informe o título do recrutador");
    if (!linkedInAddressOK(r.profileUrl)) {
      throw msg(
        "the recruiter profile URL must be an https link on https://linkedin.com or https://www.linkedin.com",
        "o endereço do perfil do recrutador precisa ser um link https em https://linkedin.com ou https://www.linkedin.com",
      );
    }
    return r;
  };
  const gapCheck = () => {
    const wait = lastOpened ? Math.round((lastOpened + Gap * Second - Date.now()) / Second) : 0;
    if (wait > 0) throw msg(`wait ${wait} more seconds before opening the next recruiter`, `aguarde mais ${wait} segundos antes de abrir o próximo recrutador`);
  };
  const start = (d: OutreachDraft, key: string) => {
    if (assist.step?.active) throw msg("a LinkedIn step is already open: finish it in the LinkedIn window, or stop it", "já há um passo do LinkedIn aberto: termine na janela do LinkedIn ou pare o passo");
    lastOpened = Date.now();
    const at = now();
    assist.step = { kind: "outreach", key, save: false, draftId: d.id, phase: "opening", active: true, message: "", url: "", copied: false, startedAt: at, updatedAt: at };
    assist.windowOpen = true;
    setTimeout(() => {
      if (assist.step?.active && assist.step.draftId === d.id) {
        assist.step.phase = "waiting";
        changed();
      }
    }, 200);
    return changed();
  };
  // How another mock's step ends (a profile item's): the end phase and
  // text for the outcome, or null for the usual classification.
  let stepEnd: ((outcome: string) => { phase: string; message: string } | null) | null = null;
  const inviteCheck = (d: OutreachDraft, bare: boolean) => {
    if (!d.recruiter.profileUrl) throw msg("add the recruiter's LinkedIn profile address first", "adicione primeiro o endereço do perfil do recrutador no LinkedIn");
    if (assist.blocked && !(bare && assist.blocked.kind === "note_quota")) {
      throw msg(`recruiter notes are paused: ${assist.blocked.message}`, `as notas para recrutadores estão pausadas: ${assist.blocked.message}`);
    }
    if (d.status !== "drafted") throw msg(`this note is already marked ${d.status}`, `esta nota já está marcada como ${d.status}`);
    if (!bare && notesMonth >= budget) {
      throw msg(
        `you've used this month's ${notesMonth} of ${budget} invitation notes: connect without a note instead, and send your message once they accept`,
        `você já usou ${notesMonth} de ${budget} notas de convite deste mês: conecte sem nota e envie sua mensagem quando a pessoa aceitar`,
      );
    }
    if (assist.sentToday >= assist.dailyCap) throw msg(`you've sent ${assist.sentToday} notes today, your daily limit; more tomorrow`, `você já enviou ${assist.sentToday} notas hoje, seu limite diário; amanhã tem mais`);
    if (assist.sentWeek >= assist.weekCap) throw msg(`you've sent ${assist.sentWeek} notes in the last 7 days, the weekly limit; more in a few days`, `você já enviou ${assist.sentWeek} notas nos últimos 7 dias, o limite semanal; em alguns dias tem mais`);
    gapCheck();
  };

  return {
    ListOutreachDrafts: () => drafts.map((d) => ({ ...d })),
    DraftOutreach: (name, headline, company, url) => {
      const r = cleanRecruiter(name, headline, company, url);
      const first = r.name.split(" ")[0];
      return { ...add(r, msg(`Hi ${first}, I'd love to connect and hear about the engineering roles at ${r.company || "your company"}.`, `Olá, ${first}! Gostaria de me conectar e saber das vagas de engenharia na ${r.company || "sua empresa"}.`)) };
    },
    SetOutreachStatus: (id, status) => {
      const d = find(id);
      if (!OutreachStatuses.includes(String(status) as (typeof OutreachStatuses)[number])) throw `unknown outreach status ${JSON.stringify(status)}`;
      d.status = String(status);
      d.updatedAt = now();
      return null;
    },
    DeleteOutreachDraft: (id) => {
      const i = drafts.findIndex((d) => d.id === id);
      if (i >= 0) drafts.splice(i, 1);
      return null;
    },
    UpdateOutreachNote: (id, note) => {
      const text = String(note ?? "").trim();
      const n = chars(text);
      if (n === 0) throw msg("the note is empty", "a nota está vazia");
      if (n > NoteMax) throw msg(`the note is ${n} characters; LinkedIn allows at most ${NoteMax}`, `a nota tem ${n} caracteres; o LinkedIn permite no máximo ${NoteMax}`);
      const d = find(id);
      d.note = text;
      d.updatedAt = now();
      return null;
    },
    UpdateOutreachMessage: (id, message) => {
      const text = String(message ?? "").trim();
      const n = chars(text);
      if (n === 0) throw msg("the message is empty", "a mensagem está vazia");
      if (n > MessageMax) throw msg(`the message is ${n} characters; keep it under ${MessageMax}`, `a mensagem tem ${n} caracteres; mantenha abaixo de ${MessageMax}`);
      const d = find(id);
      d.message = text;
      d.updatedAt = now();
      return null;
    },
    ListApplications: () =>
      board()
        .items.filter((it) => it.app)
        .map((it) => application({ ...it.app, jobId: it.job.id, company: it.job.company, title: it.job.title })),
    GetJobFollowUp: (jobId) => {
      const it = board().items.find((x) => x.job.id === jobId);
      if (!it) throw `job ${String(jobId)}: store: not found`;
      return {
        jobId,
        title: it.job.title,
        company: it.job.company,
        applied: !!it.app,
        appliedAt: it.app?.appliedAt ?? null,
        poster:
          jobId === "greenhouse:hooli:2005"
            ? { name: "Dana Reyes", headline: "Engineering Manager at Hooli", profileUrl: "https://www.linkedin.com/in/dana-reyes/", capturedAt: now() }
            : null,
        drafts: drafts.filter((d) => d.job.jobId === jobId).map((d) => ({ ...d })),
      };
    },
    DraftJobOutreach: (name, headline, company, url, jobId) => {
      const r = cleanRecruiter(name, squash(headline) || "Recruiter", company, url);
      const it = board().items.find((x) => x.job.id === jobId);
      if (!it) throw msg("that job is gone", "essa vaga não existe mais");
      if (!r.company) r.company = it.job.company;
      const first = r.name.split(" ")[0];
      return {
        ...add(r, msg(`Hi ${first}, I just applied to the ${it.job.title} role at ${it.job.company} and would love to connect.`, `Olá, ${first}! Acabei de me candidatar à vaga de ${it.job.title} na ${it.job.company} e gostaria de me conectar.`), {
          job: { jobId: it.job.id, title: it.job.title, company: it.job.company },
          kind: "applied",
          message: msg(`Thanks for connecting, ${first}! I applied to the ${it.job.title} role and would be glad to tell you more.`, `Obrigado por aceitar, ${first}! Eu me candidatei à vaga de ${it.job.title} e posso contar mais.`),
        }),
      };
    },
    GetLinkedInAssist: () => state(),
    OpenOutreachAssist: (id) => {
      const d = find(id);
      inviteCheck(d, false);
      return start(d, "");
    },
    OpenOutreachInviteBare: (id) => {
      const d = find(id);
      inviteCheck(d, true);
      return start(d, "invite_bare");
    },
    OpenOutreachMessage: (id) => {
      const d = find(id);
      const who = d.recruiter.name;
      if (!d.recruiter.profileUrl) throw msg("add the recruiter's LinkedIn profile address first", "adicione primeiro o endereço do perfil do recrutador no LinkedIn");
      if (!acceptedForMessaging(d.status)) throw msg(`send the message once ${who} has accepted your invitation`, `envie a mensagem depois que ${who} aceitar seu convite`);
      if (!d.message.trim()) throw msg(`there is no message drafted for ${who}`, `não há mensagem escrita para ${who}`);
      if (d.messagedAt) throw msg(`you already sent ${who} this message`, `você já enviou essa mensagem para ${who}`);
      if (assist.blocked) throw msg(`messages to recruiters are paused: ${assist.blocked.message}`, `as mensagens para recrutadores estão pausadas: ${assist.blocked.message}`);
      gapCheck();
      return start(d, "message");
    },
    StopLinkedInAssist: () => {
      if (assist.step?.active) {
        assist.step = { ...assist.step, active: false, phase: "stopped", message: "", updatedAt: now() };
        changed();
      }
      return null;
    },
    ClearLinkedInAssist: () => {
      if (assist.step && !assist.step.active) assist.step = null;
      if (assist.blocked) assist.blocked = { ...assist.blocked, acknowledged: true };
      return changed();
    },
    SetLinkedInNoteBudget: (n) => {
      const v = Number(n);
      if (!Number.isInteger(v) || v < 0 || v > NoteBudgetMax) throw msg(`pick between 0 and ${NoteBudgetMax} notes a month`, `escolha entre 0 e ${NoteBudgetMax} notas por mês`);
      budget = v;
      return changed();
    },
    // Not a binding of the program: how another mock starts a step of its
    // own with its end.
    MockLinkedInStartStep: (key, end) => {
      if (assist.step?.active) throw msg("a LinkedIn step is already open: finish it in the LinkedIn window, or stop it", "já há um passo do LinkedIn aberto: termine na janela do LinkedIn ou pare o passo");
      const at = now();
      stepEnd = end as typeof stepEnd;
      assist.step = { kind: "suggestion", key: String(key), save: false, draftId: 0, phase: "opening", active: true, message: "", url: "", copied: false, startedAt: at, updatedAt: at };
      assist.windowOpen = true;
      return changed();
    },
    // Not a binding of the program: how the mock's other LinkedIn parts
    // change the one assist state and tell the page (unless quiet, as the
    // program's calls that emit nothing); a change that throws changes
    // nothing.
    MockLinkedInAssistChange: (change, quiet) => {
      const draft = structuredClone(assist);
      (change as (a: LinkedInAssist) => void)(draft);
      Object.assign(assist, draft);
      return quiet === true ? state() : changed();
    },
    // Not a binding of the program: how a page test plays the user's part
    // in the LinkedIn window.
    MockLinkedInStepEnd: (outcome) => {
      const step = assist.step;
      if (!step?.active) return null;
      if (outcome === "unreachable") {
        const address = drafts.find((x) => x.id === step.draftId)?.recruiter.profileUrl || "https://www.linkedin.com/in/me/";
        stepEnd = null;
        assist.step = { ...step, active: false, phase: "error", message: `open ${address}: cdp: navigation failed: net::ERR_NAME_NOT_RESOLVED`, updatedAt: now() };
        return changed();
      }
      if (step.kind === "suggestion") {
        const end = stepEnd?.(String(outcome)) ?? null;
        stepEnd = null;
        assist.step = { ...step, active: false, phase: end?.phase || String(outcome), message: end?.message ?? "", updatedAt: now() };
        return changed();
      }
      const d = drafts.find((x) => x.id === step.draftId);
      let phase = String(outcome);
      let text = "";
      if (outcome === "submitted" && d) {
        if (step.key === "message") {
          d.messagedAt = now();
          text = msg("You sent your message on LinkedIn.", "Você enviou sua mensagem no LinkedIn.");
        } else {
          d.status = "sent";
          assist.sentToday++;
          assist.sentWeek++;
          sentAt.push(Date.now());
          if (step.key === "invite_bare") {
            d.withoutNote = true;
            text = msg("You sent the invitation without a note.", "Você enviou o convite sem nota.");
          } else {
            notesMonth++;
          }
        }
        phase = "sent";
      }
      assist.step = { ...step, active: false, phase, message: text, updatedAt: now() };
      return changed();
    },
  };
}
