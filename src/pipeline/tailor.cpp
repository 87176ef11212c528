// Tailoring one job: the AI's résumé and letter kept as a draft, rendered
// into the job's folder, stored as its tailoring; the single flight of a
// job's document work and the tailoring activity the job lists show.
#include <algorithm>
#include <exception>
#include <future>
#include <optional>

#include "base/files.h"
#include "base/format.h"
#include "base/text.h"
#include "pipeline/service.h"
#include "pipeline/triage.h"
#include "render/document.h"
#include "store/job_status.h"

namespace kestrova::pipeline {

namespace {
// Statuses a tailoring by hand moves to "tailored" (or "tailor_failed").
constexpr std::string_view kRetailorable[] = {store::StatusNew,     store::StatusScored,
                                              store::StatusFailed,  store::StatusSkipped,
                                              store::StatusFiltered, store::StatusTailorFailed};
// A status outside the list, such as queued or applied, stays as it is: the job gets its documents
// but does not move.
bool retailorable(std::string_view status) {
  return std::find(std::begin(kRetailorable), std::end(kRetailorable), status) !=
         std::end(kRetailorable);
}

bool blank(std::string_view text) { return base::TrimSpace(text).empty(); }

// Language counts as well, so a résumé with nothing but a language set is not empty.
// ensureTailoredOnce uses this to tell a stored tailoring without content from a real one.
bool emptyResume(const resume::Resume& r) {
  return r.Name.empty() && r.Headline.empty() && r.Summary.empty() && r.Contact.Email.empty() &&
         r.Contact.Phone.empty() && r.Contact.Location.empty() && r.Contact.Links.empty() &&
         r.Experience.empty() && r.Education.empty() && r.Skills.empty() && r.Languages.empty() &&
         r.Certs.empty() && r.Keywords.empty() && r.Language.empty();
}
}  // namespace

// Work on one job in two languages gets two keys and can run side by side. The default documents
// use an empty language, so job "x" has the key "|x" there and "pt-BR|x" in Portuguese.
std::string Service::tailorFlightKey(std::string_view id, std::string_view language) {
  // The language comes first and holds no "|", so no two keys meet.
  return std::string(language) + "|" + std::string(id);
}

// Counts holds per job instead of setting a flag, since several callers may hold one job at once.
// With two holds on a job, the first release takes its count from 2 to 1 and the job still shows
// as busy; the second removes the entry. The returned function captures this, so it must not be
// called after the service is gone.
std::function<void()> Service::trackTailoring(const std::vector<std::string>& ids, bool active) {
  {
    std::lock_guard lock(tailorActivityMu_);
    auto& counts = active ? tailorActive_ : tailorPending_;
    for (const std::string& id : ids) ++counts[id];
  }
  // Called after the lock is released, so whatever it sets off can take the mutex itself.
  changed();
  // Shared by all copies of the returned function, as std::function copies its target; a flag held
  // by value would let each copy release once.
  auto released = std::make_shared<std::atomic<bool>>(false);
  return [this, ids, active, released] {
    if (released->exchange(true)) return;
    {
      std::lock_guard lock(tailorActivityMu_);
      auto& counts = active ? tailorActive_ : tailorPending_;
      for (const std::string& id : ids) {
        auto it = counts.find(id);
        if (it != counts.end() && --it->second <= 0) counts.erase(it);
      }
    }
    changed();
  };
}

namespace {
// Runs the release on every way out of a scope, early TRY returns and exceptions included. The
// check matters because calling an empty std::function throws, and a throw out of a destructor
// ends the program.
struct releaseOnExit {
  std::function<void()> release;
  ~releaseOnExit() {
    if (release) release();
  }
};
}  // namespace

// Runs work as the single flight for this job and language; a caller that arrives meanwhile waits
// and gets the same result, and its own work is not run. An exception is turned into an error for
// the waiters and thrown again in the caller whose work it was.
base::Result<store::Tailored> Service::shareDocumentWork(const base::Context& ctx,
                                                         const std::string& id,
                                                         std::string_view language,
                                                         const documentWork& work) {
  std::exception_ptr mine;
  auto out = tailorFlights_.Do(ctx, tailorFlightKey(id, language),
                               [&]() -> base::Result<store::Tailored> {
                                 try {
                                   return work();
                                 } catch (...) {
                                   // Waiters learn the work ended; the
                                   // exception goes on from its own thread.
                                   mine = std::current_exception();
                                   return base::Fail(ErrTailoringInterrupted);
                                 }
                               });
  // Set just in the caller whose lambda ran, because mine is a local of that call. Waiters go on
  // to the error below.
  if (mine) std::rethrow_exception(mine);
  if (!out) return base::Fail(out.error());
  return out->result;
}

// Gives a child context that ends after d, a function that releases it early, and a flag telling
// the two apart.
Service::limited Service::withLimit(const base::Context& ctx, base::Duration d) {
  auto [child, cancel] = base::WithCancelCause(ctx);
  auto expired = std::make_shared<std::atomic<bool>>(false);
  Clock::StopFunc stop_timer = clock().After(d, [cancel, expired] {
    // Set before the cancel, so code woken by the cancellation already sees that time ran out.
    expired->store(true);
    cancel(base::DeadlineExceeded);
  });
  base::CancelCauseFunc cancel_copy = cancel;
  return limited{child,
                 [stop_timer, cancel_copy] {
                   stop_timer();
                   cancel_copy(base::Canceled);
                 },
                 expired};
}

// Renders everything in memory first, then writes the files and returns a record that is not yet
// stored. Source, Untailored and DefaultChosen are left at their defaults for the caller to fill
// in before saving.
base::Result<store::Tailored> Service::renderDocuments(const base::Context& ctx,
                                                       const store::JobRecord& rec,
                                                       const resume::Resume& r,
                                                       std::string_view letter,
                                                       const base::Time& created,
                                                       std::string_view language) {
  const std::string& id = rec.Job.ID;
  if (o_.Renderer == nullptr) {
    return base::Fail(renderError(base::Errorf("render resume %s: %w", id, ErrNoRenderer)));
  }
  bool has_letter = !blank(letter);
  // The letter prints in a tab of its own while the résumé prints.
  std::future<base::Result<std::string>> letter_job;
  if (has_letter) {
    render::Options opts{.PaperSize = render::PaperFor(r.Contact.Location), .Language = r.Language};
    // opts is copied because it ends with this block; the rest is captured by reference and
    // outlives the task. Should the résumé call throw, the future's destructor still waits for the
    // task, so those references stay valid.
    letter_job = std::async(std::launch::async, [&, opts] {
      return o_.Renderer->CoverLetter(ctx, r.Name, r.Contact, letter, opts);
    });
  }
  auto files = o_.Renderer->Resume(ctx, r);
  std::optional<base::Result<std::string>> pdf;
  // Collected before the résumé's result is checked, so both renderings have ended by then. If
  // both fail, the résumé's error is the one reported.
  if (has_letter) pdf.emplace(letter_job.get());
  if (!files) return base::Fail(renderError(base::Errorf("render resume %s: %w", id, files.error())));
  std::string letter_pdf;
  if (pdf) {
    if (!*pdf) {
      return base::Fail(renderError(base::Errorf("render cover letter %s: %w", id, pdf->error())));
    }
    letter_pdf = std::move(**pdf);
  }
  // Nothing is written before both renderings succeeded, so a failed one
  // leaves the job's earlier files as they were.
  TRY_ASSIGN(std::string dir, tailoredDir(o_.FilesDir, id, language));
  TRY(base::MkdirAll(dir, 0700));
  const std::string& company = rec.Job.Company;
  store::Tailored t;
  t.Resume = r;
  t.CoverLetter = std::string(letter);
  t.CreatedAt = created;
  t.PDFPath = dir + "/" + capFileName(render::FileName(r, company, "pdf"));
  t.DOCXPath = dir + "/" + capFileName(render::FileName(r, company, "docx"));
  if (has_letter) t.CoverLetterPDFPath = dir + "/" + capFileName(render::CoverLetterFileName(r, company));
  // Each file is written whole or not at all (temporary file and rename).
  const std::pair<const std::string*, const std::string*> writes[] = {
      {&t.PDFPath, &files->PDF}, {&t.DOCXPath, &files->DOCX}, {&t.CoverLetterPDFPath, &letter_pdf}};
  for (const auto& [path, bytes] : writes) {
    // An empty path means there is no letter, so a blank one produces two files instead of three.
    if (path->empty()) continue;
    if (auto st = base::WriteFileAtomic(*path, *bytes, 0600); !st) {
      return base::Fail(renderError(st.error()));
    }
  }
  return t;
}

// Goes from posting to stored tailoring: read the details, reuse or request a draft, render, save,
// delete the draft. Callers reach it through shareDocumentWork, which keeps two of these from
// working on one job's draft and files at once.
base::Result<store::Tailored> Service::tailorOnce(const base::Context& ctx, int64_t* ai_calls,
                                                  const profile::Profile& p,
                                                  const store::JobRecord& stored) {
  const std::string& id = stored.Job.ID;
  releaseOnExit hold{trackTailoring({id}, true)};
  // A posting whose description was not read yet is read first, so the AI
  // tailors to the whole posting; a LinkedIn posting can only be read in
  // the LinkedIn window and is refused until then.
  TRY_ASSIGN(const store::JobRecord rec, readyForAI(o_, ctx, stored));
  TRY_ASSIGN(std::optional<store::TailorDraft> draft, store::GetTailorDraft(*o_.Store, id));
  // A draft left by an earlier try is rendered as it is, without an AI call, and so works even
  // when no Tailor is configured.
  if (!draft) {
    resume::Source source = resume::SourceFromProfile(p);
    if (!o_.Tailor) return base::Fail(base::Errorf("tailor %s: %w", id, ErrNoTailoring));
    auto answer = o_.Tailor(ctx, p, rec.Job);
    if (!answer) return base::Fail(base::Errorf("tailor %s: %w", id, answer.error()));
    recordUsage("tailor_resume", ai_calls);
    store::TailorDraft d{.Resume = answer->Resume,
                         .Source = source,
                         .CoverLetter = answer->CoverLetter,
                         .CreatedAt = now()};
    // Saved before rendering, so a failed render costs no second AI answer.
    if (auto st = store::SaveTailorDraft(*o_.Store, id, d); !st) {
      return base::Fail(base::Errorf("save tailoring %s: %w", id, st.error()));
    }
    draft = std::move(d);
  }
  TRY_ASSIGN(store::Tailored t,
             renderDocuments(ctx, rec, draft->Resume, draft->CoverLetter, now(), ""));
  t.Source = draft->Source;
  TRY(store::SaveTailored(*o_.Store, id, t));
  // Deleted after the tailoring is stored; the other order could lose the AI's texts if the save
  // failed.
  TRY(store::DeleteTailorDraft(*o_.Store, id));
  return t;
}

base::Result<store::Tailored> Service::tailor(const base::Context& ctx, int64_t* ai_calls,
                                              const profile::Profile& p,
                                              const store::JobRecord& rec) {
  return shareDocumentWork(ctx, rec.Job.ID, "", [&] { return tailorOnce(ctx, ai_calls, p, rec); });
}

// Tailors anew when nothing is stored, when the stored résumé is empty, or when it is an
// untailored default the user did not choose. Otherwise the stored texts stand, and missing files
// are rendered again from them without the AI.
base::Result<store::Tailored> Service::ensureTailoredOnce(const base::Context& ctx,
                                                          const profile::Profile& p,
                                                          const store::JobRecord& rec) {
  TRY_ASSIGN(std::optional<store::Tailored> stored, store::GetTailored(*o_.Store, rec.Job.ID));
  if (!stored || emptyResume(stored->Resume) || (stored->Untailored && !stored->DefaultChosen)) {
    // Calls tailorOnce and not tailor: this already runs inside the job's flight, and tailor would
    // join that same flight and wait for itself.
    return tailorOnce(ctx, nullptr, p, rec);
  }
  if (tailoredFilesOnDisk(*stored)) return *stored;
  TRY_ASSIGN(store::Tailored t, renderDocuments(ctx, rec, stored->Resume, stored->CoverLetter,
                                                stored->CreatedAt, ""));
  // The new record replaces the stored one, so the marks renderDocuments does not know must be
  // carried over. Without DefaultChosen, a default the user chose would be tailored on the next
  // call.
  t.Untailored = stored->Untailored;
  t.DefaultChosen = stored->DefaultChosen;
  t.Source = stored->Source;
  TRY(store::SaveTailored(*o_.Store, rec.Job.ID, t));
  return t;
}

// Uses the same key as tailor, so a queued job joins a tailoring started by hand, and the other
// way round.
base::Result<store::Tailored> Service::ensureTailored(const base::Context& ctx,
                                                      const profile::Profile& p,
                                                      const store::JobRecord& rec) {
  return shareDocumentWork(ctx, rec.Job.ID, "", [&] { return ensureTailoredOnce(ctx, p, rec); });
}

base::Status Service::ensureTailored(const base::Context& ctx, const profile::Profile& p,
                                     const std::string& id) {
  TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, id));
  TRY(ensureTailored(ctx, p, rec));
  return base::Ok();
}

