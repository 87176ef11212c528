// How every application ends: a refused run announced and not stored, or a
// finished run written (screenshot, stored run, status, application record)
// and announced, with the outcome record's problem code.
#include <filesystem>

#include "adapterfault/known_errors.h"
#include "base/files.h"
#include "base/format.h"
#include "pipeline/apply.h"
#include "pipeline/service.h"
#include "store/applications.h"
#include "store/job_status.h"
#include "store/submission.h"

namespace kestrova::pipeline {

namespace {

// The sign-in walls of two boards, as the form engine words them.
const std::string& gupySignIn() {
  // Built at the first call and kept for the life of the program, so callers can hold the returned
  // reference.
  static const std::string text = base::Sprintf(
      "%s: sign in to Gupy once in the app's browser", adapterfault::ErrSignInWall.Message());
  return text;
}
const std::string& solidesSignIn() {
  static const std::string text =
      base::Sprintf("%s: sign in to S\u00f3lides once in the app's browser",
                    adapterfault::ErrSignInWall.Message());
  return text;
}

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Earlier text stays in front: "a" then "b" gives "a; b". outcomeProblem tests some codes with
// starts_with, so a later error must not displace the first one.
void addError(store::ApplyRun& run, std::string_view text) {
  if (run.Error.empty()) {
    run.Error = std::string(text);
  } else {
    run.Error += "; ";
    run.Error += text;
  }
}

// A value that can't be marshalled becomes "{}", so the event is still emitted, without its
// fields.
std::string json(const auto& v) {
  base::Result<std::string> text = base::json::Marshal(v);
  return text ? *text : "{}";
}

}  // namespace

// The first match wins, so the order of the tests is part of the result. finishRun wraps the
// earlier error in parentheses behind kMayHaveBeenSent; a wrapped "no confirmation" text must stop
// at that prefix and not reach "unconfirmed".
std::string outcomeProblem(std::string_view e) {
  if (e.empty()) return "";
  if (e == "cancelled") return "cancelled";
  if (has(e, "daily apply cap")) return "cap";
  if (e.starts_with(kMayHaveBeenSent)) return "may_have_been_sent";
  // A send the guard held with nothing sent: neither failed nor one that
  // may have been sent.
  for (std::string_view held : {kHeldNotSentEN, kHeldNotSentPT}) {
    // Only the text after the template's "%s" is compared, because what was filled in there
    // varies.
    if (has(e, held.substr(held.find("%s") + 2))) return "held_not_sent";
  }
  if (has(e, "no confirmation")) return "unconfirmed";
  if (has(e, kSentBefore)) return "sent_before";
  // The constant is matched without its last two characters, so errors that differ from there on
  // still get this code.
  if (has(e, kAdapterChanged.substr(0, kAdapterChanged.size() - 2)) || has(e, kOtherAdapter)) {
    return "adapter_changed";
  }
  if (has(e, kNoDryRun)) return "no_dry_run";
  if (e.starts_with("needs_fill")) return "needs_fill";
  if (has(e, kTailorMissing)) return "tailor_missing";
  if (has(e, kNoAutofill)) return "no_autofill";
  if (has(e, kSetAsideClosed) || has(e, kPostingClosed) ||
      has(e, adapterfault::ErrPostingClosed.Message())) {
    return "closed";
  }
  // The two boards' walls hold the general sign-in wall's text: first.
  if (has(e, gupySignIn())) return "gupy_signin";
  if (has(e, solidesSignIn())) return "solides_signin";
  if (has(e, adapterfault::ErrSignInWall.Message())) return "login_wall";
  if (has(e, adapterfault::ErrCaptchaWall.Message())) return "captcha";
  if (has(e, adapterfault::ErrUserStep.Message())) return "needs_you";
  // An empty error has already returned "", so "other" always means that some error text was
  // present.
  return "other";
}

ApplyOutcome outcomeOf(bool autoMode, std::string_view board, const store::ApplyRun& run) {
  ApplyOutcome o;
  o.Via = autoMode ? "auto" : "manual";
  o.Board = std::string(board);
  // refused passes a run with no adapter filled in; the three adapter fields then keep their
  // defaults.
  if (!run.IsZero()) {
    o.Adapter = run.AdapterID;
    o.AdapterVersion = run.AdapterVersion;
    std::string_view digest = run.AdapterDigest;
    // The prefix goes before the cut, so the 12 characters are all digest:
    // "sha256:0123456789abcdef" gives "0123456789ab". A shorter digest is kept whole.
    if (digest.starts_with("sha256:")) digest.remove_prefix(7);
    o.AdapterDigest = std::string(digest.substr(0, 12));
  }
  o.Clicked = run.Clicked;
  o.Submitted = run.Submitted;
  o.Confirmation = run.Confirmation.empty() ? "none" : run.Confirmation;
  o.Problem = outcomeProblem(run.Error);
  // Rounded to a whole second before the integer division, which would otherwise drop the
  // fraction: 2.6 s is reported as 3, not 2.
  o.DurationS = run.FinishedAt.Sub(run.StartedAt).Round(base::Second).Nanoseconds() /
                base::Second.Nanoseconds();
  return o;
}

// Works byte by byte and keeps the length: "x:12/3" becomes "x_12_3", and a two-byte UTF-8 letter
// becomes two underscores. Different ids can therefore give the same name.
std::string safeJobID(std::string_view id) {
  std::string out(id);
  for (char& c : out) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.';
    if (!ok) c = '_';
  }
  return out;
}

