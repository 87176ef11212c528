#pragma once
// Small place and word helpers the remote job boards share with screening:
// whether a location means "anywhere", and words with capitals.
#include <string>
#include <string_view>

namespace kestrova::ats {

// Whether a location text names no known place but says the work may be
// done anywhere ("Worldwide", "Remote - Anywhere"): the place index finds
// nothing in it and one of its normText words is "worldwide", "anywhere",
// "everywhere", "global", "globally" or "world".
bool worldwide(std::string_view text);

// The text split at white space, the first character of every word
// upper-cased (the rest kept), joined by single spaces.
std::string titleWords(std::string_view text);

}  // namespace kestrova::ats
