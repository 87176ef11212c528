// The applier's rules that hold before any browser work: pins of submits,
// blocked platforms, staged updates, the side-effect record, the answerers
// and the applicant. No test here may start a browser: each checks that
// the applier never launched one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapterfault/known_errors.h"
#include "app/applier/browser_applier.h"
#include "apply/run/kept_fields.h"
#include "apply/adapters/generic/generic_adapter.h"
#include "base/files.h"
#include "base/text.h"
#include "pipeline/apply.h"

namespace kestrova::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A filler that takes "https://site.test/..." under the source "site",
// with the extras the rules read.
class fakeFiller : public apply::Adapter, public apply::adapterInfoer, public apply::stepEndpointer {
 public:
  fakeFiller(std::string source, apply::AdapterInfo info, std::vector<std::string> steps = {})
      : source_(std::move(source)), info_(std::move(info)), steps_(std::move(steps)) {}
  apply::Filled Fill(const base::Context&, const cdp::Page&, const apply::Applicant&, apply::Answerer*,
                     apply::Mode) override {
    ADD_FAILURE() << "no run reaches a filler in these tests";
    return {};
  }
  bool Match(const base::url::URL& u) const override { return u.Hostname() == "site.test"; }
  std::string Source() const override { return source_; }
  apply::AdapterInfo AdapterInfo() const override { return info_; }
  std::vector<std::string> StepEndpoints() const override { return steps_; }

 private:
  std::string source_;
  apply::AdapterInfo info_;
  std::vector<std::string> steps_;
};

class blockedFiller final : public fakeFiller, public adapterBlocked {
 public:
  blockedFiller(std::string id, base::Error err) : fakeFiller("site", {.ID = id}), err_(std::move(err)) {}
  base::Error blockedError() const override {
    return base::Errorf("Kestrova can't fill %s applications right now (%w).", "Site", err_);
  }

 private:
  base::Error err_;
};

class fakeRuntime final : public adapterRuntime {
 public:
  void ensureRecipes(const base::Context&) override { ++ensured; }
  adapterSet forRun(const adapterid::Identity& reviewed) override {
    lastReviewed = reviewed;
    return set;
  }
  adapterSet forStaged(const adapterid::Identity& o) override {
    lastStaged = o;
    return set;
  }
  std::optional<base::Error> verify(std::string_view, std::string_view) override { return std::nullopt; }

  adapterSet set;
  int ensured = 0;
  adapterid::Identity lastReviewed, lastStaged;
};

const apply::AdapterInfo kSiteInfo{.ID = "firstparty.site", .Version = "1.0.0", .Digest = "d1", .Variant = "v",
                                   .Policy = "p"};
const adapterid::Identity kSitePin{"firstparty.site", "1.0.0", "d1", "v", "p"};

jobs::Job siteJob() {
  jobs::Job j;
  j.ID = "job-1";
  j.Source = "site";
  j.ApplyURL = "https://site.test/apply";
  return j;
}

pipeline::ApplicantFiles submitFiles() {
  pipeline::ApplicantFiles f;
  f.BeforeSubmit = [](const adapterid::Identity&) { return base::Ok(); };
  return f;
}

class ApplyRules : public ::testing::Test {
 protected:
  void SetUp() override {
    rt_.set.adapters = {std::make_shared<fakeFiller>("site", kSiteInfo), std::make_shared<apply::Generic>()};
  }
  void TearDown() override { EXPECT_EQ(a_.browserPID(), 0) << "a refused run launched the apply browser"; }

  pipeline::ApplyAttempt Run(const pipeline::ApplicantFiles& files, std::string_view mode,
                             const jobs::Job& job = siteJob()) {
    return a_.Apply(base::Background(), job, files, mode);
  }
  static void NothingDone(const pipeline::ApplyAttempt& got) {
    ASSERT_TRUE(got.run.SideEffects.has_value());
    EXPECT_THAT(*got.run.SideEffects, IsEmpty());
    EXPECT_FALSE(got.run.FinishedAt.IsZero());
  }

