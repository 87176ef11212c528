#include "crashreport/scrub.h"

#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "crashreport/report.h"

namespace kestrova::crashreport {
namespace {

constexpr std::string_view kRedacted = "<redacted>";

struct Patterns {
  base::Regex address = base::Regex::MustCompile(
      R"re((?i)\b[a-z][a-z0-9+.-]*://[^\s"'<>()\[\]{}]+)re");
  base::Regex jwt = base::Regex::MustCompile(
      R"re(\beyJ[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]+)re");
  // The backend issues API keys "kv_live_" / "kv_test_" + letters and digits.
  base::Regex api_key = base::Regex::MustCompile(R"re(\bkv_(live|test)_[A-Za-z0-9]{6,})re");
  // Session tokens "kv_" + kind (access, refresh, session, device) + "_" + body.
  base::Regex session_token =
      base::Regex::MustCompile(R"re(\bkv_(at|rt|st|dt)_[A-Za-z0-9_-]{6,})re");
  base::Regex auth_header = base::Regex::MustCompile(
      R"re((?i)\b(bearer|basic)\s+[A-Za-z0-9._~+/=-]{6,})re");
  // Secret, publishable and restricted keys in the common provider style.
  base::Regex prefixed_key = base::Regex::MustCompile(R"re(\b(?:sk|pk|rk)[-_][A-Za-z0-9_-]{16,})re");
  base::Regex named_secret = base::Regex::MustCompile(
      R"re((?i)\b([a-z0-9_-]*?(?:api[_-]?key|access[_-]?token|refresh[_-]?token|token|secret|password|passwd|pwd|authorization|cookie|code[_-]?verifier|session(?:[_-]?id)?))(["']?\s*[:=]\s*["']?)([^\s"'&,;]+))re");
  base::Regex email = base::Regex::MustCompile(
      R"re([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}\b)re");
  base::Regex cpf_formatted = base::Regex::MustCompile(R"re(\b\d{3}\.\d{3}\.\d{3}-\d{2}\b)re");
  base::Regex cpf_bare = base::Regex::MustCompile(R"re(\b\d{11}\b)re");
  base::Regex windows_home_sep = base::Regex::MustCompile(
      R"re((?i)\b[A-Z]:[\\/]+Users[\\/]+[^\\/"'\r\n:<>|*?]+([\\/]))re");
  base::Regex windows_home = base::Regex::MustCompile(
      R"re((?i)\b[A-Z]:[\\/]+Users[\\/]+[^\\/\s"'):,\]]+)re");
  base::Regex unix_home = base::Regex::MustCompile(
      R"re((^|[\s"'(=:,\[]|file://)(/var/home|/home|/Users)/[^/\s"'):,\]]+)re");
  base::Regex hex_run = base::Regex::MustCompile(R"re(\b[0-9a-fA-F]{32,}\b)re");
  base::Regex token_run = base::Regex::MustCompile(R"re([A-Za-z0-9+_=-]{40,})re");
};

const Patterns& P() {
  static const Patterns* p = new Patterns();
  return *p;
}

bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }
bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The two check digits of a CPF: each is 11 minus the weighted sum of the
// digits before it modulo 11, or 0 when that is 10 or more.
bool cpfCheckDigitsHold(std::string_view d) {
  auto check = [&](size_t n) {
    int sum = 0;
    for (size_t i = 0; i < n; ++i) sum += (d[i] - '0') * static_cast<int>(n + 1 - i);
    int r = 11 - sum % 11;
    return r >= 10 ? 0 : r;
  };
  return check(9) == d[9] - '0' && check(10) == d[10] - '0';
}

}  // namespace

std::string stripURL(std::string_view address) {
  size_t sep = address.find("://");
  if (sep == std::string_view::npos) return std::string(address);
  std::string_view scheme = address.substr(0, sep);
  std::string_view rest = address.substr(sep + 3);
  if (size_t q = rest.find_first_of("?#"); q != std::string_view::npos) rest = rest.substr(0, q);
  std::string_view authority = rest;
  std::string_view path;
  bool has_path = false;
  if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
    authority = rest.substr(0, slash);
    path = rest.substr(slash + 1);
    has_path = true;
  }
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  std::string out(scheme);
  out += "://";
  out += authority;
  if (has_path) {
    out += '/';
    out += path;
  }
  return out;
}

std::string replaceFold(std::string_view text, std::string_view literal) {
  auto re = base::Regex::Compile("(?i)" + base::QuoteMeta(literal));
  if (!re) return std::string(text);
  return re->ReplaceAllLiteral(text, kRedacted);
}

std::string Scrub(std::string_view text, const std::vector<std::string>& literals) {
  if (text.empty()) return std::string();
  std::string s = validUTF8(text);
  // Escaped forms differ from the value by a "%" or a "+": without either
  // in the text they cannot occur.
  const bool may_hold_escapes = s.find_first_of("%+") != std::string::npos;
  for (const std::string& raw : literals) {
    std::string literal = base::TrimSpace(raw);
    if (base::RuneCount(literal) < 3) continue;
    s = replaceFold(s, literal);
    // A value that went into an address or a query (a search's place, an
    // e-mail in a sign-in link) reaches errors in its escaped forms.
    if (!may_hold_escapes) continue;
    for (const std::string& escaped : {base::url::QueryEscape(literal), base::url::PathEscape(literal)}) {
      if (escaped != literal) s = replaceFold(s, escaped);
    }
  }
  const Patterns& p = P();
  s = p.address.ReplaceAllFunc(s, [](std::string_view m) { return stripURL(m); });
  s = p.jwt.ReplaceAllLiteral(s, kRedacted);
  s = p.api_key.ReplaceAll(s, "kv_${1}_<redacted>");
  s = p.session_token.ReplaceAll(s, "kv_${1}_<redacted>");
  s = p.auth_header.ReplaceAll(s, "${1} <redacted>");
  s = p.prefixed_key.ReplaceAllLiteral(s, kRedacted);
  s = p.named_secret.ReplaceAll(s, "${1}${2}<redacted>");
  s = p.email.ReplaceAllLiteral(s, "<email>");
  s = p.cpf_formatted.ReplaceAllLiteral(s, "<cpf>");
  s = p.cpf_bare.ReplaceAllFunc(s, [](std::string_view m) {
    return cpfCheckDigitsHold(m) ? std::string("<cpf>") : std::string(m);
  });
  s = p.windows_home_sep.ReplaceAll(s, "~${1}");
  s = p.windows_home.ReplaceAllLiteral(s, "~");
  s = p.unix_home.ReplaceAll(s, "${1}~");
  s = p.hex_run.ReplaceAllLiteral(s, kRedacted);
  s = p.token_run.ReplaceAllFunc(s, [](std::string_view m) {
    bool digit = false, letter = false;
    for (char c : m) {
      digit = digit || isASCIIDigit(c);
      letter = letter || isASCIILetter(c);
    }
    return digit && letter ? std::string(kRedacted) : std::string(m);
  });
  return s;
}

void Report::Scrub(const std::vector<std::string>& literals) {
  Message = crashreport::Scrub(Message, literals);
  Stack = crashreport::Scrub(Stack, literals);
  Context = crashreport::Scrub(Context, literals);
  for (std::string& line : Logs) line = crashreport::Scrub(line, literals);
}

}  // namespace kestrova::crashreport
