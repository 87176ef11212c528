#pragma once
// Field intents: what a form field asks (`sponsorship`, `salary`,
// `first_name`, ...), read from its label texts by an ordered table of
// phrase rules in English, Brazilian Portuguese and Spanish. The intent
// decides where the answer comes from, under which answer key the answer
// bank keeps it and how an option is picked for it. No AI is involved; the
// order of the rules decides ties.
//
// The tables are built once and only read; every function is pure and may
// run on any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apply/answers/records.h"
#include "ats/text/text_table.h"

namespace kestrova::apply {

// One classification rule. A rule applies to a label when its kinds admit
// the field's kind (no kinds: every kind but "file"), one of `any` matches,
// one of `also` matches when there is such a list, and none of `none`
// matches.
struct intentRule {
  intent Intent;
  std::vector<std::string> kinds;
  std::vector<std::string> any;
  std::vector<std::string> also;
  std::vector<std::string> none;
};

// The 47 rules in the order they are tried. The none list of the first
// ends with every attestation phrase, and the any list of the language-level
// rule is the word list of the profile's language table.
const std::vector<intentRule>& intentRules();

// The 56 phrases that make a choice field an attestation that the
// application is true.
std::span<const std::string> attestationPhrases();

// The label text standing for an autocomplete attribute value
// ("given-name" -> "first name"), or "".
std::string_view autocompleteLabel(std::string_view value);
// The whole table, in its order.
std::span<const ats::TextPair> autocompleteLabels();

// The 45 intents the rules name, each once, in rule order.
const std::vector<intent>& Intents();
// Whether the text is one of them.
bool isIntent(std::string_view text);

// The intent of a field of this kind ("text", "textarea", "select",
// "combobox", "radio", "checkbox", "buttons", "file", or a board's own)
// from its label texts in order of preference: the first text that meets a
// rule decides, so an earlier text wins over a later one; texts that
// normalize to nothing are skipped. Empty when no rule applies.
intent classify(std::string_view kind, std::span<const std::string> labels);
intent classify(std::string_view kind, std::initializer_list<std::string_view> labels);

// The unscoped answer key of an intent ("needs_sponsorship" for
// `sponsorship`); "" for intents without one; the label's question key for
// the empty intent and `personal_data` ("" when the label is blank).
std::string keyOf(std::string_view field_intent, std::string_view label);

// Whether a choice field (radio, select, buttons, checkbox, combobox) asks
// the applicant to attest that the application is true.
bool IsAttestation(std::string_view kind, std::string_view label);

}  // namespace kestrova::apply
