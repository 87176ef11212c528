// Whole Sólides applications through the engine against a loopback replica
// of the curriculum page (its "aba" tabs) and a fake applicants service,
// served over https under test names that all map to the loopback server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "apply/adapters/form_run_testing.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/adapters/recipe/registry_testing.h"
#include "apply/adapters/recipe/tls_testing.h"
#include "apply/adapters/solides/solides.h"
#include "apply/adapters/solides/solides_internal.h"
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/run/engine_testing.h"
#include "base/format.h"
#include "base/text.h"
#include "platform/testserver/server.h"

namespace kestrova::apply {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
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
    site_->Reply("POST", "/api/applicants", testserver::Reply::JSON(200, "{}"));
    site_->Reply("POST", "/api/applicants/apply-job", testserver::Reply::JSON(200, "{}"));
    solides_ = std::make_shared<Solides>();
    solides_->Perfil = SecureSiteTest::Secure(kPerfil, "/");
    solides_->API = SecureSiteTest::Secure(kPerfil, "/api/");
    // The replica draws each tab when it loads and each change in the
    // handler that makes it: the run reads it every 100 ms, and a later tab
    // without fields (the experience lists) waits out 1 s instead of 3 s.
    solides_->Waits.StepPoll = 100 * base::Millisecond;
    solides_->Waits.LaterTabsSettle = base::Second;
    engine_ = NewEngine(*browser_, adapterList{solides_});
    engine_->Pace = Pace{base::Millisecond, 2 * base::Millisecond, base::Millisecond, 2 * base::Millisecond};
    testing::quickPolls(*engine_);
    engine_->Timeout = 110 * base::Second;
  }
  void TearDown() override {
    engine_.reset();
    testing::resetBundled();
    BrowserTest::TearDown();
  }
  // The replica with its settings: `cfg` is merged over the defaults.
  static void Serve(base::json::Value cfg = base::json::Value::object()) {
    base::json::Value all = {{"api", SecureSiteTest::Secure(kPerfil, "/api")},
                             {"tabs", {"sobre"}},
                             {"finish", "Salvar e Finalizar"},
                             {"success", true}};
    for (auto& [k, v] : cfg.items()) all[k] = v;
    std::string page = fixture("curriculo.html");
    page.replace(page.find("{{CONFIG}}"), 10, all.dump());
    site_->Reply("GET", "/curriculo", testserver::Reply::HTML(200, page));
  }
  static Applicant Maria() {
    Applicant a = testing::formApplicant();
    a.Profile.Basics.Summary = "Analista de dados com foco em indicadores.";
    a.Profile.Experience = {{.Company = "Acme", .Title = "Analista", .Start = "2019-03", .End = "2021-06",
                             .Highlights = {"Painéis de vendas"}},
                            {.Company = "Beta", .Title = "Coordenadora", .Start = "2021", .Current = true}};
    a.Profile.Education = {{.School = "Universidade de São Paulo", .Degree = "Bacharelado", .Field = "Economia",
                            .Start = "2012", .End = "2016"}};
    a.Profile.Answers = {{.Key = "cpf", .Question = "CPF", .Answer = "12345678909"},
                         {.Key = "cep", .Question = "CEP", .Answer = "01001-000"},
                         {.Key = "q_turnos", .Question = "Turnos disponíveis", .Answer = "Manhã, Noite"}};
    return a;
  }
  Filled Run(apply::Mode mode, const Applicant& who = Maria()) {
    jobs::Job j;
    j.ID = "solides:acme:77";
    j.Source = "solides";
    j.ApplyURL = SecureSiteTest::Secure("acme.vagas.solides.com.br", "/vaga/77?applicationSource=linkedin");
    base::Context c = WithProgress(ctx_, [this](const std::string& stage, const std::string& detail) {
      std::lock_guard<std::mutex> l(mu_);
      progress_.push_back(stage + ": " + detail);
    });
    return engine_->Apply(c, j, who, &answers_, mode);
  }
  static const FieldResult* Field(const Result& r, const std::string& label) {
    for (const FieldResult& f : r.Fields) {
      if (f.Label == label) return &f;
    }
    return nullptr;
  }
  static std::vector<std::string> Sent(int64_t after) { return testing::sendingRequests(*site_, after); }

  std::shared_ptr<Solides> solides_;
  std::unique_ptr<Engine> engine_;
  std::mutex mu_;
  std::vector<std::string> progress_;
  // The AI rates every skill it is asked about as advanced.
  AnswerFunc answers_{[](const base::Context&, const Question& q) -> base::Result<Answer> {
    if (q.Label.find("Kubernetes") != std::string::npos) return Answer{.Text = "Avançado"};
    return base::Fail(base::Error::New("answerer: no answer for " + q.Label));
  }};
};

