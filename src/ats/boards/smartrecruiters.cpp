// The SmartRecruiters reader: a company's postings page by page, each
// posting completed later from its own endpoint.
#include "ats/boards/smartrecruiters.h"

#include <set>
#include <string>
#include <vector>

#include "ats/boards/client.h"
#include "ats/boards/posting_list.h"
#include "ats/boards/reader_util.h"
#include "ats/text/html_text.h"
#include "ats/text/normalize.h"
#include "ats/text/place_texts.h"
#include "ats/text/work_mode.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

struct srLabel {
  std::string label;
};
KESTROVA_JSON(srLabel, M("label", &Self::label))

struct srCompany {
  std::string identifier;
  std::string name;
};
KESTROVA_JSON(srCompany, M("identifier", &Self::identifier), M("name", &Self::name))

struct srLocation {
  std::string city;
  std::string region;
  std::string country;
  std::string fullLocation;
  bool remote = false;
  bool hybrid = false;
};
KESTROVA_JSON(srLocation, M("city", &Self::city), M("region", &Self::region),
              M("country", &Self::country), M("fullLocation", &Self::fullLocation),
              M("remote", &Self::remote), M("hybrid", &Self::hybrid))

struct srPosting {
  // Used as the ExternalID, with which srDetails later asks for the full posting.
  std::string id;
  std::string name;
  srCompany company;
  std::string releasedDate;
  srLocation location;
  srLabel department;
  srLabel function;
  srLabel typeOfEmployment;

  // A posting that lost a member of an unexpected type and has no id (the id
  // may have been that member) is left out.
  bool keepDamaged() const { return !id.empty(); }
};
KESTROVA_JSON(srPosting, M("id", &Self::id), M("name", &Self::name),
              M("company", &Self::company), M("releasedDate", &Self::releasedDate),
              M("location", &Self::location), M("department", &Self::department),
              M("function", &Self::function), M("typeOfEmployment", &Self::typeOfEmployment))

struct srListResponse {
  int64_t offset = 0;
  int64_t limit = 0;
  int64_t totalFound = 0;
  postingList<srPosting> content;
};
KESTROVA_JSON(srListResponse, M("offset", &Self::offset), M("limit", &Self::limit),
              M("totalFound", &Self::totalFound), M("content", &Self::content))

struct srSection {
  std::string title;
  std::string text;
};
KESTROVA_JSON(srSection, M("title", &Self::title), M("text", &Self::text))

struct srSections {
  srSection companyDescription;
  srSection jobDescription;
  srSection qualifications;
  srSection additionalInformation;
};
KESTROVA_JSON(srSections, M("companyDescription", &Self::companyDescription),
              M("jobDescription", &Self::jobDescription),
              M("qualifications", &Self::qualifications),
              M("additionalInformation", &Self::additionalInformation))

struct srJobAd {
  srSections sections;
};
KESTROVA_JSON(srJobAd, M("sections", &Self::sections))

struct srDetail {
  srPosting posting;
  std::string postingUrl;
  std::string applyUrl;
  // Optional, so that a missing member differs from false: only an explicit false makes srDetails
  // report the posting as closed.
  std::optional<bool> active;
  srJobAd jobAd;
};
KESTROVA_JSON(srDetail, Embed(&Self::posting), M("postingUrl", &Self::postingUrl),
              M("applyUrl", &Self::applyUrl), M("active", &Self::active),
              M("jobAd", &Self::jobAd))

const base::Regex& companyIDPattern() {
  // Letters, digits, "_" and "-", starting with a letter or digit. A slash, dot or space makes the
  // id invalid, and so does an empty one.
  static const base::Regex re = base::Regex::MustCompile("^[A-Za-z0-9][A-Za-z0-9_-]*$");
  return re;
}

// Builds a job from a list row alone. The row has no description, so the job is marked as pending
// and srDetails supplies the text and the final links.
jobs::Job srJob(const std::string& slug, const std::string& company, const srPosting& p) {
  jobs::Job j = boardPosting(jobs::SourceSmartRecruiters, slug, p.id);
  // The company name set on the board wins over the one in the posting; the slug is the last
  // resort.
  j.Company = firstNonEmpty({company, p.company.name, slug});
  j.Title = base::TrimSpace(p.name);
  std::vector<std::string> full = base::Split(p.location.fullLocation, ",");
  j.Location = firstNonEmpty(
      {joinPlace(std::span<const std::string>(full)),
       joinPlace({p.location.city, p.location.region, base::ToUpper(p.location.country)})});
  j.Department = firstNonEmpty({p.department.label, p.function.label});
  j.EmploymentType = base::TrimSpace(p.typeOfEmployment.label);
  j.PostedAt = parseTime(p.releasedDate);
  j.URL = std::string(kSmartRecruitersJobsHost) + "/" + slug + "/" + p.id;
  // Both links start out as the public posting page; srDetails replaces them when the detail names
  // its own.
  j.ApplyURL = j.URL;
  // Remote wins when both flags are set. With neither, the field is empty and the work mode rests
  // on the location and title.
  std::string field = p.location.remote ? "remote" : p.location.hybrid ? "hybrid" : "";
  j.WorkMode = InferWorkMode(field, {j.Location, j.Title});
  j.DetailsPending = true;
  return j;
}

// The page is old when every posting on it was released before the cut-off.
bool oldPage(const srListResponse& page, base::Time cutoff) {
  // Without a cut-off, or with nothing on the page, there is no ground for calling it old.
  if (cutoff.IsZero() || page.content.empty()) return false;
  for (const srPosting& p : page.content) {
    base::Time t = parseTime(p.releasedDate);
    // One posting without a readable date, or released exactly at the cut-off, is enough to keep
    // the page from being old.
    if (t.IsZero() || !t.Before(cutoff)) return false;
  }
  return true;
}

}  // namespace

