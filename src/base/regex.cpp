/*
 * Compiles patterns into a shared RE2 program plus a table of group names, and builds searching,
 * replacing and splitting on top of them. Exec runs the unanchored searches and turns RE2's pieces
 * into byte offsets and views; FullMatch alone asks RE2 directly. EachMatch and ReplaceWith call
 * Exec repeatedly, each with its own rule for stepping past empty matches, and Split works from
 * the offsets that FindAllIndex collects. The compiled state is not changed after Compile, so
 * copies of a Regex can share it.
 */
#include "base/regex.h"

#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>

#include "base/text.h"

namespace kestrova::base {

const Error ErrBadRegex = Error::New("error parsing regexp");

namespace {

// Go's wording for RE2's parse errors, so messages read the same as the
// rest of the system's.
std::string_view ReasonText(const re2::RE2& re) {
  // Codes not listed fall back to RE2's own text, which is a view into re, so the result must be
  // used while re is alive.
  switch (re.error_code()) {
    case re2::RE2::ErrorBadEscape: return "invalid escape sequence";
    case re2::RE2::ErrorBadCharClass: return "invalid character class";
    case re2::RE2::ErrorBadCharRange: return "invalid character class range";
    case re2::RE2::ErrorMissingBracket: return "missing closing ]";
    case re2::RE2::ErrorMissingParen: return "missing closing )";
    case re2::RE2::ErrorUnexpectedParen: return "unexpected )";
    case re2::RE2::ErrorTrailingBackslash: return "trailing backslash at end of expression";
    case re2::RE2::ErrorRepeatArgument: return "missing argument to repetition operator";
    case re2::RE2::ErrorRepeatSize: return "invalid repeat count";
    case re2::RE2::ErrorRepeatOp: return "invalid nested repetition operator";
    case re2::RE2::ErrorBadPerlOp: return "invalid or unsupported Perl syntax";
    case re2::RE2::ErrorBadUTF8: return "invalid UTF-8";
    case re2::RE2::ErrorBadNamedCapture: return "invalid named capture";
    case re2::RE2::ErrorPatternTooLarge: return "expression too large";
    default: return re.error();
  }
}

// A non-null pointer for empty texts, so a matched empty group (non-null
// data) stays distinguishable from a group that did not take part (null).
constexpr char kEmpty[] = "";

// Applied before a text reaches RE2. Without it, a pattern such as a* matching a
// default-constructed view would report a null group 0, which Exec takes for a group that did not
// take part.
std::string_view Anchor(std::string_view text) {
  return text.data() == nullptr ? std::string_view(kEmpty, 0) : text;
}

// Go's regexp extract(): a group reference after '$'. Returns false when the
// text after '$' is not a valid reference.
bool ExtractRef(std::string_view s, std::string_view* name, int64_t* num, size_t* consumed) {
  if (s.empty()) return false;
  bool brace = false;
  size_t i = 0;
  if (s[0] == '{') {
    brace = true;
    i = 1;
  }
  size_t name_start = i;
  while (i < s.size()) {
    // Names are read rune by rune, so letters outside ASCII count as part of a name.
    DecodedRune d = DecodeRune(s, i);
    if (!IsLetter(d.rune) && !IsDigit(d.rune) && d.rune != '_') break;
    i += d.size;
  }
  // Rejects "$" before punctuation and also "${}".
  if (i == name_start) return false;
  *name = s.substr(name_start, i - name_start);
  if (brace) {
    // An unclosed or odd brace form such as "${a-b}" is rejected whole, not cut down to "a".
    if (i >= s.size() || s[i] != '}') return false;
    ++i;
  }
  *num = 0;
  for (char c : *name) {
    // A num of -1 means look up by name. The bound is tested before a digit is added, so nine
    // digits still fit ("999999999" is a number) and a tenth turns the reference into a name, well
    // before int64_t could overflow.
    if (c < '0' || c > '9' || *num >= 100000000) {
      *num = -1;
      break;
    }
    *num = *num * 10 + (c - '0');
  }
  // "01" becomes a name, while a lone "0" stays the number of the whole match.
  if ((*name)[0] == '0' && name->size() > 1) *num = -1;  // no leading zeros
  *consumed = i;
  return true;
}

}  // namespace

// ---- RegexMatch ----

std::string_view RegexMatch::operator[](size_t i) const {
  return i < groups_.size() ? groups_[i].text : std::string_view();
}
// Tests the offset, not the text, because an empty group that matched and an absent one both have
// empty text.
bool RegexMatch::Matched(size_t i) const { return i < groups_.size() && groups_[i].begin != npos; }
size_t RegexMatch::Begin(size_t i) const { return i < groups_.size() ? groups_[i].begin : npos; }
size_t RegexMatch::End(size_t i) const { return i < groups_.size() ? groups_[i].end : npos; }

// ---- compiling ----

Result<Regex> Regex::Compile(std::string_view pattern) {
  re2::RE2::Options opts;
  opts.set_encoding(re2::RE2::Options::EncodingUTF8);
  opts.set_posix_syntax(false);  // Perl classes, \b, \pN, non-greedy, flags
  opts.set_longest_match(false);  // leftmost-first, as Go's default
  opts.set_log_errors(false);
  opts.set_case_sensitive(true);  // (?i) in the pattern turns it off
  opts.set_max_mem(64 << 20);     // room for long alternations of keywords
  auto re = std::make_shared<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), opts);
  // RE2 reports a bad pattern through ok() instead of throwing, so this must come before any use
  // of the program.
  if (!re->ok()) {
    std::string msg = "error parsing regexp: ";
    msg.append(ReasonText(*re));
    msg.append(": `");
    msg.append(re->error_arg());
    msg.append("`");
    return Fail(Error::WithWrapped(std::move(msg), {ErrBadRegex}));
  }
  Regex out;
  out.pattern_ = std::string(pattern);
  // One slot per group plus slot 0 for the whole match: (\d+)(?P<x>a) gives {"", "", "x"}. Exec
  // and NumSubexp take the group count from this size, so unnamed groups need their slots too.
  auto names = std::make_shared<std::vector<std::string>>(re->NumberOfCapturingGroups() + 1);
  for (const auto& [index, name] : re->CapturingGroupNames()) {
    if (index >= 0 && static_cast<size_t>(index) < names->size()) (*names)[index] = name;
  }
  out.names_ = std::move(names);
  out.re_ = std::move(re);
  return out;
}