TEST_F(SolidesRun, DryRunFillsEveryTabAndStopsBeforeTheSend) {
  Serve({{"tabs", {"sobre", "dados", "experiencias", "habilidades"}},
         {"multi", {"Manhã", "Tarde", "Noite"}}});
  const int64_t before = testing::lastSeq(*site_);
  Filled f = Run(apply::Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_FALSE(f.Result.Submitted);
  EXPECT_FALSE(f.Result.Clicked);
  EXPECT_THAT(f.Result.URL, HasSubstr("aba=review"));
  EXPECT_EQ(f.Result.AdapterVariant, "default");

  struct want {
    std::string label, value, source;
  };
  for (const want& w : std::vector<want>{
           {"Sobre você", "Analista de dados com foco em indicadores.", "profile"},
           // Masks reformat what was typed; the shown value is kept.
           {"CPF", "123.456.789-09", "answer_bank"},
           {"Celular", "(11) 91234-5678", "profile"},
           // The CEP lookup filled the address, which keeps what it brought
           // unless the profile knows better.
           {"Estado", "SP", "site"},
           {"Bairro", "Centro", "site"},
           {"Cidade", "São Paulo", "profile"},
           {"Adicionar experiência",
            "Analista, Acme (03/2019 – 06/2021); Coordenadora, Beta (01/2021 – atual)", "profile"},
           {"Adicionar formação", "Economia, Universidade de São Paulo (Graduação, 2016)", "profile"},
           // The AI's advanced level for a skill the profile never names is lowered.
           {"Seu nível em Kubernetes (habilidade exigida pela vaga)", "Básico", "llm"},
           {"Turnos disponíveis", "Manhã, Noite", "answer_bank"},
       }) {
    const FieldResult* r = Field(f.Result, w.label);
    ASSERT_NE(r, nullptr) << w.label;
    EXPECT_EQ(r->Value, w.value) << w.label << ": " << r->Err;
    EXPECT_EQ(r->Source, w.source) << w.label;
  }
  EXPECT_EQ(Field(f.Result, "E-mail secundário"), nullptr);
  EXPECT_EQ(Field(f.Result, "Buscar vagas"), nullptr);

  const std::vector<std::string> sent = Sent(before);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "POST /api/applicants"), 4);
  EXPECT_THAT(sent, Not(Contains("POST /api/applicants/apply-job")));
  // The tab saves carried what the replica's widgets hold.
  bool recommended = false, shifts = false;
  for (const testserver::Request& r : site_->Log()) {
    if (r.seq <= before || r.path != "/api/applicants") continue;
    recommended = recommended || r.body.find(R"("skills.0.level":"1")") != std::string::npos;
    shifts = shifts || r.body.find(R"("multi":"Manhã, Noite")") != std::string::npos;
  }
  EXPECT_TRUE(recommended);
  EXPECT_TRUE(shifts);
  std::lock_guard<std::mutex> l(mu_);
  EXPECT_THAT(progress_, Contains("filling: Sólides: dados"));
  EXPECT_THAT(progress_, Contains("filling: Sólides: your experiences"));
}

