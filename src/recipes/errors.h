#pragma once
#include <string>

#include "base/errors.h"
#include "base/format.h"

namespace kestrova::recipes {

// Every refusal of a recipe document wraps this.
inline const base::Error ErrInvalidRecipe = base::Error::New("apply: invalid recipe");

// "apply: invalid recipe: <detail>", testable as ErrInvalidRecipe.
template <typename... A>
base::Error invalidf(std::string_view format, const A&... args) {
  std::string detail = base::Sprintf(format, args...);
  return base::Errorf("%w: %s", ErrInvalidRecipe, detail);
}

}  // namespace kestrova::recipes
