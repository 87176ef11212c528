#pragma once
// A loaded recipe: the exact document bytes, their digest and the checked
// document. LoadRecipe is the only way to make one, and a Recipe never
// changes afterwards, so one value is shared freely between threads and
// runs. A default-constructed Recipe stands for no recipe: its accessors
// answer empty and its tests false.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/semver.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/url.h"
#include "recipes/document.h"
#include "recipes/errors.h"

namespace kestrova::recipes {

inline constexpr size_t kMaxRecipeBytes = 262144;

struct RecipeInfo {
  int64_t Schema = 0;
  std::string ID;
  std::string Version;
  std::string Variant;
  std::string Digest;
  std::string Source;
  friend bool operator==(const RecipeInfo&, const RecipeInfo&) = default;
};
KESTROVA_JSON(RecipeInfo, M("schema", &Self::Schema), M("id", &Self::ID), M("version", &Self::Version),
              M("variant", &Self::Variant), M("digest", &Self::Digest), M("source", &Self::Source))

class Recipe;
base::Result<std::shared_ptr<const Recipe>> LoadRecipe(std::string_view data);

class Recipe {
 public:
  Recipe() = default;

  RecipeInfo Info() const;
  const std::string& ID() const { return f_.ID; }
  const std::string& Version() const { return f_.Version; }
  const std::string& Variant() const { return f_.Variant; }
  const std::string& Source() const { return f_.Source; }
  int64_t SchemaVersion() const { return f_.Schema; }
  const std::string& Digest() const { return digest_; }
  std::vector<std::string> Hosts() const { return f_.Match.Hosts; }
  bool AutoReady() const { return f_.AutoReady; }
  std::string Raw() const { return raw_; }
  std::vector<uint8_t> RawBytes() const { return {raw_.begin(), raw_.end()}; }
  // The variant names in order, or the document's one variant name.
  std::vector<std::string> Variants() const;
  bool RequiresVariantRouting() const { return !f_.Variants.empty(); }
  bool RequiresWords() const;
  // "1.1.0" when a form declares a Workday word, "1.0.0" for other words,
  // empty without words.
  std::string WordsVersion() const;
  std::string NativeRecipeCapability() const;

  // The address's host matches match.hosts, or one of match.queryParams is
  // in its query with a non-empty first value.
  bool Match(const base::url::URL* u) const;
  // An https address without login on a host the recipe may visit.
  bool Authorizes(const base::url::URL* u) const;
  bool AuthorizesHost(std::string_view host) const;

  // The checked document, for the run-time code.
  const recipeFile& File() const { return f_; }
  // The compiled success pattern of the document (variant < 0) or of one
  // variant; none when its text is empty.
  const std::optional<base::Regex>& SuccessPattern(int64_t variant = -1) const;

 private:
  friend base::Result<std::shared_ptr<const Recipe>> LoadRecipe(std::string_view data);
  std::string raw_;
  std::string digest_;
  recipeFile f_;
  std::optional<base::Regex> success_text_;
  std::vector<std::optional<base::Regex>> variant_success_;
};

// The whole document check (every rule after strict reading).
base::Status validateRecipeFile(const recipeFile& f);

// One trailing "." dropped and both lower-cased: equal, or a sub-domain.
bool hostMatches(std::string_view host, std::string_view recipe_host);
// The path, trailing "/" removed, ends with suffix.
bool pathHasSuffix(std::string_view path, std::string_view suffix);
base::Result<adapters::Version> parseRecipeVersion(std::string_view text);
// By version precedence when both parse, else by byte order.
int compareRecipeVersions(std::string_view a, std::string_view b);
// "browser.recipe.<board>" for the boards with a native filler; empty else.
std::string NativeRecipeCapability(std::string_view id);
// The recipe ids a filler of the program's own drives.
bool isNativeFlowRecipe(std::string_view id);

// The board checks of the native-flow recipes.
base::Status validateGupyRecipe(const recipeFile& f);
base::Status validateSolidesRecipe(const recipeFile& f);
base::Status validateWorkdayRecipe(const recipeFile& f);
base::Status validateSmartRecruitersRecipe(const recipeFile& f);

// Every form of the document: each variant's, or the top-level one.
std::vector<const recipeForm*> recipeForms(const recipeFile& f);

}  // namespace kestrova::recipes