// A dry run over every tab, then sends of its review unchanged: with the
// profile as it was, and with a profile changed since (another summary,
// another school, a role gone, a role added). Every tab is typed from the
// review: the saves carry its values, the roles and the course it lists.
TEST_F(SolidesRun, ASendTypesTheConfirmedReviewOnEveryTab) {
  Serve({{"tabs", {"sobre", "dados", "experiencias", "habilidades"}}, {"multi", {"Manhã", "Tarde", "Noite"}}});
  Filled dry = Run(apply::Mode::DryRun);
  ASSERT_TRUE(dry.Err) << dry.Err.error().Message();
  std::vector<Draft> plan;
  for (const FieldResult& r : dry.Result.Fields) {
    plan.push_back({.Label = r.Label, .FieldType = r.FieldType, .Intent = r.Intent, .Value = r.Value,
                    .Blank = base::TrimSpace(r.Value).empty(), .Step = r.Step, .Ordinal = r.Ordinal});
  }
  Applicant changed = Maria();
  changed.Profile.Basics.Summary = "Engenheira de dados.";
  changed.Profile.Education[0].School = "Unicamp";
  changed.Profile.Experience = {changed.Profile.Experience[1],
                                {.Company = "Gama", .Title = "Diretora", .Start = "2023", .Current = true}};
  struct Case {
    std::string name;
    Applicant today;
  } cases[] = {{"the profile as it was", Maria()}, {"a profile changed since", changed}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.today.Drafts = plan;
    c.today.PlanOnly = true;
    const int64_t before = testing::lastSeq(*site_);
    Filled f = Run(apply::Mode::Submit, c.today);
    std::string saves;
    for (const testserver::Request& r : site_->Log()) {
      if (r.seq > before && r.method != "GET") saves += r.body + "\n";
    }
    if (c.name == "a profile changed since") {
      // One of the roles the review lists is no longer in the profile:
      // nothing stands in for it, and the send stops before its click.
      ASSERT_FALSE(f.Err);
      EXPECT_FALSE(f.Result.Clicked);
      EXPECT_THAT(saves, Not(HasSubstr("Gama")));
      EXPECT_THAT(saves, Not(HasSubstr("Unicamp")));
      EXPECT_THAT(saves, Not(HasSubstr("Engenheira")));
      EXPECT_THAT(Sent(before), Not(Contains("POST /api/applicants/apply-job")));
      continue;
    }
    std::string unfilled;
    for (const FieldResult& u : f.Result.Unfilled) unfilled += u.Label + " (" + u.Err + ") ";
    ASSERT_TRUE(f.Err) << f.Err.error().Message() << ": " << unfilled;
    EXPECT_TRUE(f.Result.Submitted);
    const std::vector<std::string> sent = Sent(before);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "POST /api/applicants/apply-job"), 1);
    EXPECT_THAT(saves, HasSubstr("Analista de dados com foco em indicadores."));
    const FieldResult* roles = Field(f.Result, "Adicionar experiência");
    ASSERT_NE(roles, nullptr);
    EXPECT_EQ(roles->Value, "Analista, Acme (03/2019 – 06/2021); Coordenadora, Beta (01/2021 – atual)");
  }
}

