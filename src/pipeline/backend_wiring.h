#pragma once
// The pipeline's services over the backend client, built once for the
// desktop program: the board reader (with the backend's job searches), the
// AI brain and triage, title classification, tailoring and its
// translation, the PDF renderer, the learned boards and the board picks.
// Signed out, every backend call answers "not signed in": runs still find
// and screen by the local rules and no job is set aside for it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/client.h"
#include "base/context.h"
#include "base/errors.h"
#include "pipeline/board_picks.h"
#include "pipeline/brain.h"
#include "pipeline/discoverer.h"
#include "pipeline/documents.h"
#include "pipeline/learned_boards_sync.h"
#include "pipeline/screening_stage.h"
#include "pipeline/service.h"

namespace kestrova::pipeline {

// The screening stage's scorer over the run's AI triage and quick score.
class brainScorer final : public Scorer {
 public:
  // triages: a Triager is configured.
  explicit brainScorer(bool triages) : triages_(triages) {}
  bool Triages() const override { return triages_; }
  base::Result<int64_t> triageBatch(const base::Context& ctx, runState& rs,
                                    const std::vector<store::JobRecord>& batch,
                                    const profile::Profile& p) override;
  base::Status scoreOne(const base::Context& ctx, runState& rs, const store::JobRecord& job,
                        const profile::Profile& p, int64_t done, int64_t total) override;

 private:
  bool triages_;
};

// The backend's job searches for "google_jobs" boards.
class backendSearcher final : public JobSearcher {
 public:
  explicit backendSearcher(std::shared_ptr<api::Client> c) : c_(std::move(c)) {}
  base::Result<tasks::SearchJobsResponse> SearchJobs(const base::Context& ctx,
                                                     const ats::GoogleJobsSearch& search) override;

 private:
  std::shared_ptr<api::Client> c_;
};

// What the options point at; it must outlive the Service built over them.
struct backendWiring {
  std::shared_ptr<api::Client> api;
  std::unique_ptr<backendSearcher> searcher;
  std::unique_ptr<ATSDiscoverer> boards;
  std::unique_ptr<brainScorer> scorer;
  std::unique_ptr<PDFRenderer> renderer;
  std::unique_ptr<LearnedBoards> learned;
  std::unique_ptr<BoardPicker> picker;
  // Set once the Service stands; the hooks that need it do nothing before.
  std::atomic<Service*> svc{nullptr};

  ~backendWiring();
};

// Fills the backend-facing fields of o (Boards, Scoring, ClassifyTitles,
// Tailor, TranslateTailoring, Renderer, Brain, Triager, FormMapper,
// Confirmer, EnsureDetails, Learned, Picks). run_ctx binds the renderer's browser.
std::unique_ptr<backendWiring> wireBackend(Options& o, std::shared_ptr<api::Client> api,
                                           const base::Context& run_ctx);

}  // namespace kestrova::pipeline
