// One board reader's answer decoding and its mapping into postings, through
// the client's public listing, detail and fetch paths. Every request gets the
// input as its answer, so the listing, its pages and the detail answers all
// read the same bytes. KESTROVA_FUZZ_BOARD names the reader by source key
// ("greenhouse", "teamtailor", "google_jobs", ...).
//
// A posting that comes out must be a record the store can keep: its JSON
// decodes, and decodes to the same record.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "ats/boards/client.h"
#include "base/json.h"
#include "fuzz.h"
#include "jobs/job.h"
#include "platform/http/client.h"

using namespace kestrova;
using kestrova::fuzz::Check;

namespace {

// A board of each reader, with a slug of the form that reader reads.
const std::map<std::string, std::string>& Slugs() {
  static const std::map<std::string, std::string> kSlugs = {
      {"greenhouse", "acme"},
      {"lever", "acme"},
      {"ashby", "acme"},
      {"workable", "acme"},
      {"workday", "acme.wd5/External"},
      {"smartrecruiters", "Acme"},
      {"recruitee", "acme"},
      {"teamtailor", "acme"},
      {"gupy", "acme"},
      {"solides", "acme"},
      {"inhire", "acme"},
      {"quickin", "acme"},
      {"recrutei", "acme"},
      {"himalayas", "country=BR&q=Data+Engineer"},
      {"jobicy", "geo=brazil&industry=engineering"},
      {"remoteok", "all"},
      {"weworkremotely", "remote-programming-jobs"},
      {"google_jobs", "q=dev&pages=2"},
  };
  return kSlugs;
}

std::string source;
std::string body;
std::atomic<int> requests{0};
// Enough for a listing's pages and a few details; later requests fail as a
// dropped connection would, so a reader that pages on forever still ends.
constexpr int kMaxRequests = 12;

void Postings(const base::Result<std::vector<jobs::Job>>& list) {
  if (!list) return;
  for (const jobs::Job& j : *list) {
    auto once = base::json::Marshal(j);
    Check(once.has_value(), "a posting encodes");
    jobs::Job back;
    Check(base::json::Unmarshal(*once, back, base::json::Options::Strict()).has_value(),
          "a posting's JSON decodes");
    auto twice = base::json::Marshal(back);
    if (twice && *twice != *once) {
      std::fprintf(stderr, "posting:   %s\nread back: %s\n", once->c_str(), twice->c_str());
    }
    Check(twice.has_value() && *twice == *once, "a posting's JSON decodes to the posting");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* s = std::getenv("KESTROVA_FUZZ_BOARD");
  if (s == nullptr || !Slugs().contains(s)) {
    std::fprintf(stderr, "set KESTROVA_FUZZ_BOARD to a reader's source key:");
    for (const auto& [k, v] : Slugs()) std::fprintf(stderr, " %s", k.c_str());
    std::fprintf(stderr, "\n");
    std::exit(2);
  }
  source = s;
  return 0;
}

KESTROVA_FUZZ_TARGET {
  body.assign(fuzz::Text(data, size));
  requests = 0;

  ats::Client c;
  c.HTTP = std::make_shared<http::FuncClient>(
      [](const base::Context&, const http::Request& req) -> base::Result<http::Response> {
        if (++requests > kMaxRequests) {
          return base::Fail(base::Error::New("fuzz: connection dropped"));
        }
        http::Response r;
        r.status = 200;
        r.url = req.url;
        r.header.Set("Content-Type", source == "teamtailor" || source == "weworkremotely"
                                         ? "application/rss+xml"
                                         : "application/json");
        r.body = body;
        return r;
      });
  c.Sleep = [](const base::Context&, base::Duration) { return base::Ok(); };
  c.Now = [] { return base::ParseRFC3339("2026-03-01T12:00:00Z").value(); };
  c.SerpAPIKey = "fuzz-key";
  c.MaxJobsPerBoard = 20;
  c.DetailConcurrency = 1;

  const jobs::Board board{source, Slugs().at(source), "Acme"};
  const base::Context ctx = base::Background();
  auto list = c.List(ctx, board, {});
  Postings(list);
  if (list && !list->empty()) {
    requests = 0;
    auto detailed = c.Details(ctx, list->front());
    if (detailed) Postings(base::Result<std::vector<jobs::Job>>(std::vector<jobs::Job>{*detailed}));
  }
  requests = 0;
  Postings(c.Fetch(ctx, board));
  return 0;
}
