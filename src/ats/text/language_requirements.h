#pragma once
// Language demands of a posting that the user cannot meet. The reading is
// cautious: only a language named together with a fluency or requirement
// word counts, and anything marked as a plus, a preference or a market
// ("German-speaking markets") is ignored, as are the bullets under a soft
// heading such as "Nice to have:".
//
// The tables are fixed; every function is pure and may run on any thread.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ats/text/spoken_languages.h"

namespace kestrova::ats {

// "requires " and the languages of the first demand the spoken set does not
// meet ("requires German", "requires German or French"), or "" (always ""
// without a spoken set). The text is the posting's title, a line break and
// its description, after the abbreviation rewrite.
std::string languageReason(std::string_view text, const std::optional<LanguageSet>& spoken);

// The words of a clause ("/" read as " or ", "&" as " and "), with every ","
// and "(" as a token of its own.
std::vector<std::string> clauseTokens(std::string_view clause);

// The unmet languages of the first run of languages in the tokens that is
// stated as a requirement, joined with " and " (or " or " for alternatives
// none of which the user speaks); "" when none.
std::string requiredLanguages(std::span<const std::string> tokens, const LanguageSet& spoken);

// Whether the run of language words from position first to last is stated
// as a requirement: a requirement word after it ("English: fluent"), a
// fluency word before it ("fluent English"), a strength word before it with
// a skill word after it ("strong English communication skills"), or "must /
// to / you / should speak" before it; never when a market word follows.
// (Not named "requires": that is a keyword of the language.)
bool requiresRun(std::span<const std::string> tokens, size_t first, size_t last);

}  // namespace kestrova::ats
