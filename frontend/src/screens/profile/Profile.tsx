import { useEffect, useState } from "react";
import { call } from "../../lib/calls";
import { onEvent } from "../../lib/backend";
import { errorSentence, Lang } from "../../lib/errors";
import { list, record, text } from "../../lib/normalize";
import {
  answersOf,
  Basics,
  basicsOf,
  cleanRoles,
  OnboardingState,
  onboardingState,
  Rec,
  rolesOf,
  skillsOf,
  splitList,
  withAnswer,
  withBasics,
  ListKey,
  withItem,
  withNewItem,
  withoutBlankRows,
  withoutItem,
  withRole,
  withSkills,
  certificationsOf,
  withCertifications,
} from "./profile-data";
import { TermInput } from "./TermInput";
import { DefaultAnswers } from "./DefaultAnswers";
import { Automation } from "./Automation";
import { useSave } from "./profile-save";
import { ResumeImport } from "./ResumeImport";
import { LinkedInImport } from "./LinkedInImport";
import { useAccount } from "../shared/account-state";
import { NeedsAccount } from "../shared/NeedsAccount";
import { Suggestions } from "./Suggestions";
import { InlineError } from "../shared/InlineError";
import { QuestionInbox } from "./QuestionInbox";
import { CommonAnswers } from "./CommonAnswers";

const words = {
  en: {
    basics: { name: "Name", email: "E-mail", phone: "Phone", location: "Where you live", headline: "Headline", summary: "Summary" } as Record<keyof Basics, string>,
    from: { resume: "from your résumé", linkedin: "from LinkedIn", account: "from your account" } as Record<string, string>,
    save: "Save",
    saving: "Saving…",
    saved: "Saved.",
    roles: "Roles",
    noRoles: "No roles yet. Add one, or import your résumé from Sources.",
    addRole: "Add role",
    removeRole: "Remove role",
    company: "Company",
    title: "Title",
    where: "Location",
    start: "Start (YYYY-MM)",
    end: "End (YYYY-MM)",
    current: "I work here now",
    highlights: "Highlights, one per line",
    skills: "Skills, separated by commas",
    certifications: "Certifications, separated by commas",
    schools: "Education",
    school: "School",
    degree: "Degree",
    field: "Field of study",
    addSchool: "Add school",
    languages: "Languages",
    language: "Language",
    level: "Level",
    addLanguage: "Add language",
    remove: "Remove",
    answers: "Answers to common questions",
    noAnswers: "No questions yet.",
    optional: "optional",
    resume: "Résumé",
    hasResume: "Your résumé has been read into your profile.",
    noResume: "No résumé read yet.",
    linkedin: "LinkedIn",
    hasLinkedIn: "Your LinkedIn profile has been read.",
    noLinkedIn: "Your LinkedIn profile has not been read yet.",
    linkedInNeedsAccount: "Reading your LinkedIn profile needs your Kestrova account, whose service finds your details in it. Sign in under Settings → Account.",
    importAgain: "Read a new or updated résumé",
    undo: "Undo the last résumé import",
    undone: "The last résumé import was undone.",
    reopen: "Go through the first-run setup again",
  },
  "pt-BR": {
    basics: { name: "Nome", email: "E-mail", phone: "Telefone", location: "Onde você mora", headline: "Título", summary: "Resumo" } as Record<keyof Basics, string>,
    from: { resume: "do seu currículo", linkedin: "do LinkedIn", account: "da sua conta" } as Record<string, string>,
    save: "Salvar",
    saving: "Salvando…",
    saved: "Salvo.",
    roles: "Cargos",
    noRoles: "Nenhum cargo ainda. Adicione um, ou importe seu currículo em Fontes.",
    addRole: "Adicionar cargo",
    removeRole: "Remover cargo",
    company: "Empresa",
    title: "Cargo",
    where: "Local",
    start: "Início (AAAA-MM)",
    end: "Fim (AAAA-MM)",
    current: "Trabalho aqui agora",
    highlights: "Destaques, um por linha",
    skills: "Habilidades, separadas por vírgulas",
    certifications: "Certificações, separadas por vírgulas",
    schools: "Formação",
    school: "Escola",
    degree: "Curso",
    field: "Área de estudo",
    addSchool: "Adicionar formação",
    languages: "Idiomas",
    language: "Idioma",
    level: "Nível",
    addLanguage: "Adicionar idioma",
    remove: "Remover",
    answers: "Respostas a perguntas comuns",
    noAnswers: "Nenhuma pergunta ainda.",
    optional: "opcional",
    resume: "Currículo",
    hasResume: "Seu currículo foi lido para o seu perfil.",
    noResume: "Nenhum currículo lido ainda.",
    linkedin: "LinkedIn",
    hasLinkedIn: "Seu perfil do LinkedIn foi lido.",
    noLinkedIn: "Seu perfil do LinkedIn ainda não foi lido.",
    linkedInNeedsAccount: "Ler seu perfil do LinkedIn precisa da sua conta Kestrova, cujo serviço encontra seus dados nele. Entre em Configurações → Conta.",
    importAgain: "Ler um currículo novo ou atualizado",
    undo: "Desfazer a última importação de currículo",
    undone: "A última importação de currículo foi desfeita.",
    reopen: "Refazer a configuração inicial",
  },
};

