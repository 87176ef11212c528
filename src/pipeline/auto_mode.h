#pragma once
// Auto mode's records: the effective automation settings, the consent and
// its wording, the stored pause and failure state, the status the user
// interface shows ("auto:status"), the jobs left to the user, and the pure
// rules of choosing the next automatic job.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "profile/profile.h"
#include "store/apply_runs.h"
#include "store/job_views.h"

namespace kestrova::pipeline {

// The key/value entries of auto mode.
inline constexpr std::string_view kAutoAuthorizationKey = "auto.authorization";
inline constexpr std::string_view kAutoStateKey = "auto.state";
inline constexpr std::string_view kAutoApplyYourselfKey = "auto.applyYourself";

// The wording version of the consent the program asks for now.
inline constexpr std::string_view kAutoAuthorizationVersion = "2026-11-17";

// Pause reasons.
inline constexpr std::string_view kPauseUser = "user";
inline constexpr std::string_view kPauseFailures = "failures";
inline constexpr std::string_view kPauseMayHaveBeenSent = "may_have_been_sent";
inline constexpr std::string_view kPauseSignedOut = "signed_out";
inline constexpr std::string_view kPauseWall = "wall";
inline constexpr std::string_view kPauseConfirmErrors = "confirm_errors";
inline constexpr std::string_view kPauseOtherAccount = "other_account";

// Failed sends in a row that pause auto mode.
inline constexpr int64_t kAutoMaxFailures = 3;

// Apply-yourself reasons.
inline constexpr std::string_view kYourselfUnsupported = "unsupported";
inline constexpr std::string_view kYourselfEligibility = "eligibility";
inline constexpr std::string_view kYourselfLogin = "login";
inline constexpr std::string_view kYourselfCaptcha = "captcha";
inline constexpr std::string_view kYourselfForm = "form";
inline constexpr std::string_view kYourselfReview = "review";

// The consent the user gave: which wording, when, and by which account.
struct AutoAuthorization {
  std::string Version;
  std::optional<base::Time> At;
  std::string UserID;
};
KESTROVA_JSON(AutoAuthorization, M("version", &Self::Version), M("at", &Self::At),
              M("userId", &Self::UserID))

// What auto mode remembers between sends and across restarts.
struct autoState {
  bool Paused = false;
  std::string Reason;
  std::string Detail;
  std::optional<base::Time> PausedAt;
  int64_t Failures = 0;
  int64_t ConfirmErrors = 0;
  std::string NotifiedDay;  // local date of the last notification, YYYY-MM-DD
};
KESTROVA_JSON(autoState, M("paused", &Self::Paused), M("reason", &Self::Reason),
              M("detail", &Self::Detail), M("pausedAt", &Self::PausedAt),
              M("failures", &Self::Failures), M("confirmErrors", &Self::ConfirmErrors),
              M("notifiedDay", &Self::NotifiedDay))

// The consent's wording in one language.
struct AutoAuthorizationText {
  std::string Version;
  std::string Title;
  std::vector<std::string> Points;
  std::string Agree;
};
KESTROVA_JSON(AutoAuthorizationText, M("version", &Self::Version), M("title", &Self::Title),
              M("points", &Self::Points), M("agree", &Self::Agree))

// Auto mode as the user interface shows it.
struct AutoStatus {
  std::string Mode;
  bool Authorized = false;
  std::optional<base::Time> AuthorizedAt;
  bool Reconfirm = false;
  AutoAuthorizationText Authorization;
  bool On = false;
  bool Paused = false;
  std::string PauseReason;
  std::string PauseText;
  std::optional<base::Time> PausedAt;
  bool Sending = false;
  std::optional<base::Time> NextSendAt;
  int64_t SentToday = 0;
  int64_t ApplyYourself = 0;
};
KESTROVA_JSON(AutoStatus, M("mode", &Self::Mode), M("authorized", &Self::Authorized),
              M("authorizedAt", &Self::AuthorizedAt), M("reconfirm", &Self::Reconfirm),
              M("authorization", &Self::Authorization), M("on", &Self::On),
              M("paused", &Self::Paused), M("pauseReason", &Self::PauseReason),
              M("pauseText", &Self::PauseText), M("pausedAt", &Self::PausedAt),
              M("sending", &Self::Sending), M("nextSendAt", &Self::NextSendAt),
              M("sentToday", &Self::SentToday), M("applyYourself", &Self::ApplyYourself))

// A queued job auto mode leaves to the user, and why.
struct YourselfJob {
  store::JobView Job;
  std::string Reason;
};
KESTROVA_JSON(YourselfJob, M("job", &Self::Job), M("reason", &Self::Reason))

// The automation settings in force: defaults for an unset record, the
// cap, threshold, mode and company limit brought into range.
profile::Automation autoSettings(const profile::Profile& p);

// The consent wording in the current interface language.
AutoAuthorizationText autoAuthorizationText();

// Whether the consent holds for the signed-in account (empty: signed out).
bool consentValid(const AutoAuthorization& a, std::string_view account);

// The text of a pause in the current interface language; the detail is
// appended after " · " when set.
std::string pauseText(std::string_view reason, std::string_view detail);

// "<title> at <company>" (" na " in Portuguese): how a pause names a job.
std::string jobDetail(std::string_view title, std::string_view company);

// The key that tells two spellings of one company apart from another
// company: the normalised name without trailing legal-form words.
std::string companyKey(std::string_view name);

// Whether the company already had its limit of applications in the
// window (job id to company), not counting the job itself. A company
// without a usable name counts as full.
bool companyFull(const std::map<std::string, std::string>& window, std::string_view company,
                 std::string_view jobID, int64_t limit);

// A required choice the AI made for a field nobody knows the meaning of.
bool unknownModelChoice(const store::FieldResult& f);

// Marks for review the AI's answers to attestations and its unknown
// required choices; answers from the answer bank or the profile stand.
std::vector<store::FieldResult>& flagModelAttestations(std::vector<store::FieldResult>& fields);

// The wall an engine error reports: "login", "captcha" or "".
std::string_view wallOf(std::string_view text);

// The job the fill predicates judge, from its view.
jobs::Job jobOfView(const store::JobView& v);

}  // namespace kestrova::pipeline
