/*
 * Maps an applicant's value to the index of one option in a choice field, with -1 for no choice.
 * choose branches on the intent: levels are compared by rank in onScale, travel tries the option
 * text and then a percentage, and the remaining intents go straight to chooseOption. Where the
 * options may be a plain yes or no, choosePolarity finds the one that fits and refuses when
 * several do. declinedByDefault stands apart and yields an answer text, not an index.
 */
#include "apply/answers/choose.h"

#include <array>
#include <charconv>

#include "apply/answers/label.h"
#include "apply/answers/options.h"
#include "base/regex.h"
#include "profile/levels.h"

namespace kestrova::apply {
namespace {

// Matched against a normalized label, so the phrases carry no accents.
constexpr std::array<std::string_view, 3> kOrientationPhrases = {
    "sexual orientation", "orientacao sexual", "orientacion sexual"};

const base::Regex& percentPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"((\d{1,3})\s*%)");
  return re;
}

// The option at the level, else the one holding the greatest level below
// it (the first to reach that level keeps it); -1 with neither.
int64_t onScale(int64_t level, std::span<const std::string> options,
                profile::RankSet (*ranks)(std::string_view)) {
  int64_t below = -1;
  int64_t below_rank = 0;
  for (size_t i = 0; i < options.size(); ++i) {
    const profile::RankSet r = ranks(options[i]);
    if (r.contains(level)) return static_cast<int64_t>(i);
    for (int64_t rank : r) {
      // Strictly greater keeps the first of equal options. As below_rank starts at 0, an option
      // without a positive rank is never picked.
      if (rank < level && rank > below_rank) {
        below_rank = rank;
        below = static_cast<int64_t>(i);
      }
    }
  }
  return below;
}

}  // namespace

int64_t choose(std::string_view field_intent, std::string_view value,
               std::span<const std::string> options) {
  if (field_intent == "language_level") {
    const int64_t level = profile::LanguageRank(value);
    // Rank 0 means the value names no known level; it then falls through to the text matching at
    // the end.
    if (level > 0) {
      if (int64_t i = onScale(level, options, profile::LanguageRanks); i >= 0) return i;
      // With no option at or below the level, the field may be a yes/no question: 3 and up picks
      // yes, 1 picks no, and 2 is too unclear to answer.
      if (level >= 3) return choosePolarity(polarityYes, options);
      if (level == 2) return -1;
      return choosePolarity(polarityNo, options);
    }
  } else if (field_intent == "education_level") {
    const int64_t level = profile::EducationRank(value);
    // Unlike languages, education has no yes/no fallback, so a -1 from the scale is final.
    if (level > 0) return onScale(level, options, profile::EducationRanks);
  } else if (field_intent == "travel") {
    // Text goes first so that an option reading "Up to 25%" wins over a plain "Yes".
    if (int64_t i = chooseOption(value, options); i >= 0) return i;
    return chooseTravel(value, options);
  }
  return chooseOption(value, options);
}

int64_t choosePolarity(int64_t polarity, std::span<const std::string> options) {
  int64_t found = -1;
  for (size_t i = 0; i < options.size(); ++i) {
    if (polarityOf(normalize(options[i])) != polarity) continue;
    // A second option of the same polarity makes the choice ambiguous, so the search gives up at
    // once.
    if (found >= 0) return -1;
    found = static_cast<int64_t>(i);
  }
  return found;
}

std::optional<int64_t> firstPercent(std::string_view text) {
  auto m = percentPattern().FindSubmatch(text);
  if (!m) return std::nullopt;
  int64_t share = 0;
  const std::string_view digits = (*m)[1];
  // The pattern captures one to three digits, so the conversion can neither fail nor overflow.
  std::from_chars(digits.data(), digits.data() + digits.size(), share);
  return share;
}

int64_t chooseTravel(std::string_view value, std::span<const std::string> options) {
  std::optional<int64_t> share = firstPercent(value);
  if (!share) return -1;
  // "Up to 25%" gives 25 and looks for yes; "0%" looks for no.
  return choosePolarity(*share > 0 ? polarityYes : polarityNo, options);
}

std::string declinedByDefault(std::string_view field_intent, std::string_view label, const control& c) {
  if (field_intent != "personal_data" || c.Kind == "text" || c.Kind == "textarea") return "";
  if (hasAnyPhrase(normalize(label), kOrientationPhrases)) return "Prefer not to say";
  return "";
}

}  // namespace kestrova::apply
