#pragma once
// The board-knowledge records that travel to and from the backend: the
// learned boards reported to it, the board-picks request built from the
// profile, and the answers of the board report and the board search. The
// board-picks answer and one picked board are in ats/picks.h.
//
// JSON: members in the order declared; only the members marked OmitEmpty
// are left out when empty (or false, or 0).
//
//   ats::BoardReportsRequest body{.Boards = {{"greenhouse", "acme", "Acme"}}};
//   // {"boards":[{"source":"greenhouse","slug":"acme","company":"Acme"}]}
#include <cstdint>
#include <string>
#include <vector>

#include "ats/text/picks.h"
#include "base/errors.h"
#include "base/json.h"
#include "jobs/job.h"

namespace kestrova::ats {

// One learned board as reported to the backend.
struct BoardReport {
  std::string Source{};                  // the source key ("greenhouse", "lever", ...)
  std::string Slug{};                    // the board slug
  std::string Company{};                 // the company name
  std::vector<std::string> Families{};   // at most 6 title-family keys
  std::vector<std::string> Countries{};  // at most 8 lower-case two-letter country codes

  // The report's source, slug and company.
  jobs::Board Board() const;

  // Cleans the report in place: source trimmed and lower-cased, slug
  // trimmed, company with white space collapsed. Then the validation of
  // ValidLearnedBoard, whose error is returned with the lists left as they
  // were; a valid report keeps at most 6 known family keys and 8 known
  // country codes, trimmed, lower-cased and without repeats.
  base::Status Normalize();
};
KESTROVA_JSON(BoardReport,
    M("source", &Self::Source),
    M("slug", &Self::Slug),
    M("company", &Self::Company),
    M("families", &Self::Families, OmitEmpty),
    M("countries", &Self::Countries, OmitEmpty))

// The body posted to "/v1/boards/reports".
struct BoardReportsRequest {
  std::vector<BoardReport> Boards{};
};
KESTROVA_JSON(BoardReportsRequest, M("boards", &Self::Boards))

// The backend's answer to a board report: how many boards it took and how
// many it turned down.
struct BoardReportsResponse {
  int64_t Accepted = 0;
  int64_t Rejected = 0;

  friend bool operator==(const BoardReportsResponse&, const BoardReportsResponse&) = default;
};
KESTROVA_JSON(BoardReportsResponse,
    M("accepted", &Self::Accepted),
    M("rejected", &Self::Rejected))

// A learned board as the board-picks request carries it.
struct PickLearned {
  std::string Source{};
  std::string Slug{};
  std::string Company{};
  std::vector<std::string> Families{};
  std::vector<std::string> Countries{};
  int64_t Jobs = 0;  // the user's postings seen on the board

  // The entry's source, slug and company.
  jobs::Board Board() const;
};
KESTROVA_JSON(PickLearned,
    M("source", &Self::Source),
    M("slug", &Self::Slug),
    M("company", &Self::Company, OmitEmpty),
    M("families", &Self::Families, OmitEmpty),
    M("countries", &Self::Countries, OmitEmpty),
    M("jobs", &Self::Jobs, OmitEmpty))

// The body posted to "/v1/boards/picks": a short summary of the profile,
// the user's searches and the boards learned from the user's postings.
// Every member is left out when empty or false.
struct PicksRequest {
  std::vector<std::string> TargetRoles{};  // at most 20, each at most 300 bytes
  std::string Headline{};                  // at most 600 bytes
  std::vector<std::string> Titles{};       // at most 2, each at most 300 bytes
  std::vector<std::string> Skills{};       // at most 200, each at most 100 bytes
  std::vector<std::string> Countries{};    // at most 60 known lower-case codes
  bool Remote = false;
  std::vector<std::string> Searches{};     // at most 50 distinct texts of 1..1000 bytes
  std::vector<PickLearned> Learned{};      // at most 1000, distinct by source and slug

  // Caps and cleans the request in place, to the limits above. Texts are
  // cut at a character boundary, never trimmed; over-long searches and
  // learned boards that fail validation are dropped; a negative job count
  // becomes 0. Never fails.
  void Normalize();
};
KESTROVA_JSON(PicksRequest,
    M("targetRoles", &Self::TargetRoles, OmitEmpty),
    M("headline", &Self::Headline, OmitEmpty),
    M("titles", &Self::Titles, OmitEmpty),
    M("skills", &Self::Skills, OmitEmpty),
    M("countries", &Self::Countries, OmitEmpty),
    M("remote", &Self::Remote, OmitEmpty),
    M("searches", &Self::Searches, OmitEmpty),
    M("learned", &Self::Learned, OmitEmpty))

// The answer of "/v1/boards/search": the boards the backend found.
struct BoardSearchResponse {
  std::vector<PickedBoard> Boards{};
};
KESTROVA_JSON(BoardSearchResponse, M("boards", &Self::Boards))

}  // namespace kestrova::ats
