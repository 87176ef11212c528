#pragma once
// Text primitives of the answer side: the comparable form of a label or an
// answer, phrase tests on that form, likeness of two texts, whether a text
// says yes, no or declines, and cutting long answers to a field's length.
//
// A normalized text is lower-case words made only of letters and decimal
// digits, separated by single blanks, with no blank at either end. Every
// phrase table of the answer side is written in that form, and a phrase is
// one of three kinds:
//   "=whole text"  matches only the whole text;
//   "a+b c"        matches when every part between the "+" signs matches;
//   "b c"          matches as whole words.
//
// All functions are pure; the word tables are built once and only read, so
// any thread may call them.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::apply {

// Polarity of an answer or an option.
inline constexpr int64_t polarityNeutral = 0;
inline constexpr int64_t polarityYes = 1;
inline constexpr int64_t polarityNo = 2;
inline constexpr int64_t polarityDecline = 3;

// Lower case; the accented lower-case letters of the Latin alphabet used by
// English, Portuguese and Spanish forms (à-å ā, ç ć, è-ë ē, ì-ï ī, ñ, ò-ö ø
// ō, ù-ü ū, ý ÿ, š, ž) as their plain letter; the apostrophes ' ’ ` dropped
// so that "don't" is "dont"; every run of characters that are neither
// letters nor decimal digits one blank; the field-marker words "optional",
// "required", "opcional" and "obrigatorio" dropped.
// ‘Don’t you have a visa? (optional)’ -> "dont you have a visa".
std::string normalize(std::string_view text);

// The text with each accented lower-case letter that normalize folds
// replaced by its plain letter; nothing else changes (no lower-casing), so
// ‘Março’ -> "Marco" but ‘MARÇO’ keeps its "Ç".
std::string foldAccents(std::string_view text);

// The label with every "✱" and "*" blanked, runs of white space collapsed
// to one blank and both ends trimmed: ‘First  name *’ -> "First name".
std::string cleanLabel(std::string_view label);

// Whether the phrase matches the normalized text (see the three kinds above).
bool hasPhrase(std::string_view text, std::string_view phrase);
// Whether any of the phrases matches.
bool hasAnyPhrase(std::string_view text, std::span<const std::string_view> phrases);

// The distinct words of a text split at white space, sorted.
std::vector<std::string> tokenSet(std::string_view text);

// How alike two normalized texts are, 0 to 1: 1 when equal, 0 when either
// is empty, else the Dice coefficient of their word sets, raised to at
// least 0.8 when one holds the other as whole words.
double similarity(std::string_view a, std::string_view b);

// polarityNeutral, polarityYes, polarityNo or polarityDecline of a
// normalized text. Declining is tested first, then a leading yes or no
// word, then negations, then affirming openings ("i am ..."), so
// "i am not a veteran" says no.
int64_t polarityOf(std::string_view s);

// The number of Unicode letters of the text.
int64_t letters(std::string_view text);

// The word with its first rune in upper case, the rest unchanged.
std::string upperFirst(std::string_view word);

// The words of the text (split at white space) joined by single blanks,
// each with its first letter in upper case except the linking words "da",
// "de", "do", "of", "and", "del" and "dos".
std::string titleWords(std::string_view text);

// The text cut to at most n runes: at the last blank, line feed or tab of
// the cut when that lies in its last quarter, else mid-word; trailing white
// space removed. n <= 0, or a text of at most n runes, stays unchanged.
std::string truncate(std::string_view text, int64_t n);

// The 18 stop words that questions of the answer bank leave out.
std::span<const std::string_view> stopWords();

}  // namespace kestrova::apply
