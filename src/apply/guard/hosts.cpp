/*
 * Answers questions about hosts and addresses: whether a request goes to a known sign-in provider,
 * whether two hosts share a site, whether a host serves bot checks, and how an address reads once
 * shortened. Hosts are put in lower case before they are compared, and an address that does not
 * parse gives false or an empty host.
 */
#include "apply/guard/hosts.h"

#include <arpa/inet.h>
#include <libpsl.h>

#include <optional>
#include <vector>

#include "base/text.h"
#include "base/url.h"

namespace kestrova::apply {

namespace url = base::url;

namespace {

// An empty prefix list means every path on the host counts.
struct provider {
  std::string_view host;
  std::vector<std::string_view> prefixes;
};

const std::vector<provider>& providers() {
  static const std::vector<provider> table = {
      {"accounts.google.com", {}},
      {"accounts.youtube.com", {}},
      {"linkedin.com", {"/oauth/", "/uas/", "/checkpoint/", "/login", "/authwall"}},
      {"www.linkedin.com", {"/oauth/", "/uas/", "/checkpoint/", "/login", "/authwall"}},
      {"login.microsoftonline.com", {}},
      {"login.live.com", {}},
      {"appleid.apple.com", {}},
      {"idmsa.apple.com", {}},
  };
  return table;
}

constexpr std::string_view kBotChecks[] = {
    "google.com", "gstatic.com", "recaptcha.net", "hcaptcha.com",
    "challenges.cloudflare.com", "captcha-delivery.com", "datadome.co",
};

bool isIP(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Nullopt when the host has no registrable part, as with a bare public suffix such as "co.uk".
// Expects lower case, which sameSite supplies.
std::optional<std::string> registrable(const std::string& host) {
  const psl_ctx_t* psl = psl_builtin();
  if (psl == nullptr) return std::nullopt;
  const char* d = psl_registrable_domain(psl, host.c_str());
  if (d == nullptr) return std::nullopt;
  return std::string(d);
}

}  // namespace

bool identityRequest(std::string_view raw) {
  base::Result<url::URL> u = url::Parse(raw);
  if (!u || u->Scheme != "https") return false;
  std::string host = base::ToLower(u->Hostname());
  for (const provider& p : providers()) {
    if (host != p.host) continue;
    if (p.prefixes.empty()) return true;
    for (std::string_view pre : p.prefixes) {
      if (std::string_view(u->Path).starts_with(pre)) return true;
    }
  }
  return false;
}

bool sameSite(std::string_view a, std::string_view b) {
  std::string x = base::ToLower(a), y = base::ToLower(b);
  if (x.empty() || y.empty()) return false;
  if (x == y) return true;
  // An IP address has no registrable domain; read as labels, two addresses with the same last
  // numbers could pass for one site.
  if (isIP(x) || isIP(y)) return false;
  std::optional<std::string> rx = registrable(x), ry = registrable(y);
  return rx && ry && *rx == *ry;
}

// `domain` must already be in lower case, as only the host is folded.
bool hostUnder(std::string_view host, std::string_view domain) {
  std::string h = base::ToLower(host);
  if (h == domain) return true;
  return h.size() > domain.size() && std::string_view(h).ends_with(domain) &&
         h[h.size() - domain.size() - 1] == '.';
}

bool botCheckHost(std::string_view host) {
  for (std::string_view d : kBotChecks) {
    if (hostUnder(host, d)) return true;
  }
  return false;
}

std::string hostOf(std::string_view raw) {
  base::Result<url::URL> u = url::Parse(raw);
  return u ? base::ToLower(u->Hostname()) : std::string();
}

std::string withoutQuery(std::string_view raw) { return std::string(raw.substr(0, raw.find_first_of("?#"))); }

std::string shortURL(std::string_view raw) {
  std::string s(raw.substr(0, raw.find_first_of("?#")));
  // User information never reaches the record or the log.
  size_t scheme = s.find("://");
  if (scheme != std::string::npos) {
    size_t start = scheme + 3;
    size_t end = s.find('/', start);
    size_t at = s.rfind('@', end == std::string::npos ? s.size() : end);
    if (at != std::string::npos && at >= start) s.erase(start, at + 1 - start);
  }
  return s;
}

}  // namespace kestrova::apply
