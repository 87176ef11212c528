// Posting checks. Postings are grouped by board; each board is checked on
// one worker, either posting by posting (Workday, SmartRecruiters) or
// against one read of its listing, with a request for the single posting
// only where the listing cannot decide.
#include "ats/boards/check.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "ats/boards/client.h"
#include "ats/boards/reader_util_b.h"
#include "ats/boards/resolve.h"
#include "ats/boards/workday.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {

namespace {

// For these sources a successful, non-empty read counts as the whole board, so a posting missing
// from it can be judged closed.
constexpr std::string_view kWholeListingSources[] = {
    "greenhouse", "lever", "ashby", "workable", "recruitee", "teamtailor", "inhire", "recrutei"};
// A read of these counts as whole only when the reader sets ListOptions::ended; otherwise a
// missing posting stays unknown.
constexpr std::string_view kPagedListingSources[] = {"gupy", "solides", "quickin"};
constexpr std::string_view kPerPostingSources[] = {"workday", "smartrecruiters"};
// Sources whose reader also reports unlisted postings. Absence from a whole listing is then proof
// even for a posting that came from a link.
constexpr std::string_view kUnlistedReportingSources[] = {"ashby"};
constexpr std::string_view kRemoteBoardSources[] = {"jobicy", "remoteok", "himalayas",
                                                    "weworkremotely"};
// Query parameters that name a posting on an employer's own page.
constexpr std::string_view kLinkQueryKeys[] = {"gh_jid", "ashby_jid"};

constexpr int64_t kDefaultConcurrency = 12;
constexpr base::Duration kDefaultBoardTimeout = 60 * base::Second;

template <size_t N>
bool in(const std::string_view (&set)[N], std::string_view s) {
  return std::find(std::begin(set), std::end(set), s) != std::end(set);
}

bool checkable(std::string_view source) {
  return in(kWholeListingSources, source) || in(kPagedListingSources, source) ||
         in(kPerPostingSources, source);
}

// One posting to check. `id` is the saved posting's ID, under which the result is reported, while
// `job` may be a record rebuilt from a link. `extID` and `links` are the normalized forms that
// `listed` compares.
struct checkTarget {
  std::string id;
  jobs::Job job;
  // True when the posting was saved from its own board and not through a link. Only then does a
  // missing board mean that the posting expired.
  bool native = false;
  std::string extID;
  std::vector<std::string> links;
};

struct checkGroup {
  jobs::Board board;
  std::vector<checkTarget> targets;
};

// Hands results to the caller's callback, one call at a time; results that
// arrive after the caller's context ended are dropped.
class resultSink {
 public:
  resultSink(const base::Context& ctx, const std::function<void(const PostingCheck&)>& report)
      : ctx_(ctx), report_(report) {}
  void operator()(const std::string& id, std::string_view state, std::string why,
                  bool not_asked = false) {
    // This is the caller's context, not the per-board one with the timeout, so results of a board
    // that ran out of time are still delivered.
    if (ctx_.Done()) return;
    std::lock_guard<std::mutex> lock(mu_);
    report_(PostingCheck{id, std::string(state), std::move(why), not_asked});
  }

