// The Find recruiters tab: a recruiter added by hand gets a drafted note,
// and an application's follow-up view shows who posted the job and the
// drafts made for it, with a note and a message drafted together for the
// poster or a recruiter of its company.
import { useCallback, useEffect, useState } from "react";
import { call, callWithFailure } from "../../lib/calls";
import { errorSentence, type Lang } from "../../lib/errors";
import { InlineError } from "../shared/InlineError";
import type { SectionProps } from "./linkedin-types";
import { RecruiterSearch } from "./LinkedInReads";
import {
  draftOf,
  followUpOf,
  type JobFollowUp,
  linkedInAddressOK,
  type OutreachDraft,
  type Recruiter,
  RecruiterCompanyMax,
  RecruiterHeadlineMax,
  RecruiterNameMax,
} from "./linkedin-data";
import { linkedInText, shownDate } from "./linkedin-text";

interface AppliedJob {
  jobId: string;
  title: string;
  company: string;
}

const empty: Recruiter = { name: "", headline: "", company: "", profileUrl: "" };

// The recruiter's four details; submit gets them as typed (the program
// cleans them). headlineRequired: the job follow-up supplies "Recruiter".
function RecruiterForm({
  lang,
  initial,
  headlineRequired,
  submitLabel,
  submit,
  formName,
}: {
  lang: Lang;
  initial: Recruiter;
  headlineRequired: boolean;
  submitLabel: string;
  submit: (r: Recruiter) => Promise<unknown>;
  formName: string;
}) {
  const t = linkedInText[lang];
  const [r, setR] = useState(initial);
  const [busy, setBusy] = useState(false);
  useEffect(() => setR(initial), [initial]);
  const set = (k: keyof Recruiter, v: string) => setR((x) => ({ ...x, [k]: v }));
  const addressOK = linkedInAddressOK(r.profileUrl);
  const ready = r.name.trim() !== "" && (!headlineRequired || r.headline.trim() !== "") && addressOK && !busy;
  return (
    <form
      className="recruiter-form"
      data-form={formName}
      onSubmit={(e) => {
        e.preventDefault();
        if (!ready) return;
        setBusy(true);
        submit(r).then(
          () => {
            setBusy(false);
            setR(initial);
          },
          () => setBusy(false),
        );
      }}
    >
      <label>
        {t.name}
        <input name="name" maxLength={RecruiterNameMax} value={r.name} onChange={(e) => set("name", e.target.value)} />
      </label>
      <label>
        {t.headline}
        <input name="headline" maxLength={RecruiterHeadlineMax} value={r.headline} onChange={(e) => set("headline", e.target.value)} />
      </label>
      <label>
        {t.company}
        <input name="company" maxLength={RecruiterCompanyMax} value={r.company} onChange={(e) => set("company", e.target.value)} />
      </label>
      <label>
        {t.profileUrl}
        <input name="profileUrl" type="url" value={r.profileUrl} onChange={(e) => set("profileUrl", e.target.value)} />
      </label>
      {!addressOK && (
        <p className="hint" data-hint="address">
          {t.badAddress}
        </p>
      )}
      <button type="submit" data-action={`submit-${formName}`} disabled={!ready}>
        {busy ? t.drafting : submitLabel}
      </button>
    </form>
  );
}

export function LinkedInRecruiters({ lang }: SectionProps) {
  const t = linkedInText[lang];
  const [error, setError] = useState<string | null>(null);
  const [made, setMade] = useState<OutreachDraft | null>(null);
  const fail = useCallback(
    (e: unknown) => {
      setError(errorSentence(e, lang));
      throw e;
    },
    [lang],
  );
  const draft = (r: Recruiter) => {
    setError(null);
    setMade(null);
    return callWithFailure<unknown>("DraftOutreach", r.name, r.headline, r.company, r.profileUrl).then((v) => setMade(draftOf(v)), fail);
  };
  return (
    <div className="linkedin-recruiters">
      <RecruiterSearch lang={lang} />
      <section aria-label={t.addRecruiter}>
        <h2>{t.addRecruiter}</h2>
        <RecruiterForm lang={lang} initial={empty} headlineRequired submitLabel={t.draftNote} submit={draft} formName="recruiter" />
        <InlineError text={error} />
        {made && (
          <p role="status" data-made={made.id}>
            {t.drafted(made.recruiter.name)}
          </p>
        )}
      </section>
      <JobFollowUps lang={lang} />
    </div>
  );
}

