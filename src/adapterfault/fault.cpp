/*
 * Names the adapter's fault in a dry run by passing the attempt through a fixed series of tests,
 * where the first that applies decides. Errors that excuse the adapter come first, then a blocked
 * adapter, known form errors, broken steps and finally required fields left blank. The helpers
 * keep no state apart from one list of errors, built once.
 */
#include "adapterfault/fault.h"

#include "base/context.h"
#include "base/text.h"

namespace kestrova::adapterfault {
namespace {

// In the order they are tested.
const std::vector<base::Error>& notTheAdapters() {
  // Built on the first call, since the listed errors are themselves set up at program start.
  // ErrFormNotFound must stay out: Of reports it as a fault, while several errors listed here wrap
  // it.
  static const std::vector<base::Error> errs = {
      base::Canceled,         base::DeadlineExceeded,   ErrSignInWall,
      ErrCaptchaWall,         ErrAccountWall,           ErrPostingClosed,
      ErrPageNotLoaded,       ErrUserStep,              ErrGupyAlreadySent,
      ErrWorkdayAlreadyApplied, ErrCaptchaToSolve,      ErrAIBusy,
      ErrWorkdayNeedsAccount, ErrWorkdayVerifyEmail,    ErrWorkdayAccountExists,
      ErrWorkdaySignIn,       ErrReviewedAdapter,       ErrNoAdapter,
      ErrAdapterPinUnusable,  ErrRecipeNotDownloaded,
  };
  return errs;
}

bool noFallback(const Breakage& b) { return b.Fallback.empty() || b.Fallback == "none"; }

}  // namespace

bool NotAdapterFault(const std::optional<base::Error>& err, std::span<const base::Error> extra) {
  if (!err) return false;
  for (const base::Error& known : notTheAdapters()) {
    if (base::Is(*err, known)) return true;
  }
  for (const base::Error& e : extra) {
    if (base::Is(*err, e)) return true;
  }
  // This also catches errors that match no listed value but answer the pin question themselves.
  return IsAdapterPinUnusable(*err);
}

int64_t UnsetControls(std::span<const FieldResult> fields) {
  int64_t unset = 0;
  for (const FieldResult& f : fields) {
    // A value of spaces counts as blank, but a blank field without an error is not counted.
    if (!f.Required || !base::TrimSpace(f.Value).empty() || f.Err.empty()) continue;
    if (f.Err.starts_with("answerer:")) continue;
    if (f.Err.find("matches no option") != std::string::npos) continue;
    ++unset;
  }
  return unset;
}

std::string Of(std::span<const base::Error> extra, const Attempt& attempt) {
  if (attempt.Mode != "dry_run" || attempt.Identity.AdapterID.empty()) return "";
  // Must run before the form tests below: a sign-in wall also is an ErrFormNotFound and would
  // otherwise be blamed on the adapter.
  if (NotAdapterFault(attempt.Err, extra)) return "";
  if (attempt.Unavailable) return "adapter unavailable";
  if (attempt.Err) {
    if (base::Is(*attempt.Err, ErrNoRecipeVariant)) return "no form variant matched the page";
    if (base::Is(*attempt.Err, ErrManyRecipeVariants)) return "more than one form variant matched the page";
    if (base::Is(*attempt.Err, ErrFormNotFound)) return "application form not found";
  }
  int64_t unset = UnsetControls(attempt.Fields);
  for (const Breakage& b : attempt.Breakages) {
    // The whole list is searched before any fallback is reported, so a later step without one wins
    // over an earlier step that had one.
    if (noFallback(b)) return b.What + " not found, no fallback";
  }
  // A fallback alone is no fault; the run must also have an error or an unset required field.
  if (!attempt.Breakages.empty() && (attempt.Err.has_value() || unset > 0)) {
    const Breakage& first = attempt.Breakages.front();
    return first.What + " not found, fell back to " + first.Fallback;
  }
  if (unset > 0) return "required fields it couldn't set";
  // An unrecognised error with no breakage and no unset field ends here too, and is not put down
  // to the adapter.
  return "";
}

}  // namespace kestrova::adapterfault