 private:
  const base::Context& ctx_;
  const std::function<void(const PostingCheck&)>& report_;
  std::mutex mu_;
};

// Runs fn for 0..count-1 on up to `workers` threads, taken in order; on the
// caller's thread when one is enough.
void forEachIndex(int64_t workers, size_t count, const std::function<void(size_t)>& fn) {
  // Also keeps the clamp below valid, whose upper bound must not be less than 1.
  if (count == 0) return;
  // Never more threads than items, and at least one: 12 workers for 5 items give 5 threads, and 0
  // workers give 1.
  const size_t n = static_cast<size_t>(std::clamp<int64_t>(workers, 1, static_cast<int64_t>(count)));
  if (n == 1) {
    for (size_t i = 0; i < count; ++i) fn(i);
    return;
  }
  // Declared before the pool so that it outlives the threads. The jthread destructors join, so the
  // function returns only after every index is done and the references captured by callers stay
  // valid.
  std::atomic<size_t> next{0};
  std::vector<std::jthread> pool;
  pool.reserve(n);
  for (size_t w = 0; w < n; ++w) {
    pool.emplace_back([&] {
      // Each next++ hands an index to exactly one thread, so no item is run twice.
      for (size_t i = next++; i < count; i = next++) fn(i);
    });
  }
}

std::string errText(const base::Error& err) { return err.Message(); }

// The host of a link, lower-cased and without its port; "" when it does not
// parse.
std::string linkHost(std::string_view link) {
  base::Result<base::url::URL> u = base::url::Parse(base::TrimSpace(link));
  if (!u) return "";
  return base::ToLower(u->Hostname());
}

bool euHosted(const jobs::Job& job) {
  // The leading dot limits the suffix match to real subdomains; a host that merely ends in the
  // same letters does not match.
  const std::string eu_suffix = "." + std::string(kGreenhouseEUDomain);
  for (const std::string* link : {&job.URL, &job.ApplyURL}) {
    std::string h = linkHost(*link);
    if (h.empty()) continue;
    if (h == kGreenhouseEUDomain || h.ends_with(eu_suffix) || h == kLeverEUJobsHost) return true;
  }
  return false;
}

// A Workday posting's link as its board's public page, so that the posting
// endpoint can be derived from it: links through the sites domain or with
// a locale name the same posting under another address. Links of another
// board are left alone.
void publicWorkdayLink(const Client& c, jobs::Job& job) {
  // Each early return leaves the job as it was. The slug found in the link must equal the job's
  // own, ignoring case, before the link is rewritten.
  std::string path = workdayPostingPath(job.URL);
  if (path.empty()) return;
  Resolution r = ResolveURL(job.URL);
  if (!base::EqualFold(r.Slug, base::TrimSpace(job.BoardSlug))) return;
  base::Result<workdayAddresses> addr = c.workdayAPI(job.BoardSlug);
  if (!addr) return;
  job.URL = addr->public_base + path;
  job.ApplyURL = job.URL;
}

checkTarget newTarget(bool native, jobs::Job job) {
  checkTarget t;
  t.id = job.ID;
  t.native = native;
  t.extID = normID(job.ExternalID);
  t.links = linkKeys(job);
  // Moved last, because the fields above are computed from `job`.
  t.job = std::move(job);
  return t;
}

struct prepared {
  std::optional<checkTarget> target;
  std::string why;  // when there is no target
};

// Decides how a posting can be checked. Its own source and slug are used when they name a
// checkable board; otherwise its links are tried. Without a target, `why` becomes the text of an
// unknown result.
prepared checkTargetOf(const Client& c, const jobs::Job& job) {
  if (checkable(job.Source) && !base::TrimSpace(job.BoardSlug).empty()) {
    if (euHosted(job)) return {std::nullopt, "an EU-hosted board this app doesn't read"};
    jobs::Job record = job;
    // Done before newTarget, which derives the link keys from the rewritten address.
    if (record.Source == jobs::SourceWorkday) publicWorkdayLink(c, record);
    return {newTarget(!job.FromLink, std::move(record)), ""};
  }
  if (in(kRemoteBoardSources, job.Source)) {
    return {std::nullopt, job.Source + " has no way to check one posting"};
  }
  // The apply link is tried first, and the first link that resolves to a checkable board decides.
  // A link that does not is skipped, not treated as an error.
  for (const std::string* link : {&job.ApplyURL, &job.URL}) {
    Resolution r = ResolveURL(*link);
    if (!r.OK || !checkable(r.Source) || base::TrimSpace(r.Slug).empty()) continue;
    jobs::Job record;
    // The saved ID is kept for reporting, while source, slug and posting id come from the link.
    // ExternalID may be empty here; the checks then answer that the link names no posting.
    record.ID = job.ID;
    record.Company = job.Company;
    record.Source = r.Source;
    record.BoardSlug = r.Slug;
    record.ExternalID = r.PostingID;
    record.URL = base::TrimSpace(*link);
    record.ApplyURL = record.URL;
    if (euHosted(record)) return {std::nullopt, "an EU-hosted board this app doesn't read"};
    if (record.Source == jobs::SourceWorkday) publicWorkdayLink(c, record);
    return {newTarget(false, std::move(record)), ""};
  }
  if (job.Source == jobs::SourceManual) return {std::nullopt, "a pasted job without a link to an ATS"};
  if (job.Source == jobs::SourceLinkedIn) {
    return {std::nullopt, "a LinkedIn job without a link to an ATS"};
  }
  std::string source = base::TrimSpace(job.Source);
  return {std::nullopt, base::Sprintf("no way to check a %s posting",
                                      source.empty() ? std::string("job") : source)};
}

// The record as the detail readers take it. A record built from a link
// reports under the saved posting's ID, but the readers compare the answer
// with the identity the board gives the posting, so they get that identity.
jobs::Job detailRecord(const checkTarget& t) {
  jobs::Job j = t.job;
  j.DetailsPending = true;
  if (!t.native) j.ID = jobs::MakeID(j.Source, j.BoardSlug, j.ExternalID);
  return j;
}

bool listed(const boardListing& l, const checkTarget& t) {
  // An unlisted id counts as found too: the board still has the posting, it just does not show it.
  if (!t.extID.empty() && (l.ids.contains(t.extID) || l.unlisted.contains(t.extID))) return true;
  for (const std::string& key : t.links) {
    auto it = l.links.find(key);
    // A link proves something only when a single posting has it. If several postings share one
    // address, such as a common careers page, the count is above 1 and the match is ignored.
    if (it != l.links.end() && it->second == 1) return true;
  }
  return false;
}

void addPostings(boardListing& l, std::span<const jobs::Job> postings) {
  for (const jobs::Job& j : postings) {
    std::string id = normID(j.ExternalID);
    if (!id.empty()) l.ids.insert(std::move(id));
    // linkKeys gives each key once per job, so this counts postings, not links: a job whose two
    // links have the same key adds 1.
    for (std::string& key : linkKeys(j)) ++l.links[std::move(key)];
  }
}

base::Result<std::shared_ptr<const boardListing>> readListing(Client& c, const base::Context& ctx,
                                                              const jobs::Board& board) {
  auto listing = std::make_shared<boardListing>();
  // Taken before the request, so the listing's age includes the time the read took and the cache
  // never treats it as newer than it is.
  listing->at = c.now();
  bool ended = false;
  std::mutex mu;  // a reader may report unlisted ids from its detail threads
  ListOptions o;
  o.ended = &ended;
  o.unlisted = [&](const std::string& id) {
    std::string n = normID(id);
    if (n.empty()) return;
    std::lock_guard<std::mutex> lock(mu);
    listing->unlisted.insert(std::move(n));
  };
  TRY_ASSIGN(std::vector<jobs::Job> postings, c.List(ctx, board, std::move(o)));
  addPostings(*listing, postings);
  // An answer with no postings at all, listed or unlisted, is never whole. Otherwise an empty
  // reply from a board would mark all its saved postings as expired.
  listing->whole = (in(kWholeListingSources, board.Source) || ended) &&
                   (!postings.empty() || !listing->unlisted.empty());
  return std::shared_ptr<const boardListing>(std::move(listing));
}

// Says whether a posting missing from the listing is worth a request of its own. An id without the
// expected form gives false, and the listing alone then decides.
bool confirmable(const jobs::Job& job) {
  static const base::Regex kGreenhouseID = base::Regex::MustCompile("^[0-9]{1,20}$");
  const std::string& s = job.Source;
  if (s == jobs::SourceGreenhouse) return kGreenhouseID.Match(job.ExternalID);
  if (s == jobs::SourceLever || s == jobs::SourceInHire) return isUUID(job.ExternalID);
  if (s == jobs::SourceRecrutei) return isRecruteiID(job.ExternalID);
  return false;
}

struct leverPostingAnswer {
  std::optional<std::string> id;
};
KESTROVA_JSON(leverPostingAnswer, M("id", &Self::id))
struct greenhouseJobAnswer {
  std::optional<int64_t> id;
};
KESTROVA_JSON(greenhouseJobAnswer, M("id", &Self::id))

struct confirmation {
  std::string_view state;
  std::string why;
  bool stop = false;
};

// Asks the board for one posting that its listing lacks. Lever and Greenhouse are asked directly,
// the others through Details; only success or the kind of error matters, not the content of the
// answer.
confirmation confirmPosting(Client& c, const base::Context& ctx, const checkTarget& t) {
  const jobs::Job& j = t.job;
  base::Status st = base::Ok();
  // The ids are escaped even though only digits and UUIDs get here: a path
  // must never be steered by outside text.
  if (j.Source == jobs::SourceLever) {
    leverPostingAnswer answer;
    st = c.getJSON(ctx,
                   c.base(jobs::SourceLever) + "/v0/postings/" + base::url::PathEscape(j.BoardSlug) +
                       "/" + base::url::PathEscape(base::ToLower(j.ExternalID)) + "?mode=json",
                   answer);
  } else if (j.Source == jobs::SourceGreenhouse) {
    greenhouseJobAnswer answer;
    st = c.getJSON(ctx,
                   c.base(jobs::SourceGreenhouse) + "/v1/boards/" +
                       base::url::PathEscape(j.BoardSlug) + "/jobs/" +
                       base::url::PathEscape(j.ExternalID),
                   answer);
  } else {
    base::Result<jobs::Job> got = c.Details(ctx, detailRecord(t));
    if (!got) st = base::Fail(got.error());
  }
  if (st) return {kCheckOpen, "the posting is open, though not listed"};
  const base::Error& err = st.error();
  // Has to come before the general not-found case, which would report the posting as expired. For
  // a posting known only from a link, Lever's not-found does not settle that.
  if (j.Source == jobs::SourceLever && j.FromLink && base::Is(err, ErrBoardNotFound)) {
    return {kCheckUnknown, "Lever doesn't list this posting and won't show it alone"};
  }
  if (base::Is(err, ErrBoardNotFound) || base::Is(err, ErrPostingClosed)) {
    return {kCheckExpired, "no longer listed, and the posting is gone or closed"};
  }
  // The third member sets `stop`, which tells checkListing to send no further confirmations to
  // this board.
  if (Refused(err)) return {kCheckUnknown, errText(err), true};
  return {kCheckUnknown, errText(err)};
}

void checkEach(Client& c, const base::Context& ctx, const checkGroup& g, resultSink& out) {
  // Shared by the workers. Once one request is refused, postings not yet started are answered
  // without a request; those already under way finish normally.
  std::atomic<bool> limited{false};
  forEachIndex(c.detailConcurrency(), g.targets.size(), [&](size_t i) {
    const checkTarget& t = g.targets[i];
    // The context here carries the board's time limit. After it ends, each remaining posting still
    // gets an unknown result instead of none.
    if (base::Status st = ctx.Err(); !st) {
      out(t.id, kCheckUnknown, "timed out: " + errText(st.error()));
      return;
    }
    if (limited) {
      out(t.id, kCheckUnknown, "the board is rate limiting");
      return;
    }
    if (t.job.ExternalID.empty()) {
      out(t.id, kCheckUnknown, "the link names no posting");
      return;
    }
    base::Result<jobs::Job> got = c.Details(ctx, detailRecord(t));
    if (got) {
      out(t.id, kCheckOpen, "the posting is open");
    } else if (base::Is(got.error(), ErrPostingClosed)) {
      out(t.id, kCheckExpired, "the posting is gone or closed");
    } else {
      if (Refused(got.error())) limited = true;
      out(t.id, kCheckUnknown, errText(got.error()));
    }
  });
}

// Settles the targets in stages, each taking only what the one before left open: the cached
// listing, a fresh read, then single requests for confirmable postings.
void checkListing(Client& c, const base::Context& ctx, const checkGroup& g,
                  const CheckOptions& options, resultSink& out) {
  const std::string key = listingKey(g.board.Source, g.board.Slug);
  std::vector<const checkTarget*> rest;
  std::shared_ptr<const boardListing> cached;
  if (options.Listings) cached = options.Listings->get(key, c.now());
  for (const checkTarget& t : g.targets) {
    // The cached listing can only prove that a posting is open. One it lacks may be newer than the
    // cache, so it goes on to the fresh read and is not called expired here.
    if (cached && listed(*cached, t)) {
      out(t.id, kCheckOpen, "listed on its board");
    } else {
      rest.push_back(&t);
    }
  }
  if (rest.empty()) return;

  base::Result<std::shared_ptr<const boardListing>> read = readListing(c, ctx, g.board);
  if (!read) {
    const bool gone = base::Is(read.error(), ErrBoardNotFound);
    for (const checkTarget* t : rest) {
      // For a target built from a link, a missing board may only mean that the link led to the
      // wrong slug, so the result stays unknown.
      if (gone && t->native) {
        out(t->id, kCheckExpired, "the board is gone");
      } else {
        out(t->id, kCheckUnknown, errText(read.error()));
      }
    }
    return;
  }
  // Refers into the listing held by `read`, which lives until the function ends; the cache gets
  // its own shared pointer to it.
  const boardListing& fresh = **read;
  if (options.Listings) options.Listings->put(key, *read);

  std::vector<const checkTarget*> confirm;
  for (const checkTarget* t : rest) {
    // The order of these cases matters. Without an id nothing can be looked up; a posting that can
    // be confirmed is asked for before its absence counts; only then does a whole listing decide.
    if (listed(fresh, *t)) {
      out(t->id, kCheckOpen, "listed on its board");
    } else if (t->extID.empty()) {
      out(t->id, kCheckUnknown, "the link names no posting");
    } else if (confirmable(t->job)) {
      confirm.push_back(t);
    } else if (fresh.whole) {
      if (t->native || in(kUnlistedReportingSources, g.board.Source)) {
        out(t->id, kCheckExpired, "no longer listed on its board");
      } else {
        out(t->id, kCheckUnknown,
            "not listed on its board, but it came from a link: it may be open there");
      }
    } else {
      out(t->id, kCheckUnknown, "not in the part of the board that was read");
    }
  }

  std::atomic<bool> stop{false};
  forEachIndex(c.detailConcurrency(), confirm.size(), [&](size_t i) {
    const checkTarget& t = *confirm[i];
    if (stop || ctx.Done()) {
      out(t.id, kCheckUnknown, "the board is rate limiting, or the check timed out");
      return;
    }
    confirmation r = confirmPosting(c, ctx, t);
    if (r.stop) stop = true;
    out(t.id, r.state, std::move(r.why));
  });
}

void checkBoard(Client& c, const base::Context& ctx, const checkGroup& g,
                const CheckOptions& options, resultSink& out) {
  if (in(kPerPostingSources, g.board.Source)) {
    checkEach(c, ctx, g, out);
  } else {
    checkListing(c, ctx, g, options, out);
  }
}

}  // namespace

