#pragma once
// The board client: the one object through which the application reads job
// boards. It dispatches a board to its reader by source key (List),
// completes postings whose listing lacks details (Details), does both for a
// whole board (Fetch) and names the host a board is read from (BoardHost).
//
// Every reader reaches the network only through the request core here: it
// sets the headers, shares a few connections per host, backs off when a
// board rate-limits us, revalidates cached answers, caps bodies and turns
// HTTP failures into typed errors.
//
//   auto c = ats::NewClient();
//   c->BaseURLs["greenhouse"] = "http://127.0.0.1:8080";   // hosts are settings
//   TRY_ASSIGN(std::vector<jobs::Job> list, c->List(ctx, board, {}));
//
// Fields may be changed after construction, before the first request. A
// numeric field that is zero or negative takes its default when used.
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ats/boards/cache.h"
#include "ats/boards/google_jobs.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/format.h"
#include "base/json.h"
#include "base/sync.h"
#include "base/time.h"
#include "jobs/job.h"
#include "platform/http/client.h"
#include "platform/http/header.h"

namespace pugi {
class xml_document;
}

namespace kestrova::ats {

struct workdayAddresses;
struct CheckOptions;
struct PostingCheck;

// ---- failures ----

inline const base::Error ErrBoardNotFound = base::Error::New("ats: board not found");
inline const base::Error ErrPostingClosed = base::Error::New("ats: posting is closed");

// A board answered with a status that ends the request.
struct StatusError {
  std::string URL;
  int64_t Code = 0;
};
// A board answered with an HTML page where data was expected.
struct PageError {
  std::string URL;
};

// "ats: %s returned HTTP %d", carrying StatusError (read with base::As).
base::Error NewStatusError(std::string_view url, int64_t code);
// "ats: %s answered with a web page instead of data (...)", carrying PageError.
base::Error NewPageError(std::string_view url);

// True when the error is or wraps a PageError, or a StatusError with code
// 429: the board refuses this client for now.
bool Refused(const base::Error& err);

// ---- listing options ----

// How much of a board one listing read.
struct ListCoverage {
  bool Known = false;  // the board reported its total
  int64_t Total = 0;
  int64_t Listed = 0;
  bool Complete = false;  // Listed reached Total
  int64_t Searches = 0;   // role searches that succeeded
  std::optional<base::Error> SearchErr;
};

struct ListOptions {
  std::string SearchText;
  std::vector<std::string> Queries;
  ListCoverage* Coverage = nullptr;  // reset by List, filled by the reader
  base::Time Since;                  // zero: no cut-off
  int64_t limit = 0;                 // 0: the client's maxJobs
  bool* ended = nullptr;             // set by readers that know whether they reached the end
  // Called for each posting the board holds but does not list publicly.
  std::function<void(const std::string& id)> unlisted;
};

// ---- the narrow interfaces other subsystems hold ----

class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual base::Result<std::vector<jobs::Job>> Fetch(const base::Context& ctx,
                                                     const jobs::Board& board) = 0;
};
class Lister {
 public:
  virtual ~Lister() = default;
  virtual base::Result<std::vector<jobs::Job>> List(const base::Context& ctx,
                                                    const jobs::Board& board,
                                                    ListOptions options) = 0;
};
class Detailer {
 public:
  virtual ~Detailer() = default;
  // On failure the error; the caller keeps its unchanged job.
  virtual base::Result<jobs::Job> Details(const base::Context& ctx, const jobs::Job& job) = 0;
};
class BoardHoster {
 public:
  virtual ~BoardHoster() = default;
  virtual std::string BoardHost(const jobs::Board& board) = 0;
};

// ---- the client ----

inline constexpr std::string_view kDefaultUserAgent = "kestrova/0.1 (+local desktop job search)";

// Reads an answer body into the caller's output.
using DecodeFunc = std::function<base::Status(std::string_view body)>;
// Asked about a status outside 200..299 (404 excepted); true accepts it and
// its body is decoded as for a success.
using StatusFilter = std::function<bool(int status)>;

