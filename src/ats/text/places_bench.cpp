// Lookups over the place index: each should fold the text once and try only
// the spellings whose first word occurs in it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ats/text/countries.h"
#include "ats/text/country_names.h"
#include "ats/text/places.h"

namespace kestrova::ats {
namespace {

// The texts are built once and later calls return the same vector, so the benchmarks don't pay for
// the strings on every pass.
const std::vector<std::string>& sampleLocations() {
  static const std::vector<std::string> texts = {
      "São Paulo, SP, Brasil", "Brooklyn, NY", "Remote - Worldwide", "Austin TX",
      "Berlin, DEU",           "Toronto ON",   "Remote, IN",         "San José, Costa Rica",
      "Hybrid (3 days in office) - Palo Alto, California, United States of America",
  };
  return texts;
}

void BM_Direct(benchmark::State& state) {
  // Fetching the index here keeps its one-time build out of the timed loop.
  const placeIndex& ix = knownPlaces();
  for (auto _ : state) {
    for (const std::string& t : sampleLocations()) benchmark::DoNotOptimize(ix.direct(t));
  }
  // Each iteration handles nine texts, so the reported rate is locations per second, not passes.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sampleLocations().size()));
}
BENCHMARK(BM_Direct);

void BM_CountryOf(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& t : sampleLocations()) benchmark::DoNotOptimize(countryOf(t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sampleLocations().size()));
}
BENCHMARK(BM_CountryOf);

void BM_NamedCountry(benchmark::State& state) {
  // Built before the timed loop. No item count is set below, so the reported time covers one pass
  // over the four texts.
  const std::vector<std::string> texts = {"Brazil", "DE - Germany", "Korea, Republic of", "Other"};
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(NamedCountry(t));
  }
}
BENCHMARK(BM_NamedCountry);

}  // namespace
}  // namespace kestrova::ats
