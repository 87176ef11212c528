/*
 * Checks identifiers, digests, text, lists, URLs and host names by their form alone, stopping at
 * the first rule broken and returning its message. The identifier checks differ in pattern and
 * length bounds but share Syntax. The URL checks are layered: CheckArtifactURL calls
 * CheckHTTPSURL, which parses the address, passes the host to CheckHost and the path to
 * checkURLPath. Order inside a check matters, since an early rule picks the message and also makes
 * later indexing valid. Nothing carries over between calls except constant patterns and the suffix
 * table.
 */
#include "adapters/fields.h"

#include <arpa/inet.h>

#include <array>

#include "base/format.h"
#include "base/hash.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::adapters {
namespace {

using base::Errorf;
using base::Fail;

// The static is compiled on the first call and then shared by the adapter id and capability
// checks. A label is one character, or a first and a last alphanumeric around at most 61 others,
// so 63 at most. The final group must occur at least once, so "greenhouse" fails while "a.b-c.d9"
// passes.
const base::Regex& NamespacedPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"(^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)+$)");
  return re;
}

// The length bound first, then the pattern; both fail with one message.
base::Status Syntax(std::string_view value, size_t min, size_t max, const base::Regex& re,
                    std::string_view format) {
  // Both bounds are inclusive, and the size test spares the pattern from running on overlong
  // input.
  if (value.size() < min || value.size() > max || !re.Match(value)) {
    return Fail(Errorf(format, value));
  }
  return base::Ok();
}