class Client final : public Fetcher, public Lister, public Detailer, public BoardHoster {
 public:
  Client() = default;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Performs requests; when absent, the platform's default client.
  std::shared_ptr<http::Client> HTTP;
  std::string UserAgent;
  // Overrides of the default base addresses, by source key.
  std::map<std::string, std::string> BaseURLs;
  base::Duration MaxRetryWait{};      // 30 s
  std::function<base::Time()> Now;    // the system clock in UTC
  int64_t MaxJobsPerBoard = 0;        // 200
  int64_t DetailConcurrency = 0;      // 2
  int64_t PerHost = 0;                // 2
  std::shared_ptr<ETagCache> ETags;   // absent: no conditional requests
  std::string SerpAPIKey;             // secret; never in an error text
  // Registrable domains whose subdomains share slots and pauses.
  std::vector<std::string> HostFamilies;
  // How waits are slept (rate-limit back-off, family pauses); base::SleepFor
  // when absent. Tests put a recorder here.
  std::function<base::Status(const base::Context&, base::Duration)> Sleep;
  // Hosts of the public posting pages the Brazilian readers link to and
  // recognise, by key: "quickin" (career sites), "solides" (vacancies
  // domain), "rhgestor", "inhire" (app domain), "recrutei" (vacancy pages),
  // "gupy" (career-page domain), "himalayas" (the host of the posting pages
  // made from a bare posting id). An unset key takes the public host.
  std::map<std::string, std::string> LinkHosts;

  base::Result<std::vector<jobs::Job>> List(const base::Context& ctx, const jobs::Board& board,
                                            ListOptions options) override;
  base::Result<std::vector<jobs::Job>> Fetch(const base::Context& ctx,
                                             const jobs::Board& board) override;
  base::Result<jobs::Job> Details(const base::Context& ctx, const jobs::Job& job) override;
  std::string BoardHost(const jobs::Board& board) override;

  // Whether each saved posting is still open on its board (check.h). Calls
  // report once per posting decided before ctx ends, never from two threads
  // at once; returns once every board handed out is done.
  void CheckPostings(const base::Context& ctx, std::span<const jobs::Job> postings,
                     const CheckOptions& options,
                     const std::function<void(const PostingCheck&)>& report);

  // ---- accessors with defaults ----
  int64_t maxJobs() const { return MaxJobsPerBoard > 0 ? MaxJobsPerBoard : 200; }
  int64_t perHost() const { return PerHost > 0 ? PerHost : 2; }
  int64_t detailConcurrency() const { return DetailConcurrency > 0 ? DetailConcurrency : 2; }
  base::Duration maxRetryWait() const {
    return MaxRetryWait > base::Duration{} ? MaxRetryWait : 30 * base::Second;
  }
  base::Time now() const;
  int64_t listLimit(const ListOptions& o) const { return o.limit > 0 ? o.limit : maxJobs(); }

  // The base address of a source: the override with trailing "/" removed,
  // else the default.
  std::string base(std::string_view source) const;
  // base(source) with "{host}" and "{slug}" filled in.
  std::string hostBase(std::string_view source, std::string_view host, std::string_view slug) const;

