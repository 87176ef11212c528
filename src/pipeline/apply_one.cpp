// One application end to end: the refusals, the documents, what the
// applier is given, the before-submit gate that records the click, the
// adapter pin, and the hand-over to finishRun.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>

#include "adapterfault/known_errors.h"
#include "base/format.h"
#include "base/log.h"
#include "i18n/i18n.h"
#include "pipeline/apply.h"
#include "pipeline/review_drafts.h"
#include "pipeline/review_open.h"
#include "apply/page/errors.h"
#include "base/text.h"
#include "pipeline/service.h"
#include "store/apply_runs.h"
#include "store/job_status.h"
#include "store/job_views.h"
#include "store/posting_checks.h"
#include "store/submission.h"
#include "store/tailored.h"
#include "store/tracker.h"
#include "tasks/apply_context.h"

namespace kestrova::pipeline {

// ---- the seams' defaults ----

bool ApplySeams::closedBeforeFill(const base::Context& ctx, Service& s,
                                  const store::JobRecord& rec) {
  return s.closedBeforeFill(ctx, rec);
}

ApplyAttempt ApplySeams::retryAfterUpdate(const base::Context& ctx, Service& s, applyOpts& opts,
                                          const store::JobRecord& rec, ApplicantFiles& files,
                                          ApplyAttempt attempt) {
  return s.retryAfterUpdate(ctx, opts, rec, files, std::move(attempt));
}

void ApplySeams::flagModelAttestations(std::vector<store::FieldResult>& fields) {
  pipeline::flagModelAttestations(fields);
}

base::Result<tasks::AnswerQuestionResponse> ApplySeams::answerReusing(
    const base::Context& ctx, Service& s, const store::JobRecord& rec, const store::Tailored& t,
    tasks::AnswerQuestionRequest request) {
  return s.answerReusing(ctx, rec, t, std::move(request));
}

base::Result<tasks::AnswerQuestionsResponse> ApplySeams::answerQuestionsReusing(
    const base::Context& ctx, Service& s, const store::JobRecord& rec, const store::Tailored& t,
    tasks::AnswerQuestionsRequest request) {
  return s.answerQuestionsReusing(ctx, rec, t, std::move(request));
}

MapFormFunc ApplySeams::formMapper(Service& s, const profile::Profile& p) {
  return newFormMapper(s.options().FormMapper, p);
}

ConfirmCheck ApplySeams::confirmCheck(Service& s, const store::JobRecord&,
                                      const profile::Profile& p) {
  return newConfirmCheck(s.options().Confirmer, p);
}

std::optional<store::ApplyRun> ApplySeams::submitNeedsAccount(const base::Context& ctx,
                                                              Service& s,
                                                              const store::JobRecord& rec,
                                                              const profile::Profile& p) {
  return s.submitNeedsAccount(ctx, rec, p);
}

// ---- the adapter pin ----

bool IsAdapterPinUnusable(const base::Error& err) {
  return adapterfault::IsAdapterPinUnusable(err);
}

std::optional<base::Error> pinMismatch(std::string_view verb, const adapterid::Identity& reviewed,
                                       const adapterid::Identity& other) {
  if (!reviewed.IsZero() && !reviewed.Equal(other)) {
    return base::Errorf("%w: reviewed %s, %s %s", adapterfault::ErrAdapterPinUnusable,
                        reviewed.String(), verb, other.String());
  }
  if (reviewed.IsZero() && !other.IsZero()) {
    return base::Errorf("%w: the review recorded no adapter, %s %s",
                        adapterfault::ErrAdapterPinUnusable, verb, other.String());
  }
  return std::nullopt;
}

namespace {

bool setAside(const store::JobRecord& rec) {
  return rec.Status == store::StatusFiltered &&
         (rec.FilteredReason == store::kReasonPostingClosed ||
          rec.FilteredReason == store::kReasonPostingExpired);
}

std::string progressJSON(std::string_view id, std::string_view stage, std::string_view message) {
  base::Result<std::string> text = base::json::Marshal(
      ApplyProgress{std::string(id), std::string(stage), std::string(message)});
  return text ? *text : "{}";
}

// What the before-submit gate and the run share; the applier may call the
// gate from another thread, and a late call must find it still alive.
struct clickState {
  std::mutex mu;
  bool recorded = false;
  std::optional<base::Error> pinErr;
  bool confirmError = false;
};

// Every backend call of the application says how it is made and, but for
// the confirmation check, for which job.
void markApplyCalls(ApplicantFiles& f, const std::string& id, bool autoMode) {
  const std::string via(autoMode ? tasks::ApplyViaAuto : tasks::ApplyViaManual);
  auto mark = [via, id](const base::Context& ctx) {
    return tasks::WithApplyJob(tasks::WithApplyVia(ctx, via), id);
  };
  if (f.Answer) {
    f.Answer = [mark, next = f.Answer](const base::Context& ctx,
                                       tasks::AnswerQuestionRequest r) {
      return next(mark(ctx), std::move(r));
    };
  }
  if (f.AnswerQuestions) {
    f.AnswerQuestions = [mark, next = f.AnswerQuestions](const base::Context& ctx,
                                                         tasks::AnswerQuestionsRequest r) {
      return next(mark(ctx), std::move(r));
    };
  }
  if (f.MapForm) {
    f.MapForm = [mark, next = f.MapForm](const base::Context& ctx,
                                         const tasks::MapFormRequest& r) {
      return next(mark(ctx), r);
    };
  }
  if (f.Confirm) {
    f.Confirm = [via, next = f.Confirm](const base::Context& ctx,
                                        const tasks::ClassifyConfirmationRequest& r) {
      return next(tasks::WithApplyVia(ctx, via), r);
    };
  }
}

}  // namespace

// ---- small steps ----

void Service::restore(std::string_view status, const store::JobRecord& rec) {
  std::string reason;
  if (rec.Status == store::StatusSkipped) {
    reason = rec.SkipReason;
  } else if (rec.Status == store::StatusFiltered) {
    reason = rec.FilteredReason;
  } else if (rec.Status == store::StatusFailed || rec.Status == store::StatusTailorFailed) {
    reason = rec.FailReason;
  }
  const std::string from[] = {std::string(status)};
  base::Result<bool> moved = store::SetJobStatusIf(*o_.Store, rec.Job.ID, from, rec.Status, reason);
  if (moved && *moved) changed();
}

void Service::setAsideClosed(std::string_view id) {
  static const std::string kFrom[] = {
      std::string(store::StatusNew),          std::string(store::StatusScored),
      std::string(store::StatusTailored),     std::string(store::StatusTailorFailed),
      std::string(store::StatusQueued),       std::string(store::StatusApplying),
      std::string(store::StatusFailed)};
  base::Result<bool> moved = store::SetJobStatusIf(*o_.Store, id, kFrom, store::StatusFiltered,
                                                   store::kReasonPostingClosed);
  if (moved && *moved) changed();
}

bool Service::tailoredFilesExist(std::string_view id) {
  base::Result<std::optional<store::Tailored>> t = store::GetTailored(*o_.Store, id);
  if (!t || !t->has_value() || (*t)->PDFPath.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists((*t)->PDFPath, ec);
}

std::optional<store::ApplyRun> Service::tabDryRun(const store::JobRecord& rec) {
  base::Result<std::optional<store::ApplyRun>> run =
      store::LatestFilledDryRun(*o_.Store, rec.Job.ID);
  if (!run || !run->has_value()) return std::nullopt;
  const store::ApplyRun& r = **run;
  if (r.FinishedAt.IsZero() || !store::DryRunValid(r.FinishedAt, rec.TailoredAt, now())) {
    return std::nullopt;
  }
  if (o_.NeedsAdapterPin && o_.NeedsAdapterPin(rec.Job) && !r.Complete()) return std::nullopt;
  return *run;
}

ApplyAttempt Service::applyWith(const base::Context& ctx, std::string_view mode,
                                const base::Time& started, const store::JobRecord& rec,
                                const ApplicantFiles& files) {
  ApplyAttempt a = o_.Applier->Apply(ctx, rec.Job, files, mode);
  a.run.ID = 0;
  a.run.JobID = rec.Job.ID;
  a.run.Mode = std::string(mode);
  if (a.run.StartedAt.IsZero()) a.run.StartedAt = started;
  if (a.run.FinishedAt.IsZero()) a.run.FinishedAt = now();
  if (a.err && a.run.Error.empty()) a.run.Error = a.err->Message();
  return a;
}

store::ApplyRun Service::reviewInvalidated(int64_t dry_run_id, const base::Error& err,
                                           applyOpts& opts, store::ApplyRun run,
                                           const store::JobRecord& rec) {
  restore(store::StatusApplying, rec);
  opts.reviewInvalidated = true;
  const std::string reason = std::string(kAdapterChanged) + err.Message();
  run.Error = base::Sprintf("%s (%s)", kNoDryRun, reason);
  if (dry_run_id != 0) {
    // The reviewed run may be one the user's drafts completed: it and every
    // earlier filled run stop counting as reviewed, not only the clean ones.
    base::Result<int64_t> marked =
        store::InvalidateFilledDryRuns(*o_.Store, rec.Job.ID, dry_run_id, reason, now());
    if (!marked) run.Error += "; " + marked.error().Message();
  }
  return finishRun(false, false, opts, std::move(run), rec);
}

store::ApplyRun Service::fieldsStillOpen(applyOpts& opts, store::ApplyRun run, const profile::Profile& p,
                                         const store::JobRecord& rec) {
  // The engine refused before any click: nothing went out, and the job
  // waits where it was (in the question inbox) for the fields it names.
  std::vector<std::string> open = openReviewFields(run, p, rec.Job);
  if (open.empty()) {
    for (const store::FieldResult& f : run.Fields) {
      if (!f.NeedsReview || base::TrimSpace(f.Label).empty()) continue;
      if (std::ranges::find(open, f.Label) == open.end()) open.push_back(f.Label);
    }
  }
  run.Error = open.empty() ? std::string(i18n::T("some fields still need your review; nothing was sent",
                                                 "alguns campos ainda precisam da sua revis\u00e3o; nada foi enviado"))
                           : openFieldsMessage(open);
  restore(store::StatusApplying, rec);
  return finishRun(false, false, opts, std::move(run), rec);
}

namespace {

// Why a field of the form is not the confirmed review, in the window's
// language.
std::string differenceWhy(std::string_view reason) {
  if (reason == "rewritten") return std::string(i18n::T("the page holds another value", "a p\u00e1gina tem outro valor"));
  if (reason == "cut") return std::string(i18n::T("the field holds only part of it", "o campo guarda s\u00f3 parte dele"));
  if (reason == "not_set") return std::string(i18n::T("it could not be filled", "n\u00e3o foi poss\u00edvel preench\u00ea-lo"));
  if (reason == "unlisted") return std::string(i18n::T("the review did not list it", "a revis\u00e3o n\u00e3o o listava"));
  if (reason == "appeared") {
    return std::string(i18n::T("the review did not list it and it is required: answer it",
                               "a revis\u00e3o n\u00e3o o listava e ele \u00e9 obrigat\u00f3rio: responda-o"));
  }
  if (reason == "missing") return std::string(i18n::T("it is no longer on the page", "n\u00e3o est\u00e1 mais na p\u00e1gina"));
  return std::string(i18n::T("it differs", "ele difere"));
}

// The label a difference names the field by.
std::string differenceLabel(const apply::FormDifference& d) {
  return base::TrimSpace(d.Label).empty() ? "(" + d.FieldType + ")" : d.Label;
}

// The fields the page changed as Send was pressed, each in quotes.
std::string changedOnPress(const apply::FormDiffers& differs) {
  std::vector<std::string> named;
  for (const apply::FormDifference& d : differs.Differences) named.push_back("\u201c" + differenceLabel(d) + "\u201d");
  return base::Join(named, ", ");
}

}  // namespace

std::string heldSendError(const apply::FormDiffers& differs, bool nothingLeft) {
  if (nothingLeft) return i18n::Sprintf(kHeldNotSentEN, kHeldNotSentPT, changedOnPress(differs));
  return i18n::Sprintf("the page changed %s as Send was pressed, and another request of the page left after the click",
                       "a p\u00e1gina mudou %s quando Enviar foi pressionado, e outro pedido da p\u00e1gina saiu "
                       "depois do clique",
                       changedOnPress(differs));
}

void Service::showFormAsHeld(const apply::FormDiffers& differs, const store::ApplyRun& dryRun,
                             const store::JobRecord& rec) {
  keptReads reads = keptReadsOf(rec.Job.ID, dryRun.ID).value_or(keptReads{});
  const runFields listed(dryRun);
  std::vector<store::Draft> forget;
  for (const apply::FormDifference& d : differs.Differences) {
    const std::string have(base::TrimSpace(d.Have));
    // A control the review did not list is told apart only when it holds
    // a value or is required: one that holds none is a required one.
    const bool appeared = d.Reason == "unlisted" && have.empty();
    if (base::TrimSpace(d.Label).empty() || d.FieldType == "file") continue;
    store::FieldResult c{.Label = d.Label, .FieldType = d.FieldType, .Intent = d.Intent, .Step = d.Step,
                         .Ordinal = d.Ordinal};
    const store::FieldResult* r = listed.find(c);
    store::FieldResult at = r != nullptr ? *r : c;
    at.Step = std::max<int64_t>(at.Step, 0);
    at.Ordinal = std::max<int64_t>(at.Ordinal, 0);
    keptRead read{.key = fieldKey(at), .step = at.Step, .ordinal = at.Ordinal, .label = at.Label,
                  .fieldType = at.FieldType, .form = have, .agreed = have,
                  .filled = r != nullptr ? std::string(base::TrimSpace(r->Value)) : "", .listed = r != nullptr,
                  .taken = true, .fromSend = true};
    if (d.Reason == "missing") {
      // A control that left the page has no value to show: the review
      // drops its row, and the send plans nothing for it.
      read.taken = false;
      read.gone = true;
      // The user's draft of it is forgotten with it: no later review shows
      // it again.
      forget.push_back(store::Draft{.FieldKey = read.key, .Label = at.Label, .FieldType = at.FieldType,
                                    .Step = at.Step, .Ordinal = at.Ordinal});
    } else if (appeared) {
      // Nobody chose to leave it empty: it is a row to answer, never a
      // blank draft that would keep the profile's answer out of it.
      read.taken = false;
      read.appeared = true;
    }
    reads.insert_or_assign(rowKey(at), std::move(read));
  }
  noteKeptReads(rec.Job.ID, dryRun.ID, std::move(reads));
  if (!forget.empty()) {
    if (base::Status forgot = store::SaveDrafts(*o_.Store, rec.Job.ID, forget, now()); !forgot) {
      base::Logf("apply %s: the drafts of fields the site removed could not be forgotten: %v", rec.Job.ID,
                 forgot.error());
    }
  }
}

store::ApplyRun Service::formNotReview(applyOpts& opts, store::ApplyRun run, const apply::FormDiffers& differs,
                                       const store::ApplyRun& dryRun, const store::JobRecord& rec) {
  std::vector<std::string> named;
  for (const apply::FormDifference& d : differs.Differences) {
    // A control the review did not list that holds nothing is a required
    // one (an empty optional one stops no send).
    const bool appeared = d.Reason == "unlisted" && base::TrimSpace(d.Have).empty();
    named.push_back(base::Quote(differenceLabel(d)) + " (" + differenceWhy(appeared ? "appeared" : d.Reason) + ")");
  }
  showFormAsHeld(differs, dryRun, rec);
  run.Error = base::Sprintf(
      std::string(i18n::T("the form on the site was not the review you confirmed, so nothing was sent: %s; the "
                          "review now shows the form as it held those fields: check it and send again",
                          "o formul\u00e1rio no site n\u00e3o era a revis\u00e3o que voc\u00ea confirmou, ent\u00e3o "
                          "nada foi enviado: %s; a revis\u00e3o mostra agora o formul\u00e1rio como ele tinha esses "
                          "campos: confira e envie de novo")),
      base::Join(named, "; "));
  restore(store::StatusApplying, rec);
  changed();
  return finishRun(false, false, opts, std::move(run), rec);
}

store::ApplyRun Service::heldNotSent(applyOpts& opts, store::ApplyRun run, const apply::FormDiffers& differs,
                                     const store::ApplyRun* dryRun, const store::JobRecord& rec) {
  // The click left nothing: the job is not one that may have been sent,
  // and a send of a review that shows the form as the page held it may go.
  if (base::Status cleared = store::ClearSubmitClicked(*o_.Store, rec.Job.ID); !cleared) {
    run.Error = cleared.error().Message();
    return finishRun(true, false, opts, std::move(run), rec);
  }
  if (dryRun != nullptr) showFormAsHeld(differs, *dryRun, rec);
  run.Error = heldSendError(differs, true);
  restore(store::StatusApplying, rec);
  changed();
  return finishRun(false, false, opts, std::move(run), rec);
}

base::Result<keptReadBack> Service::readKeptBack(const base::Context& ctx, const store::ApplyRun& dryRun) {
  keptReadBack none;
  if (o_.Applier == nullptr) return none;
  // Only the tab this very run left counts: another run's tab (a later dry
  // run's, say), or none, gives nothing.
  base::Result<std::optional<std::vector<KeptEdit>>> form = o_.Applier->KeptEdits(ctx, dryRun.JobID, dryRun.ID);
  if (!form) {
    base::Logf("apply %s: the review tab could not be read back: %v", dryRun.JobID, form.error());
    return base::Fail(base::Error::New(std::string(
        i18n::T("the form you reviewed in the apply browser could not be read back, so nothing was sent; "
                "check that its tab is still open and try again",
                "n\u00e3o foi poss\u00edvel ler de volta o formul\u00e1rio revisado no navegador de candidaturas, "
                "ent\u00e3o nada foi enviado; confira se a aba ainda est\u00e1 aberta e tente de novo"))));
  }
  if (!form->has_value()) return none;
  TRY_ASSIGN(std::vector<store::Draft> drafts, store::Drafts(*o_.Store, dryRun.JobID));
  const keptReads before = keptReadsOf(dryRun.JobID, dryRun.ID).value_or(keptReads{});
  // The form is compared with the review as shown: the stored drafts and
  // what earlier reads found. What it finds is shown, never stored: only a
  // send the user confirms from a review showing it makes it a draft.
  std::vector<store::Draft> shown = drafts;
  for (store::Draft& d : readDrafts(before)) shown.push_back(std::move(d));
  keptReadBack back = keptCorrections(dryRun, shown, **form, before);
  // What the send's own page showed stands over the tab the dry run left:
  // a control the site took away stays dropped though that tab still has
  // it, and one the send's page added or filled stays a row the tab never
  // had.
  for (const auto& [row, m] : before) {
    if (m.gone) {
      back.reads.insert_or_assign(row, m);
      std::erase_if(back.corrections, [&](const store::Draft& c) {
        return c.FieldKey + "|" + std::to_string(c.Step) + "|" + std::to_string(c.Ordinal) == row;
      });
    } else if (m.fromSend) {
      back.reads.try_emplace(row, m);
    }
  }
  // A disagreement already shown is no news.
  std::erase_if(back.disagree, [&](const std::string& label) {
    return std::ranges::any_of(before, [&](const auto& kv) { return kv.second.label == label && kv.second.answer; });
  });
  noteKeptReads(dryRun.JobID, dryRun.ID, back.reads);
  if (!back.corrections.empty() || !back.disagree.empty()) changed();
  back.drafts = std::move(drafts);
  return back;
}

namespace {

std::string quotedLabels(std::span<const std::string> labels) {
  std::string names;
  for (const std::string& l : labels) names += (names.empty() ? "" : ", ") + base::Quote(l);
  return names;
}

base::Status reviewChanged(std::string message) {
  return base::Fail(base::Error::WithWrapped(std::move(message), {ErrReviewChanged}));
}

// The same, its message naming the fields.
base::Status reviewChangedAt(std::string_view format, std::span<const std::string> labels) {
  return reviewChanged(base::Sprintf(std::string(format), quotedLabels(labels)));
}

}  // namespace

base::Result<std::optional<std::vector<store::Draft>>> Service::keepTabCorrections(const base::Context& ctx,
                                                                                  const store::ApplyRun& dryRun) {
  TRY_ASSIGN(keptReadBack back, readKeptBack(ctx, dryRun));
  // Nothing goes out that the review did not show when Send was clicked:
  // what the form holds is taken into the review, which shows it, and the
  // user confirms again.
  if (!back.corrections.empty()) {
    std::vector<std::string> labels;
    for (const store::Draft& c : back.corrections) labels.push_back(c.Label);
    base::Status stop =
        reviewChangedAt(i18n::T("the form in the apply browser holds values the review here did not show (%s), "
                                "so nothing was sent: the review shows the form's values now; check it and send "
                                "again",
                                "o formul\u00e1rio no navegador de candidaturas tem valores que a revis\u00e3o "
                                "aqui n\u00e3o mostrava (%s), ent\u00e3o nada foi enviado: a revis\u00e3o "
                                "mostra agora os valores do formul\u00e1rio; confira e envie de novo"),
                        labels);
    return base::Fail(stop.error());
  }
  // Where the form and a newer answer disagree, the user picks first.
  std::vector<std::string> open;
  for (const auto& [key, m] : back.reads) {
    if (m.answer) open.push_back(m.label);
  }
  if (!open.empty()) {
    base::Status stop =
        reviewChangedAt(i18n::T("the form in the apply browser and a newer answer differ for %s, so nothing was "
                                "sent: choose in the review which value to send, then send again",
                                "o formul\u00e1rio no navegador de candidaturas e uma resposta mais recente "
                                "diferem em %s, ent\u00e3o nada foi enviado: escolha na revis\u00e3o qual valor "
                                "enviar e envie de novo"),
                        open);
    return base::Fail(stop.error());
  }
  return std::move(back.drafts);
}

namespace {

// Whether the review a send is made from is the one the user confirmed.
base::Status reviewConfirmed(const std::string& confirmed, const std::string& now) {
  if (confirmed.empty()) {
    return reviewChanged(std::string(
        i18n::T("this send did not say which review was confirmed, so nothing was sent: check the review and "
                "send again",
                "este envio n\u00e3o disse qual revis\u00e3o foi confirmada, ent\u00e3o nada foi enviado: confira "
                "a revis\u00e3o e envie de novo")));
  }
  if (confirmed != now) {
    return reviewChanged(std::string(
        i18n::T("the review changed after you confirmed it, so nothing was sent: check the review as it stands "
                "now and send again",
                "a revis\u00e3o mudou depois que voc\u00ea a confirmou, ent\u00e3o nada foi enviado: confira a "
                "revis\u00e3o como est\u00e1 agora e envie de novo")));
  }
  return base::Ok();
}

}  // namespace

base::Result<std::vector<std::string>> Service::ReadKeptForm(const base::Context& ctx, std::string_view jobID) {
  TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, jobID));
  TRY_ASSIGN(std::optional<store::ApplyRun> run, store::LatestFilledDryRun(*o_.Store, rec.Job.ID));
  std::vector<std::string> labels;
  if (!run) return labels;
  // A run under way holds the apply browser: the read waits for it a
  // while, never for a whole batch.
  auto [c, cancel] = base::WithTimeout(ctx, 15 * base::Second);
  base::Result<keptReadBack> back = readKeptBack(c, *run);
  cancel();
  if (!back) {
    return base::Fail(base::Error::New(std::string(
        i18n::T("the form in the apply browser could not be read back; check that its tab is still open and try "
                "again",
                "n\u00e3o foi poss\u00edvel ler de volta o formul\u00e1rio no navegador de candidaturas; confira "
                "se a aba ainda est\u00e1 aberta e tente de novo"))));
  }
  // No tab of this run is open (the apply browser closed or started again,
  // another form took its place): there is nothing to read, which is not
  // the same as a form read with no change.
  if (!back->drafts) {
    return base::Fail(base::Error::New(std::string(
        i18n::T("the form of this dry run is not open in the apply browser any more, so there is nothing to read "
                "from it; a send takes the values the review shows",
                "o formul\u00e1rio desta simula\u00e7\u00e3o n\u00e3o est\u00e1 mais aberto no navegador de "
                "candidaturas, ent\u00e3o n\u00e3o h\u00e1 o que ler dele; um envio leva os valores que a revis\u00e3o "
                "mostra"))));
  }
  for (const store::Draft& d : back->corrections) {
    if (std::ranges::find(labels, d.Label) == labels.end()) labels.push_back(d.Label);
  }
  for (const std::string& l : back->disagree) {
    if (std::ranges::find(labels, l) == labels.end()) labels.push_back(l);
  }
  return labels;
}

