#pragma once
// Fixed two-column text tables and the read-only index over their first
// column. The tables themselves are constexpr arrays in the *_data.cpp files;
// the indexes are built once, at first use, and only read afterwards, so any
// thread may consult them without locks.
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// The words of a text in normText form, padded or not: the pieces between
// spaces, none empty, as views into the text.
std::vector<std::string_view> spaceWords(std::string_view text);

// A quick test before a hash lookup of a word: MayHold is false for every
// word never added, but for few others. Texts are read word by word against
// short lists, and most words turn out to be in none.
class WordFilter {
 public:
  void Add(std::string_view word) { bits_.set(hash(word) % kBits); }
  bool MayHold(std::string_view word) const { return bits_.test(hash(word) % kBits); }

 private:
  static constexpr size_t kBits = 8192;
  // FNV-1a: cheap on the short words this serves.
  static uint32_t hash(std::string_view word) {
    uint32_t h = 2166136261u;
    for (char c : word) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
  }
  std::bitset<kBits> bits_;
};

// Phrases written with one space before, after and between their words
// (" nice to have "), tested on a text in the same padded form (one space,
// the text's normText, one space) or on a list of its words. In that form
// a phrase occurs exactly where its words follow one another, so one pass
// over the words, looking each up once, answers what a substring search
// per phrase would.
class PhraseSet {
 public:
  // Aborts on a phrase not written in that form (the lists are constants).
  explicit PhraseSet(std::span<const std::string_view> padded_phrases);
  // Whether the padded text contains one of the phrases.
  bool In(std::string_view padded) const;
  // Whether the words hold one of the phrases as consecutive words.
  bool InWords(std::span<const std::string_view> words) const;
  bool InWords(std::span<const std::string> words) const;

 private:
  template <class Word>
  bool inWords(std::span<const Word> words) const;
  // First word -> the words after it of every phrase that begins with it.
  std::unordered_map<std::string_view, std::vector<std::vector<std::string_view>>> by_first_;
  WordFilter first_words_;
};

}  // namespace kestrova::ats