TEST_F(SolidesRun, CurriculumEdges) {
  Serve({{"tabs", {"sobre", "experiencias", "habilidades"}},
         {"aboutMax", 30},
         {"inexperienced", true},
         {"multi", {"Manhã", "Tarde", "Noite"}},
         {"changeOptions", true}});
  Applicant a = Maria();
  a.Profile.Experience.clear();
  a.Profile.Skills = {"Kubernetes"};
  Filled f = Run(apply::Mode::DryRun, a);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  struct want {
    std::string label, value, source, err;
  };
  for (const want& w : std::vector<want>{
           // Cut at a word break in the last quarter of the field's 30 characters.
           {"Sobre você", "Analista de dados com foco em", "profile", ""},
           {"Não possuo experiência", "Não possuo experiência", "profile", ""},
           // A skill the profile names keeps the AI's level.
           {"Seu nível em Kubernetes (habilidade exigida pela vaga)", "Avançado", "llm", ""},
           {"Turnos disponíveis", "", "skipped", "its options changed"},
       }) {
    const FieldResult* r = Field(f.Result, w.label);
    ASSERT_NE(r, nullptr) << w.label;
    EXPECT_EQ(r->Value, w.value) << w.label << ": " << r->Err;
    EXPECT_EQ(r->Source, w.source) << w.label;
    EXPECT_EQ(r->Err, w.err) << w.label;
  }
}

