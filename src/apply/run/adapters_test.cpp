// Adapter choice on a list of small test adapters: the refusals of pages the
// app never automates come before any adapter is asked, the job's board
// wins over the address, and adapters that stand aside or do not authorize
// the address are passed over.
#include "apply/run/adapters.h"

#include <gtest/gtest.h>

#include "apply/page/errors.h"
#include "base/json.h"

namespace kestrova::apply {
namespace {

// A board adapter taking addresses on one host; its extras are switched on
// per case.
class boardAdapter : public Adapter,
                     public DestinationAuthorizer,
                     public genericWithoutRecipe,
                     public adapterInfoer,
                     public betaReporter {
 public:
  boardAdapter(std::string source, std::string host) : source_(std::move(source)), host_(std::move(host)) {}
  Filled Fill(const base::Context&, const cdp::Page&, const Applicant&, Answerer*, apply::Mode) override {
    return {};
  }
  bool Match(const base::url::URL& u) const override { return hostIs(u, host_); }
  std::string Source() const override { return source_; }
  bool AuthorizesDestination(const base::url::URL& u) const override {
    return authorizeAll || hostIs(u, host_);
  }
  bool GenericWithoutRecipe() const override { return withoutRecipe; }
  apply::AdapterInfo AdapterInfo() const override { return info; }
  bool Beta() const override { return beta; }

  bool authorizeAll = true;
  bool withoutRecipe = false;
  bool beta = false;
  apply::AdapterInfo info;

 private:
  std::string source_, host_;
};

// Takes every http or https address, as the generic adapter does.
class anyPage : public Adapter, public genericFallback {
 public:
  Filled Fill(const base::Context&, const cdp::Page&, const Applicant&, Answerer*, apply::Mode) override {
    return {};
  }
  bool Match(const base::url::URL& u) const override { return u.Scheme == "http" || u.Scheme == "https"; }
  std::string Source() const override { return ""; }
};

jobs::Job JobAt(std::string url, std::string source = "") {
  jobs::Job j;
  j.ID = "j1";
  j.ApplyURL = std::move(url);
  j.Source = std::move(source);
  return j;
}

struct pickCase {
  const char* name;
  jobs::Job job;
  std::string want;  // the chosen adapter's name, or "" for a refusal
  std::optional<base::Error> err;
  std::string errText;  // checked when not empty
};

TEST(PickAdapter, Table) {
  auto board = std::make_shared<boardAdapter>("board", "board.example");
  auto aside = std::make_shared<boardAdapter>("aside", "aside.example");
  aside->withoutRecipe = true;
  auto picky = std::make_shared<boardAdapter>("picky", "picky.example");
  picky->authorizeAll = false;
  auto any = std::make_shared<anyPage>();
  adapterList list{board, aside, picky, any};
  auto name = [&](const adapterPtr& a) -> std::string {
    if (a == board) return "board";
    if (a == aside) return "aside";
    if (a == picky) return "picky";
    if (a == any) return "any";
    return "";
  };
  jobs::Job onURL = JobAt("");
  onURL.URL = "https://board.example/jobs/1";

  std::vector<pickCase> cases = {
      {"empty apply address decides on URL", onURL, "board", {}, ""},
      {"surrounding spaces", JobAt("  https://board.example/x  "), "board", {}, ""},
      {"by address", JobAt("https://jobs.board.example/x"), "board", {}, ""},
      {"source wins over address", JobAt("https://careers.acme.example/x", "board"), "board", {}, ""},
      {"unknown host falls to the generic one", JobAt("https://careers.acme.example/x"), "any", {}, ""},
      {"ftp", JobAt(" ftp://board.example/x"), "", {}, "apply: bad apply url \" ftp://board.example/x\""},
      {"no host", JobAt("https:///x"), "", {}, "apply: bad apply url \"https:///x\""},
      {"user name", JobAt("https://me@board.example/x"), "", {}, "apply: bad apply url \"https://me@board.example/x\""},
      {"not a url", JobAt("board.example/x"), "", {}, "apply: bad apply url \"board.example/x\""},
      {"indeed even with a known board", JobAt("https://br.indeed.com/viewjob?jk=1", "board"), "", ErrIndeedPage, ""},
      {"linkedin", JobAt("https://www.linkedin.com/jobs/view/1"), "", ErrJobBoardPage, ""},
      {"glassdoor", JobAt("https://www.glassdoor.com.br/job/1"), "", ErrJobBoardPage, ""},
      {"rh gestor any path", JobAt("https://acme.rhgestor.com.br/vaga/123456"), "", ErrSolidesElsewhere, ""},
      {"solides vacancy with slash", JobAt("https://vagas.solides.com.br/vaga/123456/"), "any", {}, ""},
      {"solides vacancy with letters", JobAt("https://vagas.solides.com.br/vaga/12a456"), "", ErrSolidesElsewhere, ""},
      {"solides vacancy of 13 digits", JobAt("https://vagas.solides.com.br/vaga/1234567890123"), "",
       ErrSolidesElsewhere, ""},
      {"solides vacancy list", JobAt("https://vagas.solides.com.br/vagas"), "", ErrSolidesElsewhere, ""},
      {"recrutei source elsewhere", JobAt("https://board.example/x", "recrutei"), "", ErrRecruteiAccount, ""},
      {"recrutei host", JobAt("https://jobs.recrutei.com.br/acme/vacancy/1"), "", ErrRecruteiAccount, ""},
      {"source of an adapter standing aside", JobAt("https://aside.example/x", "aside"), "any", {}, ""},
      {"source match not authorized, later address match",
       JobAt("https://board.example/x", "picky"), "board", {}, ""},
  };
  for (const pickCase& c : cases) {
    SCOPED_TRACE(c.name);
    picked p = pickAdapter(list, c.job);
    EXPECT_EQ(name(p.Adapter), c.want);
    if (c.want.empty()) {
      ASSERT_TRUE(p.Err.has_value());
      if (c.err) {
        EXPECT_TRUE(base::Is(*p.Err, *c.err)) << p.Err->Message();
        EXPECT_TRUE(base::Is(*p.Err, ErrNoAdapter));
        EXPECT_TRUE(p.Address.has_value()) << "a named refusal keeps the address";
      }
      if (!c.errText.empty()) {
        EXPECT_EQ(p.Err->Message(), c.errText);
        EXPECT_FALSE(base::Is(*p.Err, ErrNoAdapter));
        EXPECT_FALSE(p.Address.has_value());
      }
    } else {
      EXPECT_FALSE(p.Err.has_value()) << p.Err->Message();
      ASSERT_TRUE(p.Address.has_value());
    }
  }
}

TEST(PickAdapter, NothingTakesTheJob) {
  auto board = std::make_shared<boardAdapter>("board", "board.example");
  picked p = pickAdapter({board}, JobAt("https://elsewhere.example/x"));
  ASSERT_TRUE(p.Err);
  EXPECT_TRUE(base::Is(*p.Err, ErrNoAdapter));
  EXPECT_EQ(p.Err->Message(), "apply: no adapter for this job");
  EXPECT_TRUE(p.Address.has_value());
}

TEST(PickAdapter, InhireAddressGetsTheTitleSlug) {
  auto any = std::make_shared<anyPage>();
  jobs::Job j = JobAt("https://acme.inhire.app/vagas/3f2b8a4e-1c2d-4e5f-8a9b-0c1d2e3f4a5b");
  j.Title = "Analista de Dados";
  picked p = pickAdapter({any}, j);
  ASSERT_TRUE(p.Address.has_value());
  EXPECT_EQ(p.Address->String(),
            "https://acme.inhire.app/vagas/3f2b8a4e-1c2d-4e5f-8a9b-0c1d2e3f4a5b/analista-de-dados");
}

TEST(PickAdapter, StandingAsideNeedsAMissingRecipe) {
  auto aside = std::make_shared<boardAdapter>("aside", "aside.example");
  aside->withoutRecipe = true;
  EXPECT_TRUE(StandsAside(*aside));
  aside->info.Digest = "abc";
  EXPECT_FALSE(StandsAside(*aside)) << "a recipe is installed";
  picked p = pickAdapter({aside}, JobAt("https://aside.example/x", "aside"));
  EXPECT_EQ(p.Adapter, aside);
}

TEST(FillPredicates, AutoFillAndAutoReady) {
  auto board = std::make_shared<boardAdapter>("board", "board.example");
  auto beta = std::make_shared<boardAdapter>("beta", "beta.example");
  beta->beta = true;
  auto any = std::make_shared<anyPage>();
  adapterList list{board, beta, any};
  jobs::Job career = JobAt("https://careers.acme.example/x");
  EXPECT_FALSE(CanAutoFillWith(list, career)) << "only the generic adapter takes it";
  EXPECT_FALSE(AutoReadyWith(list, career));
  EXPECT_TRUE(pickAdapter(list, career).Adapter != nullptr);
  EXPECT_TRUE(CanAutoFillWith(list, JobAt("https://board.example/x")));
  EXPECT_TRUE(AutoReadyWith(list, JobAt("https://board.example/x")));
  EXPECT_TRUE(CanAutoFillWith(list, JobAt("https://beta.example/x")));
  EXPECT_FALSE(AutoReadyWith(list, JobAt("https://beta.example/x"))) << "a beta adapter";
  EXPECT_FALSE(CanAutoFillWith(list, JobAt("https://www.linkedin.com/jobs/view/1")));
}

TEST(FillPredicates, HostIs) {
  auto u = base::url::Parse("https://Jobs.BOARD.Example:8443/x");
  ASSERT_TRUE(u);
  EXPECT_TRUE(hostIs(*u, "board.example"));
  EXPECT_TRUE(hostIs(*u, "jobs.board.example"));
  auto v = base::url::Parse("https://myboard.example/x");
  ASSERT_TRUE(v);
  EXPECT_FALSE(hostIs(*v, "board.example"));
}

TEST(FillPredicates, OptionalBlank) {
  struct c {
    bool required;
    const char* value;
    const char* err;
    bool want;
  } cases[] = {
      {false, "", "", true},
      {false, "  ", "answerer: the AI is down", true},
      {false, "", "Country matches no option", true},
      {false, "", "\"soon\" is not a date", true},
      {true, "", "", false},
      {false, "x", "", false},
      {false, "", "the page went away", false},
      {false, "", "matches no option here", false},
  };
  for (const c& k : cases) {
    EXPECT_EQ(OptionalBlank(k.required, k.value, k.err), k.want) << k.required << " " << k.value << " " << k.err;
  }
}

TEST(ReviewedAdapter, Mismatch) {
  Applicant a;
  AdapterInfo sel{.ID = "gh", .Version = "2", .Digest = "d2", .Variant = "v2", .Policy = "p", .Origin = "bundled"};
  EXPECT_EQ(reviewedAdapterMismatch(a, sel), "") << "nothing reviewed";
  a.ReviewedAdapterID = "gh";
  a.ReviewedAdapterVersion = "1";
  a.ReviewedAdapterVariant = "v1";
  EXPECT_EQ(reviewedAdapterMismatch(a, sel), R"(reviewed version "1" (selected "2"), variant "v1" (selected "v2"))");
  sel.VariantDeferred = true;
  EXPECT_EQ(reviewedAdapterMismatch(a, sel), R"(reviewed version "1" (selected "2"))");
}

TEST(Result, JSONAndReview) {
  Result r;
  r.JobID = "j";
  r.Mode = String(Mode::DryRun);
  r.ScreenshotPNG = "\x89PNG";
  r.Duration = nanoseconds{1500 * base::Millisecond};
  auto text = base::json::Marshal(r);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"jobId":"j","url":"","mode":"dry_run","fields":[],"unfilled":[],"submitted":false,)"
            R"("clicked":false,"duration":1500000000})");
  Result back;
  ASSERT_TRUE(base::json::Unmarshal(*text, back));
  EXPECT_EQ(back.Duration.D, 1500 * base::Millisecond);
  EXPECT_EQ(String(Mode::Submit), "submit");
  EXPECT_EQ(String(static_cast<Mode>(7)), "dry_run");