// ---- the listing cache ----

std::shared_ptr<ListingCache> NewListingCache(base::Duration ttl) {
  return std::make_shared<ListingCache>(ttl);
}

void ListingCache::Seed(const jobs::Board& board, std::span<const jobs::Job> postings, bool whole,
                        base::Time at) {
  // An empty result is not stored, since it could not show any posting to be open.
  if (postings.empty() || base::TrimSpace(board.Slug).empty()) return;
  auto listing = std::make_shared<boardListing>();
  addPostings(*listing, postings);
  listing->whole = whole;
  listing->at = at;
  put(listingKey(board.Source, board.Slug), std::move(listing));
}

std::shared_ptr<const boardListing> ListingCache::get(const std::string& key, base::Time now) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = m_.find(key);
  if (it == m_.end()) return nullptr;
  const base::Time at = it->second->at;
  // An entry exactly as old as the limit is already stale: with 10 minutes, one of 9 minutes is
  // served and one of 10 is erased. An entry dated after `now` is dropped as well, as after a
  // clock change.
  if (now.Sub(at) < ttl_ && !now.Before(at)) return it->second;
  m_.erase(it);
  return nullptr;
}

void ListingCache::put(const std::string& key, std::shared_ptr<const boardListing> listing) {
  std::lock_guard<std::mutex> lock(mu_);
  // Clears entries that have aged out by the new listing's time, so boards nobody asks for again
  // do not pile up. It must run before the move below, because it reads `listing`.
  std::erase_if(m_, [&](const auto& e) { return listing->at.Sub(e.second->at) >= ttl_; });
  m_[key] = std::move(listing);
}

