// The Greenhouse reader: one GET of a company's whole job board.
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

struct ghName {
  std::string name;
};
KESTROVA_JSON(ghName, M("name", &Self::name))

struct ghMeta {
  std::string name;
  // Left undecoded, as the value may be a string, a list or something else; metaString sorts that
  // out later.
  base::json::Raw value;
};
KESTROVA_JSON(ghMeta, M("name", &Self::name), M("value", &Self::value))

struct ghPayRange {
  int64_t min_cents = 0;
  int64_t max_cents = 0;
  std::string currency_type;
  std::string title;
};
KESTROVA_JSON(ghPayRange, M("min_cents", &Self::min_cents), M("max_cents", &Self::max_cents),
              M("currency_type", &Self::currency_type), M("title", &Self::title))

struct ghJob {
  int64_t id = 0;
  std::string title;
  std::string absolute_url;
  std::string company_name;
  std::string content;
  std::string first_published;
  std::string updated_at;
  ghName location;
  std::vector<ghName> departments;
  std::vector<ghName> offices;
  std::vector<ghMeta> metadata;
  std::vector<ghPayRange> pay_input_ranges;

  // A posting that lost a member of an unexpected type and has no id (the id
  // may have been that member) is left out.
  bool keepDamaged() const { return id != 0; }
};
KESTROVA_JSON(ghJob, M("id", &Self::id), M("title", &Self::title),
              M("absolute_url", &Self::absolute_url), M("company_name", &Self::company_name),
              M("content", &Self::content), M("first_published", &Self::first_published),
              M("updated_at", &Self::updated_at), M("location", &Self::location),
              M("departments", &Self::departments), M("offices", &Self::offices),
              M("metadata", &Self::metadata), M("pay_input_ranges", &Self::pay_input_ranges))

struct ghResponse {
  postingList<ghJob> jobs;
};
KESTROVA_JSON(ghResponse, M("jobs", &Self::jobs))

constexpr std::string_view kWorkModeNames[] = {"workplace", "remote", "location type", "work type",
                                               "work mode"};
// Looked for inside the lower-cased field name, so entries must be lower case. The work mode names
// are tried first: a field called "Remote job type" counts as work mode, not as employment.
constexpr std::string_view kEmploymentNames[] = {"employment type", "time type", "job type"};

// Makes into span both ranges: 50000-70000 and 60000-90000 give 50000-90000. Currency and Interval
// stay those of into, so the caller must compare currencies first.
void widen(jobs::Compensation& into, const jobs::Compensation& c) {
  into.Min = std::min(into.Min, c.Min);
  into.Max = std::max(into.Max, c.Max);
}

// The text of one metadata value: a string, or an array of strings joined
// with ", "; anything else is "".
std::string metaString(const base::json::Raw& raw) {
  if (raw.text.empty()) return "";
  std::string s;
  // A string is tried first, then a list. A number or an object fits neither and ends as "", so an
  // odd field does not fail the board.
  if (base::json::Unmarshal(raw.text, s)) return s;
  std::vector<std::string> list;
  if (!base::json::Unmarshal(raw.text, list)) return "";
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += list[i];
  }
  return out;
}

