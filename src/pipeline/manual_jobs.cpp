// Jobs the user adds by hand, the address a job's posting opens at, and the
// answer sheet to copy into a form by hand.
#include <algorithm>
#include <map>
#include <optional>
#include <span>

#include "apply/answers/label.h"
#include "apply/answers/scopes.h"
#include "ats/boards/resolve.h"
#include "ats/text/dedupe.h"
#include "ats/text/work_mode.h"
#include "base/hash.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "pipeline/learned_boards_sync.h"
#include "pipeline/manual.h"
#include "pipeline/questions.h"
#include "pipeline/screening_rules.h"
#include "pipeline/service.h"
#include "profile/answers.h"
#include "store/answer_origins.h"
#include "store/applications.h"
#include "store/apply_runs.h"
#include "store/job_list.h"
#include "store/submission.h"

namespace kestrova::pipeline {
namespace {

std::string hex16(const base::Sha256Digest& d) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < 8; ++i) {
    out.push_back(kHex[d[i] >> 4]);
    out.push_back(kHex[d[i] & 15]);
  }
  return out;
}

// The clock of the service for the profile's answer sheet.
struct fixedClock : base::Clock {
  base::Time at;
  explicit fixedClock(base::Time t) : at(t) {}
  base::Time Now() const override { return at; }
};

// The answer sheet's list: one line per question (compared in lower case).
struct sheet {
  std::vector<AnswerItem> items;
  std::map<std::string, size_t> at;

  void add(AnswerItem item) {
    item.Question = base::TrimSpace(item.Question);
    item.Answer = base::TrimSpace(item.Answer);
    if (item.Question.empty() || item.Answer.empty()) return;
    std::string key = base::ToLower(item.Question);
    auto it = at.find(key);
    if (it == at.end()) {
      at.emplace(key, items.size());
      items.push_back(std::move(item));
      return;
    }
    AnswerItem& earlier = items[it->second];
    if (item.Source == "user" || (item.LabelKey.empty() && earlier.Source == "suggestion")) {
      earlier = std::move(item);
    }
  }
  bool hasAnswer(std::string_view answer) const {
    for (const AnswerItem& i : items) {
      if (i.Answer == answer) return true;
    }
    return false;
  }
};

// One word of a text as written: letters and digits, an apostrophe inside
// kept; its normalized form, and that form without a possessive "'s".
struct writtenWord {
  std::string written;
  std::string norm;
  std::string owner;      // "Target's" -> "Target"; empty when not possessive
  std::string ownerNorm;  // its normalized form
  bool sentenceStart = false;
};

std::vector<writtenWord> wordsOf(std::string_view text) {
  std::vector<writtenWord> out;
  std::string word;
  bool start = true;  // the next word begins a sentence
  auto flush = [&] {
    if (word.empty()) return;
    writtenWord w{.written = word, .norm = apply::normalize(word), .sentenceStart = start};
    for (std::string_view tail : {std::string_view("'s"), std::string_view("’s")}) {
      if (word.size() > tail.size() && word.ends_with(tail)) {
        w.owner = word.substr(0, word.size() - tail.size());
        w.ownerNorm = apply::normalize(w.owner);
      }
    }
    out.push_back(std::move(w));
    word.clear();
    start = false;
  };
  for (size_t i = 0; i < text.size();) {
    base::DecodedRune d = base::DecodeRune(text, i);
    if (d.size == 0) break;
    std::string_view piece = text.substr(i, d.size);
    i += d.size;
    if (base::IsLetter(d.rune) || base::IsDigit(d.rune)) {
      word.append(piece);
      continue;
    }
    if ((d.rune == U'\'' || d.rune == U'\u2019') && !word.empty() && i < text.size()) {
      base::DecodedRune next = base::DecodeRune(text, i);
      if (base::IsLetter(next.rune)) {
        word.append(piece);
        continue;
      }
    }
    flush();
    if (d.rune == U'.' || d.rune == U'!' || d.rune == U'?' || d.rune == U':' || d.rune == U';' ||
        d.rune == U'\n') {
      start = true;
    }
  }
  flush();
  return out;
}

bool capitalized(std::string_view word) {
  base::DecodedRune d = base::DecodeRune(word, 0);
  return d.size > 0 && (base::IsUpper(d.rune) || base::IsTitle(d.rune) || base::IsDigit(d.rune));
}