bool ListingIsWhole(std::string_view source) { return in(kWholeListingSources, source); }

std::string listingKey(std::string_view source, std::string_view slug) {
  // Only the slug is lower-cased, so "Acme" and "acme" share one group and one cached listing.
  return std::string(source) + ":" + base::ToLower(slug);
}

std::string normID(std::string_view id) { return base::ToLower(base::TrimSpace(id)); }

std::string linkKey(std::string_view link) {
  base::Result<base::url::URL> u = base::url::Parse(base::TrimSpace(link));
  if (!u || u->Hostname().empty()) return "";
  // Scheme, port, trailing slashes and other query parameters are dropped. After the host, the
  // path "/Roles/7/" with gh_jid=42 and a tracking parameter ends as "/roles/7?gh_jid=42".
  std::string key = base::ToLower(u->Hostname() + base::TrimRight(u->EscapedPath(), "/"));
  base::url::Values q = u->Query();
  for (std::string_view name : kLinkQueryKeys) {
    std::string v = base::TrimSpace(q.Get(name));
    if (v.empty()) continue;
    key += "?" + std::string(name) + "=" + base::ToLower(base::url::QueryEscape(v));
  }
  return key;
}

std::vector<std::string> linkKeys(const jobs::Job& job) {
  std::vector<std::string> keys;
  for (const std::string* link : {&job.URL, &job.ApplyURL}) {
    std::string key = linkKey(*link);
    if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
  }
  return keys;
}

