#pragma once
// Education levels, language levels and language names from free text in
// several languages (‘Bacharelado em Computação’, ‘Ph.D.’, ‘Inglês
// avançado’, ‘Upper intermediate (B2)’), as ranks and canonical names that
// other parts compare.
//
// All matching works on foldQuestion() of the text, and a phrase matches
// whole words only: ‘Bachelor's’ folds to "bachelor s", ‘Ph.D.’ to "ph d".
// Once a phrase has matched, its words are taken out of the text, so they
// cannot match again as part of a shorter phrase of a lower rank.
//
// Education ranks: 10 high school, 20 associate, 30 bachelor, 35
// postgraduate specialisation, 40 master, 50 doctorate. A degree marked as
// not completed (‘incompleto’, ‘in progress’, ...) names no rank.
// Language ranks: 1 basic .. 5 native.
//
// The tables are fixed; every function is pure and thread-safe.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "profile/profile.h"

namespace kestrova::profile {

// The ranks a text names; may be empty.
using RankSet = std::set<int64_t>;

// The greatest rank, 0 for an empty set.
int64_t highest(const RankSet& ranks);

// Every education rank the text names; empty when it names none or names a
// degree not completed.
RankSet EducationRanks(std::string_view text);
// highest(EducationRanks(text)).
int64_t EducationRank(std::string_view text);
// "High school", "Associate degree", "Bachelor's degree", "Postgraduate
// specialization", "Master's degree", "Doctorate (PhD)" for ranks 10, 20,
// 30, 35, 40, 50; empty for any other number.
std::string_view educationLevelName(int64_t rank);

// The level name of the highest education rank among the degrees of the
// entries that have ended: an entry counts when its end is empty or not a
// date, or is not later than the current month (local time); one that ends
// later is still in progress. An end given as a bare year runs through
// December of that year. Empty when no counted degree names a level.
std::string HighestEducation(const std::vector<Education>& educations,
                             const base::Clock& clock = base::SystemClock());

// Every language level the text names.
RankSet LanguageRanks(std::string_view text);
// highest(LanguageRanks(text)).
int64_t LanguageRank(std::string_view text);
// "Basic", "Intermediate", "Advanced", "Fluent", "Native" for ranks 1 to 5;
// empty for any other number.
std::string LanguageLevelName(int64_t rank);

// The canonical name ("english", "spanish", "portuguese", "french",
// "german", "italian", "dutch", "chinese", "japanese") of the language the
// text names first; empty when it names none. ‘Inglês avançado’ is
// "english"; ‘Portuguese and English’ is "portuguese".
std::string LanguageOf(std::string_view text);
// The canonical name with its first letter in upper case; "" stays "".
std::string LanguageName(std::string_view canonical);
// Every word of the language table, language by language (30 words).
std::vector<std::string> LanguageWords();

// The first of the profile's languages whose LanguageOf(Name) is `name`
// exactly, as a pointer into the profile's list; nullptr when none or when
// `name` is empty.
const Language* FindLanguage(const Profile& p, std::string_view name);
Language* FindLanguage(Profile& p, std::string_view name);

}  // namespace kestrova::profile
