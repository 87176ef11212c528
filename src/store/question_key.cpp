// A question's key on its own, with nothing of the database, so that the
// parsers of pasted questions link it alone.
#include "base/text.h"
#include "store/manual_answers.h"

namespace kestrova::store {

std::string QuestionKey(std::string_view question) {
  std::string key = base::ToLower(base::CollapseSpace(question));
  return base::TrimRight(key, " *:");
}

}  // namespace kestrova::store
