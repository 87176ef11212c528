#pragma once
// Pieces the paged and search-based readers share (the Brazilian boards
// above all): the end flag, collecting postings once each, rounded amounts,
// company labels, and search slugs. Amounts and cut-offs: reader_util.h.
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ats/boards/client.h"
#include "ats/boards/reader_util.h"
#include "base/errors.h"
#include "base/time.h"

namespace kestrova::ats {

// Writes the listing's end flag when the caller asked for it.
inline void setEnded(const ListOptions& options, bool ended) {
  if (options.ended != nullptr) *options.ended = ended;
}

// The postings one listing collects: in the order given, each ID once, at
// most `cap` of them.
class postingCollector {
 public:
  explicit postingCollector(int64_t cap = std::numeric_limits<int64_t>::max()) : cap_(cap) {}
  // Takes the posting unless it is absent, already taken or over the cap;
  // true when it was taken.
  bool add(std::optional<jobs::Job> job);
  int64_t size() const { return static_cast<int64_t>(out_.size()); }
  bool full() const { return size() >= cap_; }
  std::vector<jobs::Job> take() { return std::move(out_); }

 private:
  int64_t cap_;
  std::vector<jobs::Job> out_;
  std::set<std::string> seen_;
};

// An amount from outside data rounded to the nearest whole number, halves
// away from zero; nullopt for NaN, infinities and values outside int64.
std::optional<int64_t> roundAmount(double v);

// Whether the text is one lower-case host label as the Brazilian boards use
// for companies and tenants: "^[a-z0-9][a-z0-9-]*$".
bool isCompanyLabel(std::string_view s);

// Whether the text is a UUID: 8-4-4-4-12 hexadecimal digits, either case.
bool isUUID(std::string_view s);

// Whether the text is a Recrutei posting number: 1 to 12 digits, the first
// not 0.
bool isRecruteiID(std::string_view s);

// Whether every item has a date (as dateOf gives it) that reads as a time at
// or before the cut (strictly before when `strict`); false for no items. A
// page of only such postings is "old": an incremental listing stops there.
template <class Items, class DateOf>
bool allDatedBefore(const Items& items, const base::Time& cut, bool strict, DateOf dateOf);

// The search of a search-based board slug: a query string with the keys q,
// city, state and remote.
struct boardSearch {
  std::string Q;
  std::string City;
  std::string State;
  bool Remote = false;
};

// How one board reads its search slug. `kind` names the board in the error
// texts ("ats: <kind> search ...").
struct boardSearchRules {
  std::string_view kind;
  bool upper_state = false;   // the state is upper-cased
  bool check_state = false;   // the state counts for the length and control tests
};

// Reads a search slug: the last value of each key with white-space runs made
// one space; unknown keys, a missing q, over-long texts (q over 200 runes,
// city or a checked state over 100) and control characters (Latin-1 controls
// or U+FFFD, which also stands for invalid UTF-8) are refused with the
// board's texts.
base::Result<boardSearch> parseBoardSearch(std::string_view slug, const boardSearchRules& rules);

// Whether a search slug (trimmed) holds "=": the board is a search rather
// than a company page.
bool isSearchSlug(std::string_view slug);

// ---- implementation ----

template <class Items, class DateOf>
bool allDatedBefore(const Items& items, const base::Time& cut, bool strict, DateOf dateOf) {
  if (items.empty()) return false;
  for (const auto& item : items) {
    base::Time t = dateOf(item);
    if (t.IsZero()) return false;
    if (strict ? !t.Before(cut) : t.After(cut)) return false;
  }
  return true;
}

}  // namespace kestrova::ats
