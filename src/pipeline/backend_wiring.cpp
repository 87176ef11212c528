#include "pipeline/backend_wiring.h"

#include "api/ops_boards.h"
#include "api/ops_tasks.h"
#include "pipeline/run.h"
#include "pipeline/title_book.h"
#include "pipeline/triage.h"
#include "store/achievements.h"

namespace kestrova::pipeline {

namespace {
const base::Error errNotScored = base::Error::New("pipeline: the job was not scored");
}  // namespace

base::Result<int64_t> brainScorer::triageBatch(const base::Context& ctx, runState& rs,
                                               const std::vector<store::JobRecord>& batch,
                                               const profile::Profile& p) {
  // Stored settings that cannot be read leave the defaults, which only
  // decide whether agencies are triaged away.
  auto [settings, read] = rs.s->getSettings(ctx);
  (void)read;
  return pipeline::triageBatch(ctx, rs, batch, p, settings, rs.s->titles());
}

base::Status brainScorer::scoreOne(const base::Context& ctx, runState& rs,
                                   const store::JobRecord& job, const profile::Profile& p,
                                   int64_t done, int64_t total) {
  base::Status st = pipeline::scoreOne(ctx, rs, done, total, p, job);
  if (st) return base::Ok();
  // The screening stage words a signed-out failure once for the run; the
  // run's error lines already carry any other.
  if (signedOut(st.error())) return st;
  return base::Fail(errNotScored);
}

base::Result<tasks::SearchJobsResponse> backendSearcher::SearchJobs(
    const base::Context& ctx, const ats::GoogleJobsSearch& search) {
  return api::SearchJobs(*c_, ctx, search);
}

backendWiring::~backendWiring() {
  if (renderer) renderer->Close();
}

std::unique_ptr<backendWiring> wireBackend(Options& o, std::shared_ptr<api::Client> api,
                                           const base::Context& run_ctx) {
  auto w = std::make_unique<backendWiring>();
  backendWiring* wp = w.get();
  w->api = api;
  auto tasks = std::make_shared<backendTasks>(api);
  // Tailorings and answers carry the achievements of the user's bank that fit.
  store::Store* bank_store = o.Store;
  o.Brain = std::make_shared<bankBrain>(tasks, [bank_store](const base::Context&) {
    return store::Achievements(*bank_store);
  });
  o.Triager = tasks;
  auto forms = std::make_shared<backendForms>(api);
  o.FormMapper = forms;
  o.Confirmer = forms;

  w->searcher = std::make_unique<backendSearcher>(api);
  w->boards = NewATSDiscoverer(nullptr, w->searcher.get());
  o.Boards = w->boards.get();
  w->scorer = std::make_unique<brainScorer>(o.Triager != nullptr);
  o.Scoring = w->scorer.get();

  o.ClassifyTitles = [api](const base::Context& ctx, const std::vector<std::string>& titles) {
    return api::ClassifyTitles(*api, ctx, titles);
  };
  std::shared_ptr<Brain> brain = o.Brain;
  o.Tailor = [brain](const base::Context& ctx, const profile::Profile& p, const jobs::Job& job) {
    return brain->Tailor(ctx, p, job);
  };
  o.TranslateTailoring = [api](const base::Context& ctx, const tasks::TailoringTranslation& t) {
    return api::TranslateTailoring(*api, ctx, t);
  };
  w->renderer = std::make_unique<PDFRenderer>(run_ctx);
  o.Renderer = w->renderer.get();
  o.EnsureDetails = [wp](const base::Context& ctx,
                         const store::JobRecord& rec) -> base::Result<store::JobRecord> {
    Service* s = wp->svc.load();
    if (s == nullptr) return rec;
    return ensureDetails(*s, ctx, rec);
  };

  store::Store* st = o.Store;
  w->learned = std::make_unique<LearnedBoards>(LearnedOptions{
      .Store = st,
      .ReportBoards = [api](const base::Context& ctx,
                            const std::vector<ats::BoardReport>& reports) -> base::Status {
        auto sent = api::ReportBoards(*api, ctx, reports);
        if (!sent) return base::Fail(sent.error());
        return base::Ok();
      },
      .Now = {},
      // Sightings are recorded under the run's pick lock: only the store's
      // classes are read here. The callers asked the backend for the new
      // titles' classes before they took the lock.
      .Titles = [wp](const std::vector<std::string>& titles) -> const ats::Classifier* {
        Service* s = wp->svc.load();
        if (s == nullptr || s->titles() == nullptr) return nullptr;
        s->titles()->loadClasses(titles);
        return s->titles();
      },
      .Links = boardOfLink,
  });
  o.Learned = w->learned.get();
  LearnedBoards* learned = w->learned.get();
  w->picker = std::make_unique<BoardPicker>(PicksOptions{
      .Store = st,
      .Picks = [api](const base::Context& ctx, const ats::PicksRequest& request) {
        return api::BoardPicks(*api, ctx, request);
      },
      .Now = {},
      .Learned = [learned] { return learned->learnedForPicks(); },
      .NoteClassifierVersion =
          [wp](const std::string& version) {
            Service* s = wp->svc.load();
            if (s != nullptr && s->titles() != nullptr) s->titles()->noteClassifierVersion(version);
          },
  });
  o.Picks = w->picker->func();
  return w;
}

}  // namespace kestrova::pipeline