// Returns documents and status side by side, because both can matter: if the tailoring succeeds
// but the job was moved meanwhile, the caller gets the documents together with the error of the
// move.
std::pair<store::Tailored, base::Status> Service::TailorJob(const base::Context& ctx,
                                                            std::string_view id) {
  const std::string jid(id);
  if (preparingForReview(jid)) {
    return {{}, base::Fail(ErrPrepInProgress)};
  }
  auto rec = store::Job(*o_.Store, jid);
  if (!rec) return {{}, base::Fail(rec.error())};
  if (rec->Status == store::StatusApplying) {
    return {{}, base::Fail(base::Errorf("pipeline: job %s is being applied to; not tailoring it now",
                                        rec->Job.ID))};
  }
  if (!o_.Profiles) return {{}, base::Fail(base::Error::New("pipeline: no profile source"))};
  auto p = o_.Profiles(ctx);
  if (!p) return {{}, base::Fail(p.error())};
  auto t = tailor(ctx, nullptr, *p, *rec);
  if (!t) {
    // Just a render failure marks the job. An AI error leaves the status alone, and so does a
    // render failure on a queued or applied job.
    if (base::Is(t.error(), ErrRender) && retailorable(rec->Status)) {
      // Only from the status read above: a job someone moved meanwhile keeps
      // its new status.
      const std::string from[] = {rec->Status};
      auto moved = store::SetJobStatusIf(*o_.Store, rec->Job.ID, from, store::StatusTailorFailed,
                                         t.error().Message());
      (void)moved;  // the render failure is what the caller needs to hear
      changed();
    }
    return {{}, base::Fail(t.error())};
  }
  base::Status st = base::Ok();
  // Judged by the status read before the work began, which may have taken long; a job that changed
  // since is not moved and the error goes back in st.
  if (retailorable(rec->Status)) st = moveStatus(store::StatusTailored, "", *rec);
  changed();
  return {std::move(*t), st};
}

}  // namespace kestrova::pipeline
