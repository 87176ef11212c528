// The title book and the role suggestions built on it.
#include "pipeline/title_book.h"

#include <set>
#include <unordered_set>

#include "api/errors.h"
#include "ats/text/role_suggestions.h"
#include "ats/text/target_roles.h"
#include "auth/session.h"
#include "base/text.h"
#include "store/board_knowledge.h"

namespace kestrova::pipeline {

namespace {
// Limit in bytes, not characters: foldedTitle cuts longer titles here, so two titles that agree up
// to the cut share one key.
constexpr size_t kMaxTitleBytes = 300;
// One deadline spans every batch of an ensureClasses call; it doesn't restart per batch.
constexpr base::Duration kClassifyDeadline = 20 * base::Second;
constexpr base::Duration kBackOff = 2 * base::Minute;
constexpr base::Duration kLongBackOff = 15 * base::Minute;
constexpr int64_t kSuggestions = 4;

// Learns which titles a piece of role logic asks about; knows none.
class recordTitles final : public ats::Classifier {
 public:
  // Returning false makes the caller treat the title as unclassified. The method is const by its
  // interface, which is why the list it appends to is mutable.
  std::pair<ats::TitleClass, bool> Class(std::string_view title) const override {
    titles.emplace_back(title);
    return {ats::TitleClass{}, false};
  }
  mutable std::vector<std::string> titles;
};

// Keeps first-seen order. The limit counts distinct keys, so repeats don't use it up.
std::vector<std::string> distinctKeys(std::span<const std::string> titles, size_t limit) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  for (const auto& t : titles) {
    if (out.size() >= limit) break;
    std::string k = titleKey(t);
    if (seen.insert(k).second) out.push_back(std::move(k));
  }
  return out;
}
}  // namespace

namespace {
// Returns a view into the caller's string, valid only as long as that string. The cut steps back
// over UTF-8 continuation bytes: if a two-byte letter fills bytes 299 and 300, byte 300 is a
// continuation, so the cut moves to 299 and the whole letter is dropped.
std::string_view foldedTitle(std::string_view title) {
  if (title.size() <= kMaxTitleBytes) return title;
  size_t cut = kMaxTitleBytes;
  while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
  return title.substr(0, cut);
}
}  // namespace

std::string titleKey(std::string_view title) { return std::string(foldedTitle(title)); }

// The flag tells an unknown title from one whose class happens to equal the default.
std::pair<ats::TitleClass, bool> titleBook::Class(std::string_view title) const {
  std::string key = titleKey(title);
  std::lock_guard lock(mu_);
  auto it = mem_.find(key);
  if (it == mem_.end()) return {ats::TitleClass{}, false};
  return {it->second, true};
}

// Takes mu_ itself, so callers must not hold it. An empty map leaves the generation alone.
void titleBook::add(const std::map<std::string, ats::TitleClass>& classes) {
  std::lock_guard lock(mu_);
  // The book is reset whole rather than evicted title by title.
  if (mem_.empty() || mem_.size() + classes.size() > kMaxBookTitles) mem_.clear();
  for (const auto& [title, c] : classes) mem_.insert_or_assign(titleKey(title), c);
  if (!classes.empty()) ++generation_;
}

// Moves when classes are added or a new classifier version empties the book, so a result computed
// from the book can be checked for staleness.
uint64_t titleBook::generation() const {
  std::lock_guard lock(mu_);
  return generation_;
}

namespace {
std::vector<std::string_view> viewsOf(std::span<const std::string> titles) {
  return std::vector<std::string_view>(titles.begin(), titles.end());
}
}  // namespace

std::vector<std::string> titleBook::missing(std::span<const std::string> titles) const {
  return missing(viewsOf(titles));
}

