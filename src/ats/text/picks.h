#pragma once
// The backend's board-picks answer, kept whole in the store's picks cache.
// The request and the other board-knowledge records are in
// ats/board_records.h.
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "jobs/job.h"

namespace kestrova::ats {

// One board of an answer.
struct PickedBoard {
  std::string Source{};
  std::string Slug{};
  std::string Company{};
  std::string Industry{};  // left out when empty
  std::string Found{};     // left out when empty

  // The board's source, slug and company.
  jobs::Board Board() const { return jobs::Board{Source, Slug, Company}; }
};
KESTROVA_JSON(PickedBoard, M("source", &Self::Source), M("slug", &Self::Slug),
              M("company", &Self::Company), M("industry", &Self::Industry, OmitEmpty),
              M("found", &Self::Found, OmitEmpty))

struct PicksResponse {
  std::vector<std::string> Families{};
  std::vector<PickedBoard> Boards{};
  std::vector<PickedBoard> Learned{};
  std::vector<std::string> Queries{};
  std::map<std::string, std::vector<jobs::Board>> Companions{};  // left out when empty
  std::string ClassifierVersion{};
};
KESTROVA_JSON(PicksResponse, M("families", &Self::Families), M("boards", &Self::Boards),
              M("learned", &Self::Learned), M("queries", &Self::Queries),
              M("companions", &Self::Companions, OmitEmpty),
              M("classifierVersion", &Self::ClassifierVersion))

}  // namespace kestrova::ats