TEST_F(SolidesRun, DryRunWithABlankRequiredFieldStopsQuietly) {
  Serve({{"extra", {{"sobre", R"(<label for="q1">Código interno da vaga *</label><input id="q1" name="other.code" required>)"}}}});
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

TEST_F(SolidesRun, PagesThatEndTheRun) {
  // A shorter grace than the 10 s users get, still waited out in full by the
  // sign-in page that stays; the other pages show no sign-in.
  solides_->Waits.SignInGrace = base::Second;
  struct page {
    std::string name;
    base::json::Value cfg;
    std::string message;
  };
  for (const page& p : std::vector<page>{
           {"a send button that leads to the Profiler", {{"finish", "Salvar e continuar"}},
            "apply: application form not found: a step only you can do: " + std::string(kSolidesProfilerReason)},
           {"the first tab twice", {{"tabs", {"sobre", "dados"}}, {"back", {{"dados", "sobre"}}}},
            "apply: Sólides sent the run back to its \"sobre\" tab"},
           {"an affirmative vacancy", {{"notice", "Esta é uma vaga afirmativa para pessoas negras."}},
            "apply: application form not found: a step only you can do: " + std::string(kSolidesRequirementReason)},
           {"a licence the profile does not claim", {{"notice", "A vaga exige CNH categoria B."}},
            "apply: application form not found: a step only you can do: " + std::string(kSolidesLicenceReason)},
           {"a sign-in page that stays", {{"signin", true}}, errSolidesSignIn.Message()},
       }) {
    Serve(p.cfg);
    Filled f = Run(apply::Mode::DryRun);
    ASSERT_FALSE(f.Err) << p.name;
    EXPECT_EQ(f.Err.error().Message(), p.message) << p.name;
    EXPECT_FALSE(f.Result.Clicked) << p.name;
  }
}

// Sólides' sign-in host draws its form late: the host alone says the page is
// the sign-in, before any password field shows.
TEST_F(SolidesRun, TheAuthHostIsTheSignInWithoutAPasswordField) {
  site_->Reply("GET", "/realms/candidatos", testserver::Reply::HTML(200, "<p>Carregando…</p>"));
  struct Case {
    std::string host;
    bool signIn;
  } cases[] = {{"auth.solides.test", true}, {"Auth.Solides.test", true}, {"perfil.solides.test", false},
               {"oauth.solides.test", false}};
  cdp::Page tab = Tab();
  for (const Case& c : cases) {
    ASSERT_TRUE(tab.Navigate(ctx_, SecureSiteTest::Secure(c.host, "/realms/candidatos")));
    solidesView v = solidesLookWords(ctx_, tab, solidesWords{});
    EXPECT_EQ(v.SignIn, c.signIn) << c.host;
  }
}

TEST_F(SolidesRun, ALicenceNoticeIsConfirmedWithASavedYes) {
  Serve({{"notice", "A vaga exige CNH categoria B."}});
  Applicant a = Maria();
  a.Profile.Answers.push_back({.Key = "drivers_license", .Question = "Possui CNH?", .Answer = "Sim"});
  Filled f = Run(apply::Mode::DryRun, a);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_THAT(f.Result.URL, HasSubstr("aba=review"));
}

TEST_F(SolidesRun, SubmitOutcomes) {
  struct outcome {
    std::string name;
    int status;
    base::json::Value cfg;
    std::string message;  // empty: sent
    bool clicked;
  };
  for (const outcome& o : std::vector<outcome>{
           {"confirmed", 200, base::json::Value::object(), "", true},
           {"a CPF on another account", 409, base::json::Value::object(),
            "apply: Sólides says this CPF is on another Sólides account (HTTP 409)", true},
           {"a Profiler still owed", 401, base::json::Value::object(),
            "apply: application form not found: a step only you can do: " + std::string(kSolidesProfilerReason), true},
           {"a refusal with its toast", 500, {{"toast", "Falha ao se aplicar a vaga!"}},
            "apply: submitted but no confirmation detected: Sólides answered HTTP 500: Falha ao se aplicar a vaga!",
            true},
       }) {
    site_->Reply("POST", "/api/applicants/apply-job", testserver::Reply::JSON(o.status, "{}"));
    Serve(o.cfg);
    const int64_t before = testing::lastSeq(*site_);
    Filled f = Run(apply::Mode::Submit);
    if (o.message.empty()) {
      ASSERT_TRUE(f.Err) << o.name << ": " << f.Err.error().Message();
      EXPECT_TRUE(f.Result.Submitted) << o.name;
      EXPECT_EQ(f.Result.Confirmation, "Candidatura efetuada com sucesso!") << o.name;
    } else {
      ASSERT_FALSE(f.Err) << o.name;
      EXPECT_EQ(f.Err.error().Message(), o.message) << o.name;
      EXPECT_FALSE(f.Result.Submitted) << o.name;
    }
    EXPECT_EQ(f.Result.Clicked, o.clicked) << o.name;
    EXPECT_THAT(Sent(before), Contains("POST /api/applicants/apply-job")) << o.name;
  }
}

TEST_F(SolidesRun, AToastKeepsNoCPFNumber) {
  site_->Reply("POST", "/api/applicants/apply-job", testserver::Reply::JSON(422, "{}"));
  Serve({{"toast", "O CPF 123.456.789-09 está vinculado ao e-mail m***@example.com"}});
  Filled f = Run(apply::Mode::Submit);
  ASSERT_FALSE(f.Err);
  const std::string m = f.Err.error().Message();
  EXPECT_THAT(m, HasSubstr("Sólides answered HTTP 422: O CPF "));
  EXPECT_THAT(m, Not(HasSubstr("123.456.789-09")));
  EXPECT_THAT(m, Not(HasSubstr("example.com")));
}

// Each of these waits out the whole confirmation wait of a send.
TEST_F(SolidesRun, SendsThatShowNothing) {
  // Both sends wait out the confirmation wait, shorter than the 45 s users
  // get; the request of the first is made in the click's own handler, well
  // inside it even on a busy machine.
  solides_->Waits.SendWait = 4 * base::Second;
  Serve({{"success", false}});
  Filled f = Run(apply::Mode::Submit);
  ASSERT_FALSE(f.Err);
  EXPECT_EQ(f.Err.error().Message(), "apply: submitted but no confirmation detected");
  EXPECT_TRUE(f.Result.Clicked);
  EXPECT_FALSE(f.Result.Submitted);

  // Nothing is to come after the second click: a shorter wait sees the same.
  solides_->Waits.SendWait = base::Second;
  Serve({{"noRequest", true}});
  Filled n = Run(apply::Mode::Submit);
  ASSERT_FALSE(n.Err);
  EXPECT_EQ(n.Err.error().Message(), "apply: Sólides did not send the application (no request after the click)");
  EXPECT_FALSE(n.Result.Clicked);
}

}  // namespace
}  // namespace kestrova::apply