  base::TempDir dir_ = std::move(*base::TempDir::Make("applier-rules"));
  browserApplier a_{dir_.Join("apply-profile")};
  fakeRuntime rt_;
};

TEST_F(ApplyRules, SubmitRefusalsBeforeTheBrowser) {
  a_.Platform = &rt_;
  struct refusal {
    const char* name;
    pipeline::ApplicantFiles files;
    jobs::Job job;
    base::Error want;
    bool pinUnusable;
    const char* text;
  };
  pipeline::ApplicantFiles noGate;
  pipeline::ApplicantFiles withOverride = submitFiles();
  withOverride.AdapterOverride = kSitePin;
  pipeline::ApplicantFiles noVariant = submitFiles();
  noVariant.ReviewedAdapter = kSitePin;
  noVariant.ReviewedAdapter.AdapterVariant = "";
  pipeline::ApplicantFiles otherDigest = submitFiles();
  otherDigest.ReviewedAdapter = kSitePin;
  otherDigest.ReviewedAdapter.AdapterDigest = "d0";
  pipeline::ApplicantFiles reviewedRecipe = submitFiles();
  reviewedRecipe.ReviewedAdapter = kSitePin;
  jobs::Job elsewhere = siteJob();
  elsewhere.Source = "";
  elsewhere.ApplyURL = "https://other.test/apply";  // lands on the generic filler
  jobs::Job bad = siteJob();
  bad.ApplyURL = "ftp://site.test/apply";

  std::vector<refusal> cases = {
      {"no click gate", noGate, siteJob(), ErrClickGate, false, "apply: a submit needs the click gate"},
      {"override", withOverride, siteJob(), ErrSubmitOverride, true, ""},
      {"pin without variant", noVariant, siteJob(), ErrPreviewAgain, true, "preview this application again"},
      {"pin of another digest", otherDigest, siteJob(), adapterfault::ErrReviewedAdapter, true, "selected"},
      {"recipe now on generic", reviewedRecipe, elsewhere, adapterfault::ErrReviewedAdapter, true,
       "no adapter identity"},
      {"bad address", submitFiles(), bad, base::Error::New("never"), false, "apply: bad apply url"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    pipeline::ApplyAttempt got = Run(c.files, "submit", c.job);
    ASSERT_TRUE(got.err.has_value());
    if (std::string(c.name) != "bad address") {
      EXPECT_TRUE(base::Is(*got.err, c.want)) << got.err->Message();
    }
    EXPECT_EQ(adapterfault::IsAdapterPinUnusable(*got.err), c.pinUnusable) << got.err->Message();
    EXPECT_THAT(got.err->Message(), HasSubstr(c.text));
    EXPECT_EQ(got.run.Mode, "submit");
    EXPECT_EQ(got.run.JobID, c.job.ID);
    NothingDone(got);
  }
}

TEST_F(ApplyRules, GenericSubmitWithoutPinPassesThePinChecks) {
  // No runtime and no browser allowed: the applier is closed, so the run
  // stops exactly at the browser, after every pin check passed.
  a_.Close();
  jobs::Job j = siteJob();
  j.Source = "";
  j.ApplyURL = "https://other.test/apply";
  pipeline::ApplyAttempt got = Run(submitFiles(), "submit", j);
  ASSERT_TRUE(got.err.has_value());
  EXPECT_TRUE(base::Is(*got.err, ErrShutDown)) << got.err->Message();
  EXPECT_TRUE(got.run.AdapterID.empty());
  NothingDone(got);
}

TEST_F(ApplyRules, BlockedPlatforms) {
  a_.Platform = &rt_;
  const base::Error notYet = base::Errorf("integration %s: %w", "firstparty.site", adapterfault::ErrRecipeNotDownloaded);
  const base::Error broken = base::Error::New("integration package signature does not verify");
  for (const auto& [cause, mode, reviewed, pin_unusable] :
       std::vector<std::tuple<base::Error, std::string, bool, bool>>{
           {notYet, "submit", true, false},  // still downloading: no reason to distrust the pin
           {broken, "submit", true, true},
           {broken, "submit", false, false},
           {broken, "dry_run", true, false},
       }) {
    SCOPED_TRACE(cause.Message() + " " + mode);
    rt_.set.adapters = {std::make_shared<blockedFiller>("firstparty.site", cause), std::make_shared<apply::Generic>()};
    pipeline::ApplicantFiles files = submitFiles();
    if (reviewed) files.ReviewedAdapter = kSitePin;
    pipeline::ApplyAttempt got = Run(files, mode);
    ASSERT_TRUE(got.err.has_value());
    EXPECT_TRUE(base::Is(*got.err, cause)) << got.err->Message();
    EXPECT_THAT(got.err->Message(), HasSubstr("Kestrova can't fill Site applications"));
    EXPECT_EQ(adapterfault::IsAdapterPinUnusable(*got.err), pin_unusable);
    EXPECT_EQ(got.run.AdapterID, "firstparty.site");
    EXPECT_TRUE(got.run.AdapterDigest.empty());
    NothingDone(got);
  }
  EXPECT_EQ(rt_.ensured, 4);
}

TEST_F(ApplyRules, StagedUpdates) {
  pipeline::ApplicantFiles files;
  files.AdapterOverride = {"firstparty.other", "2.0.0", "d2", "", "p"};
  pipeline::ApplyAttempt got = Run(files, "dry_run");
  ASSERT_TRUE(got.err.has_value());
  EXPECT_TRUE(base::Is(*got.err, ErrNoRuntime));

  // The staged set routes the job to another filler than the updated one.
  a_.Platform = &rt_;
  got = Run(files, "dry_run");
  ASSERT_TRUE(got.err.has_value());
  EXPECT_EQ(got.err->Message(), "the updated firstparty.other adapter doesn't handle this job");
  EXPECT_EQ(rt_.lastStaged.AdapterID, "firstparty.other");
  EXPECT_TRUE(got.run.AdapterFault.empty());
  NothingDone(got);
}

TEST(SideEffects, WhatARunMayHaveDone) {
  fakeFiller plain("site", kSiteInfo);
  fakeFiller stepped("site", kSiteInfo, {"/api/step"});
  fakeFiller workday("workday", {.ID = "firstparty.workday"});
  apply::FieldResult name{.Label = "Name", .FieldType = "text", .Value = "Maria"};
  apply::FieldResult cv{.Label = "CV", .FieldType = "file", .Value = "cv.pdf"};
  apply::FieldResult cv2{.Label = "Letter", .FieldType = "file", .Value = "letter.pdf"};
  apply::FieldResult badFile{.Label = "CV", .FieldType = "file", .Value = "cv.pdf", .Err = "upload refused"};
  using effects = std::optional<std::vector<std::string>>;
  struct row {
    const char* name;
    const apply::Adapter* a;
    std::optional<base::Error> err;
    apply::Result r;
    effects want;
  };
  apply::Result nothing;
  apply::Result clickedWorkday{.Fields = {name, cv}, .Clicked = true};
  std::vector<row> rows = {
      {"form not found, plain filler", &plain, adapterfault::ErrFormNotFound, nothing, std::vector<std::string>{}},
      {"sign-in wall, plain filler", &plain, adapterfault::ErrSignInWall, nothing, std::vector<std::string>{}},
      {"form not found, Workday", &workday, adapterfault::ErrFormNotFound, nothing, std::nullopt},
      {"form not found, stepped", &stepped, adapterfault::ErrFormNotFound, nothing, std::nullopt},
      {"reviewed not selected", &workday, adapterfault::ErrReviewedAdapter, nothing, std::vector<std::string>{}},
      {"shut down", &stepped, ErrShutDown, nothing, std::vector<std::string>{}},
      {"other failure", &plain, base::Error::New("tab crashed"), nothing, std::nullopt},
      {"two uploads", &plain, std::nullopt, apply::Result{.Fields = {name, cv, cv2}}, std::vector<std::string>{"upload"}},
      {"refused upload", &plain, std::nullopt, apply::Result{.Fields = {badFile}}, std::vector<std::string>{}},
      {"step saves", &stepped, std::nullopt, apply::Result{.Fields = {name}}, std::vector<std::string>{"draft_save"}},
      {"workday send", &workday, std::nullopt, clickedWorkday, std::vector<std::string>{"upload", "account", "click"}},
      {"failed after a fill", &plain, adapterfault::ErrFormNotFound, apply::Result{.Fields = {name}},
       std::vector<std::string>{}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(sideEffectsOf(r.a, r.err, r.r), r.want) << r.name;
  }
}

TEST(Answerers, BatchAnswersByPosition) {
  jobs::Job job = siteJob();
  profile::Profile p;
  tasks::AnswerQuestionsRequest seen;
  batchAnswerer b(
      [](const base::Context&, tasks::AnswerQuestionRequest) -> base::Result<tasks::AnswerQuestionResponse> {
        return tasks::AnswerQuestionResponse{};
      },
      [&](const base::Context&, tasks::AnswerQuestionsRequest req) -> base::Result<tasks::AnswerQuestionsResponse> {
        seen = req;
        return tasks::AnswerQuestionsResponse{{
            {.ID = "7", .Answer = "out of range", .Answered = true},
            {.ID = "1", .Answer = "not answered", .Answered = false},
            {.ID = "0", .Answer = "first", .Answered = true},
            {.ID = "x", .Answer = "not an index", .Answered = true},
            {.ID = "2", .Answer = "early", .Answered = true},
            {.ID = "2", .Answer = "late", .NeedsReview = true, .Answered = true},
            {.ID = "-1", .Answer = "negative", .Answered = true},
        }};
      },
      job, p);
  std::vector<apply::Question> qs = {{.Label = "Why us?", .FieldType = "textarea", .Required = true, .MaxLength = 500},
                                     {.Label = "Salary", .FieldType = "text"},
                                     {.Label = "Visa", .FieldType = "select", .Options = {"Yes", "No"}}};
  auto got = b.AnswerAll(base::Background(), qs);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].Answer, "first");
  EXPECT_TRUE((*got)[0].Answered);
  EXPECT_FALSE((*got)[1].Answered);
  EXPECT_EQ((*got)[2].Answer, "late");
  EXPECT_TRUE((*got)[2].NeedsReview);

  ASSERT_EQ(seen.Fields.size(), 3u);
  EXPECT_EQ(seen.Fields[0].ID, "0");
  EXPECT_EQ(seen.Fields[0].MaxLength, 500);
  EXPECT_FALSE(seen.Fields[0].Optional);
  EXPECT_TRUE(seen.Fields[1].Optional);
  EXPECT_THAT(seen.Fields[2].Options, ElementsAre("Yes", "No"));
  ASSERT_TRUE(seen.Job.has_value());
  EXPECT_EQ(seen.Job->ID, "job-1");

  const base::Error down = base::Error::New("backend down");
  batchAnswerer failing(
      nullptr,
      [&](const base::Context&, tasks::AnswerQuestionsRequest) -> base::Result<tasks::AnswerQuestionsResponse> {
        return base::Fail(down);
      },
      job, p);
  auto none = failing.AnswerAll(base::Background(), qs);
  ASSERT_FALSE(none);
  EXPECT_TRUE(base::Is(none.error(), down));
}