  EXPECT_FALSE(r.NeedsReview());
  r.Unfilled.push_back(FieldResult{.Label = "Name", .Required = true});
  EXPECT_TRUE(r.NeedsReview()) << "a required field left blank";
  r.Unfilled.clear();
  r.Fields.push_back(FieldResult{.Label = "Why", .NeedsReview = true});
  EXPECT_TRUE(r.NeedsReview());
}

TEST(GreenhouseDirect, EmployerHostedPage) {
  jobs::Job j;
  j.Source = "greenhouse";
  j.BoardSlug = "acme";
  j.ID = "greenhouse:acme:4012345";
  auto at = [](const char* s) { return *base::url::Parse(s); };
  EXPECT_EQ(greenhouseDirect(at("https://acme.example/careers?gh_jid=4012345"), j),
            "https://boards.greenhouse.io/embed/job_app?for=acme&token=4012345");
  EXPECT_FALSE(greenhouseDirect(at("https://boards.greenhouse.io/acme/jobs/4012345?gh_jid=4012345"), j));
  EXPECT_FALSE(greenhouseDirect(at("https://acme.example/careers?gh_jid=12345"), j)) << "another posting";
  EXPECT_FALSE(greenhouseDirect(at("https://acme.example/careers?gh_jid=40x"), j));
  j.Source = "lever";
  EXPECT_FALSE(greenhouseDirect(at("https://acme.example/careers?gh_jid=4012345"), j));
}

