// The mock's auto mode: the consent in its current wording, pauses (the
// first reason kept), resume, the status event and the jobs left to the
// user. Query parameter auto=K shapes where it starts:
//   agreed   the signed-in account agreed to the current wording
//   old      the same account agreed to an earlier wording
//   paused   agreed, then paused by a captcha wall at Acme
//   signedout paused by a sign-out, no consent (with auto mode off, as
//            it starts, the pause shows only once auto mode is switched on)
//   yourself two queued jobs are left to the user (also as a parameter of
//            its own beside another start, "auto=paused&yourself")
// With autoGap=MS a wake-up (a resume) runs a batch as the program's sender
// does: it chooses a job, tells the send it plans MS ahead and waits for
// it, sends for as long again, and ends; without it no batch runs.
export const AutoWordingVersion = "2026-11-17";

type Lang = "en" | "pt-BR";

const wording: Record<Lang, { title: string; points: string[]; agree: string }> = {
  en: {
    title: "Let auto mode apply for you",
    points: [
      "Kestrova may submit job applications in my name, using my saved profile, resume and answers.",
      "My profile and saved answers are accurate.",
      "Sent applications can't be undone.",
    ],
    agree: "I agree",
  },
  "pt-BR": {
    title: "Deixe o modo automático se candidatar por você",
    points: [
      "O Kestrova pode enviar candidaturas a vagas em meu nome, usando meu perfil, currículo e respostas salvos.",
      "Meu perfil e minhas respostas salvas estão corretos.",
      "Candidaturas enviadas não podem ser desfeitas.",
    ],
    agree: "Concordo",
  },
};

const pauses: Record<Lang, Record<string, string>> = {
  en: {
    user: "Paused",
    signed_out: "Paused: signed out",
    wall: "Paused: a site asked to sign in or solve a captcha",
    other_account: "Paused: signed in with another account",
  },
  "pt-BR": {
    user: "Pausado",
    signed_out: "Pausado: você saiu da conta",
    wall: "Pausado: um site pediu login ou um captcha",
    other_account: "Pausado: login feito com outra conta",
  },
};

// Resume's refusal without a consent of the signed-in account.
const resumeRefusal: Record<Lang, string> = {
  en: "Auto mode needs your OK for the signed-in account before it resumes: read the authorization under Profile → Automation and press “I agree”.",
  "pt-BR":
    "O modo automático precisa da sua autorização para a conta conectada antes de voltar: leia a autorização em Perfil → Automação e clique em “Concordo”.",
};

// The program's refusals of a consent, in the interface language.
const consentRefusals: Record<Lang, { wording: string; signedOut: string }> = {
  en: {
    wording: "the authorization's wording changed: read it again and confirm",
    signedOut: "sign in first: auto mode applies in the name of the signed-in account",
  },
  "pt-BR": {
    wording: "o texto da autorização mudou: leia de novo e confirme",
    signedOut: "entre na sua conta primeiro: o modo automático se candidata em nome da conta conectada",
  },
};

export interface AutoDeps {
  signedIn: () => boolean;
  mode: () => string;
  language: () => Lang;
}

