#pragma once
// The Quickin reader's records and helpers. A Quickin board is a company's
// public career site, named by its slug; the listing pages hold complete
// postings.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ats/boards/reader_util_b.h"
#include "ats/boards/posting_list.h"
#include "base/errors.h"
#include "base/json.h"
#include "jobs/job.h"

namespace kestrova::ats {

// The public host of the career sites postings link to (default of
// Client::LinkHosts "quickin").
inline constexpr std::string_view kQuickinCareerHost = "jobs.quickin.io";

struct quickinNamed {
  std::string name;
};
KESTROVA_JSON(quickinNamed, M("name", &Self::name))

struct quickinJob {
  std::string _id;
  std::string publicate;
  std::string title;
  std::string description;
  std::string requirements;
  std::string benefits;
  std::string city;
  std::string region;
  std::string country;
  std::string workplace_type;
  std::string created_at;
  std::optional<quickinNamed> contract_id;
  std::optional<quickinNamed> company_id;
  flexNumber remuneration;
  std::string remuneration_period;
  std::string currency;
};
KESTROVA_JSON(quickinJob, M("_id", &Self::_id), M("publicate", &Self::publicate),
              M("title", &Self::title), M("description", &Self::description),
              M("requirements", &Self::requirements), M("benefits", &Self::benefits),
              M("city", &Self::city), M("region", &Self::region), M("country", &Self::country),
              M("workplace_type", &Self::workplace_type), M("created_at", &Self::created_at),
              M("contract_id", &Self::contract_id), M("company_id", &Self::company_id),
              M("remuneration", &Self::remuneration),
              M("remuneration_period", &Self::remuneration_period),
              M("currency", &Self::currency))

struct quickinResponse {
  postingList<quickinJob> docs;
  int64_t page = 0;
  int64_t pages = 0;
  int64_t total = 0;
};
KESTROVA_JSON(quickinResponse, M("docs", &Self::docs), M("page", &Self::page),
              M("pages", &Self::pages), M("total", &Self::total))

// The career-site slug trimmed and lower-cased; it must be a letter or digit
// followed by letters, digits, "_", "." and "-", else
// "ats: quickin career site %q is not valid".
base::Result<std::string> quickinBoardSlug(std::string_view slug);

// The entry as a Job, or nullopt when it is no usable posting (an id that is
// not 24 hexadecimal digits, an empty title, a status other than "" or
// "published"). `host` is the career-site host of the posting links.
std::optional<jobs::Job> quickinPosting(std::string_view slug, std::string_view company,
                                        const quickinJob& entry,
                                        std::string_view host = kQuickinCareerHost);

// The place of a Quickin posting: a Brazilian place (city, state name,
// "Brazil") when the country is empty or Brazil, else the city, the region
// and the country's English display name.
std::string quickinLocation(std::string_view city, std::string_view region,
                            std::string_view country);

// A city or region without a trailing Brazilian state code written in
// capitals ("Campinas - SP", "Campinas/SP" -> "Campinas"); a text that is a
// state code itself comes back upper-cased. The result is re-cased by
// solidesCityName.
std::string stripUF(std::string_view text);

}  // namespace kestrova::ats
