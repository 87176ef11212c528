// Listing many boards through one client against loopback fake boards that
// answer after a fixed latency. The per-host slots bound how fast this can
// go: the ideal wall time is, for the busiest host, (requests on it / slots)
// x latency, and the client should come close to it.
//
// The mix covers every reader: one request per board for the whole-board
// readers, two pages per SmartRecruiters board (100 postings each) and three
// per Workday board (the first page, then the next two in one batch). Each
// source is one fake host, so all Workday boards share one set of slots as
// they do on the real Workday host family.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ats/boards/client.h"
#include "base/format.h"
#include "platform/testserver/server.h"

namespace kestrova::ats {
namespace {

constexpr auto kLatency = std::chrono::milliseconds(50);

struct Source {
  std::string key;
  int64_t requests_per_board;
};

const std::vector<Source>& Sources() {
  static const std::vector<Source> s = {
      {"greenhouse", 1}, {"lever", 1},           {"ashby", 1},   {"workable", 1},
      {"recruitee", 1},  {"teamtailor", 1},      {"smartrecruiters", 2}, {"workday", 3},
  };
  return s;
}

std::string SlugOf(const std::string& source, int i) {
  if (source == "workday") return base::Sprintf("t%d.wd5/Site", i);
  return base::Sprintf("board%d", i);
}

std::string SmartRecruitersPage(int64_t offset) {
  std::string content;
  for (int64_t i = offset; i < offset + 100; ++i) {
    content += base::Sprintf(
        R"(%s{"id":"p%d","name":"Engineer %d","releasedDate":"2026-11-01T00:00:00Z",)"
        R"("location":{"city":"Porto","country":"pt"}})",
        i == offset ? "" : ",", i, i);
  }
  return base::Sprintf(R"({"totalFound":250,"content":[%s]})", content);
}

std::string WorkdayPage(int64_t offset) {
  std::string list;
  for (int64_t i = offset; i < std::min<int64_t>(offset + 20, 45); ++i) {
    list += base::Sprintf(
        R"(%s{"title":"Engineer %d","externalPath":"/job/Porto/Engineer_R%d",)"
        R"("locationsText":"Porto","postedOn":"Posted 3 Days Ago"})",
        i == offset ? "" : ",", i, i);
  }
  return base::Sprintf(R"({"total":45,"jobPostings":[%s]})", list);
}

testserver::Reply Delayed(testserver::Reply r) {
  r.delay = base::Duration(kLatency);
  return r;
}

void Serve(testserver::Server& srv, const std::string& source) {
  if (source == "smartrecruiters") {
    auto pages = std::make_shared<std::map<std::string, std::string>>();
    (*pages)["0"] = SmartRecruitersPage(0);
    (*pages)["100"] = SmartRecruitersPage(100);
    srv.Handle("GET", "/*", [pages](const testserver::Request& r) {
      size_t at = r.query.find("offset=");
      std::string offset = at == std::string::npos ? "0" : r.query.substr(at + 7);
      return Delayed(testserver::Reply::JSON(200, (*pages)[offset]));
    });
  } else if (source == "workday") {
    auto pages = std::make_shared<std::map<std::string, std::string>>();
    for (int64_t o : {0, 20, 40}) (*pages)[std::to_string(o)] = WorkdayPage(o);
    srv.Handle("POST", "/*", [pages](const testserver::Request& r) {
      size_t at = r.body.find("\"offset\":");
      std::string offset;
      for (size_t i = at + 9; at != std::string::npos && i < r.body.size() && std::isdigit(r.body[i]); ++i) {
        offset += r.body[i];
      }
      return Delayed(testserver::Reply::JSON(200, (*pages)[offset]));
    });
  } else if (source == "lever") {
    srv.Reply("GET", "/*", Delayed(testserver::Reply::JSON(200, R"([{"id":"a1","text":"Engineer"}])")));
  } else if (source == "recruitee") {
    srv.Reply("GET", "/*", Delayed(testserver::Reply::JSON(200, R"({"offers":[{"id":1,"title":"Engineer"}]})")));
  } else if (source == "teamtailor") {
    testserver::Reply r;
    r.header.Set("Content-Type", "application/rss+xml");
    r.body = R"(<rss><channel><title>Acme</title><item><title>Engineer</title>)"
             R"(<link>https://acme.teamtailor.com/jobs/1-engineer</link></item></channel></rss>)";
    srv.Reply("GET", "/*", Delayed(r));
  } else if (source == "greenhouse") {
    srv.Reply("GET", "/*", Delayed(testserver::Reply::JSON(
                               200, R"({"jobs":[{"id":1,"title":"Engineer","location":{"name":"Porto"}}]})")));
  } else if (source == "ashby") {
    srv.Reply("GET", "/*", Delayed(testserver::Reply::JSON(
                               200, R"({"jobs":[{"id":"a1","title":"Engineer","isListed":true}]})")));
  } else {
    srv.Reply("GET", "/*", Delayed(testserver::Reply::JSON(
                               200, R"({"name":"Acme","jobs":[{"shortcode":"A1","title":"Engineer"}]})")));
  }
}

void BM_ListBoardsPerHostSlots(benchmark::State& state) {
  const int boards = static_cast<int>(state.range(0));
  const int64_t per_host = state.range(1);
  std::vector<std::unique_ptr<testserver::Server>> servers;
  auto client = NewClient();
  client->ETags = nullptr;  // every listing is a full answer
  client->PerHost = per_host;
  for (const Source& s : Sources()) {
    auto srv = testserver::Server::Start();
    if (!srv) {
      state.SkipWithError(srv.error().Message().c_str());
      return;
    }
    Serve(**srv, s.key);
    // Per-company hosts are templates; the slug goes into the path here.
    bool templated = s.key == "recruitee" || s.key == "teamtailor";
    client->BaseURLs[s.key] = (*srv)->URL() + (templated ? "/{slug}" : "");
    servers.push_back(std::move(*srv));
  }
  const int64_t slots = client->perHost();
  const int64_t n = static_cast<int64_t>(Sources().size());
  // Boards spread evenly over the sources; the busiest host sets the pace.
  int64_t rounds = 0;
  for (int64_t k = 0; k < n; ++k) {
    int64_t on_host = (boards / n + (k < boards % n ? 1 : 0)) * Sources()[k].requests_per_board;
    rounds = std::max(rounds, (on_host + slots - 1) / slots);
  }
  const double ideal_s = static_cast<double>(rounds) * std::chrono::duration<double>(kLatency).count();
  double ratio = 0;
  int64_t postings = 0;
  for (auto _ : state) {
    std::atomic<int> next{0}, failures{0};
    std::atomic<int64_t> listed{0};
    std::mutex mu;
    std::string first_failure;
    auto start = std::chrono::steady_clock::now();
    {
      std::vector<std::jthread> workers;
      for (int w = 0; w < 256; ++w) {
        workers.emplace_back([&] {
          for (int i = next++; i < boards; i = next++) {
            const std::string& src = Sources()[i % n].key;
            auto got = client->List(base::Background(), {src, SlugOf(src, i), ""}, {});
            if (!got) {
              if (failures++ == 0) {
                std::lock_guard<std::mutex> lock(mu);
                first_failure = got.error().Message();
              }
            } else {
              listed += static_cast<int64_t>(got->size());
            }
          }
        });
      }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failures > 0) {
      state.SkipWithError(("a listing failed: " + first_failure).c_str());
      return;
    }
    ratio = wall / ideal_s;
    postings = listed;
    state.SetIterationTime(wall);
  }
  state.counters["ideal_s"] = ideal_s;
  state.counters["ratio_to_ideal"] = ratio;
  state.counters["postings"] = static_cast<double>(postings);
}
// Arguments: boards, per-host slots (2 is the default, 8 what fast discovery
// sets).
BENCHMARK(BM_ListBoardsPerHostSlots)
    ->Args({2000, 2})
    ->Args({2000, 8})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova::ats