// ---- one application ----

store::ApplyRun Service::applyOne(const base::Context& ctx, std::string_view id,
                                  std::string_view mode, applyOpts& opts,
                                  const profile::Profile& p) {
  store::Store& st = *o_.Store;
  const bool submit = mode == store::ModeSubmit;
  base::Result<store::JobRecord> read = store::Job(st, id);
  if (!read) return refused(id, mode, read.error().Message(), opts.autoMode, "");
  const store::JobRecord rec = std::move(*read);
  const std::string& board = rec.Job.Source;
  auto refuse = [&](std::string_view message) {
    return refused(id, mode, message, opts.autoMode, board);
  };

  if (!canTryApply(rec.Job)) return refuse(kNoAutofill);
  if (!submit && !opts.autoMode) (void)store::JoinVivizev(st, id, now());  // the board is a view
  if (preparingForReview(rec.Job.ID) || tailorActivity(rec.Job.ID) == "tailoring") {
    return refuse(kTailorMissing);
  }

  std::vector<store::FieldResult> dryRunAnswers;
  adapterid::Identity reviewed;
  int64_t dryRunID = 0;
  std::optional<std::vector<store::Draft>> drafts;
  bool compareDrafts = false;
  bool planOnly = false;
  std::optional<store::ApplyRun> reviewedRun;
  if (!submit) {
    // A job already set aside as closed goes on without another check.
    if (!setAside(rec) && seams_->closedBeforeFill(ctx, *this, rec)) return refuse(kPostingClosed);
  } else {
    if (rec.Status == store::StatusApplied || rec.Status == store::StatusApplying) {
      return refuse(base::Sprintf("already %s; not submitting again", rec.Status));
    }
    if (rec.SubmitClickedAt.has_value()) return refuse(kSentBefore);
    if (setAside(rec)) return refuse(kSetAsideClosed);
    if (!tailoredFilesExist(rec.Job.ID)) return refuse(kTailorMissing);
    const bool saved = !rec.SavedAt.IsZero();
    if (saved) {
      base::Result<std::vector<std::string>> missing = store::SavedMissing(st, rec.Job.ID);
      if (!missing) return refuse(missing.error().Message());
      if (!missing->empty()) return refuse(kNeedsFill);
    }
    std::optional<store::ApplyRun> chosen;
    if (opts.autoMode) {
      const bool needsPin = o_.NeedsAdapterPin && o_.NeedsAdapterPin(rec.Job);
      if (store::ReviewValid(rec, now(), needsPin)) {
        base::Result<std::optional<store::ApplyRun>> latest = store::LatestDryRun(st, rec.Job.ID);
        if (latest && latest->has_value() && (*latest)->ID == opts.dryRunID) chosen = **latest;
      }
    } else if (!saved) {
      // The run the window reviews.
      chosen = tabDryRun(rec);
    } else {
      std::optional<store::ApplyRun> tab = tabDryRun(rec);
      base::Result<std::vector<store::Draft>> saved_drafts = store::Drafts(st, rec.Job.ID);
      if (tab && saved_drafts && !saved_drafts->empty() && !tab->FinishedAt.After(rec.SavedAt)) {
        chosen = std::move(tab);
        drafts = std::move(*saved_drafts);
        compareDrafts = true;
      }
    }
    if (!chosen) return refuse(kNoDryRun);
    // A form saved for later was read back when it was saved; auto mode's
    // dry run is its own, never reviewed in a tab.
    if (!saved && !opts.autoMode) {
      base::Result<std::optional<std::vector<store::Draft>>> kept = keepTabCorrections(ctx, *chosen);
      if (!kept) return refuse(kept.error().Message());
      // A review with required fields still open is not sent: the engine
      // would load and fill the page again only to refuse it. The refusal
      // names the fields and where to answer them; the job stays where it
      // was. The drafts the read-back compared the form with still stand
      // (any it took stopped the send); with no form read, they are read.
      base::Result<std::vector<store::Draft>> given = kept->has_value()
                                                          ? base::Result<std::vector<store::Draft>>(std::move(**kept))
                                                          : store::Drafts(st, rec.Job.ID);
      if (!given) return refuse(given.error().Message());
      const sendReview review = reviewToSend(*chosen, *given, &p, rec.Job);
      if (std::vector<std::string> open = openReviewFields(review.review, p, rec.Job); !open.empty()) {
        return refuse(openFieldsMessage(open));
      }
      // Where a newer answer than the job's draft is shown beside it, the
      // user picks first.
      if (std::vector<std::string> newer = newerAnswers(review.review); !newer.empty()) {
        return refuse(reviewChangedAt(i18n::T("your answers give a newer answer than this job's for %s, so nothing "
                                              "was sent: choose in the review which one to send, then send again",
                                              "suas respostas d\u00e3o uma resposta mais recente que a desta vaga "
                                              "em %s, ent\u00e3o nada foi enviado: escolha na revis\u00e3o qual "
                                              "enviar e envie de novo"),
                                      newer)
                          .error()
                          .Message());
      }
      // A file chosen again since the dry run is not the one its review
      // shows, and the file the review shows can no longer be attached.
      if (std::vector<std::string> files = filesChosenSince(*chosen, *given); !files.empty()) {
        return refuse(reviewChangedAt(i18n::T("the file for %s was chosen again after the dry run, so nothing was "
                                              "sent: run the dry run again so that the review shows the file the "
                                              "send attaches",
                                              "o arquivo de %s foi escolhido de novo depois da simula\u00e7\u00e3o, "
                                              "ent\u00e3o nada foi enviado: simule de novo para que a revis\u00e3o "
                                              "mostre o arquivo que o envio anexa"),
                                      files)
                          .error()
                          .Message());
      }
      // The review the user confirmed is the one as it stands now, after
      // the read-back: anything that came in between (a quiet read, an
      // answer, a page change, another dry run) stops the send.
      if (opts.confirmedReview) {
        if (base::Status same = reviewConfirmed(*opts.confirmedReview, review.digest); !same) {
          return refuse(same.error().Message());
        }
      }
      // What reads of the form found is the user's word now that a review
      // showing it is confirmed. A field the send's own page left empty is
      // that send's, not the job's: kept as a blank draft it would keep the
      // profile's answer out of every later dry run.
      if (std::optional<keptReads> reads = keptReadsOf(rec.Job.ID, chosen->ID)) {
        keptReads mine = *reads;
        std::erase_if(mine, [](const auto& kv) { return kv.second.fromSend && kv.second.form.empty(); });
        if (std::vector<store::Draft> read = readDrafts(mine); !read.empty()) {
          if (base::Status kept = store::SaveDrafts(st, rec.Job.ID, read, now()); !kept) {
            return refuse(kept.error().Message());
          }
        }
      }
      // The send types the review, row by row, and nothing else.
      drafts = review.plan;
      planOnly = true;
      compareDrafts = true;
    } else if (saved && !opts.autoMode && opts.confirmedReview) {
      // The saved form's drafts were read with it, just above.
      if (base::Status same = reviewConfirmed(*opts.confirmedReview, reviewDigest(*chosen, *drafts)); !same) {
        return refuse(same.error().Message());
      }
    }
    if (opts.autoMode) {
      // Auto mode sends what its own dry run filled, with the job's stored
      // drafts over it, and nothing a read of a form found: the engine's
      // check before the click holds the form to that.
      base::Result<std::vector<store::Draft>> stored = store::Drafts(st, rec.Job.ID);
      if (!stored) return refuse(stored.error().Message());
      drafts = reviewToSend(*chosen, *stored, &p, rec.Job, false).plan;
      planOnly = true;
      compareDrafts = true;
    }
    if (saved) {
      auto onLaterStep = [](const store::FieldResult& f) { return f.Step >= 1; };
      if (std::any_of(chosen->Fields.begin(), chosen->Fields.end(), onLaterStep) ||
          std::any_of(chosen->Unfilled.begin(), chosen->Unfilled.end(), onLaterStep)) {
        return refuse(i18n::T("This form has several steps; send it from its tab.",
                              "Esse formul\u00e1rio tem v\u00e1rias etapas; envie pela aba."));
      }
    }
    dryRunAnswers = chosen->Fields;
    reviewedRun = *chosen;
    reviewed = static_cast<const adapterid::Identity&>(*chosen);
    dryRunID = chosen->ID;
  }

  const base::Time started = now();
  emit("apply:progress",
       progressJSON(id, "opening",
                    rec.Job.Title + (i18n::IsPT() ? " na " : " at ") + rec.Job.Company));

  store::Tailored tailored;
  if (!submit) {
    base::Result<store::Tailored> t = ensureTailored(ctx, p, rec);
    if (!t) {
      store::ApplyRun run;
      run.JobID = rec.Job.ID;
      run.Mode = std::string(mode);
      run.StartedAt = started;
      run.FinishedAt = now();
      run.Error = ctx.Done() ? std::string("cancelled") : t.error().Message();
      return finishRun(false, false, opts, std::move(run), rec);
    }
    tailored = std::move(*t);
  } else {
    base::Result<std::optional<store::Tailored>> t = store::GetTailored(st, rec.Job.ID);
    if (!t || !t->has_value()) return refuse(kTailorMissing);
    tailored = std::move(**t);
  }

  ApplicantFiles files;
  files.Profile = p;
  files.ResumePath = tailored.PDFPath;
  files.ResumeDOCXPath = tailored.DOCXPath;
  files.CoverLetterPath = tailored.CoverLetterPDFPath;
  files.CoverLetterText = tailored.CoverLetter;
  if (!submit) {
    auto seams = seams_;
    files.Answer = [this, seams, rec, tailored](const base::Context& c,
                                                tasks::AnswerQuestionRequest r) {
      if (!r.Job) r.Job = rec.Job;
      if (!r.Resume) r.Resume = tailored.Resume;
      return seams->answerReusing(c, *this, rec, tailored, std::move(r));
    };
    files.AnswerQuestions = [this, seams, rec, tailored](const base::Context& c,
                                                         tasks::AnswerQuestionsRequest r) {
      if (!r.Job) r.Job = rec.Job;
      if (!r.Resume) r.Resume = tailored.Resume;
      return seams->answerQuestionsReusing(c, *this, rec, tailored, std::move(r));
    };
  }
  const std::string job_id = rec.Job.ID;
  files.Progress = [this, job_id](std::string_view stage, std::string_view message) {
    emit("apply:progress", progressJSON(job_id, stage, message));
  };
  files.MapForm = seams_->formMapper(*this, p);

  auto click = std::make_shared<clickState>();
  if (submit) {
    files.DryRunAnswers = dryRunAnswers;
    files.ReviewedAdapter = reviewed;
    files.Confirm = seams_->confirmCheck(*this, rec, p);
    if (files.Confirm && opts.autoMode) {
      files.Confirm = [click, next = files.Confirm](const base::Context& c,
                                                    const tasks::ClassifyConfirmationRequest& r)
          -> base::Result<tasks::ClassifyConfirmationResponse> {
        auto got = next(c, r);
        if (got && got->Verdict == "error") {
          std::lock_guard lock(click->mu);
          click->confirmError = true;
        }
        return got;
      };
    }
    files.BeforeSubmit = [this, ctx, click, reviewed, dryRunID, job_id,
                          beforeClick = opts.beforeClick](
                             const adapterid::Identity& clicking) -> base::Status {
      TRY(ctx.Err());
      if (std::optional<base::Error> e = pinMismatch("about to submit with", reviewed, clicking)) {
        std::lock_guard lock(click->mu);
        click->pinErr = *e;
        return base::Fail(*e);
      }
      if (beforeClick) TRY(beforeClick());
      const base::Time at = now();
      base::Status marked = store::MarkSubmitClickedAs(
          *o_.Store, job_id, at, store::SubmitPin{dryRunID, clicking, reviewed, at});
      if (!marked) return base::Fail(base::Errorf("record the submit click: %w", marked.error()));
      {
        std::lock_guard lock(click->mu);
        click->recorded = true;
      }
      changed();
      return base::Ok();
    };
    const std::string from[] = {rec.Status};
    base::Result<bool> moved = store::SetJobStatusIf(st, rec.Job.ID, from, store::StatusApplying, "");
    if (!moved) return refuse(moved.error().Message());
    if (!*moved) return refuse(kStatusChanged);
    changed();
  }
  if (drafts) {
    files.Drafts = std::move(*drafts);
    files.CompareDrafts = compareDrafts;
    files.PlanOnly = planOnly;
  } else {
    base::Result<std::vector<store::Draft>> saved_drafts = store::Drafts(st, rec.Job.ID);
    if (saved_drafts && !saved_drafts->empty()) {
      files.Drafts = std::move(*saved_drafts);
      files.CompareDrafts = submit && !rec.SavedAt.IsZero();
    }
  }
  markApplyCalls(files, rec.Job.ID, opts.autoMode);

  ApplyAttempt a = applyWith(ctx, mode, started, rec, files);

  if (submit) {
    a.run.ReviewedAdapter = reviewed;
    std::optional<base::Error> pinErr;
    {
      std::lock_guard lock(click->mu);
      if (click->confirmError) opts.confirmError = true;
      a.run.Clicked = a.run.Clicked || click->recorded || a.run.Submitted;
      if (a.run.Clicked && !click->recorded) {
        // The applier clicked without the gate: the click is recorded now.
        const base::Time at = now();
        base::Status marked = store::MarkSubmitClickedAs(
            st, rec.Job.ID, at,
            store::SubmitPin{dryRunID, static_cast<const adapterid::Identity&>(a.run), reviewed, at});
        if (!marked) {
          a.run.Error += a.run.Error.empty() ? "" : "; ";
          a.run.Error += marked.error().Message();
        }
        click->recorded = true;
      }
      pinErr = click->pinErr;
    }
    // The guard held the form's submission as the page changed a field on
    // the button's press: with nothing else of the page gone after the
    // click nothing was sent; otherwise the send may have reached the site,
    // and the wrap below says so with this reason.
    const apply::FormDiffers* held =
        a.run.Clicked && !a.run.Submitted && a.err && base::Is(*a.err, apply::ErrFormDiffers)
            ? base::As<apply::FormDiffers>(*a.err)
            : nullptr;
    if (held && base::Is(*a.err, apply::ErrHeldNotSent)) {
      return heldNotSent(opts, std::move(a.run), *held, reviewedRun ? &*reviewedRun : nullptr, rec);
    }
    if (held) a.run.Error = heldSendError(*held, false);
    if (!a.run.Clicked) {
      if (!pinErr && a.err && IsAdapterPinUnusable(*a.err)) pinErr = *a.err;
      if (!pinErr && !a.run.AdapterID.empty()) pinErr = pinMismatch("ran", reviewed, a.run);
      if (pinErr) return reviewInvalidated(dryRunID, *pinErr, opts, std::move(a.run), rec);
      if (a.err && (base::Is(*a.err, apply::ErrRequiredUnfilled) || base::Is(*a.err, apply::ErrNeedsReview))) {
        return fieldsStillOpen(opts, std::move(a.run), p, rec);
      }
      if (a.err && reviewedRun) {
        if (const apply::FormDiffers* differs = base::As<apply::FormDiffers>(*a.err)) {
          return formNotReview(opts, std::move(a.run), *differs, *reviewedRun, rec);
        }
      }
    }
  } else {
    a.run.Clicked = false;
    a.run.Submitted = false;
    a.run.ReviewedAdapter = {};
    if (opts.autoMode) seams_->flagModelAttestations(a.run.Fields);
    a = seams_->retryAfterUpdate(ctx, *this, opts, rec, files, std::move(a));
  }

  const std::string keptTab = submit ? std::string() : a.keptTab;
  const bool sent = submit && a.run.Submitted && a.run.Error.empty();
  if (ctx.Done() && !sent) a.run.Error = "cancelled";
  if (!ctx.Done() || sent || !submit || a.run.Clicked) {
    const bool clicked = a.run.Clicked;
    const bool closed = (a.err && base::Is(*a.err, adapterfault::ErrPostingClosed)) ||
                        a.run.Error.find(adapterfault::ErrPostingClosed.Message()) !=
                            std::string::npos;
    store::ApplyRun done = finishRun(true, sent, opts, std::move(a.run), rec);
    // A dry run's result is its review: the form as the user left it (the
    // drafts over it), with the digest a send from it checks.
    if (!submit && done.ID != 0 && done.Error.empty()) {
      if (base::Status forgot = forgetDropped(done); !forgot) {
        base::Logf("apply %s: the drafts this dry run dropped could not be forgotten: %v", rec.Job.ID, forgot.error());
      }
      if (base::Status shown = showReview(ctx, done); !shown) {
        base::Logf("apply %s: the drafts could not be laid over the dry run: %v", rec.Job.ID, shown.error());
      }
    }
    // The tab the dry run left open is this stored run's: a send of it
    // reads back that tab only.
    if (!keptTab.empty() && done.ID != 0) {
      o_.Applier->BindKept(rec.Job.ID, keptTab, done.ID);
      showKept(ctx, done);
      if (!done.KeptOpen) done.KeptGone = o_.Applier->KeptGone(rec.Job.ID, done.ID);
    }
    if (!clicked && closed) setAsideClosed(rec.Job.ID);
    return done;
  }
  restore(store::StatusApplying, rec);
  return finishRun(false, false, opts, std::move(a.run), rec);
}

}  // namespace kestrova::pipeline
