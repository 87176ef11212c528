// The Ashby reader: one GET of a company's whole job board, pay included.
#include <string>
#include <vector>

#include "ats/boards/client.h"
#include "ats/boards/posting_list.h"
#include "ats/text/html_text.h"
#include "ats/text/normalize.h"
#include "ats/text/work_mode.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

// One pay component of a posting. Both bounds are optional, so a missing amount stays distinct
// from zero; ashbyPay skips a component without a maximum but accepts one without a minimum.
struct ashbyComp {
  std::string compensationType;
  std::string interval;
  std::string currencyCode;
  std::optional<double> minValue;
  std::optional<double> maxValue;
};
KESTROVA_JSON(ashbyComp, M("compensationType", &Self::compensationType),
              M("interval", &Self::interval), M("currencyCode", &Self::currencyCode),
              M("minValue", &Self::minValue), M("maxValue", &Self::maxValue))

struct ashbyTier {
  std::vector<ashbyComp> components;
};
KESTROVA_JSON(ashbyTier, M("components", &Self::components))

struct ashbyCompensation {
  // Tried first by ashbyPay; the components of the tiers are looked at only when none of these is
  // a usable salary.
  std::vector<ashbyComp> summaryComponents;
  std::vector<ashbyTier> compensationTiers;
};
KESTROVA_JSON(ashbyCompensation, M("summaryComponents", &Self::summaryComponents),
              M("compensationTiers", &Self::compensationTiers))

struct ashbyLocation {
  std::string location;
};
KESTROVA_JSON(ashbyLocation, M("location", &Self::location))

struct ashbyJob {
  std::string id;
  std::string title;
  std::string department;
  std::string team;
  std::string employmentType;
  std::string location;
  std::vector<ashbyLocation> secondaryLocations;
  // Starts false, so a posting whose flag was not set by decoding is handled as unlisted and is
  // not returned by fetchAshby.
  bool isListed = false;
  bool isRemote = false;
  std::string workplaceType;
  std::string jobUrl;
  std::string applyUrl;
  std::string descriptionPlain;
  std::string publishedAt;
  std::optional<ashbyCompensation> compensation;

  // A posting that lost a member of an unexpected type and has no id (the id
  // may have been that member) is left out.
  bool keepDamaged() const { return !id.empty(); }
};
KESTROVA_JSON(ashbyJob, M("id", &Self::id), M("title", &Self::title),
              M("department", &Self::department), M("team", &Self::team),
              M("employmentType", &Self::employmentType), M("location", &Self::location),
              M("secondaryLocations", &Self::secondaryLocations), M("isListed", &Self::isListed),
              M("isRemote", &Self::isRemote), M("workplaceType", &Self::workplaceType),
              M("jobUrl", &Self::jobUrl), M("applyUrl", &Self::applyUrl),
              M("descriptionPlain", &Self::descriptionPlain),
              M("publishedAt", &Self::publishedAt), M("compensation", &Self::compensation))

struct ashbyResponse {
  postingList<ashbyJob> jobs;
};
KESTROVA_JSON(ashbyResponse, M("jobs", &Self::jobs))

std::string ashbyEmployment(const std::string& t) {
  // The match is exact and case-sensitive. An unknown type gives "", which lets fetchAshby fall
  // back to the board's own word: "FullTime" becomes "Full-time", while "Freelance" stays
  // "Freelance".
  if (t == "FullTime") return "Full-time";
  if (t == "PartTime") return "Part-time";
  if (t == "Intern") return "Internship";
  if (t == "Contract") return "Contract";
  if (t == "Temporary") return "Temporary";
  return "";
}

// Gives the first usable salary component and never merges several. With a summary that holds only
// an "Equity" component and a tier with a "Salary" of 90000 to 120000, the tier's range is
// returned.
std::optional<jobs::Compensation> ashbyPay(const ashbyJob& job) {
  if (!job.compensation) return std::nullopt;
  // Pointers into `job`, not copies: they stay valid because the posting is not changed while this
  // function runs.
  std::vector<const ashbyComp*> candidates;
  for (const ashbyComp& c : job.compensation->summaryComponents) candidates.push_back(&c);
  for (const ashbyTier& t : job.compensation->compensationTiers) {
    for (const ashbyComp& c : t.components) candidates.push_back(&c);
  }
  for (const ashbyComp* c : candidates) {
    if (c->compensationType != "Salary" || !c->maxValue) continue;
    // A maximum that is not a finite, representable number counts as absent.
    std::optional<int64_t> max = truncAmount(*c->maxValue);
    // Written as !(x > 0) rather than x <= 0 so that NaN, for which every ordered comparison is
    // false, is rejected too.
    if (!(*c->maxValue > 0) || !max) continue;
    jobs::Compensation out;
    out.Max = *max;
    // A missing minimum, or one that truncAmount gives no value for, becomes 0, so a Min of 0 can
    // mean that no lower bound is known.
    out.Min = c->minValue ? truncAmount(*c->minValue).value_or(0) : 0;
    out.Currency = c->currencyCode;
    out.Interval = normInterval(c->interval);
    return out;
  }
  return std::nullopt;
}

}  // namespace

base::Result<std::vector<jobs::Job>> Client::fetchAshby(const base::Context& ctx,
                                                        const jobs::Board& board,
                                                        const ListOptions& options) {
  const std::string src(jobs::SourceAshby);
  // The slug is escaped so that a character such as "/" in it cannot add a path segment. The query
  // asks for the pay data that ashbyPay reads.
  std::string url = base(src) + "/posting-api/job-board/" + base::url::PathEscape(board.Slug) +
                    "?includeCompensation=true";
  ashbyResponse resp;
  TRY(getJSON(ctx, url, resp));

  std::vector<jobs::Job> out;
  out.reserve(resp.jobs.size());
  for (const ashbyJob& a : resp.jobs) {
    // An unlisted posting is reported by id and left out of the result. The posting check uses
    // that callback to tell a hidden posting from one that is gone.
    if (!a.isListed) {
      if (options.unlisted) options.unlisted(a.id);
      continue;
    }
    jobs::Job j = boardJob(src, board, a.id, a.title);
    std::string loc = base::TrimSpace(a.location);
    for (const ashbyLocation& l : a.secondaryLocations) loc += "; " + base::TrimSpace(l.location);
    j.Location = loc;
    j.Department = firstNonEmpty({a.department, a.team});
    j.EmploymentType = firstNonEmpty({ashbyEmployment(a.employmentType), a.employmentType});
    j.DescriptionText = collapse(a.descriptionPlain);
    j.URL = a.jobUrl;
    j.ApplyURL = firstNonEmpty({a.applyUrl, a.jobUrl});
    j.PostedAt = parseTime(a.publishedAt);
    // The stated workplace type wins; isRemote counts only when that type normalizes to "unknown".
    // A posting with a recognised type therefore keeps it even if isRemote is true.
    std::string field = a.workplaceType;
    if (NormalizeWorkMode(field) == "unknown" && a.isRemote) field = "remote";
    // Reads j.Location and j.Title as further hints, so both have to be filled in before this
    // call.
    j.WorkMode = InferWorkMode(field, {j.Location, j.Title});
    j.Compensation = ashbyPay(a);
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace kestrova::ats
