#pragma once
// Common options of a question: a few questions come up on almost every
// form in the same shapes (work model, desired role, relocation, notice
// period, English level, how the applicant heard of the job). When such a
// question is an open text box, the suggestions still offer the answers a
// recruiter expects, in the form's own language, with the one the profile
// or the job implies first. Also the guard that keeps a desired-position
// question from being answered with the current job title.
//
// Common kinds: "work_model", "desired_role", "relocation",
// "notice_period", "language_level", "referral_source", or "" for none.
// Form languages: "pt", "es", "en". Pure functions; any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apply/answers/records.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::apply {

// "pt" for a language beginning with "pt", "es" for one beginning with
// "es", else "en"; an empty language stands for the interface language.
std::string bannerLang(std::string_view language);

// The common kind of a question from its intent and cleaned label.
std::string commonKind(std::string_view field_intent, std::string_view label);

// The option list of a kind in the language (reduced by bannerLang), as a
// new list the caller may change; empty for a kind without one.
std::vector<std::string> CommonOptions(std::string_view kind, std::string_view language);

// The option the profile or the job implies for the kind, or "".
std::string inferCommon(std::string_view kind, std::string_view language, const profile::Profile& p,
                        const jobs::Job& job);

// The user's target roles, then the current title, trimmed, each once
// (ignoring case).
std::vector<std::string> roleChoices(const profile::Profile& p);

// The language a question is written in, from the label and its options:
// Portuguese letters or words, then Spanish marks or words, then English
// words; else bannerLang of the fallback.
std::string formLanguage(std::string_view label, std::span<const std::string> options,
                         std::string_view fallback);

// Whether one of the words of a lower-cased text is in the list. Words are
// split at every ASCII character that is not a to z, a digit, an
// apostrophe or a hyphen; any other character belongs to its word.
bool hasWord(std::string_view text, std::span<const std::string_view> words);

// The intent, or the empty intent for a current-title field whose label
// asks for the role the applicant wants.
intent notDesiredRole(std::string_view field_intent, std::string_view label);

}  // namespace kestrova::apply
