/*
 * Finds the email addresses in a text, in order and without repeats, and settles which one belongs
 * to a profile. Emails cleans and checks each word of a line, then tries to join the line's last
 * word to the first word of the next, for addresses broken across lines. Whatever it returns has
 * passed validEmail, so the cleaning steps may hand over doubtful words. ResolveEmail weighs the
 * result against the profile's own address.
 */
#include "resume/emails.h"

#include <algorithm>
#include <optional>
#include <set>

#include "base/regex.h"
#include "base/text.h"
#include "resume/mail_address.h"

namespace kestrova::resume {
namespace {

const base::Regex& addressPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"(^[A-Za-z0-9._%+\-]+@(?:[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?\.)+[A-Za-z]{2,}$)");
  return re;
}
const base::Regex& addressChars() {
  static const base::Regex re = base::Regex::MustCompile(R"([A-Za-z0-9._%+\-@]+)");
  return re;
}
const base::Regex& domainTail() {
  static const base::Regex re = base::Regex::MustCompile(R"(^[A-Za-z0-9.\-]+$)");
  return re;
}
const base::Regex& localPart() {
  static const base::Regex re = base::Regex::MustCompile(R"(^[A-Za-z0-9._%+\-]+$)");
  return re;
}

constexpr std::string_view kClosing = ".,;:)>]}\"'";
constexpr std::string_view kClosingNoStop = ",;:)>]}\"'";
constexpr std::string_view kOpening = "<([{\"'";
// None of these characters can occur in an address that addressPattern accepts, so a cut never
// splits a good one.
constexpr std::string_view kCut = ":|<>()[]{}\"';,";
constexpr std::string_view kLeadingJunk = "._%+-";

// Keeps only what follows the last cut character, when that holds the "@":
// "mailto:", a label and a colon, or an opening bracket fall away.
std::string cutLabel(std::string w) {
  size_t at = w.find_last_of(kCut);
  if (at != std::string::npos) {
    std::string rest = w.substr(at + 1);
    if (rest.find('@') != std::string::npos) return rest;
  }
  return w;
}

std::string cleanToken(std::string_view word) {
  std::string w = base::TrimRight(word, kClosing);
  w = cutLabel(std::move(w));
  w = base::TrimRight(base::TrimLeft(w, kLeadingJunk), kClosing);
  if (w.find('@') == std::string::npos) return {};
  return w;
}

// A word at the edge of a line: a full stop at its end stays, since it may
// be the dot inside a domain broken across the line end.
std::string trimOpen(std::string_view word) {
  std::string w = base::TrimLeft(word, kOpening);
  w = cutLabel(std::move(w));
  // With its stop kept, "ana@example." joins "com" correctly; without it the result would be
  // "ana@examplecom".
  return base::TrimRight(w, kClosingNoStop);
}

std::optional<std::string> lastWord(std::string_view line) {
  std::vector<std::string> fields = base::Fields(line);
  // A blank line has no word to offer, so an address is not joined across one.
  if (fields.empty()) return std::nullopt;
  std::string w = trimOpen(fields.back());
  if (w.empty()) return std::nullopt;
  return w;
}

std::optional<std::string> firstWord(std::string_view line) {
  std::vector<std::string> fields = base::Fields(line);
  if (fields.empty()) return std::nullopt;
  std::string w = base::TrimRight(trimOpen(fields.front()), kClosingNoStop);
  if (w.empty()) return std::nullopt;
  return w;
}

bool isTail(std::string_view s) { return domainTail().Match(s); }
bool isLocal(std::string_view s) { return localPart().Match(s); }
// The "x@" completes the text for the pattern: "exam" and "example." are fragments, "example.com"
// is not.
bool isDomainFragment(std::string_view after_at) { return !addressPattern().Match("x@" + std::string(after_at)); }

