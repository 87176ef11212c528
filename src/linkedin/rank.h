#pragma once
// Recruiter ranking: the people of a company's people search scored as
// recruiters to contact, best first, each point with a short reason.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "linkedin/people.h"

namespace kestrova::linkedin {

struct Ranked {
  linkedin::Person Person;
  int64_t Score = 0;
  std::vector<std::string> Reasons;
  bool Low = false;
  std::string Title;  // "recruiter", "possible" or "other"
  bool Technical = false;
  bool Uncertain = false;
};
KESTROVA_JSON(Ranked, Embed(&Self::Person), M("score", &Self::Score), M("reasons", &Self::Reasons),
              M("low", &Self::Low), M("title", &Self::Title), M("technical", &Self::Technical),
              M("uncertain", &Self::Uncertain))

struct RankInput {
  std::string City;
  std::string Country;
  std::string Region;
  std::string Keywords;
};

// The people scored and sorted, highest score first (ties keep their order).
std::vector<Ranked> Rank(const std::vector<Person>& people, const RankInput& in);
// ("recruiter" | "possible" | "other", names a technical area).
std::pair<std::string, bool> RecruiterTitle(std::string_view headline);
// (the keywords name recruiting, they name a technical area).
std::pair<bool, bool> TitleQueryConcepts(std::string_view query);
// Lower case, accents dropped, every character but letters and digits a
// blank, blanks collapsed.
std::string foldText(std::string_view text);
// (first part, last part) of "City, State, Country".
std::pair<std::string, std::string> SplitLocation(std::string_view location);
// "1 word" or "N words".
std::string plural(int64_t count, std::string_view word);

}  // namespace kestrova::linkedin
