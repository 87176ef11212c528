#pragma once
// What a stored field asks: its intent read again from its label when the
// intent it carries is missing or out of date, whether it is an open
// free-text question (‘Why do you want to work here?’) rather than a short
// fact, and the form control a stored field stands for, so that the value
// choice of a live form can be asked about it.
//
// Pure functions over read-only phrase lists; any thread.
#include <string>
#include <string_view>

#include "apply/answers/records.h"

namespace kestrova::apply {

// The kind the classification rules see for a field type: "file", "radio",
// "select", "checkbox" and "textarea" stay, everything else is "text".
std::string_view fieldKind(std::string_view field_type);

// Whether an intent carried by a field or an answer is one the answer side
// acts on as it stands: `ignore`, `resume`, `cover_letter_file`,
// `authorized_without_sponsorship` or an intent with a value rule.
bool standingIntent(std::string_view given);

// The given intent when it stands, else the label classified for the
// field type's kind.
intent givenOrClassified(std::string_view given, std::string_view label, std::string_view field_type);

// Whether an intent is one no answer of the user fills: a field to
// ignore, a résumé, a cover letter as a file or as text.
bool notAnAnswer(std::string_view in);

// The intent of a stored field result: its own intent when that stands,
// else its label classified again; a current-title intent that asks for
// the role the applicant wants is none.
intent fieldIntent(std::string_view label, const FieldResult& field);

// Whether a field is an open free-text question: a text area, or a text box
// whose label asks for an explanation, that does not ask for a fact such as
// a salary, a date, a number or a name.
bool openQuestion(std::string_view label, std::string_view field_type);

// The control a stored field stands for: the kind of its field type (a
// file stays a file), the given label, its required flag, one option per
// choice text, and a checkbox with several options is a multiple choice.
control controlFor(const FieldResult& field, std::string_view label);

}  // namespace kestrova::apply
