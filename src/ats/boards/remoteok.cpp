// The Remote OK reader: the whole feed in one GET, a JSON list whose first
// item is a legal notice.
#include <set>

#include "ats/boards/client.h"
#include "ats/boards/posting_list.h"
#include "ats/boards/remote.h"
#include "ats/boards/solides.h"
#include "ats/text/normalize.h"
#include "ats/text/work_mode.h"
#include "ats/text/worldwide.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// One item of the list, notice or job. id and the two salaries stay raw JSON, so their form is
// settled later by solidesJobID and rawAmount instead of by the list decoder.
struct remoteOKJob {
  base::json::Raw id;
  std::string legal, date, company, position, description, location, apply_url;
  base::json::Raw salary_min, salary_max;
  std::string url;
};
KESTROVA_JSON(remoteOKJob, M("id", &Self::id), M("legal", &Self::legal), M("date", &Self::date),
              M("company", &Self::company), M("position", &Self::position),
              M("description", &Self::description), M("location", &Self::location),
              M("apply_url", &Self::apply_url), M("salary_min", &Self::salary_min),
              M("salary_max", &Self::salary_max), M("url", &Self::url))

std::optional<jobs::Job> remoteOKPosting(const remoteOKJob& item) {
  remotePosting p;
  p.source = std::string(jobs::SourceRemoteOK);
  p.id = solidesJobID(item.id);
  std::string place = base::TrimSpace(fixMojibake(item.location));
  // A location that normalizes to plain "remote" names no place, so locations stays empty, as it
  // does for blank text.
  if (!place.empty() && NormalizeWorkMode(place) != "remote") {
    p.locations.push_back(worldwide(place) ? "Worldwide" : place);
  }
  double lo = rawAmount(item.salary_min.text).value_or(0);
  double hi = rawAmount(item.salary_max.text).value_or(0);
  // Testing the larger bound keeps pay when one side is missing: 0 and 50000 pass, while 60 and 90
  // are dropped. Amounts that cannot be read count as 0, so an item without salaries gets no pay.
  if (std::max(lo, hi) >= 10000) p.pay = remotePay("USD", "year", lo, hi);
  p.company = fixMojibake(item.company);
  p.title = fixMojibake(item.position);
  p.description = fixMojibake(item.description);
  p.posted = parseTime(item.date);
  p.url = item.url;
  p.applyURL = item.apply_url;
  return p.job();
}

}  // namespace

// Accepts the single slug "all", since the feed has no per-company boards. Results keep feed order
// and stop at maxJobs().
base::Result<std::vector<jobs::Job>> Client::listRemoteOK(const base::Context& ctx,
                                                          const jobs::Board& board) {
  if (base::TrimSpace(board.Slug) != "all") {
    return base::Fail(
        base::Errorf("ats: remoteok board %q: the only board is %q", board.Slug, "all"));
  }
  postingList<remoteOKJob> items;
  TRY(getJSON(ctx, base(jobs::SourceRemoteOK), items));
  const size_t cap = static_cast<size_t>(maxJobs());
  std::vector<jobs::Job> out;
  std::set<std::string> seen;
  for (const remoteOKJob& item : items) {
    // The notice is recognized by its non-empty legal field, not by its position, and is skipped
    // before it can count toward the cap.
    if (!item.legal.empty()) continue;
    if (out.size() >= cap) break;
    std::optional<jobs::Job> j = remoteOKPosting(item);
    // The empty check must come first because j->ID is read right after it. On a repeated ID the
    // first posting wins, and the repeat takes no room under the cap.
    if (!j || !seen.insert(j->ID).second) continue;
    out.push_back(std::move(*j));
  }
  return out;
}

// Picks the reader by the board's Source. A source outside these four is an error rather than an
// empty list.
base::Result<std::vector<jobs::Job>> Client::listRemoteBoard(const base::Context& ctx,
                                                             const jobs::Board& board) {
  const std::string& src = board.Source;
  if (src == jobs::SourceHimalayas) return listHimalayas(ctx, board);
  if (src == jobs::SourceJobicy) return listJobicy(ctx, board);
  if (src == jobs::SourceRemoteOK) return listRemoteOK(ctx, board);
  if (src == jobs::SourceWeWorkRemotely) return listWeWorkRemotely(ctx, board);
  return base::Fail(base::Errorf("ats: %s is not a remote-job board", src));
}

}  // namespace kestrova::ats
