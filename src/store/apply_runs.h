#pragma once
// Apply runs: one row per form fill of a job (a dry run or a submit) in
// apply_runs, and at most one row of what else is known of it in
// apply_run_meta (the adapter that ran, the adapter the user reviewed, the
// run it retries, the side effects it may have had, the review
// invalidation). A run without a metadata row reads exactly as one whose
// metadata is all empty.
//
// A run row is written once and never changes; only its metadata changes
// later, each change in one transaction, so no reader ever sees a run
// without its metadata or a half-merged side-effect list.
//
// "Latest" means the greatest finish time (compared as stored text), then
// the greatest id.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adapterid/identity.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/store.h"

namespace kestrova::store {

// How a run used the form.
using ApplyMode = std::string;
inline constexpr std::string_view ModeDryRun = "dry_run";  // fill, never send
inline constexpr std::string_view ModeSubmit = "submit";   // fill and send

// One effect a run may have had on the employer's site. The store keeps any
// text it is given; these are the ones in use.
using SideEffect = std::string;
inline constexpr std::string_view SideEffectUpload = "upload";
inline constexpr std::string_view SideEffectDraftSave = "draft_save";
inline constexpr std::string_view SideEffectAccount = "account";
inline constexpr std::string_view SideEffectClick = "click";

// One form field as a run left it.
struct FieldResult {
  std::string Label{};
  std::string FieldType{};
  std::string Value{};
  std::string Source{};
  bool Required = false;
  bool NeedsReview = false;
  std::string Err{};
  std::string Intent{};
  std::string Key{};
  std::vector<std::string> Options{};
  std::string Country{};
  std::string Currency{};
  std::string Company{};
  int64_t Step = 0;
  // Which of the step's controls with this field's key it is, from 0 in
  // the form's order; and the most characters the control takes (0: no
  // limit).
  int64_t Ordinal = 0;
  int64_t MaxLength = 0;
  // Shown with a dry run's review, never stored: how the kept form differs
  // from what the run filled ("changed": the form holds another value, the
  // one shown; "added": a field the run did not list, filled in the form;
  // "differs": the form and a newer answer disagree, the answer shown and
  // the form's value in FormValue; "answer": the profile or the answers
  // give another value than the run filled, the one shown; "unsettable":
  // the form holds another value, in FormValue, in a control no send can
  // type, so the review's value stands; "newer": the profile or the
  // answers give another value than the job's draft since it was given,
  // theirs in NewerValue and the draft's shown; "appeared": a required
  // control the send's page had that the dry run did not list), and what
  // the run filled.
  std::string FormChange{};
  std::string FilledValue{};
  std::string FormValue{};
  // The whole value, when the field takes fewer characters (MaxLength) and
  // Value is what it holds of it: stored with a dry run whose fill typed
  // only part of a text (an AI answer longer than its box), and shown with
  // a review.
  std::string FullValue{};
  // Shown with a review, never stored: where the profile or the answers
  // give another value than the job's draft and changed after it
  // (FormChange "newer"), their value; Value is the draft's.
  std::string NewerValue{};
};
KESTROVA_JSON(FieldResult,
    M("label", &Self::Label),
    M("fieldType", &Self::FieldType),
    M("value", &Self::Value),
    M("source", &Self::Source),
    M("required", &Self::Required),
    M("needsReview", &Self::NeedsReview),
    M("err", &Self::Err),
    M("intent", &Self::Intent),
    M("key", &Self::Key),
    M("options", &Self::Options),
    M("country", &Self::Country),
    M("currency", &Self::Currency),
    M("company", &Self::Company),
    M("step", &Self::Step, OmitEmpty),
    M("ordinal", &Self::Ordinal, OmitEmpty),
    M("maxLength", &Self::MaxLength, OmitEmpty),
    M("formChange", &Self::FormChange, OmitEmpty),
    M("filledValue", &Self::FilledValue, OmitEmpty),
    M("formValue", &Self::FormValue, OmitEmpty),
    M("fullValue", &Self::FullValue, OmitEmpty),
    M("newerValue", &Self::NewerValue, OmitEmpty))

// One run. The identity of the adapter that ran is embedded (its five
// fields sit at the top level, and its IsZero / Complete / Equal / String
// are the run's own).
struct ApplyRun : adapterid::Identity {
  int64_t ID = 0;
  std::string JobID{};
  ApplyMode Mode{};
  base::Time StartedAt{};
  base::Time FinishedAt{};
  bool Submitted = false;     // the run judged the application sent
  std::string Confirmation{};  // what confirmed the sending; empty when nothing did
  std::vector<FieldResult> Fields{};
  std::vector<FieldResult> Unfilled{};
  std::string ScreenshotPath{};
  std::string Error{};  // empty when the run succeeded
  // The submit control was clicked: the application may have gone out even
  // when Submitted is false.
  bool Clicked = false;
  // The fill ran in a live tab the user watched and could type into, not
  // in a dry run of its own; runs stored before the mark read as dry runs.
  bool Live = false;
  // The adapter of the dry run the user reviewed for this submit.
  adapterid::Identity ReviewedAdapter{};
  int64_t RetryOf = 0;  // the run this one retries; 0 when none
  std::string RetryReason{};
  // Absent: unknown (the run may have had side effects); present and
  // empty: known to have had none.
  std::optional<std::vector<SideEffect>> SideEffects{};
  std::optional<base::Time> ReviewInvalidatedAt{};
  std::string ReviewInvalidatedReason{};
  // Shown with a dry run's review, never stored: the review tab the run
  // left is still open in the apply browser, and the labels of the fields
  // whose shown value is what the user changed there.
  bool KeptOpen = false;
  // Why the review tab is no longer open, when the applier knows: a code
  // ("another_application", "closed_in_browser", "browser_restarted").
  std::string KeptGone{};
  // (Corrected: the labels of the fields whose shown value is the kept
  // form's, those whose FormChange is "changed" or "added".)
  std::vector<std::string> Corrected{};
  // Shown with a review, never stored: the labels of the fields the run
  // never listed that the user filled in the form (a draft no listed
  // field takes), shown among its fields so that a send carries nothing
  // the review did not show.
  std::vector<std::string> Added{};
  // Shown with a review, never stored: the labels of the fields the review
  // leaves out because the form no longer has them (a draft for a control
  // the run did not find, a control the send's page did not have): the
  // send carries nothing for them.
  std::vector<std::string> Dropped{};
  // Shown with a dry run's review, never stored: the digest of what a send
  // from this review carries (reviewDigest, pipeline); a send is made only
  // with the digest of the review the user confirmed.
  std::string ReviewDigest{};
  // Handed from the applier to the pipeline with the run; never stored.
  std::string Screenshot{};    // the final screenshot's bytes
  std::string AdapterFault{};  // the applier's verdict on an adapter fault

