// Selection over banks of realistic size against a posting-sized query: the
// work should grow linearly with the bank's text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bank/select.h"

namespace kestrova::bank {
namespace {

std::vector<Achievement> MakeBank(int64_t n) {
  static const std::vector<std::string> kTech = {"Go", "Kubernetes", "PostgreSQL", "Redis",
                                                 "C++", "ASP.NET", "Terraform", "Kafka"};
  std::vector<Achievement> bank;
  for (int64_t i = 0; i < n; ++i) {
    Achievement a;
    a.ID = "entry-" + std::to_string(i);
    a.Title = "Reduced p95 latency of service " + std::to_string(i);
    a.Situation = "The checkout service timed out under peak load during sales events.";
    a.Task = "Own the latency budget and bring timeouts below one percent.";
    a.Action = "Profiled hot paths, added a read-through cache and batched database writes.";
    a.Result = "Cut p95 latency by 40% and timeouts by 90% across 1,200 requests per second.";
    a.Metrics = {{"40", "%", "p95 latency"}};
    // The offset of 3 in a list of 8 gives each entry two different items: entry 6 gets Terraform
    // and, as 9 % 8 is 1, Kubernetes.
    a.Tech = {kTech[i % kTech.size()], kTech[(i + 3) % kTech.size()]};
    // Both skills, the role type and the domain occur in the query, so every entry scores at least
    // 8 and the sort handles the whole bank.
    a.Skills = {"performance tuning", "distributed systems"};
    a.RoleTypes = {"backend"};
    a.Domain = "e-commerce";
    // The remainder keeps the month to one digit, "2024-01" to "2024-09"; entry 9 starts again at
    // "2024-01".
    a.End = "2024-0" + std::to_string(1 + i % 9);
    bank.push_back(std::move(a));
  }
  return bank;
}

std::string MakeQuery() {
  std::string q = "Senior Backend Engineer\nSenior Backend Engineer\nPlatform\n";
  // The repeats only make the query longer; they add no new words to match.
  for (int i = 0; i < 40; ++i) {
    q += "You will build distributed systems in Go and Kubernetes, tune PostgreSQL and Redis, "
         "and own performance tuning for our e-commerce checkout. ";
  }
  return q;
}

void BM_Select(benchmark::State& state) {
  // Bank and query are built before the loop, so only Select is timed.
  std::vector<Achievement> bank = MakeBank(state.range(0));
  std::string query = MakeQuery();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Select(bank, query, 5));
  }
  // Gives the library the n it needs for the linear fit requested below.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Select)->Arg(10)->Arg(100)->Arg(500)->Complexity(benchmark::oN);

}  // namespace
}  // namespace kestrova::bank
