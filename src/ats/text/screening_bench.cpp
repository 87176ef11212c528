// Screening one run's postings against one profile: the prefilter over the
// whole batch, then the requirements check and the relevance score. The
// postings are made up from English and Portuguese posting paragraphs,
// about 3 KB of description each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ats/text/affirmative.h"
#include "ats/text/disability_postings.h"
#include "ats/text/language_requirements.h"
#include "ats/text/prefilter.h"
#include "ats/text/relevance.h"
#include "ats/text/residence.h"

namespace kestrova::ats {
namespace {

// At about 3 KB each, the descriptions alone come to some 150 MB, and the whole-batch benchmarks
// hold a second copy while they run.
constexpr size_t kPostings = 50000;
// A lower bound: the loop in Postings stops after the paragraph that reaches it, so a description
// ends up slightly longer.
constexpr size_t kDescriptionBytes = 3000;

// Paragraphs of most postings.
const std::vector<std::string> kEnglish = {
    "We are a fast-growing fintech company building the payments infrastructure for Latin "
    "America, and our engineering team ships to production dozens of times a day.",
    "As a Backend Engineer you will design, build and operate services in Go and Python that "
    "process millions of transactions, working closely with product and data teams.",
    "You will own features end to end: from the first design document to monitoring in "
    "production, on-call rotations included.",
    "Requirements:\n- 5+ years of experience with backend development\n- Solid knowledge of SQL "
    "and PostgreSQL\n- Experience with Kubernetes, Docker and AWS\n- Fluent English",
    "Nice to have:\n- Experience with Kafka or RabbitMQ\n- Fluent Spanish\n- Knowledge of "
    "Terraform and infrastructure as code",
    "Our team is distributed across Brazil, Portugal and Argentina, and we meet in person twice "
    "a year.",
    "Benefits: health insurance, stock options, a home office stipend of up to $500 per year "
    "and a learning budget.",
    "We are an equal opportunity employer and we welcome people with disabilities, women and "
    "Black candidates to apply.",
    "Hybrid model: 3 days a week in the office in Lisbon, with flexible hours.",
    "Strong communication skills and the ability to explain technical decisions to "
    "non-technical stakeholders are essential.",
    "You will mentor junior engineers, review code and help shape our engineering culture.",
    "Our stack includes Go, gRPC, PostgreSQL, Redis and Kafka, deployed on Kubernetes in AWS "
    "with Terraform and Argo CD.",
    "In your first month you will pair with a senior engineer, ship a small feature and join "
    "the on-call rotation as a shadow.",
    "We care about clean code, automated tests and thoughtful code review, and we write "
    "design documents for every significant change.",
    "The interview process has four steps: a call with our recruiter, a technical "
    "conversation, a system design session and a chat with the hiring manager.",
    "We offer a competitive salary, equity, 30 days of paid time off and a yearly budget for "
    "conferences and courses.",
    "Our product is used by more than ten thousand merchants, from small shops to some of the "
    "largest retailers in the region.",
    "You will collaborate with designers and product managers to turn customer problems into "
    "simple, reliable software.",
    "Experience with observability tools such as Prometheus, Grafana and OpenTelemetry is "
    "highly valued.",
    "The salary range for this position is $120,000 - $160,000 per year, depending on "
    "experience and location.",
};

// Paragraphs that set a posting aside or need a closer reading, in a few
// postings each.
const std::vector<std::string> kEnglishRare = {
    "This is a fully remote role. You must be based in the United States to apply.",
    "Fluent German required, as you will work with our customers in the DACH region.",
    "Applicants must be authorized to work in Canada; we are unable to sponsor visas.",
    "Remote (U.S. only). Occasional travel to our headquarters in Austin, TX may be required.",
    "This role is exclusively for women, as part of our affirmative hiring programme.",
};

// Used for the postings with an odd index. Some paragraphs name a city or a group of people
// without reserving the job for them, so such words occur in ordinary postings too.
const std::vector<std::string> kPortuguese = {
    "Somos uma empresa de tecnologia que transforma a forma como os brasileiros investem, com "
    "mais de dois milhões de clientes em todo o país.",
    "Como Pessoa Engenheira de Dados, você vai construir pipelines em Python e Spark, garantir "
    "a qualidade dos dados e apoiar os times de produto nas decisões.",
    "Responsabilidades:\n- Desenvolver e manter serviços em Java e Kotlin\n- Participar das "
    "cerimônias ágeis\n- Monitorar a saúde das aplicações em produção",
    "Requisitos:\n- Experiência com bancos de dados relacionais e SQL\n- Conhecimento em AWS ou "
    "GCP\n- Inglês avançado para conversação",
    "Diferenciais:\n- Experiência com Airflow\n- Espanhol fluente\n- Conhecimento de Terraform",
    "Modelo de trabalho híbrido, com dois dias por semana no escritório em São Paulo.",
    "Esta vaga também é aberta a pessoas com deficiência, e todas as pessoas podem se "
    "candidatar.",
    "Benefícios: vale-refeição, plano de saúde e odontológico, auxílio home office, Gympass e "
    "participação nos lucros.",
    "Buscamos pessoas curiosas, que gostem de aprender e de compartilhar conhecimento com o "
    "time.",
    "Trabalho 100% remoto, com horário flexível e encontros presenciais trimestrais.",
    "Você vai atuar junto ao time de produto, entendendo as necessidades do negócio e "
    "propondo soluções escaláveis.",
    "Valorizamos a diversidade e incentivamos mulheres, pessoas negras, indígenas e LGBTQIA+ a "
    "se candidatarem.",
    "Contratação CLT, com salário compatível com o mercado e bônus anual.",
    "Nossa stack inclui Python, Django, PostgreSQL, Redis e Celery, rodando em Kubernetes na "
    "AWS.",
    "O processo seletivo tem quatro etapas: conversa com o RH, entrevista técnica, estudo de "
    "caso e conversa com a liderança.",
    "Você terá autonomia para propor melhorias na arquitetura e participar das decisões "
    "técnicas do time.",
    "Oferecemos plano de carreira estruturado, mentoria e orçamento anual para cursos e "
    "certificações.",
    "Nosso time de dados atende as áreas de crédito, marketing e operações com modelos e "
    "painéis.",
    "Valorizamos a comunicação clara, a colaboração entre times e a responsabilidade com "
    "as entregas.",
    "Experiência com ferramentas de observabilidade como Datadog ou Grafana será um "
    "diferencial.",
    "Atuamos com squads multidisciplinares, rituais ágeis e entregas contínuas em produção.",
};

// Drawn with a chance of 1 in 100 per paragraph. With about two dozen paragraphs to a description,
// roughly one posting in five holds at least one of the rare texts.
const std::vector<std::string> kPortugueseRare = {
    "Somente para candidatos residentes no Brasil, com disponibilidade para viagens "
    "eventuais.",
    "Vaga exclusiva para pessoas com deficiência (PCD), conforme a Lei de Cotas.",
    "Necessário residir em Curitiba ou região metropolitana.",
    "Alemão fluente é obrigatório para atender nossos clientes.",
    "Vaga afirmativa exclusiva para pessoas negras.",
};

// Picked independently of the description's language, so a Portuguese title can head an English
// text. A few titles carry a marker of their own, such as "PCD", "(Remote)" or "Brasil".
const std::vector<std::string> kTitles = {
    "Senior Backend Engineer",       "Engenheiro de Dados Pleno",  "Software Engineer II",
    "Desenvolvedor Java Sênior",     "Data Analyst",               "Product Manager",
    "Account Executive",             "Customer Support Engineer",  "Staff Platform Engineer",
    "Engenheira de Software - PCD",  "Banco de Talentos - TI",     "Tech Lead (Remote)",
    "Machine Learning Engineer",     "Analista de Sistemas",       "Frontend Developer, Growth",
    "Backend Developer - Brasil",
};

// Includes an empty location and one that names two places, split by a semicolon.
const std::vector<std::string> kLocations = {
    "Remote",          "São Paulo, SP, Brasil", "Remote - Worldwide", "Berlin, Germany",
    "Lisbon, Portugal", "Austin, TX",            "Curitiba, PR",       "Multiple Locations",
    "Remote, Brazil",  "New York, NY; Remote",  "",                   "Buenos Aires, Argentina",
};

// Drawn separately from the location, so the two may disagree, as "onsite" with "Remote -
// Worldwide" does.
const std::vector<std::string> kModes = {"", "remote", "hybrid", "onsite", "unknown"};
const std::vector<std::string> kSources = {"greenhouse", "lever", "gupy", "google_jobs",
                                           "linkedin", "workday"};
// One of these six is also the excluded company in Profile, so about a sixth of the postings name
// it.
const std::vector<std::string> kCompanies = {"Acme", "Globex", "Initech", "Umbrella Ltda.",
                                             "Hooli", "Vandelay Industries"};

// Builds the same batch on each call, which keeps the benchmarks comparable with one another.
// English and Portuguese descriptions alternate, half of the batch each. Every field draws from
// one generator, so adding, removing or reordering a draw changes the postings that follow.
std::vector<jobs::Job> Postings(const base::Time& now) {
  // The fixed seed makes the batch repeatable. std::shuffle may still order paragraphs differently
  // under another standard library.
  std::mt19937_64 rng(42);
  // Returns a reference into the list, which must not be empty, because the remainder by a size of
  // zero is undefined.
  auto pick = [&](const std::vector<std::string>& v) -> const std::string& {
    return v[rng() % v.size()];
  };
  std::vector<jobs::Job> out;
  out.reserve(kPostings);
  for (size_t i = 0; i < kPostings; ++i) {
    jobs::Job j;
    j.ID = "bench:" + std::to_string(i);
    j.Source = pick(kSources);
    j.Company = pick(kCompanies);
    j.Title = pick(kTitles);
    j.Location = pick(kLocations);
    j.WorkMode = pick(kModes);
    // Whole hours from 0 to 5759, so ages run from just posted to one hour short of 240 days. The
    // cast makes the count signed before it meets the negated hour.
    j.PostedAt = now.Add(-base::Hour * static_cast<int64_t>(rng() % (24 * 240)));
    // Paragraphs in a random order, none repeated before all were used;
    // now and then one of the rarer ones.
    bool english = i % 2 == 0;
    // A copy, because the shuffle reorders it and the shared list has to stay as it is.
    std::vector<std::string> pool = english ? kEnglish : kPortuguese;
    std::shuffle(pool.begin(), pool.end(), rng);
    // The index wraps through the remainder, so the text goes on growing after the whole pool has
    // been used.
    for (size_t k = 0; j.DescriptionText.size() < kDescriptionBytes; ++k) {
      // A rare paragraph takes the place of pool[k], which is then skipped for that round.
      bool rare = rng() % 100 == 0;
      j.DescriptionText += rare ? pick(english ? kEnglishRare : kPortugueseRare)
                                : pool[k % pool.size()];
      // The blank line keeps paragraphs apart and counts towards the target size.
      j.DescriptionText += "\n\n";
    }
    out.push_back(std::move(j));
  }
  return out;
}

// strict: the user answered that they have no disability and hides
// postings reserved for other groups, so every reader of the requirements
// check runs.
profile::Profile Profile(bool strict) {
  profile::Profile p;
  p.Basics.Location = "São Paulo, Brazil";
  // German is left out, though both lists of rare paragraphs hold one that demands it.
  p.Languages = {{.Name = "Português", .Level = "Nativo"}, {.Name = "English", .Level = "Fluent"}};
  p.Skills = {"Go",     "Python",   "SQL",   "PostgreSQL", "Kubernetes", "Docker", "AWS",
              "Kafka",  "Terraform", "Java", "Kotlin",     "Spark",      "Airflow", "GCP",
              "Machine Learning", "React", "TypeScript", "gRPC", "Redis", "Linux"};
  p.Experience.push_back({.Title = "Backend Engineer", .Skills = {"Go", "Microservices", "CI/CD"}});
  profile::Preferences& prefs = p.Preferences;
  // Roles in both languages, so titles from either half of the batch can meet one.
  prefs.TargetRoles = {"Backend Engineer", "Engenheiro de Dados", "Tech Lead"};
  prefs.Locations = {"Brazil", "Remote"};
  prefs.WorkMode = "hybrid";
  prefs.ExcludedCompanies = {"Hooli"};
  // Without strict, both fields keep their default values.
  if (strict) {
    prefs.PCD = "no";
    prefs.HideExclusive = true;
  }
  return p;
}

// A fixed instant, used both to date the postings and to screen them, so their ages do not depend
// on the day of the run.
const base::Time& Now() {
  static const base::Time now = base::Date(2024, 6, 1, 12, 0, 0, 0, base::Location::UTC());
  return now;
}

// The pipeline's order: the prefilter over the batch, then requirements and
// score for the postings it kept.
void BM_ScreenRun(benchmark::State& state) {
  // Building the postings and the profile happens before the loop and is not timed.
  const std::vector<jobs::Job> postings = Postings(Now());
  // Argument 0 runs the ordinary profile, 1 the strict one.
  const profile::Profile p = Profile(state.range(0) != 0);
  // Both totals add up over the iterations and are averaged at the end.
  int64_t kept = 0, set_aside = 0;
  for (auto _ : state) {
    // The batch is moved into the prefilter, so each iteration needs a fresh one; the pause keeps
    // that large copy out of the measured time. Freeing the result at the end of the iteration is
    // still timed.
    state.PauseTiming();
    std::vector<jobs::Job> batch = postings;
    state.ResumeTiming();
    PrefilterResult r = PrefilterAt(std::move(batch), p.Preferences, Now(), nullptr);
    // Built inside the timed part because a run pays for it once, spread over its postings.
    Relevance scorer = NewRelevance(p, p.Preferences, nullptr);
    int64_t sum = 0;
    for (const jobs::Job& job : r.kept) {
      std::string reason = RequirementsReason(job, p);
      // An empty reason means the posting passes. One with a reason is not scored, so the strict
      // profile can also lower the scoring work.
      sum += reason.empty() ? scorer.Score(job, Now()) : 0;
      // Counts postings that the prefilter had kept, so kept minus set aside is the number that
      // got a score.
      if (!reason.empty()) ++set_aside;
    }
    kept += static_cast<int64_t>(r.kept.size());
    // Using the sum stops the compiler from dropping the scoring as dead work.
    benchmark::DoNotOptimize(sum);
  }
  // Counts the whole batch, including what the prefilter dropped, so the rate is per incoming
  // posting.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPostings));
  // Dividing by the iterations gives the figure for one run: three runs keeping 9000 each total
  // 27000 and report 9000.
  state.counters["kept_by_prefilter"] =
      benchmark::Counter(static_cast<double>(kept) / static_cast<double>(state.iterations()));
  state.counters["set_aside_by_requirements"] =
      benchmark::Counter(static_cast<double>(set_aside) / static_cast<double>(state.iterations()));
}
// A fixed count of three keeps the library from calling the function again with growing counts,
// which would rebuild the postings each time.
BENCHMARK(BM_ScreenRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The worst case: every posting through all three.
void BM_ScreenEveryPosting(benchmark::State& state) {
  const std::vector<jobs::Job> postings = Postings(Now());
  const profile::Profile p = Profile(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<jobs::Job> batch = postings;
    state.ResumeTiming();
    // Run for its cost alone: the loop below walks the full list, not what the prefilter kept.
    PrefilterResult r = PrefilterAt(std::move(batch), p.Preferences, Now(), nullptr);
    benchmark::DoNotOptimize(r);
    Relevance scorer = NewRelevance(p, p.Preferences, nullptr);
    int64_t sum = 0;
    for (const jobs::Job& job : postings) {
      // Adding the length of the reason makes use of the string. Score follows whatever the reason
      // says, unlike in BM_ScreenRun.
      sum += static_cast<int64_t>(RequirementsReason(job, p).size());
      sum += scorer.Score(job, Now());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPostings));
}
BENCHMARK(BM_ScreenEveryPosting)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The three parts alone, per posting, over the same postings.
void BM_Part(benchmark::State& state) {
  const std::vector<jobs::Job> postings = Postings(Now());
  // The strict profile throughout; the argument selects the part to time instead.
  const profile::Profile p = Profile(true);
  // Built once outside the loop, so the last case times Score without the cost of setting up the
  // scorer.
  const Relevance scorer = NewRelevance(p, p.Preferences, nullptr);
  size_t i = 0;
  for (auto _ : state) {
    // Wraps around after the last posting. Neighbours alternate between English and Portuguese, so
    // a long run sees both about equally.
    const jobs::Job& job = postings[i++ % postings.size()];
    switch (state.range(0)) {
      case 0:
        // Copying the posting into a one-element batch is timed too, as is any work the prefilter
        // does once per call. The figure is therefore not the cost per posting of a large batch.
        benchmark::DoNotOptimize(PrefilterAt({job}, p.Preferences, Now(), nullptr));
        break;
      case 1:
        benchmark::DoNotOptimize(RequirementsReason(job, p));
        break;
      default:
        benchmark::DoNotOptimize(scorer.Score(job, Now()));
        break;
    }
  }
  // One iteration handles one posting, unlike the whole-batch benchmarks above.
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == 0 ? "prefilter (one-posting batches)"
                 : state.range(0) == 1 ? "requirements"
                                       : "relevance");
}
// No fixed iteration count here: a single step is short, so the library picks enough of them for a
// steady figure.
BENCHMARK(BM_Part)->Arg(0)->Arg(1)->Arg(2);

// The readers of the requirements check one by one.
void BM_Reader(benchmark::State& state) {
  const std::vector<jobs::Job> postings = Postings(Now());
  const profile::Profile p = Profile(true);
  // Worked out once up front, so the languages case does not pay for it; case 0 times this step by
  // itself.
  const std::optional<LanguageSet> spoken = spokenSet(p);
  size_t i = 0;
  for (auto _ : state) {
    const jobs::Job& job = postings[i++ % postings.size()];
    switch (state.range(0)) {
      case 0:
        // Reads the profile alone, so the result is the same for each posting.
        benchmark::DoNotOptimize(spokenSet(p));
        break;
      case 1:
        // Joining title and description and rewriting the abbreviations are part of the measured
        // time. The newline keeps the last word of the title apart from the first paragraph.
        benchmark::DoNotOptimize(languageReason(
            rewriteAbbreviations(job.Title + "\n" + job.DescriptionText), spoken));
        break;
      case 2:
        benchmark::DoNotOptimize(PCDPosting(job));
        break;
      case 3:
        benchmark::DoNotOptimize(ExclusiveVisibilityReason(job, p.Preferences));
        break;
      case 4:
        // Takes just the short location text, so its time does not grow with the description.
        benchmark::DoNotOptimize(namesPreferredPlace(job.Location, p.Preferences));
        break;
      default:
        // Pays for its own rewriting of the description, as the languages case does, so adding the
        // two figures counts that work twice.
        benchmark::DoNotOptimize(
            residenceReason(rewriteAbbreviations(job.DescriptionText), p.Preferences));
        break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  // Indexed by the benchmark argument, so the order has to follow the cases above, with the
  // default case last. A new reader needs a case, a name here and a wider range below; an argument
  // without a name would read past the array.
  constexpr const char* kNames[] = {"spoken set", "languages", "disability-only",
                                    "exclusive postings", "preferred place", "residence"};
  state.SetLabel(kNames[state.range(0)]);
}
// Both ends are included, which gives the six arguments 0 to 5.
BENCHMARK(BM_Reader)->DenseRange(0, 5);

}  // namespace
}  // namespace kestrova::ats
