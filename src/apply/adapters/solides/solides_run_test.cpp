// Whole Sólides applications against a loopback replica of the curriculum
// page (its "aba" tabs) and a fake applicants service, served over https
// under test names that all map to the loopback server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "apply/adapters/form_run_testing.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/adapters/recipe/registry_testing.h"
#include "apply/adapters/recipe/tls_testing.h"
#include "apply/adapters/solides/solides.h"
#include "apply/page/errors.h"
#include "apply/guard/run_state.h"
#include "platform/testserver/server.h"

namespace kestrova::apply {
namespace {

using ::testing::Contains;
using ::testing::Not;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string replace(std::string text, const std::string& mark, const std::string& with) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size())) {
    text.replace(at, mark.size(), with);
  }
  return text;
}

constexpr const char* kPerfil = "perfil.solides.test";

class SolidesRun : public testing::SecureSiteTest {
 protected:
  static void SetUpTestSuite() {
    SecureSiteTest::SetUpTestSuite();
    site_->Reply("GET", "/vaga/77", testserver::Reply::HTML(200, "<p>Vaga de analista</p>"));
    site_->SetFallback([](const testserver::Request&) { return testserver::Reply::JSON(200, "{}"); });
  }
  void SetUp() override {
    testing::resetBundled();
    ASSERT_TRUE(InstallBaseline());
    Serve();
    site_->Reply("POST", "/api/applicants", testserver::Reply::JSON(200, "{}"));
    site_->Reply("POST", "/api/applicants/apply-job", testserver::Reply::JSON(200, "{}"));
  }
  void TearDown() override {
    testing::resetBundled();
    BrowserTest::TearDown();
  }
  static void Serve(const std::string& extra = "", const std::string& flow = R"({"sobre": "review"})",
                    const std::string& finish = "Salvar e Finalizar", const std::string& success = "true") {
    std::string page = fixture("curriculo.html");
    page = replace(page, "{{API}}", SecureSiteTest::Secure(kPerfil, "/api"));
    page = replace(page, "{{EXTRA}}", extra);
    page = replace(page, "{{FLOW}}", flow);
    page = replace(page, "{{FINISH}}", finish);
    page = replace(page, "{{SUCCESS}}", success);
    site_->Reply("GET", "/curriculo", testserver::Reply::HTML(200, page));
  }
  // The filler on a fresh tab, for the run's job, without the engine.
  Filled Run(apply::Mode mode) {
    auto state = std::make_shared<runState>();
    state->job.ID = "solides-77";
    state->job.Source = "solides";
    state->job.ApplyURL = SecureSiteTest::Secure("acme.vagas.solides.com.br", "/vaga/77?applicationSource=linkedin");
    state->dryRun = mode != apply::Mode::Submit;
    base::Context c = base::WithValue(ctx_, runKey, runStatePtr(state));
    std::optional<recipePtr> r = BundledRecipe(kSolidesRecipeID, "default");
    EXPECT_TRUE(r && *r);
    return fillSolidesRecipe(c, Tab(), &answers_, mode, **r, false, testing::formApplicant(),
                             SecureSiteTest::Secure(kPerfil, "/"), SecureSiteTest::Secure(kPerfil, "/api"));
  }
  static std::vector<std::string> Sent(int64_t after) { return testing::sendingRequests(*site_, after); }

  AnswerFunc answers_{[](const base::Context&, const Question& q) -> base::Result<Answer> {
    return base::Fail(base::Error::New("answerer: no answer for " + q.Label));
  }};
};

TEST_F(SolidesRun, DryRunSavesTheTabAndDisablesTheSend) {
  const int64_t before = testing::lastSeq(*site_);
  Filled f = Run(apply::Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_FALSE(f.Result.Submitted);
  EXPECT_FALSE(f.Result.Clicked);
  EXPECT_THAT(f.Result.URL, ::testing::HasSubstr("aba=review"));
  const std::vector<std::string> sent = Sent(before);
  EXPECT_THAT(sent, Contains("POST /api/applicants"));
  EXPECT_THAT(sent, Not(Contains("POST /api/applicants/apply-job")));
}

TEST_F(SolidesRun, DryRunWithABlankRequiredFieldStopsQuietly) {
  Serve(R"(<label for="q1">Código interno da vaga *</label><input id="q1" name="other.code" required>)");
  const int64_t before = testing::lastSeq(*site_);
  Filled f = Run(apply::Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_FALSE(f.Result.Unfilled.empty());
  EXPECT_THAT(Sent(before), Not(Contains("POST /api/applicants")));
  // A submit run refuses to go on.
  Filled s = Run(apply::Mode::Submit);
  ASSERT_FALSE(s.Err);
  EXPECT_TRUE(base::Is(s.Err.error(), ErrRequiredUnfilled)) << s.Err.error().Message();
}

TEST_F(SolidesRun, ContinuingSendButtonAsksForTheProfiler) {
  Serve("", R"({"sobre": "review"})", "Salvar e continuar");
  Filled f = Run(apply::Mode::DryRun);
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrUserStep)) << f.Err.error().Message();
}

TEST_F(SolidesRun, TheFirstTabTwiceEndsTheRun) {
  Serve("", R"({"sobre": "dados", "dados": "sobre"})");
  Filled f = Run(apply::Mode::DryRun);
  ASSERT_FALSE(f.Err);
  EXPECT_EQ(f.Err.error().Message(), "apply: Sólides sent the run back to its \"sobre\" tab");
}

}  // namespace
}  // namespace kestrova::apply
