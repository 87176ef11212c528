/*
 * Turns text into URL values and back, resolves references against a base, and reads and writes
 * query strings. Parsing cuts off the fragment, then takes scheme, query, authority and path from
 * what is left, each step working on the remainder of the one before. Escaping and unescaping
 * share one table of rules chosen by Mode, so a byte that is plain in one part of a URL may be
 * written as %XX in another. Path and Fragment hold decoded text, while RawPath and RawFragment
 * keep the original spelling when default escaping would not reproduce it. Writing trusts a raw
 * spelling only after checking that it still decodes to the decoded field.
 */
#include "base/url.h"

#include <arpa/inet.h>

#include <algorithm>

#include "base/format.h"

namespace kestrova::base::url {
namespace {

// Which part of a URL a byte is being escaped for; each allows a different set
// of reserved characters to stay as they are.
enum class Mode { kPath, kPathSegment, kHost, kZone, kUserPassword, kQueryComponent, kFragment };

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Precondition: c has passed IsHex. Anything that is neither a digit nor a lower-case letter is
// treated as 'A' to 'F', so other input gives a meaningless number.
unsigned char Unhex(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  return static_cast<unsigned char>(c - 'A' + 10);
}

// Letters and digits pass in each mode, then the host set, the unreserved marks and the per-mode
// reserved set are tried; whatever is left is escaped. '%' is in none of the sets, so a literal
// percent is written as %25. Unescape also uses this table to decide which raw bytes a host may
// contain.
bool ShouldEscape(unsigned char c, Mode mode) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  if (mode == Mode::kHost || mode == Mode::kZone) {
    // Sub-delims, ':' for the port, brackets for IPv6 literals, and the few
    // characters that would be refused on parsing if escaped.
    switch (c) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':
      case ',': case ';': case '=': case ':': case '[': case ']': case '<': case '>':
      case '"':
        return false;
      default:
        break;
    }
  }
  switch (c) {
    case '-': case '_': case '.': case '~':
      return false;
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=':
    case '?': case '@':
      switch (mode) {
        case Mode::kPath:
          return c == '?';
        case Mode::kPathSegment:
          // A single segment must not be split or cut short when placed in a path, so '/' is
          // escaped here: "a/b" becomes "a%2Fb", whereas kPath leaves it alone.
          return c == '/' || c == ';' || c == ',' || c == '?';
        case Mode::kUserPassword:
          // These four would end the user name or the whole userinfo when the text is parsed
          // again.
          return c == '@' || c == '/' || c == '?' || c == ':';
        case Mode::kQueryComponent:
          return true;
        case Mode::kFragment:
          return false;
        // Reached by the host modes for '/', '?' and '@', the reserved bytes their own set above
        // did not accept; they fall through to the final return and are escaped.
        default:
          break;
      }
      break;
    default:
      break;
  }
  if (mode == Mode::kFragment) {
    switch (c) {
      case '!': case '(': case ')': case '*':
        return false;
      default:
        break;
    }
  }
  return true;
}

base::Error EscapeErr(std::string_view s) {
  return base::Error::Typed(EscapeError{std::string(s)},
                            "invalid URL escape " + base::Quote(s));
}

base::Error HostErr(std::string_view c) {
  return base::Error::Typed(InvalidHostError{std::string(c)},
                            "invalid character " + base::Quote(c) + " in host name");
}

