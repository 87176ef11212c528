// The Recruitee reader: one GET of a company's offers on its own careers host.
#include "ats/boards/recruitee.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ats/boards/client.h"
#include "ats/boards/posting_list.h"
#include "ats/boards/reader_util.h"
#include "ats/text/html_text.h"
#include "ats/text/normalize.h"
#include "ats/text/work_mode.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

struct recruiteeLocation {
  std::string city;
  std::string state;
  std::string country;
};
KESTROVA_JSON(recruiteeLocation, M("city", &Self::city), M("state", &Self::state),
              M("country", &Self::country))

struct recruiteeSalary {
  // Lenient numbers: a board may send an amount as a number, a numeric string or null, and
  // anything unreadable becomes 0.
  flexNumber min;
  flexNumber max;
  std::string period;
  std::string currency;
};
KESTROVA_JSON(recruiteeSalary, M("min", &Self::min), M("max", &Self::max),
              M("period", &Self::period), M("currency", &Self::currency))

struct recruiteeOffer {
  int64_t id = 0;
  std::string title;
  std::string status;
  std::string company_name;
  std::string description;
  std::string requirements;
  std::string location;
  std::string city;
  std::string state_name;
  std::string country;
  bool remote = false;
  bool hybrid = false;
  bool on_site = false;
  std::string department;
  std::string employment_type_code;
  std::string published_at;
  std::string created_at;
  std::string careers_url;
  std::string careers_apply_url;
  // When this list yields a place it takes precedence over the single location, city, state_name
  // and country members above.
  std::vector<recruiteeLocation> locations;
  recruiteeSalary salary;

  // A posting that lost a member of an unexpected type and has no id (the id
  // may have been that member) is left out.
  bool keepDamaged() const { return id != 0; }
};
KESTROVA_JSON(recruiteeOffer, M("id", &Self::id), M("title", &Self::title),
              M("status", &Self::status), M("company_name", &Self::company_name),
              M("description", &Self::description), M("requirements", &Self::requirements),
              M("location", &Self::location), M("city", &Self::city),
              M("state_name", &Self::state_name), M("country", &Self::country),
              M("remote", &Self::remote), M("hybrid", &Self::hybrid),
              M("on_site", &Self::on_site), M("department", &Self::department),
              M("employment_type_code", &Self::employment_type_code),
              M("published_at", &Self::published_at), M("created_at", &Self::created_at),
              M("careers_url", &Self::careers_url),
              M("careers_apply_url", &Self::careers_apply_url),
              M("locations", &Self::locations), M("salary", &Self::salary))

struct recruiteeResponse {
  // The list type lets one odd offer fail without losing the rest; keepDamaged decides whether an
  // offer that lost a member stays.
  postingList<recruiteeOffer> offers;
};
KESTROVA_JSON(recruiteeResponse, M("offers", &Self::offers))

const base::Regex& companyPattern() {
  // Lower-case only, so callers have to lower-case first. A dot, slash or colon never matches,
  // which keeps the company to a single host label. The static is compiled once, on first use.
  static const base::Regex re = base::Regex::MustCompile("^[a-z0-9][a-z0-9-]*$");
  return re;
}

// Joins the places of an offer with "; ", as in "Berlin, Germany; Lisbon, Portugal". An entry
// whose parts are all blank adds nothing, so no stray separators appear.
std::string recruiteePlaces(const recruiteeOffer& o) {
  std::vector<std::string> places;
  for (const recruiteeLocation& l : o.locations) {
    std::string p = joinPlace({l.city, l.state, l.country});
    if (!p.empty()) places.push_back(std::move(p));
  }
  // Falls back to the offer's own members, the ready-made location first and the assembled one
  // second. If both are blank, the one empty entry joins to an empty text.
  if (places.empty()) {
    places.push_back(firstNonEmpty({o.location, joinPlace({o.city, o.state_name, o.country})}));
  }
  return base::Join(places, "; ");
}

std::string recruiteeDescription(const recruiteeOffer& o) {
  std::string d = HTMLToText(o.description);
  std::string r = HTMLToText(o.requirements);
  if (r.empty()) return d;
  // Trimming matters when the description is empty: the blank line in front goes, and the text
  // starts with "Requirements".
  return base::TrimSpace(d + "\n\nRequirements\n" + r);
}

