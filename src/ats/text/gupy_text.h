#pragma once
// Plain text of a Gupy posting description.
#include <string>
#include <string_view>

namespace kestrova::ats {

// The plain text of a Gupy description: character references decoded while
// any remain, at most twice (descriptions escaped twice); HTMLToText; the
// Gupy section headings put on lines of their own after a blank line;
// sentences glued together without a break split onto new lines; emoji
// bullets glued to the text before them put on new lines; collapse. Pure and
// never fails.
std::string GupyText(std::string_view description);

// A cheap pre-test: some ".", "!", "?", ";" or ":" is followed directly by an
// upper-case letter that is followed directly by a lower-case letter.
bool mayGlueSentences(std::string_view text);

}  // namespace kestrova::ats
