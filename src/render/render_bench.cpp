// Documents end to end: a résumé's HTML printed to PDF by a warm browser
// (one tab per document, the browser started once), the Word document, and
// reading the text back out of a three-page PDF and of the Word document.
#include <poppler-document.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "render/docx.h"
#include "render/html.h"
#include "render/pdf.h"
#include "render/test_support.h"
#include "resume/extract.h"

namespace kestrova::render {
namespace {

// A résumé long enough for `pages` printed pages.
resume::Resume LongResume(int roles) {
  resume::Resume r = rendertest::SampleResume("en");
  for (int i = 0; i < roles; ++i) {
    r.Experience.push_back(
        {.Company = "Company " + std::to_string(i),
         .Title = "Senior Engineer",
         .Location = "Remote",
         .Start = "2015-01",
         .End = "2016-12",
         .Bullets = {"Designed and ran the settlement service that moves every payment between banks each night",
                     "Cut the time to close the books from four days to one by streaming ledger entries",
                     "Mentored five engineers; two now lead teams of their own"}});
  }
  return r;
}

// Started once for all benchmarks and closed at exit (with its profile).
Renderer* WarmRenderer() {
  static std::unique_ptr<Renderer> r = []() -> std::unique_ptr<Renderer> {
    ::setenv("KESTROVA_CHROME", "/usr/bin/chromium", 0);
    auto made = Renderer::New(base::Background());
    if (!made) return nullptr;
    // A warm-up print; its result is not needed.
    (void)(*made)->PDF(base::Background(), HTML({}, rendertest::SampleResume()), "A4");
    return std::move(*made);
  }();
  return r.get();
}

int Pages(const std::string& pdf) {
  std::unique_ptr<poppler::document> d(poppler::document::load_from_raw_data(pdf.data(), int(pdf.size())));
  return d ? d->pages() : 0;
}

void BM_ResumeHTMLToPDF(benchmark::State& state) {
  Renderer* r = WarmRenderer();
  if (r == nullptr) {
    state.SkipWithError("no browser");
    return;
  }
  resume::Resume cv = rendertest::SampleResume();
  for (auto _ : state) {
    auto pdf = r->PDF(base::Background(), HTML({}, cv), "A4");
    if (!pdf) {
      state.SkipWithError(pdf.error().Message().c_str());
      return;
    }
    benchmark::DoNotOptimize(pdf->size());
  }
}
BENCHMARK(BM_ResumeHTMLToPDF)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PDFText3Pages(benchmark::State& state) {
  Renderer* r = WarmRenderer();
  if (r == nullptr) {
    state.SkipWithError("no browser");
    return;
  }
  std::string pdf;
  // The fewest roles that fill three pages.
  for (int roles = 8; roles < 80; roles += 2) {
    auto printed = r->PDF(base::Background(), HTML({}, LongResume(roles)), "A4");
    if (printed && Pages(*printed) == 3) {
      pdf = *printed;
      break;
    }
  }
  if (pdf.empty()) {
    state.SkipWithError("could not make a three-page PDF");
    return;
  }
  for (auto _ : state) {
    auto text = resume::PDFText(pdf);
    if (!text) {
      state.SkipWithError(text.error().Message().c_str());
      return;
    }
    benchmark::DoNotOptimize(text->size());
  }
  state.counters["bytes"] = static_cast<double>(pdf.size());
}
BENCHMARK(BM_PDFText3Pages)->Unit(benchmark::kMillisecond);

void BM_DOCXWriteAndRead(benchmark::State& state) {
  resume::Resume cv = LongResume(20);
  for (auto _ : state) {
    auto docx = DOCXWith({}, cv);
    auto text = resume::DOCXText(*docx);
    benchmark::DoNotOptimize(text->size());
  }
}
BENCHMARK(BM_DOCXWriteAndRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrova::render