function Status({ lang, busy, saved, error, label }: { lang: Lang; busy: boolean; saved: boolean; error: string | null; label: string }) {
  const w = words[lang];
  return (
    <>
      <button type="submit" className="primary" data-action="save-profile" disabled={busy}>
        {busy ? w.saving : label}
      </button>{" "}
      {saved && <span role="status">{w.saved}</span>}
      <InlineError text={error} />
    </>
  );
}

export function AboutForm({
  lang,
  profile,
  prefilled,
  saveLabel,
  onSaved,
}: {
  lang: Lang;
  profile: Rec;
  prefilled: Record<string, string>;
  saveLabel?: string;
  onSaved: (s: OnboardingState) => void;
}) {
  const w = words[lang];
  const [b, setB] = useState<Basics>(basicsOf(profile));
  const s = useSave(lang, onSaved);
  const field = (k: keyof Basics, long = false) => {
    const source = prefilled[`basics.${k}`];
    const props = {
      name: k,
      value: b[k],
      onChange: (e: { target: { value: string } }) => {
        s.touch();
        setB({ ...b, [k]: e.target.value });
      },
    };
    return (
      <label key={k}>
        <span>
          {w.basics[k]}
          {source && w.from[source] && <span className="muted"> · {w.from[source]}</span>}
        </span>
        {long ? <textarea rows={4} {...props} /> : <input type={k === "email" ? "email" : "text"} {...props} />}
      </label>
    );
  };
  return (
    <form
      className="settings profile-form"
      onSubmit={(e) => {
        e.preventDefault();
        s.save(withBasics(profile, b));
      }}
    >
      {field("name")}
      {field("email")}
      {field("phone")}
      {field("location")}
      {field("headline")}
      {field("summary", true)}
      <p className="form-actions">
        <Status lang={lang} {...s} label={saveLabel ?? w.save} />
      </p>
    </form>
  );
}

