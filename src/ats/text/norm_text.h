#pragma once
// The folded form in which screening compares texts.
#include <string>
#include <string_view>

namespace kestrova::ats {

// The text lower-cased, with the accented letters á à â ã ä å, é è ê ë,
// í ì î ï, ó ò ô õ ö ø, ú ù û ü, ç, ñ, ß, ł, ś, ź and ż replaced by a, e, i,
// o, u, c, n, ss, l, s and z, every letter and digit kept, every run of other
// characters turned into one space, and the result trimmed. Other accented
// letters stay as they are. Never fails; "" gives "".
std::string normText(std::string_view text);

// The accent fold of normText alone: each of the accented lower-case letters
// above replaced by its plain spelling, every other character kept. Callers
// lower-case first ("são paulo" -> "sao paulo").
std::string foldAccents(std::string_view text);

// One space, normText of the text, one space: the form in which phrases
// written with a space on each side match as whole words.
std::string paddedNormText(std::string_view text);

}  // namespace kestrova::ats
