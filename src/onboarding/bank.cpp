// The achievement bank as the user interface sees it, and the achievement
// interview with the backend.
#include <algorithm>
#include <utility>

#include "api/errors.h"
#include "api/ops_tasks.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "onboarding/internal.h"
#include "onboarding/service.h"
#include "store/achievements.h"
#include "store/runs_usage.h"

namespace kestrova::onboarding {
namespace {

// The title length is counted in characters, while the cut-back limit is a byte offset, because
// find_last_of answers in bytes.
constexpr size_t kTitleRunes = 80;
constexpr size_t kTitleMinCutByte = 40;
// Compared with >=, so an interview is due on day 90 itself, not the day after.
constexpr int64_t kInterviewDueDays = 90;
// The task name the interview's backend calls are recorded under.
constexpr std::string_view kInterviewTask = "interview_experience";

const base::Error errNoTitle =
    i18n::E("write at least a title, what you did or what came of it",
            "escreva pelo menos um título, o que você fez ou o resultado");
const base::Error errNotSaved = i18n::E("the entry was not saved", "a entrada não foi salva");
// ConfirmAchievement gives this when the merge stores nothing; SaveAchievement answers the same
// outcome with errNotSaved.
const base::Error errDeletedBefore = i18n::E(
    "you deleted this story from your bank before; add it again with \"Add entry\" to keep it",
    "você já excluiu esta história do seu banco; adicione de novo com \"Adicionar\" para mantê-la");
const base::Error errInvalidInterview = base::Error::New("invalid interview response");

}  // namespace

// Takes the first text that is not blank and keeps what stands before its first sentence mark or
// line break: "Cut costs by 30%. Then more." gives "Cut costs by 30%". With only blank texts, or
// none, the title is empty.
std::string titleFrom(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& t : texts) {
    if (!profile::blank(t)) {
      text = base::TrimSpace(t);
      break;
    }
  }
  size_t cut = text.find_first_of(".!?\n");
  // A mark at position 0 does not cut, or ".net rewrite. Done" would become empty. Only the first
  // mark is looked at, so that text stays whole.
  if (cut != std::string::npos && cut > 0) text.resize(cut);
  if (base::RuneCount(text) > kTitleRunes) {
    // The first 80 characters, then back to the last blank when it stands
    // far enough in.
    text = base::TruncateRunes(text, kTitleRunes);
    size_t blank = text.find_last_of(' ');
    // With blanks at every tenth byte of a long text, the last one within 80 characters is at 70,
    // so 70 bytes remain. A text without blanks is cut at 80 characters.
    if (blank != std::string::npos && blank > kTitleMinCutByte) text.resize(blank);
  }
  return base::TrimSpace(text);
}

// Without a last interview the defaults of BankStatus stand, so a bank that never had one reports
// DaysSince -1 and is due.
BankStatus bankStatus(int64_t count, std::optional<base::Time> last, const base::Time& now) {
  BankStatus s{.Count = count};
  if (!last) return s;
  s.LastInterviewAt = base::FormatRFC3339(last->UTC());
  // Whole hours, then whole days: 89 days and 23 hours are 2159 hours, and 2159 / 24 is 89, not
  // yet due. A last interview two days ahead of the clock gives -2, raised to 0.
  int64_t hours = static_cast<int64_t>(now.Sub(*last) / base::Hour);
  s.DaysSince = std::max<int64_t>(0, hours / 24);
  s.Due = s.DaysSince >= kInterviewDueDays;
  return s;
}

