/*
 * Maps interface language tags to the request's language value by prefix, and checks document
 * languages by exact comparison without normalizing.
 */
#include "tasks/language.h"

#include "base/text.h"

namespace kestrova::tasks {

std::string NormalizeLanguage(std::string_view text) {
  std::string s = base::TrimSpace(base::ToLower(text));
  if (s == "pt" || s.starts_with("pt-") || s.starts_with("pt_")) return "pt-BR";
  return "";
}

bool IsDocumentLanguage(std::string_view text) { return text == "en" || text == "pt-BR"; }

}  // namespace kestrova::tasks
