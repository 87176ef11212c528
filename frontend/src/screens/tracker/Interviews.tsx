// The interview log on the tracker board: the upcoming interviews above the
// columns, and on each application's card its interviews with when, kind,
// interviewer, notes and outcome, to add, edit and delete.
import { useState } from "react";
import { Lang } from "../../lib/errors";

export interface Interview {
  id: number;
  jobId: string;
  scheduledAt: string | null;
  kind: string;
  interviewer: string;
  notes: string;
  outcome: string;
  company?: string;
  title?: string;
}

export const InterviewKinds = ["", "phone_screen", "technical", "system_design", "behavioral", "onsite", "hiring_manager", "final", "other"];
export const InterviewOutcomes = ["pending", "passed", "failed", "cancelled"];
// The limits the program applies when saving; the fields stop there too.
export const MaxInterviewer = 200;
export const MaxNotes = 5000;

const text = {
  en: {
    interviews: "Interviews",
    upcoming: "Upcoming interviews",
    none: "No interviews logged yet.",
    add: "Add interview",
    edit: "Edit",
    remove: "Delete",
    save: "Save interview",
    cancel: "Cancel",
    when: "When",
    kind: "Kind",
    interviewer: "Interviewer",
    notes: "Notes",
    outcome: "Outcome",
    unscheduled: "Not scheduled",
    whenHint: "YYYY-MM-DD HH:MM, or empty when not scheduled",
    whenFormat: "YYYY-MM-DD HH:MM",
    badWhen: "Write the date and time as YYYY-MM-DD HH:MM (for example 2026-12-30 14:30), or leave it empty.",
    kinds: {
      "": "Not set",
      phone_screen: "Phone screen",
      technical: "Technical",
      system_design: "System design",
      behavioral: "Behavioral",
      onsite: "On-site",
      hiring_manager: "Hiring manager",
      final: "Final round",
      other: "Other",
    } as Record<string, string>,
    outcomes: { pending: "Pending", passed: "Passed", failed: "Not passed", cancelled: "Cancelled" } as Record<string, string>,
    with: (who: string) => `with ${who}`,
  },
  "pt-BR": {
    interviews: "Entrevistas",
    upcoming: "Próximas entrevistas",
    none: "Nenhuma entrevista registrada ainda.",
    add: "Adicionar entrevista",
    edit: "Editar",
    remove: "Excluir",
    save: "Salvar entrevista",
    cancel: "Cancelar",
    when: "Quando",
    kind: "Tipo",
    interviewer: "Entrevistador",
    notes: "Anotações",
    outcome: "Resultado",
    unscheduled: "Sem data marcada",
    whenHint: "DD/MM/AAAA HH:MM, ou vazio quando não há data marcada",
    whenFormat: "DD/MM/AAAA HH:MM",
    badWhen: "Escreva a data e a hora como DD/MM/AAAA HH:MM (por exemplo 30/12/2026 14:30), ou deixe vazio.",
    kinds: {
      "": "Não informado",
      phone_screen: "Conversa inicial",
      technical: "Técnica",
      system_design: "Design de sistemas",
      behavioral: "Comportamental",
      onsite: "Presencial",
      hiring_manager: "Gestor da vaga",
      final: "Etapa final",
      other: "Outra",
    } as Record<string, string>,
    outcomes: { pending: "Aguardando", passed: "Aprovado", failed: "Não aprovado", cancelled: "Cancelada" } as Record<string, string>,
    with: (who: string) => `com ${who}`,
  },
};

