#pragma once
// Title families: job titles grouped into a fixed set of families
// (engineering, data, sales, healthcare, ...). The backend classifies titles;
// the pipeline serves its answers through a Classifier. A board's families
// are the families that enough of its titles share.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace kestrova::ats {

// The families of one title and whether it is a software role.
struct TitleClass {
  std::vector<std::string> Families;
  bool Software = false;

  friend bool operator==(const TitleClass&, const TitleClass&) = default;
};
KESTROVA_JSON(TitleClass, M("families", &Self::Families, OmitEmpty),
              M("software", &Self::Software, OmitEmpty))

// Answers a title's class, and whether the title was known. Implementations
// must be safe to call from the caller's thread. Where one is passed as a
// pointer, nullptr means absent: no families.
class Classifier {
 public:
  virtual ~Classifier() = default;
  virtual std::pair<TitleClass, bool> Class(std::string_view title) const = 0;
};

// A function serving as a Classifier.
class ClassifierFunc : public Classifier {
 public:
  using Fn = std::function<std::pair<TitleClass, bool>(std::string_view)>;
  explicit ClassifierFunc(Fn fn) : fn_(std::move(fn)) {}
  std::pair<TitleClass, bool> Class(std::string_view title) const override {
    if (!fn_) return {TitleClass{}, false};
    return fn_(title);
  }

 private:
  Fn fn_;
};

// A map from title to class that also serves as a Classifier.
class TitleClasses : public Classifier, public std::map<std::string, TitleClass, std::less<>> {
 public:
  using std::map<std::string, TitleClass, std::less<>>::map;
  std::pair<TitleClass, bool> Class(std::string_view title) const override {
    auto it = find(title);
    if (it == end()) return {TitleClass{}, false};
    return {it->second, true};
  }
};

// The body posted to "/v1/titles/classify".
struct ClassifyTitlesRequest {
  std::vector<std::string> Titles;
};
KESTROVA_JSON(ClassifyTitlesRequest, M("titles", &Self::Titles))

// The backend's answer: one class per requested title, in the same order.
struct ClassifyTitlesResponse {
  std::vector<TitleClass> Classes;
  std::string Version;
};
KESTROVA_JSON(ClassifyTitlesResponse, M("classes", &Self::Classes), M("version", &Self::Version))

// The 17 family keys in their fixed order; the order breaks ties.
std::span<const std::string_view> familyKeys();
// Words left out of a title's family tokens.
std::span<const std::string_view> familyFillerWords();

// The canonicalRole tokens of a title without the family filler words, in
// order, repeats kept.
std::vector<std::string> FamilyTokens(std::string_view title);

// keep(count of a family, largest count).
using FamilyKeep = std::function<bool(int64_t count, int64_t max)>;

// Up to n family keys with a count above 0, best first: larger counts first,
// equal counts in family-key order (an unlisted family before the listed ones,
// unlisted ones by key); a family failing keep is skipped.
std::vector<std::string> TopFamilies(const std::map<std::string, int64_t>& counts,
                                     const FamilyKeep& keep, int64_t n);

// The families that a list of titles shares, at most six, best first: those
// of at least two titles and at least 8 % of the classified titles, else the
// single most frequent one. Empty without a classifier.
std::vector<std::string> TagFamilies(std::span<const std::string> titles,
                                     const Classifier* classifier);

}  // namespace kestrova::ats
