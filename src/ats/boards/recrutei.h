#pragma once
// The Recrutei reader's records and helpers. A Recrutei board is a career
// site, optionally with a second segment ("acme" or "acme/ti"); its listing
// holds summaries only, completed per posting by recruteiDetails.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ats/boards/posting_list.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"

namespace kestrova::ats {

// The public host of the vacancy pages (default of Client::LinkHosts
// "recrutei").
inline constexpr std::string_view kRecruteiJobsHost = "jobs.recrutei.com.br";

struct recruteiListing {
  int64_t id = 0;
  std::string title;
  int64_t remote = 0;
  std::string regime;
  std::string salary;
  std::string department;
  std::string company_name;
  base::json::Raw location;
  std::string public_link;
  std::string slug;
};
KESTROVA_JSON(recruteiListing, M("id", &Self::id), M("title", &Self::title),
              M("remote", &Self::remote), M("regime", &Self::regime), M("salary", &Self::salary),
              M("department", &Self::department), M("company_name", &Self::company_name),
              M("location", &Self::location), M("public_link", &Self::public_link),
              M("slug", &Self::slug))

struct recruteiGroup {
  std::string department;
  postingList<recruteiListing> items;
};
KESTROVA_JSON(recruteiGroup, M("department", &Self::department), M("items", &Self::items))

struct recruteiListData {
  int64_t total = 0;
  postingList<recruteiGroup> vacancies;
};
KESTROVA_JSON(recruteiListData, M("total", &Self::total), M("vacancies", &Self::vacancies))

struct recruteiList {
  recruteiListData data;
};
KESTROVA_JSON(recruteiList, M("data", &Self::data))

struct recruteiRegime {
  std::string description;
};
KESTROVA_JSON(recruteiRegime, M("description", &Self::description))

struct recruteiDetail {
  int64_t id = 0;
  std::string title;
  std::string description;
  std::string benefits;
  std::string skills;
  std::string published_at;
  int64_t remote = 0;
  std::string city;
  std::string state;
  std::string country;
  int64_t vacancy_status_id = 0;
  bool expired = false;
  std::string expired_at;
  std::string public_link;
  std::string recruitment_type;
  std::optional<recruteiRegime> regime;
  std::optional<int64_t> show_location;
};
KESTROVA_JSON(recruteiDetail, M("id", &Self::id), M("title", &Self::title),
              M("description", &Self::description), M("benefits", &Self::benefits),
              M("skills", &Self::skills), M("published_at", &Self::published_at),
              M("remote", &Self::remote), M("city", &Self::city), M("state", &Self::state),
              M("country", &Self::country), M("vacancy_status_id", &Self::vacancy_status_id),
              M("expired", &Self::expired), M("expired_at", &Self::expired_at),
              M("public_link", &Self::public_link),
              M("recruitment_type", &Self::recruitment_type), M("regime", &Self::regime),
              M("show_location", &Self::show_location))

// The career site and the second segment ("" when none) of a board slug;
// each a letter or digit followed by letters, digits, "_" and "-", else
// "ats: recrutei career site %q is not valid".
base::Result<std::pair<std::string, std::string>> recruteiBoard(std::string_view slug);

// The listing item as a Job, or nullopt when its id is not positive or its
// title is blank. `host` is the public vacancy host.
std::optional<jobs::Job> recruteiPosting(std::string_view site, std::string_view company,
                                         const recruteiListing& item,
                                         std::string_view host = kRecruteiJobsHost);

// The address, trimmed, when it is the public https page of this vacancy on
// `host` ("/{site}/vacancy/{id}" with an optional "-tail"), else "".
std::string recruteiPublicLink(std::string_view address, int64_t id,
                               std::string_view host = kRecruteiJobsHost);

// The place: a Brazilian place when the country is empty or Brazil, else
// the city, state and country joined.
std::string recruteiPlace(std::string_view city, std::string_view state, std::string_view country);

// The work mode of a Recrutei "remote" code: 0 onsite, 1 and 2 remote, 3
// hybrid, anything else "unknown".
std::string recruteiWorkMode(int64_t code);

// A Recrutei date: "25/03/2025 14:30:00" or "25/03/2025" in Brasília time
// (UTC-3), else the shared date forms; in UTC, the zero time when nothing
// reads.
base::Time recruteiTime(std::string_view text);

}  // namespace kestrova::ats
