#pragma once
// The Sólides reader's records and helpers. A Sólides board is a company's
// vacancies site (the slug is its subdomain) or a search across the whole
// service (the slug is a query string with q, city, state and remote).
// solidesEmployment, solidesJobID and IsSolidesHost serve other readers and
// link resolution too.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ats/boards/posting_list.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"

namespace kestrova::ats {

// Public hosts (defaults of Client::LinkHosts "solides" and "rhgestor"): the
// domain whose subdomains are the companies' vacancies sites, and the domain
// of the service's applicant-tracking product that some postings link to.
inline constexpr std::string_view kSolidesVacancyDomain = "vagas.solides.com.br";
inline constexpr std::string_view kRHGestorDomain = "rhgestor.com.br";

struct SolidesSearch {
  std::string Q;      // the search words (required)
  std::string City;   // optional; needs State
  std::string State;  // a two-letter code (UF), upper-cased
  bool Remote = false;

  // The value of the "locations" query key, or "" when no state is given:
  // "são paulo-sp,sao paulo-sp" for São Paulo in SP, "RJ" for a state alone.
  std::string locations() const;
};

struct solidesNamed {
  std::string name;
};
KESTROVA_JSON(solidesNamed, M("name", &Self::name))

struct solidesPlace {
  std::string name;
  std::string code;
};
KESTROVA_JSON(solidesPlace, M("name", &Self::name), M("code", &Self::code))

struct solidesAddress {
  std::optional<solidesPlace> country;
};
KESTROVA_JSON(solidesAddress, M("country", &Self::country))

struct solidesSalary {
  bool showRangeToApplicant = false;
  double initialRange = 0;
  double finalRange = 0;
};
KESTROVA_JSON(solidesSalary, M("showRangeToApplicant", &Self::showRangeToApplicant),
              M("initialRange", &Self::initialRange), M("finalRange", &Self::finalRange))

struct solidesDate {
  std::string due;
  bool show = false;
};
KESTROVA_JSON(solidesDate, M("due", &Self::due), M("show", &Self::show))

struct solidesPublisher {
  std::string redirectUrl;
};
KESTROVA_JSON(solidesPublisher, M("redirectUrl", &Self::redirectUrl))

struct solidesJob {
  base::json::Raw id;
  std::string title;
  std::string description;
  std::string companyName;
  std::string slug;
  std::string currentState;
  std::string type;
  bool isHiddenJob = false;
  bool isDisabled = false;
  bool homeOffice = false;
  std::string jobType;
  std::optional<solidesNamed> city;
  std::optional<solidesPlace> state;
  std::optional<solidesAddress> address;
  std::optional<solidesSalary> salary;
  std::vector<solidesNamed> recruitmentContractType;
  std::vector<solidesNamed> hardSkills;
  std::string createdAt;
  std::optional<solidesDate> date;
  std::map<std::string, solidesPublisher> publishers;
};
KESTROVA_JSON(solidesJob, M("id", &Self::id), M("title", &Self::title),
              M("description", &Self::description), M("companyName", &Self::companyName),
              M("slug", &Self::slug), M("currentState", &Self::currentState),
              M("type", &Self::type), M("isHiddenJob", &Self::isHiddenJob),
              M("isDisabled", &Self::isDisabled), M("homeOffice", &Self::homeOffice),
              M("jobType", &Self::jobType), M("city", &Self::city), M("state", &Self::state),
              M("address", &Self::address), M("salary", &Self::salary),
              M("recruitmentContractType", &Self::recruitmentContractType),
              M("hardSkills", &Self::hardSkills), M("createdAt", &Self::createdAt),
              M("date", &Self::date), M("publishers", &Self::publishers))

struct solidesResponse {
  int64_t currentPage = 0;
  int64_t totalPages = 0;
  int64_t count = 0;
  postingList<solidesJob> data;
};
KESTROVA_JSON(solidesResponse, M("currentPage", &Self::currentPage),
              M("totalPages", &Self::totalPages), M("count", &Self::count),
              M("data", &Self::data))

// Whether the board slug (trimmed) is a search: it holds "=".
bool IsSolidesSearch(std::string_view slug);

// The search a search slug holds, or the exact error for a slug outside its
// grammar (unknown key, no q, too long, control characters, a city list, a
// state that is no two-letter code, a city without its state).
base::Result<SolidesSearch> ParseSolidesSearch(std::string_view slug);

// The link hosts a Sólides posting is read with.
struct solidesHosts {
  std::string vacancies{kSolidesVacancyDomain};
  std::string rhgestor{kRHGestorDomain};
};

// The posting as a Job, or nullopt when it is dropped: no title, id or valid
// company subdomain; another company's posting on a career page (career_slug
// set); hidden, disabled, not in progress or internal; past its shown
// deadline by more than a day; or without a usable address.
std::optional<jobs::Job> solidesPosting(std::string_view career_slug, std::string_view company,
                                        const base::Time& now, const solidesJob& job,
                                        const solidesHosts& hosts = {});

// The posting id from the raw JSON "id": a JSON string, or a JSON number
// that is a whole number above 0; "" for anything else and for ids not of
// the form "^[A-Za-z0-9_-]{1,64}$".
std::string solidesJobID(const base::json::Raw& id);

// The posting's address: the company's vacancies page for a numeric id, else
// the RH Gestor link it publishes (https, no user information, on that
// domain), else "".
std::string solidesLink(std::string_view board_slug, std::string_view id, const solidesJob& job,
                        const solidesHosts& hosts = {});

// The pay shown to applicants, in BRL per month; nullopt when hidden or
// when no positive range reads.
std::optional<jobs::Compensation> solidesPay(const solidesJob& job);

// The employment type a Brazilian contract text names ("CLT", "Estágio",
// "PJ", ...), or "".
std::string solidesEmployment(std::string_view contract);

// Whether the host is one company's vacancies site: one label before the
// vacancies domain (normHost first, so capitals and a trailing dot count).
bool IsSolidesHost(std::string_view host, std::string_view domain = kSolidesVacancyDomain);

}  // namespace kestrova::ats
