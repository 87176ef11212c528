// The request core of the board client.
#include "ats/boards/request.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "ats/boards/client.h"
#include "base/format.h"
#include "base/text.h"
#include "base/url.h"
#include "platform/http/httpdate.h"

namespace kestrova::ats {
namespace {

constexpr std::array<std::string_view, 1> kDefaultFamilies = {"myworkdayjobs.com"};
// Holds the families as std::string, the element type hostFamily takes. The list is static, so the
// span that families() returns over it stays valid.
const std::vector<std::string>& defaultFamilyList() {
  static const std::vector<std::string> list(kDefaultFamilies.begin(), kDefaultFamilies.end());
  return list;
}

// The characters HTTP allows in a header name (a token); a space or a colon is not among them.
bool tokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<base::Time> parseHTTPDate(std::string_view text) { return http::ParseHTTPDate(text); }

// Tries the value as an integer first, then as a date, and keeps the 2 s default if neither fits.
// With a cap of 30 s, "5" gives 5 s and "120" gives 30 s.
base::Duration retryAfter(std::string_view value, base::Time now, base::Duration cap) {
  std::string v = base::TrimSpace(value);
  base::Duration wait = 2 * base::Second;
  if (!v.empty()) {
    std::string_view digits = v;
    bool negative = false;
    // The sign is taken off by hand because std::from_chars does not accept a leading plus. v is
    // not empty here, so digits[0] exists.
    if (digits[0] == '+' || digits[0] == '-') {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    int64_t secs = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), secs);
    // The number must fill the whole value. "5s" stops at the s, fails as a date too, and ends at
    // the default.
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size()) {
      if (negative) {
        wait = base::Duration{};
      } else if (secs > cap / base::Second) {
        wait = cap;  // also keeps a huge count from overflowing
      } else {
        wait = secs * base::Second;
      }
    } else if (ec == std::errc::result_out_of_range) {
      // An integer too large for the arithmetic is still "a long time".
      wait = negative ? base::Duration{} : cap;
    } else if (auto t = parseHTTPDate(v)) {
      wait = t->Sub(now);
    }
  }
  // A date already past gives a negative wait, which becomes 0 here. The inner max keeps the upper
  // bound from falling below the lower one, which std::clamp requires.
  return std::clamp(wait, base::Duration{}, std::max(cap, base::Duration{}));
}

std::span<const std::string_view> defaultHostFamilies() { return kDefaultFamilies; }

// The first matching entry in list order wins. Entries must be lower case, since the host alone is
// lowered before comparing.
std::string hostFamily(std::string_view host, std::span<const std::string> families) {
  std::string_view h = host;
  // A bracketed IPv6 host is cut to the text inside the brackets, so "[::1]:8080" gives "::1". Its
  // inner colons must not reach the port cut in the next branch.
  if (!h.empty() && h.front() == '[') {
    size_t close = h.find(']');
    h = close == std::string_view::npos ? h : h.substr(1, close - 1);
  } else if (size_t colon = h.rfind(':'); colon != std::string_view::npos) {
    h = h.substr(0, colon);
  }
  std::string lower = base::ToLower(h);
  for (const std::string& f : families) {
    if (lower == f) return f;
    // The dot before the suffix is required, so "notmyworkdayjobs.com" does not join
    // "myworkdayjobs.com". The size test comes first and keeps the index in range.
    if (lower.size() > f.size() && lower.ends_with(f) && lower[lower.size() - f.size() - 1] == '.') {
      return f;
    }
  }
  return "";
}

std::string slotKey(std::string_view host, std::span<const std::string> families) {
  std::string f = hostFamily(host, families);
  if (!f.empty()) return "*." + f;
  return std::string(host);
}