// Returns keys, not the titles as given: blank ones are skipped, and duplicates collapse after
// shortening. The set holds views into the caller's strings, which must stay alive during the
// call.
std::vector<std::string> titleBook::missing(std::span<const std::string_view> titles) const {
  // Views of the keys: every title of a refilter passes through here.
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  seen.reserve(titles.size());
  std::lock_guard lock(mu_);
  // Blank: nothing but spaces (tested without trimming a copy).
  auto blank = [](std::string_view t) {
    return !base::ContainsFunc(t, [](char32_t r) { return !base::IsSpace(r); });
  };
  for (std::string_view t : titles) {
    if (blank(t)) continue;
    std::string_view k = foldedTitle(t);
    if (mem_.contains(k) || !seen.insert(k).second) continue;
    out.emplace_back(k);
  }
  return out;
}

std::vector<std::string> titleBook::loadClasses(std::span<const std::string> titles) {
  return loadClasses(viewsOf(titles));
}

// Returns the keys still unclassified after asking the store. The lock is released around store
// calls and retaken for the bookkeeping, so other threads may change the book in between.
std::vector<std::string> titleBook::loadClasses(std::span<const std::string_view> titles) {
  std::vector<std::string> miss = missing(titles);
  if (miss.empty() || store_ == nullptr) return miss;
  // Only the keys the store may have learned since it was last asked are
  // asked for: none of the others when its classes have not moved.
  auto before = store_->TitleClasses();
  std::vector<std::string> ask;
  bool all = true;
  {
    std::lock_guard lock(mu_);
    // absent_ holds only for the store state in absentAt_. If that state moved or can't be read,
    // the set is dropped and all missing keys are asked for.
    if (!before || absentAt_ != *before) {
      absent_.clear();
      absentAt_.reset();
    } else {
      all = false;
      for (const auto& t : miss) {
        if (!absent_.contains(t)) ask.push_back(t);
      }
    }
  }
  std::span<const std::string> asked = all ? std::span<const std::string>(miss) : ask;
  if (asked.empty()) return miss;
  auto stored = store::TitleClasses(*store_, asked);
  if (!stored) return miss;
  if (!stored->empty()) add(*stored);
  // What the store did not hold is remembered only when nothing was stored
  // while it was asked.
  if (auto after = store_->TitleClasses(); before && after && *after == *before) {
    std::lock_guard lock(mu_);
    // Another thread may have recorded absences for a different state while the lock was released.
    if (absentAt_ != *before) absent_.clear();
    absentAt_ = *before;
    if (absent_.size() + asked.size() > kMaxBookTitles) absent_.clear();
    for (const auto& t : asked) {
      if (!stored->contains(t)) absent_.insert(t);
    }
  }
  std::vector<std::string> rest;
  // asked may be a span over miss, so the strings are moved out only after the last use of asked.
  for (auto& t : miss) {
    if (!stored->contains(t)) rest.push_back(std::move(t));
  }
  return rest;
}

// The book is emptied only once the new version is stored; if reading or storing it fails, the
// book stays as it was.
void titleBook::noteClassifierVersion(std::string_view version) {
  if (version.empty() || store_ == nullptr) return;
  auto current = store::ClassifierVersion(*store_);
  if (!current || *current == version) return;
  if (!store::SetClassifierVersion(*store_, version)) return;
  std::lock_guard lock(mu_);
  mem_.clear();
  ++generation_;
}

void titleBook::ensureClasses(const base::Context& ctx, std::span<const std::string> titles) {
  ensureClasses(ctx, viewsOf(titles));
}

