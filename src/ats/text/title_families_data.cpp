/*
 * Holds the family keys and filler words as constant arrays and hands them out as spans over that
 * static storage, without copying.
 */
#include "ats/text/title_families.h"

namespace kestrova::ats {
namespace {

// In this order; the position breaks ties between equal counts.
constexpr std::string_view kFamilyKeys[] = {
    "engineering", "data", "design", "product", "marketing", "sales",
    "customer_support", "finance_accounting", "legal", "hr_people", "operations",
    "healthcare_clinical", "education", "admin", "science", "industrial", "retail_hospitality",
};

// FamilyTokens compares these exactly with canonicalRole tokens, so an entry works only if spelled
// as such a token.
constexpr std::string_view kFamilyFillerWords[] = {
    "and", "or", "of", "the", "a", "an", "for", "in", "at", "to", "with", "de", "da", "do",
    "dos", "das", "del", "la", "el", "e", "y", "en", "em", "i", "ii", "iii", "iv",
};

}  // namespace

std::span<const std::string_view> familyKeys() { return kFamilyKeys; }
std::span<const std::string_view> familyFillerWords() { return kFamilyFillerWords; }

}  // namespace kestrova::ats