// Works in two passes: the first validates and counts, the second decodes. Since the first returns
// on any bad escape, the second can read the two digits after '%' without checking bounds or
// values again.
Result<std::string> Unescape(std::string_view s, Mode mode) {
  size_t n = 0;
  bool has_plus = false;
  for (size_t i = 0; i < s.size();) {
    switch (s[i]) {
      case '%': {
        ++n;
        // Both digits must exist: "%4" at the end of the input fails here. substr clamps at the
        // end, so the error then carries the shorter text.
        if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
          return Fail(EscapeErr(s.substr(i, 3)));
        }
        // In a host, %-escapes may only stand for non-ASCII bytes, except
        // %25 which introduces an IPv6 zone.
        if (mode == Mode::kHost && Unhex(s[i + 1]) < 8 && s.substr(i, 3) != "%25") {
          return Fail(EscapeErr(s.substr(i, 3)));
        }
        if (mode == Mode::kZone) {
          unsigned char v = static_cast<unsigned char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2]));
          // A zone may escape a byte that could also stand plainly in a host, plus space and the
          // percent itself: "%41" and "%20" pass, "%2F" does not.
          if (s.substr(i, 3) != "%25" && v != ' ' && ShouldEscape(v, Mode::kHost)) {
            return Fail(EscapeErr(s.substr(i, 3)));
          }
        }
        i += 3;
        break;
      }
      case '+':
        // '+' means a space in a query component and itself elsewhere, so only that mode needs the
        // decoding pass when there are no %-escapes.
        has_plus = mode == Mode::kQueryComponent;
        ++i;
        break;
      default:
        // Bytes from 0x80 up are let through raw; the table would ask for them to be escaped, but
        // that matters for writing, not for reading.
        if ((mode == Mode::kHost || mode == Mode::kZone) &&
            static_cast<unsigned char>(s[i]) < 0x80 &&
            ShouldEscape(static_cast<unsigned char>(s[i]), mode)) {
          return Fail(HostErr(s.substr(i, 1)));
        }
        ++i;
        break;
    }
  }
  if (n == 0 && !has_plus) return std::string(s);
  std::string t;
  // Each escape shrinks three bytes to one: "a%20b" has 5 bytes and one escape, which gives 3.
  t.reserve(s.size() - 2 * n);
  for (size_t i = 0; i < s.size(); ++i) {
    switch (s[i]) {
      case '%':
        t.push_back(static_cast<char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2])));
        i += 2;
        break;
      case '+':
        t.push_back(mode == Mode::kQueryComponent ? ' ' : '+');
        break;
      default:
        t.push_back(s[i]);
        break;
    }
  }
  return t;
}

std::string Escape(std::string_view s, Mode mode) {
  std::string t;
  t.reserve(s.size());
  for (char ch : s) {
    // The unsigned value keeps c >> 4 within 0 to 15 as an index into kUpperHex; a negative char
    // would index before the array.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ' && mode == Mode::kQueryComponent) {
      t.push_back('+');
    } else if (ShouldEscape(c, mode)) {
      t.push_back('%');
      t.push_back(kUpperHex[c >> 4]);
      t.push_back(kUpperHex[c & 15]);
    } else {
      t.push_back(ch);
    }
  }
  return t;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) {
  // The size test must come first, as the subtraction would wrap around for a suffix longer than
  // s.
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Splits at the first `sep`: (before, after, found).
struct Cut {
  std::string_view before, after;
  bool found;
};
// When sep is absent, the whole of s lands in before and after is empty. after is also empty when
// sep ends the string, and found tells the two apart. Both parts are views into s, which must
// outlive them.
Cut CutAt(std::string_view s, std::string_view sep) {
  size_t i = s.find(sep);
  if (i == std::string_view::npos) return {s, {}, false};
  return {s.substr(0, i), s.substr(i + sep.size()), true};
}

// Expects the text from the colon onwards. Empty text and a bare ":" are both accepted, and the
// digits are not limited in number or value.
bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  return std::all_of(port.begin() + 1, port.end(), [](char b) { return b >= '0' && b <= '9'; });
}

// Valid escaping of a path or fragment: nothing that would be escaped on
// writing, apart from sub-delims, brackets and %-escapes.
bool ValidEncoded(std::string_view s, Mode mode) {
  for (char ch : s) {
    switch (ch) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':
      // '%' is accepted here without looking at its digits. Callers follow up with Unescape, which
      // rejects a malformed escape.
      case ',': case ';': case '=': case ':': case '@': case '[': case ']': case '%':
        break;
      default:
        if (ShouldEscape(static_cast<unsigned char>(ch), mode)) return false;
    }
  }
  return true;
}

bool ContainsCTLByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would compare below ' ', so UTF-8
    // text would be taken for control characters without this cast.
    unsigned char b = static_cast<unsigned char>(c);
    return b < ' ' || b == 0x7f;
  });
}

base::Error Plain(std::string text) { return base::Error::New(std::move(text)); }

// Wraps a failure with the text being parsed. The typed Error holds operation, input and message,
// and the cause is passed along beside it.
base::Error ParseErr(std::string_view raw, const base::Error& cause) {
  return base::Error::Typed(Error{"parse", std::string(raw), cause.Message()},
                            "parse " + base::Quote(raw) + ": " + cause.Message(), {cause});
}

