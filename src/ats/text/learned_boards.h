#pragma once
// Learned boards: the employer boards that the user's own postings point
// to. Only a board that belongs to one company may be learned, and a board
// is checked before it is stored or sent.
//
//   auto board = ats::LearnBoard(job, [](std::string_view link) { ... });
//   if (board) sightings.push_back({*board, job.Title, job.Location});
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "jobs/job.h"

namespace kestrova::ats {

inline const base::Error ErrInvalidBoardSlug = base::Error::New("ats: invalid board slug");
inline const base::Error ErrInvalidCompanyName = base::Error::New("ats: invalid company name");
inline const base::Error ErrInvalidSolidesPage =
    base::Error::New("ats: invalid solides career page");
inline const base::Error ErrInvalidGupyPage = base::Error::New("ats: invalid gupy career page");
inline const base::Error ErrGupyBoardUnnamed =
    base::Error::New("ats: a gupy board needs its career page's name");

// The 13 sources whose boards each belong to one company, in a fixed order.
std::span<const std::string_view> learnableSources();
bool isLearnableSource(std::string_view source);

// Ok, or the first check the board fails: a source that is not learnable
// ("ats: %q boards are not one company's"), a slug that is empty, over 200
// bytes, padded with white space or holding a control character or U+FFFD,
// a company over 120 characters, holding such characters or not UTF-8, and
// the slug grammar of the source (a Sólides or Gupy career-page name, a
// Workday slug, or letters, digits, " ", ".", "_" and "-" for the others).
// A Gupy board also needs a company.
base::Status ValidLearnedBoard(std::string_view source, std::string_view slug,
                               std::string_view company);

// Reads a posting's link as a board address: the board's source and slug,
// or nullopt when the address is no known board's. The board side's link
// resolver serves here; an empty function reads no link.
using BoardLinkReader = std::function<std::optional<jobs::Board>(std::string_view address)>;

// The learnable board a posting shows, with the posting's company (white
// space collapsed): its own board when its source is learnable, else the
// board its apply link or, failing that, its link resolves to (never a Gupy
// board, whose career-page name a link does not tell). nullopt when none.
std::optional<jobs::Board> LearnBoard(const jobs::Job& job, const BoardLinkReader& read_link);

}  // namespace kestrova::ats
