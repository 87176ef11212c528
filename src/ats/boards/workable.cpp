// The Workable reader: one GET of an account's whole job widget.
#include <string>
#include <vector>

#include "ats/boards/client.h"
#include "ats/boards/posting_list.h"
#include "ats/boards/reader_util.h"
#include "ats/text/html_text.h"
#include "ats/text/normalize.h"
#include "ats/text/work_mode.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

struct workableLocation {
  std::string city;
  std::string region;
  std::string country;
  bool hidden = false;
};
KESTROVA_JSON(workableLocation, M("city", &Self::city), M("region", &Self::region),
              M("country", &Self::country), M("hidden", &Self::hidden))

struct workableJob {
  std::string title;
  std::string shortcode;
  std::string employment_type;
  bool telecommuting = false;
  std::string department;
  std::string url;
  std::string application_url;
  std::string published_on;
  std::string created_at;
  std::string city;
  std::string state;
  std::string country;
  std::string description;
  // Sections some answers give beside the description, as HTML.
  std::string requirements;
  std::string benefits;
  std::vector<workableLocation> locations;

  // A posting that lost a member of an unexpected type and has no id (the id
  // may have been that member) is left out.
  bool keepDamaged() const { return !shortcode.empty(); }
};
KESTROVA_JSON(workableJob, M("title", &Self::title), M("shortcode", &Self::shortcode),
              M("employment_type", &Self::employment_type),
              M("telecommuting", &Self::telecommuting), M("department", &Self::department),
              M("url", &Self::url), M("application_url", &Self::application_url),
              M("published_on", &Self::published_on), M("created_at", &Self::created_at),
              M("city", &Self::city), M("state", &Self::state), M("country", &Self::country),
              M("description", &Self::description), M("requirements", &Self::requirements),
              M("benefits", &Self::benefits), M("locations", &Self::locations))

struct workableResponse {
  std::string name;
  postingList<workableJob> jobs;
};
KESTROVA_JSON(workableResponse, M("name", &Self::name), M("jobs", &Self::jobs))

// Every visible location, even one whose parts are all empty; the job's own
// place when none is visible.
std::string workablePlaces(const workableJob& w) {
  std::vector<std::string> places;
  for (const workableLocation& l : w.locations) {
    if (!l.hidden) places.push_back(joinPlace({l.city, l.region, l.country}));
  }
  if (places.empty()) places.push_back(joinPlace({w.city, w.state, w.country}));
  return base::Join(places, "; ");
}

// The description with the requirements and benefits sections after it,
// each under its heading, as the answer with details gives them inside the
// description; a section the description already holds is not repeated.
std::string workableDescription(const workableJob& w) {
  std::string text = HTMLToText(w.description);
  for (const auto& [heading, html] : {std::pair<std::string_view, const std::string&>{
                                          "Requirements", w.requirements},
                                      {"Benefits", w.benefits}}) {
    std::string section = HTMLToText(html);
    if (section.empty() || base::Contains(text, section)) continue;
    text = base::TrimSpace(text + "\n\n" + std::string(heading) + "\n" + section);
  }
  return text;
}

}  // namespace

base::Result<std::vector<jobs::Job>> Client::fetchWorkable(const base::Context& ctx,
                                                           const jobs::Board& board) {
  const std::string src(jobs::SourceWorkable);
  std::string url = base(src) + "/api/v1/widget/accounts/" + base::url::PathEscape(board.Slug) +
                    "?details=true";
  workableResponse resp;
  TRY(getJSON(ctx, url, resp));

  std::vector<jobs::Job> out;
  out.reserve(resp.jobs.size());
  for (const workableJob& w : resp.jobs) {
    jobs::Job j = boardPosting(src, board.Slug, w.shortcode);
    j.Company = firstNonEmpty({board.Company, resp.name, board.Slug});
    j.Title = base::TrimSpace(w.title);
    j.Location = workablePlaces(w);
    j.Department = base::TrimSpace(w.department);
    j.EmploymentType = base::TrimSpace(w.employment_type);
    j.DescriptionText = workableDescription(w);
    j.URL = w.url;
    j.ApplyURL = firstNonEmpty({w.application_url, w.url});
    j.PostedAt = parseTime(firstNonEmpty({w.published_on, w.created_at}));
    j.WorkMode = InferWorkMode(w.telecommuting ? "remote" : "", {j.Location, j.Title});
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace kestrova::ats