// The common path of SaveAchievement and ConfirmAchievement, which set Source first. When the
// merge stores nothing the answer is an empty entry, not an error, and each caller turns the
// missing ID into its own message.
base::Result<bank::Achievement> Service::saveAchievement(bank::Achievement a) {
  // Read before normalising, so that an ID the caller gave is told apart from one made here and is
  // not replaced below.
  bool had_id = !base::TrimSpace(a.ID).empty();
  a = bank::NormalizeAchievement(std::move(a));
  if (a.Title.empty()) {
    if (a.Action.empty() && a.Result.empty()) return base::Fail(errNoTitle);
    // The result is preferred to the action. The new title is part of the entry by the time the ID
    // is computed again.
    a.Title = titleFrom({a.Result, a.Action});
    if (!had_id) a.ID = bank::AchievementID(a);
  }
  base::Result<std::vector<bank::Achievement>> stored =
      store::MergeAchievements(st(), {a}, clock().Now());
  if (!stored) return base::Fail(base::Errorf("save experience bank entry: %w", stored.error()));
  kick();
  return stored->empty() ? bank::Achievement{} : (*stored)[0];
}

base::Result<std::vector<bank::Achievement>> Service::ListAchievements() {
  return store::Achievements(st());
}

base::Result<std::vector<bank::Achievement>> Service::achievements(const base::Context&) {
  return store::Achievements(st());
}

base::Result<bank::Achievement> Service::SaveAchievement(bank::Achievement a) {
  a.Source = std::string(bank::SourceUser);
  TRY_ASSIGN(bank::Achievement stored, saveAchievement(std::move(a)));
  if (stored.ID.empty()) return base::Fail(errNotSaved);
  return stored;
}

// A failed write is only logged, so the step or the saved entry that led here still counts as a
// success.
void Service::noteInterview() {
  base::Status noted = store::SetLastInterview(st(), clock().Now());
  if (!noted) base::Log("record last interview: " + noted.error().Message());
}

base::Result<bank::Achievement> Service::ConfirmAchievement(bank::Achievement a) {
  a.Source = std::string(bank::SourceInterview);
  base::Result<bank::Achievement> stored = saveAchievement(std::move(a));
  // Set before the check below, so that this refusal also leaves as a Failure. A refused draft
  // returns early and does not move the interview date.
  if (stored && stored->ID.empty()) stored = base::Fail(errDeletedBefore);
  if (!stored) {
    return base::Fail(publicFailure(stored.error(), "confirm interview draft").AsError());
  }
  noteInterview();
  return stored;
}

// An unknown ID is named in the message and still wraps ErrNoAchievement; other store errors pass
// unchanged. kick runs only after a deletion that succeeded.
base::Status Service::DeleteAchievement(std::string_view id) {
  base::Status deleted = store::DeleteAchievement(st(), id);
  if (!deleted && base::Is(deleted.error(), store::ErrNoAchievement)) {
    return base::Fail(base::Errorf("delete experience bank entry %q: %w", id, deleted.error()));
  }
  TRY(deleted);
  kick();
  return base::Ok();
}

base::Result<BankStatus> Service::GetBankStatus() {
  TRY_ASSIGN(std::vector<bank::Achievement> all, store::Achievements(st()));
  TRY_ASSIGN(base::Time last, store::LastInterview(st()));
  std::optional<base::Time> when;
  // The store answers a zero time when no interview was recorded; bankStatus expects an absent
  // value for that.
  if (!last.IsZero()) when = last;
  return bankStatus(static_cast<int64_t>(all.size()), when, clock().Now());
}

// Gives the idempotency key for a request. The digest covers the profile, the bank, the turns and
// the finish flag, so a retry with all of them unchanged gets the same key, and a change in one of
// them draws a new one.
std::string Service::take(const tasks::InterviewExperienceRequest& request) {
  base::Result<std::string> json = base::json::Marshal(request);
  std::string digest = json ? base::Sha256Hex(*json) : std::string();
  std::lock_guard lock(interview_key_.mu);
  if (!interview_key_.key.empty() && interview_key_.step == digest) return interview_key_.key;
  interview_key_.step = digest;
  interview_key_.key = base::RandomHex(16);
  return interview_key_.key;
}

// Clearing the key is enough: take checks for an empty key before it compares digests.
void Service::done() {
  std::lock_guard lock(interview_key_.mu);
  interview_key_.key.clear();
}

