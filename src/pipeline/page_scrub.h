#pragma once
// The page scrubber: the user's own name, e-mail address, phone number and
// profile links, and any phone-like number, taken out of page texts before
// they reach the backend's AI (the confirmation check, the form mapper).
// Built once per application from its profile; only read afterwards, so
// several threads may share it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"
#include "profile/profile.h"

namespace kestrova::pipeline {

struct pageScrubber {
  // One case-insensitive pattern per distinct form of the name, the whole
  // name first, then its words, then its hyphen-separated pieces.
  std::vector<base::Regex> words;
  // The e-mail address, the phone number, then every link's address.
  std::vector<std::string> literals;

  std::string scrub(std::string_view text) const;
};

pageScrubber newPageScrubber(const profile::Profile& p);

// The text with every match of pattern that starts and ends on a word
// boundary replaced by replacement; other matches stay.
std::string replaceWholeWords(std::string_view text, const base::Regex& pattern,
                              std::string_view replacement);

// Whether pos is a word boundary: the character just before it (before =
// true) or starting at it (before = false) is neither a letter, a decimal
// digit, a combining mark nor "_"; the ends of the text are boundaries.
bool wordBoundary(std::string_view text, size_t pos, bool before);

// Scrubbed, trimmed and cut to at most limit characters.
std::string scrubbedText(const pageScrubber& s, std::string_view text, size_t limit);

}  // namespace kestrova::pipeline
