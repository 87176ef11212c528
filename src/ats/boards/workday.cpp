// The Workday reader: a career site's postings page by page through the
// site's JSON search, in concurrent batches, each posting completed later
// from its own endpoint.
#include "ats/boards/workday.h"

#include <charconv>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ats/boards/client.h"
#include "ats/boards/posting_list.h"
#include "ats/boards/reader_util.h"
#include "ats/text/html_text.h"
#include "ats/text/normalize.h"
#include "ats/text/places.h"
#include "ats/text/work_mode.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

// Postings per listing page; the site's own page size.
constexpr int64_t kPageSize = 20;

// The body of a search request. The defaults ask for the first page of everything, so listWorkday
// sets only the offset and the text, and workdayUnlisted only the text.
struct workdayListRequest {
  std::map<std::string, std::vector<std::string>> appliedFacets;
  int64_t limit = kPageSize;
  int64_t offset = 0;
  std::string searchText;
};
KESTROVA_JSON(workdayListRequest, M("appliedFacets", &Self::appliedFacets),
              M("limit", &Self::limit), M("offset", &Self::offset),
              M("searchText", &Self::searchText))

struct workdayPosting {
  std::string title;
  // Appended as it stands to the site's address, so it must bring its own leading slash. It is
  // also the key by which absorb finds repeats.
  std::string externalPath;
  std::string locationsText;
  std::string postedOn;
  std::string remoteType;
  // Only the first entry is read, as an id for a path that carries none.
  std::vector<std::string> bulletFields;
};
KESTROVA_JSON(workdayPosting, M("title", &Self::title), M("externalPath", &Self::externalPath),
              M("locationsText", &Self::locationsText), M("postedOn", &Self::postedOn),
              M("remoteType", &Self::remoteType), M("bulletFields", &Self::bulletFields))

struct workdayListResponse {
  // The site's count over all pages, not this page's size. listWorkday reads it from the first
  // page only, as a bound for paging and for the coverage.
  int64_t total = 0;
  postingList<workdayPosting> jobPostings;
};
KESTROVA_JSON(workdayListResponse, M("total", &Self::total), M("jobPostings", &Self::jobPostings))

struct workdayDescriptor {
  std::string descriptor;
  std::string alpha2Code;
};
KESTROVA_JSON(workdayDescriptor, M("descriptor", &Self::descriptor),
              M("alpha2Code", &Self::alpha2Code))

struct workdayRequisitionLocation {
  std::string descriptor;
  workdayDescriptor country;
};
KESTROVA_JSON(workdayRequisitionLocation, M("descriptor", &Self::descriptor),
              M("country", &Self::country))

struct workdayPostingInfo {
  std::string title;
  std::string jobDescription;
  std::string location;
  workdayRequisitionLocation jobRequisitionLocation;
  std::vector<std::string> additionalLocations;
  workdayDescriptor country;
  std::string postedOn;
  std::string startDate;
  std::string timeType;
  std::string remoteType;
  std::string externalUrl;
  // Absent is not the same as false: only an explicit false makes workdayDetails report the
  // posting as closed.
  std::optional<bool> canApply;
};
KESTROVA_JSON(workdayPostingInfo, M("title", &Self::title),
              M("jobDescription", &Self::jobDescription), M("location", &Self::location),
              M("jobRequisitionLocation", &Self::jobRequisitionLocation),
              M("additionalLocations", &Self::additionalLocations),
              M("country", &Self::country), M("postedOn", &Self::postedOn),
              M("startDate", &Self::startDate), M("timeType", &Self::timeType),
              M("remoteType", &Self::remoteType), M("externalUrl", &Self::externalUrl),
              M("canApply", &Self::canApply))

struct workdayDetail {
  workdayPostingInfo jobPostingInfo;
};
KESTROVA_JSON(workdayDetail, M("jobPostingInfo", &Self::jobPostingInfo))

const base::Regex& daysAgoPattern() {
  // Compiled once, on the first call. The optional plus sign lets "30+ Days Ago" read as 30.
  static const base::Regex re = base::Regex::MustCompile(R"((?i)posted\s+(\d+)\+?\s+days?\s+ago)");
  return re;
}