void titleBook::ensureClasses(const base::Context& ctx, std::span<const std::string_view> titles) {
  std::vector<std::string> rest = loadClasses(titles);
  if (rest.empty() || !classify_) return;
  {
    std::lock_guard lock(mu_);
    // After a failure at 12:00 with a two-minute wait, a call at 12:01 returns here and one at
    // 12:02 asks again.
    if (!failedAt_.IsZero() && now_().Sub(failedAt_) < wait_) return;
  }
  auto [dctx, cancel] = base::WithTimeout(ctx, kClassifyDeadline);
  for (size_t i = 0; i < rest.size() && !dctx.Done(); i += kClassifyBatch) {
    std::vector<std::string> batch(rest.begin() + i,
                                   rest.begin() + std::min(rest.size(), i + kClassifyBatch));
    auto answer = classify_(dctx, batch);
    std::optional<base::Error> err;
    if (!answer) {
      err = answer.error();
    } else if (answer->Classes.size() != batch.size()) {
      err = base::Error::New("the server classified another number of titles");
    }
    if (err) {
      // An ended context or a signed-out session starts no back-off. Batches answered earlier are
      // kept either way.
      if (!dctx.Done() && !signedOut(*err)) {
        const api::HTTPError* he = base::As<api::HTTPError>(*err);
        bool gone = he != nullptr && (he->Status == 404 || he->Status == 405);
        std::lock_guard lock(mu_);
        failedAt_ = now_();
        wait_ = gone ? kLongBackOff : kBackOff;
      }
      cancel();
      return;
    }
    // Must come before the save and add below: a changed version clears the book, which would
    // otherwise discard this batch too.
    noteClassifierVersion(answer->Version);
    std::map<std::string, ats::TitleClass> classes;
    for (size_t k = 0; k < batch.size(); ++k) classes.insert_or_assign(batch[k], answer->Classes[k]);
    if (store_ != nullptr) {
      (void)store::SaveTitleClasses(*store_, classes, now_());  // only the stored copy is lost
    }
    add(classes);
  }
  cancel();
  std::lock_guard lock(mu_);
  // The zero time means no back-off is in force.
  failedAt_ = base::Time{};
}

void titleBook::ensureProfileClasses(const base::Context& ctx, const profile::Profile& p) {
  std::vector<std::string> titles = profileTitles(p);
  ensureClasses(ctx, titles);
}

// May contain blanks and repeats; missing filters them out.
std::vector<std::string> profileTitles(const profile::Profile& p) {
  std::vector<std::string> out = p.Preferences.TargetRoles;
  recordTitles rec;
  (void)ats::ProfileRoles(&rec, p);            // only the titles asked about matter
  (void)ats::SuggestRoles(p, kSuggestions, &rec);
  out.insert(out.end(), rec.titles.begin(), rec.titles.end());
  out.push_back(p.Basics.Headline);
  for (const auto& e : p.Experience) out.push_back(e.Title);
  return out;
}

// Runs the role logic twice: first to record which titles it asks about, then with their classes.
// No classifier, nothing to ask, or a failed or mismatched answer gives an empty list.
std::vector<std::string> SuggestRoles(const base::Context& ctx, const ClassifyFunc& classify,
                                      const profile::Profile& p) {
  recordTitles rec;
  (void)ats::SuggestRoles(p, kSuggestions, &rec);  // only the titles asked about matter
  std::vector<std::string> titles = distinctKeys(rec.titles, kClassifyBatch);
  if (titles.empty() || !classify) return {};
  auto answer = classify(ctx, titles);
  if (!answer || answer->Classes.size() != titles.size()) return {};
  ats::TitleClasses known;
  for (size_t i = 0; i < titles.size(); ++i) known.insert_or_assign(titles[i], answer->Classes[i]);
  // The classes are stored under shortened keys, so a long title must be shortened before lookup.
  ats::ClassifierFunc by_key([&known](std::string_view t) { return known.Class(titleKey(t)); });
  return ats::SuggestRoles(p, kSuggestions, &by_key);
}

// Matches both local session errors and a 401 from the server.
bool signedOut(const base::Error& err) {
  if (base::Is(err, auth::errNotSignedIn) || base::Is(err, auth::ErrSessionEnded)) return true;
  const api::HTTPError* he = base::As<api::HTTPError>(err);
  return he != nullptr && he->Status == 401;
}

}  // namespace kestrova::pipeline
