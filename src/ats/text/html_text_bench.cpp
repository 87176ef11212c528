// HTMLToText scans once: pathological inputs (tags, comments and hidden
// blocks that never close) must cost time in proportion to their length.
#include <benchmark/benchmark.h>

#include <string>

#include "ats/text/gupy_text.h"
#include "ats/text/html_text.h"

namespace {

// The full size is reserved up front, so the string is built without regrowing; n of zero gives an
// empty string.
std::string repeat(std::string_view piece, int64_t n) {
  std::string s;
  s.reserve(piece.size() * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) s.append(piece);
  return s;
}

// The input is built before the timed loop, so only the conversion is measured. N is the number of
// pieces, which is proportional to the bytes because each piece has a fixed length.
void BM_UnclosedTags(benchmark::State& state) {
  std::string html = repeat("<a x", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::ats::HTMLToText(html));
  state.SetComplexityN(state.range(0));
}
// Runs from 1024 to 65536 pieces and fits a growth curve to the times, which is where a rescan per
// tag would show.
BENCHMARK(BM_UnclosedTags)->Range(1 << 10, 1 << 16)->Complexity();

void BM_UnclosedComments(benchmark::State& state) {
  std::string html = repeat("<!-- x", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::ats::HTMLToText(html));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnclosedComments)->Range(1 << 10, 1 << 16)->Complexity();

void BM_UnclosedScripts(benchmark::State& state) {
  // Each piece ends one letter short of the closing name, so the search meets a near miss in every
  // piece and never a match.
  std::string html = repeat("<script>x</scrip", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::ats::HTMLToText(html));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnclosedScripts)->Range(1 << 10, 1 << 16)->Complexity();

void BM_GupyDescription(benchmark::State& state) {
  std::string html = repeat(
      "<p>Sobre a vaga</p><ul><li>Python.Conhecimento em SQL &amp;amp; dados</li>"
      "<li>\u2705Vale refei\u00e7\u00e3o</li></ul>",
      state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::ats::GupyText(html));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GupyDescription)->Range(1 << 6, 1 << 12)->Complexity();

}  // namespace