// scheme ":" rest, when raw starts with a valid scheme.
Result<std::pair<std::string, std::string_view>> GetScheme(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::pair<std::string, std::string_view>{"", raw};
      continue;
    }
    if (c == ':') {
      if (i == 0) return Fail(Plain("missing protocol scheme"));
      return std::pair<std::string, std::string_view>{std::string(raw.substr(0, i)),
                                                      raw.substr(i + 1)};
    }
    return std::pair<std::string, std::string_view>{"", raw};
  }
  return std::pair<std::string, std::string_view>{"", raw};
}

bool ValidUserinfo(std::string_view s) {
  for (char r : s) {
    if ((r >= 'A' && r <= 'Z') || (r >= 'a' && r <= 'z') || (r >= '0' && r <= '9')) continue;
    switch (r) {
      case '-': case '.': case '_': case ':': case '~': case '!': case '$': case '&':
      case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      case '%': case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

Result<std::string> ParseHost(std::string_view scheme, std::string_view host) {
  size_t open = host.rfind('[');
  // A bracket may only open the host, so "a[::1]" is refused.
  if (open != std::string_view::npos && open > 0) return Fail(Plain("invalid IP-literal"));
  if (open == 0) {
    // An IP literal: "[fe80::1]", "[fe80::1%25en0]", "[fe80::1]:80".
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return Fail(Plain("missing ']' in host"));
    std::string_view colon_port = host.substr(close + 1);
    if (!ValidOptionalPort(colon_port)) {
      return Fail(base::Errorf("invalid port %q after host", colon_port));
    }
    std::string_view hostname = host.substr(1, close - 1);
    std::string unescaped;
    size_t zone = hostname.find("%25");
    if (zone != std::string_view::npos) {
      TRY_ASSIGN(std::string h, Unescape(hostname.substr(0, zone), Mode::kHost));
      // The zone part still starts with "%25", which decodes to a single '%'. "fe80::1%25en0" is
      // split into "fe80::1" and "%25en0" and joined again as "fe80::1%en0".
      TRY_ASSIGN(std::string z, Unescape(hostname.substr(zone), Mode::kZone));
      unescaped = h + z;
    } else {
      TRY_ASSIGN(unescaped, Unescape(hostname, Mode::kHost));
    }
    // Only an IPv6 address may stand in brackets.
    std::string addr = unescaped.substr(0, unescaped.find('%'));
    in_addr a4;
    in6_addr a6;
    if (inet_pton(AF_INET, addr.c_str(), &a4) == 1) return Fail(Plain("invalid IP-literal"));
    if (inet_pton(AF_INET6, addr.c_str(), &a6) != 1 ||
        (zone != std::string_view::npos && unescaped.size() == addr.size() + 1)) {
      return Fail(base::Errorf("invalid host: ParseAddr(%q): unable to parse IP", unescaped));
    }
    // The brackets stay in the stored host so that a later split can tell the address's colons
    // from the one before the port.
    return "[" + unescaped + "]" + std::string(colon_port);
  }
  size_t first = host.find(':');
  if (first != std::string_view::npos) {
    size_t i = first;
    size_t last = host.rfind(':');
    // Colons inside the host are kept for other schemes (lists of hosts in
    // database addresses); http and https allow only the port's.
    if (last != first && scheme != "http" && scheme != "https") i = last;
    std::string_view colon_port = host.substr(i);
    if (!ValidOptionalPort(colon_port)) {
      return Fail(base::Errorf("invalid port %q after host", colon_port));
    }
  }
  return Unescape(host, Mode::kHost);
}

Result<std::pair<std::optional<Userinfo>, std::string>> ParseAuthority(
    std::string_view scheme, std::string_view authority) {
  // The last '@' separates the userinfo, so in "a@b@h" the host is "h" and the user name "a@b".
  // The first ':' in the userinfo then starts the password, which may itself contain colons.
  size_t at = authority.rfind('@');
  std::string host;
  if (at == std::string_view::npos) {
    TRY_ASSIGN(host, ParseHost(scheme, authority));
    return std::pair<std::optional<Userinfo>, std::string>{std::nullopt, std::move(host)};
  }
  // The host is parsed before the userinfo is checked, so when both are bad the host's error is
  // the one reported.
  TRY_ASSIGN(host, ParseHost(scheme, authority.substr(at + 1)));
  std::string_view userinfo = authority.substr(0, at);
  if (!ValidUserinfo(userinfo)) return Fail(Plain("net/url: invalid userinfo"));
  Userinfo user;
  Cut c = CutAt(userinfo, ":");
  if (!c.found) {
    TRY_ASSIGN(std::string name, Unescape(userinfo, Mode::kUserPassword));
    user = Userinfo::User(std::move(name));
  } else {
    TRY_ASSIGN(std::string name, Unescape(c.before, Mode::kUserPassword));
    TRY_ASSIGN(std::string password, Unescape(c.after, Mode::kUserPassword));
    user = Userinfo::UserPassword(std::move(name), std::move(password));
  }
  return std::pair<std::optional<Userinfo>, std::string>{std::move(user), std::move(host)};
}

// Expects raw without a fragment: a '#' gets no special treatment here. via_request selects the
// stricter form used for request targets, which must be "*", have a scheme, or start with '/'. In
// that form a leading "//" without a scheme belongs to the path and does not introduce an
// authority.
Result<URL> ParseInternal(std::string_view raw, bool via_request) {
  if (ContainsCTLByte(raw)) return Fail(Plain("net/url: invalid control character in URL"));
  if (raw.empty() && via_request) return Fail(Plain("empty url"));
  URL u;
  if (raw == "*") {
    u.Path = "*";
    return u;
  }
  TRY_ASSIGN(auto scheme_rest, GetScheme(raw));
  // Schemes are ASCII by construction: byte-wise lower-casing is exact here.
  u.Scheme = std::move(scheme_rest.first);
  for (char& c : u.Scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view rest = scheme_rest.second;

  if (EndsWith(rest, "?") && std::count(rest.begin(), rest.end(), '?') == 1) {
    u.ForceQuery = true;
    rest.remove_suffix(1);
  } else {
    Cut c = CutAt(rest, "?");
    rest = c.before;
    u.RawQuery = std::string(c.after);
  }

  if (!StartsWith(rest, "/")) {
    if (!u.Scheme.empty()) {
      // A rootless path after a scheme is opaque ("mailto:x@y").
      u.Opaque = std::string(rest);
      return u;
    }
    if (via_request) return Fail(Plain("invalid URI for request"));
    // A colon in the first segment of a relative reference would read as a
    // scheme; refuse it rather than guess.
    if (CutAt(rest, "/").before.find(':') != std::string_view::npos) {
      return Fail(Plain("first path segment in URL cannot contain colon"));
    }
  }

  // Without a scheme, "//h/p" names host "h", but three slashes are read as a path with no
  // authority.
  if ((!u.Scheme.empty() || (!via_request && !StartsWith(rest, "///"))) &&
      StartsWith(rest, "//")) {
    std::string_view authority = rest.substr(2);
    rest = {};
    size_t slash = authority.find('/');
    if (slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    TRY_ASSIGN(auto user_host, ParseAuthority(u.Scheme, authority));
    u.User = std::move(user_host.first);
    u.Host = std::move(user_host.second);
  } else if (!u.Scheme.empty() && StartsWith(rest, "/")) {
    u.OmitHost = true;
  }
  TRY(u.SetPath(rest));
  return u;
}

// Merges ref's path onto base's and removes dot segments (RFC 3986 5.2).
std::string ResolvePath(std::string_view base, std::string_view ref) {
  std::string full;
  if (ref.empty()) {
    full = std::string(base);
  } else if (ref[0] != '/') {
    size_t i = base.rfind('/');
    // Keeps base up to and including its last slash: "/a/b/c" with "../d" becomes "/a/b/../d". A
    // base without a slash contributes nothing.
    full = std::string(base.substr(0, i == std::string_view::npos ? 0 : i + 1));
    full += ref;
  } else {
    full = std::string(ref);
  }
  if (full.empty()) return "";

  // dst starts with an extra slash as a floor that ".." cannot remove. An absolute path adds its
  // own, so "/a/b/../d" builds up "//a/b", drops back to "//a" and ends as "//a/d"; the last step
  // strips one slash to give "/a/d".
  std::string dst = "/";
  std::string_view remaining = full;
  std::string_view elem;
  bool found = true;
  bool first = true;
  while (found) {
    Cut c = CutAt(remaining, "/");
    elem = c.before;
    remaining = c.after;
    found = c.found;
    if (elem == ".") {
      first = false;
      continue;
    }
    if (elem == "..") {
      size_t i = std::string_view(dst).substr(1).rfind('/');
      dst.resize(i == std::string_view::npos ? 1 : i + 1);
      // Once back at the floor, the slash is already there, so the next segment must not add
      // another.
      first = dst.size() == 1;
      continue;
    }
    if (!first) dst.push_back('/');
    dst += elem;
    first = false;
  }
  // A final dot segment names a directory, so "/a/b/.." gives "/a/" rather than "/a".
  if (elem == "." || elem == "..") dst.push_back('/');
  if (dst.size() > 1 && dst[1] == '/') return dst.substr(1);
  return dst;
}

// Go's path.Clean, for JoinPath.
std::string CleanPath(std::string_view p) {
  if (p.empty()) return ".";
  bool rooted = p[0] == '/';
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    i = j + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(seg);
      }
      continue;
    }
    out.push_back(seg);
  }
  std::string r = rooted ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k > 0) r.push_back('/');
    r += out[k];
  }
  return r.empty() ? "." : r;
}

}  // namespace

