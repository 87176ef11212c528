// The interview log of the jobs applied to: list, the upcoming ones, save
// and delete, over the store. Saving one for an application still
// "applied" or "replied" moves it to "interview" on the tracker, with the
// stage row every other move writes: the tracker's week counts its stage
// rows, so a move without one was an interview the header never counted.
#include "app/app.h"
#include "base/text.h"
#include "platform/shell/bindings.h"
#include "store/applications.h"
#include "store/interviews.h"
#include "store/stages.h"

namespace kestrova::app {

namespace {

constexpr size_t kMaxInterviewer = 200;
constexpr size_t kMaxInterviewNotes = 5000;
// An interview that began a little while ago is still shown as upcoming.
constexpr base::Duration kUpcomingGrace = 2 * base::Hour;
constexpr int64_t kUpcomingLimit = 10;
// How a stage row written by a logged interview says it came about.
constexpr std::string_view kViaInterview = "interview";

std::string cutTrimmed(std::string text, size_t limit) {
  if (base::RuneCount(text) <= limit) return text;
  return base::TrimSpace(base::TruncateRunes(text, limit));
}

}  // namespace

base::Result<std::vector<store::Interview>> App::ListInterviews() {
  return entered<std::vector<store::Interview>>(
      [](store::Store& st) { return store::AllInterviews(st); });
}

base::Result<std::vector<store::Interview>> App::UpcomingInterviews() {
  return entered<std::vector<store::Interview>>([](store::Store& st) {
    return store::UpcomingInterviews(st, base::Now().Add(-kUpcomingGrace), kUpcomingLimit);
  });
}

base::Result<store::Interview> App::SaveInterview(store::Interview iv) {
  return entered<store::Interview>([&](store::Store& st) -> base::Result<store::Interview> {
    iv.Interviewer = cutTrimmed(base::CollapseSpace(iv.Interviewer), kMaxInterviewer);
    iv.Notes = cutTrimmed(base::TrimSpace(iv.Notes), kMaxInterviewNotes);
    const base::Time now = base::Now();
    TRY_ASSIGN(store::Interview saved, store::SaveInterview(st, iv, now));
    base::Result<store::Application> app = store::GetApplication(st, saved.JobID);
    if (app && (app->Status == store::AppApplied || app->Status == store::AppReplied)) {
      TRY_ASSIGN(bool moved, store::MoveApplicationStage(st, saved.JobID, store::AppInterview,
                                                          std::nullopt, now, kViaInterview));
      if (moved) emitAny("jobs:changed", "{}");
    }
    return saved;
  });
}

base::Status App::DeleteInterview(int64_t id) {
  base::Result<bool> done = entered<bool>([&](store::Store& st) -> base::Result<bool> {
    TRY(store::DeleteInterview(st, id));
    return true;
  });
  if (!done) return base::Fail(done.error());
  return base::Ok();
}

void App::bindInterviews(shell::Bindings& b) {
  b.Bind("ListInterviews", std::function([this]() { return ListInterviews(); }));
  b.Bind("UpcomingInterviews", std::function([this]() { return UpcomingInterviews(); }));
  b.Bind("SaveInterview",
         std::function([this](store::Interview iv) { return SaveInterview(std::move(iv)); }));
  b.Bind("DeleteInterview", std::function([this](int64_t id) { return DeleteInterview(id); }));
}

}  // namespace kestrova::app
