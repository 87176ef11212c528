#pragma once
// HTML descriptions turned into plain text.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kestrova::ats {

// Plain text of an HTML fragment: paragraphs separated by one blank line,
// list items as "• " lines, table cells separated by a space, the content of
// script, style, head and title dropped, comments removed, HTML5 character
// references decoded (after the tags are gone, so an escaped tag stays as
// visible text), then tidied by collapse. A single linear scan; never fails.
std::string HTMLToText(std::string_view html);

// Plain text with its white space tidied line by line: no-break spaces become
// spaces, carriage returns go, each line's runs of white space become one
// space, at most one blank line in a row (none at the start), a lone "•"
// line is joined to the text after it, list items stay on consecutive lines,
// and the whole is trimmed.
std::string collapse(std::string_view text);

// The name of a tag from the text between "<" and ">": lower-cased, the
// longest leading run of ASCII letters and digits after white space is
// trimmed and a leading "/" is taken off; the flag says it was a closing
// tag. "br/" and "br /" give "br"; "!DOCTYPE html" gives "".
std::pair<std::string, bool> tagName(std::string_view inner);

// The offset of the first closing tag of this name in text ("</SCRIPT >"
// matches "script", "</scripts>" does not), or -1.
int64_t indexCloseTag(std::string_view text, std::string_view name);

// Decodes HTML5 character references: every named reference of the HTML5
// table (including the legacy ones written without ";"), decimal and
// hexadecimal numeric references (with the HTML5 replacements for NUL,
// surrogates, out-of-range values and the Windows-1252 range). Anything that
// is not a reference is kept as written.
std::string UnescapeHTML(std::string_view text);

}  // namespace kestrova::ats