Regex Regex::MustCompile(std::string_view pattern) {
  Result<Regex> r = Compile(pattern);
  if (!r) {
    std::fprintf(stderr, "regex: bad constant pattern: %s\n", r.error().Message().c_str());
    std::abort();
  }
  return std::move(*r);
}

// ---- matching ----

bool Regex::Exec(std::string_view text, size_t pos, RegexMatch* out, bool all_groups) const {
  text = Anchor(text);
  size_t n = all_groups ? names_->size() : 1;
  std::vector<re2::StringPiece> subs(out ? n : 0);
  // RE2 gets the whole text and a start position, not a substring, so the offsets below are
  // already relative to the full text. With no out, zero groups are requested and RE2 only has to
  // answer yes or no.
  if (!re_->Match(re2::StringPiece(text.data(), text.size()), pos, text.size(),
                  re2::RE2::UNANCHORED, out ? subs.data() : nullptr, out ? static_cast<int>(n) : 0))
    return false;
  if (out) {
    // Clears whatever an earlier search left in out; groups skipped below keep npos.
    out->groups_.assign(n, RegexMatch::Group{});
    for (size_t i = 0; i < n; ++i) {
      if (subs[i].data() == nullptr) continue;
      // RE2's pieces point into text, so subtracting pointers gives the offset: \d+ on "ab12"
      // yields 2 and an end of 4.
      size_t b = static_cast<size_t>(subs[i].data() - text.data());
      out->groups_[i] = RegexMatch::Group{b, b + subs[i].size(), text.substr(b, subs[i].size())};
    }
  }
  return true;
}

bool Regex::Match(std::string_view text) const { return Exec(text, 0, nullptr); }

bool Regex::FullMatch(std::string_view text) const {
  text = Anchor(text);
  // Anchoring both ends makes RE2 look for a way to cover the whole text, so a|ab accepts "ab"
  // although an unanchored search would stop at "a".
  return re_->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(),
                    re2::RE2::ANCHOR_BOTH, nullptr, 0);
}