// The When field is plain text in the page's own date order, local time:
// a browser's date-and-time field may show a date it does not hold, and
// may not take digits typed in the window's language, so the form shows
// exactly what is saved (nothing when nothing is).
function localInput(iso: string | null, lang: Lang): string {
  if (!iso) return "";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  const p = (n: number) => String(n).padStart(2, "0");
  const time = `${p(d.getHours())}:${p(d.getMinutes())}`;
  if (lang === "pt-BR") return `${p(d.getDate())}/${p(d.getMonth() + 1)}/${d.getFullYear()} ${time}`;
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${time}`;
}

// The local time a When field holds: null for an empty field, undefined
// for one that is not a date and time in the page's order (the ISO order
// is taken in both languages).
export function parseWhen(value: string, lang: Lang): Date | null | undefined {
  const v = value.trim();
  if (!v) return null;
  const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})(?:[T ,]+)(\d{1,2}):(\d{2})$/.exec(v);
  const br = lang === "pt-BR" ? /^(\d{1,2})\/(\d{1,2})\/(\d{4})(?:[ ,]+|\s+às\s+)(\d{1,2})[:h](\d{2})$/.exec(v) : null;
  let y: number, mo: number, d: number, h: number, mi: number;
  if (iso) [y, mo, d, h, mi] = iso.slice(1).map(Number);
  else if (br) [d, mo, y, h, mi] = br.slice(1).map(Number);
  else return undefined;
  const at = new Date(y, mo - 1, d, h, mi);
  // Out-of-range parts roll over into another day: refuse them instead.
  if (at.getFullYear() !== y || at.getMonth() !== mo - 1 || at.getDate() !== d || at.getHours() !== h || at.getMinutes() !== mi) return undefined;
  return at;
}

function shownTime(iso: string | null, lang: Lang, t: (typeof text)["en"]): string {
  if (!iso) return t.unscheduled;
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return t.unscheduled;
  return d.toLocaleString(lang, { dateStyle: "medium", timeStyle: "short" });
}

// Between the parts of an interview's line.
const sep = " · ";

// The parts of an interview's line after its time and application, each
// after the separator: its kind when one was set, and who interviews.
function WhoAndKind({ iv, t }: { iv: Interview; t: (typeof text)["en"] }) {
  return (
    <>
      {iv.kind && (
        <>
          {sep}
          <span data-field="kind">{t.kinds[iv.kind] ?? iv.kind}</span>
        </>
      )}
      {iv.interviewer && (
        <>
          {sep}
          <span data-field="interviewer">{t.with(iv.interviewer)}</span>
        </>
      )}
    </>
  );
}

export function UpcomingInterviews({ lang, items }: { lang: Lang; items: Interview[] }) {
  const t = text[lang];
  if (items.length === 0) return null;
  return (
    <section className="interviews-upcoming" aria-label={t.upcoming}>
      <h2>{t.upcoming}</h2>
      <ul>
        {items.map((iv) => (
          // The card's line, with the application it is for: no kind
          // when none was set.
          <li key={iv.id} data-upcoming={iv.id}>
            <time dateTime={iv.scheduledAt ?? undefined}>{shownTime(iv.scheduledAt, lang, t)}</time>
            {sep}
            <span data-field="job">
              {iv.title} — {iv.company}
            </span>
            <WhoAndKind iv={iv} t={t} />
          </li>
        ))}
      </ul>
    </section>
  );
}

interface Draft {
  id: number;
  when: string;
  kind: string;
  interviewer: string;
  notes: string;
  outcome: string;
}

function draftOf(iv: Interview | null, lang: Lang): Draft {
  return {
    id: iv?.id ?? 0,
    when: localInput(iv?.scheduledAt ?? null, lang),
    kind: iv?.kind ?? "",
    interviewer: iv?.interviewer ?? "",
    notes: iv?.notes ?? "",
    outcome: iv?.outcome || "pending",
  };
}

// One application's interviews. save and remove reject with the program's
// error, which the board shows; the form stays open then.
export function InterviewLog({
  lang,
  jobId,
  items,
  save,
  remove,
}: {
  lang: Lang;
  jobId: string;
  items: Interview[];
  save: (iv: Interview) => Promise<unknown>;
  remove: (id: number) => Promise<unknown>;
}) {
  const t = text[lang];
  const [draft, setDraft] = useState<Draft | null>(null);
  const [busy, setBusy] = useState(false);
  const [badWhen, setBadWhen] = useState(false);
  const set = (k: keyof Draft, v: string) => setDraft((d) => (d ? { ...d, [k]: v } : d));
  const edit = (d: Draft | null) => {
    setBadWhen(false);
    setDraft(d);
  };

  const submit = () => {
    if (!draft) return;
    const when = parseWhen(draft.when, lang);
    // What the field shows is what is saved: a text that is no date is
    // sent back to the user, never saved as "not scheduled".
    setBadWhen(when === undefined);
    if (when === undefined) return;
    const iv: Interview = {
      id: draft.id,
      jobId,
      scheduledAt: when ? when.toISOString() : null,
      kind: draft.kind,
      interviewer: draft.interviewer,
      notes: draft.notes,
      outcome: draft.outcome,
    };
    setBusy(true);
    save(iv).then(
      () => {
        setBusy(false);
        edit(null);
      },
      () => setBusy(false),
    );
  };

  const form = draft && (
    <form
      className="interview-form"
      data-interview-form={draft.id}
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
    >
      <label>
        {t.when}
        <input
          name="when"
          inputMode="numeric"
          autoComplete="off"
          placeholder={t.whenFormat}
          title={t.whenHint}
          aria-invalid={badWhen || undefined}
          value={draft.when}
          onChange={(e) => set("when", e.target.value)}
        />
      </label>
      {badWhen && (
        <p className="inline-error" role="alert" data-error="when">
          {t.badWhen}
        </p>
      )}
      <label>
        {t.kind}
        <select name="kind" value={draft.kind} onChange={(e) => set("kind", e.target.value)}>
          {InterviewKinds.map((k) => (
            <option key={k} value={k}>
              {t.kinds[k]}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t.interviewer}
        <input name="interviewer" maxLength={MaxInterviewer} value={draft.interviewer} onChange={(e) => set("interviewer", e.target.value)} />
      </label>
      <label>
        {t.notes}
        <textarea name="notes" maxLength={MaxNotes} value={draft.notes} onChange={(e) => set("notes", e.target.value)} />
      </label>
      <label>
        {t.outcome}
        <select name="outcome" value={draft.outcome} onChange={(e) => set("outcome", e.target.value)}>
          {InterviewOutcomes.map((o) => (
            <option key={o} value={o}>
              {t.outcomes[o]}
            </option>
          ))}
        </select>
      </label>
      <button type="submit" data-action="save-interview" disabled={busy}>
        {t.save}
      </button>
      <button type="button" data-action="cancel-interview" onClick={() => edit(null)}>
        {t.cancel}
      </button>
    </form>
  );

  return (
    <section className="interview-log" data-interviews={jobId} aria-label={t.interviews}>
      <h4>{t.interviews}</h4>
      {items.length === 0 && !draft && <p className="interview-none">{t.none}</p>}
      <ul>
        {items.map((iv) =>
          draft?.id === iv.id ? (
            <li key={iv.id}>{form}</li>
          ) : (
            <li key={iv.id} data-interview={iv.id}>
              <p className="interview-line">
                <time dateTime={iv.scheduledAt ?? undefined}>{shownTime(iv.scheduledAt, lang, t)}</time>
                <WhoAndKind iv={iv} t={t} />
                {sep}
                <span data-field="outcome">{t.outcomes[iv.outcome] ?? iv.outcome}</span>
              </p>
              {iv.notes && <p data-field="notes">{iv.notes}</p>}
              <button type="button" data-action="edit-interview" onClick={() => edit(draftOf(iv, lang))}>
                {t.edit}
              </button>
              <button type="button" data-action="delete-interview" onClick={() => void remove(iv.id).catch(() => undefined)}>
                {t.remove}
              </button>
            </li>
          ),
        )}
      </ul>
      {draft?.id === 0 && form}
      {!draft && (
        <button type="button" data-action="add-interview" onClick={() => edit(draftOf(null, lang))}>
          {t.add}
        </button>
      )}
    </section>
  );
}
