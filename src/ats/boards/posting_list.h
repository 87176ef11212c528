#pragma once
// The list of postings in a board's answer, read posting by posting.
//
// Boards change their answers one posting at a time: a member that was a
// text turns into an object, a number arrives as a text, a null sits in the
// list. Read as one record, such a posting would fail the whole answer, so
// a board's readers hold their postings in a postingList instead:
//
//   struct ghResponse { postingList<ghJob> jobs; };
//   for (const ghJob& g : resp.jobs) ...
//
// A posting whose member has an unexpected type loses that member (it keeps
// its default) and keeps everything else; an entry that is no object at all
// is left out. A posting type may say that a posting which lost a member is
// no longer usable (its id was the member lost) with a member function
// `bool keepDamaged() const`; such a posting is left out too. Each answer
// with such postings writes one line to the log. The answer's own shape
// stays strict: a list of postings that is not a list fails as before.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/json.h"

namespace kestrova::ats {

// Writes the log line of one answer that had odd postings: how many were
// read in part and how many left out, with the first type error met.
void logOddPostings(std::string_view type, size_t total, size_t damaged, size_t dropped,
                    const std::optional<base::Error>& first);

template <class T>
struct postingList {
  std::vector<T> items;

  using value_type = T;
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  const T& operator[](size_t i) const { return items[i]; }
  const T& front() const { return items.front(); }

  base::Status UnmarshalJSON(std::string_view raw);
  base::Result<std::string> MarshalJSON() const { return base::json::Marshal(items); }
};

// ---- implementation ----

template <class T>
base::Status postingList<T>::UnmarshalJSON(std::string_view raw) {
  namespace detail = base::json::detail;
  // The raw value comes from a document that was checked as a whole before
  // any hook ran, so it is walked here without checking it again.
  static const base::json::Options kOptions;
  detail::Decoder d(raw, kOptions, "");
  const detail::Kind kind = d.Peek();
  items.clear();
  if (kind == detail::Kind::kNull) return base::Ok();
  if (kind != detail::Kind::kArray) {
    d.Mismatch(kind, "[]" + detail::TypeName<T>());
    return base::Fail(*d.err());
  }
  size_t total = 0, damaged = 0, dropped = 0;
  std::optional<base::Error> first;
  d.BeginArray();
  while (d.NextElement()) {
    ++total;
    if (d.Peek() != detail::Kind::kObject) {
      d.SkipValue();
      ++dropped;
      continue;
    }
    T item{};
    detail::Decode(d, item);
    if (d.err()) {
      if (!first) first = std::move(*d.err());
      d.err().reset();
      if constexpr (requires(const T& t) { t.keepDamaged(); }) {
        if (!item.keepDamaged()) {
          ++dropped;
          continue;
        }
      }
      ++damaged;
    }
    items.push_back(std::move(item));
  }
  if (damaged > 0 || dropped > 0) {
    logOddPostings(detail::TypeName<T>(), total, damaged, dropped, first);
  }
  return base::Ok();
}

}  // namespace kestrova::ats
