#pragma once
// Vacancies reserved for people with disabilities (in Brazil "PCD", pessoa
// com deficiência) told apart from postings that only welcome them, and the
// doubts that make auto mode wait for the user: an exclusive posting for a
// user who never said whether they have a disability, or a posting that
// never says where it hires.
//
// Expressions are compiled when the program starts; every function is pure
// and may run on any thread.
#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ats/text/prefilter.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::ats {

// The verdicts.
inline constexpr std::string_view PCDExclusive = "exclusive";
inline constexpr std::string_view PCDInclusive = "inclusive";

// The doubts.
inline constexpr std::string_view DoubtPCD = "pcd";
inline constexpr std::string_view DoubtWhere = "where";

// The expression (RE2 syntax, no flags) naming people with disabilities, in
// Portuguese, Spanish and English; the affirmative-action reading names the
// group with it as well.
inline constexpr std::string_view disabilityTerm =
    R"((?:pcds?|pessoas?\s+com\s+defici[eê]ncias?|personas?\s+con\s+discapacidad(?:es)?|people\s+with\s+disabilit(?:y|ies)|persons?\s+with\s+disabilit(?:y|ies)|candidates?\s+with\s+disabilit(?:y|ies)|disabled\s+(?:people|candidates|persons)))";

// Every text the disability term matches holds one of these, lower-cased.
inline constexpr std::string_view disabilityStems[] = {"pcd", "defici", "discapacidad",
                                                       "disabilit", "disabled"};

// The quick test before any expression runs: the lower-cased text holds one
// of the stems, or a character that case-insensitive matching reads as "s"
// or "k" (U+017F, U+212A), which the stems alone would miss.
bool hasStem(std::string_view text, std::span<const std::string_view> stems);

// A list of stems made ready for the quick test, for lists tested on many
// texts (at most 64 stems; they must outlive the set).
class StemSet {
 public:
  explicit StemSet(std::span<const std::string_view> stems);
  // hasStem of the text with these stems.
  bool In(std::string_view text) const { return scan(text, false) != 0; }
  // Which stems the text holds, bit i for stem i; every bit when it holds a
  // character that case-insensitive matching reads as "s" or "k".
  uint64_t Found(std::string_view text) const { return scan(text, true); }
  // Found of every piece, from one scan of the whole text. The pieces are
  // views into the text, in order, split where no stem can run across (at
  // marks and spaces, as sentences are).
  std::vector<uint64_t> FoundIn(std::string_view text,
                                std::span<const std::string_view> pieces) const;

 private:
  // Calls hit(position in the text, bits) for every stem found, or once
  // with every bit at a character read as "s" or "k"; stops early when
  // hit returns false.
  template <class Hit>
  void each(std::string_view text, Hit&& hit) const;
  uint64_t scan(std::string_view text, bool all) const;

  struct Entry {
    uint16_t pair;  // the stem's first two bytes
    std::string_view stem;
    uint64_t bit;
  };
  uint64_t every_ = 0;  // a bit for every stem
  uint64_t empty_ = 0;  // the bits of empty stems, found in every text
  // The one-byte stems' bits by their byte, and which pairs of bytes begin
  // a longer stem.
  std::array<uint64_t, 256> singles_{};
  std::bitset<65536> pairs_;
  // The longer stems, in order of their first two bytes.
  std::vector<Entry> by_pair_;
};

// "exclusive" when the posting is reserved for people with disabilities,
// "inclusive" when it mentions them without reserving it, "" when it says
// nothing about them.
std::string PCDPosting(const jobs::Job& job);

// Whether one sentence reserves the posting for people with disabilities
// (and no other group, and not only about the medical report they bring).
bool reserves(std::string_view sentence);

// "pcd" for an exclusive posting when the PCD preference is unanswered;
// "where" when the preferred locations are usable and the posting never
// says where it hires; else "".
std::string EligibilityDoubt(const jobs::Job& job, const profile::Preferences& prefs);

// Whether a posting says where it hires in terms the filter can judge: its
// location decides, reads as worldwide, its title names a place, its text
// demands residence in a known place, or a sentence says "anywhere" or
// names fitting places as its location.
bool statesWhere(const locFilter& filter, const jobs::Job& job);

}  // namespace kestrova::ats
