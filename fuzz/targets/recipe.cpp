// Recipe documents and the pattern parser behind their counting rules: what
// loads keeps its exact bytes and digest and loads again the same; a
// pattern whose every alternative demands literal letters or digits can
// never match the empty text.
#include "base/hash.h"
#include "base/regex.h"
#include "fuzz.h"
#include "recipes/pattern_tree.h"
#include "recipes/recipe.h"
#include "recipes/rules.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);

  auto recipe = recipes::LoadRecipe(text);
  if (recipe) {
    const recipes::Recipe& r = **recipe;
    Check(r.Raw() == text, "a loaded recipe keeps its exact bytes");
    Check(r.Digest() == base::Sha256Hex(text), "the digest is of the exact bytes");
    Check(!r.Variants().empty(), "a loaded recipe names its variants");
    auto again = recipes::LoadRecipe(r.Raw());
    Check(again && (*again)->Digest() == r.Digest(), "a loaded recipe loads again");
  } else {
    Check(base::Is(recipe.error(), recipes::ErrInvalidRecipe), "every refusal is an invalid recipe");
  }

  auto literals = recipes::minLiteralRunes(text);
  if (literals && *literals > 0) {
    auto re = base::Regex::Compile(text);
    if (re) Check(!re->Match(""), "a pattern demanding literals does not match empty text");
  }
  // Only that the rule returns (no crash, no hang) is checked here; its
  // verdicts are the tests' business.
  (void)recipes::validateBrowserPattern("fuzz", text);
  return 0;
}