// More days back than any real posting: a count past it is no date (and
// keeps the calendar arithmetic far from overflow).
constexpr int64_t kMaxDaysAgo = 1000000;

// One listing's state, touched only by the listing's own thread.
struct workdayListing {
  // Held by reference, so the board and the addresses must outlive the listing.
  const jobs::Board& board;
  const workdayAddresses& addr;
  base::Time now;
  // The zero time means no cut-off; absorb then calls no page older.
  base::Time cutoff;
  int64_t limit = 0;
  std::string company;
  // The paths already in jobs, kept across pages so that a posting answered twice is listed once.
  std::set<std::string, std::less<>> seen;
  std::vector<jobs::Job> jobs;

  struct absorbed {
    int64_t added = 0;
    bool older = false;
  };

  // Adds the page's new postings up to the limit; tells how many it added
  // and whether the whole page lies before the cut-off (older postings are
  // kept: the cut-off only stops paging).
  absorbed absorb(const workdayListResponse& page) {
    absorbed r;
    std::vector<base::Time> dates;
    dates.reserve(page.jobPostings.size());
    // Starts as true only when there is a cut-off and something to compare with it; one newer or
    // undated posting then clears it.
    r.older = !cutoff.IsZero() && !page.jobPostings.empty();
    for (const workdayPosting& p : page.jobPostings) {
      dates.push_back(workdayPostedOn(p.postedOn, now));
      // A posting without a readable date keeps paging going.
      if (dates.back().IsZero() || !dates.back().Before(cutoff)) r.older = false;
    }
    // A second pass, so that the age of the page was judged on all its postings, including those
    // skipped here as repeats or past the limit. dates[i] belongs to jobPostings[i].
    for (size_t i = 0; i < page.jobPostings.size(); ++i) {
      const workdayPosting& p = page.jobPostings[i];
      if (p.externalPath.empty() || seen.contains(p.externalPath)) continue;
      // Limits the total over all pages: with a limit of 30, the first page gives 20 and the
      // second only its first 10.
      if (static_cast<int64_t>(jobs.size()) >= limit) continue;
      seen.insert(p.externalPath);
      jobs.push_back(listed(p, dates[i]));
      ++r.added;
    }
    return r;
  }

  // Builds the posting from its list entry alone, without a description; DetailsPending marks it
  // for completion by workdayDetails.
  jobs::Job listed(const workdayPosting& p, base::Time posted_at) const {
    jobs::Job j = boardPosting(
        jobs::SourceWorkday, board.Slug,
        workdayExternalID(p.externalPath, p.bulletFields.empty() ? "" : p.bulletFields.front()));
    j.Company = company;
    j.Title = base::TrimSpace(p.title);
    j.Location = workdayListLocation(p.locationsText, p.externalPath);
    j.WorkMode = InferWorkMode(workdayRemoteType(p.remoteType), {j.Location, j.Title});
    j.URL = addr.public_base + p.externalPath;
    j.ApplyURL = j.URL;
    j.PostedAt = posted_at;
    j.DetailsPending = true;
    return j;
  }
};

}  // namespace

base::Result<workdayAddresses> Client::workdayAPI(std::string_view slug) const {
  TRY_ASSIGN(WorkdaySlug s, ParseWorkdaySlug(slug));
  const std::string host = s.Tenant + "." + s.DataCenter;
  workdayAddresses a;
  a.tenant = s.Tenant;
  a.api = hostBase(jobs::SourceWorkday, host, slug) + "/wday/cxs/" +
          base::url::PathEscape(s.Tenant) + "/" + base::url::PathEscape(s.Site);
  // Built on the fixed domain rather than through hostBase, so links keep their public form even
  // where the API base points elsewhere, as in the tests. workdayDetails relies on this same form
  // to recognise the board's links.
  a.public_base = "https://" + host + "." + std::string(kWorkdayDomain) + "/" + s.Site;
  return a;
}

std::string workdayListLocation(std::string_view text, std::string_view path) {
  std::string t = base::TrimSpace(text);
  if (!t.empty()) return t;
  return workdayPathLocation(path);
}

