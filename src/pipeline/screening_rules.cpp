// Screening rules from the profile, their use on new and read postings, and
// the refilter of stored jobs.
#include "pipeline/screening_rules.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "ats/text/affirmative.h"
#include "ats/text/prefilter.h"
#include "ats/text/residence.h"
#include "ats/text/set_aside_labels.h"
#include "ats/text/target_roles.h"
#include "ats/text/work_mode.h"
#include "base/text.h"
#include "pipeline/run.h"
#include "pipeline/title_book.h"
#include "store/fast_screening.h"
#include "store/queues.h"
#include "store/triage.h"

namespace kestrova::pipeline {

// Titles kept in one block (each one its length, then its bytes) rather
// than one allocation each: the list can run to every stored title, and it
// lives on between calls, so scattered small blocks would pin the heap
// under the large transient ones of every later read.
class packedTitles {
 public:
  packedTitles() = default;
  explicit packedTitles(const std::vector<std::string>& titles) {
    size_t size = 0;
    for (const auto& t : titles) size += sizeof(uint32_t) + t.size();
    bytes_.reserve(size);
    for (const auto& t : titles) add(t);
  }
  void add(std::string_view title) {
    auto n = static_cast<uint32_t>(title.size());
    bytes_.append(reinterpret_cast<const char*>(&n), sizeof n);
    bytes_.append(title);
  }
  // The titles in place, valid while this block lives unchanged.
  std::vector<std::string_view> views() const {
    std::vector<std::string_view> out;
    for (size_t at = 0; at + sizeof(uint32_t) <= bytes_.size();) {
      uint32_t n = 0;
      std::memcpy(&n, bytes_.data() + at, sizeof n);
      at += sizeof n;
      out.emplace_back(bytes_.data() + at, n);
      at += n;
    }
    return out;
  }

