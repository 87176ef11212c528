#pragma once
// Choosing an option of a choice field for an intent's value. Most intents
// use the general matching of chooseOption; language and education levels
// form scales, where the option at the value's level wins, else the best
// one below it, and a yes/no question about a level is answered by the
// level; travel falls back to yes for a share above 0% and no for 0%.
// Also the one stock answer the engine gives by itself to a sensitive
// personal question on a choice field. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apply/answers/records.h"

namespace kestrova::apply {

// The index of the option that expresses the value for the intent, or -1.
int64_t choose(std::string_view field_intent, std::string_view value,
               std::span<const std::string> options);

// The index of the only option with this polarity (polarityYes or
// polarityNo), or -1 when none or several have it.
int64_t choosePolarity(int64_t polarity, std::span<const std::string> options);

// The first percentage a text names ("(\d{1,3})\s*%"), if any.
std::optional<int64_t> firstPercent(std::string_view text);

// By the first percentage of the value: above 0 the only yes option, 0 the
// only no option; -1 without a percentage.
int64_t chooseTravel(std::string_view value, std::span<const std::string> options);

// "Prefer not to say" for a sexual-orientation question of `personal_data`
// on a control that is not a text box or text area; "" otherwise.
std::string declinedByDefault(std::string_view field_intent, std::string_view label, const control& c);

}  // namespace kestrova::apply