std::string canonicalHeaderKey(std::string_view name) {
  for (char c : name) {
    if (!tokenChar(c)) return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

// ---- Client: errors ----

base::Error NewStatusError(std::string_view url, int64_t code) {
  return base::Error::Typed(StatusError{std::string(url), code},
                            base::Sprintf("ats: %s returned HTTP %d", url, code));
}

base::Error NewPageError(std::string_view url) {
  return base::Error::Typed(
      PageError{std::string(url)},
      base::Sprintf("ats: %s answered with a web page instead of data (down for maintenance, or "
                    "refusing this app)",
                    url));
}

// True for a web page in place of data and for HTTP 429. Another status, such as 500, is an
// ordinary failure.
bool Refused(const base::Error& err) {
  if (base::As<PageError>(err) != nullptr) return true;
  bool found = false;
  base::Walk(err, [&](const base::Error& e) {
    const auto* se = static_cast<const StatusError*>(e.node()->Detail(typeid(StatusError)));
    found = se != nullptr && se->Code == 429;
    return found;
  });
  return found;
}

// JSON decoding that met markup is reported as a PageError, so Refused recognizes it. Other causes
// stay wrapped under the "decode" prefix.
base::Error Client::decodeFailure(std::string_view url, const base::Error& cause) {
  if (base::Is(cause, base::json::ErrMarkup)) return NewPageError(url);
  return base::Errorf("decode %s: %w", url, cause);
}

// ---- Client: slots and pauses ----

base::Time Client::now() const { return Now ? Now() : base::Now().UTC(); }

base::Status Client::sleep(const base::Context& ctx, base::Duration d) {
  if (Sleep) return Sleep(ctx, d);
  return base::SleepFor(ctx, d);
}

std::span<const std::string> Client::families() {
  if (!HostFamilies.empty()) return HostFamilies;
  return defaultFamilyList();
}

// Takes one of the key's permits, then waits out a pause on the same key. The permit is held while
// sleeping, so requests queued behind it do not get ahead of the pause.
base::Result<base::Semaphore::Permit> Client::hostSlot(const base::Context& ctx,
                                                       const std::string& host) {
  std::string key = slotKey(host, families());
  std::shared_ptr<base::Semaphore> sem;
  {
    std::lock_guard<std::mutex> lock(hostMu);
    // The semaphore is created on first use with the perHost() value of that moment; later changes
    // do not resize it. The shared pointer is copied out so that the wait for a permit happens
    // without hostMu.
    auto& slot = hosts[key];
    if (!slot) slot = std::make_shared<base::Semaphore>(perHost());
    sem = slot;
  }
  TRY_ASSIGN(base::Semaphore::Permit permit, sem->AcquirePermit(ctx));
  // The pause is read again after each sleep, since another request may have extended it
  // meanwhile.
  for (;;) {
    base::Time until;
    {
      std::lock_guard<std::mutex> lock(hostMu);
      auto it = paused.find(key);
      if (it != paused.end()) until = it->second;
    }
    base::Duration wait = until.IsZero() ? base::Duration{} : until.Sub(now());
    if (wait <= base::Duration{}) return permit;
    TRY(sleep(ctx, wait));  // the permit is given back on the way out
  }
}

// Has no effect on a host outside the families. A pause is extended but not shortened: with 8 s
// left, a new 2 s pause changes nothing.
void Client::pauseFamily(const std::string& host, base::Duration d) {
  std::string family = hostFamily(host, families());
  if (family.empty()) return;
  base::Time until = now().Add(d);
  std::lock_guard<std::mutex> lock(hostMu);
  base::Time& cur = paused["*." + family];
  if (until.After(cur)) cur = until;
}

// ---- Client: one logical request ----

base::Status Client::doStatus(const base::Context& ctx, std::string_view method,
                              const std::string& url, const http::Header& headers,
                              const DecodeFunc& decode, const std::optional<std::string>& body,
                              std::string_view accept, const StatusFilter& filter) {
  // Only a GET without a body uses the cache, and a null ETags turns caching off.
  const bool cacheable = method == "GET" && !body.has_value() && ETags != nullptr;
  std::string key;
  std::optional<etagEntry> cached;
  if (cacheable) {
    key = etagKey(url, headers);
    auto [entry, ok] = ETags->get(key);
    if (ok) cached = std::move(entry);
  }
  std::string host;
  if (auto u = base::url::Parse(url)) host = u->Host;
  const bool family = !hostFamily(host, families()).empty();
  // Counts retries after a 429, not sends: a family host is asked up to four times, another host
  // twice.
  const int retries = family ? 3 : 1;
  std::shared_ptr<http::Client> client = HTTP ? HTTP : http::Default();
  const std::string ua = UserAgent.empty() ? std::string(kDefaultUserAgent) : UserAgent;

  // Timeouts have their own single retry, and n does not move for it, so it uses up no rate-limit
  // retry.
  bool timeout_retried = false;
  for (int n = 0;;) {
    http::Request req;
    req.method = std::string(method);
    req.url = url;
    if (body) {
      req.body = *body;
      req.header.Set("Content-Type", "application/json");
    }
    for (const auto& [name, value] : headers.fields()) req.header.Add(canonicalHeaderKey(name), value);
    if (cached) {
      // A validator given by the caller is kept; the cached one just fills the gap.
      if (!cached->etag.empty() && !req.header.Has("If-None-Match")) {
        req.header.Set("If-None-Match", cached->etag);
      }
      if (!cached->lastModified.empty() && !req.header.Has("If-Modified-Since")) {
        req.header.Set("If-Modified-Since", cached->lastModified);
      }
    }
    // Set after the caller's headers, so these two values replace a caller's Accept or User-Agent.
    req.header.Set("Accept", accept);
    req.header.Set("User-Agent", ua);
    req.timeout = 60 * base::Second;
    req.header_timeout = 15 * base::Second;
    req.max_body = kMaxBody;
    req.truncate_body = true;  // the decoder sees the first 64 MiB of a longer body

    // A slot is taken anew for each attempt and released before a back-off sleep or a decode, so
    // neither holds up other requests to the host.
    TRY_ASSIGN(base::Semaphore::Permit slot, hostSlot(ctx, host));
    base::Result<http::Response> sent = client->Do(ctx, req);
    if (!sent) {
      slot.Release();
      // No second try once ctx is done, since the caller has stopped waiting.
      if (!timeout_retried && !ctx.Done() && base::Is(sent.error(), http::ErrTimedOut)) {
        timeout_retried = true;
        continue;
      }
      return base::Fail(sent.error());
    }
    http::Response& resp = *sent;

    // The kept body is decoded again, and new validators replace the old ones before the entry is
    // stored. A 304 with nothing cached falls through and becomes a StatusError.
    if (resp.status == 304 && cached) {
      std::string etag = base::TrimSpace(resp.header.Get("ETag"));
      std::string lm = base::TrimSpace(resp.header.Get("Last-Modified"));
      if (!etag.empty()) cached->etag = etag;
      if (!lm.empty()) cached->lastModified = lm;
      slot.Release();
      ETags->put(key, cached->etag, cached->lastModified, cached->body);
      return decode(cached->body ? std::string_view(*cached->body) : std::string_view());
    }
    if (resp.status == 429 && n < retries) {
      std::string ra = resp.header.Get("Retry-After");
      base::Duration wait = retryAfter(ra, now(), maxRetryWait());
      // Doubling applies when a family host sends no Retry-After. From the 2 s default, n = 0, 1,
      // 2 gives 2, 4 and 8 s, bounded by maxRetryWait().
      if (family && ra.empty()) {
        for (int k = 0; k < n && wait < maxRetryWait(); ++k) wait = wait * 2;
        wait = std::min(wait, maxRetryWait());
      }
      slot.Release();
      // The pause is set before sleeping, so other requests to the family see it at once.
      pauseFamily(host, wait);
      TRY(sleep(ctx, wait));
      ++n;
      continue;
    }
    // Checked ahead of the filter, so a filter cannot accept a 404.
    if (resp.status == 404) return base::Fail(ErrBoardNotFound);
    if (resp.status < 200 || resp.status > 299) {
      if (!filter || !filter(resp.status)) return base::Fail(NewStatusError(url, resp.status));
    }

    if (cacheable && resp.status == 200) {
      std::string etag = base::TrimSpace(resp.header.Get("ETag"));
      std::string lm = base::TrimSpace(resp.header.Get("Last-Modified"));
      if (!etag.empty() || !lm.empty()) {
        // A body over the limit is still decoded but not stored.
        const int64_t limit = std::min(ETags->maxBodyLimit(), kMaxBody);
        slot.Release();
        if (static_cast<int64_t>(resp.body.size()) > limit) return decode(resp.body);
        // Decoding comes before the put, so a body that fails to decode is never cached.
        TRY(decode(resp.body));
        ETags->put(key, etag, lm, resp.body);
        return base::Ok();
      }
      // A 200 without validators cannot be revalidated, so the older entry is removed and the next
      // GET is unconditional.
      if (cached) ETags->del(key);
    }
    slot.Release();
    return decode(resp.body);
  }
}

}  // namespace kestrova::ats
