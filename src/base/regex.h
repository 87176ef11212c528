#pragma once
// Regular expressions: a thin wrapper over RE2 with the behaviour of Go's
// regexp package (same syntax: UTF-8, Perl classes \d \w \s \b, Unicode
// classes \p{L} \pL, (?i) (?s) (?m) (?U) flags, (?P<name>...) groups;
// leftmost-first matching; linear time, no backreferences). Never std::regex.
//
// Two differences from Go remain, both from RE2 itself: a byte of invalid
// UTF-8 in the searched text matches nothing (Go reads it as U+FFFD, which
// '.' and negated classes match) — pass text through base::ToValidUTF8 first
// where that matters; and named groups are written (?P<name>...), the
// (?<name>...) spelling being refused.
//
// A Regex is compiled once and immutable; copies share the compiled program
// and every method is safe to call from many threads at once.
//
//   static const base::Regex kYears = base::Regex::MustCompile(R"((\d+)\+? years)");
//   TRY_ASSIGN(base::Regex re, base::Regex::Compile(user_pattern));
//
// Positions are byte offsets into the searched text. Views returned by Find*
// point into that text, which must outlive them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace re2 {
class RE2;
}

namespace kestrova::base {

// Identity of every compile failure; the message is Go's form:
// "error parsing regexp: <reason>: `<fragment>`" (RE2's reason text).
extern const Error ErrBadRegex;

// One match with its groups. Group 0 is the whole match.
class RegexMatch {
 public:
  static constexpr size_t npos = std::string_view::npos;

  // 1 + number of groups.
  size_t size() const { return groups_.size(); }
  // Group i's text; "" when the group did not take part (see Matched).
  std::string_view operator[](size_t i) const;
  // False for a group that did not take part in the match (Go's -1 index /
  // nil slice); an empty group that matched is true.
  bool Matched(size_t i) const;
  // Byte offsets of group i in the searched text; npos when not matched.
  size_t Begin(size_t i) const;
  size_t End(size_t i) const;

 private:
  friend class Regex;
  struct Group {
    size_t begin = npos;
    size_t end = npos;
    std::string_view text;
  };
  std::vector<Group> groups_;
};

class Regex {
 public:
  // Compiles a pattern; a bad one fails with ErrBadRegex.
  static Result<Regex> Compile(std::string_view pattern);
  // For constant patterns written in code only: aborts the process with the
  // pattern and RE2's reason on standard error when the pattern is bad.
  static Regex MustCompile(std::string_view pattern);

  // The source pattern.
  const std::string& String() const { return pattern_; }

  // Go's MatchString: a match anywhere in text.
  bool Match(std::string_view text) const;
  // The whole text matches.
  bool FullMatch(std::string_view text) const;

  // Leftmost match (Go's FindString, but an empty match and no match differ).
  std::optional<std::string_view> Find(std::string_view text) const;
  // Go's FindStringIndex: {begin, end} byte offsets.
  std::optional<std::pair<size_t, size_t>> FindIndex(std::string_view text) const;
  // Go's FindStringSubmatch.
  std::optional<RegexMatch> FindSubmatch(std::string_view text) const;

  // Successive non-overlapping matches, at most n (n < 0: all). An empty
  // match right after a previous match is skipped, as in Go.
  std::vector<std::string_view> FindAll(std::string_view text, int64_t n = -1) const;
  std::vector<std::pair<size_t, size_t>> FindAllIndex(std::string_view text, int64_t n = -1) const;
  std::vector<RegexMatch> FindAllSubmatch(std::string_view text, int64_t n = -1) const;

  // Go's ReplaceAllString: every match replaced by `repl` with $ expansion:
  // $1 / ${1} group by number, $name / ${name} group by name, where a bare
  // $name takes the longest run of letters, digits and '_' ("$1x" names the
  // group "1x"); a missing or unmatched group expands to ""; "$$" is "$"; a
  // '$' not followed by a valid name is kept as is.
  std::string ReplaceAll(std::string_view text, std::string_view repl) const;
  // Go's ReplaceAllLiteralString: `repl` inserted as is.
  std::string ReplaceAllLiteral(std::string_view text, std::string_view repl) const;
  // Go's ReplaceAllStringFunc: each match replaced by fn(match), literally.
  std::string ReplaceAllFunc(std::string_view text,
                             const std::function<std::string(std::string_view)>& fn) const;
  // Go's Regexp.Expand for one match: the template with $ expansion as above.
  std::string Expand(std::string_view tmpl, const RegexMatch& match) const;

  // Go's Regexp.Split: the text between matches, at most n pieces (n < 0:
  // all; n == 0: none).
  std::vector<std::string> Split(std::string_view text, int64_t n = -1) const;

  // Number of capture groups.
  int NumSubexp() const;
  // Names of the groups, index 0 (the whole match) and unnamed ones "".
  const std::vector<std::string>& SubexpNames() const { return *names_; }
  // Index of the group with this name, or -1.
  int SubexpIndex(std::string_view name) const;

 private:
  Regex() = default;
  // Searches from `pos` (the text before it still counts for ^ and \b) and
  // fills `out` with every group, or with the whole match only when
  // `all_groups` is false (which lets RE2 skip the slower submatch engine).
  bool Exec(std::string_view text, size_t pos, RegexMatch* out, bool all_groups = true) const;
  template <typename Fn>
  void EachMatch(std::string_view text, int64_t n, bool all_groups, Fn&& fn) const;
  template <typename Fn>
  std::string ReplaceWith(std::string_view text, bool all_groups, Fn&& fn) const;

  std::string pattern_;
  std::shared_ptr<const re2::RE2> re_;
  std::shared_ptr<const std::vector<std::string>> names_;
};

// Go's regexp.QuoteMeta: every byte of \.+*?()|[]{}^$ escaped with '\', so
// the result matches the literal text.
std::string QuoteMeta(std::string_view s);

}  // namespace kestrova::base