// Pay from the structured ranges, else from the pay blocks in the
// (unescaped) description HTML.
std::optional<jobs::Compensation> ghPay(std::string_view content,
                                        const std::vector<ghPayRange>& ranges) {
  // The first usable amount sets currency and interval. Later ones only widen it, and only in the
  // same currency, so amounts in two currencies are not mixed.
  std::optional<jobs::Compensation> out;
  for (const ghPayRange& r : ranges) {
    // A range without a positive maximum tells no pay. If all ranges are skipped, the description
    // is searched instead.
    if (r.max_cents <= 0) continue;
    jobs::Compensation c;
    c.Min = r.min_cents / 100;  // cents dropped, never rounded
    c.Max = r.max_cents / 100;
    c.Currency = base::ToUpper(r.currency_type);
    if (!out) {
      // Takes the interval from the range's title together with an amount: the minimum, or the
      // maximum when the minimum is 0.
      c.Interval = intervalFromText(r.title, c.Min != 0 ? c.Min : c.Max);
      out = c;
    } else if (base::EqualFold(r.currency_type, out->Currency)) {
      widen(*out, c);
    }
  }
  if (out) return out;

  constexpr std::string_view kMarker = "class=\"pay-range\"";
  size_t pos = 0;
  while (pos <= content.size()) {
    size_t occ = content.find(kMarker, pos);
    if (occ == std::string_view::npos) break;
    size_t gt = content.find('>', occ + kMarker.size());
    if (gt == std::string_view::npos) break;
    size_t start = gt + 1;
    size_t end = content.find("</div>", start);
    // A block that is never closed runs to the end of the text.
    if (end == std::string_view::npos) end = content.size();
    std::string_view block = content.substr(start, end - start);
    // The old pos is kept as the floor for the label search. Moving pos to end before the continue
    // below guarantees progress, since end lies past occ even when the block holds no amount.
    size_t search_from = pos;
    pos = end;
    std::optional<jobs::Compensation> amount = parseMoneyRange(HTMLToText(block));
    if (!amount) continue;
    // The label is sought in the 300 bytes before the marker, but not further back than the end of
    // the previous block. With occ 1000 and a previous end of 900 it starts at 900. With occ 200
    // the condition gives 0, where an unsigned 200 - 300 would wrap to a huge number.
    size_t label_from = std::max(occ >= 300 ? occ - 300 : 0, search_from);
    std::string_view label = content.substr(label_from, occ - label_from);
    // Narrows the label to the last "pay-input" before the marker, the one closest to this block.
    if (size_t pi = label.rfind("pay-input"); pi != std::string_view::npos) label = label.substr(pi);
    amount->Interval = intervalFromText(HTMLToText(label), amount->Min);
    if (!out) {
      out = amount;
    } else if (amount->Currency == out->Currency) {
      widen(*out, *amount);
    }
    if (end == content.size()) break;
  }
  return out;
}

}  // namespace

base::Result<std::vector<jobs::Job>> Client::fetchGreenhouse(const base::Context& ctx,
                                                             const jobs::Board& board) {
  const std::string src(jobs::SourceGreenhouse);
  std::string url = base(src) + "/v1/boards/" + base::url::PathEscape(board.Slug) + "/jobs?content=true";
  ghResponse resp;
  TRY(getJSON(ctx, url, resp));

  std::vector<jobs::Job> out;
  out.reserve(resp.jobs.size());
  for (const ghJob& g : resp.jobs) {
    jobs::Job j = boardJob(src, board, std::to_string(g.id), g.title, g.company_name);
    j.Location = base::TrimSpace(g.location.name);
    if (!g.departments.empty()) j.Department = base::TrimSpace(g.departments.front().name);
    // The content arrives with its markup escaped. It is unescaped once for both uses: HTMLToText
    // needs real tags, and ghPay searches for a literal class attribute with its quotes.
    std::string html = UnescapeHTML(g.content);
    j.DescriptionText = HTMLToText(html);
    j.URL = g.absolute_url;
    j.ApplyURL = g.absolute_url;
    j.PostedAt = parseTime(firstNonEmpty({g.first_published, g.updated_at}));

    std::string field;
    bool any_mode = false;
    for (const ghMeta& m : g.metadata) {
      std::string name = base::ToLower(m.name);
      if (containsAny(name, kWorkModeNames)) {
        if (any_mode) field += " ";
        field += metaString(m.value);
        any_mode = true;
      } else if (containsAny(name, kEmploymentNames)) {
        // Unlike the work mode, where matching fields are joined, the last matching field wins
        // here.
        j.EmploymentType = metaString(m.value);
      }
    }
    // When the metadata names no known mode, the location stands in as the main hint. Location,
    // title and office names go along as further texts.
    if (NormalizeWorkMode(field) == "unknown") field = j.Location;
    std::vector<std::string> texts = {j.Location, j.Title};
    for (const ghName& o : g.offices) texts.push_back(o.name);
    j.WorkMode = InferWorkMode(field, std::span<const std::string>(texts));
    j.Compensation = ghPay(html, g.pay_input_ranges);
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace kestrova::ats