// Whether a text capitalizes its words (Title Case): at least two words of
// three letters or more inside its sentences, each with a capital. There a
// capital tells no name.
bool titleCased(std::span<const writtenWord> words) {
  int64_t inside = 0;
  for (const writtenWord& w : words) {
    if (w.sentenceStart || base::RuneCount(w.written) < 3) continue;
    if (!capitalized(w.written)) return false;
    ++inside;
  }
  return inside >= 2;
}

// Whether a word is written otherwise than any capitalized word would be:
// a capital or a digit after its first letter, or a small first letter
// ("PagSeguro", "iFood", "99Food").
bool writtenApart(std::string_view word) {
  size_t i = 0;
  bool first = true;
  while (i < word.size()) {
    base::DecodedRune d = base::DecodeRune(word, i);
    if (d.size == 0) break;
    i += d.size;
    if (first) {
      if (base::IsLower(d.rune)) return true;
      first = false;
      continue;
    }
    if (base::IsUpper(d.rune) || base::IsTitle(d.rune) || base::IsDigit(d.rune)) return true;
  }
  return false;
}

// Whether the question names the employer where its name stands as a name:
// its core words, each written with a capital or as the employer writes
// it, and a one-word name not as the first word of a sentence, where any
// word has a capital. A common word that is also an employer's name
// ("target", "remote", "meta", "claro", "stone") inside another question is
// not that employer. In a question that capitalizes every word, a one-word
// name counts only as a possessive ("Target's") or written as only that
// employer writes it.
bool namedAsEmployer(std::string_view question, std::string_view name) {
  const std::vector<std::string> core = base::Fields(apply::companyCore(name));
  if (core.empty()) return false;
  const std::vector<writtenWord> own = wordsOf(name);
  const std::vector<writtenWord> q = wordsOf(question);
  const bool ownCapital = !own.empty() && capitalized(own[0].written);
  const bool capitalsTellNothing = core.size() == 1 && titleCased(q);
  for (size_t i = 0; i + core.size() <= q.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < core.size() && match; ++k) {
      const writtenWord& w = q[i + k];
      const bool last = k + 1 == core.size();
      const bool owner = last && !w.ownerNorm.empty() && w.ownerNorm == core[k];
      if (w.norm != core[k] && !owner) {
        match = false;
        break;
      }
      const bool as_named = k < own.size() && (w.written == own[k].written || (owner && w.owner == own[k].written));
      if (!capitalized(w.written) && !as_named) match = false;
      if (capitalsTellNothing && !owner && !(as_named && k < own.size() && writtenApart(own[k].written))) match = false;
    }
    if (!match) continue;
    if (core.size() == 1 && q[i].sentenceStart && ownCapital) continue;
    return true;
  }
  return false;
}

// What tells a saved answer written for another employer: the job's
// company, whom each answer was recorded as given for, and the other
// employers the user filled forms for (those applied to and those with a
// dry run), whose questions the answers were learned from.
struct sheetEmployers {
  std::string company;
  std::string companyKey;  // "previously_worked_here" scoped by this company
  std::string jobID;
  std::vector<std::string> others;  // the other employers' names as written
  std::map<std::string, std::vector<store::AnswerOrigin>> origins;

  // The employer a question names after "work at", "join" and the like, as
  // written: ‘Why do you want to work at Lumen Freight?’ -> "Lumen Freight".
  static const base::Regex& namedEmployer() {
    static const base::Regex re = base::Regex::MustCompile(
        R"((?:\b(?:work(?:ing)? (?:at|for|with)|join(?:ing)?|apply(?:ing)? (?:to|at)|trabalhar (?:na|no|em|para)(?: a| o)?(?: empresa)?)\s+)((?:\p{Lu}|\d)[\p{L}\p{N}&.'’-]*(?:\s+(?:\p{Lu}|\d|&)[\p{L}\p{N}&.'’-]*)*))");
    return re;
  }

  bool namesOther(std::string_view question) const {
    const std::string n = apply::normalize(question);
    const std::string own = apply::companyCore(company);
    if (!own.empty() && apply::hasPhrase(n, own)) return false;
    for (const std::string& name : others) {
      if (namedAsEmployer(question, name)) return true;
    }
    if (!commonQuestionPatterns()[0].Match(question)) return false;
    std::optional<base::RegexMatch> m = namedEmployer().FindSubmatch(question);
    if (!m) return false;
    std::string named = base::TrimSpace(base::TrimRight((*m)[1], ".?!:;,"));
    return !named.empty() && !apply::sameCompany(named, company);
  }