  // True unless the side-effect list is present and empty.
  bool MayHaveSideEffects() const;
  // A copy whose list holds effect: unchanged when an equal text is there,
  // otherwise a new list (old entries in order, then effect), so a list
  // shared with another value is never changed in place.
  ApplyRun WithSideEffect(std::string_view effect) const;
};
KESTROVA_JSON(ApplyRun,
    M("id", &Self::ID),
    M("jobId", &Self::JobID),
    M("mode", &Self::Mode),
    M("startedAt", &Self::StartedAt),
    M("finishedAt", &Self::FinishedAt),
    M("submitted", &Self::Submitted),
    M("confirmation", &Self::Confirmation),
    M("fields", &Self::Fields),
    M("unfilled", &Self::Unfilled),
    M("screenshotPath", &Self::ScreenshotPath),
    M("error", &Self::Error),
    M("clicked", &Self::Clicked),
    M("live", &Self::Live, OmitEmpty),
    M<Self, std::string>("adapterId", &Self::AdapterID),
    M<Self, std::string>("adapterVersion", &Self::AdapterVersion),
    M<Self, std::string>("adapterDigest", &Self::AdapterDigest),
    M<Self, std::string>("adapterVariant", &Self::AdapterVariant),
    M<Self, std::string>("adapterPolicy", &Self::AdapterPolicy),
    M("reviewedAdapter", &Self::ReviewedAdapter),
    M("retryOf", &Self::RetryOf),
    M("retryReason", &Self::RetryReason),
    M("sideEffects", &Self::SideEffects),
    M("reviewInvalidatedAt", &Self::ReviewInvalidatedAt),
    M("reviewInvalidatedReason", &Self::ReviewInvalidatedReason),
    M("keptOpen", &Self::KeptOpen, OmitEmpty),
    M("keptGone", &Self::KeptGone, OmitEmpty),
    M("corrected", &Self::Corrected, OmitEmpty),
    M("added", &Self::Added, OmitEmpty),
    M("dropped", &Self::Dropped, OmitEmpty),
    M("reviewDigest", &Self::ReviewDigest, OmitEmpty))

inline const base::Error ErrRetryNeedsRun =
    base::Error::New("store: a retry needs the run it retries");

// Stores the run and its metadata row in one transaction (never one
// without the other); the run's ID is ignored. The new id.
base::Result<int64_t> AddApplyRun(Store& s, const ApplyRun& run);
// Every run of the job, newest id first.
base::Result<std::vector<ApplyRun>> ApplyRuns(Store& s, std::string_view job_id);
// One run; ErrNotFound when no run has the id. (Named apart from the
// ApplyRun record so that both stay usable in one namespace.)
base::Result<ApplyRun> GetApplyRun(Store& s, int64_t id);
// The runs that retry the given run, oldest id first.
base::Result<std::vector<ApplyRun>> RetriesOf(Store& s, int64_t id);
// The latest clean dry run of the job (no error, nothing unfilled, review
// not invalidated); none is no error.
base::Result<std::optional<ApplyRun>> LatestDryRun(Store& s, std::string_view job_id);
// The latest dry run with no error and no invalidation, unfilled fields or
// not.
base::Result<std::optional<ApplyRun>> LatestFilledDryRun(Store& s, std::string_view job_id);
// For each given job with a dry run, its dry run with the greatest id,
// whatever its error, unfilled list or invalidation. One query per job in
// the order given; the first failure ends the call.
base::Result<std::map<std::string, ApplyRun>> LatestDryRuns(Store& s,
                                                            std::span<const std::string> job_ids);
// Links a stored run to the run it retries; ErrRetryNeedsRun for 0,
// ErrNotFound for an unknown run, the engine's error for an unknown retried
// run.
base::Status SetApplyRunRetry(Store& s, int64_t id, int64_t retry_of, std::string_view reason);
// Adds the effects not already there, in order; afterwards the run's side
// effects are known even when none was given — except a stored list that
// cannot be read, which stays unknown. ErrNotFound for an unknown run.
base::Status AddApplyRunSideEffects(Store& s, int64_t id, std::span<const SideEffect> effects);
// Marks the job's clean dry runs with ids up to up_to as no longer reviewed
// (a run already marked keeps its first time and reason); how many were
// marked. One statement.
base::Result<int64_t> InvalidateDryRuns(Store& s, std::string_view job_id, int64_t up_to,
                                        std::string_view reason, const base::Time& at);
// The same for every dry run without an error up to up_to, those that left
// fields unfilled included: a run whose open fields the user's drafts
// complete is sent like a clean one, so a changed adapter ends its review
// too.
base::Result<int64_t> InvalidateFilledDryRuns(Store& s, std::string_view job_id, int64_t up_to,
                                              std::string_view reason, const base::Time& at);

// ---- shared with crash recovery ----

// Inserts the metadata row of a new run (all sixteen columns) inside a
// caller's transaction.
base::Status addRunMeta(Tx& tx, int64_t run_id, const ApplyRun& run);
// The run columns joined with the metadata row (each missing metadata
// column read as empty), for "SELECT <runColumns> FROM apply_runs r LEFT
// JOIN apply_run_meta m ON m.run_id = r.id ...".
extern const std::string_view runColumns;
// Runs one query over runColumns and reads every row.
base::Result<std::vector<ApplyRun>> queryRuns(Store& s, std::string_view sql, Args args);
// "COALESCE(a, ''), COALESCE(b, '')": missing metadata reads as empty text.
std::string coalesced(std::span<const std::string_view> columns);

}  // namespace kestrova::store