std::string workdayPathLocation(std::string_view path) {
  std::vector<std::string> segs = base::Split(base::Trim(path, "/"), "/");
  for (size_t i = 0; i < segs.size(); ++i) {
    // The first "job" segment decides, so a language or site segment before it is passed over.
    if (segs[i] != "job") continue;
    // Exactly two segments must follow, the place and the posting. "/job/Remote/Engineer/apply"
    // has three and "/job/Engineer_R1" has one, so neither names a place.
    if (segs.size() - i - 1 != 2) return "";
    // Unescaped only after the split, so that an escaped slash stays inside its segment.
    auto decoded = base::url::PathUnescape(segs[i + 1]);
    if (!decoded) return "";
    std::vector<std::string> pieces;
    // The triple dash has to be split off before single dashes become spaces, or it would be lost:
    // "Sao-Paulo---Brazil" gives "Sao Paulo" and "Brazil".
    for (const std::string& piece : base::Split(*decoded, "---")) {
      pieces.push_back(base::CollapseSpace(base::ReplaceAll(piece, "-", " ")));
    }
    return base::Join(pieces, " - ");
  }
  return "";
}

std::string workdayWithCountry(std::string_view location, std::string_view country) {
  std::string c = base::TrimSpace(country);
  // "Berlin" is a known place and stays as it is, while "Gütersloh Plant" with Germany becomes
  // "Gütersloh Plant, Germany".
  if (location.empty() || c.empty() || !knownPlaces().direct(location).empty()) {
    return std::string(location);
  }
  return std::string(location) + ", " + c;
}

std::string workdayRemoteType(std::string_view label) {
  // Case and outer spaces are ignored only for this comparison; another label is returned with its
  // spaces.
  if (base::EqualFold(base::TrimSpace(label), "flex")) return "hybrid";
  return std::string(label);
}

std::string workdayExternalID(std::string_view path, std::string_view first_bullet) {
  size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t under = last.rfind('_');
  // An underscore counts only with text after it: "Engineer_R1" gives "R1", while "Engineer_"
  // falls through to the bullet and then to the whole segment.
  if (under != std::string_view::npos && under + 1 < last.size()) {
    return std::string(last.substr(under + 1));
  }
  return firstNonEmpty({first_bullet, last});
}

std::string workdayTimeType(std::string_view text) {
  std::string t = base::TrimSpace(text);
  // Lower-cased for comparing only, so that an unknown type such as "Fixed Term" keeps its
  // capitals.
  std::string l = base::ToLower(t);
  if (l == "full time" || l == "full-time" || l == "full_time") return "Full-time";
  if (l == "part time" || l == "part-time" || l == "part_time") return "Part-time";
  return t;
}

base::Time workdayPostedOn(std::string_view text, base::Time now) {
  // Counting starts from midnight, so the hour of now never shows in a result: 3 days back from 10
  // March 17:45 is 7 March 00:00.
  base::Time day = startOfUTCDay(now);
  std::string lower = base::ToLower(text);
  if (lower.find("today") != std::string::npos) return day;
  if (lower.find("yesterday") != std::string::npos) return day.AddDate(0, 0, -1);
  auto m = daysAgoPattern().FindSubmatch(text);
  if (!m) return base::Time();
  std::string_view digits = (*m)[1];
  int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // A count too long for 64 bits comes back as an error code from from_chars and gives the zero
  // time, as does one above kMaxDaysAgo.
  if (ec != std::errc() || end != digits.data() + digits.size() || n > kMaxDaysAgo) {
    return base::Time();
  }
  return day.AddDate(0, 0, -n);
}