function ExperienceForm({ lang, profile, onSaved }: { lang: Lang; profile: Rec; onSaved: (s: OnboardingState) => void }) {
  const w = words[lang];
  const [p, setP] = useState<Rec>(profile);
  const [skills, setSkills] = useState(skillsOf(profile).join(", "));
  const [certs, setCerts] = useState(certificationsOf(profile).join(", "));
  const s = useSave(lang, onSaved);
  const edit = (next: Rec) => {
    s.touch();
    setP(next);
  };
  const roles = rolesOf(p);
  // A list of plain rows (schools, languages): one input per member.
  const rows = (key: ListKey, legend: string, addLabel: string, members: [string, string][]) => (
    <fieldset>
      <legend>{legend}</legend>
      {list(p[key], record).map((x, i) => (
        <div className="row" key={i} data-row={`${key}-${i}`}>
          {members.map(([member, label]) => (
            <label className="grow" key={member}>
              {label}
              <input name={`${key}-${member}-${i}`} value={text(x[member])} onChange={(e) => edit(withItem(p, key, i, { [member]: e.target.value }))} />
            </label>
          ))}
          <button type="button" className="link" data-action={`remove-${key}`} onClick={() => edit(withoutItem(p, key, i))}>
            {w.remove}
          </button>
        </div>
      ))}
      <button type="button" className="secondary" data-action={`add-${key}`} onClick={() => edit(withNewItem(p, key))}>
        {addLabel}
      </button>
    </fieldset>
  );
  return (
    <form
      className="settings profile-form"
      onSubmit={(e) => {
        e.preventDefault();
        s.save(withCertifications(withSkills(withoutBlankRows(cleanRoles(p)), splitList(skills)), splitList(certs)));
      }}
    >
      <fieldset>
        <legend>{w.roles}</legend>
        {roles.length === 0 && <p>{w.noRoles}</p>}
        {roles.map((r, i) => (
          <div className="role" key={i} data-role-index={i}>
            <div className="row">
              <label className="grow">
                {w.title}
                <TermInput kind="title" name={`title-${i}`} value={r.title} onChange={(v) => edit(withRole(p, i, { title: v }))} />
              </label>
              <label className="grow">
                {w.company}
                <input name={`company-${i}`} value={r.company} onChange={(e) => edit(withRole(p, i, { company: e.target.value }))} />
              </label>
            </div>
            <div className="row">
              <label>
                {w.where}
                <input value={r.location} onChange={(e) => edit(withRole(p, i, { location: e.target.value }))} />
              </label>
              <label>
                {w.start}
                <input value={r.start} onChange={(e) => edit(withRole(p, i, { start: e.target.value }))} />
              </label>
              <label>
                {w.end}
                <input value={r.end} disabled={r.current} onChange={(e) => edit(withRole(p, i, { end: e.target.value }))} />
              </label>
              <label className="check">
                <input
                  type="checkbox"
                  checked={r.current}
                  onChange={(e) => edit(withRole(p, i, e.target.checked ? { current: true, end: "" } : { current: false }))}
                />
                {w.current}
              </label>
            </div>
            <label>
              {w.highlights}
              <textarea
                rows={3}
                value={r.highlights.join("\n")}
                onChange={(e) => edit(withRole(p, i, { highlights: e.target.value.split("\n") }))}
              />
            </label>
            <button type="button" className="link" data-action="remove-role" onClick={() => edit(withoutItem(p, "experience", i))}>
              {w.removeRole}
            </button>
          </div>
        ))}
        <button type="button" className="secondary" data-action="add-role" onClick={() => edit(withNewItem(p, "experience"))}>
          {w.addRole}
        </button>
      </fieldset>
      {rows("education", w.schools, w.addSchool, [
        ["school", w.school],
        ["degree", w.degree],
        ["field", w.field],
        ["start", w.start],
        ["end", w.end],
      ])}
      {rows("languages", w.languages, w.addLanguage, [
        ["name", w.language],
        ["level", w.level],
      ])}
      <label>
        {w.skills}
        <TermInput
          kind="skill"
          name="skills"
          listMode
          value={skills}
          onChange={(v) => {
            s.touch();
            setSkills(v);
          }}
        />
      </label>
      <label>
        {w.certifications}
        <TermInput
          kind="certification"
          name="certifications"
          listMode
          value={certs}
          onChange={(v) => {
            s.touch();
            setCerts(v);
          }}
        />
      </label>
      <p>
        <Status lang={lang} {...s} label={w.save} />
      </p>
    </form>
  );
}

function AnswersForm({ lang, profile, onSaved }: { lang: Lang; profile: Rec; onSaved: (s: OnboardingState) => void }) {
  const w = words[lang];
  const [p, setP] = useState<Rec>(profile);
  const s = useSave(lang, onSaved);
  const answers = answersOf(p);
  return (
    <form
      className="settings profile-form"
      onSubmit={(e) => {
        e.preventDefault();
        s.save(p);
      }}
    >
      <h2>{w.answers}</h2>
      {answers.length === 0 && <p>{w.noAnswers}</p>}
      {answers.map((a) => (
        <label key={a.key} data-answer={a.key}>
          <span>
            {a.question || a.key}
            {a.optional && <span className="muted"> · {w.optional}</span>}
          </span>
          <textarea
            rows={2}
            name={`answer-${a.key}`}
            value={a.answer}
            onChange={(e) => {
              s.touch();
              setP(withAnswer(p, a.key, e.target.value));
            }}
          />
        </label>
      ))}
      <p>
        <Status lang={lang} {...s} label={w.save} />
      </p>
      {/* Read again once a save went through. */}
      <DefaultAnswers lang={lang} reload={Number(s.saved)} />
    </form>
  );
}