Userinfo Userinfo::User(std::string username) {
  Userinfo u;
  u.username_ = std::move(username);
  return u;
}

// password_set_ separates an empty password from none at all: the first is written as "u:", the
// second as "u".
Userinfo Userinfo::UserPassword(std::string username, std::string password) {
  Userinfo u;
  u.username_ = std::move(username);
  u.password_ = std::move(password);
  u.password_set_ = true;
  return u;
}

std::string Userinfo::String() const {
  std::string s = Escape(username_, Mode::kUserPassword);
  if (password_set_) s += ":" + Escape(password_, Mode::kUserPassword);
  return s;
}

// Gives the first value of the key. An absent key and an empty value both yield "", so use Has to
// tell them apart.
std::string Values::Get(std::string_view key) const {
  auto it = m_.find(std::string(key));
  if (it == m_.end() || it->second.empty()) return "";
  return it->second.front();
}

// Replaces whatever values the key had, while Add appends and keeps the earlier ones.
void Values::Set(std::string_view key, std::string value) {
  m_[std::string(key)] = std::vector<std::string>{std::move(value)};
}

void Values::Add(std::string_view key, std::string value) {
  m_[std::string(key)].push_back(std::move(value));
}

void Values::Del(std::string_view key) { m_.erase(std::string(key)); }