  // Whom an answer was recorded as given for, with the text it holds now:
  // this job or its employer (1), only other employers (-1), or no record
  // (0: saved before records were kept, or rewritten since).
  int givenFor(const profile::Answer& a) const {
    auto it = origins.find(a.Key);
    if (it == origins.end()) return 0;
    const std::string text = base::TrimSpace(a.Answer);
    int seen = 0;
    for (const store::AnswerOrigin& o : it->second) {
      if (o.Answer != text) continue;
      if (o.JobID == jobID || apply::sameCompany(o.Company, company)) return 1;
      seen = -1;
    }
    return seen;
  }

  // Whether a saved answer belongs to another employer or another job. An
  // answer given for this job or its employer always stays; one given only
  // for other employers is theirs whatever its question says; one with no
  // record is judged by its question.
  bool foreign(const profile::Answer& a, bool standard) const {
    auto [base_key, scope] = profile::SplitScopedKey(a.Key);
    if (!scope.empty()) {
      if (base_key == "previously_worked_here") return a.Key != companyKey;
      // Answers about one job are scoped by its id.
      if (base_key.ends_with("_job")) return a.Key != profile::ScopedKey(base_key, jobID);
    }
    if (standard) return false;
    if (int given = givenFor(a); given != 0) return given < 0;
    return namesOther(a.Question);
  }
};

base::Result<sheetEmployers> sheetEmployersFor(store::Store& st, const jobs::Job& job) {
  sheetEmployers t;
  t.company = base::TrimSpace(job.Company);
  t.companyKey = profile::ScopedKey("previously_worked_here", apply::companyCore(t.company));
  t.jobID = base::TrimSpace(job.ID);
  TRY_ASSIGN(t.origins, store::AnswerOrigins(st));
  std::vector<std::string> names;
  TRY_ASSIGN(std::vector<store::Application> apps, store::Applications(st));
  for (const store::Application& a : apps) names.push_back(a.Company);
  store::JobFilter filled;
  filled.WithDryRun = true;
  TRY_ASSIGN(store::JobPage tried, store::ListJobs(st, filled));
  for (const store::JobView& v : tried.Items) names.push_back(v.Company);
  std::vector<std::string> cores;
  for (const std::string& name : names) {
    std::string core = apply::companyCore(name);
    if (core.empty() || apply::sameCompany(name, t.company)) continue;
    if (std::find(cores.begin(), cores.end(), core) == cores.end()) {
      cores.push_back(std::move(core));
      t.others.push_back(base::TrimSpace(name));
    }
  }
  return t;
}

// The sheet's own questions and the standard answers in the window's
// language. The sheet is gathered in English, the language answers are
// saved in, so its lines are matched the same way in both languages.
void sheetInWindowLanguage(std::vector<AnswerItem>& items) {
  if (!i18n::IsPT()) return;
  static const std::map<std::string_view, std::string_view> kOwn = {
      {"full_name", "Nome completo"},
      {"current_company", "Empresa atual"},
      {"current_title", "Cargo atual"},
      {"profile_link", "Link"},
  };
  std::map<std::string_view, const profile::StandardQuestion*> standard;
  for (const profile::StandardQuestion& q : profile::StandardQuestions()) standard[q.Key] = &q;
  for (AnswerItem& it : items) {
    if (auto own = kOwn.find(it.LabelKey); own != kOwn.end()) {
      it.Question = std::string(own->second);
      continue;
    }
    auto q = standard.find(it.LabelKey);
    if (q == standard.end()) continue;
    if (!q->second->QuestionPT.empty()) it.Question = std::string(q->second->QuestionPT);
    if (!q->second->AnswerPT.empty() && base::EqualFold(it.Answer, q->second->Answer)) {
      it.Answer = std::string(q->second->AnswerPT);
    } else if (it.Answer == "Yes") {
      it.Answer = "Sim";
    } else if (it.Answer == "No") {
      it.Answer = "Não";
    } else if (it.Answer == "Less than 1") {
      it.Answer = "Menos de 1";
    }
  }
}

}  // namespace

base::Result<std::string> PostingURL(const jobs::Job& job) {
  for (const std::string* address : {&job.ApplyURL, &job.URL}) {
    if (!base::TrimSpace(*address).empty()) return checkPostingURL(*address);
  }
  return base::Fail(i18n::E("this job has no link to open", "esta vaga não tem link para abrir"));
}

