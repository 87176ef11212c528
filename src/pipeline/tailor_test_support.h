#pragma once
// Fakes for the document tests: a renderer that makes small marked files
// (or fails on demand) and a scripted AI tailoring.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "pipeline/documents.h"
#include "pipeline/test_support.h"

namespace kestrova::pipeline::testing {

struct FakeRenderer final : Renderer {
  std::atomic<int> resumes = 0;
  std::atomic<int> letters = 0;
  std::mutex mu;
  std::optional<base::Error> failResume;
  std::optional<base::Error> failLetter;
  std::string failName;  // résumés of this name fail with "printer gone"

  base::Result<std::string> CoverLetter(const base::Context&, std::string_view name,
                                        const resume::Contact&, std::string_view text,
                                        const render::Options& opts) override {
    ++letters;
    std::lock_guard lock(mu);
    if (failLetter) return base::Fail(*failLetter);
    return "%PDF letter " + std::string(name) + " " + opts.Language + " " + std::string(text);
  }
  base::Result<ResumeFiles> Resume(const base::Context&, const resume::Resume& r) override {
    ++resumes;
    std::lock_guard lock(mu);
    if (failResume) return base::Fail(*failResume);
    if (!failName.empty() && r.Name == failName) return base::Fail(base::Error::New("printer gone"));
    return ResumeFiles{"%PDF resume " + r.Name + " " + r.Language, "PK docx " + r.Name};
  }
};

// The AI's answer: a résumé in `language` and a letter; `answer` may be
// replaced to block, fail or vary.
inline tasks::TailorResumeResponse Answer(std::string language = "en",
                                          std::string letter = "Dear team,\n\nHire me.") {
  tasks::TailorResumeResponse a;
  a.Resume.Name = "Ana Souza";
  a.Resume.Headline = "Backend Engineer";
  a.Resume.Contact.Location = "São Paulo, SP";
  a.Resume.Language = std::move(language);
  a.CoverLetter = std::move(letter);
  return a;
}

struct FakeAI {
  std::atomic<int> calls = 0;
  std::mutex mu;
  std::function<base::Result<tasks::TailorResumeResponse>(const base::Context&, const jobs::Job&)>
      answer = [](const base::Context&, const jobs::Job&) -> base::Result<tasks::TailorResumeResponse> {
    return Answer();
  };
  TailorFunc fn() {
    return [this](const base::Context& ctx, const profile::Profile&, const jobs::Job& j) {
      ++calls;
      return answer(ctx, j);
    };
  }
};

// Waits (up to five seconds) until a caller waits for the job's document
// work in that language; true once one does.
inline bool AwaitWaiter(Service& s, std::string_view id, std::string_view language = "") {
  for (int i = 0; i < 5000; ++i) {
    if (s.tailorWaiting(std::string(id), language) > 0) return true;
    if (!base::SleepFor(base::Background(), base::Millisecond)) return false;
  }
  return false;
}

// A harness whose Service tailors with the fakes into the store's folder.
struct DocHarness {
  Harness h;
  FakeRenderer renderer;
  FakeAI ai;
  Options options() {
    Options o = h.options();
    o.Renderer = &renderer;
    o.Tailor = ai.fn();
    return o;
  }
  std::unique_ptr<Service> make() { return h.make(options()); }
};

}  // namespace kestrova::pipeline::testing