// The derived errors are what callers test for along the wrapping chain.
TEST(EngineErrors, Identity) {
  struct c {
    base::Error err;
    base::Error is;
    bool want;
  } cases[] = {
      {ErrGupySignIn, ErrSignInWall, true},
      {ErrGupySignIn, ErrFormNotFound, true},
      {ErrCaptchaToSolve, ErrUserStep, true},
      {ErrCaptchaToSolve, ErrFormNotFound, true},
      {ErrCaptchaToSolve, ErrCaptchaWall, false},
      {ErrTabCrashed, ErrPageNotLoaded, true},
      {ErrTabCrashed, ErrFormNotFound, true},
      {ErrWorkdayDropped, ErrPageNotLoaded, true},
      {ErrWorkdayDropped, ErrTabCrashed, false},
      {ErrWorkdaySignInsRefused, ErrWorkdaySignIn, true},
      {ErrWorkdaySignInsRefused, ErrFormNotFound, false},
      {ErrIndeedPage, ErrNoAdapter, true},
      {ErrSolidesElsewhere, ErrNoAdapter, true},
      {ErrRecruteiAccount, ErrNoAdapter, true},
      {ErrJobBoardPage, ErrFormNotFound, false},
  };
  for (const c& k : cases) EXPECT_EQ(base::Is(k.err, k.is), k.want) << k.err.Message() << " / " << k.is.Message();
  EXPECT_EQ(ErrTabCrashed.Message(),
            "apply: application form not found: the page didn't load, try again (the browser tab crashed)");
  EXPECT_EQ(ErrSignInWall.Message(), "apply: application form not found: the site asks to sign in first");
  EXPECT_EQ(ErrWorkdayAlreadyApplied.Message(),
            "apply: application form not found: Workday says you already applied to this job");
  EXPECT_EQ(ErrSolidesSteps.Message(), "apply: more than 8 Sólides steps");
}

}  // namespace
}  // namespace kestrova::apply