base::Result<jobs::Job> manualJob(const base::Time& now, std::string_view title,
                                  std::string_view company, std::string_view address,
                                  std::string_view location, std::string_view description) {
  std::string t = oneLine(title), c = oneLine(company), l = oneLine(location);
  std::string d =
      base::TrimSpace(base::ReplaceAll(base::ReplaceAll(description, "\r\n", "\n"), "\r", "\n"));
  if (t.empty()) return base::Fail(i18n::E("add a job title", "informe o cargo da vaga"));
  if (c.empty()) return base::Fail(i18n::E("add the company", "informe a empresa"));
  for (const std::string* field : {&t, &c, &l}) {
    if (base::RuneCount(*field) > kMaxManualField) {
      return base::Fail(i18n::Errorf("title, company and location take at most %d characters",
                                     "cargo, empresa e local aceitam no máximo %d caracteres",
                                     static_cast<int64_t>(kMaxManualField)));
    }
  }
  if (base::RuneCount(d) < kMinDescription) {
    return base::Fail(i18n::E(
        "paste the job description: it is what the job is scored and tailored against",
        "cole a descrição da vaga: é com base nela que a vaga recebe nota e o currículo é adaptado"));
  }
  if (d.size() > kMaxDescription) {
    return base::Fail(i18n::Errorf("the description is too long (at most %d KB)",
                                   "a descrição é longa demais (no máximo %d KB)",
                                   static_cast<int64_t>(kMaxDescription / 1000)));
  }
  TRY_ASSIGN(std::string link, checkPostingURL(address));

  std::string basis = base::ToLower(c) + "\n" + base::ToLower(t) + "\n" +
                      (link.empty() ? base::Join(base::Fields(d), " ") : link);
  jobs::Job j;
  j.Source = "manual";
  j.BoardSlug = "pasted";
  j.ExternalID = hex16(base::Sha256(basis));
  if (!link.empty()) {
    ats::Resolution r = ats::ResolveURL(link);
    if (r.OK && !r.PostingID.empty()) {
      j.Source = r.Source;
      j.BoardSlug = r.Slug;
      j.ExternalID = r.PostingID;
      j.FromLink = true;
    }
  }
  j.ID = jobs::MakeID(j.Source, j.BoardSlug, j.ExternalID);
  j.Company = c;
  j.Title = t;
  j.Location = l;
  j.WorkMode = ats::InferWorkMode("", {std::string_view(l), std::string_view(t)});
  j.DescriptionText = d;
  j.URL = link;
  j.ApplyURL = link;
  j.PostedAt = now.UTC();
  j.FetchedAt = now.UTC();
  return j;
}

base::Result<ManualJobResult> Service::AddManualJob(const base::Context& ctx,
                                                    const ManualJobInput& in) {
  store::Store& st = *o_.Store;
  TRY_ASSIGN(jobs::Job job,
             manualJob(now(), in.Title, in.Company, in.URL, in.Location, in.Description));
  if (job.Source != "manual") {
    TRY_ASSIGN(Settings settings, GetSettings(ctx));
    std::vector<jobs::Board> known;
    if (settings.Boards) {
      for (const store::BoardSetting& b : *settings.Boards) {
        known.push_back({b.Source, b.Slug, b.Company});
      }
    }
    job = jobs::CanonicalJob(known, std::move(job));
  }
  auto existing = [&](const store::JobRecord& rec) {
    std::vector<store::JobView> views{store::View(rec, now())};
    refresh(views);
    return ManualJobResult{std::move(views[0]), true};
  };
  if (base::Result<store::JobRecord> stored = store::Job(st, job.ID)) {
    return existing(*stored);
  } else if (!base::Is(stored.error(), store::ErrNotFound)) {
    return base::Fail(stored.error());
  }

  std::string key = ats::DedupeKey(job);
  std::vector<std::string> keys{key};
  TRY_ASSIGN(auto byKey, store::JobIDsByDedupeKey(st, keys));
  std::string board = ats::postingBoard(job);
  for (const std::string& id : byKey[key]) {
    jobs::Job other_id;
    other_id.ID = id;
    std::string its = ats::postingBoard(other_id);
    if (its == board || jobs::IsLinkedInID(id)) continue;
    if (base::Result<store::JobRecord> other = store::Job(st, id)) return existing(*other);
  }

  std::vector<jobs::Job> one{job};
  TRY(store::UpsertJobs(st, one, now()));
  // Screening extras: a failure here leaves the job stored and usable.
  (void)storeRelevance(st, ats::Relevance{}, one, now());
  std::vector<std::string> titles{job.Title};
  titles_->ensureClasses(ctx, titles);
  if (o_.Learned != nullptr) (void)o_.Learned->learnFrom(one);

  TRY_ASSIGN(store::JobRecord rec, store::Job(st, job.ID));
  emit("jobs:changed", "{}");
  ManualJobResult out = existing(rec);
  out.Existing = false;
  return out;
}

