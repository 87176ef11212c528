#pragma once
// Posting checks: whether saved postings are still open on their boards.
//
//   auto cache = ats::NewListingCache(10 * base::Minute);   // shared, long-lived
//   ats::CheckOptions opts{.Listings = cache};
//   client->CheckPostings(ctx, saved, opts, [](const ats::PostingCheck& c) { ... });
//
// Each posting gets "open", "expired" or "unknown" with one sentence saying
// why; "unknown" is the answer whenever the board cannot prove either of the
// others. A board's listing is read once per call and kept in the cache, so a
// check soon after a discovery run (which seeds the cache) needs no read.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "jobs/job.h"

namespace kestrova::ats {

inline constexpr std::string_view kCheckOpen = "open";
inline constexpr std::string_view kCheckExpired = "expired";
inline constexpr std::string_view kCheckUnknown = "unknown";

class ListingCache;

struct CheckOptions {
  int64_t Concurrency = 0;       // boards checked at once; 12 when not positive
  base::Duration BoardTimeout{};  // the whole check of one board; 60 s when zero, none when negative
  std::shared_ptr<ListingCache> Listings;  // recent board listings; absent: no caching
};

// The answer for one saved posting.
struct PostingCheck {
  std::string ID;     // the posting's Job.ID, unchanged
  std::string State;  // "open", "expired" or "unknown"
  std::string Why;    // one English sentence, or an error text
  // No board was asked: the posting has none this client can read (a job
  // typed by hand without a board's link, a board with no way to check one
  // posting). Always with "unknown".
  bool NotAsked = false;

  friend bool operator==(const PostingCheck&, const PostingCheck&) = default;
};

// What is kept of one read of a board's listing. Never changed once stored.
struct boardListing {
  std::set<std::string> ids;            // normID of every listed posting's ExternalID
  std::map<std::string, int64_t> links;  // link key -> how many listed postings carry it
  std::set<std::string> unlisted;       // normID of ids the board holds but does not list
  bool whole = false;                   // names every open posting of the board
  base::Time at;                        // when it was read
};

// Recent board listings under their listing key (source ":" slug in lower
// case). Safe to share between calls and threads.
class ListingCache {
 public:
  explicit ListingCache(base::Duration ttl) : ttl_(ttl) {}
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;

  // Records a listing read elsewhere (a discovery run). Nothing happens for
  // no postings or a blank slug.
  void Seed(const jobs::Board& board, std::span<const jobs::Job> postings, bool whole,
            base::Time at);

  // The listing under key when it is fresh at now: younger than the TTL and
  // not stamped after now. A stale entry is removed.
  std::shared_ptr<const boardListing> get(const std::string& key, base::Time now);
  // Stores the listing under key, first dropping every entry a TTL or more
  // older than it.
  void put(const std::string& key, std::shared_ptr<const boardListing> listing);

 private:
  base::Duration ttl_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<const boardListing>> m_;
};

std::shared_ptr<ListingCache> NewListingCache(base::Duration ttl);

// Whether a board of this source lists every open posting in one read, so
// that a listing naming at least one posting can prove the others gone.
bool ListingIsWhole(std::string_view source);

// The listing key of a board: source ":" slug lower-cased.
std::string listingKey(std::string_view source, std::string_view slug);

// An id as listings are matched: trimmed and lower-cased.
std::string normID(std::string_view id);

// The key a link is matched by: host (no port) and escaped path without
// trailing "/", lower-cased, then "?gh_jid=<v>" and "?ashby_jid=<v>" for
// those query parameters that are set. "" for a link that does not parse or
// has no host.
std::string linkKey(std::string_view link);
// The keys of the record's URL and then ApplyURL, without empty keys and
// repeats.
std::vector<std::string> linkKeys(const jobs::Job& job);

}  // namespace kestrova::ats