bool Values::Has(std::string_view key) const { return m_.contains(std::string(key)); }

// Values under one key keep the order they were added in: "a" with "1" and "2" gives "a=1&a=2". A
// key with an empty value is still written with its '='.
std::string Values::Encode() const {
  std::string buf;
  for (const auto& [k, vs] : m_) {  // std::map: already sorted by key bytes
    std::string key = QueryEscape(k);
    for (const std::string& v : vs) {
      if (!buf.empty()) buf.push_back('&');
      buf += key;
      buf.push_back('=');
      buf += QueryEscape(v);
    }
  }
  return buf;
}

// Opaque takes precedence: when it is set, user, host and path are not written at all. Query and
// fragment follow in either case.
std::string URL::String() const {
  std::string buf;
  if (!Scheme.empty()) {
    buf += Scheme;
    buf.push_back(':');
  }
  if (!Opaque.empty()) {
    buf += Opaque;
  } else {
    if (!Scheme.empty() || !Host.empty() || User.has_value()) {
      if (!(OmitHost && Host.empty() && !User.has_value())) {
        // A scheme with neither host, user nor path is written as "http:", without slashes.
        if (!Host.empty() || !Path.empty() || User.has_value()) buf += "//";
        if (User.has_value()) {
          buf += User->String();
          buf.push_back('@');
        }
        if (!Host.empty()) buf += Escape(Host, Mode::kHost);
      }
    }
    std::string path = EscapedPath();
    if (OmitHost && Host.empty() && !User.has_value() && StartsWith(path, "//")) {
      // Keep a re-parse from reading the path as an authority.
      buf += "%2F";
      path.erase(0, 1);
    }
    // A path set without a leading slash, such as "x" after host "h", would otherwise run into the
    // host name and be read as "hx".
    if (!path.empty() && path[0] != '/' && !Host.empty()) buf.push_back('/');
    if (buf.empty()) {
      // A colon in the first segment of a relative path would read as a
      // scheme: prefix "./".
      if (CutAt(path, "/").before.find(':') != std::string_view::npos) buf += "./";
    }
    buf += path;
  }
  if (ForceQuery || !RawQuery.empty()) {
    buf.push_back('?');
    buf += RawQuery;
  }
  if (!Fragment.empty()) {
    buf.push_back('#');
    buf += EscapedFragment();
  }
  return buf;
}

