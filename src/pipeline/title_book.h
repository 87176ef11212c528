#pragma once
// The title book: the job families of titles the backend classified, kept
// in memory over the store's title-class table. Only titles neither knows
// go to the backend, in batches, with a back-off after a failure. It is the
// Classifier every screening call of the pipeline receives.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ats/text/title_families.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "profile/profile.h"
#include "store/store.h"

namespace kestrova::pipeline {

// Classifies titles at the backend: one class per title, in order.
using ClassifyFunc = std::function<base::Result<ats::ClassifyTitlesResponse>(
    const base::Context&, const std::vector<std::string>&)>;

inline constexpr size_t kMaxBookTitles = 200000;
inline constexpr size_t kClassifyBatch = 500;

// The title as given, cut to at most 300 bytes on a character boundary.
std::string titleKey(std::string_view title);

class titleBook final : public ats::Classifier {
 public:
  titleBook(store::Store* st, ClassifyFunc classify, std::function<base::Time()> now)
      : store_(st), classify_(std::move(classify)), now_(std::move(now)) {}

  std::pair<ats::TitleClass, bool> Class(std::string_view title) const override;
  void add(const std::map<std::string, ats::TitleClass>& classes);
  // Distinct keys, first seen first, of the non-blank titles not in the book.
  std::vector<std::string> missing(std::span<const std::string> titles) const;
  std::vector<std::string> missing(std::span<const std::string_view> titles) const;
  // Fills the book from the store; the titles still unknown.
  std::vector<std::string> loadClasses(std::span<const std::string> titles);
  std::vector<std::string> loadClasses(std::span<const std::string_view> titles);
  void ensureClasses(const base::Context& ctx, std::span<const std::string> titles);
  void ensureClasses(const base::Context& ctx, std::span<const std::string_view> titles);
  void ensureProfileClasses(const base::Context& ctx, const profile::Profile& p);
  // A new classifier version drops every stored and remembered class.
  void noteClassifierVersion(std::string_view version);
  // Moves whenever the classes the book knows change (learned, reset or
  // dropped), so equal values mean every title is classed as it was.
  uint64_t generation() const;

 private:
  store::Store* store_;
  ClassifyFunc classify_;
  std::function<base::Time()> now_;
  mutable std::mutex mu_;
  std::map<std::string, ats::TitleClass, std::less<>> mem_;
  uint64_t generation_ = 0;  // under mu_
  // Keys the store was asked for and did not hold while its title classes
  // stood at absentAt_; they are asked for again once the classes move.
  std::unordered_set<std::string> absent_;       // under mu_
  std::optional<store::TitleClassStamp> absentAt_;  // under mu_
  base::Time failedAt_;
  base::Duration wait_{};
};

// Every title the screening role logic looks at for the profile: target
// roles, the titles ProfileRoles and SuggestRoles ask about, the headline
// and the experience titles.
std::vector<std::string> profileTitles(const profile::Profile& p);

// Up to four role suggestions, classified through classify only (neither
// the book nor the store is read); empty on any failure.
std::vector<std::string> SuggestRoles(const base::Context& ctx, const ClassifyFunc& classify,
                                      const profile::Profile& p);

// The error means no usable sign-in (not signed in, signed out, HTTP 401).
bool signedOut(const base::Error& err);

}  // namespace kestrova::pipeline