// Sixteen bytes hold an IPv6 address, the larger of the two results; only the return code is used.
// A zone is cut off before the IPv6 attempt because inet_pton takes none: "fe80::1%eth0" is tried
// as "fe80::1".
bool IsIPLiteral(std::string_view host) {
  std::string h(host);
  unsigned char buf[16];
  if (inet_pton(AF_INET, h.c_str(), buf) == 1) return true;
  size_t zone = h.find('%');
  if (zone != std::string::npos) h.resize(zone);
  return inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

// The leading dot makes a suffix match whole labels, so "printer.local" is caught but "a.mylocal"
// is not. Keep the array size equal to the number of entries: a spare slot would be an empty view,
// which every host ends with, and CheckHost would then reject all names.
constexpr std::array<std::string_view, 15> kPrivateSuffixes = {
    ".local", ".localhost", ".localdomain", ".internal", ".intranet",
    ".lan",   ".home",      ".corp",        ".private",  ".test",
    ".invalid", ".example", ".arpa",        ".onion",    ".alt"};

// The path must be non-empty and start with a slash, because substr(1) drops that character
// unseen. The root path returns early, as its remainder would count as an empty segment. A
// trailing slash fails: "/a/" gives "a", then an empty segment.
base::Status CheckSegments(std::string_view path) {
  if (path.find('\\') != std::string_view::npos) {
    return Fail(base::Error::New("URL path must not contain a backslash"));
  }
  if (path == "/") return base::Ok();
  std::string_view rest = path.substr(1);
  while (true) {
    size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    if (seg.empty()) return Fail(base::Error::New("URL path must not contain empty segments"));
    if (seg == "." || seg == "..") {
      return Fail(base::Error::New("URL path must not contain dot segments"));
    }
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  return base::Ok();
}

base::Status checkURLPath(std::string_view escaped, std::string_view decoded) {
  std::string lower = base::ASCIILower(escaped);
  // Searching the lowered copy lets one spelling cover both "%2F" and "%2f".
  for (std::string_view bad : {"%2e", "%2f", "%5c", "%00"}) {
    if (lower.find(bad) != std::string::npos) {
      return Fail(base::Error::New("URL path must not percent-encode '.', '/', '\\' or NUL"));
    }
  }
  // The escaped and decoded forms must both pass, so the segment rules hold whichever form a
  // reader of the URL uses.
  TRY(CheckSegments(escaped));
  return CheckSegments(decoded);
}

}  // namespace

base::Status CheckAdapterID(std::string_view id) {
  return Syntax(id, 1, 128, NamespacedPattern(),
                "adapter id %q must be a lower-case namespaced identity such as firstparty.greenhouse");
}

base::Status checkSource(std::string_view source) {
  static const base::Regex re = base::Regex::MustCompile(R"(^[a-z][a-z0-9-]{0,62}$)");
  if (source.empty()) return base::Ok();
  return Syntax(source, 0, 64, re, "source %q must be a lower-case source key such as greenhouse");
}

// A single label with no dots, unlike the namespaced names. The pattern's one plus 63 characters
// match the bound of 64.
base::Status checkVariantID(std::string_view id) {
  static const base::Regex re = base::Regex::MustCompile(R"(^[a-z][a-z0-9_-]{0,63}$)");
  return Syntax(id, 1, 64, re, "variant id %q must be a lower-case identifier");
}

base::Status checkCapabilityName(std::string_view name) {
  return Syntax(name, 1, 128, NamespacedPattern(), "capability %q must be a lower-case namespaced name");
}

base::Status checkKeyID(std::string_view id) {
  static const base::Regex re = base::Regex::MustCompile(R"(^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$)");
  return Syntax(id, 1, 64, re, "signing key id %q is invalid");
}

// Upper case is refused by comparing with the lowered copy, so a digest has one spelling and can
// be compared as text. What reaches HexDecode has the right length and case, leaving it to find
// non-hex characters such as 'g'. The decoded bytes are dropped.
base::Status checkSHA256(std::string_view text) {
  if (text.size() != 64 || base::ASCIILower(text) != text) {
    return Fail(Errorf("sha256 must be %d lower-case hex characters", 64));
  }
  auto decoded = base::HexDecode(text);
  if (!decoded) return Fail(Errorf("sha256 must be lower-case hex: %v", decoded.error()));
  return base::Ok();
}

base::Status checkBoundedText(std::string_view label, std::string_view value, size_t limit,
                              bool line_breaks) {
  if (value.size() > limit) {
    return Fail(Errorf("%s is %d bytes; the maximum is %d", label, static_cast<int64_t>(value.size()),
                       static_cast<int64_t>(limit)));
  }
  // Validity is settled before the rune loop, so the ranges below are compared with real code
  // points.
  if (!base::ValidUTF8(value)) return Fail(Errorf("%s is not valid UTF-8", label));
  for (const base::RuneAt& ra : base::Runes(value)) {
    char32_t r = ra.rune;
    // Tab is grouped with the line breaks: it is allowed or refused with them, and reported under
    // the same message.
    if (r == U'\t' || r == U'\n' || r == U'\r') {
      if (!line_breaks) return Fail(Errorf("%s contains a line break", label));
      continue;
    }
    // The last range is the C1 controls, which take two bytes in UTF-8 (U+0085 is c2 85), so a
    // test on single bytes would not do.
    if (r < 0x20 || r == 0x7f || (r >= 0x80 && r <= 0x9f)) {
      return Fail(Errorf("%s contains a control character", label));
    }
    if ((r >= 0x202a && r <= 0x202e) || (r >= 0x2066 && r <= 0x2069)) {
      return Fail(Errorf("%s contains a bidirectional override character", label));
    }
  }
  return base::Ok();
}

// An empty check function skips the entry test and leaves the size and duplicate rules. The size
// test comes first and so also bounds the pairwise comparison, whose cost grows with the square of
// the list.
base::Status checkUniqueStrings(std::string_view label, const std::vector<std::string>& list,
                                size_t max,
                                const std::function<base::Status(std::string_view)>& check) {
  if (list.size() > max) {
    return Fail(Errorf("%s has %d entries; the maximum is %d", label, static_cast<int64_t>(list.size()),
                       static_cast<int64_t>(max)));
  }
  for (size_t i = 0; i < list.size(); ++i) {
    if (check) {
      auto s = check(list[i]);
      // %w keeps the entry's error inside the labelled one, so callers can still match it with
      // base::Is.
      if (!s) return Fail(Errorf("%s: %w", label, s.error()));
    }
    for (size_t j = 0; j < i; ++j) {
      if (list[j] == list[i]) return Fail(Errorf("%s repeats %q", label, list[i]));
    }
  }
  return base::Ok();
}

base::Status checkDisplayName(std::string_view name) {
  if (name.empty()) return base::Ok();
  TRY(checkBoundedText("name", name, 128, false));
  if (base::TrimSpace(name) != name) {
    return Fail(base::Error::New("name must not start or end with space"));
  }
  return base::Ok();
}

base::Status CheckHTTPSURL(std::string_view raw) {
  if (raw.empty() || raw.size() > 2048) return Fail(Errorf("URL length must be 1 to %d bytes", 2048));
  for (unsigned char c : raw) {
    if (c < 0x21 || c > 0x7e) return Fail(base::Error::New("URL contains whitespace or non-ASCII bytes"));
  }
  auto parsed = base::url::Parse(raw);
  if (!parsed) return Fail(Errorf("not a URL: %v", parsed.error()));
  const base::url::URL& u = *parsed;
  if (u.Scheme != "https") return Fail(Errorf("only https URLs are allowed, not %q", u.Scheme));
  if (!u.Opaque.empty() || u.Host.empty()) return Fail(base::Error::New("URL must have a host"));
  if (u.User) return Fail(base::Error::New("URL must not contain a login"));
  if (!u.Fragment.empty()) return Fail(base::Error::New("URL must not contain a fragment"));
  // Port() is empty for "a.com:" just as for "a.com", so the bare colon has to be caught on Host.
  // The host rule above guarantees that back() has a character to read.
  if (u.Host.back() == ':') return Fail(base::Error::New("URL must not have an empty port"));
  std::string port = u.Port();
  if (!port.empty() && port != "443") {
    return Fail(Errorf("only the default HTTPS port is allowed, not %s", port));
  }
  TRY(CheckHost(u.Hostname()));
  std::string escaped = u.EscapedPath();
  if (escaped.empty() || escaped[0] != '/') return Fail(base::Error::New("URL path must be absolute"));
  return checkURLPath(escaped, u.Path);
}

base::Status CheckArtifactURL(std::string_view raw) {
  TRY(CheckHTTPSURL(raw));
  // CheckHTTPSURL has parsed it already.
  auto u = base::url::Parse(raw);
  if (u && u->EscapedPath() == "/") return Fail(base::Error::New("artifact URL must have a non-root path"));
  return base::Ok();
}

base::Status CheckHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return Fail(base::Error::New("host length must be 1 to 253 bytes"));
  if (base::ASCIILower(host) != host) return Fail(Errorf("host %q must be lower case", host));
  // Must precede the last-label rule: "jobs.com." would have an empty last label with no letter
  // and be reported as ending in a number.
  if (host.back() == '.') return Fail(Errorf("host %q must not have a trailing dot", host));
  if (IsIPLiteral(host)) return Fail(Errorf("host %q must be a DNS name, not an IP literal", host));
  if (host.find('.') == std::string_view::npos) {
    return Fail(Errorf("host %q must be a public DNS name", host));
  }
  for (std::string_view suffix : kPrivateSuffixes) {
    if (host.ends_with(suffix)) return Fail(Errorf("host %q is not a public DNS name", host));
  }
  std::string_view last = host.substr(host.rfind('.') + 1);
  bool letter = false;
  for (char c : last) letter = letter || (c >= 'a' && c <= 'z');
  // inet_pton accepts only four-part dotted decimals, so "1.2.3.4.5" gets this far and fails for
  // having no letter in "5". The "0x" test is separate because "0xff" does contain letters.
  if (last.starts_with("0x") || !letter) {
    return Fail(Errorf("host %q ends in a number and would be parsed as an IP address", host));
  }
  std::string_view rest = host;
  while (true) {
    size_t dot = rest.find('.');
    std::string_view label = rest.substr(0, dot);
    if (label.empty() || label.size() > 63) {
      return Fail(Errorf("host %q has an empty or overlong label", host));
    }
    for (size_t i = 0; i < label.size(); ++i) {
      char c = label[i];
      bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return Fail(Errorf("host %q contains an invalid character", host));
      if (c == '-' && (i == 0 || i + 1 == label.size())) {
        return Fail(Errorf("host %q has a label starting or ending with a hyphen", host));
      }
    }
    if (dot == std::string_view::npos) break;
    rest = rest.substr(dot + 1);
  }
  return base::Ok();
}

}  // namespace kestrova::adapters