// ---- the check ----

void Client::CheckPostings(const base::Context& ctx, std::span<const jobs::Job> postings,
                           const CheckOptions& options,
                           const std::function<void(const PostingCheck&)>& report) {
  resultSink out(ctx, report);
  std::vector<checkGroup> groups;
  std::map<std::string, size_t> index;
  for (const jobs::Job& job : postings) {
    prepared p = checkTargetOf(*this, job);
    if (!p.target) {
      out(job.ID, kCheckUnknown, std::move(p.why), true);
      continue;
    }
    const jobs::Job& rec = p.target->job;
    // The stored number is the position the new group is about to take: with two groups present, a
    // new board gets 2 and is pushed there. Indexes are used because growing the vector would
    // invalidate pointers.
    auto [it, added] = index.try_emplace(listingKey(rec.Source, rec.BoardSlug), groups.size());
    if (added) groups.push_back(checkGroup{jobs::Board{rec.Source, rec.BoardSlug, rec.Company}, {}});
    // Moves the record that `rec` refers to, so `rec` must not be read after this line.
    groups[it->second].targets.push_back(std::move(*p.target));
  }
  if (groups.empty()) return;

  // Zero means the default of 60 seconds. A negative value is kept and turns the time limit off in
  // the loop below.
  const base::Duration timeout =
      options.BoardTimeout == base::Duration{} ? kDefaultBoardTimeout : options.BoardTimeout;
  const int64_t workers = options.Concurrency > 0 ? options.Concurrency : kDefaultConcurrency;
  forEachIndex(workers, groups.size(), [&](size_t i) {
    // Boards not yet handed out when the caller gives up are never read.
    if (ctx.Done()) return;
    if (timeout < base::Duration{}) {
      checkBoard(*this, ctx, groups[i], options, out);
      return;
    }
    // The time starts when a worker takes the board, so waiting behind other boards does not use
    // it up.
    base::WithCancelResult board = base::WithTimeout(ctx, timeout);
    checkBoard(*this, board.ctx, groups[i], options, out);
    board.cancel();
  });
}

}  // namespace kestrova::ats