// Reads the first page alone, because its total bounds the rest, then the other pages in
// concurrent batches. Pages are absorbed on the calling thread in offset order, so the postings
// keep the site's order. Only a failed first page or an ended context is an error; other failures
// shorten the list.
base::Result<std::vector<jobs::Job>> Client::listWorkday(const base::Context& ctx,
                                                         const jobs::Board& board,
                                                         const ListOptions& options) {
  TRY_ASSIGN(workdayAddresses addr, workdayAPI(board.Slug));
  const std::string search = base::TrimSpace(options.SearchText);
  workdayListing l{board, addr};
  l.now = now();
  l.limit = listLimit(options);
  // With a search text there is no cut-off, so old matches do not stop the paging.
  l.cutoff = search.empty() ? listCutoff(options.Since) : base::Time();
  l.company = firstNonEmpty({board.Company, addr.tenant});
  const std::string url = addr.api + "/jobs";

  // Runs on several threads at once: it only reads what it captures, and writes to its own request
  // and the caller's out.
  auto page = [&](const base::Context& c, int64_t offset, workdayListResponse& out) {
    workdayListRequest req;
    req.offset = offset;
    req.searchText = search;
    return postJSON(c, url, req, out);
  };

  workdayListResponse first;
  TRY(page(ctx, 0, first));
  const int64_t total = first.total;
  // Has to run before l.jobs is moved out, since it counts them. Listed holds only the postings
  // kept, so 3 kept of a total of 4 is not Complete.
  auto report = [&] {
    if (options.Coverage == nullptr) return;
    ListCoverage& cov = *options.Coverage;
    cov = ListCoverage{};
    cov.Known = true;
    cov.Total = total;
    cov.Listed = static_cast<int64_t>(l.jobs.size());
    cov.Complete = cov.Listed >= total;
  };

  auto got = l.absorb(first);
  // A first page that adds nothing, is wholly older than the cut-off or holds fewer than 20
  // postings ends the listing; what it added is still returned.
  if (got.added == 0 || got.older || static_cast<int64_t>(first.jobPostings.size()) < kPageSize) {
    report();
    return std::move(l.jobs);
  }

  // Bounds the offsets asked for, not the postings kept: a total of 45 gives pages at 20 and 40, a
  // limit of 30 only the one at 20. Repeats skipped on the way are not made up for by pages past
  // this end.
  const int64_t end = std::min(l.limit, total);
  const int64_t batch_size = perHost();
  int64_t offset = kPageSize;
  while (offset < end && static_cast<int64_t>(l.jobs.size()) < l.limit) {
    std::vector<int64_t> offsets;
    for (int64_t o = offset; o < end && static_cast<int64_t>(offsets.size()) < batch_size;
         o += kPageSize) {
      offsets.push_back(o);
    }
    // Each page is read on a thread of its own into its own slot; the slots
    // are read only after every thread has ended.
    std::vector<workdayListResponse> pages(offsets.size());
    std::vector<base::Status> results(offsets.size());
    {
      // A jthread joins when it is destroyed, so the end of this block is the wait for the whole
      // batch.
      std::vector<std::jthread> threads;
      threads.reserve(offsets.size());
      for (size_t i = 0; i < offsets.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] { results[i] = page(ctx, offsets[i], pages[i]); });
      }
    }
    bool all_older = true;
    for (size_t i = 0; i < offsets.size(); ++i) {
      // The first failed page ends the listing, and pages after it are dropped even if they
      // arrived, so the list has no gap in the middle.
      if (!results[i]) {
        report();
        // When the context itself has ended, the caller gets its error instead of a partial list;
        // the coverage is already filled in by then.
        if (auto st = ctx.Err(); !st) return base::Fail(st.error());
        // A later page that fails leaves a partial listing, which the
        // coverage shows.
        return std::move(l.jobs);
      }
      auto r = l.absorb(pages[i]);
      if (r.added == 0 || static_cast<int64_t>(pages[i].jobPostings.size()) < kPageSize) {
        report();
        return std::move(l.jobs);
      }
      all_older = all_older && r.older;
    }
    // Only a batch whose pages are all older stops the paging; one page with a newer or undated
    // posting keeps it going.
    if (all_older) break;
    offset += kPageSize * static_cast<int64_t>(offsets.size());
  }
  report();
  return std::move(l.jobs);
}

