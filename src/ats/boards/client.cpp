/*
 * Routes each job board to the reader for its source key and turns the readers' answers into
 * finished postings. List picks the reader and stamps what it returns, and Details completes one
 * posting whose listing left it pending. Fetch chains the two, running Details through the worker
 * pool of eachDetail and merging the results back in listing order. Errors are wrapped on the way
 * up, so callers can still test for the sentinel errors beneath the added text. The address
 * helpers resolve a source to its base URL, with overrides in BaseURLs taking precedence.
 */
#include "ats/boards/client.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <thread>
#include <utility>

#include "ats/boards/reader_util.h"
#include "ats/boards/workday.h"
#include "ats/text/normalize.h"
#include "ats/text/work_mode.h"
#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

// An address may contain "{host}" or "{slug}". base returns these placeholders as they stand; only
// hostBase fills them.
struct BaseEntry {
  std::string_view source;
  std::string_view address;
};

// The public hosts of each service. Settings: BaseURLs overrides any of them.
constexpr std::array<BaseEntry, 17> kDefaultBases = {{
    {"greenhouse", "https://boards-api.greenhouse.io"},
    {"lever", "https://api.lever.co"},
    {"ashby", "https://api.ashbyhq.com"},
    {"workable", "https://apply.workable.com"},
    {"workday", "https://{host}.myworkdayjobs.com"},
    {"smartrecruiters", "https://api.smartrecruiters.com"},
    {"recruitee", "https://{slug}.recruitee.com"},
    {"gupy", "https://portal.api.gupy.io"},
    {"solides", "https://apigw.solides.com.br/jobs/v3"},
    {"himalayas", "https://himalayas.app/jobs/api"},
    {"jobicy", "https://jobicy.com/api"},
    {"remoteok", "https://remoteok.com/api"},
    {"weworkremotely", "https://weworkremotely.com"},
    {"inhire", "https://api.inhire.app"},
    {"quickin", "https://api.quickin.io"},
    {"recrutei", "https://api.recrutei.com.br"},
    {"teamtailor", "https://{slug}.teamtailor.com"},
}};

// The search resumes after the inserted text, so a replacement that itself contains the pattern is
// not expanded again. The pattern must not be empty: an empty one matches at every position and
// the loop would not end.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

}  // namespace

// 3.9 gives 3 and -3.9 gives -3. The range test must come before the cast, because converting an
// out-of-range double to int64_t is undefined behaviour. The bounds are asymmetric on purpose of
// the type: -2^63 fits, 2^63 does not.
std::optional<int64_t> truncAmount(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  double t = std::trunc(v);
  // 2^63 is exactly representable; anything at or past it does not fit.
  if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
  return static_cast<int64_t>(t);
}

jobs::Job boardJob(std::string_view source, const jobs::Board& board, std::string external_id,
                   std::string_view title, std::string_view listed_company) {
  jobs::Job j = boardPosting(source, board.Slug, std::move(external_id));
  j.Company = firstNonEmpty({board.Company, listed_company, board.Slug});
  j.Title = base::TrimSpace(title);
  return j;
}

std::unique_ptr<Client> NewClient(std::shared_ptr<http::Client> http_client, std::string user_agent,
                                  std::map<std::string, std::string> base_urls) {
  auto c = std::make_unique<Client>();
  c->HTTP = http_client ? std::move(http_client) : http::NewCurlClient(http::CurlOptions{.max_idle = 32});
  c->UserAgent = user_agent.empty() ? std::string(kDefaultUserAgent) : std::move(user_agent);
  c->BaseURLs = std::move(base_urls);
  c->ETags = newDefaultETagCache();
  return c;
}

// An override that is an empty string counts as unset and falls through to the default. A source
// with neither yields an empty string, not an error.
std::string Client::base(std::string_view source) const {
  auto it = BaseURLs.find(std::string(source));
  if (it != BaseURLs.end() && !it->second.empty()) {
    std::string v = it->second;
    while (!v.empty() && v.back() == '/') v.pop_back();
    return v;
  }
  for (const BaseEntry& e : kDefaultBases) {
    if (e.source == source) return std::string(e.address);
  }
  return "";
}

// Overrides are filled in as well, so a configured address may use the same placeholders as the
// defaults.
std::string Client::hostBase(std::string_view source, std::string_view host,
                             std::string_view slug) const {
  return replaceAll(replaceAll(base(source), "{host}", host), "{slug}", slug);
}

