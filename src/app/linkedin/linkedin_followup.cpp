// Follow-ups after applying: the follow-up view of one job, a note and a
// message drafted together for the job's poster or a recruiter of its
// company, editing the message, and when a message may be opened.
#include "api/ops_tasks.h"
#include "app/app.h"
#include "app/linkedin/linkedin_limits.h"
#include "app/linkedin/linkedin_outreach.h"
#include "app/linkedin/linkedin_pause.h"
#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "store/job_records.h"
#include "store/stages.h"

namespace kestrova::app {

namespace {

// Carries a job follow-up from reading to sending. GetJobFollowUp gathers what is stored about the
// job. DraftJobOutreach builds a request from outreachJob, the merged profile and the recruiter,
// and saves the returned note and message as one draft. OpenOutreachMessage later starts an assist
// step for such a draft, once its status shows an accepted invitation. The draft is the shared
// state: pendingMessages and OpenOutreachMessage both test its Status, Message and MessagedAt, and
// a confirmed send is recorded through SetOutreachMessaged.
constexpr size_t kJobTextMax = 200;
constexpr size_t kReasonMax = 400;
constexpr size_t kReasonsSent = 8;

// Takes the local calendar day, so an application made late in the evening keeps the user's own
// date and not the UTC one.
std::string yearMonthDay(const base::Time& t) {
  const base::Time local = t.Local();
  return base::Sprintf("%04d-%02d-%02d", local.Year(), static_cast<int64_t>(local.Month()),
                       static_cast<int64_t>(local.Day()));
}

}  // namespace

// A reply or an interview implies that the invitation was accepted, so those statuses count too.
// Other text, an unknown status included, gives false.
bool acceptedForMessaging(std::string_view status) {
  return status == "accepted" || status == "replied" || status == "interviewing";
}

// Keeps the order of drafts. A draft with no job is left out even if its message is unsent, and a
// message of only whitespace does not count.
std::vector<int64_t> pendingMessages(const std::vector<store::OutreachDraft>& drafts) {
  std::vector<int64_t> out;
  for (const store::OutreachDraft& d : drafts) {
    if (acceptedForMessaging(d.Status) && !d.Job.JobID.empty() &&
        !base::TrimSpace(d.Message).empty() && !d.MessagedAt) {
      out.push_back(d.ID);
    }
  }
  return out;
}

// The message has already gone out when this runs. If recording it fails, the step ends as an
// error, but the text still opens by saying that it was sent.
stepEnd messageSentEnd(const base::Status& recorded) {
  if (!recorded) {
    return {"error", std::string(i18n::T("Sent on LinkedIn, but couldn't record it here: ",
                                         "Enviado no LinkedIn, mas não foi possível registrar aqui: ")) +
                         recorded.error().Message()};
  }
  return {"sent", std::string(i18n::T("You sent your message on LinkedIn.",
                                      "Você enviou sua mensagem no LinkedIn."))};
}

base::Result<JobFollowUp> App::GetJobFollowUp(std::string job_id) {
  return entered<JobFollowUp>([&](store::Store& st) -> base::Result<JobFollowUp> {
    // An unknown job fails the whole view, unlike a missing application below, which is a normal
    // answer.
    TRY_ASSIGN(store::JobRecord job, store::Job(st, job_id));
    JobFollowUp view{.JobID = job_id, .Title = job.Job.Title, .Company = job.Job.Company};
    base::Result<store::Application> application = store::GetApplication(st, job_id);
    if (application) {
      // ErrNotFound leaves Applied false. Any other failure ends the call, so a store error is not
      // shown as a job the user did not apply to.
      view.Applied = true;
      view.AppliedAt = application->AppliedAt;
    } else if (!base::Is(application.error(), store::ErrNotFound)) {
      return base::Fail(application.error());
    }
    TRY_ASSIGN(view.Poster, store::GetJobPoster(st, job_id));
    TRY_ASSIGN(std::vector<store::OutreachDraft> drafts, store::OutreachDraftsForJob(st, job_id));
    view.Drafts = drafts;
    return view;
  });
}

// Builds two views of one job: out.job goes to the backend, and out.link is stored with the draft.
// The link reuses the cut title and company, so the draft records the same words the request
// carried.
base::Result<App::outreachJobLink> App::outreachJob(std::string_view job_id) {
  return entered<outreachJobLink>([&](store::Store& st) -> base::Result<outreachJobLink> {
    base::Result<store::JobRecord> job = store::Job(st, job_id);
    if (!job) {
      if (base::Is(job.error(), store::ErrNotFound)) {
        return base::Fail(i18n::E("that job is gone", "essa vaga não existe mais"));
      }
      return base::Fail(job.error());
    }
    outreachJobLink out;
    out.job.Title = cutTo(squash(job->Job.Title), kJobTextMax);
    out.job.Company = cutTo(squash(job->Job.Company), kJobTextMax);
    if (out.job.Title.empty() || out.job.Company.empty()) {
      return base::Fail(i18n::E("the job needs a title and a company first",
                                "a vaga precisa de um cargo e uma empresa primeiro"));
    }
    for (const std::string& reason : job->Reasons) {
      // Counts the reasons kept, not those read, so blank ones do not use up a place: of 3 blank
      // and 10 real reasons, the first 8 real ones are sent.
      if (out.job.FitReasons.size() >= kReasonsSent) break;
      std::string r = cutTo(squash(reason), kReasonMax);
      if (!r.empty()) out.job.FitReasons.push_back(std::move(r));
    }
    base::Result<store::Application> application = store::GetApplication(st, job_id);
    if (application) {
      out.job.Applied = true;
      // A zero time leaves AppliedOn empty while Applied stays true, so no made-up date goes out.
      if (!application->AppliedAt.IsZero()) out.job.AppliedOn = yearMonthDay(application->AppliedAt);
    } else if (!base::Is(application.error(), store::ErrNotFound)) {
      return base::Fail(application.error());
    }
    out.link = store::OutreachJob{
        .JobID = std::string(job_id), .Title = out.job.Title, .Company = out.job.Company};
    return out;
  });
}

// The recruiter is checked and the job loaded before assist begins, so bad input or a missing job
// costs no backend call. Nothing is stored until the backend has answered with a note that is not
// empty.
base::Result<OutreachDraft> App::DraftJobOutreach(std::string name, std::string headline,
                                                  std::string company, std::string profile_url,
                                                  std::string job_id) {
  if (base::TrimSpace(headline).empty()) headline = "Recruiter";
  TRY_ASSIGN(tasks::Recruiter recruiter, cleanRecruiter(name, headline, company, profile_url));
  TRY_ASSIGN(outreachJobLink job, outreachJob(job_id));
  // A recruiter given without a company is taken to work at the job's company.
  if (recruiter.Company.empty()) recruiter.Company = job.job.Company;
  return assist<OutreachDraft>([&](const base::Context& ctx) -> base::Result<OutreachDraft> {
    onboarding::Service* o = onboardingService();
    if (o == nullptr) return base::Fail(errStillStarting());
    TRY_ASSIGN(onboarding::Service::Merged m, o->merged());
    if (m.layers.empty()) return base::Fail(errNoProfile());
    std::shared_ptr<api::Client> client = backendClient();
    base::Result<tasks::DraftOutreachResponse> answer =
        api::DraftOutreach(*client, ctx,
                           tasks::DraftOutreachRequest{.Profile = m.working,
                                                       .Recruiter = recruiter,
                                                       .Kind = "applied",
                                                       .Job = job.job});
    if (!answer) {
      return base::Fail(i18n::Errorf("draft outreach note: %w",
                                     "escrever a nota para o recrutador: %w", answer.error()));
    }
    // Recorded as soon as the backend has answered, before the note is checked, so an empty note
    // still counts as usage.
    recordUsage("draft_outreach");
    std::string note = cutTo(base::TrimSpace(answer->Note), kNoteMax);
    if (note.empty()) {
      return base::Fail(base::Error::New("draft outreach note: the backend returned an empty note"));
    }
    // Unlike the note, an empty message is accepted. The draft is saved, pendingMessages skips it
    // and OpenOutreachMessage refuses to open it.
    std::string message = cutTo(base::TrimSpace(answer->Message), kMessageMax);
    base::Result<store::OutreachDraft> saved = store::AddOutreachDraftFor(
        *snapshot().store, recruiter, note,
        store::OutreachExtra{.Job = job.link, .Kind = "applied", .Message = message}, base::Now());
    if (!saved) return base::Fail(base::Errorf("save outreach draft: %w", saved.error()));
    return *saved;
  });
}

base::Result<LinkedInAssist> App::OpenOutreachMessage(int64_t draft_id) {
  return entered<LinkedInAssist>([&](store::Store& st) -> base::Result<LinkedInAssist> {
    TRY_ASSIGN(store::OutreachDraft draft, draftForStep(st, draft_id));
    const std::string& who = draft.Recruiter.Name;
    // These refusals come before the task is built, so a refused draft starts no step and logs no
    // event.
    if (!acceptedForMessaging(draft.Status)) {
      return base::Fail(i18n::Errorf("send the message once %s has accepted your invitation",
                                     "envie a mensagem depois que %s aceitar seu convite", who));
    }
    if (base::TrimSpace(draft.Message).empty()) {
      return base::Fail(i18n::Errorf("there is no message drafted for %s",
                                     "não há mensagem escrita para %s", who));
    }
    if (draft.MessagedAt) {
      return base::Fail(i18n::Errorf("you already sent %s this message",
                                     "você já enviou essa mensagem para %s", who));
    }
    linkedin::Task task;
    task.Kind = "message";
    task.Text = draft.Message;
    task.ProfileURL = draft.Recruiter.ProfileURL;
    task.Name = draft.Recruiter.Name;
    TRY(linkedin::CheckTask(task));
    // This early test only gives a quick refusal and logs nothing; the one inside admit decides.
    TRY(messageAdmit(st, base::Now()));
    AssistStep step;
    step.Kind = "outreach";
    step.Key = "message";
    step.DraftID = draft_id;
    store::Store* s = &st;
    // Run again under the runner's lock with the opening it logs, so two
    // steps cannot both pass the gap.
    assistCheck admit = [s, draft_id]() -> base::Status {
      // One time serves both the test and the event, so the logged opening carries the very moment
      // that was admitted.
      const base::Time now = base::Now();
      TRY(messageAdmit(*s, now));
      return store::AddOutreachEvent(*s, draft_id, "opened", "assist", now);
    };
    // Sending the message leaves the draft's status as it is.
    assistWork work = [s, draft_id](const linkedin::Outcome& o) -> stepEnd {
      // An empty stepEnd leaves the ending to the runner. The draft is marked only after a
      // confirmed send, so after any other end it can be opened again.
      if (o.Kind != "submitted") return {};
      return messageSentEnd(store::SetOutreachMessaged(*s, draft_id, base::Now()));
    };
    TRY(startAssist(std::move(step), std::move(work), {std::move(admit)}, std::move(task)));
    return assistState();
  });
}

}  // namespace kestrova::app
