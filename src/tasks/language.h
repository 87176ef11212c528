#pragma once
// The language of backend replies and of documents.
#include <string>
#include <string_view>

namespace kestrova::tasks {

// The "language" member of a backend request for an interface language:
// "pt-BR" for "pt" or a tag beginning "pt-" or "pt_" (Unicode lower case,
// trimmed first), "" (English) for anything else — "pt.utf8" included.
// Also tells whether a document is in Portuguese.
std::string NormalizeLanguage(std::string_view text);

// Whether the text is one of the two document languages, "en" or "pt-BR",
// exactly.
bool IsDocumentLanguage(std::string_view text);

}  // namespace kestrova::tasks
