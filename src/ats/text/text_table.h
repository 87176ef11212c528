#pragma once
// Fixed two-column text tables and the read-only index over their first
// column. The tables themselves are constexpr arrays in the *_data.cpp files;
// the indexes are built once, at first use, and only read afterwards, so any
// thread may consult them without locks.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kestrova::ats {

// Hash for std::string keys that also accepts string_view lookups.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

// One row of a fixed table. What the two columns hold is said where each
// table is declared.
struct TextPair {
  std::string_view first;
  std::string_view second;
};

// Hash lookup from a table's first column to its second. When a key repeats,
// the first row wins. The table must outlive the index (the tables are
// static).
class PairIndex {
 public:
  explicit PairIndex(std::span<const TextPair> rows);
  // The second column of the row whose first column is `key`, or "".
  std::string_view Find(std::string_view key) const;
  bool Contains(std::string_view key) const { return map_.contains(key); }
  size_t size() const { return map_.size(); }

 private:
  std::unordered_map<std::string_view, std::string_view> map_;
};

// Membership in a fixed list of words.
class WordSet {
 public:
  explicit WordSet(std::span<const std::string_view> words) : set_(words.begin(), words.end()) {}
  bool Contains(std::string_view w) const { return set_.contains(w); }
  size_t size() const { return set_.size(); }

 private:
  std::unordered_set<std::string_view> set_;
};

}  // namespace kestrova::ats