// Works on a copy, so the real password stays in this object. A URL with a user name but no
// password is written unchanged.
std::string URL::Redacted() const {
  URL r = *this;
  if (r.User.has_value() && r.User->Password().second) {
    r.User = Userinfo::UserPassword(r.User->Username(), "xxxxx");
  }
  return r.String();
}

namespace {
std::pair<std::string, std::string> SplitHostPort(std::string_view host_port) {
  std::string_view host = host_port;
  std::string_view port;
  size_t colon = host.rfind(':');
  // The last colon counts as the port's only if digits or nothing follow it. In "[::1]" the text
  // from there is ":1]", which fails, so the address stays whole; "[::1]:80" gives "::1" and "80".
  if (colon != std::string_view::npos && ValidOptionalPort(host.substr(colon))) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (StartsWith(host, "[") && EndsWith(host, "]") && host.size() >= 2) {
    host = host.substr(1, host.size() - 2);
  }
  return {std::string(host), std::string(port)};
}
}  // namespace

std::string URL::Hostname() const { return SplitHostPort(Host).first; }
std::string URL::Port() const { return SplitHostPort(Host).second; }

// RawPath is a hint, not the authority. It is used only while it is validly escaped and decodes to
// Path, so after Path is assigned directly a stale RawPath is ignored.
std::string URL::EscapedPath() const {
  if (!RawPath.empty() && ValidEncoded(RawPath, Mode::kPath)) {
    auto p = Unescape(RawPath, Mode::kPath);
    if (p.has_value() && *p == Path) return RawPath;
  }
  // Default escaping would turn the asterisk form into "%2A".
  if (Path == "*") return "*";
  return Escape(Path, Mode::kPath);
}

std::string URL::EscapedFragment() const {
  if (!RawFragment.empty() && ValidEncoded(RawFragment, Mode::kFragment)) {
    auto f = Unescape(RawFragment, Mode::kFragment);
    if (f.has_value() && *f == Fragment) return RawFragment;
  }
  return Escape(Fragment, Mode::kFragment);
}

// Takes escaped text and sets both path fields together. "/a%2Fb" decodes to "/a/b", which would
// be written back without the escape, so RawPath keeps the original; "/a%20b" is reproduced
// exactly and leaves RawPath empty. Unescaping comes first, so a bad escape leaves both fields as
// they were.
Status URL::SetPath(std::string_view escaped) {
  TRY_ASSIGN(std::string path, Unescape(escaped, Mode::kPath));
  // RawPath only when the default escaping would not give back the same text.
  RawPath = Escape(path, Mode::kPath) == escaped ? "" : std::string(escaped);
  Path = std::move(path);
  return Ok();
}

Status URL::SetFragment(std::string_view escaped) {
  TRY_ASSIGN(std::string frag, Unescape(escaped, Mode::kFragment));
  RawFragment = Escape(frag, Mode::kFragment) == escaped ? "" : std::string(escaped);
  Fragment = std::move(frag);
  return Ok();
}

Values URL::Query() const {
  Values v;
  (void)ParseQueryInto(RawQuery, v);  // malformed pairs dropped, as documented
  return v;
}

bool URL::IsAbs() const { return !Scheme.empty(); }

// Starts from a copy of ref and fills in from this URL what ref leaves out. The cases run from the
// most to the least complete reference, and each early return keeps later steps from overwriting
// what ref supplied.
URL URL::ResolveReference(const URL& ref) const {
  URL u = ref;
  if (ref.Scheme.empty()) u.Scheme = Scheme;
  if (!ref.Scheme.empty() || !ref.Host.empty() || ref.User.has_value()) {
    // Absolute or network-path reference: only its own dot segments go.
    (void)u.SetPath(ResolvePath(ref.EscapedPath(), ""));  // a valid escaping
    return u;
  }
  if (!ref.Opaque.empty()) {
    u.User.reset();
    u.Host.clear();
    u.Path.clear();
    return u;
  }
  // A reference with no path and no query stays on the same resource, so the base query is kept. A
  // bare "?" sets ForceQuery and thereby opts out.
  if (ref.Path.empty() && !ref.ForceQuery && ref.RawQuery.empty()) {
    u.RawQuery = RawQuery;
    if (ref.Fragment.empty()) {
      u.Fragment = Fragment;
      u.RawFragment = RawFragment;
    }
  }
  if (ref.Path.empty() && !Opaque.empty()) {
    u.Opaque = Opaque;
    u.User.reset();
    u.Host.clear();
    u.Path.clear();
    return u;
  }
  u.Host = Host;
  u.User = User;
  (void)u.SetPath(ResolvePath(EscapedPath(), ref.EscapedPath()));  // a valid escaping
  return u;
}

