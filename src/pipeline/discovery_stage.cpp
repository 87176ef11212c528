// The discovery thread of a run and the storing of each board's postings.
#include "pipeline/discovery_stage.h"

#include <set>

#include "ats/boards/check.h"
#include "api/errors.h"
#include "ats/text/dedupe.h"
#include "auth/session.h"
#include "pipeline/companion_boards.h"
#include "pipeline/learned_boards_sync.h"
#include "pipeline/discoverer.h"
#include "pipeline/screening_rules.h"
#include "pipeline/screening_stage.h"
#include "pipeline/title_book.h"
#include "platform/http/client.h"
#include "store/job_records.h"
#include "store/fast_screening.h"
#include "store/queues.h"
#include "store/submission.h"

namespace kestrova::pipeline {

namespace {
// A run has two threads that meet in stageSignals: discovery reads boards and stores their
// postings, and screening is woken after each stored batch. discoverAndScreen prepares the filter
// rules, relevance and board list, then starts both and waits for them. discover skips recently
// read boards and passes each result to addBoardJobs, which counts it, records the read time and
// reports progress. storeNewJobs removes duplicates and saves the postings with their verdicts and
// ratings. A storing error cancels the run, while most other errors are only noted on it.
constexpr base::Duration kRecentRead = 30 * base::Minute;
constexpr base::Duration kRemoteBoardRead = 12 * base::Hour;

jobs::Board toJobsBoard(const Board& b) { return {b.Source, b.Slug, b.Company}; }
}  // namespace

// The flag changes under the lock, so a waiter cannot miss it between its test and its sleep.
// Several raises before one wait merge into a single wake-up.
void stageSignals::raiseNew() {
  {
    std::lock_guard lock(mu_);
    new_ = true;
  }
  cv_.notify_all();
}
void stageSignals::finish() {
  {
    std::lock_guard lock(mu_);
    finished_ = true;
  }
  cv_.notify_all();
}
bool stageSignals::finished() {
  std::lock_guard lock(mu_);
  return finished_;
}
// Reads and clears in one locked step, so a raise is taken once.
bool stageSignals::takeNew() {
  std::lock_guard lock(mu_);
  return std::exchange(new_, false);
}
// True means new postings or a finished discovery, so the caller has to ask finished() to tell
// them apart. False means ctx ended. The new flag is cleared in each case.
bool stageSignals::wait(const base::Context& ctx) {
  std::unique_lock lock(mu_);
  bool ok = base::WaitFor(ctx, lock, cv_, [&] { return new_ || finished_; }).has_value();
  new_ = false;
  return ok && !ctx.Done();
}

// A jobicy board read two hours ago is still recent, while a board of a source not named here is
// due again after 30 minutes.
base::Duration boardWindow(std::string_view source) {
  static const std::set<std::string, std::less<>> kRemote = {"jobicy", "remoteok", "himalayas",
                                                              "weworkremotely"};
  return kRemote.contains(source) ? kRemoteBoardRead : kRecentRead;
}

base::Status discoveryStage::Run(const base::Context& ctx, runState& rs, const profile::Profile& p,
                                 const Settings& settings, const followUp* follow) {
  return discoverAndScreen(ctx, rs, p, settings, follow);
}

base::Status discoverAndScreen(const base::Context& ctx, runState& rs, const profile::Profile& p,
                               const Settings& settings, const followUp* follow) {
  Service& s = *rs.s;
  titleBook* book = s.titles();
  // The profile's classes go into the book first, because the rules and the relevance below are
  // built from it.
  book->ensureProfileClasses(ctx, p);

  pickSet picks;
  if (s.options().Picks) picks = s.options().Picks(ctx, p, settings, nullptr);
  const uint64_t classes = book->generation();
  profile::Preferences rules = filterPrefs(p, book);
  rs.rules = rules;
  // The boards' readers search a listing they cannot read whole for these.
  rs.queries = picks.queries;
  rs.rel = std::make_shared<const ats::Relevance>(newRelevance(p, book));
  // The basis is set only if the book did not change while the rules and the relevance were
  // derived; otherwise they could mix two generations of classes.
  if (book->generation() == classes) rs.basis = newVerdictBasis(p, classes);

  // A failed refilter of the stored jobs is noted and the run goes on.
  if (auto [n, err] = refilter(s, ctx, p); !err) {
    (void)n;
    rs.errorf("refilter jobs: %v", err.error());
  }
  // Screening works on a copy with its own preferences, while discovery filters with the rules
  // from filterPrefs.
  profile::Profile screened = p;
  screened.Preferences = screenPrefs(p);

  stageSignals signals;
  std::vector<jobs::Board> boards;
  // A follow-up run reads just the boards it was given, with no picks or remote companions added.
  if (follow != nullptr) {
    for (const auto& b : follow->boards) boards.push_back(toJobsBoard(b));
  } else {
    std::vector<Board> chosen =
        withRemoteCompanions(enabledBoards(settings, picks), picks.families, book, settings, p);
    for (const auto& b : chosen) boards.push_back(toJobsBoard(b));
  }
  // Only the boards from the settings, without picks or companions; postings are matched against
  // this list when they are made canonical.
  std::vector<jobs::Board> configured;
  if (settings.Boards) {
    for (const auto& b : *settings.Boards) configured.push_back(jobs::Board{b.Source, b.Slug, b.Company});
  }

  // Written by the discovery thread and read after rs.wait has joined it, so it needs no lock.
  base::Status kept = base::Ok();
  std::vector<std::jthread> threads;
  rs.spawn(threads, [&] {
    // Signals the end on every way out of the thread; without it screening could wait forever. On
    // an error it runs after rs.cancel, so screening sees the cancelled run first.
    struct finishOnExit {
      stageSignals& s;
      ~finishOnExit() { s.finish(); }
    } done{signals};
    base::Status st = discover(ctx, rs, boards, signals, configured, rules);
    if (!st) {
      kept = st;
      rs.cancel();
    }
  });
  rs.spawn(threads, [&] { screen(ctx, rs, signals, screened, settings); });
  // Both threads hold references to locals of this function, so it must not return before they
  // end.
  rs.wait(threads);
  return kept;
}

base::Status discover(const base::Context& ctx, runState& rs, const std::vector<jobs::Board>& boards,
                      stageSignals& signals, std::span<const jobs::Board> configured,
                      const profile::Preferences& rules) {
  Service& s = *rs.s;
  Discoverer* reader = s.options().Boards;
  auto* streamer = dynamic_cast<StreamDiscoverer*>(reader);
  // Without a streaming reader, or when the read times cannot be loaded, the full list stays and
  // nothing is skipped.
  std::vector<jobs::Board> kept = boards;
  std::optional<std::map<std::string, base::Time>> since;
  if (streamer != nullptr) {
    std::vector<std::string> keys;
    for (const auto& b : boards) keys.push_back(ats::boardKey(b));
    auto times = store::BoardFetches(*s.options().Store, keys);
    if (!times) {
      rs.errorf("board fetch times: %v (every board is read)", times.error());
    } else {
      since = std::move(*times);
      const base::Time now = s.now();
      kept.clear();
      for (const auto& b : boards) {
        auto it = since->find(ats::boardKey(b));
        // A read time in the future does not count as recent, so a clock set back cannot hide a
        // board. The limit is exclusive: with a 30 minute window a board read at 10:00 is skipped
        // at 10:29 and read at 10:30.
        bool recent = it != since->end() && !it->second.After(now) &&
                      now.Sub(it->second) < boardWindow(b.Source);
        if (!recent) kept.push_back(b);
      }
    }
  }
  const auto total = static_cast<int64_t>(kept.size());
  const auto skipped = static_cast<int64_t>(boards.size()) - total;
  // The total has to be set before any addBoardJobs call, which compares the boards done with it
  // to spot the last one.
  rs.do_([&](store::PipelineRun& r) {
    r.Boards = total;
    r.BoardsSkipped = skipped;
  });
  std::string message = base::Sprintf("Checking %d boards", total);
  if (skipped > 0) message += base::Sprintf(" (%d checked recently are skipped)", skipped);
  rs.emit("discover", 0, total, message);

  // With nothing to read, the one call books all boards as done, so the closing progress message
  // still goes out and screening is still woken.
  if (kept.empty() || reader == nullptr) {
    TRY(addBoardJobs(ctx, rs, total, nullptr, {}, {}, configured, rules));
    signals.raiseNew();
    return base::Ok();
  }
  // A reader that cannot stream gives everything in one batch. There is no single result to pass,
  // so no read time is recorded for these boards.
  if (streamer == nullptr) {
    auto [found, errs] = reader->Discover(ctx, kept);
    base::Status st = addBoardJobs(ctx, rs, total, nullptr, std::move(found), errs, configured, rules);
    if (!st) {
      rs.cancel();
      return st;
    }
    signals.raiseNew();
    return base::Ok();
  }

  // The results travel from the streaming thread to this one; the queue
  // holds every board, so the readers never wait here.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<ats::BoardResult> queue;
  bool closed = false;
  DiscoverOptions options;
  // Boards that are due again still pass on their last read time, which lets the reader ask for
  // newer postings.
  if (since) options.Since = *since;
  options.Queries = rs.queries;
  std::vector<std::jthread> threads;
  rs.spawn(threads, [&] {
    // Closes the queue however the streaming ends; the loop below would otherwise wait forever.
    struct closeOnExit {
      std::mutex& mu;
      std::condition_variable& cv;
      bool& closed;
      ~closeOnExit() {
        {
          std::lock_guard lock(mu);
          closed = true;
        }
        cv.notify_all();
      }
    } close{mu, cv, closed};
    streamer->DiscoverStream(ctx, kept, options, [&](ats::BoardResult r) {
      {
        std::lock_guard lock(mu);
        queue.push_back(std::move(r));
      }
      cv.notify_all();
    });
  });
  base::Status failed = base::Ok();
  size_t next = 0;
  for (;;) {
    ats::BoardResult r;
    {
      std::unique_lock lock(mu);
      // Closing alone does not end the loop: results already queued are handled first.
      cv.wait(lock, [&] { return next < queue.size() || closed; });
      if (next >= queue.size()) break;
      r = std::move(queue[next]);
      ++next;
    }
    // After a storing error the loop keeps emptying the queue until the cancelled stream closes
    // it.
    if (!failed) continue;  // the rest are taken, not handled
    std::vector<base::Error> errs;
    if (r.Err) errs.push_back(*r.Err);
    std::vector<jobs::Job> found = std::move(r.Jobs);
    // The jobs have been moved out of r, so addBoardJobs may use only the board of the result it
    // is given.
    base::Status st = addBoardJobs(ctx, rs, 1, &r, std::move(found), errs, configured, rules);
    if (!st) {
      failed = st;
      rs.cancel();
      continue;
    }
    signals.raiseNew();
  }
  rs.wait(threads);
  return failed;
}

// Sorts an error into a fixed set of names, used as keys of BoardsFailed. Sign-in causes are
// tested first: a 401 or 403 gives "sign_in", while a 500 falls through to "other".
std::string boardFailure(const base::Error& err) {
  if (base::Is(err, auth::errNotSignedIn) || base::Is(err, auth::ErrSessionEnded)) return "sign_in";
  if (const api::HTTPError* he = base::As<api::HTTPError>(err);
      he != nullptr && (he->Status == 401 || he->Status == 403)) {
    return "sign_in";
  }
  if (base::Is(err, http::ErrTimedOut) || base::Is(err, base::DeadlineExceeded)) return "timeout";
  if (base::Is(err, http::ErrNoConnection)) return "offline";
  return "other";
}

base::Status addBoardJobs(const base::Context& ctx, runState& rs, int64_t n,
                          const ats::BoardResult* result, std::vector<jobs::Job> postings,
                          const std::vector<base::Error>& errs,
                          std::span<const jobs::Board> configured,
                          const profile::Preferences& rules) {
  Service& s = *rs.s;
  bool pending = false;
  // Why this board gave nothing, when it failed without a single posting.
  std::string failure;
  // Once the run has ended, board errors are neither reported nor counted, as they may just come
  // from the cancellation.
  if (!ctx.Done()) {
    for (const auto& e : errs) {
      // A pending search is no failure, yet its error stays in errs. The board is therefore not
      // marked as read, and the next run does not skip it as recent.
      if (base::Is(e, ErrSearchPending)) {
        pending = true;
        if (result != nullptr) {
          s.notePending(rs, Board{result->Board.Source, result->Board.Slug, result->Board.Company});
        }
        continue;
      }
      rs.causedf(e, "%s", e.Message());
      // The first error that is not pending names the failure. A board that gave postings beside
      // its error is not counted as failed.
      if (result != nullptr && postings.empty() && failure.empty()) failure = boardFailure(e);
    }
  }
  std::vector<std::string> titles;
  for (auto& j : postings) {
    j = jobs::CanonicalJob(configured, std::move(j));
    titles.push_back(j.Title);
  }
  // The classes of the new titles and of the target roles must be requested before storeNewJobs,
  // which filters with the same book.
  titles.insert(titles.end(), rules.TargetRoles.begin(), rules.TargetRoles.end());
  s.titles()->ensureClasses(ctx, titles);

  const auto fetched = static_cast<int64_t>(postings.size());
  // A board's whole answer also tells the posting checks which of its
  // postings are still listed; it is kept only when the board answered
  // without an error.
  const bool listed = result != nullptr && errs.empty();
  std::vector<jobs::Job> listing;
  // Copied because the postings themselves are moved into storeNewJobs.
  if (listed) listing = postings;
  base::Result<std::pair<std::vector<std::string>, int64_t>> stored =
      std::pair<std::vector<std::string>, int64_t>{};
  rs.picking([&] { stored = storeNewJobs(rs, std::move(postings), rules); });
  // Returning here leaves the board's read time unset, so a later run reads it again.
  if (!stored) return base::Fail(stored.error());
  const auto& [ids, aside] = *stored;

  if (listed && !ctx.Done()) {
    if (!listing.empty()) {
      s.autoListings()->Seed(result->Board, listing, ats::ListingIsWhole(result->Board.Source),
                             s.now());
    }
    std::string key = ats::boardKey(result->Board);
    // An empty listing without an error also counts as a read. If the time cannot be recorded, the
    // error is noted and the postings stay stored.
    if (auto st = store::SetBoardFetched(*s.options().Store, key, s.now()); !st) {
      rs.errorf("record board %s: %v", key, st.error());
    }
  }
  int64_t done = 0, total = 0, fresh = 0, filtered = 0;
  // The counters are updated and copied out in one step, so the numbers in the message below
  // belong together.
  rs.do_([&](store::PipelineRun& r) {
    if (!failure.empty()) ++r.BoardsFailed[failure];
    r.BoardsDone += n;
    r.Fetched += fetched;
    r.NewJobs += static_cast<int64_t>(ids.size());
    r.Filtered += aside;
    done = r.BoardsDone;
    total = r.Boards;
    fresh = r.NewJobs;
    filtered = r.Filtered;
  });
  // The last board reports the filter totals instead of its own line. With three boards, the first
  // two emit "discover" at 1 and 2 of 3, and the third emits "prefilter".
  if (done < total) {
    std::string name = "boards";
    if (result != nullptr) {
      name = !result->Board.Company.empty() ? result->Board.Company : result->Board.Slug;
    }
    std::string message = base::Sprintf("%s: %d jobs, %d new", name, fetched,
                                        static_cast<int64_t>(ids.size()));
    if (pending && result != nullptr) {
      message = name + (rs.followUp
                            ? ": results are still on their way, they come in on the next run"
                            : ": results are on their way, they come in a few minutes after this run");
    }
    rs.emit("discover", done, total, message);
  } else {
    rs.emit("prefilter", fresh, fresh, base::Sprintf("%d of %d new jobs filtered out", filtered, fresh));
  }
  if (!ids.empty()) s.changed();
  return base::Ok();
}

// Returns the IDs of the postings that were new and how many of them were set aside. Postings
// already stored are updated but appear in neither.
base::Result<std::pair<std::vector<std::string>, int64_t>> storeNewJobs(
    runState& rs, std::vector<jobs::Job> postings, const profile::Preferences& rules) {
  if (postings.empty()) return std::pair<std::vector<std::string>, int64_t>{};
  Service& s = *rs.s;
  auto fresh = s.dropCrossRunDuplicates(std::move(postings));
  if (!fresh) return base::Fail(base::Errorf("dedupe jobs: %w", fresh.error()));
  std::vector<jobs::Job> unique = ats::Dedupe(*fresh);
  const base::Time now = s.now();
  store::Store& db = *s.options().Store;
  // The verdicts and ratings of the postings not stored yet are worked out
  // first and stored with them, in one transaction.
  store::NewJobMarks marks;
  // Read before any verdict is made, so a change of the book during the work shows up in the
  // comparison below.
  const uint64_t classes = s.titles()->generation();
  {
    std::vector<std::string> ids;
    ids.reserve(unique.size());
    for (const auto& j : unique) ids.push_back(j.ID);
    // If the lookup fails, the marks stay empty, and postings the store returns as unmarked are
    // filtered and rated afterwards.
    if (auto known = store::KnownJobIDs(db, ids)) {
      std::vector<jobs::Job> fresh_ones;
      for (const auto& j : unique) {
        if ((*known)[j.ID]) continue;
        // Covered lists each posting that was judged, including those for which the filter gives
        // no reason.
        marks.Covered.insert(j.ID);
        fresh_ones.push_back(j);
      }
      // The ratings come before the filter call, which takes fresh_ones by move.
      if (rs.rel) {
        for (const auto& j : fresh_ones) marks.Relevance.insert_or_assign(j.ID, relevanceOf(*rs.rel, j, now));
      }
      marks.Reasons = ats::PrefilterAt(std::move(fresh_ones), rules, now, s.titles()).reasons;
    }
  }
  // The marks hold for the refilter too when the rules they were made
  // with still stand for the book's classes.
  const bool settled = rs.basis && rs.rel && classes == rs.basis->classes &&
                       s.titles()->generation() == classes;
  auto outcome = store::UpsertScreened(db, unique, now, marks);
  if (outcome && settled) keepNewVerdicts(s, *rs.basis, unique, marks, outcome->Prints, now);
  std::vector<std::string> unmarked;
  int64_t aside = 0;
  std::vector<std::string> new_ids;
  if (outcome) {
    new_ids = std::move(outcome->Added);
    unmarked = std::move(outcome->Unmarked);
    aside = outcome->SetAside;
  } else {
    // Stored step by step, so a failing verdict or rating is reported
    // without losing the postings.
    auto ids = store::UpsertJobs(db, unique, now);
    if (!ids) return base::Fail(base::Errorf("save jobs: %w", ids.error()));
    new_ids = std::move(*ids);
    // This path stores no marks, so every new posting goes through the filter and the rating
    // below.
    unmarked = new_ids;
  }
  std::set<std::string, std::less<>> is_new(new_ids.begin(), new_ids.end());
  std::set<std::string, std::less<>> is_unmarked(unmarked.begin(), unmarked.end());
  std::vector<jobs::Job> added, late;
  for (auto& j : unique) {
    if (!is_new.contains(j.ID)) continue;
    // The copy for late has to come before the move into added.
    if (is_unmarked.contains(j.ID)) late.push_back(j);
    added.push_back(std::move(j));
  }
  // Adds the late verdicts to those made while storing: 4 set aside by the store and 2 here give
  // 6.
  aside += prefilterJobs(rs, late, rules);
  if (rs.rel) {
    if (auto st_rel = storeRelevance(db, *rs.rel, late, now); !st_rel) {
      rs.errorf("rate new jobs: %v", st_rel.error());
    }
  }
  // Only postings new to the store are passed on for learning boards, and a failure there does not
  // undo the storing.
  if (LearnedBoards* learned = s.options().Learned) {
    if (auto st = learned->learnFrom(added); !st) {
      rs.errorf("record the boards of new jobs: %v", st.error());
    }
  }
  return std::pair{std::move(new_ids), aside};
}

}  // namespace kestrova::pipeline
