#pragma once
// Test support for whole form runs in real Chromium: the engine test site
// with the fixture forms of testdata/form_run, an engine over the default
// adapters (the generic one takes the fixture site) beside the scripted
// one, fast typing, a fake answerer standing in for the backend's AI, and
// the progress stages, breakage reports and sending requests of a test.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apply/adapters/defaults.h"
#include "apply/adapters/form_run_testing.h"
#include "apply/guard/outline.h"
#include "apply/run/engine_testing.h"
#include "apply/run/form_run.h"
#include "apply/run/wizard.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::apply::testing {

// The form fields of every POST to `path` after the site's `after`-th
// request.
inline std::vector<base::url::Values> postedTo(const testserver::Server& site, int64_t after,
                                               const std::string& path) {
  std::vector<base::url::Values> out;
  for (const testserver::Request& r : site.Log()) {
    if (r.seq <= after || r.method != "POST" || r.path != path) continue;
    base::Result<base::url::Values> v = base::url::ParseQuery(r.body);
    EXPECT_TRUE(v) << r.body;
    if (v) out.push_back(*v);
  }
  return out;
}

// The review a user confirmed of a dry run's fields: each a draft of its
// own control, holding the values in `shown` by label (the rest as the dry
// run left them), a blank one asking for its field to stay empty.
inline std::vector<Draft> reviewOf(const std::vector<FieldResult>& fields,
                                   const std::map<std::string, std::string>& shown) {
  std::vector<Draft> out;
  for (const FieldResult& f : fields) {
    Draft d{.Label = f.Label, .FieldType = f.FieldType, .Intent = f.Intent, .Value = f.Value,
            .Step = f.Step, .Ordinal = f.Ordinal};
    if (auto it = shown.find(f.Label); it != shown.end()) d.Value = it->second;
    d.Blank = base::TrimSpace(d.Value).empty();
    out.push_back(std::move(d));
  }
  return out;
}

// The fill of a single-page fixture form under "#application" with the
// step filler, then (in a submit, or when `sendAnyway`) its send with the
// generic rules, `tweak` changing them first when given.
inline Filled fillAndSubmit(const base::Context& ctx, const cdp::Page& tab, const Applicant& a, apply::Mode mode,
                            base::Duration settle, bool sendAnyway = false,
                            const std::function<void(submitSpec&)>& tweak = nullptr) {
  formSpec form;
  form.Root = "#application";
  auto [filled, st] = fillForm(ctx, tab, nullptr, mode == apply::Mode::Submit, form, a);
  Filled out;
  out.Result.Fields = std::move(filled.Fields);
  out.Result.Unfilled = std::move(filled.Unfilled);
  if (!st) {
    out.Err = std::move(st);
    return out;
  }
  if (mode != apply::Mode::Submit && !sendAnyway) return out;
  submitSpec sub;
  sub.ButtonText = kDefaultSubmitPattern;
  sub.SuccessText = genericConfirmation();
  sub.generic = true;
  sub.root = form.Root;
  sub.Settle = settle;
  if (tweak) tweak(sub);
  out.Err = submitForm(ctx, tab, out.Result, sub);
  return out;
}

class FormRunTest : public EngineTest {
 protected:
  static void SetUpTestSuite() {
    EngineTest::SetUpTestSuite();
    serveFormFixtures(*site_);
  }
  void SetUp() override {
    EngineTest::SetUp();
    generic_ = NewEngine(*browser_, DefaultAdapters());
    generic_->Pace = Pace{base::Millisecond, 2 * base::Millisecond, base::Millisecond, 2 * base::Millisecond};
    generic_->Timeout = 120 * base::Second;
    quickPolls(*generic_);
    engine_->Pace = generic_->Pace;
    engine_->Timeout = 120 * base::Second;
    quickPolls(*engine_);
    from_ = lastSeq(*site_);
  }
  void TearDown() override {
    generic_.reset();
    EngineTest::TearDown();
  }

  // A context that records progress and breakage reports.
  base::Context Watched() {
    base::Context c = WithProgress(ctx_, [this](const std::string& stage, const std::string& detail) {
      std::lock_guard<std::mutex> l(mu_);
      stages_.push_back(stage + "|" + detail);
    });
    return WithBreakageReporter(c, [this](const Breakage& b) {
      std::lock_guard<std::mutex> l(mu_);
      broken_.push_back(b.What + "|" + b.Fallback);
    });
  }
  // Some progress report of this stage was made.
  bool Stage(const std::string& stage) {
    std::lock_guard<std::mutex> l(mu_);
    for (const std::string& s : stages_) {
      if (s.rfind(stage + "|", 0) == 0) return true;
    }
    return false;
  }
  std::vector<std::string> Broken() {
    std::lock_guard<std::mutex> l(mu_);
    return broken_;
  }
  // The sending requests that reached the site during the test.
  std::vector<std::string> Sent() { return sendingRequests(*site_, from_); }
  // A run of a fixture form through the default adapters.
  Filled Generic(const std::string& fixture, apply::Mode mode, const base::Context* ctx = nullptr) {
    return generic_->Apply(ctx ? *ctx : Watched(), JobAt("j-" + fixture, At("/f/" + fixture)), formApplicant(),
                           &answers_, mode);
  }
  // A run of a fixture form through the scripted adapter.
  Filled Scripted(const std::string& fixture, apply::Mode mode, const base::Context* ctx = nullptr) {
    return engine_->Apply(ctx ? *ctx : Watched(), JobAt("s-" + fixture, At("/f/" + fixture)), formApplicant(),
                          &answers_, mode);
  }
  static const FieldResult* Field(const Result& r, const std::string& label) {
    for (const FieldResult& f : r.Fields) {
      if (f.Label == label) return &f;
    }
    return nullptr;
  }

  std::unique_ptr<Engine> generic_;
  int64_t from_ = 0;
  std::mutex mu_;
  std::vector<std::string> stages_;
  std::vector<std::string> broken_;
  std::atomic<int> asked_{0};
  AnswerFunc answers_{[this](const base::Context&, const Question& q) -> base::Result<Answer> {
    ++asked_;
    if (q.FieldType == "textarea") return Answer{.Text = "I like how the team works."};
    return base::Fail(base::Error::New("answerer: no answer for " + q.Label));
  }};
};

}  // namespace kestrova::apply::testing