  // ---- request helpers (the answer is decoded into the output) ----
  template <class T>
  base::Status getJSON(const base::Context& ctx, const std::string& url, T& out) {
    return doStatus(ctx, "GET", url, {}, jsonDecoder(url, out), std::nullopt, "application/json",
                    nullptr);
  }
  template <class T>
  base::Status getJSONHeader(const base::Context& ctx, const std::string& url,
                             const http::Header& headers, T& out) {
    return doStatus(ctx, "GET", url, headers, jsonDecoder(url, out), std::nullopt,
                    "application/json", nullptr);
  }
  // GET asking for RSS or XML; the body parsed as one XML document into out
  // (no document type processed, no entities beyond XML's own expanded). A
  // body that does not parse: "decode %s: %w".
  base::Status getXML(const base::Context& ctx, const std::string& url, pugi::xml_document& out);
  template <class In, class Out>
  base::Status postJSON(const base::Context& ctx, const std::string& url, const In& in, Out& out) {
    TRY_ASSIGN(std::string body, base::json::Marshal(in));
    return doJSON(ctx, "POST", url, out, std::move(body));
  }
  template <class T>
  base::Status doJSON(const base::Context& ctx, std::string_view method, const std::string& url,
                      T& out, std::optional<std::string> body) {
    return doStatus(ctx, method, url, {}, jsonDecoder(url, out), body, "application/json",
                    nullptr);
  }
  base::Status do_(const base::Context& ctx, std::string_view method, const std::string& url,
                   const http::Header& headers, const DecodeFunc& decode,
                   const std::optional<std::string>& body, std::string_view accept) {
    return doStatus(ctx, method, url, headers, decode, body, accept, nullptr);
  }
  // One logical request with cache revalidation, slots, 429 back-off and
  // typed failures.
  base::Status doStatus(const base::Context& ctx, std::string_view method, const std::string& url,
                        const http::Header& headers, const DecodeFunc& decode,
                        const std::optional<std::string>& body, std::string_view accept,
                        const StatusFilter& filter);

  // The decode function of the JSON helpers: the answer's first JSON value
  // into out (whatever follows it is ignored); an HTML answer is a
  // PageError, anything else "decode %s: %w".
  template <class T>
  static DecodeFunc jsonDecoder(const std::string& url, T& out) {
    return [url, &out](std::string_view body) -> base::Status {
      base::json::Options opts;
      opts.first_value_only = true;
      base::Status st = base::json::Unmarshal(body, out, opts);
      if (!st) return base::Fail(decodeFailure(url, st.error()));
      return base::Ok();
    };
  }
  static base::Error decodeFailure(std::string_view url, const base::Error& cause);

  // Runs fn for 0..count-1 with bounded concurrency; one success flag per
  // index. Fails with the context's error when it ended, else with the
  // first error when nothing succeeded.
  base::Result<std::vector<bool>> eachDetail(
      const base::Context& ctx, int64_t count,
      const std::function<base::Status(const base::Context&, int64_t)>& fn);

  // A place of the host's slot, held until the permit is released.
  base::Result<base::Semaphore::Permit> hostSlot(const base::Context& ctx, const std::string& host);
  void pauseFamily(const std::string& host, base::Duration d);

  // ---- readers ----
  base::Result<std::vector<jobs::Job>> fetchGreenhouse(const base::Context& ctx,
                                                       const jobs::Board& board);
  base::Result<std::vector<jobs::Job>> fetchLever(const base::Context& ctx,
                                                  const jobs::Board& board);
  base::Result<std::vector<jobs::Job>> fetchAshby(const base::Context& ctx,
                                                  const jobs::Board& board,
                                                  const ListOptions& options);
  base::Result<std::vector<jobs::Job>> fetchWorkable(const base::Context& ctx,
                                                     const jobs::Board& board);
  base::Result<std::vector<jobs::Job>> fetchRecruitee(const base::Context& ctx,
                                                      const jobs::Board& board);
  base::Result<std::vector<jobs::Job>> fetchTeamtailor(const base::Context& ctx,
                                                       const jobs::Board& board);
  base::Result<std::vector<jobs::Job>> listSmartRecruiters(const base::Context& ctx,
                                                           const jobs::Board& board,
                                                           const ListOptions& options);
  base::Result<jobs::Job> srDetails(const base::Context& ctx, const jobs::Job& job);
  // The API and public addresses of a Workday board slug.
  base::Result<workdayAddresses> workdayAPI(std::string_view slug) const;
  base::Result<std::vector<jobs::Job>> listWorkday(const base::Context& ctx,
                                                   const jobs::Board& board,
                                                   const ListOptions& options);
  base::Result<jobs::Job> workdayDetails(const base::Context& ctx, const jobs::Job& job);
  bool workdayUnlisted(const base::Context& ctx, const std::string& api_base,
                       const std::string& path);