export function mockAutoBindings(emit: (name: string, payload: unknown) => void, params: URLSearchParams, deps: AutoDeps) {
  const start = params.get("auto") ?? "";
  const agreedAt = "2026-12-01T09:00:00Z";
  let consent: { version: string; at: string } | null =
    start === "agreed" || start === "paused" ? { version: AutoWordingVersion, at: agreedAt } : start === "old" ? { version: "2026-01-10", at: agreedAt } : null;
  let pause: { reason: string; detail: string; at: string } | null =
    start === "paused"
      ? { reason: "wall", detail: "Acme", at: "2026-12-15T09:00:00Z" }
      : start === "signedout"
        ? { reason: "signed_out", detail: "", at: "2026-12-15T09:00:00Z" }
        : null;
  const yourself =
    start === "yourself" || params.has("yourself")
      ? [
          { job: { id: "lever:globex:7", title: "Data Engineer", company: "Globex" }, reason: "captcha" },
          { job: { id: "custom:initech:2", title: "Platform Engineer", company: "Initech" }, reason: "unsupported" },
        ]
      : [];

  const valid = () => deps.signedIn() && consent?.version === AutoWordingVersion;
  const gap = Number(params.get("autoGap") ?? "");
  type Batch = { nextAt: string | null; timer: ReturnType<typeof setTimeout> | null };
  let batch: Batch | null = null;
  let sentByBatches = 0;
  const status = () => {
    const lang = deps.language();
    const mode = deps.mode() === "auto" ? "auto" : "companion";
    const authorized = valid();
    // As the program: a sign-out's pause ends with the auto mode it held back.
    const shown = pause && !(pause.reason === "signed_out" && mode !== "auto") ? pause : null;
    const text = shown ? (pauses[lang][shown.reason] ?? pauses[lang].user) + (shown.detail ? ` · ${shown.detail}` : "") : "";
    return {
      mode,
      authorized,
      authorizedAt: authorized ? consent!.at : null,
      reconfirm: !authorized && deps.signedIn() && !!consent && consent.version !== AutoWordingVersion,
      authorization: { version: AutoWordingVersion, ...wording[lang], points: [...wording[lang].points] },
      on: mode === "auto" && authorized,
      paused: shown !== null,
      pauseReason: shown?.reason ?? "",
      pauseText: text,
      pausedAt: shown?.at ?? null,
      sending: batch !== null,
      nextSendAt: batch?.nextAt ?? null,
      sentToday: (consent ? 2 : 0) + sentByBatches,
      applyYourself: yourself.length,
    };
  };
  const changed = () => {
    const s = status();
    emit("auto:status", s);
    return s;
  };
  const endBatch = () => {
    if (batch?.timer) clearTimeout(batch.timer);
    batch = null;
  };
  const pauseFor = (reason: string) => {
    if (!pause) pause = { reason, detail: "", at: new Date().toISOString() };
    // A pause cancels the batch.
    endBatch();
  };
  const later = (b: Batch, ms: number, then: () => void) => {
    b.timer = setTimeout(() => {
      if (batch === b) then();
    }, ms);
  };
  const kick = () => {
    if (!(gap > 0) || batch || pause || !valid() || deps.mode() !== "auto") return;
    const b: Batch = { nextAt: null, timer: null };
    batch = b;
    // Choosing takes a moment; the planned time is told before the wait.
    later(b, 100, () => {
      b.nextAt = new Date(Date.now() + gap).toISOString();
      changed();
      later(b, gap + gap, () => {
        sentByBatches++;
        batch = null;
        // The sent job moved on, as the program tells it.
        emit("jobs:changed", {});
        changed();
      });
    });
  };

  return {
    bindings: {
      GetAutoStatus: () => status(),
      AcceptAutoAuthorization: (version: unknown) => {
        if (version !== AutoWordingVersion) throw consentRefusals[deps.language()].wording;
        if (!deps.signedIn()) throw consentRefusals[deps.language()].signedOut;
        consent = { version: AutoWordingVersion, at: new Date().toISOString() };
        return changed();
      },
      PauseAuto: () => {
        pauseFor("user");
        return changed();
      },
      ResumeAuto: () => {
        if (!valid()) throw resumeRefusal[deps.language()];
        pause = null;
        kick();
        return changed();
      },
      ApplyYourselfJobs: () => yourself.map((y) => ({ ...y, job: { ...y.job } })),
    } as Record<string, (...args: unknown[]) => unknown>,
    // Signing out pauses auto mode when it was switched on (its mode chosen
    // and a consent given) and forgets the consent either way.
    signedOut() {
      if (consent && deps.mode() === "auto") pauseFor("signed_out");
      consent = null;
      changed();
    },
    // Signing in again ends a sign-out's pause when auto mode is not
    // switched on; with it on, the pause stays until a new consent and a
    // resume.
    signedIn() {
      if (pause?.reason === "signed_out" && deps.mode() !== "auto") {
        pause = null;
        changed();
      }
    },
  };
}
