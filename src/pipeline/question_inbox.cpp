// The question inbox and answers on demand.
#include "pipeline/question_inbox.h"

#include <map>
#include <set>

#include "base/text.h"
#include "i18n/i18n.h"
#include "pipeline/review_drafts.h"
#include "pipeline/service.h"
#include "store/apply_runs.h"
#include "store/job_list.h"
#include "store/tailored.h"
#include "store/tracker.h"

namespace kestrova::pipeline {

apply::FieldResult fillerField(const store::FieldResult& f) {
  return apply::FieldResult{.Label = f.Label,
                            .FieldType = f.FieldType,
                            .Value = f.Value,
                            .Source = f.Source,
                            .Required = f.Required,
                            .NeedsReview = f.NeedsReview,
                            .Err = f.Err,
                            .Intent = f.Intent,
                            .Key = f.Key,
                            .Options = f.Options,
                            .Country = f.Country,
                            .Currency = f.Currency,
                            .Company = f.Company,
                            .Ref = {},
                            .Step = f.Step,
                            .Ordinal = f.Ordinal};
}

bool reviewWaits(std::string_view status, bool clicked) {
  return !clicked && status != store::StatusApplied && status != store::StatusApplying;
}

base::Result<QuestionInbox> Service::QuestionInbox(const base::Context& ctx) {
  TRY_ASSIGN(profile::Profile p, o_.Profiles(ctx));
  store::JobFilter filter;
  filter.WithDryRun = true;
  filter.Sort = "score";
  TRY_ASSIGN(store::JobPage page, store::ListJobs(*o_.Store, filter));
  // Every job whose review may be sent, whatever its status: a job added
  // by hand, or one never queued, points to this inbox from its review as
  // a queued one does. One that may have been sent is not sent again from
  // its review.
  std::erase_if(page.Items, [](const store::JobView& v) { return !reviewWaits(v.Status, v.MayHaveBeenSent); });
  std::vector<apply::InboxRun> inboxRuns;
  for (const store::JobView& v : page.Items) {
    // The run the job's review shows and a send is made from: the newest
    // one without an error whose review still stands. A newer run that
    // stopped, or one whose review no longer counts, asks nothing: no
    // review shows it.
    TRY_ASSIGN(std::optional<store::ApplyRun> shown, store::LatestFilledDryRun(*o_.Store, v.ID));
    if (!shown) continue;
    store::ApplyRun& run = *shown;
    // What a read of the kept form took from it stands in the review as
    // the send takes it: the inbox asks none of it again. A required field
    // the send's page asked for is asked here too: the review sends the
    // user here to answer it.
    TRY_ASSIGN(std::vector<store::Draft> drafts, store::Drafts(*o_.Store, run.JobID));
    if (std::optional<keptReads> reads = keptReadsOf(run.JobID, run.ID)) {
      for (store::Draft& d : readDrafts(*reads)) drafts.push_back(std::move(d));
      layReads(run, drafts, *reads);
    }
    overlayDrafts(run, drafts);
    apply::InboxRun in;
    in.Job.ID = v.ID;
    in.Job.Source = v.Source;
    in.Job.Company = v.Company;
    in.Job.Title = v.Title;
    in.Job.Location = v.Location;
    in.Job.WorkMode = v.WorkMode;
    in.Job.URL = v.URL;
    in.Job.ApplyURL = v.ApplyURL;
    in.Job.Compensation = v.Compensation;
    for (const store::FieldResult& f : run.Fields) in.Fields.push_back(fillerField(f));
    in.Live = run.Live;
    inboxRuns.push_back(std::move(in));
  }

  pipeline::QuestionInbox out;
  out.Questions = apply::Inbox(inboxRuns, p);
  std::set<std::string> asked;
  for (const apply::InboxQuestion& q : out.Questions) asked.insert(q.JobIDs.begin(), q.JobIDs.end());
  std::erase_if(page.Items, [&](const store::JobView& v) { return !asked.contains(v.ID); });
  refresh(page.Items);
  out.Jobs = std::move(page.Items);
  return out;
}

base::Result<std::vector<apply::FieldAnswer>> Service::AnswersNow(
    const base::Context& ctx, std::string_view jobID,
    const std::vector<store::FieldResult>& fields) {
  TRY_ASSIGN(profile::Profile p, o_.Profiles(ctx));
  jobs::Job job;
  std::vector<store::Draft> drafts;
  if (!jobID.empty()) {
    TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, jobID));
    job = std::move(rec.Job);
    TRY_ASSIGN(drafts, store::Drafts(*o_.Store, jobID));
  }
  std::vector<apply::FieldResult> in;
  in.reserve(fields.size());
  for (const store::FieldResult& f : fields) {
    apply::FieldResult r = fillerField(f);
    r.Step = 0;
    in.push_back(std::move(r));
  }
  std::vector<apply::FieldAnswer> out = apply::AnswersNow(in, p, job);
  // An answer given for this very job (the inbox's answer to a question
  // its company alone is asked, say) is its draft: where the profile gives
  // none, that is what the job's review shows and its send types.
  const draftFinder draftOf = draftLookup(drafts);
  for (size_t i = 0; i < out.size() && i < fields.size(); ++i) {
    if (out[i].Answered || fields[i].FieldType == "file") continue;
    std::optional<store::Draft> d = draftOf(fields[i]);
    if (!d || d->Blank || base::TrimSpace(d->Value).empty()) continue;
    out[i] = apply::FieldAnswer{.Answered = true, .Value = std::string(base::TrimSpace(d->Value))};
  }
  return out;
}

base::Result<Draft> Service::DraftAnswer(const base::Context& ctx, DraftRequest request) {
  const std::string question = base::TrimSpace(request.Question);
  if (question.empty()) {
    return base::Fail(base::Error::New(
        std::string(i18n::T("no question to draft", "n\u00e3o h\u00e1 pergunta para responder"))));
  }
  TRY_ASSIGN(profile::Profile p, o_.Profiles(ctx));
  tasks::AnswerQuestionRequest ask;
  ask.Profile = std::move(p);
  ask.Question = question;
  ask.FieldType = request.FieldType.empty() ? std::string("textarea") : request.FieldType;
  ask.Options = std::move(request.Options);
  ask.MaxLength = request.MaxLength;
  if (!request.JobID.empty()) {
    TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, request.JobID));
    ask.Job = std::move(rec.Job);
    // The answer is still worth having without the tailored résumé.
    base::Result<std::optional<store::Tailored>> t = store::GetTailored(*o_.Store, request.JobID);
    if (t && t->has_value()) ask.Resume = (*t)->Resume;
  }
  TRY_ASSIGN(tasks::AnswerQuestionResponse got, Answer(ctx, std::move(ask)));
  return Draft{.Answer = base::TrimSpace(got.Answer), .NeedsReview = got.NeedsReview};
}

}  // namespace kestrova::pipeline