base::Result<std::string> Service::JobURL(const base::Context&, std::string_view job_id) {
  TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, job_id));
  return PostingURL(rec.Job);
}

base::Result<std::vector<AnswerItem>> Service::AnswerSheet(const base::Context& ctx,
                                                           std::string_view job_id) {
  store::Store& st = *o_.Store;
  TRY_ASSIGN(store::JobRecord rec, store::Job(st, job_id));
  if (!o_.Profiles) return base::Fail(base::Error::New("pipeline: no profile source"));
  TRY_ASSIGN(profile::Profile p, o_.Profiles(ctx));
  TRY_ASSIGN(sheetEmployers employer, sheetEmployersFor(st, rec.Job));
  sheet out;
  out.add({.Question = "Full name", .Answer = p.Basics.Name, .Source = "profile",
           .LabelKey = "full_name"});
  for (const profile::Experience& role : p.Experience) {
    if (!role.Current) continue;
    out.add({.Question = "Current company", .Answer = role.Company, .Source = "profile",
             .LabelKey = "current_company"});
    out.add({.Question = "Current title", .Answer = role.Title, .Source = "profile",
             .LabelKey = "current_title"});
    break;
  }

  fixedClock clock(now());
  std::map<std::string, profile::Answer> standard;
  for (profile::Answer& a : profile::DefaultAnswers(profile::New(), clock)) {
    standard.emplace(a.Key, std::move(a));
  }
  std::map<std::string, std::string> saved;
  for (const profile::Answer& a : p.Answers) {
    saved.emplace(a.Key, base::TrimSpace(a.Answer));
  }
  for (const profile::Answer& a : profile::DefaultAnswers(p, clock)) {
    auto std_it = standard.find(a.Key);
    // One copy away from another employer's "why us" in this application.
    if (employer.foreign(a, std_it != standard.end())) continue;
    AnswerItem item{.Question = a.Question, .Answer = a.Answer, .Source = "answer_bank"};
    if (std_it != standard.end() && !std_it->second.Question.empty() &&
        std_it->second.Question == a.Question) {
      item.LabelKey = a.Key;
    }
    if (a.Derived) {
      item.Source = "profile";
      item.DefaultValue = a.Key == "needs_sponsorship" || a.Key == "years_of_experience";
    } else {
      bool assumed = a.Default;
      if (!assumed && !item.LabelKey.empty() && !std_it->second.Optional) {
        auto s = saved.find(a.Key);
        assumed = s != saved.end() && base::EqualFold(s->second, std_it->second.Answer);
      }
      if (assumed) {
        item.Source = "suggestion";
        item.DefaultValue = true;
      }
    }
    item.AnnualSalary = a.Key == "desired_salary" && a.Derived;
    std::string base_key = profile::SplitScopedKey(a.Key).first;
    item.SalaryReview = base_key == "desired_salary" ||
                        (item.Source == "answer_bank" &&
                         (base_key == "current_salary" || salaryQuestion(a.Question)));
    out.add(std::move(item));
  }

  for (const profile::Link& l : p.Basics.Links) {
    std::string address = base::TrimSpace(l.URL);
    if (address.empty() || out.hasAnswer(address)) continue;
    std::string label = base::TrimSpace(l.Label);
    out.add({.Question = label.empty() ? "Link" : label, .Answer = address, .Source = "profile",
             .LabelKey = label.empty() ? "profile_link" : ""});
  }

  TRY_ASSIGN(auto manual, store::ManualAnswers(st, job_id));
  for (const store::ManualAnswer& m : manual) {
    std::string source = m.Source.empty() ? "user" : m.Source;
    out.add({.Question = m.Question, .Answer = m.Answer, .Source = source,
             .NeedsReview = m.NeedsReview,
             .SalaryReview = m.Source == store::ManualSourceLLM && salaryQuestion(m.Question)});
  }

  TRY_ASSIGN(auto runs, store::ApplyRuns(st, job_id));
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    std::vector<AnswerItem> found;
    for (const store::FieldResult& f : run->Fields) {
      if (f.Source != "llm" || base::TrimSpace(f.Value).empty()) continue;
      found.push_back({.Question = f.Label, .Answer = f.Value, .Source = "llm",
                       .NeedsReview = f.NeedsReview, .SalaryReview = salaryQuestion(f.Label)});
    }
    if (found.empty()) continue;
    for (AnswerItem& i : found) out.add(std::move(i));
    break;
  }
  sheetInWindowLanguage(out.items);
  return std::move(out.items);
}

}  // namespace kestrova::pipeline