std::string screenshotName(const store::ApplyRun& run) {
  base::Time t = run.StartedAt.UTC();
  // Fixed widths in UTC make the names sort by start time. The last number is milliseconds:
  // 45000000 ns is written as 045.
  return base::Sprintf("%04d%02d%02dT%02d%02d%02d.%03d-%s.png", t.Year(), t.Month(), t.Day(),
                       t.Hour(), t.Minute(), t.Second(), t.Nanosecond() / 1000000, run.Mode);
}

store::ApplyRun Service::refused(std::string_view id, std::string_view mode,
                                 std::string_view message, bool autoMode,
                                 std::string_view board) {
  emit("apply:progress", json(ApplyProgress{std::string(id), "error", std::string(message)}));
  store::ApplyRun run;
  run.JobID = std::string(id);
  run.Mode = std::string(mode);
  run.StartedAt = now();
  // One clock reading serves both ends, so the outcome reports a duration of 0.
  run.FinishedAt = run.StartedAt;
  run.Error = std::string(message);
  if (mode == store::ModeSubmit) emit("apply:outcome", json(outcomeOf(autoMode, board, run)));
  return run;
}

// A failed write is added to run.Error and the later steps still run. The caller gets the run back
// with its ID, screenshot path and collected errors.
store::ApplyRun Service::finishRun(bool statusChanges, bool sent, const applyOpts& opts,
                                   store::ApplyRun run, const store::JobRecord& rec) {
  store::Store& st = *o_.Store;
  const bool submit = run.Mode == store::ModeSubmit;
  // 2. The screenshot, when the applier took one.
  if (!run.Screenshot.empty()) {
    // A job id could hold "/" or "..": only the safe form names a folder.
    const std::string dir =
        (std::filesystem::path(o_.FilesDir) / "screenshots" / safeJobID(run.JobID)).string();
    const std::string path = (std::filesystem::path(dir) / screenshotName(run)).string();
    base::Status made = base::MkdirAll(dir, 0700);
    // Skipped when the folder could not be made, so the error reported below is the first failure.
    if (made) made = base::WriteFileAtomic(path, run.Screenshot, 0600);
    if (made) {
      run.ScreenshotPath = path;
    } else {
      addError(run, made.error().Message());
    }
  }
  // 3. A clicked submit lists the click among its effects, and says when it
  // ran another adapter than the reviewed one.
  if (submit && run.Clicked) {
    run = run.WithSideEffect(store::SideEffectClick);
    // The run is compared as an adapter identity; with no reviewed adapter there is nothing to
    // compare.
    if (!run.ReviewedAdapter.IsZero() && !run.ReviewedAdapter.Equal(run)) {
      addError(run, base::Sprintf("%s: reviewed %s, ran %s", kOtherAdapter,
                                  run.ReviewedAdapter.String(), run.adapterid::Identity::String()));
    }
  }
  // 4. The "may have been sent" wrap.
  if (statusChanges && submit && run.Clicked && !sent) {
    // Comes after the steps above so that their errors end up inside the parentheses: "timeout"
    // becomes kMayHaveBeenSent followed by " (timeout)". Errors added later go behind it, which
    // keeps the prefix outcomeProblem looks for.
    run.Error = base::Sprintf("%s (%s)", kMayHaveBeenSent,
                              run.Error.empty() ? std::string("no confirmation seen") : run.Error);
  }
  // 5. Stored whatever the flags.
  run.Live = opts.live;
  // The stored record holds the errors collected so far; those from here on reach only the
  // returned run and the events, or the job status.
  base::Result<int64_t> id = store::AddApplyRun(st, run);
  if (id) {
    run.ID = *id;
  } else {
    addError(run, id.error().Message());
  }
  // 6. Status and application record.
  if (sent) {
    store::Application app;
    app.JobID = run.JobID;
    app.Company = rec.Job.Company;
    app.Title = rec.Job.Title;
    app.URL = rec.Job.URL;
    app.AppliedAt = now();
    app.UpdatedAt = app.AppliedAt;
    app.RecordedAt = app.AppliedAt;
    app.Status = std::string(store::AppApplied);
    app.Method = std::string(opts.autoMode ? store::MethodAuto : store::MethodEngine);
    // The three writes are independent: when one fails, the others are still tried.
    if (base::Status saved = store::SaveApplication(st, app); !saved) {
      addError(run, saved.error().Message());
    }
    if (base::Status set = store::SetJobStatus(st, run.JobID, store::StatusApplied, ""); !set) {
      addError(run, set.error().Message());
    }
    if (base::Status cleared = store::ClearSubmitClicked(st, run.JobID); !cleared) {
      addError(run, cleared.error().Message());
    }
  } else if (statusChanges && submit && run.Clicked) {
    // The click stays on the job: a new submit is refused until the user
    // forces a requeue.
    if (base::Status set = store::SetJobStatus(st, run.JobID, store::StatusFailed, kMayHaveBeenSent);
        !set) {
      addError(run, set.error().Message());
    }
  } else if (statusChanges && submit) {
    // Nothing was clicked here, so the job keeps the full error text as its reason.
    if (base::Status set = store::SetJobStatus(st, run.JobID, store::StatusFailed, run.Error); !set) {
      addError(run, set.error().Message());
    }
  }
  // 7. The final progress message.
  if (!opts.quiet) {
    // Any error text decides the stage, so a sent run whose record could not be saved ends as
    // "error". The note is appended to an error but replaces the confirmation on success.
    ApplyProgress p{run.JobID, "", ""};
    if (!run.Error.empty()) {
      p.Stage = "error";
      p.Message = run.Error;
      if (!opts.doneNote.empty()) p.Message += " — " + opts.doneNote;
    } else {
      p.Stage = "done";
      p.Message = opts.doneNote.empty() ? run.Confirmation : opts.doneNote;
    }
    emit("apply:progress", json(p));
  }
  // Emitted after the store writes so that the problem code can reflect their errors; opts.quiet
  // does not hold it back.
  if (submit) emit("apply:outcome", json(outcomeOf(opts.autoMode, rec.Job.Source, run)));
  changed();
  return run;
}

}  // namespace kestrova::pipeline