std::optional<std::string_view> Regex::Find(std::string_view text) const {
  RegexMatch m;
  if (!Exec(text, 0, &m, false)) return std::nullopt;
  return m[0];
}

std::optional<std::pair<size_t, size_t>> Regex::FindIndex(std::string_view text) const {
  RegexMatch m;
  if (!Exec(text, 0, &m, false)) return std::nullopt;
  return std::make_pair(m.Begin(0), m.End(0));
}

std::optional<RegexMatch> Regex::FindSubmatch(std::string_view text) const {
  RegexMatch m;
  if (!Exec(text, 0, &m)) return std::nullopt;
  return m;
}

// Go's allMatches: successive matches; an empty match abutting the previous
// match is not delivered; always advances by at least one rune.
template <typename Fn>
void Regex::EachMatch(std::string_view text, int64_t n, bool all_groups, Fn&& fn) const {
  size_t end = text.size();
  size_t pos = 0;
  // Starts at npos so that an empty match at offset 0 is not mistaken for one abutting an earlier
  // match.
  size_t prev_end = RegexMatch::npos;
  // pos may equal end, because an empty match can still occur there. For a* on "baaac" the loop
  // delivers 0-0, 1-4 and 5-5, and drops the empty match at 4.
  for (int64_t delivered = 0; (n < 0 || delivered < n) && pos <= end;) {
    RegexMatch m;
    if (!Exec(text, pos, &m, all_groups)) break;
    bool accept = true;
    // Ending at pos means the match is empty and sits at pos, so pos has to step over a rune or
    // the loop would find it again forever. At the end of the text the width is 0 and end + 1
    // stops the loop.
    if (m.End(0) == pos) {
      if (m.Begin(0) == prev_end) accept = false;
      size_t width = DecodeRune(text, pos).size;
      pos = width > 0 ? pos + width : end + 1;
    } else {
      // An empty match found further ahead also lands here; the next round finds it again at pos,
      // rejects it as abutting and moves on.
      pos = m.End(0);
    }
    prev_end = m.End(0);
    if (accept) {
      fn(m);
      // Rejected matches do not count towards n.
      ++delivered;
    }
  }
}

std::vector<std::string_view> Regex::FindAll(std::string_view text, int64_t n) const {
  std::vector<std::string_view> out;
  EachMatch(text, n, false, [&](const RegexMatch& m) { out.push_back(m[0]); });
  return out;
}

std::vector<std::pair<size_t, size_t>> Regex::FindAllIndex(std::string_view text, int64_t n) const {
  std::vector<std::pair<size_t, size_t>> out;
  EachMatch(text, n, false,
            [&](const RegexMatch& m) { out.emplace_back(m.Begin(0), m.End(0)); });
  return out;
}

std::vector<RegexMatch> Regex::FindAllSubmatch(std::string_view text, int64_t n) const {
  std::vector<RegexMatch> out;
  EachMatch(text, n, true, [&](const RegexMatch& m) { out.push_back(m); });
  return out;
}

// ---- replacing ----

// Go's replaceAll: the text between matches copied, each match handed to
// fn(out, match); an empty match right after a previous match is not
// replaced, so patterns matching both empty and non-empty text replace once.
template <typename Fn>
std::string Regex::ReplaceWith(std::string_view text, bool all_groups, Fn&& fn) const {
  std::string out;
  // last_end marks how far text has been copied, search where the next scan starts. search never
  // falls behind last_end, so the copied range cannot be negative.
  size_t last_end = 0;
  size_t search = 0;
  while (search <= text.size()) {
    RegexMatch m;
    if (!Exec(text, search, &m, all_groups)) break;
    out.append(text.substr(last_end, m.Begin(0) - last_end));
    // The second test admits an empty match at the very start, where last_end is still 0.
    // Replacing a* in "baaac" with "X" gives "XbXcX": the empty match at 4 ends at last_end and is
    // skipped.
    if (m.End(0) > last_end || m.Begin(0) == 0) fn(out, m);
    last_end = m.End(0);
    size_t width = DecodeRune(text, search).size;
    // Moves at least one rune forward even when the match is empty, and otherwise continues from
    // the end of the match.
    if (search + width > m.End(0)) {
      search += width;
    } else if (search + 1 > m.End(0)) {
      ++search;  // only at the end of the text, where width is 0
    } else {
      search = m.End(0);
    }
  }
  out.append(text.substr(last_end));
  return out;
}