TEST(Applicant, FromTheFiles) {
  pipeline::ApplicantFiles f;
  f.ResumePath = "/r.pdf";
  f.CoverLetterText = "Dear team";
  f.ReviewedAdapter = {"firstparty.unknown", "1", "abc", "v", "p"};
  f.DryRunAnswers = {{.Label = "Name", .Value = "Maria", .Step = 2}};
  f.Drafts = {{.FieldKey = "step0|name|full_name", .Label = "Name", .Value = "M"}, {.FieldKey = "plain", .Blank = true}};
  f.CompareDrafts = true;
  apply::Applicant a = applicantOf(f);
  EXPECT_EQ(a.ResumePath, "/r.pdf");
  EXPECT_EQ(a.CoverLetterText, "Dear team");
  ASSERT_EQ(a.Reviewed.size(), 1u);
  EXPECT_EQ(a.Reviewed[0].Value, "Maria");
  EXPECT_EQ(a.Reviewed[0].Step, 2);
  EXPECT_TRUE(a.Reviewed[0].Ref.empty());
  EXPECT_EQ(a.ReviewedAdapterDigest, "abc");
  EXPECT_EQ(a.ReviewedAdapterOrigin, "verified");  // no built-in recipe has that digest
  ASSERT_EQ(a.Drafts.size(), 2u);
  EXPECT_EQ(a.Drafts[0].Intent, "full_name");
  EXPECT_EQ(a.Drafts[1].Intent, "");
  EXPECT_TRUE(a.Drafts[1].Blank);
  EXPECT_TRUE(a.CompareDrafts);
  EXPECT_EQ(originOf({}), "");
}

