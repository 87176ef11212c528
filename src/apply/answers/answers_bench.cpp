// Classifying and answering the labels of application forms, in English and
// Portuguese, against one profile and an answer bank of 500 saved answers:
// the work the step filler does for every field before it types anything.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "apply/answers/intents.h"
#include "apply/answers/resolver.h"
#include "profile/answers.h"

namespace kestrova::apply {
namespace {

// The kind goes to classify together with the label, so one label can stand for two different
// fields: "Cover letter" is listed once as a file and once as a textarea.
struct field {
  std::string kind;
  std::string label;
};

// Label shapes seen on real forms; {} is replaced by a varying word.
const std::vector<field>& shapes() {
  // Built on the first call and shared afterwards, so callers must copy an entry before changing
  // it. The position of an entry matters, because makeLabels picks shapes by index: adding or
  // moving one changes the generated label mix and the figures measured on it.
  static const std::vector<field> kShapes = {
      {"text", "First name"},
      {"text", "Last name"},
      {"text", "Full name *"},
      {"text", "Nome completo"},
      {"text", "Email address"},
      {"text", "E-mail"},
      {"text", "Phone number"},
      {"text", "Telefone celular (com DDD)"},
      {"text", "LinkedIn profile URL"},
      {"text", "GitHub"},
      {"text", "Portfolio / website"},
      {"text", "Current company"},
      {"text", "Cargo atual"},
      {"text", "City"},
      {"text", "Cidade onde mora"},
      {"text", "Where are you based?"},
      {"file", "Resume/CV"},
      {"file", "Currículo"},
      {"file", "Cover letter"},
      {"textarea", "Cover letter"},
      {"select", "Are you legally authorized to work in {}?"},
      {"radio", "Will you now or in the future require visa sponsorship to work in {}?"},
      {"radio", "Você possui autorização para trabalhar no {}?"},
      {"radio", "Are you authorized to work in {} without sponsorship?"},
      {"text", "What are your salary expectations for this role?"},
      {"text", "Pretensão salarial (R$)"},
      {"text", "Expected salary ({})"},
      {"text", "Current salary"},
      {"text", "What is your notice period?"},
      {"text", "Quando você poderia começar?"},
      {"radio", "Are you willing to relocate to {}?"},
      {"radio", "Você tem disponibilidade para mudar de cidade?"},
      {"radio", "Are you willing to travel up to 25% of the time?"},
      {"radio", "Are you comfortable working in a hybrid model in {}?"},
      {"radio", "Can you work on-site 3 days a week in our {} office?"},
      {"radio", "Are you open to working remotely?"},
      {"select", "English level"},
      {"select", "Nível de inglês"},
      {"select", "Nível de espanhol"},
      {"select", "Highest level of education"},
      {"select", "Escolaridade"},
      {"radio", "Do you have a valid driver's license?"},
      {"radio", "Possui CNH?"},
      {"select", "How many years of experience do you have with {}?"},
      {"select", "Quantos anos de experiência você tem com {}?"},
      {"select", "Gender"},
      {"select", "Race / Ethnicity"},
      {"select", "Veteran status"},
      {"select", "Disability status"},
      {"select", "Você é uma pessoa com deficiência (PcD)?"},
      {"select", "How did you hear about this job?"},
      {"select", "Como você ficou sabendo da vaga?"},
      {"radio", "Have you previously worked for {}?"},
      {"radio", "Do you have relatives who work at {}?"},
      {"checkbox", "I agree to the privacy policy and the processing of my personal data"},
      {"checkbox", "Li e concordo com a política de privacidade"},
      {"checkbox", "I certify that the information provided is true and complete"},
      {"radio", "Are you 18 years of age or older?"},
      {"text", "CPF"},
      {"text", "Data de nascimento"},
      {"text", "CEP"},
      {"select", "Estado civil"},
      {"text", "Why do you want to work at {}?"},
      {"textarea", "Tell us about a project you are proud of involving {}"},
      {"textarea", "Por que você quer trabalhar na {}?"},
      {"radio", "Are you willing to work weekends?"},
      {"text", "What are your pronouns?"},
      {"text", "Anything else you would like us to know?"},
      {"text", "Who referred you? Their name"},
      {"radio", "Do you have experience with {} in production?"},
  };
  return kShapes;
}

// Fill-ins for the {} of a shape: countries, cities, companies, tools and currencies in one list.
// A label can therefore pair a question with a word of another sort, such as a work permit
// question about Kubernetes.
const std::vector<std::string>& words() {
  static const std::vector<std::string> kWords = {
      "Brazil", "the United States", "Portugal", "Germany", "Acme", "Initech", "Kubernetes",
      "Python", "São Paulo", "Lisbon", "Berlin", "Canada", "EUR", "USD", "Go", "React"};
  return kWords;
}

// Builds n labels by walking the shapes in order, with no random choice, so two runs measure the
// same input. An n of 0 gives an empty list.
std::vector<field> makeLabels(size_t n) {
  std::vector<field> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // A copy, because the placeholder is replaced in place and the shared shape must keep its {}.
    field f = shapes()[i % shapes().size()];
    const size_t at = f.label.find("{}");
    // The word moves on after a full pass over the 70 shapes, not with each label. Index 20 gives
    // "Are you legally authorized to work in Brazil?", index 90 the same shape with "the United
    // States", and after 70 * 16 = 1120 labels the sequence starts again. Shapes without {} come
    // back unchanged on each pass.
    if (at != std::string::npos) f.label.replace(at, 2, words()[(i / shapes().size()) % words().size()]);
    out.push_back(std::move(f));
  }
  return out;
}

// One fixed applicant whose bank holds `bank` generated answers plus the three added at the end,
// so an argument of 500 gives 503 saved answers.
Applicant makeApplicant(size_t bank) {
  Applicant a;
  profile::Profile& p = a.Profile;
  p.Basics = {.Name = "Maria da Silva", .Email = "maria@example.com", .Phone = "+55 11 91234-5678",
              .Location = "São Paulo - SP, Brazil",
              .Links = {{"LinkedIn", "https://www.linkedin.com/in/maria"}, {"GitHub", "https://github.com/maria"}}};
  p.Experience = {{.Company = "Initech", .Title = "Senior Data Engineer", .Start = "2021-03", .Current = true},
                  {.Company = "Globex", .Title = "Data Engineer", .Start = "2017-01", .End = "2021-02"}};
  p.Education = {{.School = "USP", .Degree = "Bacharelado em Ciência da Computação", .End = "2016"}};
  p.Languages = {{"Português", "Nativo"}, {"Inglês", "Avançado (C1)"}, {"Espanhol", "Intermediário"}};
  p.Preferences.TargetRoles = {"Data Engineer", "Analytics Engineer"};
  p.Preferences.Locations = {"São Paulo", "Remote", "Lisbon, Portugal"};
  p.Preferences.WorkMode = "hybrid";
  p.Preferences.SalaryMin = 18000;
  p.Preferences.SalaryCurrency = "BRL";
  p.Preferences.WorkAuthorization = "Yes";
  p.Preferences.NoticePeriod = "30 days";
  a.Job = {.ID = "greenhouse:acme:123", .Company = "Acme Inc.", .Location = "Lisbon, Portugal"};
  // The number makes each question text different, and the remainder spreads them evenly over five
  // wordings: 7 % 5 is 2, which gives "Você tem disponibilidade para o turno 7?". With 500 answers
  // there are 100 of each wording.
  for (size_t i = 0; i < bank; ++i) {
    const std::string n = std::to_string(i);
    std::string question;
    switch (i % 5) {
      case 0: question = "Why do you want to work at company " + n + "?"; break;
      case 1: question = "Do you have experience with tool " + n + "?"; break;
      case 2: question = "Você tem disponibilidade para o turno " + n + "?"; break;
      case 3: question = "Describe project number " + n; break;
      default: question = "Are you willing to work on shift " + n + "?"; break;
    }
    // The key is derived from the question just as resolver::bankExact derives one from a label; a
    // key made any other way would not be found by that lookup.
    p.Answers.push_back({.Key = profile::QuestionKey(question), .Question = question,
                         .Answer = "Answer " + n});
  }
  // These three keys are written out instead of derived from their question: a plain name, and two
  // with a scope after the colon.
  p.Answers.push_back({.Key = "willing_to_travel", .Question = "Travel?", .Answer = "Up to 25%"});
  p.Answers.push_back({.Key = "work_authorization:us", .Question = "US?", .Answer = "No"});
  p.Answers.push_back({.Key = "desired_salary:eur", .Question = "EUR?", .Answer = "4000"});
  return a;
}

// What the step filler asks of the answer side for one field.
std::string answer(const resolver& r, const field& f) {
  // The steps below run from the most specific source to the loosest, and the first that yields an
  // answer ends the search. An empty string means that no answer was found.
  const intent in = classify(f.kind, {std::string_view(f.label)});
  if (in == "ignore") return "";
  // For these three intents both lookups by wording are skipped, the exact one here and the loose
  // one below, so r.value alone decides, with the label at hand.
  const bool country_bound =
      in == "work_authorization" || in == "sponsorship" || in == "authorized_without_sponsorship";
  // A scoped intent skips the exact lookup too, but unlike a country-bound one it may still reach
  // bankMatch further down.
  if (!country_bound && !r.scoped(in, f.label)) {
    // The flag decides, not the text: a saved answer that is blank after trimming still ends the
    // search and returns an empty string.
    if (auto [v, ok] = r.bankExact(f.label); ok) return v;
  }
  // Salary has its own lookup that reads the label. Its result is wrapped as a `sourced` with an
  // empty second member, since just the value is used here.
  sourced v = in == "salary" ? sourced{r.salary(f.label).value, ""} : r.value(in, f.label);
  if (!v.empty()) return v.value;
  const valueRule* rule = valueRuleOf(in);
  // An intent without a rule may use the loose match, so the null test has to come before noLLM is
  // read. Consent and previous employment are named here because they must not be answered from a
  // similar question.
  if (in != "recruitment_data_consent" && (rule == nullptr || !rule->noLLM) && !country_bound &&
      in != "previously_worked_here") {
    if (auto [m, ok] = r.bankMatch(f.label); ok) return m;
  }
  return "";
}

// Times classify and the whole answer lookup together; labels and resolver are made before the
// loop and stay out of the measurement.
void BM_ClassifyAndAnswer(benchmark::State& state) {
  const std::vector<field> labels = makeLabels(10000);
  const resolver r = newResolver(makeApplicant(static_cast<size_t>(state.range(0))));
  size_t answered = 0;
  // This untimed pass gives the share of labels that get an answer, so 2500 non-empty results
  // would be reported as 0.25. It also makes the resolver build its wording index if a label needs
  // it, which keeps that one-time cost out of the timed loop.
  for (const field& f : labels) answered += answer(r, f).empty() ? 0 : 1;
  state.counters["answered"] = static_cast<double>(answered) / static_cast<double>(labels.size());
  for (auto _ : state) {
    // DoNotOptimize keeps the result alive; without it the compiler could drop work whose value is
    // never read.
    for (const field& f : labels) benchmark::DoNotOptimize(answer(r, f));
  }
  // The flags multiply the label count by the iterations, divide by the elapsed time and invert
  // the result, which leaves the time per label: 10000 labels in 20 ms show as 2 microseconds.
  state.counters["per_label"] = benchmark::Counter(static_cast<double>(labels.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
// The argument is what state.range(0) reads, the number of generated answers.
BENCHMARK(BM_ClassifyAndAnswer)->Arg(500)->Unit(benchmark::kMillisecond);

// Times classification alone on the same 10000 labels. As answer() starts with the same call, this
// figure is a part of the per-label cost above and shows how much the lookups add.
void BM_Classify(benchmark::State& state) {
  const std::vector<field> labels = makeLabels(10000);
  for (auto _ : state) {
    for (const field& f : labels) benchmark::DoNotOptimize(classify(f.kind, {std::string_view(f.label)}));
  }
  state.counters["per_label"] = benchmark::Counter(static_cast<double>(labels.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_Classify)->Unit(benchmark::kMillisecond);

// Times building a resolver from a ready applicant. The applicant is const and made once, so each
// iteration starts from the same input.
void BM_NewResolver(benchmark::State& state) {
  const Applicant a = makeApplicant(500);
  for (auto _ : state) benchmark::DoNotOptimize(newResolver(a));
}
BENCHMARK(BM_NewResolver)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrova::apply
