#pragma once
// Role and school identity in the layer merge: which incoming role or
// school of one layer is which role or school already merged.
//
// The same role reaches the profile from several sources in different words
// ("Sr. Software Engineer" at "Acme Inc." from 2019 against "Senior Software
// Engineer" at "ACME" from 2019-03), and the same school too ("Universidade
// de São Paulo" against "USP"). Pairings are deterministic: candidates are
// taken by score, then lower incoming index, then lower result index.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profile/profile.h"

namespace kestrova::profile {

// The key under which two roles are exactly the same role: by id and
// company id when there is an id, else by company id, title and start,
// else by company, title and start.
std::string exactRole(const Experience& role);

// 0 when the two are not the same role; 10 for equal ids; 8 for the same
// exactRole; otherwise 2.8..5 for a company match with a similar title or
// the same start.
double mergeRoleScore(const Experience& result, const Experience& incoming);

// For each incoming role, the index of the result role it is, or -1.
std::vector<int64_t> matchMergeRoles(const std::vector<Experience>& result,
                                     const std::vector<Experience>& incoming);

// For each incoming school, the index of the result school it is, or -1.
std::vector<int64_t> matchMergeEducation(const std::vector<Education>& result,
                                         const std::vector<Education>& incoming);

// One of the 23 words that alone do not identify a school ("university",
// "faculdade", "federal", "tech", ...).
bool isGenericSchoolWord(std::string_view word);

// The folded words of a school name without stop words and "at".
std::vector<std::string> schoolWords(std::string_view text);
// Each word cut to its first five characters.
std::vector<std::string> stemWords(const std::vector<std::string>& words);
// Some word is not a generic school word.
bool hasNonGenericSchoolWord(const std::vector<std::string>& words);
// a is one non-generic word of two or more characters that is one of b's
// (two or more) words or their initials ("usp" for "universidade sao paulo").
bool isSchoolAcronym(const std::vector<std::string>& a, const std::vector<std::string>& b);
// 0..1: 1 for the same name or words, 0.85 for an acronym or a leading
// name, else the share of common word stems.
double schoolSimilarity(std::string_view a, std::string_view b);

// The level a degree text names: "doctorate", "postgrad", "high_school",
// "master", "bachelor", "associate", "technical", or "" for none. Used only
// to keep clearly different degrees of one school apart.
std::string degreeLevel(std::string_view degree);
// Either level is empty or both are the same.
bool degreesCompatible(std::string_view a, std::string_view b);

}  // namespace kestrova::profile
