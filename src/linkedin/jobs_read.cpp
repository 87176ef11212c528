// Job postings, job searches and the hiring team's poster, read from the
// page the user's window shows.
#include "base/regex.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/jobs.h"
#include "linkedin/people.h"
#include "linkedin/reader_errors.h"
#include "linkedin/reader_scripts.h"

namespace kestrova::linkedin {
namespace {

using list = std::vector<std::string>;

std::vector<json::Value> postingArgs() {
  return {json::Value(list{".job-details-jobs-unified-top-card__job-title h1", ".jobs-unified-top-card__job-title",
                           ".top-card-layout__title", "main h1", "h1"}),
          json::Value(list{".job-details-jobs-unified-top-card__company-name a",
                           ".job-details-jobs-unified-top-card__company-name", ".jobs-unified-top-card__company-name a",
                           ".topcard__org-name-link"}),
          json::Value(list{".job-details-jobs-unified-top-card__primary-description-container .tvm__text:first-child",
                           ".job-details-jobs-unified-top-card__bullet", ".jobs-unified-top-card__bullet",
                           ".topcard__flavor--bullet"}),
          json::Value(list{"#job-details", ".jobs-description__content", ".jobs-box__html-content", ".description__text"}),
          json::Value(list{".jobs-apply-button--top-card .jobs-apply-button", ".jobs-apply-button", ".jobs-s-apply button",
                           "a.apply-button"})};
}

std::vector<json::Value> searchArgs() {
  return {json::Value(list{"main li[data-occludable-job-id]",
                           "main [data-job-id][data-view-name=\"job-card\"]",
                           "main div.job-card-container[data-job-id]",
                           "main [data-view-name=\"job-card\"]",
                           "main .job-card-container",
                           "main .jobs-search-results__list-item",
                           "main li.jobs-search-results__list-item",
                           "main .base-card.job-search-card",
                           "main [data-entity-urn*=\"jobPosting\"]",
                           "main .scaffold-layout__list li:has(a[href*=\"/jobs/view/\"]), main .scaffold-layout__list "
                           "li:has(a[href*=\"currentJobId=\"])",
                           "li[data-occludable-job-id]",
                           "[data-job-id][data-view-name=\"job-card\"]",
                           "div.job-card-container[data-job-id]",
                           ".jobs-search-results-list li:has(a[href*=\"/jobs/view/\"])"}),
          json::Value(list{".job-card-list__title--link", ".job-card-list__title", "a.job-card-container__link",
                           ".job-card-container__link", ".artdeco-entity-lockup__title", ".base-search-card__title",
                           ".job-search-card__title", "a[href*=\"/jobs/view/\"]", "a[href*=\"currentJobId=\"]"}),
          json::Value(list{".job-card-container__primary-description", ".job-card-container__company-name",
                           ".artdeco-entity-lockup__subtitle", ".base-search-card__subtitle",
                           ".job-search-card__subtitle"}),
          json::Value(list{".job-card-container__metadata-item", ".job-card-container__metadata-wrapper li",
                           ".artdeco-entity-lockup__caption li", ".artdeco-entity-lockup__caption",
                           ".job-search-card__location", ".base-search-card__metadata .job-search-card__location"})};
}

std::vector<json::Value> posterArgs() {
  return {json::Value(list{".job-details-people-who-can-help__section--two-pane",
                           ".job-details-people-who-can-help__section", ".jobs-poster", ".hirer-card__container",
                           ".jobs-details-people-who-can-help", "[data-view-name=\"job-details-hiring-team\"]",
                           "[data-view-name=\"job-poster\"]"}),
          json::Value(list{"meet the hiring team", "job poster", "people you can reach out to",
                           "conheca a equipe de contratacao", "conheca o time de contratacao", "anunciante da vaga",
                           "pessoas com quem voce pode entrar em contato", "conoce al equipo de contratacion",
                           "anunciante del empleo", "personas con las que puedes contactar"})};
}

}  // namespace

base::Status Assistant::ReadJob(const base::Context& ctx, JobPosting& out) {
  out = JobPosting{};
  rawJob raw;
  TRY(current(ctx, raw, readerScripts::posting(), postingArgs()));
  auto u = base::url::Parse(raw.url);
  if (!ours(raw.url).second || !u) return base::Fail(ErrDifferentPage);
  return parseJob(*u, raw, out);
}

base::Status Assistant::OpenJob(const base::Context& ctx, const std::string& id, JobPosting& out) {
  static const base::Regex digits = base::Regex::MustCompile(R"(^\d+$)");
  out = JobPosting{};
  if (!digits.Match(id)) {
    return base::Fail(i18n::Errorf("not a LinkedIn job id: %q", "não é um id de vaga do LinkedIn: %q", id));
  }
  TRY(goTo(ctx, "/jobs/view/" + id + "/"));
  const base::Time deadline = base::Now().Add(10 * base::Second);
  for (;;) {
    base::Status st = ReadJob(ctx, out);
    if (st) return st;
    const base::Error& err = st.error();
    if (base::As<BlockedError>(err) || base::Is(err, ErrWindowNotOpen) || base::Is(err, ErrStepBusy)) return st;
    if (base::Now().After(deadline)) return st;
    if (auto slept = base::SleepFor(ctx, 500 * base::Millisecond); !slept) return slept;
  }
}

base::Result<JobSearch> Assistant::ReadJobSearch(const base::Context& ctx) {
  rawJobCards raw;
  TRY(current(ctx, raw, readerScripts::jobSearch(), searchArgs()));
  auto [u, ok] = ours(raw.url);
  bool search = false;
  for (const std::string& p : jobSearchPaths()) search = search || u.path.starts_with(p);
  if (!ok || !search) {
    return base::Fail(i18n::Errorf("%w: open a job search on LinkedIn (Jobs → search, or one of its collections) first",
                                   "%w: abra primeiro uma busca de vagas no LinkedIn (Vagas → pesquisa, ou uma das "
                                   "coleções)",
                                   ErrDifferentPage));
  }
  return parseJobSearch(raw.url, raw.cards, base::Now());
}

base::Result<JobPoster> Assistant::ReadJobPoster(const base::Context& ctx) {
  rawPoster raw;
  TRY(current(ctx, raw, readerScripts::poster(), posterArgs()));
  if (!ours(raw.url).second) return base::Fail(ErrDifferentPage);
  return parsePoster(raw.url, raw.href, raw.lines);
}

}  // namespace kestrova::linkedin
