// Whole dry runs through the first-party adapters of the default list, each
// against a fixture of its board's pages served under the board's own host
// names (every name maps to the loopback fixture site).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apply/adapters/defaults.h"
#include "apply/adapters/form_run_testing.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/adapters/recipe/registry_testing.h"
#include "apply/adapters/recipe/tls_testing.h"
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/run/engine_testing.h"
#include "base/format.h"
#include "platform/testserver/server.h"

namespace kestrova::apply {
namespace {

using ::testing::IsEmpty;

// Reads a fixture in one pass, in binary mode so its bytes are served as stored. A file that
// cannot be opened gives an empty string, not an error, so a misspelt name shows up later as a run
// that finds no form.
std::string firstParty(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/firstparty/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The site and its pages are set up once for the suite, while the recipe registry and the engine
// are renewed for each test.
class FirstPartyRun : public testing::SecureSiteTest {
 protected:
  static void SetUpTestSuite() {
    SecureSiteTest::SetUpTestSuite();
    auto page = [](const std::string& path, const std::string& file) {
      std::string html = firstParty(file);
      const std::string mark = "{{BOARD}}";
      // Only the first mark is replaced, and a page without one is served as it is.
      if (size_t at = html.find(mark); at != std::string::npos) {
        html.replace(at, mark.size(), Secure("job-boards.greenhouse.io", ""));
      }
      site_->Reply("GET", path, testserver::Reply::HTML(200, html));
    };
    // Replies are keyed by path alone, with no host, so two boards must not share a path: the
    // Greenhouse job is /acme/jobs/4001 and the Quickin one /acme/jobs/77.
    page("/acme/jobs/4001", "greenhouse_board.html");
    page("/embed/job_app", "greenhouse_board.html");
    page("/careers/data-engineer", "greenhouse_embed.html");
    page("/acme/5f1c", "lever_posting.html");
    page("/acme/5f1c/apply", "lever_apply.html");
    page("/acme/designer", "ashby_posting.html");
    page("/acme/designer/application", "ashby_application.html");
    page("/acme/jobs/77", "quickin.html");
    // Other paths answer 200 too, so a form sent by mistake would not fail its run; the request
    // log is what reveals it.
    site_->SetFallback([](const testserver::Request&) { return testserver::Reply::Text(200, "ok"); });
  }
  void SetUp() override {
    // Clearing first gives each test the same registry, whatever ran before it.
    testing::resetBundled();
    ASSERT_TRUE(InstallBaseline());
    engine_ = NewEngine(*browser_, DefaultAdapters());
    engine_->Pace = Pace{base::Millisecond, 2 * base::Millisecond, base::Millisecond, 2 * base::Millisecond};
    testing::quickPolls(*engine_);
    engine_->Timeout = 120 * base::Second;
    from_ = testing::lastSeq(*site_);
  }
  void TearDown() override {
    // The engine was built over *browser_, so it goes before the base class's teardown.
    engine_.reset();
    testing::resetBundled();
    SecureSiteTest::TearDown();
  }

  Filled DryRun(const std::string& address, const std::string& source = "") {
    jobs::Job j;
    j.ID = "j-" + address;
    j.ApplyURL = address;
    j.Source = source;
    return engine_->Apply(ctx_, j, testing::formApplicant(), &answers_, apply::Mode::DryRun);
  }
  // Takes the first field with the label. A missing one gives a text such as "(no field Email)",
  // which keeps it apart from a field left empty and names it in the failure.
  static std::string Value(const Result& r, const std::string& label) {
    for (const FieldResult& f : r.Fields) {
      if (f.Label == label) return f.Value;
    }
    return "(no field " + label + ")";
  }

  std::unique_ptr<Engine> engine_;
  int64_t from_ = 0;
  // Every question fails, so the values the cases expect cannot have come from an answerer.
  AnswerFunc answers_{[](const base::Context&, const Question& q) -> base::Result<Answer> {
    return base::Fail(base::Error::New("answerer: no answer for " + q.Label));
  }};
};

TEST_F(FirstPartyRun, EachBoardFillsItsFormAndSendsNothing) {
  struct Case {
    std::string board;
    std::string address;
    std::string adapter;
    std::string label;
    std::string value;
  };
  // The second case has the employer's host, so the Greenhouse adapter has to be picked without
  // its board's host name.
  const Case cases[] = {
      {"greenhouse board", Secure("job-boards.greenhouse.io", "/acme/jobs/4001"), "firstparty.greenhouse", "Email",
       "maria@example.com"},
      {"greenhouse embedded on the employer's page", At("careers.acme.test", "/careers/data-engineer?gh_jid=4001"),
       "firstparty.greenhouse", "First Name", "Maria"},
      {"lever", Secure("jobs.lever.co", "/acme/5f1c"), "firstparty.lever", "Email", "maria@example.com"},
      {"ashby", Secure("jobs.ashbyhq.com", "/acme/designer"), "firstparty.ashby", "Email", "maria@example.com"},
      {"quickin", Secure("jobs.quickin.io", "/acme/jobs/77"), "firstparty.quickin", "E-mail", "maria@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    // The log is shared by all cases, so each counts only the requests after its own start.
    int64_t before = testing::lastSeq(*site_);
    Filled f = DryRun(c.address);
    // Err converts to true on success; its message is read only when the check fails.
    EXPECT_TRUE(f.Err) << f.Err.error().Message();
    EXPECT_EQ(f.Result.AdapterID, c.adapter);
    EXPECT_EQ(f.Result.AdapterOrigin, "bundled");
    EXPECT_EQ(f.Result.AdapterVariant, "default");
    EXPECT_FALSE(f.Result.AdapterDigest.empty());
    EXPECT_FALSE(f.Result.Submitted);
    EXPECT_EQ(Value(f.Result, c.label), c.value);
    EXPECT_THAT(testing::sendingRequests(*site_, before), IsEmpty());
  }
}

// Makes no run, only asks the predicates. Each call builds the default list anew, and clearing the
// registry changes the next answer: Quickin's job falls to the generic adapter, while Greenhouse's
// is still matched by its own.
TEST_F(FirstPartyRun, QuickinStandsAsideUntilItsRecipeIsInstalled) {
  jobs::Job j;
  j.ApplyURL = Secure("jobs.quickin.io", "/acme/jobs/77");
  EXPECT_TRUE(CanAutoFill(j));
  EXPECT_FALSE(AutoReady(j));  // never sends on its own
  testing::resetBundled();
  EXPECT_FALSE(CanAutoFill(j));  // the generic filler takes it
  EXPECT_TRUE(CanTryFill(j));
  jobs::Job gh;
  gh.ApplyURL = "https://boards.greenhouse.io/acme/jobs/1";
  EXPECT_TRUE(CanAutoFill(gh));
  EXPECT_TRUE(AutoReady(gh));
}

}  // namespace
}  // namespace kestrova::apply
