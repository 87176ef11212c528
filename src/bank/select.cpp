/*
 * Ranks achievements by how well they fit a query text. Select turns the query into a Query value
 * once, scores every entry against it, drops those under 2 points, sorts pointers to the rest and
 * copies out the first few. Query and entry text go through the same word splitting, stop-word
 * check and stemming, so a change to one of these steps shifts both sides together. The only
 * shared state is the constant stop-word set.
 */
#include "bank/select.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/text.h"

namespace kestrova::bank {
namespace {

// Words too common in postings and achievements to say anything about fit.
const std::unordered_set<std::string_view>& stopWords() {
  // Entries must be lower case, because words are lower-cased before the lookup. The views point
  // at string literals, which live as long as the program.
  static const std::unordered_set<std::string_view> words = {
      "a",        "an",        "the",     "and",   "or",     "of",      "to",     "in",
      "on",       "at",        "by",      "for",   "as",     "is",      "be",     "it",
      "its",      "our",       "was",     "are",   "has",    "had",     "who",    "all",
      "per",      "via",       "own",     "new",   "up",     "we",      "my",     "me",
      "i",        "you",       "your",    "with",  "from",   "that",    "this",   "into",
      "over",     "their",     "they",    "were",  "have",   "which",   "while",  "across",
      "using",    "through",   "within",  "more",  "than",   "based",   "work",   "team",
      "teams",    "will",      "can",     "able",  "also",   "about",   "what",   "when",
      "where",    "how",       "role",    "job",   "company", "candidate", "experience", "years",
      "year",     "strong",    "great",   "good",  "help",   "helped",  "ensure", "etc",
  };
  return words;
}

bool isStopWord(std::string_view w) { return stopWords().contains(w); }

// The words of a text: lower case, split at every character other than a
// letter, a digit, "+", "#" or ".", with dots trimmed from both ends, so
// "C++", "C#" and "ASP.NET" stay whole and a full stop is dropped.
std::vector<std::string> tokens(std::string_view text) {
  std::string lower = base::ToLower(text);
  std::vector<std::string> pieces = base::FieldsFunc(lower, [](char32_t r) {
    return !(base::IsLetter(r) || base::IsDigit(r) || r == U'+' || r == U'#' || r == U'.');
  });
  std::vector<std::string> out;
  out.reserve(pieces.size());
  for (std::string& p : pieces) {
    std::string t = base::Trim(p, ".");
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

// The first 5 characters of a word.
std::string stem(std::string_view word) {
  // Counts characters, not bytes, so the cut can't split a multi-byte letter. "engineer" and
  // "engineering" both give "engin"; a word of five characters or fewer comes back whole.
  size_t runes = 0;
  for (auto [pos, r, size] : base::Runes(word)) {
    if (runes == 5) return std::string(word.substr(0, pos));
    ++runes;
  }
  return std::string(word);
}

bool isNumber(std::string_view word) {
  // A single letter is enough to fail this, so "p95" still counts as a word.
  return word.find_first_not_of("0123456789.,%") == std::string_view::npos;
}

// The items trimmed and lower-cased, empty ones and repeats dropped.
std::vector<std::string> dedupe(const std::vector<const std::vector<std::string>*>& lists,
                                const std::string* extra) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto add = [&](const std::string& item) {
    std::string t = base::ToLower(base::TrimSpace(item));
    // insert copies t, so t can still be moved into out. The set detects repeats while the vector
    // keeps first-seen order: "go", "GO" and " go " leave one "go".
    if (!t.empty() && seen.insert(t).second) out.push_back(std::move(t));
  };
  for (const auto* list : lists) {
    for (const std::string& item : *list) add(item);
  }
  if (extra != nullptr) add(*extra);
  return out;
}

// The date used for ordering: the end date, else the start date.
const std::string& recency(const Achievement& a) { return a.End.empty() ? a.Start : a.End; }

std::string joined(const std::vector<std::string>& words) {
  // The outer spaces make a substring search match whole words only: " go " is not found in "
  // golang ".
  return " " + base::Join(words, " ") + " ";
}

struct Query {
  std::string padded;                      // " w1 w2 ... "
  std::unordered_set<std::string> words;   // every word, for a quick miss
  std::unordered_set<std::string> wanted;  // stems of the non-stop words

  // Whether the phrase's words appear in the query, whole and in order.
  bool hasPhrase(std::string_view phrase) const {
    std::vector<std::string> phrase_words = tokens(phrase);
    // An item with no words, such as "--", would otherwise become two spaces and match the padded
    // text of an empty query.
    if (phrase_words.empty()) return false;
    for (const std::string& w : phrase_words) {
      if (!words.contains(w)) return false;
    }
    // The set knows no order: for the phrase "machine learning", the query "learning machine"
    // passes the loop and fails only here.
    return padded.find(joined(phrase_words)) != std::string::npos;
  }
};

Query makeQuery(std::string_view text) {
  Query q;
  std::vector<std::string> words = tokens(text);
  q.padded = joined(words);
  for (const std::string& w : words) {
    q.words.insert(w);
    // Stop words stay in words and padded, so a phrase containing one, such as "head of design",
    // can still match.
    if (!isStopWord(w)) q.wanted.insert(stem(w));
  }
  return q;
}

int64_t score(const Achievement& a, const Query& q) {
  int64_t total = 0;
  for (const std::string& item : dedupe({&a.Tech}, nullptr)) {
    if (q.hasPhrase(item)) total += 3;
  }
  // These three share one dedupe, so "backend" as both skill and role type earns 2 once. Tech has
  // its own pass, so "go" as tech and skill earns 3 + 2 = 5.
  for (const std::string& item : dedupe({&a.Skills, &a.RoleTypes}, &a.Domain)) {
    if (q.hasPhrase(item)) total += 2;
  }
  // The spaces keep the last word of one field from fusing with the first of the next.
  std::string text = a.Title + " " + a.Situation + " " + a.Task + " " + a.Action + " " + a.Result;
  std::unordered_set<std::string> seen;
  int64_t shared = 0;
  for (const std::string& word : tokens(text)) {
    if (isStopWord(word)) continue;
    std::string s = stem(word);
    // Repeats are judged by stem: "platform" and "platforms" both become "platf" and count once.
    if (seen.contains(s) || isNumber(word)) continue;
    seen.insert(s);
    if (q.wanted.contains(s)) ++shared;
  }
  // Only the word part is capped: eight shared stems and one tech item give 6 + 3 = 9.
  return total + std::min<int64_t>(shared, 6);
}

// Points into the caller's vector, so it must not outlive it; sorting then moves small pairs
// instead of whole achievements.
struct Scored {
  const Achievement* entry;
  int64_t score;
};

}  // namespace

std::vector<Achievement> Select(const std::vector<Achievement>& entries, std::string_view query,
                                int64_t limit) {
  // Also keeps a negative limit from becoming a huge count in the cast to size_t below.
  if (limit <= 0 || entries.empty()) return {};
  Query q = makeQuery(query);

  std::vector<Scored> kept;
  for (const Achievement& a : entries) {
    int64_t s = score(a, q);
    if (s >= 2) kept.push_back(Scored{&a, s});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Scored& x, const Scored& y) {
    if (x.score != y.score) return x.score > y.score;
    bool xm = !x.entry->Metrics.empty();
    bool ym = !y.entry->Metrics.empty();
    if (xm != ym) return xm;
    const std::string& xr = recency(*x.entry);
    const std::string& yr = recency(*y.entry);
    // Dates compare as text: "2024-03" beats "2024", which beats "2023-11", and an empty date
    // comes last.
    if (xr != yr) return xr > yr;
    return x.entry->UpdatedAt.After(y.entry->UpdatedAt);
  });

  std::vector<Achievement> out;
  size_t n = std::min(kept.size(), static_cast<size_t>(limit));
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(*kept[i].entry);
  return out;
}

int64_t scoreFor(const Achievement& entry, std::string_view query) {
  // Builds the Query again on each call, whereas Select reuses one for all its entries.
  return score(entry, makeQuery(query));
}

std::string JobText(const jobs::Job& job) {
  return job.Title + "\n" + job.Title + "\n" + job.Department + "\n" + job.DescriptionText;
}

}  // namespace kestrova::bank