// A skipped turn does not count even when it carries text, nor does an answer of blanks only.
bool interviewAnswered(const std::vector<tasks::InterviewTurn>& turns) {
  return std::any_of(turns.begin(), turns.end(), [](const tasks::InterviewTurn& t) {
    return !t.Skipped && !profile::blank(t.Answer);
  });
}

// Marks as replayable the categories where sending the same step again may succeed; for others the
// flag stays as publicFailure set it.
api::Failure interviewFailure(const base::Error& err) {
  api::Failure f = publicFailure(err, "interview step");
  if (f.Category == api::kCategoryTemporary || f.Category == api::kCategoryTimeout ||
      f.Category == api::kCategoryOffline || f.Category == api::kCategoryUnknown) {
    f.Replayable = true;
  }
  return f;
}

base::Result<tasks::InterviewExperienceResponse> Service::InterviewStep(
    std::vector<tasks::InterviewTurn> turns, bool finish) {
  // Finishing with nothing answered ends here, before the checks for a backend or a profile, and
  // sends no request.
  if (finish && !interviewAnswered(turns)) {
    return tasks::InterviewExperienceResponse{.Kind = std::string(tasks::InterviewKindDone)};
  }
  base::Result<tasks::InterviewExperienceResponse> got = runInterview(std::move(turns), finish);
  if (!got) return base::Fail(interviewFailure(got.error()).AsError());
  return got;
}

base::Result<tasks::InterviewExperienceResponse> Service::runInterview(
    std::vector<tasks::InterviewTurn> turns, bool finish) {
  // Must be read before the turns are moved into the call below. The date is noted only when the
  // step succeeded, since TRY_ASSIGN returns early on failure.
  bool answered = interviewAnswered(turns);
  TRY_ASSIGN(tasks::InterviewExperienceResponse got, interviewStep(std::move(turns), finish));
  if (answered) noteInterview();
  return got;
}

base::Result<tasks::InterviewExperienceResponse> Service::interviewStep(
    std::vector<tasks::InterviewTurn> turns, bool finish) {
  if (!deps_.client) return base::Fail(errNoBackend);
  // Held until this method returns, the backend call included. A second step is refused at once
  // instead of waiting, and cannot change the key between take and done.
  std::unique_lock lock(interviewing_, std::try_to_lock);
  if (!lock.owns_lock()) return base::Fail(errInterviewBusy);
  TRY_ASSIGN(Merged m, merged());
  if (m.layers.empty()) return base::Fail(errNoProfileYet);
  TRY_ASSIGN(std::vector<bank::Achievement> all, store::Achievements(st()));
  tasks::InterviewExperienceRequest request{.Profile = std::move(m.working),
                                            .Bank = std::move(all),
                                            .Turns = std::move(turns),
                                            .Finish = finish};
  std::string key = take(request);
  base::Result<tasks::InterviewExperienceResponse> got =
      api::InterviewExperience(*deps_.client, runCtx(), request, key);
  if (!got) {
    // A definite refusal of this request: the next attempt is a new one.
    // Time-outs, transport failures, 429, 5xx and gateway answers keep the
    // key so that a retry of the same request is recognised.
    const api::HTTPError* h = base::As<api::HTTPError>(got.error());
    if (h != nullptr && !h->Foreign && h->Status >= 400 && h->Status <= 499 && h->Status != 429) {
      done();
    }
    return base::Fail(base::Errorf("interview: %w", got.error()));
  }
  // The key is spent once a response has arrived, even if it proves invalid below; the same turns
  // then go out under a new key.
  done();
  bool valid = (got->Kind == tasks::InterviewKindQuestion && !profile::blank(got->Question)) ||
               (got->Kind == tasks::InterviewKindDraft && got->Draft.has_value()) ||
               got->Kind == tasks::InterviewKindDone;
  if (!valid) return base::Fail(errInvalidInterview);
  // A lost usage row only makes the record undercount; the step worked.
  base::Status used = store::AddUsage(st(), store::Usage{std::string(kInterviewTask), clock().Now()});
  if (!used) base::Log("record " + std::string(kInterviewTask) + " usage: " + used.error().Message());
  return got;
}

}  // namespace kestrova::onboarding