std::string Regex::Expand(std::string_view tmpl, const RegexMatch& match) const {
  std::string out;
  while (!tmpl.empty()) {
    size_t dollar = tmpl.find('$');
    if (dollar == std::string_view::npos) break;
    out.append(tmpl.substr(0, dollar));
    tmpl.remove_prefix(dollar + 1);
    // Handled before ExtractRef, which would reject the second '$' as a name.
    if (!tmpl.empty() && tmpl[0] == '$') {
      out.push_back('$');
      tmpl.remove_prefix(1);
      continue;
    }
    std::string_view name;
    int64_t num = -1;
    size_t consumed = 0;
    // Only the '$' has been consumed at this point, so the rest is scanned again: "${x $1" keeps
    // "${x " and still expands $1.
    if (!ExtractRef(tmpl, &name, &num, &consumed)) {
      out.push_back('$');  // malformed: the '$' is plain text
      continue;
    }
    tmpl.remove_prefix(consumed);
    if (num >= 0) {
      // The number comes from the template and may exceed the groups present; such a reference
      // adds nothing.
      if (static_cast<uint64_t>(num) < match.size() && match.Matched(num)) out.append(match[num]);
    } else {
      const std::vector<std::string>& names = *names_;
      // The names are this Regex's own, so match should come from the same pattern. Slots with ""
      // cannot be hit, since ExtractRef rejects empty names.
      for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name && match.Matched(i)) {
          out.append(match[i]);
          break;
        }
      }
    }
  }
  out.append(tmpl);
  return out;
}

std::string Regex::ReplaceAll(std::string_view text, std::string_view repl) const {
  // All groups are requested because the template may refer to any of them.
  return ReplaceWith(text, true,
                     [&](std::string& out, const RegexMatch& m) { out += Expand(repl, m); });
}

std::string Regex::ReplaceAllLiteral(std::string_view text, std::string_view repl) const {
  return ReplaceWith(text, false, [&](std::string& out, const RegexMatch&) { out.append(repl); });
}

std::string Regex::ReplaceAllFunc(std::string_view text,
                                  const std::function<std::string(std::string_view)>& fn) const {
  return ReplaceWith(text, false, [&](std::string& out, const RegexMatch& m) { out += fn(m[0]); });
}

std::vector<std::string> Regex::Split(std::string_view text, int64_t n) const {
  std::vector<std::string> out;
  if (n == 0) return out;
  // Empty text gives one empty piece whether or not the pattern matches. An empty pattern on empty
  // text goes on below and gives no pieces.
  if (!pattern_.empty() && text.empty()) {
    out.emplace_back();
    return out;
  }
  size_t beg = 0;
  size_t end = 0;
  for (const auto& [b, e] : FindAllIndex(text, n)) {
    // Stops one piece short so the remainder becomes the last: "a,b,c" split on "," with n = 2
    // gives "a" and "b,c".
    if (n > 0 && static_cast<int64_t>(out.size()) == n - 1) break;
    end = b;
    // An empty match at offset 0 adds no leading piece, so splitting "abc" by an empty pattern
    // gives "a", "b", "c".
    if (e != 0) out.emplace_back(text.substr(beg, end - beg));
    beg = e;
  }
  // end is where the last used match began. An empty match at the end of the text has already
  // closed the final piece, but a separator there has not: "a," gives "a" and "".
  if (end != text.size()) out.emplace_back(text.substr(beg));
  return out;
}

// ---- groups ----

int Regex::NumSubexp() const { return static_cast<int>(names_->size()) - 1; }

int Regex::SubexpIndex(std::string_view name) const {
  // Unnamed groups are stored as "", so an empty name would otherwise find the first of them.
  if (name.empty()) return -1;
  const std::vector<std::string>& names = *names_;
  for (size_t i = 1; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

std::string QuoteMeta(std::string_view s) {
  constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$";
  std::string out;
  out.reserve(s.size() * 2);
  for (char c : s) {
    // Working byte by byte suits UTF-8, where no byte of a multi-byte character equals an ASCII
    // one.
    if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace kestrova::base