base::Result<std::vector<jobs::Job>> Client::List(const base::Context& ctx,
                                                  const jobs::Board& board, ListOptions options) {
  // Reset before the first check that can fail, so a caller reusing the same object does not read
  // the previous listing's numbers after an error.
  if (options.Coverage != nullptr) *options.Coverage = ListCoverage{};
  if (base::TrimSpace(board.Slug).empty()) {
    return base::Fail(base::Errorf("ats: board %q has no slug", board.Company));
  }
  // Only a placeholder: each branch below either assigns it or returns.
  base::Result<std::vector<jobs::Job>> got = base::Fail(base::Error());
  const std::string& src = board.Source;
  if (src == jobs::SourceGreenhouse) {
    got = fetchGreenhouse(ctx, board);
  } else if (src == jobs::SourceLever) {
    got = fetchLever(ctx, board);
  } else if (src == jobs::SourceAshby) {
    got = fetchAshby(ctx, board, options);
  } else if (src == jobs::SourceWorkable) {
    got = fetchWorkable(ctx, board);
  } else if (src == jobs::SourceRecruitee) {
    got = fetchRecruitee(ctx, board);
  } else if (src == jobs::SourceTeamtailor) {
    got = fetchTeamtailor(ctx, board);
  } else if (src == jobs::SourceSmartRecruiters) {
    // This reader is passed as a callback, because listSearched may run it again for role queries
    // when the first listing is cut short.
    got = listSearched(ctx, board, options,
                       [this](const base::Context& c, const jobs::Board& b, const ListOptions& o) {
                         return listSmartRecruiters(c, b, o);
                       });
  } else if (src == jobs::SourceWorkday) {
    got = listSearched(ctx, board, options,
                       [this](const base::Context& c, const jobs::Board& b, const ListOptions& o) {
                         return listWorkday(c, b, o);
                       });
  } else if (src == jobs::SourceQuickin) {
    got = listQuickin(ctx, board, options);
  } else if (src == jobs::SourceSolides) {
    got = listSolides(ctx, board, options);
  } else if (src == jobs::SourceGupy) {
    got = listGupy(ctx, board, options);
  } else if (src == jobs::SourceInHire) {
    got = listInhire(ctx, board);
  } else if (src == jobs::SourceRecrutei) {
    got = listRecrutei(ctx, board);
  } else if (src == jobs::SourceHimalayas || src == jobs::SourceJobicy ||
             src == jobs::SourceRemoteOK || src == jobs::SourceWeWorkRemotely) {
    got = listRemoteBoard(ctx, board);
  } else if (src == jobs::SourceGoogleJobs) {
    got = fetchGoogleJobs(ctx, board);
  } else {
    // The readers of the other sources are added here as they are built.
    return base::Fail(base::Errorf("ats: unknown source %q", src));
  }
  if (!got) return base::Fail(base::Errorf("%s/%s: %w", src, board.Slug, got.error()));
  // Read once, so all postings of one listing carry the same time.
  base::Time t = now();
  for (jobs::Job& j : *got) {
    j.FetchedAt = t;
    j = WithDescribedWorkMode(std::move(j));
  }
  return got;
}

// A posting that is not pending comes back as a copy without any request. The argument is never
// modified, so the caller still holds its original after a failure.
base::Result<jobs::Job> Client::Details(const base::Context& ctx, const jobs::Job& job) {
  if (!job.DetailsPending) return job;
  base::Result<jobs::Job> got = base::Fail(base::Error());
  if (job.Source == jobs::SourceWorkday) {
    got = workdayDetails(ctx, job);
  } else if (job.Source == jobs::SourceSmartRecruiters) {
    got = srDetails(ctx, job);
  } else if (job.Source == jobs::SourceInHire) {
    got = inhireDetails(ctx, job);
  } else if (job.Source == jobs::SourceRecrutei) {
    got = recruteiDetails(ctx, job);
  } else {
    got = base::Fail(base::Errorf("ats: %s has no per-posting details", job.Source));
  }
  if (!got) {
    base::Error cause = got.error();
    // For a single posting, "not found" means that the posting is gone, not the board. The cause
    // is replaced rather than wrapped, so the result no longer matches ErrBoardNotFound.
    if (base::Is(cause, ErrBoardNotFound)) cause = ErrPostingClosed;
    return base::Fail(base::Errorf("%s: %w", job.ID, cause));
  }
  jobs::Job out = std::move(*got);
  // With the flag cleared, passing the result to Details again returns at once.
  out.DetailsPending = false;
  out.FetchedAt = now();
  return WithDescribedWorkMode(std::move(out));
}