// The kept review tab's controls reach the pipeline for every kind the tab
// reads, a combo box's shown choice and a group's options included, and
// none is said to be the page's or the user's.
TEST(Record, KeptEditsOfEveryKindReachThePipeline) {
  const base::Time at = base::Unix(1700000000, 0);
  auto edit = [&](std::string label, std::string kind, std::string type, std::string value,
                  std::vector<std::string> options = {}) {
    apply::KeptEdit k;
    k.Field.Label = std::move(label);
    k.Field.Kind = std::move(kind);
    k.Field.FieldType = std::move(type);
    k.Field.Value = std::move(value);
    k.Field.Intent = "x";
    k.Options = std::move(options);
    k.At = at;
    return k;
  };
  const std::vector<pipeline::KeptEdit> got = keptEditsOf(
      {edit("Email", "text", "text", "a@b.c"), edit("Country", "combobox", "select", "Brazil"),
       edit("Shift", "select", "select", "Evening", {"Morning", "Evening"}),
       edit("Visa?", "radio", "radio", "No", {"Yes", "No"}), edit("Phone", "text", "text", "11 91234 5678")});
  std::vector<std::string> rows;
  for (const pipeline::KeptEdit& k : got) {
    rows.push_back(k.Field.Label + "|" + k.Field.FieldType + "|" + k.Field.Value + "|" + k.Field.Intent + "|" +
                   base::Join(k.Field.Options, "/"));
    EXPECT_EQ(k.At, at);
  }
  EXPECT_THAT(rows, ElementsAre("Email|text|a@b.c|x|", "Country|select|Brazil|x|",
                                "Shift|select|Evening|x|Morning/Evening", "Visa?|radio|No|x|Yes/No",
                                "Phone|text|11 91234 5678|x|"));
}

TEST(Record, ResultIdentityWinsOnlyWhenNamed) {
  store::ApplyRun run;
  static_cast<adapterid::Identity&>(run) = kSitePin;
  store::ApplyRun kept = runOf(run, apply::Result{.Fields = {{.Label = "Name", .Ref = "r1"}}});
  EXPECT_EQ(kept.AdapterID, "firstparty.site");
  ASSERT_EQ(kept.Fields.size(), 1u);
  EXPECT_TRUE(kept.Unfilled.empty());
  store::ApplyRun named = runOf(run, apply::Result{.AdapterID = "firstparty.other", .AdapterDigest = "d9"});
  EXPECT_EQ(named.AdapterID, "firstparty.other");
  EXPECT_EQ(named.AdapterDigest, "d9");
  EXPECT_TRUE(named.AdapterVariant.empty());
}

}  // namespace
}  // namespace kestrova::app
