// Which addresses are LinkedIn's and which pages they are.
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "linkedin/linkedin.h"

namespace kestrova::linkedin {
namespace {

// Parses an address, decides whether its host belongs to the site that Domain() gives, and sorts
// its path into feed, sign-in, checkpoint or restricted pages. The address checks go through
// parseLinkedIn and answer false or empty when the host is not the site's, whatever the path says.
// IsLoginURL and pathBlock share the path lists, so a new entry changes both.
const std::vector<std::string>& loginTitles() {
  static const std::vector<std::string> t = {
      "linkedin login",         "sign in | linkedin",           "entrar | linkedin",
      "login do linkedin",      "entre no linkedin",            "iniciar sesion | linkedin",
      "inicio de sesion de linkedin", "inicia sesion | linkedin"};
  return t;
}

bool hasAnyPrefix(std::string_view path, const std::vector<std::string>& prefixes) {
  for (const auto& p : prefixes) {
    if (path.starts_with(p)) return true;
  }
  return false;
}

}  // namespace

const base::Error ErrWindowClosed =
    i18n::E("the LinkedIn browser window was closed before your profile was read",
            "a janela do LinkedIn foi fechada antes de o seu perfil ser lido");

const std::vector<std::string>& signedOutPaths() {
  static const std::vector<std::string> p = {"/login", "/authwall", "/uas/", "/signup", "/signin", "/challenge"};
  return p;
}
const std::vector<std::string>& checkpointPaths() {
  static const std::vector<std::string> p = {"/checkpoint", "/security-verification"};
  return p;
}

std::pair<parsedURL, bool> parseLinkedIn(std::string_view address) {
  auto u = base::url::Parse(address);
  if (!u) return {{}, false};
  parsedURL p;
  p.scheme = base::ToLower(u->Scheme);
  p.host = base::ToLower(u->Hostname());
  p.path = u->Path;
  p.raw_query = u->RawQuery;
  p.query = u->RawQuery;
  std::string d = Domain();
  if (p.host.empty() || d.empty()) return {p, false};
  bool ours = p.host == d || (p.host.size() > d.size() + 1 && p.host.ends_with("." + d));
  return {p, ours};
}

bool IsFeedURL(std::string_view address) {
  auto [u, ok] = parseLinkedIn(address);
  return ok && (u.path == "/feed" || u.path.starts_with("/feed/"));
}

// Compares the last two non-empty segments in lower case, so /x/login//Login-Restriction/ counts
// and /login-restriction alone, with one segment, does not.
bool isRestrictedPath(std::string_view path) {
  std::vector<std::string> parts;
  for (auto& s : base::Split(base::ToLower(path), "/")) {
    if (!s.empty()) parts.push_back(s);
  }
  static const std::vector<std::string> tail = {"login", "login-restriction"};
  if (parts.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), parts.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

bool IsLoginURL(std::string_view address) {
  auto [u, ok] = parseLinkedIn(address);
  if (!ok) return false;
  return isRestrictedPath(u.path) || hasAnyPrefix(u.path, signedOutPaths()) ||
         hasAnyPrefix(u.path, checkpointPaths());
}

bool IsRestrictedURL(std::string_view address) {
  auto [u, ok] = parseLinkedIn(address);
  return ok && isRestrictedPath(u.path);
}

bool IsLoginTitle(std::string_view title) {
  std::string t = foldLabel(title);
  if (t.empty()) return false;
  for (const auto& s : loginTitles()) {
    if (base::Contains(t, s)) return true;
  }
  return false;
}

std::string SlugFromURL(std::string_view address) {
  auto [u, ok] = parseLinkedIn(address);
  if (!ok) return {};
  auto parts = base::Split(base::Trim(u.path, "/"), "/");
  // The path /in/jane-doe/edit/ splits into in, jane-doe and edit and gives jane-doe; /in/ trims
  // to a single part and gives an empty slug.
  if (parts.size() >= 2 && parts[0] == "in" && !parts[1].empty()) return parts[1];
  return {};
}

bool HasSessionCookie(const std::vector<cdp::Cookie>& cookies) {
  std::string d = Domain();
  for (const auto& c : cookies) {
    if (c.Name == "li_at" && !c.Value.empty() && !d.empty() && c.Domain.ends_with(d)) return true;
  }
  return false;
}

// The restricted test must come first: /checkpoint/login/login-restriction also starts with a
// checkpoint prefix, and /login/login-restriction with a signed-out one, and both would lose the
// more exact answer.
std::string pathBlock(std::string_view path) {
  if (isRestrictedPath(path)) return "restricted";
  if (hasAnyPrefix(path, checkpointPaths())) return "checkpoint";
  if (hasAnyPrefix(path, signedOutPaths())) return "signed_out";
  return {};
}

}  // namespace kestrova::linkedin
