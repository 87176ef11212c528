#pragma once
// A job as the user interface sees it, and the rule that decides whether a
// dry run still counts before a job may be sent.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "store/job_records.h"

namespace kestrova::store {

struct JobView {
  std::string ID;
  std::string Source;
  std::string Company;
  std::string Title;
  std::string Location;
  std::string WorkMode;
  std::string URL;
  std::string ApplyURL;
  base::Time PostedAt;
  base::Time FirstSeenAt;
  std::optional<jobs::Compensation> Compensation;  // null when absent
  JobStatus Status;
  std::optional<int64_t> Score;  // null when absent
  bool Dealbreaker = false;
  std::vector<std::string> Reasons;
  std::vector<std::string> Concerns;
  std::string FilteredReason;
  std::string SkipReason;
  std::string FailReason;
  std::string TailorActivity;  // filled by the pipeline; left out when empty
  std::string Affirmative;     // "exclusive", "inclusive", "ambiguous" or ""
  std::vector<std::string> AffirmativeGroups;
  std::string SetAsideKind;
  std::string SetAside;  // the label in the interface language
  bool HasTailored = false;
  std::string LastApplyMode;
  bool LastApplyOK = false;
  bool MayHaveBeenSent = false;  // a submit click is on record
  std::optional<base::Time> LastDryRunAt;
  bool RequiresDryRun = false;
  bool AutoApply = false;  // filled by the pipeline
  // Never sent: what a later RefreshRequiresReview needs.
  base::Time tailoredAt;
  bool dryRunPinned = false;
};
KESTROVA_JSON(JobView,
    M("id", &Self::ID),
    M("source", &Self::Source),
    M("company", &Self::Company),
    M("title", &Self::Title),
    M("location", &Self::Location),
    M("workMode", &Self::WorkMode),
    M("url", &Self::URL),
    M("applyUrl", &Self::ApplyURL),
    M("postedAt", &Self::PostedAt),
    M("firstSeenAt", &Self::FirstSeenAt),
    M("compensation", &Self::Compensation),
    M("status", &Self::Status),
    M("score", &Self::Score),
    M("dealbreaker", &Self::Dealbreaker),
    M("reasons", &Self::Reasons),
    M("concerns", &Self::Concerns),
    M("filteredReason", &Self::FilteredReason),
    M("skipReason", &Self::SkipReason),
    M("failReason", &Self::FailReason),
    M("tailorActivity", &Self::TailorActivity, OmitEmpty),
    M("affirmative", &Self::Affirmative),
    M("affirmativeGroups", &Self::AffirmativeGroups),
    M("setAsideKind", &Self::SetAsideKind),
    M("setAside", &Self::SetAside),
    M("hasTailored", &Self::HasTailored),
    M("lastApplyMode", &Self::LastApplyMode),
    M("lastApplyOk", &Self::LastApplyOK),
    M("mayHaveBeenSent", &Self::MayHaveBeenSent),
    M("lastDryRunAt", &Self::LastDryRunAt),
    M("requiresDryRun", &Self::RequiresDryRun),
    M("autoApply", &Self::AutoApply))

// How long a clean dry run stands.
inline constexpr base::Duration kDryRunValidity = 168 * base::Hour;

// Whether a dry run made at dry_run still stands for documents tailored at
// tailored, at the moment now: not when there is none (zero time), not when
// older than 168 hours, not when older than the tailoring (a zero tailoring
// time never invalidates it). Exactly 168 hours old, or made at the
// tailoring time, still stands.
bool DryRunValid(const base::Time& dry_run, const base::Time& tailored, const base::Time& now);
bool DryRunValid(const JobRecord& rec, const base::Time& now);
// DryRunValid and, when needs_pin, a fully identified adapter on the dry run.
bool ReviewValid(const JobRecord& rec, const base::Time& now, bool needs_pin);

// The view of a record, with RequiresDryRun evaluated at now.
JobView View(const JobRecord& rec, const base::Time& now);
// The same at the system clock's time.
JobView View(const JobRecord& rec);

// RequiresDryRun = not (DryRunValid of the view's dry run and tailoring at
// now, and the adapter pin when needs_pin).
void RefreshRequiresReview(JobView& view, const base::Time& now, bool needs_pin);
void RefreshRequiresDryRun(JobView& view, const base::Time& now);

}  // namespace kestrova::store