base::Result<std::vector<jobs::Job>> Client::Fetch(const base::Context& ctx,
                                                   const jobs::Board& board) {
  TRY_ASSIGN(std::vector<jobs::Job> listed, List(ctx, board, ListOptions{}));
  // Holds positions in listed, in ascending order. If postings 1 and 3 of four are pending, this
  // is {1, 3}, and slot 0 of done belongs to posting 1.
  std::vector<size_t> pending;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i].DetailsPending) pending.push_back(i);
  }
  if (pending.empty()) return listed;
  std::vector<std::optional<jobs::Job>> done(pending.size());
  auto ok = eachDetail(ctx, static_cast<int64_t>(pending.size()),
                       [&](const base::Context& c, int64_t k) -> base::Status {
                         base::Result<jobs::Job> d = Details(c, listed[pending[k]]);
                         if (!d) {
                           // Translated back because eachDetail treats ErrBoardNotFound as a quiet
                           // miss: it leaves the flag false but records no error. A board whose
                           // pending postings have all closed therefore still returns its other
                           // postings.
                           if (base::Is(d.error(), ErrPostingClosed)) return base::Fail(ErrBoardNotFound);
                           return base::Fail(d.error());
                         }
                         // Needs no lock: each k is handed out once, so workers write to different
                         // elements, and the pool is joined before done is read.
                         done[k] = std::move(*d);
                         return base::Ok();
                       });
  if (!ok) return base::Fail(base::Errorf("%s/%s: %w", board.Source, board.Slug, ok.error()));
  std::vector<jobs::Job> out;
  out.reserve(listed.size());
  size_t k = 0, dropped = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    // Since pending is ascending, a single cursor k is enough to merge while keeping the listing
    // order.
    if (k < pending.size() && pending[k] == i) {
      if ((*ok)[k] && done[k]) {
        out.push_back(std::move(*done[k]));
      } else {
        // Counts closed postings, failed ones and those never tried because the board refused
        // further requests.
        ++dropped;
      }
      ++k;
    } else {
      out.push_back(std::move(listed[i]));
    }
  }
  if (dropped > 0) {
    base::Logf("ats: %s/%s: dropped %d of %d postings whose details did not load", board.Source,
               board.Slug, static_cast<int64_t>(dropped), static_cast<int64_t>(pending.size()));
  }
  return out;
}

base::Result<std::vector<bool>> Client::eachDetail(
    const base::Context& ctx, int64_t count,
    const std::function<base::Status(const base::Context&, int64_t)>& fn) {
  std::vector<bool> ok(static_cast<size_t>(std::max<int64_t>(count, 0)), false);
  if (count <= 0) {
    TRY(ctx.Err());
    return ok;
  }
  // Never more workers than items: a count of 1 with a concurrency of 2 starts one thread.
  const int64_t workers = std::max<int64_t>(1, std::min(detailConcurrency(), count));
  std::mutex mu;
  int64_t next = 0;
  int64_t successes = 0;
  std::optional<base::Error> first;
  bool stop = false;
  {
    // The jthread destructors join at the end of this block, so the code after it can read the
    // shared state without the lock.
    std::vector<std::jthread> pool;
    pool.reserve(static_cast<size_t>(workers));
    for (int64_t w = 0; w < workers; ++w) {
      pool.emplace_back([&] {
        for (;;) {
          int64_t i;
          {
            std::lock_guard<std::mutex> lock(mu);
            // Stop handing out work once refused or cancelled.
            if (next >= count || stop || ctx.Done()) return;
            i = next++;
          }
          // Runs outside the lock, so calls overlap and fn must tolerate being run from several
          // threads at once.
          base::Status st = fn(ctx, i);
          std::lock_guard<std::mutex> lock(mu);
          if (st) {
            // std::vector<bool> packs its flags into shared words, so even writes to different
            // indices need the mutex.
            ok[static_cast<size_t>(i)] = true;
            ++successes;
          } else if (!base::Is(st.error(), ErrBoardNotFound)) {
            // Only stops new indices from being handed out; calls already running finish and their
            // results count.
            if (Refused(st.error())) stop = true;
            if (!first) first = st.error();
          }
        }
      });
    }
  }
  // A context that has ended takes precedence, even over items that succeeded.
  TRY(ctx.Err());
  // Partial success is not an error: with one failure and two successes the caller gets the flags.
  // If every item was merely not found, first is unset and the flags come back all false.
  if (first && successes == 0) return base::Fail(*first);
  return ok;
}

// Works out the name from the configured addresses without sending a request, so an override
// changes the answer. A Workday slug with tenant "acme" and data center "wd5" gives
// "acme.wd5.myworkdayjobs.com" by default.
std::string Client::BoardHost(const jobs::Board& board) {
  std::string slug = base::ToLower(base::TrimSpace(board.Slug));
  std::string host;
  if (board.Source == jobs::SourceWorkday) {
    if (auto w = ParseWorkdaySlug(slug)) host = w->Tenant + "." + w->DataCenter;
  } else if (board.Source == jobs::SourceGoogleJobs) {
    return "google_jobs";
  }
  if (auto u = base::url::Parse(hostBase(board.Source, host, slug))) {
    std::string h = u->Hostname();
    if (!h.empty()) return base::ToLower(h);
  }
  // Without a usable host name, the source key stands in for it.
  return board.Source;
}

}  // namespace kestrova::ats