  // One listing operation of a reader that takes role searches.
  using listFunc = std::function<base::Result<std::vector<jobs::Job>>(
      const base::Context&, const jobs::Board&, const ListOptions&)>;
  // The listing, plus the board's own search results for up to three of the
  // role queries when the listing is known to be cut short.
  base::Result<std::vector<jobs::Job>> listSearched(const base::Context& ctx,
                                                    const jobs::Board& board,
                                                    const ListOptions& options,
                                                    const listFunc& list);
  // Brazilian boards: Quickin, Sólides, Gupy, InHire, Recrutei.
  std::string linkHost(std::string_view key) const;
  base::Result<std::vector<jobs::Job>> listQuickin(const base::Context& ctx,
                                                   const jobs::Board& board,
                                                   const ListOptions& options);
  base::Result<std::vector<jobs::Job>> listSolides(const base::Context& ctx,
                                                   const jobs::Board& board,
                                                   const ListOptions& options);
  base::Result<std::vector<jobs::Job>> listGupy(const base::Context& ctx, const jobs::Board& board,
                                                const ListOptions& options);
  base::Result<std::vector<jobs::Job>> listInhire(const base::Context& ctx,
                                                  const jobs::Board& board);
  base::Result<jobs::Job> inhireDetails(const base::Context& ctx, const jobs::Job& job);
  base::Result<std::vector<jobs::Job>> listRecrutei(const base::Context& ctx,
                                                    const jobs::Board& board);
  base::Result<jobs::Job> recruteiDetails(const base::Context& ctx, const jobs::Job& job);
  // The remote-job boards: Himalayas, Jobicy, Remote OK and We Work
  // Remotely; they read only the board's slug.
  base::Result<std::vector<jobs::Job>> listRemoteBoard(const base::Context& ctx,
                                                       const jobs::Board& board);
  base::Result<std::vector<jobs::Job>> listRemoteOK(const base::Context& ctx,
                                                    const jobs::Board& board);
  base::Result<std::vector<jobs::Job>> listWeWorkRemotely(const base::Context& ctx,
                                                          const jobs::Board& board);
  base::Result<std::vector<jobs::Job>> listHimalayas(const base::Context& ctx,
                                                     const jobs::Board& board);
  base::Result<std::vector<jobs::Job>> listJobicy(const base::Context& ctx,
                                                  const jobs::Board& board);
  // The direct Google Jobs search through the outside search service, with
  // the key of SerpAPIKey; ErrGoogleJobsNoKey without one.
  base::Result<ats::GoogleJobsPage> GoogleJobsPage(const base::Context& ctx,
                                                   const GoogleJobsSearch& search,
                                                   std::string_view pageToken);
  base::Result<std::vector<jobs::Job>> fetchGoogleJobs(const base::Context& ctx,
                                                       const jobs::Board& board);

 private:
  base::Status sleep(const base::Context& ctx, base::Duration d);
  std::span<const std::string> families();

  std::mutex hostMu;
  std::map<std::string, std::shared_ptr<base::Semaphore>> hosts;
  std::map<std::string, base::Time> paused;
};

// A ready client. No HTTP client: a libcurl one. Empty user agent: the
// default. ETags: newDefaultETagCache().
std::unique_ptr<Client> NewClient(std::shared_ptr<http::Client> http_client = nullptr,
                                  std::string user_agent = "",
                                  std::map<std::string, std::string> base_urls = {});

// An amount from outside data as a whole number, truncated toward zero;
// nullopt for NaN, infinities and values outside int64.
std::optional<int64_t> truncAmount(double v);

// A posting of a board with the fields every reader fills the same way: the
// source, board, board-side id and the id made from them, the company (the
// board's own name, else the name the listing gives, else the slug) and the
// title without surrounding space.
jobs::Job boardJob(std::string_view source, const jobs::Board& board, std::string external_id,
                   std::string_view title, std::string_view listed_company = "");

}  // namespace kestrova::ats
