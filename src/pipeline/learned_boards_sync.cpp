/*
 * Turns sightings of job boards into stored records, hands them out as a cached list and passes
 * them on to a report hook from a background thread. learnFrom feeds recordLearned, which drops
 * the cache that learnedForPicks fills again on its next call. mu_ guards the cached list with its
 * generation number, while syncMu_ orders the starting and stopping of the thread. Neither path
 * holds mu_ while it reads the store.
 */
#include "pipeline/learned_boards_sync.h"

#include <algorithm>
#include <set>

#include "ats/boards/resolve.h"

namespace kestrova::pipeline {

std::optional<jobs::Board> boardOfLink(std::string_view link) {
  ats::Resolution r = ats::ResolveURL(link);
  if (!r.OK) return std::nullopt;
  // The company stays empty because the address yields just a source and a slug.
  return jobs::Board{r.Source, r.Slug, ""};
}

base::Status LearnedBoards::learnFrom(std::span<const jobs::Job> jobs) {
  std::vector<store::LearnedSighting> sightings;
  for (const jobs::Job& j : jobs) {
    if (auto board = ats::LearnBoard(j, o_.Links)) {
      sightings.push_back({*board, j.Title, j.Location});
    }
  }
  return recordLearned(sightings);
}

base::Status LearnedBoards::recordLearned(const std::vector<store::LearnedSighting>& sightings) {
  if (sightings.empty() || o_.Store == nullptr) return base::Ok();
  std::vector<std::string> titles;
  std::set<std::string> keys;
  for (const store::LearnedSighting& s : sightings) {
    titles.push_back(s.Title);
    // The set folds repeated sightings: two jobs on lever:b001 give one key, though both titles go
    // to the book.
    keys.insert(s.Board.Source + ":" + s.Board.Slug);
  }
  std::vector<std::string> sorted(keys.begin(), keys.end());
  auto known = store::LearnedTitles(*o_.Store, sorted);
  // Titles that cannot be read only leave those boards' families as they were.
  if (known) titles.insert(titles.end(), known->begin(), known->end());
  const ats::Classifier* book = o_.Titles ? o_.Titles(titles) : nullptr;
  base::Time now = o_.Now ? o_.Now() : base::Now();
  auto recorded = store::RecordLearnedBoards(*o_.Store, sightings, now, book);
  // Comes before the error check, so a failed recording also makes the next learnedForPicks read
  // the store again.
  invalidateLearned();
  if (!recorded) return base::Fail(recorded.error());
  return base::Ok();
}

void LearnedBoards::invalidateLearned() {
  std::lock_guard lock(mu_);
  boards_.clear();
  boardsOK_ = false;
  // Tells a learnedForPicks call that is reading the store right now that its list may be out of
  // date.
  ++gen_;
}

std::vector<ats::PickLearned> LearnedBoards::learnedForPicks() {
  uint64_t gen = 0;
  {
    std::lock_guard lock(mu_);
    if (boardsOK_) return boards_;
    gen = gen_;
  }
  if (o_.Store == nullptr) return {};
  auto all = store::LearnedBoards(*o_.Store);
  if (!all) return {};
  std::vector<ats::PickLearned> out;
  for (const store::LearnedBoard& b : *all) {
    out.push_back({.Source = b.Board.Source, .Slug = b.Board.Slug, .Company = b.Board.Company,
                   .Families = b.Families, .Countries = b.Countries, .Jobs = b.Jobs});
  }
  std::lock_guard lock(mu_);
  // If a call took generation 4 and a recording moved it to 5 meanwhile, the list is returned but
  // not cached, and the next call reads afresh.
  if (gen_ == gen) {
    boards_ = out;
    boardsOK_ = true;
  }
  return out;
}

void LearnedBoards::startSyncLearned(const base::Context& ctx) {
  if (!o_.ReportBoards) return;
  std::lock_guard lock(syncMu_);
  bool idle = false;
  // stopped_ is tested first, so a refused start after the stop leaves syncing_ as it was.
  if (stopped_ || !syncing_.compare_exchange_strong(idle, true)) return;
  if (sync_.joinable()) sync_.join();  // the last report has ended
  auto [child, cancel] = base::WithCancel(ctx);
  stopSync_ = cancel;
  sync_ = std::jthread([this, child, cancel] {
    reportLearned(child);
    cancel();
    // Cleared last, so a start that sees false joins a thread with nothing left to do. This body
    // takes no syncMu_, which lets StopBackground join while holding it.
    syncing_ = false;
  });
}

void LearnedBoards::reportLearned(const base::Context& ctx) {
  if (o_.Store == nullptr || !o_.ReportBoards) return;
  auto unreported = store::UnreportedLearnedBoards(*o_.Store, kReportBatch);
  if (!unreported || unreported->empty()) return;
  std::vector<ats::BoardReport> reports;
  std::vector<std::string> keys;
  for (const store::LearnedBoard& b : *unreported) {
    reports.push_back({.Source = b.Board.Source, .Slug = b.Board.Slug, .Company = b.Board.Company,
                       .Families = b.Families, .Countries = b.Countries});
    // Collected in step with the reports, so exactly the boards that were sent get marked.
    keys.push_back(b.Key());
  }
  auto [call, cancel] = base::WithTimeout(ctx, kReportTimeout);
  base::Status sent = o_.ReportBoards(call, reports);
  cancel();
  if (!sent) return;  // nothing marked: the same boards go first next run
  // A failed mark only sends these boards once more.
  (void)store::MarkLearnedReported(*o_.Store, keys, o_.Now ? o_.Now() : base::Now());
}

// May be called again, as the destructor does: a thread already joined is not joinable and is
// passed over. The report hook must not call it, since the thread would then wait for itself.
void LearnedBoards::StopBackground() {
  std::lock_guard lock(syncMu_);
  stopped_ = true;
  if (stopSync_) stopSync_();
  if (sync_.joinable()) sync_.join();
}

}  // namespace kestrova::pipeline