function JobFollowUps({ lang }: { lang: Lang }) {
  const t = linkedInText[lang];
  const [jobs, setJobs] = useState<AppliedJob[] | null>(null);
  const [jobId, setJobId] = useState("");
  const [view, setView] = useState<JobFollowUp | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [to, setTo] = useState<Recruiter>(empty);

  useEffect(() => {
    call<unknown>("ListApplications").then(
      (v) =>
        setJobs(
          (Array.isArray(v) ? v : []).map((a) => {
            const o = (a ?? {}) as Record<string, unknown>;
            return { jobId: String(o.jobId ?? ""), title: String(o.title ?? ""), company: String(o.company ?? "") };
          }),
        ),
      (e) => setError(errorSentence(e, lang)),
    );
  }, [lang]);

  const load = useCallback(
    (id: string) => {
      if (!id) {
        setView(null);
        return;
      }
      call<unknown>("GetJobFollowUp", id).then(
        (v) => setView(followUpOf(v)),
        (e) => setError(errorSentence(e, lang)),
      );
    },
    [lang],
  );
  useEffect(() => load(jobId), [jobId, load]);
  // A new job starts with a form for a recruiter of its company.
  useEffect(() => setTo({ ...empty, company: view?.company ?? "" }), [view?.jobId, view?.company]);

  const draftBoth = (r: Recruiter) => {
    setError(null);
    return callWithFailure<unknown>("DraftJobOutreach", r.name, r.headline, r.company, r.profileUrl, jobId).then(
      () => load(jobId),
      (e) => {
        setError(errorSentence(e, lang));
        throw e;
      },
    );
  };

  return (
    <section className="linkedin-job-followup" aria-label={t.jobFollowUp}>
      <h2>{t.jobFollowUp}</h2>
      {jobs && jobs.length === 0 ? (
        <p data-empty="applications">{t.noApplications}</p>
      ) : (
        <label>
          {t.application}
          <select name="application" value={jobId} onChange={(e) => setJobId(e.target.value)}>
            <option value="">{t.pickApplication}</option>
            {jobs?.map((j) => (
              <option key={j.jobId} value={j.jobId}>
                {j.title} — {j.company}
              </option>
            ))}
          </select>
        </label>
      )}
      <InlineError text={error} />
      {view && (
        <div data-followup={view.jobId}>
          <p data-field="applied">{view.applied && view.appliedAt ? t.appliedOn(shownDate(view.appliedAt, lang)) : t.notApplied}</p>
          <div data-field="poster">
            <h3>{t.poster}</h3>
            {view.poster ? (
              <p>
                {view.poster.name}
                {view.poster.headline && ` · ${view.poster.headline}`}{" "}
                <button
                  type="button"
                  data-action="use-poster"
                  onClick={() =>
                    setTo({ name: view.poster!.name, headline: view.poster!.headline, company: view.company, profileUrl: view.poster!.profileUrl })
                  }
                >
                  {t.usePoster}
                </button>
              </p>
            ) : (
              <p>{t.noPoster}</p>
            )}
          </div>
          <h3>{t.recruiterHint}</h3>
          <RecruiterForm lang={lang} initial={to} headlineRequired={false} submitLabel={t.draftBoth} submit={draftBoth} formName="job-recruiter" />
          <h3>{t.jobDrafts}</h3>
          <ul>
            {view.drafts.map((d) => (
              <li key={d.id} data-job-draft={d.id}>
                {d.recruiter.name} · {t.statuses[d.status] ?? d.status}
              </li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}
