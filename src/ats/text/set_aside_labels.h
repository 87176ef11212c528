#pragma once
// Codes and short labels for the English sentences screening records when it
// sets a posting aside. The sentences stay the single record; codes and
// labels can be derived from them again at any time.
#include <string>
#include <string_view>

namespace kestrova::ats {

struct ReasonLabel {
  // "talent_pool", "location", "role", "stale", "work_mode", "company",
  // "language", "residence", "affirmative", "pcd" or "other".
  std::string Code;
  // The English label.
  std::string Label;

  friend bool operator==(const ReasonLabel&, const ReasonLabel&) = default;
};

// The code and English label of a set-aside sentence (trimmed first); an
// unrecognised sentence is "other" with the sentence capitalised.
ReasonLabel ExplainReason(std::string_view sentence);

// "Remote", "Hybrid" or "On-site" for a text NormalizeWorkMode reads as a
// mode, else the text capitalised.
std::string modeLabel(std::string_view mode);

// The text with its first code point upper-cased, the rest unchanged.
std::string Capitalize(std::string_view text);

// A set-aside label (one of ExplainReason's, or "Skipped", "Dealbreaker",
// "Posting closed", "Expired", "AI: ..." and the like) in the current
// interface language: unchanged unless the language is "pt-BR", where the
// known whole labels, beginnings, affirmative groups and work modes are
// translated and anything else is kept as it is.
std::string LocalizeReasonLabel(std::string_view label);

}  // namespace kestrova::ats