// The address broken between the end of one line (a) and the start of the
// next (b), when the break is inside the domain, right after or before the
// "@", or after a separator of the local part.
std::optional<std::string> join(const std::string& a, const std::string& b) {
  if (!addressChars().Match(a) || !addressChars().Match(b) || validEmail(a)) return std::nullopt;
  const size_t n = std::count(a.begin(), a.end(), '@');
  const bool b_has_at = b.find('@') != std::string::npos;
  bool joins = false;
  if (n == 1 && !a.ends_with('@')) {
    // Broken inside the domain: "ana@exam" and "ple.com".
    joins = isDomainFragment(a.substr(a.find('@') + 1)) && isTail(b) && !b_has_at;
  } else if (n == 1) {
    // Broken after the "@": "ana@" and "example.com".
    joins = isTail(b) && !b_has_at;
  } else if (n == 0 && b.starts_with('@')) {
    // Broken before the "@": "ana" and "@example.com".
    joins = isLocal(a);
  } else if (n == 0 && !a.empty() && std::string_view("._-+").find(a.back()) != std::string_view::npos) {
    joins = isLocal(a) && std::count(b.begin(), b.end(), '@') == 1;
  }
  if (!joins) return std::nullopt;
  std::string candidate = cleanToken(base::TrimRight(a + b, ".,;:"));
  if (!validEmail(candidate)) return std::nullopt;
  return candidate;
}

std::string withoutSpaceLower(std::string_view s) {
  return base::ToLower(base::Join(base::Fields(s), ""));
}

}  // namespace

bool validEmail(std::string_view s) {
  if (s.size() > 254 || !addressPattern().Match(s)) return false;
  base::Result<std::string> parsed = ParseAddress(s);
  // The parser must give back exactly the same text, so anything it reads differently is refused.
  return parsed && *parsed == s;
}

std::vector<std::string> Emails(std::string_view text) {
  // The pair is replaced before the lone "\r"; the other way round, "\r\n" would become two line
  // ends and the blank line between would prevent joins.
  std::string normalized = base::ReplaceAll(base::ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
  std::vector<std::string> lines = base::Split(normalized, "\n");
  std::vector<std::string> found;
  std::set<std::string> seen;
  auto offer = [&](const std::string& addr) {
    // Repeats are found without regard to case, and the first spelling is kept.
    if (validEmail(addr) && seen.insert(base::ToLower(addr)).second) found.push_back(addr);
  };
  bool first_used = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> fields = base::Fields(lines[i]);
    for (size_t j = 0; j < fields.size(); ++j) {
      if (j == 0 && first_used) continue;
      offer(cleanToken(fields[j]));
    }
    // The flag was set by the previous line about this one, so it is cleared only after the words
    // above have used it.
    first_used = false;
    std::optional<std::string> a = lastWord(lines[i]);
    std::optional<std::string> b = firstWord(i + 1 < lines.size() ? std::string_view(lines[i + 1]) : "");
    if (a && b) {
      if (std::optional<std::string> joined = join(*a, *b)) {
        offer(*joined);
        first_used = true;
      }
    }
  }
  return found;
}

bool Contains(std::string_view text, std::string_view address) {
  std::string a = withoutSpaceLower(address);
  // An empty string is found in any text, so a blank address has to be turned away here.
  if (a.empty()) return false;
  return withoutSpaceLower(text).find(a) != std::string::npos;
}

std::pair<std::string, std::vector<std::string>> ResolveEmail(std::string_view profile_email,
                                                              std::string_view text) {
  std::vector<std::string> found = Emails(text);
  std::string mine = base::TrimSpace(profile_email);
  // The profile's address wins if the text contains it, even split by white space, or if the text
  // offers no other.
  if (validEmail(mine) && (Contains(text, mine) || found.empty())) return {mine, {}};
  // A single address in the text replaces a profile address that is invalid or absent from the
  // text.
  if (found.size() == 1) return {found.front(), {}};
  // With several candidates the choice is left to the caller; with no candidate and no valid
  // profile address, both parts are empty.
  return {"", found};
}

}  // namespace kestrova::resume