function Sources({
  lang,
  state,
  onState,
  onReopen,
}: {
  lang: Lang;
  state: OnboardingState;
  onState: (s: OnboardingState) => void;
  onReopen: () => void;
}) {
  const w = words[lang];
  const [again, setAgain] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const fail = (e: unknown) => setError(errorSentence(e, lang));
  // Reading a résumé needs the account; signed out, the sign-in is offered
  // in its place.
  const account = useAccount(fail);
  return (
    <div className="sources">
      <h2>{w.resume}</h2>
      <p data-source="resume">{state.hasResume ? w.hasResume : w.noResume}</p>
      {again && account && !account.signedIn ? (
        <NeedsAccount
          lang={lang}
          need="resume"
          onSignedIn={() => call<unknown>("GetState").then((v) => onState(onboardingState(v)), fail)}
        />
      ) : again ? (
        <ResumeImport lang={lang} onState={onState} />
      ) : (
        <p>
          <button type="button" className="secondary" data-action="import-again" onClick={() => setAgain(true)}>
            {w.importAgain}
          </button>{" "}
          {state.hasResume && (
            <button
              type="button"
              className="link"
              data-action="undo-import"
              onClick={() => {
                setError(null);
                call<unknown>("UndoResumeImport").then((v) => {
                  onState(onboardingState(v));
                  setMessage(w.undone);
                }, fail);
              }}
            >
              {w.undo}
            </button>
          )}
        </p>
      )}
      {message && <p role="status">{message}</p>}
      <h2>{w.linkedin}</h2>
      <p data-source="linkedin">{state.hasLinkedIn ? w.hasLinkedIn : w.noLinkedIn}</p>
      {account?.signedIn ? (
        <LinkedInImport lang={lang} onState={onState} onImported={() => undefined} />
      ) : (
        account && <p className="muted">{w.linkedInNeedsAccount}</p>
      )}
      <p>
        <button
          type="button"
          className="link"
          data-action="reopen-onboarding"
          onClick={() => {
            setError(null);
            call("ReopenOnboarding").then(onReopen, fail);
          }}
        >
          {w.reopen}
        </button>
      </p>
      <InlineError text={error} />
    </div>
  );
}

export type ProfileTab = "about" | "experience" | "answers" | "automation" | "sources";

// The profile's tabs. Each tab edits its own copy and saves the whole
// profile, so the state is read again when a tab opens.
export function Profile({ lang, tab, onReopen }: { lang: Lang; tab: ProfileTab; onReopen: () => void }) {
  const [state, setState] = useState<OnboardingState | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Bumped when a suggestion changed the saved profile, so the form shows it.
  const [version, setVersion] = useState(0);
  // Each tab's form starts from the profile as read when the tab opened, so
  // a change made elsewhere meanwhile is not saved over.
  const [loaded, setLoaded] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    call<unknown>("GetState").then(
      (v) => {
        if (!live) return;
        setState(onboardingState(v));
        setLoaded(tab);
      },
      (e) => live && setError(errorSentence(e, lang)),
    );
    return () => {
      live = false;
    };
  }, [lang, tab]);
  // Answers saved elsewhere (a live tab, a job's questions) change the
  // profile the answers tab shows: read it again.
  useEffect(() => {
    if (tab !== "answers") return;
    return onEvent("answers:changed", () =>
      call<unknown>("GetState").then(
        (v) => (setState(onboardingState(v)), setVersion((n) => n + 1)),
        (e) => setError(errorSentence(e, lang)),
      ),
    );
  }, [tab, lang]);
  if (!state || loaded !== tab) return <InlineError text={error} />;
  const key = tab;
  switch (tab) {
    case "about":
      return (
        <>
          <Suggestions
            lang={lang}
            profile={state.profile}
            onSaved={(s) => {
              setState(s);
              setVersion((n) => n + 1);
            }}
          />
          <AboutForm key={`${key}:${version}`} lang={lang} profile={state.profile} prefilled={state.prefilled} onSaved={setState} />
        </>
      );
    case "experience":
      return <ExperienceForm key={key} lang={lang} profile={state.profile} onSaved={setState} />;
    case "answers":
      return (
        <>
          <QuestionInbox lang={lang} onSaved={(s) => (setState(s), setVersion((n) => n + 1))} />
          <CommonAnswers lang={lang} profile={state.profile} onSaved={(s) => (setState(s), setVersion((n) => n + 1))} />
          <AnswersForm key={`${key}:${version}`} lang={lang} profile={state.profile} onSaved={setState} />
        </>
      );
    case "automation":
      return <Automation key={key} lang={lang} profile={state.profile} onSaved={setState} />;
    case "sources":
      return <Sources lang={lang} state={state} onState={setState} onReopen={onReopen} />;
  }
}