// Searches for the text after the path's last underscore and tells whether the path is missing
// from the answer's first page. Without such text, or when the search fails, the answer is false,
// so workdayDetails does not take the posting for closed without evidence.
bool Client::workdayUnlisted(const base::Context& ctx, const std::string& api_base,
                             const std::string& path) {
  size_t under = path.rfind('_');
  if (under == std::string::npos || under + 1 >= path.size()) return false;
  workdayListRequest req;
  req.searchText = path.substr(under + 1);
  workdayListResponse resp;
  if (!postJSON(ctx, api_base + "/jobs", req, resp)) return false;
  for (const workdayPosting& p : resp.jobPostings) {
    // The whole path is compared, since another posting can match the same text: a search for
    // "R55" may show "Other_R55" instead.
    if (p.externalPath == path) return false;
  }
  return true;
}

base::Result<jobs::Job> Client::workdayDetails(const base::Context& ctx, const jobs::Job& job) {
  TRY_ASSIGN(workdayAddresses addr, workdayAPI(job.BoardSlug));
  // Only a link on this board's own site names a posting path; anything
  // else would send the request to another tenant's posting.
  const std::string prefix = addr.public_base + "/";
  // The slash at the end of the prefix matters: without it a link on "External2" would pass for
  // one on "External".
  if (!job.URL.starts_with(prefix)) {
    return base::Fail(
        base::Errorf("ats: workday posting URL %q is not on %s", job.URL, addr.public_base));
  }
  // Cut at the length of public_base, not of prefix, so the path keeps its leading slash.
  const std::string path = job.URL.substr(addr.public_base.size());

  workdayDetail d;
  base::Status st = getJSON(ctx, addr.api + path, d);
  if (!st) {
    const StatusError* se = base::As<StatusError>(st.error());
    // A 403 alone does not show that a posting is closed, so the search is asked as well; for
    // other errors no second request is sent.
    if (se != nullptr && se->Code == 403 && workdayUnlisted(ctx, addr.api, path)) {
      return base::Fail(ErrPostingClosed);
    }
    return base::Fail(st.error());
  }
  const workdayPostingInfo& info = d.jobPostingInfo;
  if (info.canApply && !*info.canApply) return base::Fail(ErrPostingClosed);

  // Starts from the listed posting, so that a field the answer leaves empty, such as the title,
  // can keep its listed value.
  jobs::Job out = job;
  const std::string primary = firstNonEmpty({info.location, info.jobRequisitionLocation.descriptor});
  // The requisition's own country comes first, then the posting's; the code serves only when
  // neither has a name.
  const std::string country =
      firstNonEmpty({info.jobRequisitionLocation.country.descriptor, info.country.descriptor,
                     info.jobRequisitionLocation.country.alpha2Code});
  std::vector<std::string> places;
  if (!primary.empty()) {
    places.push_back(workdayWithCountry(primary, country));
    for (const std::string& extra : info.additionalLocations) {
      std::string e = base::TrimSpace(extra);
      // Compared with the bare primary, since places already holds it with a country perhaps
      // added.
      if (!e.empty() && e != primary) places.push_back(std::move(e));
    }
    out.Location = base::Join(places, "; ");
  } else {
    // Without a primary location the listed one stands, additional locations are ignored, and the
    // listed text still serves to infer the work mode.
    places.push_back(job.Location);
  }
  out.Title = firstNonEmpty({info.title, job.Title});
  out.EmploymentType = workdayTimeType(info.timeType);
  out.DescriptionText = HTMLToText(info.jobDescription);
  out.URL = firstNonEmpty({info.externalUrl, job.URL});
  out.ApplyURL = out.URL;
  base::Time started = parseTime(info.startDate);
  // The relative text is only a fallback for a missing or unreadable start date; if it gives no
  // date either, the listed one is kept.
  if (started.IsZero()) started = workdayPostedOn(info.postedOn, now());
  if (!started.IsZero()) out.PostedAt = started;
  // Added only after Location was joined, because the title is a hint for InferWorkMode and not a
  // place.
  places.push_back(out.Title);
  out.WorkMode = InferWorkMode(workdayRemoteType(info.remoteType),
                               std::span<const std::string>(places));
  return out;
}

}  // namespace kestrova::ats
