// Résumé preparation before an application: the job tailored anew, or the
// profile's own résumé chosen for it (no letter).
#include "pipeline/service.h"
#include "store/job_status.h"

namespace kestrova::pipeline {

// Gives the job a fresh set of documents, by AI or straight from the profile, and leaves the job's
// status to the caller. It refuses a job being sent, already sent or already in preparation.
base::Result<store::Tailored> Service::PrepareResume(const base::Context& ctx, std::string_view id,
                                                     std::string_view choice) {
  if (choice != "tailor" && choice != "default") {
    return base::Fail(base::Error::New("pipeline: invalid resume choice"));
  }
  store::JobRecord rec;
  std::function<void()> release;
  {
    // Held from the load to the insert, so two calls can't both find the job free and both start.
    std::lock_guard lock(reviewMu_);
    TRY_ASSIGN(rec, store::Job(*o_.Store, id));
    if (rec.Status == store::StatusApplying || rec.Status == store::StatusApplied ||
        rec.SubmitClickedAt) {
      return base::Fail(base::Error::New(
          "pipeline: cannot replace a resume for an application already sent or being sent"));
    }
    if (reviewPending_.contains(rec.Job.ID) || !tailorActivity(rec.Job.ID).empty()) {
      return base::Fail(ErrPrepInProgress);
    }
    reviewPending_.insert(rec.Job.ID);
    release = trackTailoring({rec.Job.ID}, true);
  }
  // Takes the marks back on success and failure alike. Its references point at rec and release,
  // which are declared earlier and so outlive it.
  struct unmark {
    Service* s;
    const std::string& id;
    std::function<void()>& release;
    ~unmark() {
      {
        // This inner block ends the lock before release and changed run, so neither is called with
        // reviewMu_ held.
        std::lock_guard lock(s->reviewMu_);
        s->reviewPending_.erase(id);
      }
      release();
      s->changed();
    }
  } guard{this, rec.Job.ID, release};

  if (!o_.Profiles) return base::Fail(base::Error::New("pipeline: no profile source"));
  TRY_ASSIGN(profile::Profile p, o_.Profiles(ctx));
  if (choice == "tailor") return tailor(ctx, nullptr, p, rec);
  return shareDocumentWork(ctx, rec.Job.ID, "", [&]() -> base::Result<store::Tailored> {
    resume::Resume r = resume::FromProfile(p);
    TRY_ASSIGN(store::Tailored t, renderDocuments(ctx, rec, r, "", now(), ""));
    t.Untailored = true;
    // Tells a résumé the user picked from one merely left untailored; ensureTailored keeps it when
    // the job is queued.
    t.DefaultChosen = true;
    TRY(store::SaveTailored(*o_.Store, rec.Job.ID, t));
    return t;
  });
}

}  // namespace kestrova::pipeline
