#pragma once
// The conditional-request cache: the last good answer body of each cacheable
// board request, kept in memory with the validators the board sent (entity
// tag, Last-Modified), so a later request can ask "changed since?" and decode
// the kept body on a 304 instead of downloading the board again.
//
// Bounded by entry count (least recently used leave first) and by body size.
// Every operation takes the cache's own lock; bodies are immutable once
// stored and are handed out shared, without copying.
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/http/header.h"

namespace kestrova::ats {

// One cached answer. At least one of etag and lastModified is non-empty.
struct etagEntry {
  std::string key;
  std::string etag;          // as the board sent it, trimmed
  std::string lastModified;  // as the board sent it, trimmed
  std::shared_ptr<const std::string> body;
};

class ETagCache {
 public:
  static constexpr int64_t kDefaultMaxEntries = 2048;
  static constexpr int64_t kDefaultMaxBody = 8LL << 20;  // a body of exactly this size is kept

  explicit ETagCache(int64_t max_entries = kDefaultMaxEntries, int64_t max_body = kDefaultMaxBody);
  ETagCache(const ETagCache&) = delete;
  ETagCache& operator=(const ETagCache&) = delete;

  // A copy of the entry (its body shared) and true, or an empty entry and
  // false. A hit makes the entry the most recently used.
  std::pair<etagEntry, bool> get(const std::string& key);
  // Stores an answer; ignored when both validators are empty or the body is
  // longer than the body limit. May evict the least recently used entries.
  void put(const std::string& key, std::string_view etag, std::string_view last_modified,
           std::string_view body);
  // The same, keeping an already shared body (a revalidated answer).
  void put(const std::string& key, std::string_view etag, std::string_view last_modified,
           std::shared_ptr<const std::string> body);
  // Removes the key's entry, if any.
  void del(const std::string& key);
  // The largest body kept, in bytes.
  int64_t maxBodyLimit() const { return maxBody; }
  // Entries held now.
  int64_t size() const;

 private:
  const int64_t maxEntries;
  const int64_t maxBody;
  mutable std::mutex mu;
  std::list<etagEntry> order;  // front = most recently used
  std::unordered_map<std::string, std::list<etagEntry>::iterator> entries;
};

// An empty cache with the default limits (NewETagCache).
std::shared_ptr<ETagCache> NewETagCache();
// The cache the board client uses: none when the environment variable
// "KESTROVA_ATS_ETAG_CACHE", trimmed, is exactly "0" (conditional requests
// off); otherwise NewETagCache().
std::shared_ptr<ETagCache> newDefaultETagCache();

// The cache key of a request: the full URL, a zero byte, then the request's
// X-Tenant header trimmed and lower-cased ("" when absent), so one address
// asked for different tenants keeps separate entries.
std::string etagKey(std::string_view url, const http::Header& headers);
// The first non-empty value of a header, its name matched ignoring case.
std::string headerValueCI(const http::Header& headers, std::string_view name);

}  // namespace kestrova::ats