Result<URL> URL::Parse(std::string_view ref) const {
  TRY_ASSIGN(URL r, url::Parse(ref));
  return ResolveReference(r);
}

std::string URL::RequestURI() const {
  std::string result = Opaque;
  if (result.empty()) {
    result = EscapedPath();
    if (result.empty()) result = "/";
  } else if (StartsWith(result, "//")) {
    result = Scheme + ":" + result;
  }
  if (ForceQuery || !RawQuery.empty()) result += "?" + RawQuery;
  return result;
}

// The fragment must be cut off first, since a '?' or '/' after '#' belongs to it. An error in the
// main part quotes the text without the fragment, while a fragment error quotes all of raw. A
// trailing "#" with nothing after it is dropped.
Result<URL> Parse(std::string_view raw) {
  Cut c = CutAt(raw, "#");
  auto u = ParseInternal(c.before, false);
  if (!u) return Fail(ParseErr(c.before, u.error()));
  if (c.after.empty()) return u;
  if (auto s = u->SetFragment(c.after); !s) return Fail(ParseErr(raw, s.error()));
  return u;
}

Result<URL> ParseRequestURI(std::string_view raw) {
  auto u = ParseInternal(raw, true);
  if (!u) return Fail(ParseErr(raw, u.error()));
  return u;
}

std::string PathEscape(std::string_view s) { return Escape(s, Mode::kPathSegment); }
Result<std::string> PathUnescape(std::string_view s) { return Unescape(s, Mode::kPathSegment); }
std::string QueryEscape(std::string_view s) { return Escape(s, Mode::kQueryComponent); }
Result<std::string> QueryUnescape(std::string_view s) {
  return Unescape(s, Mode::kQueryComponent);
}

// Carries on past bad pairs, so out may have gained entries even when an error comes back.
// "a=1&b=%zz&c=3" adds a and c, then returns the error for "%zz". Existing entries in out are
// kept, and a pair without '=' gets an empty value.
Status ParseQueryInto(std::string_view query, Values& out) {
  std::optional<base::Error> first;
  while (!query.empty()) {
    Cut c = CutAt(query, "&");
    std::string_view pair = c.before;
    query = c.after;
    if (pair.find(';') != std::string_view::npos) {
      // A ';' takes precedence over any escape error, as in Go.
      first = Plain("invalid semicolon separator in query");
      continue;
    }
    if (pair.empty()) continue;
    Cut kv = CutAt(pair, "=");
    auto key = QueryUnescape(kv.before);
    if (!key) {
      if (!first) first = key.error();
      continue;
    }
    auto value = QueryUnescape(kv.after);
    if (!value) {
      if (!first) first = value.error();
      continue;
    }
    out.Add(*key, std::move(*value));
  }
  if (first) return Fail(*first);
  return Ok();
}

// Unlike URL::Query, this gives up the good pairs as well when any pair is malformed.
Result<Values> ParseQuery(std::string_view query) {
  Values v;
  TRY(ParseQueryInto(query, v));
  return v;
}

Result<std::string> JoinPath(std::string_view base, const std::vector<std::string>& elems) {
  TRY_ASSIGN(URL u, Parse(base));
  std::string first = u.EscapedPath();
  std::string joined;
  bool relative = !StartsWith(first, "/");
  // Go's path.Join: the non-empty elements joined by "/", then cleaned.
  std::string all = relative ? "/" + first : first;
  for (const std::string& e : elems) {
    if (e.empty()) continue;
    if (!all.empty()) all.push_back('/');
    all += e;
  }
  std::string p = all.empty() ? "" : CleanPath(all);
  if (relative) p = p.substr(1);  // a relative base stays relative, without ".."
  std::string_view last = elems.empty() ? std::string_view(first) : std::string_view(elems.back());
  // Cleaning removed any trailing slash, so it is put back when the last element had one, or the
  // base path if there are no elements.
  if (EndsWith(last, "/") && !EndsWith(p, "/")) p.push_back('/');
  TRY(u.SetPath(p));
  return u.String();
}

}  // namespace kestrova::base::url
