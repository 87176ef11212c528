/*
 * Gets job boards that suit a profile from the backend, keeps the latest answer in the store and
 * in memory, and turns it into a pick set. func() runs the steps in order: refreshPicks may
 * replace the cached answer, then pickOf builds the set from whatever is cached, so after a failed
 * call the previous picks still stand. A refresh holds ask_ throughout, so a second caller waits
 * and then finds the fresh answer. mu_ guards the cache and back-off fields, is not held during
 * the backend call, and is taken after ask_.
 */
#include "pipeline/board_picks.h"

#include <algorithm>

#include "api/errors.h"
#include "ats/text/picks_request.h"
#include "base/hash.h"
#include "base/json.h"
#include "base/text.h"
#include "pipeline/companion_boards.h"

namespace kestrova::pipeline {

namespace {

// The source ignores case but the slug keeps it: " Lever" and "Mine " give "lever:Mine".
std::string boardKey(std::string_view source, std::string_view slug) {
  return base::ToLower(base::TrimSpace(source)) + ":" + std::string(base::TrimSpace(slug));
}

// The first entry for a key wins, so the order in which pickOf adds boards decides whose details
// are kept.
void addEntry(pickSet& ps, pickEntry e) {
  std::string key = boardKey(e.Source, e.Slug);
  if (ps.entries.contains(key)) return;
  ps.order.push_back(key);
  ps.entries.emplace(key, std::move(e));
}

}  // namespace

std::string fingerprint(const ats::PicksRequest& request) {
  auto text = base::json::Marshal(request);
  // A request that cannot be written has no stable form; its empty text
  // still gives one fingerprint, so the cache simply never matches it.
  return base::Sha256Hex(text ? *text : std::string());
}

Settings migrateBoards(Settings s) {
  if (s.BoardsVersion >= 1) return s;
  int64_t enabled = 0;
  int64_t disabled = 0;
  std::vector<BoardSetting> boards = s.Boards.value_or(std::vector<BoardSetting>{});
  for (const BoardSetting& b : boards) {
    if (b.Source == "google_jobs") continue;
    (b.Enabled ? enabled : disabled) += 1;
  }
  for (BoardSetting& b : boards) {
    // Old records do not mark their picks, so the counts decide: 5 on and 2 off makes the enabled
    // ones automatic, 2 and 2 leaves them all to the user.
    b.Auto = b.Source != "google_jobs" && b.Enabled && (disabled == 0 || disabled < enabled);
    b.Note.clear();
  }
  s.Boards = std::move(boards);
  s.BoardsVersion = 1;
  return s;
}

ats::PicksRequest BoardPicker::picksRequest(const profile::Profile& p, const Settings& s) {
  ats::PicksRequest r = ats::PicksRequestFor(p);
  r.Searches = companionSearches(s);
  if (o_.Learned) r.Learned = o_.Learned();
  r.Normalize();
  return r;
}

std::pair<store::PicksCache, bool> BoardPicker::lastPicks() {
  std::lock_guard lock(mu_);
  if (!loaded_) {
    // Set before the read, so a store that fails or is empty is not read again by later calls.
    loaded_ = true;
    if (o_.Store != nullptr) {
      auto got = store::Picks(*o_.Store);
      if (got && got->second) {
        cache_ = std::move(got->first);
        has_ = true;
      }
    }
  }
  return {cache_, has_};
}

void BoardPicker::refreshPicks(const base::Context& ctx, const profile::Profile& p,
                               const Settings& s) {
  if (!o_.Picks || o_.Store == nullptr) return;
  std::lock_guard ask(ask_);
  ats::PicksRequest request = picksRequest(p, s);
  std::string fp = fingerprint(request);
  base::Time now = o_.Now ? o_.Now() : base::Now();
  auto [cache, has] = lastPicks();
  // An answer 23 hours old is reused, one of exactly 24 is not. A date in the future has a
  // negative age and would pass as fresh, hence the last test.
  if (has && cache.Fingerprint == fp && now.Sub(cache.FetchedAt) < kPicksFresh &&
      !cache.FetchedAt.After(now)) {
    return;
  }
  {
    std::lock_guard lock(mu_);
    if (failedFP_ == fp && now.Sub(failedAt_) < failWait_) return;
  }
  auto [call, cancel] = base::WithTimeout(ctx, kPicksTimeout);
  auto answer = o_.Picks(call, request);
  cancel();
  if (!answer) {
    // Neither a cancelled caller nor a signed-out user starts a back-off. The test is on ctx, not
    // call, so running into kPicksTimeout alone does count as a failure.
    if (ctx.Done() || signedOut(answer.error())) return;
    const api::HTTPError* he = base::As<api::HTTPError>(answer.error());
    std::lock_guard lock(mu_);
    failedFP_ = fp;
    failedAt_ = now;
    failWait_ = he != nullptr && (he->Status == 404 || he->Status == 405) ? kPicksUnsupportedBackoff
                                                                          : kPicksBackoff;
    return;
  }
  store::PicksCache saved{.Fingerprint = fp, .Response = std::move(*answer), .FetchedAt = now};
  if (!store::SavePicks(*o_.Store, saved)) return;  // dropped: the next read asks again
  if (o_.NoteClassifierVersion) o_.NoteClassifierVersion(saved.Response.ClassifierVersion);
  std::lock_guard lock(mu_);
  cache_ = std::move(saved);
  has_ = true;
  loaded_ = true;
  failedFP_.clear();
}

std::pair<pickSet, BoardPicks> BoardPicker::pickOf(const profile::Profile& p, const Settings& s) {
  ats::PicksRequest request = picksRequest(p, s);
  auto [cache, has] = lastPicks();
  const ats::PicksResponse& r = cache.Response;
  pickSet ps;
  ps.queries = r.Queries;
  ps.families = r.Families;
  for (const Board& b : companionBoards(r.Companions, s)) {
    ps.companions.push_back(BoardSetting{.Source = b.Source, .Slug = b.Slug, .Company = b.Company,
                                         .Enabled = true, .Auto = true});
  }
  for (const ats::PickedBoard& b : r.Boards) {
    addEntry(ps, {b.Source, b.Slug, b.Company, b.Industry, b.Found});
    ps.chosen[boardKey(b.Source, b.Slug)] = true;
  }
  auto returned = [&](const std::string& key) {
    return std::any_of(r.Learned.begin(), r.Learned.end(), [&](const ats::PickedBoard& b) {
      return boardKey(b.Source, b.Slug) == key;
    });
  };
  // A learned board missing from the answer is still listed, but as not chosen, so it stands off
  // in the board list. One already in r.Boards stays chosen.
  for (const ats::PickLearned& l : request.Learned) {
    addEntry(ps, {l.Source, l.Slug, l.Company, "", "yours"});
    std::string key = boardKey(l.Source, l.Slug);
    ps.chosen[key] = ps.chosen[key] || returned(key);
  }
  for (const ats::PickedBoard& b : r.Learned) {
    addEntry(ps, {b.Source, b.Slug, b.Company, b.Industry, b.Found});
    ps.chosen[boardKey(b.Source, b.Slug)] = true;
  }
  BoardPicks summary;
  summary.Count = static_cast<int64_t>(r.Boards.size() + r.Learned.size());
  summary.Learned = static_cast<int64_t>(r.Learned.size());
  summary.Families = r.Families;
  summary.Countries = request.Countries;
  if (!has) {
    summary.Status = "none";
  } else {
    // The set comes from the cached answer but the request from the current settings; if the two
    // differ, the summary says so.
    if (fingerprint(request) != cache.Fingerprint) summary.Status = "stale";
    summary.UpdatedAt = base::FormatRFC3339(cache.FetchedAt.UTC());
  }
  return {std::move(ps), std::move(summary)};
}

PickFunc BoardPicker::func() {
  // Captures this, so the picker must outlive the returned function.
  return [this](const base::Context& ctx, const profile::Profile& p, const Settings& s,
                BoardPicks* summary) {
    refreshPicks(ctx, p, s);
    auto [ps, sum] = pickOf(p, s);
    if (summary != nullptr) *summary = std::move(sum);
    return ps;
  };
}

}  // namespace kestrova::pipeline