 private:
  std::string bytes_;
};

// What a complete refilter read, so that a later call that would read the
// same can skip the work: the profile (its whole stored form), the classes
// the title book knew, the store's screened rows (their stamp) and the span
// of time in which no time rule judges any of the jobs read otherwise. The
// titles the book could not class are tried again before a skip, as the
// full work would.
//
// Beside it, the verdicts known on unscored postings by the text they are
// stored as: what the refilter concluded of each (or the discovery, with
// the same rules, as it stored them), so a later pass that finds the same
// text under the same profile, classes and time rules takes the verdict
// instead of decoding the posting. They are found by the print of the
// text (which holds the job's id): one is kept for each unscored job, so
// they are kept small, the times as nanoseconds since 1970.
struct knownVerdict {
  store::PostingPrint print;
  uint64_t classes = 0;
  int64_t at = 0;      // the time it was worked out at
  int64_t until = 0;   // the first instant a time rule turns after `at`; 0: never
  int64_t relevance = 0;
  bool hidden = false;  // reason is the exclusive-visibility one: the job is kept and rated
  std::string title;
  std::string reason;  // the reason to set it aside; empty: kept
};
using knownVerdicts = std::vector<std::shared_ptr<const knownVerdict>>;
struct verdictMemo {
  std::string profile;  // the basis of every verdict held
  std::unordered_map<uint64_t, std::shared_ptr<const knownVerdict>> byPrint;
};

struct refilterMark {
  std::mutex mu;
  verdictMemo verdicts;  // under mu
  bool valid = false;
  std::string profile;
  uint64_t classes = 0;
  store::ScreenedStamp rows;
  base::Time from;   // the time the work was done at
  base::Time until;  // the first instant a time rule turns; zero: never
  packedTitles unclassed;
};

refilterMark& Service::lastRefilter() {
  std::call_once(refilterOnce_, [&] { lastRefilter_ = std::make_shared<refilterMark>(); });
  return *lastRefilter_;
}

namespace {
constexpr int64_t kManualRelevance = 100;

bool isManual(const jobs::Job& j) { return j.Source == jobs::SourceManual; }

// The time rules count a posting's age from its own posting time, to the
// nanosecond, not by calendar days: the stale rule turns once, when the
// age passes 180 days, and the recency points of relevance step when the
// whole days of age reach 4, 10, 16, ... 58, staying the same after that.
// So a verdict made at `now` holds until the first of those instants still
// ahead; zero when neither rule will ever judge the posting otherwise.
constexpr base::Duration kDay = 24 * base::Hour;
constexpr base::Duration kStaleAge = 180 * kDay;
constexpr int64_t kFirstRecencyStep = 4, kRecencyStep = 6, kLastRecencyStep = 58;

base::Time postedTurn(const base::Time& posted, const base::Time& now) {
  if (posted.IsZero() || now.IsZero()) return {};
  base::Time turn;
  auto sooner = [&](const base::Time& t) {
    if (t > now && (turn.IsZero() || t < turn)) turn = t;
  };
  sooner(posted.Add(kStaleAge + base::Nanosecond));
  int64_t days = now.Sub(posted) / kDay;
  for (int64_t step = kFirstRecencyStep; step <= kLastRecencyStep; step += kRecencyStep) {
    if (step > days) {
      sooner(posted.Add(kDay * step));
      break;
    }
  }
  return turn;
}
}  // namespace

base::Time timeTurn(const jobs::Job& j, const base::Time& now) { return postedTurn(j.PostedAt, now); }

namespace {
// The earliest of the turns of the jobs one refilter judged.
struct timeSpan {
  base::Time now;
  base::Time until;
  void judged(const jobs::Job& j) { turnsAt(postedTurn(j.PostedAt, now)); }
  void turnsAt(const base::Time& t) {
    if (!t.IsZero() && (until.IsZero() || t < until)) until = t;
  }
};

// The nanoseconds since 1970 of a time that has them exactly (about 1680
// to 2260, never 1970 itself, so 0 stays free for "never").
std::optional<int64_t> nanosOf(const base::Time& t) {
  constexpr int64_t kSpan = 9'000'000'000;  // seconds either side of 1970
  if (t.Unix() < -kSpan || t.Unix() > kSpan || t.UnixNano() == 0) return std::nullopt;
  return t.UnixNano();
}
base::Time fromNanos(int64_t ns) {
  constexpr int64_t kSecond = 1'000'000'000;
  int64_t sec = ns / kSecond, nsec = ns % kSecond;
  if (nsec < 0) {
    nsec += kSecond;
    --sec;
  }
  return base::Unix(sec, nsec);
}

// A verdict on the posting posted at `posted`, worked out at `now`; none
// when the times cannot be kept exactly.
std::optional<knownVerdict> newVerdict(const store::PostingPrint& print, uint64_t classes,
                                       const base::Time& now, const base::Time& posted,
                                       const std::string& title) {
  auto at = nanosOf(now);
  base::Time turn = postedTurn(posted, now);
  std::optional<int64_t> until = turn.IsZero() ? 0 : nanosOf(turn);
  if (!at || !until) return std::nullopt;
  return knownVerdict{.print = print, .classes = classes, .at = *at, .until = *until, .title = title};
}

// Whether a verdict holds at `now` for the classes `classes`: no time rule
// turned since it was worked out. Until a rule turns, the next turn ahead
// of `now` is the one ahead of the verdict's time.
bool holds(const knownVerdict& v, uint64_t classes, const base::Time& now) {
  auto at = nanosOf(now);
  return v.classes == classes && at && *at >= v.at && (v.until == 0 || *at < v.until);
}

// Adds verdicts made under the profile `profile`; those held under another
// profile are dropped first.
void keepVerdicts(refilterMark& mark, const std::string& profile,
                  knownVerdicts found) {
  if (found.empty()) return;
  std::lock_guard lock(mark.mu);
  if (mark.verdicts.profile != profile) {
    mark.verdicts.byPrint.clear();
    mark.verdicts.profile = profile;
  }
  for (auto& v : found) {
    if (v->hidden || !v->reason.empty()) mark.verdicts.byPrint.insert_or_assign(v->print.Hash, std::move(v));
  }
}

// The profile as the refilter reads it: all of it, in its stored form.
std::optional<std::string> profileKey(const profile::Profile& p) {
  auto text = store::marshal(p);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// True when the last complete refilter read what this one would, so it has
// nothing to change. The titles that were left without a class are offered
// to the book again first, as the full work would offer them.
bool unchangedSinceLast(Service& s, const base::Context& ctx, const std::optional<std::string>& key,
                        const base::Time& now) {
  if (!key || now.IsZero()) return false;
  auto rows = s.options().Store->Screened();
  if (!rows) return false;
  refilterMark& mark = s.lastRefilter();
  packedTitles unclassed;
  uint64_t classes = 0;
  {
    std::lock_guard lock(mark.mu);
    if (!mark.valid || mark.profile != *key || !mark.rows.Same(*rows) || now < mark.from ||
        (!mark.until.IsZero() && now >= mark.until)) {
      return false;
    }
    unclassed = mark.unclassed;
    classes = mark.classes;
  }
  if (auto titles = unclassed.views(); !titles.empty()) s.titles()->ensureClasses(ctx, titles);
  return s.titles()->generation() == classes;
}
}  // namespace

namespace {
// Whether the posting reads back from its stored text as it is: the text
// holds invalid UTF-8 as U+FFFD, so a posting with some would be judged
// on other strings when read again.
bool readsBackSame(const jobs::Job& j) {
  for (const std::string* t :
       {&j.ID, &j.Source, &j.Company, &j.BoardSlug, &j.ExternalID, &j.Title, &j.Location,
        &j.WorkMode, &j.Department, &j.EmploymentType, &j.DescriptionText, &j.URL, &j.ApplyURL}) {
    if (!base::ValidUTF8(*t)) return false;
  }
  return !j.Compensation ||
         (base::ValidUTF8(j.Compensation->Currency) && base::ValidUTF8(j.Compensation->Interval));
}
}  // namespace

std::shared_ptr<const verdictBasis> newVerdictBasis(const profile::Profile& p, uint64_t classes) {
  auto key = profileKey(p);
  if (!key) return nullptr;
  return std::make_shared<const verdictBasis>(
      verdictBasis{.profile = std::move(*key), .classes = classes, .screen = screenPrefs(p)});
}

void keepNewVerdicts(Service& s, const verdictBasis& basis, std::span<const jobs::Job> postings,
                     const store::NewJobMarks& marks,
                     const std::map<std::string, store::PostingPrint>& prints, const base::Time& now) {
  if (now.IsZero()) return;
  knownVerdicts found;
  for (const jobs::Job& j : postings) {
    if (isManual(j) || !marks.Covered.contains(j.ID)) continue;
    auto print = prints.find(j.ID);
    auto rated = marks.Relevance.find(j.ID);
    if (print == prints.end() || rated == marks.Relevance.end() || !readsBackSame(j)) continue;
    auto v = newVerdict(print->second, basis.classes, now, j.PostedAt, j.Title);
    if (!v) continue;
    v->relevance = rated->second;
    if (auto why = marks.Reasons.find(j.ID); why != marks.Reasons.end()) {
      v->reason = why->second;
    } else {
      v->reason = ats::ExclusiveVisibilityReason(j, basis.screen);
      v->hidden = true;
    }
    found.push_back(std::make_shared<const knownVerdict>(std::move(*v)));
  }
  keepVerdicts(s.lastRefilter(), basis.profile, std::move(found));
}

profile::Preferences screenPrefs(const profile::Profile& p) {
  profile::Preferences prefs = p.Preferences;  // a copy: the profile's list stays as it is
  std::string own = base::TrimSpace(p.Basics.Location);
  if (own.empty()) return prefs;
  for (const auto& loc : prefs.Locations) {
    if (!base::TrimSpace(loc).empty() && ats::NormalizeWorkMode(loc) != "remote") return prefs;
  }
  prefs.Locations.push_back(own);
  return prefs;
}

profile::Preferences filterPrefs(const profile::Profile& p, const ats::Classifier* classes) {
  profile::Preferences prefs = screenPrefs(p);
  for (const auto& r : prefs.TargetRoles) {
    if (!base::TrimSpace(r).empty()) return prefs;
  }
  prefs.TargetRoles = ats::ProfileRoles(classes, p);
  return prefs;
}

int64_t prefilterJobs(runState& rs, const std::vector<jobs::Job>& postings,
                      const profile::Preferences& rules) {
  if (postings.empty()) return 0;
  Service& s = *rs.s;
  ats::PrefilterResult verdict = ats::PrefilterAt(postings, rules, s.now(), s.titles());
  if (verdict.reasons.empty()) return 0;
  auto n = store::SetPrefilteredBatch(*s.options().Store, verdict.reasons);
  if (!n) {
    rs.errorf("filter batch: %v", n.error());
    return 0;
  }
  return *n;
}

std::string postingReason(const base::Time& now, const jobs::Job& job, const profile::Profile& p,
                          const profile::Preferences& rules, const ats::Classifier* classes) {
  if (job.DetailsPending) return "";
  jobs::Job read = ats::WithDescribedWorkMode(job);
  ats::PrefilterResult verdict = ats::PrefilterAt({read}, rules, now, classes);
  if (auto it = verdict.reasons.find(read.ID); it != verdict.reasons.end()) return it->second;
  return ats::RequirementsReason(read, p);
}

std::string rulesReason(const base::Time& now, const jobs::Job& job, const profile::Profile& p,
                        const profile::Preferences& rules, const ats::Classifier* classes) {
  if (job.DetailsPending) {
    ats::PrefilterResult verdict = ats::PrefilterAt({job}, rules, now, classes);
    auto it = verdict.reasons.find(job.ID);
    return it == verdict.reasons.end() ? "" : it->second;
  }
  return postingReason(now, job, p, rules, classes);
}

std::pair<std::set<std::string>, base::Status> applyPrefilter(
    store::Store& st, std::span<const store::PrefilterChange> changes) {
  std::set<std::string> changed;
  auto batch = store::ApplyPrefilter(st, changes);
  if (batch) {
    for (const auto& [id, moved] : *batch) {
      if (moved) changed.insert(id);
    }
    return {changed, base::Ok()};
  }
  for (const auto& c : changes) {
    auto moved = c.Reason.empty() ? store::Unfilter(st, c.ID) : store::SetPrefiltered(st, c.ID, c.Reason);
    if (!moved) return {changed, base::Fail(moved.error())};
    if (*moved) changed.insert(c.ID);
  }
  return {changed, base::Ok()};
}

ats::Relevance newRelevance(const profile::Profile& p, const ats::Classifier* classes) {
  return ats::NewRelevance(p, filterPrefs(p, classes), classes);
}

int64_t relevanceOf(const ats::Relevance& rel, const jobs::Job& j, const base::Time& now) {
  return isManual(j) ? kManualRelevance : std::clamp<int64_t>(rel.Score(j, now), 0, 100);
}

base::Status storeRelevance(store::Store& st, const ats::Relevance& rel,
                            std::span<const jobs::Job> postings, const base::Time& now) {
  if (postings.empty()) return base::Ok();
  std::map<std::string, int64_t> scores;
  for (const auto& j : postings) scores.insert_or_assign(j.ID, relevanceOf(rel, j, now));
  return store::SetRelevance(st, scores);
}

namespace {

// The refilter's work; `span` learns every job judged by a time rule and
// `unclassed` the titles still without a class once the book was asked.
// `known` learns the verdicts of the unscored jobs it judged, for the next
// pass under the profile `key`.
std::pair<int64_t, base::Status> refilterAll(Service& s, const base::Context& ctx,
                                             const profile::Profile& p,
                                             const std::optional<std::string>& key,
                                             const base::Time& now, timeSpan& span,
                                             packedTitles& unclassed,
                                             knownVerdicts& known) {
  store::Store& st = *s.options().Store;
  titleBook* book = s.titles();
  // The generation the rules are made at: a verdict is kept and taken only
  // while it stays the same.
  const uint64_t classes = book->generation();
  const profile::Preferences rules = filterPrefs(p, book);
  const profile::Preferences screen = screenPrefs(p);

  // The unscored jobs are first looked over without their postings (the
  // print of each stored text and the ratings); those whose verdict is
  // known are judged by it and the others read once, a slice at a time and
  // with only the columns the rules and the rating read, so the store is
  // never held in memory whole. The classes of the target roles and of the titles set
  // aside are made sure of first; those of a slice's titles before its
  // rules run. Every title asked about is kept (in one block: small ones
  // scattered through the reads would pin the heap under the slices' large
  // transient blocks), for the ones still without a class at the end.
  auto rows = store::PeekUnscored(st);
  if (!rows) return {0, base::Fail(rows.error())};
  known.reserve(rows->size());
  packedTitles asked;
  {
    std::vector<std::string> titles = rules.TargetRoles;
    if (auto filtered = store::PrefilteredTitles(st)) {  // a failure only shortens the titles
      titles.insert(titles.end(), filtered->begin(), filtered->end());
    }
    book->ensureClasses(ctx, titles);
    for (const std::string& t : titles) asked.add(t);
  }

  // The rating of each job the rules keep, worked out from this read; a job
  // set aside is no longer unscored (or, when its status changed meanwhile,
  // is read again for its rating).
  ats::Relevance rel = newRelevance(p, book);
  struct rating {
    int64_t value = 0;
    bool stored = false;  // both places hold it already
  };
  std::map<std::string, rating> rated;
  auto rate = [&](const jobs::Job& job, const store::ScreenedJob& stored) {
    int64_t v = relevanceOf(rel, job, now);
    rated.insert_or_assign(job.ID, rating{v, stored.Relevance == v && stored.Rated == v});
  };
  int64_t result = 0;
  std::map<std::string, std::string> aside;
  // The verdicts this pass holds true, kept for the next once it is complete.
  refilterMark& mark = s.lastRefilter();
  constexpr size_t kSlice = 500;
  for (size_t start = 0; start < rows->size(); start += kSlice) {
    std::span<const store::ScreenedPeek> slice(rows->data() + start,
                                               std::min(kSlice, rows->size() - start));
    // A row whose stored text has a verdict that still holds is judged by
    // it; the others are read whole.
    std::vector<std::pair<const store::ScreenedPeek*, std::shared_ptr<const knownVerdict>>> hits;
    std::map<std::string, const store::ScreenedPeek*> peeked;
    std::vector<int64_t> misses;
    if (key) {
      std::lock_guard lock(mark.mu);
      const bool same = mark.verdicts.profile == *key;
      for (const auto& peek : slice) {
        auto it = same ? mark.verdicts.byPrint.find(peek.Print.Hash) : mark.verdicts.byPrint.end();
        if (it != mark.verdicts.byPrint.end() && it->second->print == peek.Print &&
            holds(*it->second, classes, now)) {
          hits.emplace_back(&peek, it->second);
        } else {
          peeked.emplace(peek.ID, &peek);
          misses.push_back(peek.RowID);
        }
      }
    } else {
      for (const auto& peek : slice) misses.push_back(peek.RowID);
    }
    std::vector<store::ScreenedJob> read;
    if (!misses.empty()) {
      auto got = store::ScreenedByRowID(st, misses);
      if (!got) return {0, base::Fail(got.error())};
      read = std::move(*got);
    }
    // Views of the titles the verdicts and the postings read hold.
    std::vector<std::string_view> titles;
    titles.reserve(hits.size() + read.size());
    for (const auto& [peek, v] : hits) titles.push_back(v->title);
    for (const auto& j : read) {
      if (!isManual(j.Job)) titles.push_back(j.Job.Title);
    }
    book->ensureClasses(ctx, titles);
    for (std::string_view t : titles) asked.add(t);
    titles.clear();
    // A class learned just now may judge a title otherwise: the verdicts
    // taken are worked out again.
    const bool settled = book->generation() == classes;
    if (!settled && !hits.empty()) {
      std::vector<int64_t> again;
      for (const auto& [peek, v] : hits) again.push_back(peek->RowID);
      auto got = store::ScreenedByRowID(st, again);
      if (!got) return {0, base::Fail(got.error())};
      for (auto& j : *got) read.push_back(std::move(j));
      hits.clear();
    }
    for (auto& [peek, v] : hits) {
      if (v->until != 0) span.turnsAt(fromNanos(v->until));
      if (!v->reason.empty()) aside.insert_or_assign(peek->ID, v->reason);
      if (v->hidden) {
        rated.insert_or_assign(peek->ID, rating{v->relevance, peek->Relevance == v->relevance &&
                                                                  peek->Rated == v->relevance});
      }
      known.push_back(std::move(v));
    }
    // The postings move to the prefilter and come back with its verdict;
    // the stored ratings stay behind, found by id.
    std::map<std::string, const store::ScreenedJob*> by_id;
    std::map<std::string, knownVerdict> fresh;
    std::vector<jobs::Job> candidates;
    candidates.reserve(read.size());
    for (auto& j : read) {
      if (isManual(j.Job)) {
        rate(j.Job, j);
        continue;
      }
      span.judged(j.Job);
      by_id.emplace(j.Job.ID, &j);
      if (auto p = peeked.find(j.Job.ID); settled && p != peeked.end()) {
        if (auto v = newVerdict(p->second->Print, classes, now, j.Job.PostedAt, j.Job.Title)) {
          fresh.emplace(j.Job.ID, std::move(*v));
        }
      }
      candidates.push_back(std::move(j.Job));
    }
    ats::PrefilterResult verdict = ats::PrefilterAt(std::move(candidates), rules, now, book);
    for (auto& [id, why] : verdict.reasons) {
      if (auto f = fresh.find(id); f != fresh.end()) {
        f->second.reason = why;  // its rating is never read
      }
      aside.insert_or_assign(id, std::move(why));
    }
    for (const auto& j : verdict.kept) {
      std::string why = ats::ExclusiveVisibilityReason(j, screen);
      if (!why.empty()) aside.insert_or_assign(j.ID, why);
      if (auto it = by_id.find(j.ID); it != by_id.end()) rate(j, *it->second);
      auto f = fresh.find(j.ID);
      auto r = rated.find(j.ID);
      if (f != fresh.end() && r != rated.end()) {
        f->second.reason = std::move(why);
        f->second.hidden = true;
        f->second.relevance = r->second.value;
      } else if (f != fresh.end()) {
        fresh.erase(f);
      }
    }
    for (auto& [id, v] : fresh) {
      if (v.hidden || !v.reason.empty()) known.push_back(std::make_shared<const knownVerdict>(std::move(v)));
    }
  }
  rows->clear();
  unclassed = packedTitles(book->missing(asked.views()));
  asked = packedTitles();
  if (!aside.empty()) {
    auto n = store::SetPrefilteredBatch(st, aside);
    if (!n) return {0, base::Fail(n.error())};
    result += *n;
  }

  auto filtered = store::PrefilteredScreened(st);
  if (!filtered) return {result, base::Fail(filtered.error())};
  auto unknown = [&](std::string_view title) { return !book->Class(title).second; };
  bool role_unknown = false;
  for (const auto& r : rules.TargetRoles) role_unknown = role_unknown || unknown(r);
  std::vector<store::PrefilterChange> changes;
  for (const auto& rec : *filtered) {
    if (isManual(rec.Job)) continue;
    span.judged(rec.Job);
    std::string why = rulesReason(now, rec.Job, p, rules, book);
    if (why == rec.FilteredReason) continue;
    if (!why.empty()) {
      changes.push_back({rec.Job.ID, why});
      continue;
    }
    // A role verdict made with classes that are not known now cannot be
    // judged again fairly: it stays.
    if (ats::ExplainReason(rec.FilteredReason).Code == "role" &&
        (unknown(rec.Job.Title) || role_unknown)) {
      continue;
    }
    changes.push_back({rec.Job.ID, ""});
  }
  filtered->clear();
  if (!changes.empty()) {
    auto [moved, err] = applyPrefilter(st, changes);
    for (const auto& c : changes) {
      if (c.Reason.empty() && moved.contains(c.ID)) ++result;
    }
    if (!err) return {result, err};
  }

  auto visible = store::ScoredVisibilityScreened(st, screen.HideExclusive);
  if (!visible) return {result, base::Fail(visible.error())};
  for (const auto& rec : *visible) {
    if (isManual(rec.Job)) continue;
    std::string why = ats::ExclusiveVisibilityReason(rec.Job, screen);
    base::Result<bool> moved = false;
    if (rec.Status == store::StatusScored && !why.empty()) {
      moved = store::HideScoredExclusive(st, rec.Job.ID, why);
    } else if (rec.Status == store::StatusFiltered && why.empty()) {
      moved = store::RestoreScoredExclusive(st, rec.Job.ID);
    }
    if (!moved) return {result, base::Fail(moved.error())};
    if (*moved) ++result;
  }
  visible->clear();

  // Rated: every job unscored now. A value already stored in both places
  // is not written again.
  auto now_unscored = store::UnscoredIDs(st);
  if (!now_unscored) return {result, base::Fail(now_unscored.error())};
  std::vector<std::string> missing;
  std::map<std::string, int64_t> scores;
  for (const std::string& id : *now_unscored) {
    auto it = rated.find(id);
    if (it == rated.end()) {
      missing.push_back(id);
    } else if (!it->second.stored) {
      scores.insert_or_assign(id, it->second.value);
    }
  }
  if (!missing.empty()) {
    auto more = store::ScreenedByID(st, missing);
    if (!more) return {result, base::Fail(more.error())};
    for (const auto& j : *more) {
      if (!isManual(j.Job)) span.judged(j.Job);
      int64_t v = relevanceOf(rel, j.Job, now);
      if (j.Relevance != v || j.Rated != v) scores.insert_or_assign(j.Job.ID, v);
    }
  }
  if (!scores.empty()) {
    base::Status stored = store::SetRelevance(st, scores);
    if (!stored) return {result, stored};
  }
  return {result, base::Ok()};
}

}  // namespace

std::pair<int64_t, base::Status> refilter(Service& s, const base::Context& ctx,
                                          const profile::Profile& p) {
  store::Store& st = *s.options().Store;
  titleBook* book = s.titles();
  book->ensureProfileClasses(ctx, p);
  const base::Time now = s.now();
  const std::optional<std::string> key = profileKey(p);
  if (unchangedSinceLast(s, ctx, key, now)) return {0, base::Ok()};

  // What is read is marked before reading, so a write by anyone else while
  // the work runs (it moves the stamp by more than this thread's own
  // writes), or a class learned meanwhile, leaves nothing recorded.
  const uint64_t classes = book->generation();
  auto before = st.Screened();
  timeSpan span{now, {}};
  packedTitles unclassed;
  knownVerdicts known;
  auto [n, err] = refilterAll(s, ctx, p, key, now, span, unclassed, known);
  if (err && key) {
    // A complete pass knows every unscored job: the verdicts of others go.
    refilterMark& mark = s.lastRefilter();
    std::lock_guard lock(mark.mu);
    mark.verdicts.byPrint.clear();
    mark.verdicts.profile = *key;
    for (auto& v : known) mark.verdicts.byPrint.insert_or_assign(v->print.Hash, std::move(v));
  }
  if (!err || !before || !key || now.IsZero()) return {n, err};
  auto after = st.Screened();
  if (!after || after->DataVersion != before->DataVersion ||
      after->Writes - before->Writes != after->ByThisThread - before->ByThisThread ||
      book->generation() != classes) {
    return {n, err};
  }
  refilterMark& mark = s.lastRefilter();
  std::lock_guard lock(mark.mu);
  mark.valid = true;
  mark.profile = *key;
  mark.classes = classes;
  mark.rows = *after;
  mark.from = now;
  mark.until = span.until;
  mark.unclassed = std::move(unclassed);
  return {n, err};
}

base::Result<int64_t> Service::Refilter(const base::Context& ctx) {
  if (!o_.Profiles) return base::Fail(base::Errorf("load profile: %w", base::Error::New("pipeline: no profile source")));
  auto p = o_.Profiles(ctx);
  if (!p) return base::Fail(base::Errorf("load profile: %w", p.error()));
  auto [n, err] = refilter(*this, ctx, *p);
  if (n > 0) changed();
  if (!err) return base::Fail(err.error());
  return n;
}

}  // namespace kestrova::pipeline
