/*
 * Keeps the cached answers in a list ordered by use, with a map from key to list node, so finding,
 * refreshing and evicting an entry need no scan. Both forms of put end in the one that takes a
 * shared body, which alone changes the list and map on a store. The map and list must always hold
 * the same keys, so each change to them happens under one hold of the lock. etagKey builds the
 * keys from a request.
 */
#include "ats/boards/cache.h"

#include <cstdlib>

#include "base/text.h"

namespace kestrova::ats {

// A limit of zero or less means the default, so at least one entry always fits.
ETagCache::ETagCache(int64_t max_entries, int64_t max_body)
    : maxEntries(max_entries > 0 ? max_entries : kDefaultMaxEntries),
      maxBody(max_body > 0 ? max_body : kDefaultMaxBody) {}

std::pair<etagEntry, bool> ETagCache::get(const std::string& key) {
  std::lock_guard<std::mutex> lock(mu);
  auto it = entries.find(key);
  if (it == entries.end()) return {etagEntry{}, false};
  // splice moves the node without invalidating the iterator that the map holds.
  order.splice(order.begin(), order, it->second);
  return {*it->second, true};
}

void ETagCache::put(const std::string& key, std::string_view etag, std::string_view last_modified,
                    std::string_view body) {
  if (etag.empty() && last_modified.empty()) return;
  // Checked before the copy, so an oversized body is never duplicated just to be dropped.
  if (static_cast<int64_t>(body.size()) > maxBody) return;
  // Copied before the lock is taken: a large body never holds up readers.
  put(key, etag, last_modified, std::make_shared<const std::string>(body));
}

void ETagCache::put(const std::string& key, std::string_view etag, std::string_view last_modified,
                    std::shared_ptr<const std::string> body) {
  if (etag.empty() && last_modified.empty()) return;
  // A null body is stored as an empty one, so a hit can always be dereferenced.
  if (!body) body = std::make_shared<const std::string>();
  if (static_cast<int64_t>(body->size()) > maxBody) return;
  std::lock_guard<std::mutex> lock(mu);
  auto it = entries.find(key);
  if (it != entries.end()) {
    // Both validators are replaced, even by an empty one, so none from the older answer stays
    // beside the new body.
    etagEntry& e = *it->second;
    e.etag = std::string(etag);
    e.lastModified = std::string(last_modified);
    e.body = std::move(body);
    order.splice(order.begin(), order, it->second);
    return;
  }
  order.push_front(etagEntry{key, std::string(etag), std::string(last_modified), std::move(body)});
  entries.emplace(key, order.begin());
  while (static_cast<int64_t>(entries.size()) > maxEntries) {
    // The map entry goes first because its key is read from the node that pop_back destroys. The
    // new entry is at the front and the limit is at least 1, so it is never the one evicted.
    entries.erase(order.back().key);
    order.pop_back();
  }
}

void ETagCache::del(const std::string& key) {
  std::lock_guard<std::mutex> lock(mu);
  auto it = entries.find(key);
  if (it == entries.end()) return;
  order.erase(it->second);
  entries.erase(it);
}

int64_t ETagCache::size() const {
  std::lock_guard<std::mutex> lock(mu);
  return static_cast<int64_t>(entries.size());
}

std::shared_ptr<ETagCache> NewETagCache() { return std::make_shared<ETagCache>(); }

std::shared_ptr<ETagCache> newDefaultETagCache() {
  const char* v = std::getenv("KESTROVA_ATS_ETAG_CACHE");
  if (v != nullptr && base::TrimSpace(v) == "0") return nullptr;
  return NewETagCache();
}

std::string headerValueCI(const http::Header& headers, std::string_view name) {
  for (const std::string& v : headers.Values(name)) {
    if (!v.empty()) return v;
  }
  return "";
}

std::string etagKey(std::string_view url, const http::Header& headers) {
  std::string key(url);
  // A search key in the query never becomes part of a cache key; the
  // answer does not depend on whose key asked.
  for (size_t q = key.find('?'); q != std::string::npos;) {
    size_t at = key.find("api_key=", q);
    if (at == std::string::npos) break;
    // Only a whole parameter name counts: "?api_key=abc&p=2" becomes "?api_key=REDACTED&p=2",
    // while "my_api_key=abc" is passed over. The search starts at the "?", so at - 1 is always a
    // valid index.
    if (key[at - 1] != '?' && key[at - 1] != '&') {
      q = at + 1;
      continue;
    }
    size_t start = at + 8;
    size_t end = key.find_first_of("&#", start);
    if (end == std::string::npos) end = key.size();
    key.replace(start, end - start, "REDACTED");
    q = start;
  }
  key.push_back('\0');
  key += base::ToLower(base::TrimSpace(headerValueCI(headers, "X-Tenant")));
  return key;
}

}  // namespace kestrova::ats
