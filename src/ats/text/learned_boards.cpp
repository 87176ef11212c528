/*
 * Decides whether a source, slug and company name make a board that may be learned, and finds such
 * a board for a posting. LearnBoard proposes candidates, the posting's own board first and then
 * the boards its links resolve to, and puts each through ValidLearnedBoard; the first that passes
 * is returned. A candidate's validation error is dropped there, so callers see a board or nullopt.
 * The regexes are built once, on first use.
 */
#include "ats/text/learned_boards.h"

#include <algorithm>
#include <array>

#include "ats/text/workday_slug.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// Compared byte for byte, so "Greenhouse" is refused. A name added here without its own branch in
// ValidLearnedBoard gets the general slug grammar at the end of that function.
constexpr auto kLearnableSources = std::to_array<std::string_view>({
    "greenhouse", "lever", "ashby", "workable", "workday", "smartrecruiters", "recruitee",
    "gupy", "solides", "inhire", "quickin", "recrutei", "teamtailor",
});

constexpr size_t kMaxSlugBytes = 200;
constexpr size_t kMaxCompanyRunes = 120;

// Control characters of the Latin-1 range, and the replacement character
// (which is also what an invalid byte decodes to).
bool refusedRune(char32_t r) {
  return r <= 0x1F || (r >= 0x7F && r <= 0x9F) || r == base::kRuneError;
}

bool holdsRefusedRune(std::string_view s) {
  for (const base::RuneAt& r : base::Runes(s)) {
    if (refusedRune(r.rune)) return true;
  }
  return false;
}

const base::Regex& careerPageName() {
  static const base::Regex re = base::Regex::MustCompile("^[a-z0-9][a-z0-9-]*$");
  return re;
}

}  // namespace

std::span<const std::string_view> learnableSources() { return kLearnableSources; }

bool isLearnableSource(std::string_view source) {
  return std::find(kLearnableSources.begin(), kLearnableSources.end(), source) !=
         kLearnableSources.end();
}

base::Status ValidLearnedBoard(std::string_view source, std::string_view slug,
                               std::string_view company) {
  if (!isLearnableSource(source)) {
    return base::Fail(base::Errorf("ats: %q boards are not one company's", source));
  }
  // Padding must be refused here because ParseWorkdaySlug accepts it. The slug limit counts bytes,
  // the company limit below counts characters.
  if (slug.empty() || slug.size() > kMaxSlugBytes || base::TrimSpace(slug) != slug ||
      holdsRefusedRune(slug)) {
    return base::Fail(ErrInvalidBoardSlug);
  }
  if (!base::ValidUTF8(company) || base::RuneCount(company) > kMaxCompanyRunes ||
      holdsRefusedRune(company)) {
    return base::Fail(ErrInvalidCompanyName);
  }
  if (source == "solides") {
    if (!careerPageName().Match(slug)) return base::Fail(ErrInvalidSolidesPage);
    return base::Ok();
  }
  if (source == "workday") {
    // TRY passes the parse error on to the caller. The parsed parts are dropped: the slug is
    // checked, not rewritten.
    TRY(ParseWorkdaySlug(slug));
    return base::Ok();
  }
  if (source == "gupy") {
    if (!careerPageName().Match(slug)) return base::Fail(ErrInvalidGupyPage);
    if (base::TrimSpace(company).empty()) return base::Fail(ErrGupyBoardUnnamed);
    return base::Ok();
  }
  static const base::Regex kSlug = base::Regex::MustCompile("^[A-Za-z0-9][A-Za-z0-9 ._-]*$");
  if (!kSlug.Match(slug)) return base::Fail(ErrInvalidBoardSlug);
  return base::Ok();
}

std::optional<jobs::Board> LearnBoard(const jobs::Job& job, const BoardLinkReader& read_link) {
  std::string company = base::CollapseSpace(job.Company);
  // A failed check is not final: the posting's links still get their turn.
  if (isLearnableSource(job.Source) && !job.BoardSlug.empty() &&
      ValidLearnedBoard(job.Source, job.BoardSlug, company)) {
    return jobs::Board{job.Source, job.BoardSlug, company};
  }
  if (!read_link) return std::nullopt;
  for (const std::string* link : {&job.ApplyURL, &job.URL}) {
    if (link->empty()) continue;
    std::optional<jobs::Board> found = read_link(*link);
    if (!found || found->Source == "gupy" || !isLearnableSource(found->Source)) continue;
    if (ValidLearnedBoard(found->Source, found->Slug, company)) {
      // The name the reader found is ignored in favour of the posting's, the one validated above.
      return jobs::Board{found->Source, found->Slug, company};
    }
  }
  return std::nullopt;
}

}  // namespace kestrova::ats
