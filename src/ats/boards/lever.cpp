// The Lever reader: one GET of a company's whole postings list.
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

struct leverList {
  std::string text;
  std::string content;
};
KESTROVA_JSON(leverList, M("text", &Self::text), M("content", &Self::content))

struct leverCategories {
  std::string location;
  std::vector<std::string> allLocations;
  std::string commitment;
  std::string team;
  std::string department;
};
KESTROVA_JSON(leverCategories, M("location", &Self::location),
              M("allLocations", &Self::allLocations), M("commitment", &Self::commitment),
              M("team", &Self::team), M("department", &Self::department))

struct leverSalary {
  double min = 0;
  double max = 0;
  std::string currency;
  std::string interval;
};
KESTROVA_JSON(leverSalary, M("min", &Self::min), M("max", &Self::max),
              M("currency", &Self::currency), M("interval", &Self::interval))

struct leverPosting {
  std::string id;
  std::string text;
  std::string hostedUrl;
  std::string applyUrl;
  int64_t createdAt = 0;
  std::string workplaceType;
  std::string descriptionPlain;
  std::string additionalPlain;
  // The same texts as HTML; some postings fill only these.
  std::string description;
  std::string additional;
  std::vector<leverList> lists;
  leverCategories categories;
  std::optional<leverSalary> salaryRange;

  // A posting that lost a member of an unexpected type and has no id (the id
  // may have been that member) is left out.
  bool keepDamaged() const { return !id.empty(); }
};
KESTROVA_JSON(leverPosting, M("id", &Self::id), M("text", &Self::text),
              M("hostedUrl", &Self::hostedUrl), M("applyUrl", &Self::applyUrl),
              M("createdAt", &Self::createdAt), M("workplaceType", &Self::workplaceType),
              M("descriptionPlain", &Self::descriptionPlain),
              M("additionalPlain", &Self::additionalPlain),
              M("description", &Self::description), M("additional", &Self::additional),
              M("lists", &Self::lists),
              M("categories", &Self::categories), M("salaryRange", &Self::salaryRange))

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

std::optional<jobs::Compensation> leverPay(const std::optional<leverSalary>& s) {
  if (!s) return std::nullopt;
  // Amounts from the board are checked before they become integers: a
  // maximum that is not a finite, representable number means no pay.
  std::optional<int64_t> max = truncAmount(s->max);
  if (!max || *max <= 0 || !(s->max > 0)) return std::nullopt;
  jobs::Compensation c;
  c.Min = truncAmount(s->min).value_or(0);
  c.Max = *max;
  c.Currency = base::ToUpper(s->currency);
  c.Interval = normInterval(s->interval);
  return c;
}

}  // namespace

base::Result<std::vector<jobs::Job>> Client::fetchLever(const base::Context& ctx,
                                                        const jobs::Board& board) {
  const std::string src(jobs::SourceLever);
  std::string url = base(src) + "/v0/postings/" + base::url::PathEscape(board.Slug) + "?mode=json";
  postingList<leverPosting> resp;
  TRY(getJSON(ctx, url, resp));

  std::vector<jobs::Job> out;
  out.reserve(resp.size());
  for (const leverPosting& p : resp) {
    jobs::Job j = boardJob(src, board, p.id, p.text);
    j.Location = base::TrimSpace(p.categories.allLocations.size() > 1
                                     ? join(p.categories.allLocations, "; ")
                                     : p.categories.location);
    j.Department = firstNonEmpty({p.categories.team, p.categories.department});
    j.EmploymentType = base::TrimSpace(p.categories.commitment);

    // A plain text left empty is read from its HTML twin.
    auto plain = [](const std::string& text, const std::string& html) {
      return base::TrimSpace(text).empty() ? HTMLToText(html) : text;
    };
    std::vector<std::string> parts = {plain(p.descriptionPlain, p.description)};
    for (const leverList& l : p.lists) {
      parts.push_back(base::TrimSpace(l.text) + "\n" + HTMLToText(l.content));
    }
    parts.push_back(plain(p.additionalPlain, p.additional));
    j.DescriptionText = collapse(join(parts, "\n\n"));

    j.URL = p.hostedUrl;
    j.ApplyURL = firstNonEmpty({p.applyUrl, p.hostedUrl});
    // A time past the year 9999 has no JSON form: such a posting is undated.
    constexpr int64_t kLastMilli = 253402300799999;
    if (p.createdAt > 0 && p.createdAt <= kLastMilli) j.PostedAt = base::UnixMilli(p.createdAt).UTC();
    j.WorkMode = InferWorkMode(p.workplaceType, {j.Location, j.Title});
    j.Compensation = leverPay(p.salaryRange);
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace kestrova::ats
