// The job page.
#include "pipeline/job_detail.h"

#include "pipeline/service.h"
#include "store/job_records.h"

namespace kestrova::pipeline {

std::pair<JobDetail, base::Status> Service::getJob(const base::Context& ctx, std::string_view id) {
  JobDetail d;
  base::Result<store::JobRecord> rec = store::Job(*o_.Store, id);
  if (!rec) return {std::move(d), base::Fail(rec.error())};
  // The page shows the whole posting: a description still pending is read
  // now; when that fails the job shows as stored.
  if (rec->Job.DetailsPending && o_.EnsureDetails) {
    if (auto read = o_.EnsureDetails(ctx, *rec)) rec = std::move(*read);
  }
  std::vector<store::JobView> views{store::View(*rec, now())};
  refresh(views);
  d.View = std::move(views.front());
  d.DescriptionText = rec->Job.DescriptionText;
  d.Department = rec->Job.Department;
  d.EmploymentType = rec->Job.EmploymentType;
  d.CanRequestReasons = canRequestReasons(*rec);

  base::Result<std::optional<store::TailorDraft>> draft = store::GetTailorDraft(*o_.Store, id);
  if (!draft) return {std::move(d), base::Fail(draft.error())};
  d.TailorRenderPending = draft->has_value();
  base::Result<std::optional<store::Tailored>> tailored = store::GetTailored(*o_.Store, id);
  if (!tailored) return {std::move(d), base::Fail(tailored.error())};
  documentLanguages langs{.Tailored = std::move(*tailored)};
  base::Status lst = loadDocumentLanguages(langs, *rec);
  d.Tailored = std::move(langs.Tailored);
  d.JobLanguage = std::move(langs.JobLanguage);
  d.DocumentLanguage = std::move(langs.DocumentLanguage);
  d.Translations = std::move(langs.Translations);
  d.PendingLanguages = std::move(langs.PendingLanguages);
  if (!lst) return {std::move(d), lst};

  base::Result<std::vector<store::ApplyRun>> runs = store::ApplyRuns(*o_.Store, id);
  if (!runs) return {std::move(d), base::Fail(runs.error())};
  d.ApplyRuns = std::move(*runs);
  // The dry run a send from the window uses is the one reviewed: it shows
  // the form as a send from it types it.
  base::Result<std::optional<store::ApplyRun>> reviewed = store::LatestFilledDryRun(*o_.Store, id);
  if (!reviewed) return {std::move(d), base::Fail(reviewed.error())};
  for (store::ApplyRun& run : d.ApplyRuns) {
    if (!*reviewed || run.ID != (*reviewed)->ID) continue;
    if (base::Status st = showReview(ctx, run); !st) return {std::move(d), st};
    showKept(ctx, run);
    if (!run.KeptOpen && o_.Applier != nullptr) run.KeptGone = o_.Applier->KeptGone(run.JobID, run.ID);
    break;
  }
  return {std::move(d), base::Ok()};
}

base::Result<JobDetail> Service::GetJob(const base::Context& ctx, std::string_view id) {
  auto [d, st] = getJob(ctx, id);
  if (!st) return base::Fail(st.error());
  return std::move(d);
}

}  // namespace kestrova::pipeline
