#pragma once
// Editing one member of a JSON object's text where it stands. A file another
// program writes (a browser's settings, say) keeps every other byte as it was:
// its key order, its number forms, its white space.
//
// A path names nested objects by key, outermost first. Where a key occurs
// more than once in an object the last one counts, as decoding reads it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace kestrova::base::json {

// The member's value as written, or none when the text is not a JSON object,
// a key of the path is missing or a value on the way is not an object.
std::optional<std::string_view> MemberText(std::string_view text, const std::vector<std::string>& path);

// The text with the member's value replaced by value (JSON text, written as
// given). A missing member is added at the end of its object; a missing or
// non-object value on the way becomes an object holding the rest of the
// path. Fails when the text is not a JSON object.
Result<std::string> SetMember(std::string_view text, const std::vector<std::string>& path, std::string_view value);

// The text without the member (every occurrence of its key), with the comma
// that separated it; the text unchanged when there is no such member. Fails
// when the text is not a JSON object.
Result<std::string> RemoveMember(std::string_view text, const std::vector<std::string>& path);

}  // namespace kestrova::base::json