// The id becomes part of the request path, so it is checked first; a bad one fails here before any
// request is made.
base::Result<std::string> srAPI(std::string_view base, std::string_view id) {
  if (!companyIDPattern().FullMatch(id)) {
    return base::Fail(base::Errorf("ats: smartrecruiters company id %q is not valid", id));
  }
  return std::string(base) + "/v1/companies/" + base::url::PathEscape(id) + "/postings";
}

// Reads pages until the limit, the end of the board or an old page is reached. A failure after the
// first page still returns the postings read so far, and Coverage then tells the caller that the
// list is partial.
base::Result<std::vector<jobs::Job>> Client::listSmartRecruiters(const base::Context& ctx,
                                                                 const jobs::Board& board,
                                                                 const ListOptions& options) {
  TRY_ASSIGN(std::string api, srAPI(base(jobs::SourceSmartRecruiters), board.Slug));
  const std::string search = base::TrimSpace(options.SearchText);
  // A search runs without a cut-off, so a page full of old matches does not end it.
  const base::Time cutoff = search.empty() ? listCutoff(options.Since) : base::Time();
  const int64_t limit = listLimit(options);
  // At most 100 per page, and no more than the limit: a limit of 60 asks for 60 at once.
  const int64_t page_size = std::min<int64_t>(limit, 100);

  std::vector<jobs::Job> out;
  std::set<std::string, std::less<>> seen;
  bool known = false;
  int64_t total = 0;
  // Every way out reports how much of the board was read.
  auto report = [&] {
    if (options.Coverage == nullptr) return;
    *options.Coverage = ListCoverage{};
    // Stays false until a page was read, so a total of 0 after a failed first request is not
    // mistaken for an empty, complete board.
    options.Coverage->Known = known;
    options.Coverage->Total = total;
    options.Coverage->Listed = static_cast<int64_t>(out.size());
    // With 100 listed of 250 this is false; a board that reports 0 postings is complete.
    options.Coverage->Complete = known && options.Coverage->Listed >= total;
  };

  for (int64_t offset = 0; static_cast<int64_t>(out.size()) < limit;) {
    std::string url = base::Sprintf("%s?limit=%d&offset=%d", api, page_size, offset);
    if (!search.empty()) url += "&q=" + base::url::QueryEscape(search);
    srListResponse page;
    base::Status st = getJSON(ctx, url, page);
    if (!st) {
      // Reported before the returns below, so the caller's coverage is set on failure as well.
      report();
      // Cancellation comes first: it is an error even when earlier pages could have been returned.
      if (auto done = ctx.Err(); !done) return base::Fail(done.error());
      if (offset > 0 && !out.empty()) return out;
      return base::Fail(st.error());
    }
    // The total may differ between pages; the largest one is kept, so Complete is not claimed on
    // the strength of a smaller one.
    total = std::max(total, page.totalFound);
    known = true;
    // Only decides whether to read on. The postings of an old page are still added below.
    const bool old = oldPage(page, cutoff);
    size_t added = 0;
    for (const srPosting& p : page.content) {
      // Postings can move between pages while the board is being read, so one may turn up twice.
      if (p.id.empty() || seen.contains(p.id)) continue;
      if (static_cast<int64_t>(out.size()) >= limit) break;
      seen.insert(p.id);
      out.push_back(srJob(board.Slug, board.Company, p));
      ++added;
    }
    const int64_t held = static_cast<int64_t>(page.content.size());
    // A page with nothing new ends the loop, which also stops a board that keeps sending the same
    // page. With 200 postings and pages of 100, the second page gives 100 + 100 >= 200 and saves a
    // request for an empty third one.
    if (added == 0 || old || held < page_size || offset + held >= page.totalFound) break;
    offset += page_size;
  }
  report();
  return out;
}

// Starts from the listed job and overwrites only what the detail knows better; the other fields
// keep the listing's values.
base::Result<jobs::Job> Client::srDetails(const base::Context& ctx, const jobs::Job& job) {
  TRY_ASSIGN(std::string api, srAPI(base(jobs::SourceSmartRecruiters), job.BoardSlug));
  srDetail d;
  TRY(getJSON(ctx, api + "/" + base::url::PathEscape(job.ExternalID), d));
  if (d.active && !*d.active) return base::Fail(ErrPostingClosed);

  // Sets the order of the text: the job itself comes first and the company's description last,
  // whatever order the answer has.
  const srSection* sections[] = {&d.jobAd.sections.jobDescription,
                                 &d.jobAd.sections.qualifications,
                                 &d.jobAd.sections.additionalInformation,
                                 &d.jobAd.sections.companyDescription};
  std::vector<std::string> parts;
  for (const srSection* s : sections) {
    std::string text = HTMLToText(s->text);
    // A section without text is left out together with its title, so no bare headings remain.
    if (text.empty()) continue;
    std::string title = base::TrimSpace(s->title);
    parts.push_back(title.empty() ? text : title + "\n" + text);
  }
  jobs::Job out = job;
  out.Title = firstNonEmpty({d.posting.name, job.Title});
  out.DescriptionText = base::TrimSpace(base::Join(parts, "\n\n"));
  out.URL = firstNonEmpty({d.postingUrl, job.URL});
  // Falls back to out.URL, not job.URL, so it must come after the line above to pick up the
  // detail's own link.
  out.ApplyURL = firstNonEmpty({d.applyUrl, out.URL});
  return out;
}

}  // namespace kestrova::ats