// A work mode only when exactly one of the three flags is set.
std::string recruiteeModeField(const recruiteeOffer& o) {
  if (o.remote && !o.hybrid && !o.on_site) return "remote";
  if (o.hybrid && !o.remote && !o.on_site) return "hybrid";
  if (o.on_site && !o.remote && !o.hybrid) return "onsite";
  return "";
}

// Turns the raw salary into whole amounts, or into nothing when neither end is above zero.
std::optional<jobs::Compensation> recruiteePay(const recruiteeSalary& s) {
  // An amount that no whole number can hold counts as absent.
  auto usable = [](double v) { return truncAmount(v) ? v : 0.0; };
  // Both ends are filtered before they are compared. A max of 1e300 left in place would win the
  // comparison below and then not fit.
  double min = usable(s.min.value);
  double max = usable(s.max.value);
  if (!(max > 0) && !(min > 0)) return std::nullopt;
  jobs::Compensation c;
  c.Min = truncAmount(min).value_or(0);
  // Keeps Max from falling below Min. With only a min of 300 the result is 300 to 300; with only a
  // max of 250 it is 0 to 250.
  c.Max = truncAmount(std::max(min, max)).value_or(0);
  c.Currency = base::ToUpper(s.currency);
  c.Interval = normInterval(s.period);
  return c;
}

}  // namespace

// The first match wins, so the order is part of the result: "fulltime_internship" is "Full-time",
// because the two prefixes are tried before the words found anywhere in the code. Matching is
// case-sensitive, and an empty code stays empty.
std::string recruiteeEmployment(std::string_view code) {
  if (code.starts_with("fulltime")) return "Full-time";
  if (code.starts_with("parttime")) return "Part-time";
  if (code.find("intern") != std::string_view::npos) return "Internship";
  if (code.find("freelance") != std::string_view::npos ||
      code.find("contract") != std::string_view::npos) {
    return "Contract";
  }
  if (code.find("temporary") != std::string_view::npos) return "Temporary";
  return std::string(code);
}

base::Result<std::vector<jobs::Job>> Client::fetchRecruitee(const base::Context& ctx,
                                                            const jobs::Board& board) {
  const std::string src(jobs::SourceRecruitee);
  // The company names a host of its own, so only a plain host label may
  // become part of the address.
  std::string company = base::ToLower(base::TrimSpace(board.Slug));
  // A slug such as "Acme " passes, since it was trimmed and lower-cased above. The error quotes
  // the slug as the board has it, which is easier to find in a configuration.
  if (!companyPattern().FullMatch(company)) {
    return base::Fail(base::Errorf("ats: recruitee company %q is not valid", board.Slug));
  }
  // The company is passed for the host, not for the path; the path is the same for every company.
  std::string url = hostBase(src, company, company) + "/api/offers/";
  recruiteeResponse resp;
  // A failed request or an undecodable answer ends the call here, before any posting is built.
  TRY(getJSON(ctx, url, resp));

  std::vector<jobs::Job> out;
  // An upper bound: offers that are not published are skipped below.
  out.reserve(resp.offers.size());
  for (const recruiteeOffer& o : resp.offers) {
    // An offer without a status is kept; only a status that is present and differs from
    // "published" excludes it.
    if (!o.status.empty() && o.status != "published") continue;
    // The ID keeps the board slug as the board has it, not the host form.
    jobs::Job j = boardPosting(src, board.Slug, std::to_string(o.id));
    // The configured name comes first, then the offer's own, and the slug is the last resort, so
    // the company is not left blank while the slug has text.
    j.Company = firstNonEmpty({board.Company, o.company_name, board.Slug});
    j.Title = base::TrimSpace(o.title);
    j.Location = recruiteePlaces(o);
    j.Department = base::TrimSpace(o.department);
    j.EmploymentType = recruiteeEmployment(o.employment_type_code);
    j.DescriptionText = recruiteeDescription(o);
    j.URL = o.careers_url;
    // Without an address for applying, the offer's page serves for both links.
    j.ApplyURL = firstNonEmpty({o.careers_apply_url, o.careers_url});
    // The creation date stands in only when the offer has no publication date.
    j.PostedAt = parseTime(firstNonEmpty({o.published_at, o.created_at}));
    // Needs j.Location and j.Title, so it must come after both are set. The flags give the first
    // hint, which is empty when they contradict each other or none is set.
    j.WorkMode = InferWorkMode(recruiteeModeField(o), {j.Location, j.Title});
    j.Compensation = recruiteePay(o.salary);
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace kestrova::ats
