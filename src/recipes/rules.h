#pragma once
// The rules every selector, pattern and search term of a recipe must pass.
// Each takes the field's label (its JSON path, first in the message) and
// fails with an invalid-recipe error.
//
// Selectors are never spliced into page scripts (they travel as JSON
// arguments); the selector rule is a second net against script-like text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/regex.h"

namespace kestrova::recipes {

inline constexpr size_t kMaxSelectorBytes = 512;
inline constexpr int64_t kMinSuccessLiterals = 8;

base::Status validateSelector(std::string_view label, std::string_view selector);
// Every part of the list names an id, a class or an attribute.
base::Status validateEvidenceSelector(std::string_view label, std::string_view list);
// The parts of a selector list split at commas outside quotes, parentheses
// and brackets, each trimmed.
std::vector<std::string> splitSelectorList(std::string_view list);

// Compiles a success pattern (none for an empty text).
base::Result<std::optional<base::Regex>> compileTextPattern(std::string_view label, std::string_view text);
// Letters and digits every match of the pattern must contain as literals.
base::Result<int64_t> minLiteralRunes(std::string_view pattern);
int64_t alnumCount(std::string_view text);

base::Status validateBrowserPattern(std::string_view label, std::string_view text);
base::Status validateSearchTerms(std::string_view label, const std::vector<std::string>& terms);

}  // namespace kestrova::recipes
